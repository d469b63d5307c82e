// The ".320" project type for this user: a MIME type and a desktop entry that opens the files with
// the studio, in the user's data folder. System-wide files are never touched.
#pragma once

#include <filesystem>
#include <string>

inline constexpr const char *kProjectMimeType = "application/x-modelith-project";

struct cDocumentTypeFiles {
  std::filesystem::path mimePackage;  // <data>/mime/packages/modelith-project.xml
  std::filesystem::path desktopEntry; // <data>/applications/modelith.desktop
  // <data>/applications/.modelith-tools-pending: files written, their tools not ended yet
  std::filesystem::path toolsPending;
};
// The files for the data folder `dataHome` ($XDG_DATA_HOME or ~/.local/share).
cDocumentTypeFiles DocumentTypeFiles(const std::filesystem::path &dataHome);

// The texts of the two files for the program at `program`.
std::string MimePackageText();
std::string DesktopEntryText(const std::filesystem::path &program);

// The data folder of the user's desktop files: $XDG_DATA_HOME when absolute, else ~/.local/share.
std::filesystem::path UserDesktopDataHome();

// Writes each file only when it is missing or differs (atomically), and then lets the desktop's
// tools read them again (the MIME database of the user, the desktop entry's MIME cache, the
// user's default application for the type). Answers how many files were written (0: the type was
// current); -1 when a file could not be written (nothing is reported to the user). The tools run
// on their own unless `waitForTools`. A registration that wrote files and whose tools did not end
// (never started, stopped half done, or the program ended before FinishDesktopTools saw them end)
// left `toolsPending` behind: then all the tools run again, even with the files current.
int RegisterDocumentType(const std::filesystem::path &program, const std::filesystem::path &dataHome,
                         bool waitForTools = true);
// The registration of the running program in the user's data folder, without waiting for the
// desktop's tools (FinishDesktopTools does at shut-down), with the files on a thread of their own
// (nothing the program shows waits for them; in place when no thread can be made): the unique
// message is registered at once. The tools it needs are held until ReleaseDesktopTools() (once the
// main window is painted: they are processes of their own that would compete with the first
// window for the processor) or FinishDesktopTools. One registration runs at a time;
// WaitForDocumentTypeRegistration() returns once it is done (at once when none runs), and
// FinishDesktopTools waits for it first.
void StartDocumentTypeRegistration();
void WaitForDocumentTypeRegistration();
// Starts the tools the started registration holds, and those it asks for from now on; answers how
// many were held (a tool that then fails to start counts as well).
int ReleaseDesktopTools();

// The program's "unique message" number (registered by RegisterDocumentType).
unsigned UniqueMessage();

// Waits, at most `timeoutMs` in all, for the desktop's tools that RegisterDocumentType started
// without waiting (after starting those still held), and ends those still running then; answers
// how many had to be ended (none: `toolsPending` is removed). The shut-down calls it, so no tool of
// this run writes into the user's folders after the program.
int FinishDesktopTools(int timeoutMs);
