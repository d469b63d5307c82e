// The outside boolean tool `mdlt_cut`: where it is, how long it may run, and one run of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct cBooleanToolSettings {
  std::filesystem::path program;  // absolute; empty: the studio's mdlt_cut (CompanionProgram)
  int waitMs = 10000;             // the tool is stopped (SIGTERM, then SIGKILL) when it runs longer
  int graceMs = 1000;             // between SIGTERM and SIGKILL
  std::filesystem::path tempBase; // where the private run folders go; empty: the user's temporary folder
};

// Installs other settings (tests) and answers the ones replaced.
cBooleanToolSettings SetBooleanToolSettings(const cBooleanToolSettings &settings);
const cBooleanToolSettings &BooleanToolSettings();
// The program that runs: the settings' program, or the studio's mdlt_cut (beside the running
// program, or among the helpers of an installed studio).
std::filesystem::path BooleanToolProgram();

// A folder private to one run (mode 0700), removed with everything in it when the object ends.
class cPrivateRunFolder {
public:
  explicit cPrivateRunFolder(const std::filesystem::path &base);
  ~cPrivateRunFolder();
  cPrivateRunFolder(const cPrivateRunFolder &) = delete;
  cPrivateRunFolder &operator=(const cPrivateRunFolder &) = delete;

  bool Ok() const { return !path.empty(); }
  const std::filesystem::path &Path() const { return path; }

private:
  std::filesystem::path path;
};

// Runs the program through the output redirector (CRedirector1) with the command line of the
// words {its file name, "MDLT", "-i", a, operation, b}, quoted so that it splits back into exactly them, its
// standard output and error on one pipe. The collected text when the tool ended within the wait; nothing
// when it could not start (a trace line names the program), ran too long (it is stopped and its
// partial output dropped) or printed more than `maxOutput` bytes.
std::optional<std::string> RunBooleanTool(const std::filesystem::path &a, char operation,
                                          const std::filesystem::path &b, size_t maxOutput = size_t(1) << 30);
