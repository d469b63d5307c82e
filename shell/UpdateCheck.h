// The update check: the version page fetched over HTTPS, its version numbers and message read,
// and the answer shown in a task dialog whose links open in the desktop's browser.
#pragma once

#include "cWin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr int kRunningVersion = 9001; // 90.01

// Reads a version page: 0 is never answered; 3 when the markers ("Modelith version" <number>,
// later "From min." <number>) are missing or a number is not a version (not finite, below 0 or
// above 655.35); else the latest version x 100 in the upper 16 bits and the minimum x 100 in the
// lower ones, both rounded to hundredths. The text between "<!--message" and a later "-->" is
// appended to `message`.
uint32_t ParseVersionPage(std::string_view page, std::string &message);

// The latest version as the page writes it (the digits after "Modelith version": "90.019"), empty
// when there is none; and whether such a text is newer than `runningHundredths`, compared exactly
// (90.019 is newer than 90.01 and older than 90.02: rounding would offer a "90.02" that is none).
std::string LatestVersionText(std::string_view page);
bool VersionTextNewer(std::string_view text, int runningHundredths);

// The settings of the check: the page's address ("UPDATE_PAGE", https only; empty: not
// configured) and a file of certificates trusted in place of the system's ("UPDATE_CA_FILE").
std::string UpdatePageAddress();
std::string UpdateCaFile();

// Fetches and reads the page (0 when it could not be fetched).
// With `latest`, the latest version's text (LatestVersionText) too.
uint32_t FetchVersionInfo(std::string &message, std::string *latest = nullptr);

// The task dialog's markup of a text from outside: everything shown as text except links written
// <a href="http(s)://...">label</a>, which stay links.
std::string TaskDialogMarkup(std::string_view text);

// Opens a link with the desktop's opener (as one argument); only http and https addresses.
bool OpenLink(const std::string &target);

struct cTaskDialogRequest {
  HWND owner = nullptr;
  std::string title, mainText, expanded; // expanded: shown on demand, with its links
};
// Shows a task dialog (Qt's stand-in unless a test installs its own; an empty one puts it back).
using cTaskDialogPresenter = std::function<void(const cTaskDialogRequest &)>;
cTaskDialogPresenter SetTaskDialogPresenter(cTaskDialogPresenter presenter);
void ShowTaskDialogText(const std::string &message, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The help menu's update command.
void RunUpdateCheck();
