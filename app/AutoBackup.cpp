/*
 * Counts timer ticks into checks and checks into a backup request; the caller does the saving and
 * reports to BackupDone.
 */
#include "AutoBackup.h"

cBackupTickResult cBackupTimer::Tick(const cBackupTickInput &input)
{
  cBackupTickResult result;
  if (!input.pageFocused)
    return result; // counting stops without being reset
  if (input.busy) {
    ticks = 0;
    return result;
  }
  result.blink = !skipBlink;
  skipBlink = false;
  if (++ticks < kTicksPerCheck)
    return result;
  ticks = 0;
  if (!input.backupSetting)
    return result;
  const uint32_t c = checks++;
  // c starts at 0, so 120 checks pass and the 121st asks: 302.5 s of 500 ms ticks.
  if (c < kChecksBeforeBackup) {
    if (input.changeCounter == 0 || input.changeCounter == changeAtBackup)
      checks = 0;
    return result;
  }
  checks = 0;
  result.backup = true;
  return result;
}

void cBackupTimer::BackupDone(bool saved, int changeCounter)
{
  if (saved)
    changeAtBackup = changeCounter;
  else
    checks = kChecksBeforeBackup; // the next check tries again
}
