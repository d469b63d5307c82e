// What the editor library (a shared object loaded by absolute path on the first "editor" entry
// of a script dialog) gets from the program: the window layer's calls it needs to register the
// "Scintilla" window class and present its windows. The library answers through its one entry.
#pragma once

#include "WinWindow.h"

#include <string>

class QWidget;

struct cEditorHost {
  int version = 1;
  bool (*registerClass)(const char *name, mdlt::win::WNDPROC proc) = nullptr;
  QWidget *(*widgetOfWindow)(mdlt::win::HWND) = nullptr;
  mdlt::win::LRESULT (*sendMessage)(mdlt::win::HWND, mdlt::win::UINT, mdlt::win::WPARAM, mdlt::win::LPARAM) = nullptr;
  mdlt::win::HWND (*getParent)(mdlt::win::HWND) = nullptr;
  int (*getDlgCtrlID)(mdlt::win::HWND) = nullptr;
  mdlt::win::LRESULT (*defWindowProc)(mdlt::win::HWND, mdlt::win::UINT, mdlt::win::WPARAM, mdlt::win::LPARAM) = nullptr;
  mdlt::win::LONG_PTR (*getWindowLongPtr)(mdlt::win::HWND, int) = nullptr;
};

// The library's entry: registers the class; false when it cannot.
using EditorLibraryEntry = bool (*)(const cEditorHost *host);
inline constexpr const char *kEditorLibraryEntryName = "MdltEditorRegister";
inline constexpr const char *kEditorLibraryName = "libmdlt_scintilla.so";

// The library's absolute path: beside the running program, unless a test named another one.
std::string EditorLibraryPath();
void SetEditorLibraryPath(const std::string &path);
const cEditorHost *EditorHost();
// Forgets that the library was found missing (tests of both forms in one run).
void ResetEditorLibraryState();
