// The settings dialog (File menu, "&Paramètres..."): every program setting on pages chosen from a
// list, written back on OK and loaded again into the program.
#pragma once

#include "cDlg.h"

#include <functional>
#include <optional>
#include <string>

inline constexpr int kSettingsDialog = 116;

// The page shown last, kept while the program runs (0 at start).
extern int SettingsPage;

class cDlgSettings : public cDlg {
public:
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOK() override;

  void LayoutPages();
  void ShowPage();
  void SetTechnoChecks(int mask);
  int GetProvider();
  void BrowsePanoViewer();
  // Runs the dialog over `owner`; true after OK.
  bool Run(HWND owner);

  bool databaseChanged = false;

private:
  void BrowseImageEditor();
  void BrowseTextureFolder();
  void BrowseDatabaseFile();
  void ConfigureOdbc();
  void UpdateProviderButtons();
  void FillProjections();

  HWND pages[33] = {};
  HWND list = nullptr;
};

// Chooses a folder (title, start folder); nothing when cancelled. Tests install their own; an
// empty one brings the desktop's folder dialog back.
using cFolderChooser = std::function<std::optional<std::string>(HWND owner, const std::string &title,
                                                                 const std::string &start)>;
cFolderChooser SetSettingsFolderChooser(cFolderChooser chooser);

// Adds the dialog's resources once.
void EnsureSettingsResources();
