// The main window's rules that need no window: what the command line and dropped files ask for,
// the title, the tab chosen after a removal and the layout of the frame's children.
#pragma once

#include "WinMessages.h"

#include <string>
#include <string_view>
#include <vector>

// A file named on the command line: a project to open or a script to run.
struct cStartFile {
  enum Kind { Document, Script } kind;
  std::string path;
  bool operator==(const cStartFile &) const = default;
};

// The files the command line asks for, each argument being one part, in order. A part whose file
// name holds ".320" (with case) is a project, else one whose file name of at least 4 characters
// holds ".LUA" (any case) is a script; others are ignored. A part is skipped when the part handled just before it was of
// the same kind (a project, a script and a second project are all taken; two scripts in a row run
// only the first).
std::vector<cStartFile> StartFiles(const std::vector<std::string> &parts);

// The part of a path after its last '/' (the whole path when it holds none): the name the rules
// below and the project's save look at, so that a folder whose name holds ".320" or ".LUA" does not
// make every file in it a project or a script.
std::string_view FileNamePart(std::string_view path);

// What a file dropped on the main window is taken for.
enum class DropKind { Document, Script, Image, Unknown };
DropKind ClassifyDroppedFile(std::string_view name);

// "Modelith-3D - [name]" with the part of the document name after its last '/' ("noname" when the
// name is empty or holds no '/'), and " *" after it while the document is modified.
std::string MainWindowTitle(std::string_view documentName, bool modified);

// The tab selected after one was removed at `removed`, given the tabs left: the same index when it
// is below count - 1, else the first; -1 when none is left.
int TabAfterRemoval(int removed, int remaining);

// Where the frame's children go for a client area of width x height.
struct cFrameLayout {
  mdlt::win::RECT tabBar, toolbar, desk, sizeGrip; // left, top, right, bottom
  mdlt::win::RECT pageArea;                        // the page's own toolbars' area, in desk coordinates
};
cFrameLayout LayoutFrame(int width, int height, int toolbarHeight, int tabBarHeight, int scrollBarWidth);
