// The code editor of script dialogs: the editor library loaded on first need, its set-up (Lua
// lexer, styles, keys), its set and get commands, automatic indentation, brace highlighting and
// the line event.
#include "LuaDialog.h"

#include "LuaDialogEditorHost.h"
#include "MessageBoxes.h"
#include "ProgramFolder.h"
#include "ScintillaMessages.h"

#include "WinQt.h"

#include <dlfcn.h>

#include <filesystem>

#include <algorithm>
#include <cstring>

namespace {

bool gEditorMissing = false; // the library was looked for and not found: no further attempts
// Set once the library has registered its class; it keeps EditorClassAvailable from loading it a
// second time.
bool gEditorLoaded = false;

// Sends an editor message with both parameters optional, and takes plain integers so that callers
// need no WPARAM and LPARAM casts.
LRESULT Sci(HWND editor, unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0)
{
  return SendMessage(editor, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

void StyleText(HWND e, int style, COLORREF fore, COLORREF back)
{
  Sci(e, sci::STYLESETFORE, static_cast<uintptr_t>(style), fore);
  Sci(e, sci::STYLESETBACK, static_cast<uintptr_t>(style), back);
}

std::string gLibraryPath; // set by a test; else beside the program

bool RegisterClassForLibrary(const char *name, WNDPROC proc) { return RegisterWindowClass(name, proc); }
int CtrlIdForLibrary(HWND h) { return GetDlgCtrlID(h); }

} // namespace

std::string EditorLibraryPath()
{
  if (!gLibraryPath.empty())
    return gLibraryPath;
  std::error_code ec;
  // The link names the running program itself, so the result does not depend on the working
  // directory. If it cannot be read, the path is empty and EditorClassAvailable skips the load.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return {};
  return (exe.parent_path() / kEditorLibraryName).string();
}

// An empty path brings back the lookup beside the program.
void SetEditorLibraryPath(const std::string &path) { gLibraryPath = path; }

const cEditorHost *EditorHost()
{
  // The table of window functions the library calls back into. It is static, so it is filled on
  // first use and its address stays valid while the library holds it.
  static const cEditorHost host = [] {
    cEditorHost h;
    h.registerClass = &RegisterClassForLibrary;
    h.widgetOfWindow = &WidgetOfWindow;
    h.sendMessage = &SendMessage;
    h.getParent = &GetParent;
    h.getDlgCtrlID = &CtrlIdForLibrary;
    h.defWindowProc = &DefWindowProc;
    h.getWindowLongPtr = &GetWindowLongPtr;
    return h;
  }();
  return &host;
}

bool EditorClassAvailable()
{
  // Asked first, so a class that is already there is enough, whatever the two flags say.
  if (IsWindowClassRegistered("Scintilla"))
    return true;
  if (gEditorMissing)
    return false;
  if (!gEditorLoaded) {
    // By absolute path from the program folder only: never a library found on the search path.
    const std::string path = EditorLibraryPath();
    // RTLD_NOW makes unresolved symbols fail here and not later during editing; RTLD_LOCAL keeps
    // the library's names out of other lookups.
    void *library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = library ? reinterpret_cast<EditorLibraryEntry>(dlsym(library, kEditorLibraryEntryName)) : nullptr;
    // The entry function's own success is not enough: the window class has to exist too, since
    // creating the control depends on it.
    if (entry && entry(EditorHost()) && IsWindowClassRegistered("Scintilla")) {
      gEditorLoaded = true; // kept for the run: the class it registered stays
      return true;
    }
    // Reached when a step after the load failed; the library is then unloaded again.
    if (library)
      dlclose(library);
  }
  // Set before the message, so the user is told once and later calls return false silently.
  gEditorMissing = true;
  myErrorMsg("DLL absent: SciLexer64 or SciLexer32 .DLL");
  return false;
}

// Allows a new attempt after a failure. gEditorLoaded stays, as a loaded library is not unloaded.
void ResetEditorLibraryState() { gEditorMissing = false; }

void cLuaDialog::SetupCodeEditor(HWND e)
{
  // Adds to the present value, so a second call on the same editor would widen the lines again.
  Sci(e, sci::SETEXTRADESCENT, static_cast<uintptr_t>(Sci(e, sci::GETEXTRADESCENT) + 2));
  Sci(e, sci::SETEXTRAASCENT, static_cast<uintptr_t>(Sci(e, sci::GETEXTRAASCENT) + 2));
  Sci(e, sci::SETTABWIDTH, 4);
  Sci(e, sci::SETFONTQUALITY, sci::SC_EFF_QUALITY_LCD_OPTIMIZED);
  Sci(e, sci::MARKERDEFINE, 0, sci::SC_MARK_SHORTARROW);
  Sci(e, sci::SETMODEVENTMASK, sci::SC_MOD_INSERTTEXT | sci::SC_MOD_DELETETEXT);
  // Switches off Ctrl+B to Ctrl+W except C and V by binding them to CANCEL. A, X, Y and Z lie
  // outside the range and keep their functions. The key code carries the letter in its low 16 bits
  // and the modifier above them.
  for (char letter = 'B'; letter <= 'W'; ++letter)
    if (letter != 'C' && letter != 'V')
      Sci(e, sci::ASSIGNCMDKEY, static_cast<uintptr_t>(letter) + (static_cast<uintptr_t>(sci::SCMOD_CTRL) << 16),
          sci::CANCEL);
  Sci(e, sci::SETLEXER, sci::SCLEX_LUA);
  auto font = [e](int style) {
    Sci(e, sci::STYLESETSIZE, static_cast<uintptr_t>(style), 10);
    Sci(e, sci::STYLESETFONT, static_cast<uintptr_t>(style), reinterpret_cast<intptr_t>("Consolas"));
  };
  StyleText(e, sci::STYLE_DEFAULT, 0x000000, 0xFFFFFF);
  font(sci::STYLE_DEFAULT);
  // Copies the default style to all others. It must follow the default's set-up and precede the
  // single styles, whose colours it would wipe out.
  Sci(e, sci::STYLECLEARALL);
  Sci(e, sci::SETCARETLINEBACK, 0xF0FBFF);
  Sci(e, sci::SETCARETLINEVISIBLE, 1);
  Sci(e, sci::STYLESETBACK, sci::STYLE_BRACELIGHT, 0xE0E0E0);
  StyleText(e, 0, 0x000000, 0xFFFFFF);
  font(0);
  // Indexed by lexer style. Entry 0 is a filler, as style 0 is set above and the loop starts at 1.
  // The byte order is blue, green, red: 0x1717A8 is a dark red.
  static constexpr COLORREF kColours[14] = {0,        0x008000, 0x008000, 0x008000, 0xF23131, 0x63453D, 0xF23131,
                                            0xF23131, 0xF23131, 0x008000, 0x000000, 0x63453D, 0x63453D, 0x1717A8};
  for (int style = 1; style <= 13; ++style)
    StyleText(e, style, kColours[style], 0xFFFFFF);
}

void cLuaDialog::SetEditor(lua_State *S, HWND e, int top)
{
  // Exactly four arguments mean a command and its value; otherwise the last argument is the new
  // text.
  if (top == 4) {
    const char *cmd = luaL_checkstring(S, 3);
    if (std::strcmp(cmd, "setlimit") == 0) {
    } else if (std::strcmp(cmd, "gotoline") == 0) {
      const lua_Integer n = luaL_checkinteger(S, 4);
      // Lines count from 1 and a minus sign asks for the marker too: -12 goes to index 11 and
      // marks it.
      const lua_Integer line = (n < 0 ? -n : n) - 1;
      Sci(e, sci::GOTOLINE, static_cast<uintptr_t>(line));
      if (n < 0) {
        Sci(e, sci::MARKERADD, static_cast<uintptr_t>(line), 0);
        // Remembered so that EditorNotify can remove the marker when the caret leaves the line.
        markedLine = static_cast<int>(std::clamp<lua_Integer>(line, 0, INT32_MAX));
      }
    } else if (std::strcmp(cmd, "modify") == 0) {
      // False declares the text unmodified; true changes nothing.
      if (!lua_toboolean(S, 4))
        Sci(e, sci::SETSAVEPOINT);
    } else if (std::strcmp(cmd, "keywords") == 0 || std::strcmp(cmd, "keywords1") == 0) {
      // The character after "keywords" picks the list: '1' gives list 2, the closing zero of the
      // plain word gives list 1.
      const char *words = luaL_checkstring(S, 4);
      // The script's words are the lexer's second and third lists (styles 13 and 14): the first,
      // style 5, stays with the lexer.
      Sci(e, sci::SETKEYWORDS, cmd[8] == '1' ? 2 : 1, reinterpret_cast<intptr_t>(words));
    } else if (std::strcmp(cmd, "tabwidth") == 0) {
      Sci(e, sci::SETTABWIDTH, static_cast<uintptr_t>(std::clamp<lua_Integer>(luaL_checkinteger(S, 4), 0, 256)));
    } else if (std::strcmp(cmd, "usetabs") == 0) {
      Sci(e, sci::SETUSETABS, lua_toboolean(S, 4) ? 1 : 0);
    } else {
      luaL_error(S, "Bad parameters");
    }
    return;
  }
  const char *text = lua_type(S, top) == LUA_TSTRING ? lua_tostring(S, top) : "";
  Sci(e, sci::SETTEXT, 0, reinterpret_cast<intptr_t>(text));
  // Loading the text counts as an edit. The save point makes "modify" read false, and emptying the
  // undo buffer keeps undo from bringing back the former text.
  Sci(e, sci::SETSAVEPOINT);
  Sci(e, sci::EMPTYUNDOBUFFER);
  Sci(e, sci::GOTOPOS, 0);
}

int cLuaDialog::GetEditor(lua_State *S, HWND e, int top)
{
  if (top >= 3) {
    // "curline" counts from 0 while "gotoline" counts from 1: after "gotoline" 5 it gives 4. An
    // unknown command is an error.
    const char *cmd = luaL_checkstring(S, 3);
    if (std::strcmp(cmd, "modify") == 0)
      lua_pushboolean(S, Sci(e, sci::GETMODIFY) != 0);
    else if (std::strcmp(cmd, "curline") == 0)
      lua_pushinteger(S, static_cast<lua_Integer>(
                             Sci(e, sci::LINEFROMPOSITION, static_cast<uintptr_t>(Sci(e, sci::GETCURRENTPOS)))));
    else
      return luaL_error(S, "Unknow command key");
    return 1;
  }
  const auto length = std::max<LRESULT>(0, Sci(e, sci::GETLENGTH));
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // The size passed includes the closing zero, for which the buffer has its extra byte.
  Sci(e, sci::GETTEXT, static_cast<uintptr_t>(length + 1), reinterpret_cast<intptr_t>(text.data()));
  text.resize(std::strlen(text.c_str()));
  lua_pushlstring(S, text.data(), text.size());
  return 1;
}

// Handles indentation, brace highlighting and the line event, then passes the notice on to
// cDlg::OnNotify in every case.
LRESULT cLuaDialog::EditorNotify(int id, NMHDR *header)
{
  HWND e = header->hwndFrom;
  const auto *n = reinterpret_cast<const SCNotification *>(header);
  if (header->code == sci::SCN_CHARADDED && n->ch == 10) {
    const auto line = Sci(e, sci::LINEFROMPOSITION, static_cast<uintptr_t>(Sci(e, sci::GETCURRENTPOS)));
    // The length includes the line end, so up to 2 covers an empty line with CR and LF. A longer
    // line, as when Enter splits one, is not indented.
    if (line > 0 && Sci(e, sci::LINELENGTH, static_cast<uintptr_t>(line)) <= 2) {
      const auto previous = Sci(e, sci::LINELENGTH, static_cast<uintptr_t>(line - 1));
      // GETLINE knows no buffer size and writes no closing zero, so longer lines are skipped: 511
      // characters and the zero fill the 512 bytes.
      if (previous >= 0 && previous <= 511) {
        char buffer[512] = {};
        Sci(e, sci::GETLINE, static_cast<uintptr_t>(line - 1), reinterpret_cast<intptr_t>(buffer));
        buffer[previous] = 0;
        size_t blanks = 0;
        while (buffer[blanks] == ' ' || buffer[blanks] == '\t')
          ++blanks;
        // Cuts the copy after its leading blanks: from two tabs and "local x" the two tabs remain
        // and are inserted at the caret.
        buffer[blanks] = 0;
        if (blanks)
          Sci(e, sci::REPLACESEL, 0, reinterpret_cast<intptr_t>(buffer));
      }
    }
  } else if (header->code == sci::SCN_UPDATEUI && (n->updated & sci::SC_UPDATE_SELECTION)) {
    const auto pos = Sci(e, sci::GETCURRENTPOS);
    // Looks at the character before the caret; at position 0 there is none. -1 means no brace or
    // no partner, and the highlight is then removed.
    const auto match = pos > 0 ? Sci(e, sci::BRACEMATCH, static_cast<uintptr_t>(pos - 1)) : -1;
    if (match >= 0)
      Sci(e, sci::BRACEHIGHLIGHT, static_cast<uintptr_t>(pos - 1), match);
    else
      Sci(e, sci::BRACEHIGHLIGHT, static_cast<uintptr_t>(-1), -1);
    const auto line = static_cast<int>(Sci(e, sci::LINEFROMPOSITION, static_cast<uintptr_t>(pos)));
    // The marker set by a negative "gotoline" lasts until the caret is on another line.
    if (markedLine != 0 && markedLine != line) {
      Sci(e, sci::MARKERDELETEALL, static_cast<uintptr_t>(-1));
      markedLine = 0;
    }
    // Moves within a line raise no event. The new line is stored before the message is sent, so a
    // handler that causes another notice on that line does not set it off again.
    if (line != lastCaretLine) {
      lastCaretLine = line;
      SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(e)), 0x400), reinterpret_cast<LPARAM>(e));
    }
  }
  return cDlg::OnNotify(id, header);
}
