// A mesh plug-in without its import entry, for the import test's second message.
extern "C" __attribute__((visibility("default"))) int MeshgateVersion() { return 1; }
