// The main timer's counting towards the automatic backup: one check every five 500 ms ticks of
// focused, idle time; the 121st consecutive check that finds changes not yet backed up saves.
#pragma once

#include <cstdint>
#include <string>

struct cBackupTickInput {
  bool pageFocused = false;   // an active page whose window has the keyboard focus
  bool busy = false;          // the busy flag
  bool backupSetting = true;  // "TUNE_BAKFILE"
  int changeCounter = 0;      // the document's change counter (0: not modified)
};

struct cBackupTickResult {
  bool blink = false;  // send the cursor-blink tick to the page
  bool backup = false; // save the backup now, then call BackupDone
};

class cBackupTimer {
public:
  static constexpr uint32_t kTicksPerCheck = 5;
  static constexpr uint32_t kChecksBeforeBackup = 120;

  cBackupTickResult Tick(const cBackupTickInput &input);
  // After a backup asked by Tick: a saved backup remembers the change counter; a failed one is
  // tried again at the next check.
  void BackupDone(bool saved, int changeCounter);

  uint32_t ticks = 0;
  uint32_t checks = 0;
  int changeAtBackup = 0;
  bool skipBlink = false; // set by the 3D view to drop the next blink
};
