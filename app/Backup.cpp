// The main window's timer, automatic backup, owning instance and request socket.
#include "AutoBackup.h"
#include "CSplash.h"
#include "Document.h"
#include "MainWin.h"
#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "RequestServer.h"
#include "SafeFiles.h"
#include "StudioRequests.h"
#include "TraceOutput.h"
#include "WinShown.h"
#include "WinApp.h"

#include <QApplication>
#include <sys/stat.h>

bool cMainWin::OwnsInstanceMutex()
{
  if (!instanceLock)
    instanceLock = std::make_unique<mdlt::app::cInstanceLock>();
  return instanceLock->Owns();
}

std::string cMainWin::BackupFileName()
{
  if (backupPath.empty()) {
    std::string error;
    if (const auto folder = PrivateStateFolder(&error))
      backupPath = *folder + "/~Backup~.320";
    else
      TracePrintf("No automatic backup: %s\n", error.c_str());
  }
  return backupPath;
}

cBackupTimer &cMainWin::BackupTimer() { return *backupTimer; }

bool cMainWin::OfferRecovery()
{
  if (!OwnsInstanceMutex())
    return false;
  const std::string path = BackupFileName();
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
    return false;
  busy = true;
  // The splash stays on top of everything: the question would be hidden behind it.
  if (CurrentSplash)
    CurrentSplash->Destroy();
  const bool recover = myConfirmMsg("%s", "Sorry ! Due to an error, Modelith had to be closed without saving.\n\n"
                                          "Do you want to recover the contents of the last automatic backup?");
  bool recovered = false;
  if (recover && Document().OpenDocument(path, true)) {
    SetModified(true);
    RepaintToolbars();
    recovered = true;
  }
  busy = false;
  return recovered;
}

namespace {
// Until requests are served, the main window looks every 50 ms whether it is on screen.
constexpr UINT_PTR kRequestStartTimerId = 112;
} // namespace

void cMainWin::OnTimer(UINT_PTR id, LPARAM)
{
  if (id == kRequestStartTimerId) {
    PollRequests();
    return;
  }
  if (id != kMainTimerId)
    return;
  PollRequests();
  cPageWin *page = GetActivePage();
  cBackupTickInput input;
  input.pageFocused = page && page->hWnd && GetFocus() == page->hWnd;
  input.busy = busy || studio->Saving();
  input.backupSetting = ProgramSettings().autoBackup;
  input.changeCounter = changeCounter;
  const cBackupTickResult result = backupTimer->Tick(input);
  if (result.blink)
    SendMessage(page->hWnd, WM_USER + 111, 0, 0);
  if (!result.backup)
    return;
  ProgramSettings().autoBackup = false;
  busy = true;
  bool saved = true;
  if (OwnsInstanceMutex() && !BackupFileName().empty()) {
    cWaitCursor wait;
    saved = studio->SaveDocument(BackupFileName(), false, true);
  }
  backupTimer->BackupDone(saved, changeCounter);
  busy = false;
  ProgramSettings().autoBackup = true;
}

void cMainWin::StartRequests()
{
  if (!start.serveRequests || requests || !WinApp())
    return;
  // The socket opens once the window shows what a request's script acts on (PollRequests): a
  // companion that is answered sees the studio on screen. Until then (a box holding the start
  // opens it earlier) every request is answered busy.
  requests = std::make_unique<cStudioRequests>(WinApp()->MainScript(),
                                               [this] { return busy || studio->Saving() || !requestsOpened; });
  SetTimer(hWnd, kRequestStartTimerId, 50);
}

void cMainWin::PollRequests()
{
  if (!requests)
    return;
  if (!requestsOpened) {
    // On screen: the main window and the active page have each been painted while shown.
    cPageWin *page = GetActivePage();
    const bool onScreen = hWnd && IsWindowVisible(hWnd) && mdlt::win::WindowPaintsOnScreen(hWnd) > 0 &&
                          (!page || (page->hWnd && mdlt::win::WindowPaintsOnScreen(page->hWnd) > 0));
    if (!onScreen) {
      // A box that holds the start (a project of the command line that cannot be opened, the
      // recovery question) keeps the window off screen for as long as it is open. The socket
      // opens all the same: a companion is answered that the studio is busy and which box it
      // waits on, where it found no studio at all and waited on in vain.
      if (QApplication::activeModalWidget() && !requests->Listening())
        requests->Start();
      if (requests->Listening())
        requests->Poll();
      return;
    }
    requestsOpened = true;
    KillTimer(hWnd, kRequestStartTimerId);
    if (!requests->Listening())
      requests->Start();
  }
  // Serves what waits; while another studio holds the socket, takes it over once that one has gone.
  requests->Poll();
}
