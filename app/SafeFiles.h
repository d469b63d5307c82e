// Files the studio writes for the user alone (automatic backup, mail copy, local copy of a save)
// and the atomic replacement of a document file.
#pragma once

#include <functional>
#include <optional>
#include <string>

class cVirtualArc;

// This user's private folder for the studio's own files: $XDG_STATE_HOME/modelith (or
// ~/.local/state/modelith), made with mode 0700. Nullopt when it cannot be made, or when it is a
// symbolic link, another user's folder, or open to others; `error` then says why.
std::optional<std::string> PrivateStateFolder(std::string *error = nullptr);

// Steps of an atomic save, for observers (tests stop a writer at each one).
enum class SaveStep { TempCreated, Written, Synced, Renamed };
using SaveStepHook = std::function<void(SaveStep)>;
SaveStepHook SetSaveStepHook(SaveStepHook hook);

// Writes `target` through `write` without ever leaving a half file in its place: the archive
// writes a new file in the target's folder, the bytes are forced to disk, the file takes the mode
// of the file it replaces (a new one: 0666 less the umask; with `privateFile` always 0600) and is
// renamed over the target, and the folder is synced. On any failure the target is untouched,
// the new file removed, and `error` says what failed. `created` (when given) tells whether the
// new file could be made at all.
bool SaveFileAtomically(const std::string &target, const std::function<bool(cVirtualArc &)> &write,
                        std::string *error = nullptr, bool privateFile = false, bool *created = nullptr);

// Removes the new files that saves killed on the way left beside their targets: those whose
// writing process no longer runs (a running studio's save under way is never touched). Called
// once at start; answers how many files went.
int RemoveAbandonedSaveFiles();

// Copies `source` over `target` atomically, as above; false (target kept) on failure.
bool CopyFileAtomically(const std::string &source, const std::string &target, std::string *error = nullptr);
