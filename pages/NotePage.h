// The note page (page kind 4): a page of free text in one multi-line edit control, which doubles
// as a small calculator (Enter after a closing "=" writes the expression's value), saves its text
// in its own record and prints itself into a 2D drawing device.
#pragma once

#include "View3DCommandServices.h" // MainToolbarSource
#include "cPageWinBase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class cDC;
class cExpressionEvaluator;
class cPdfDeviceSource;
class cVirtualArc;

inline constexpr int32_t kNoteRecordTag = 5000;
inline constexpr int kNoteEditId = 99;
inline constexpr int kNoteAccelerators = 122, kMainAccelerators = 121;
// The longest text a note record may hold (the edit control's text, 64 MiB).
inline constexpr int32_t kMaxNoteText = 64 * 1024 * 1024;

// ---- the record ---------------------------------------------------------------------------------
// Tag 5000, the length, then the text's bytes (Windows-1252, lines separated by CR LF).
bool WriteNoteRecord(cVirtualArc &archive, const std::string &bytes);
// False for another tag, a failed read, or a length below 0, above kMaxNoteText or above the
// bytes left (checked before anything is allocated); `bytes` is set only once read.
bool ReadNoteRecord(cVirtualArc &archive, std::string &bytes);

// ---- the calculator -----------------------------------------------------------------------------
// The lines of a text (CR LF, or LF, separated).
std::vector<std::string> NoteLines(const std::string &text);
// What Enter inserts at column `col` of line `line` (the caret): the value of the expression
// before the "=" that ends there, after the "." lines above it ran as statements; std::nullopt
// when nothing is inserted (no single "=" before the caret, an error). Uses the installed
// evaluator unless one is given.
std::optional<std::string> NoteEnterInsertion(const std::vector<std::string> &lines, int line, int col,
                                              cExpressionEvaluator *evaluator = nullptr);

// ---- printing ----------------------------------------------------------------------------------
// A line as printed: tabs expanded to the next multiple of 4 columns, cut at 250 characters.
std::string ExpandNoteTabs(const std::string &line);
// Prints the lines into the device: pages of 210 x 293 mm with 8 mm margins, 64 lines a page in
// 12-point Courier New, each new page titled "<name> (<n>)".
void PrintNoteLines(cDC *device, const std::string &name, const std::vector<std::string> &lines, int32_t flags,
                    const std::string &outputPath);

// ---- the page ----------------------------------------------------------------------------------
class cNotePage : public cPageWinBase {
public:
  cNotePage();
  ~cNotePage() override;

  int GetKind() override { return kPageKindNote; }
  const char *GetClassName() override { return "cNotePage"; }
  bool OnCreate(CREATESTRUCT *create) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  bool OnSetFocus(HWND losing) override;

  void OnActivatePage() override;
  void OnDeactivatePage() override;
  void UpdateMenuState(HMENU menu, int popupIndex) override;
  void UpdateToolbarState() override;
  bool WritePage(cVirtualArc &archive) override;
  bool ReadPage(cVirtualArc &archive) override;
  void PrintTo(cDC *device, bool grid) override;

  // The edit control's text (UTF-8, CR LF).
  std::string Text() const;
  void SetText(const std::string &text);
  HWND Edit() const { return edit; }
  // What Enter does in the edit control before the control starts the new line.
  void OnEnterKey();
  // Command 40036: prints through the outside PDF device of `source` (the plug-in when null).
  void PrintThroughDevice(cPdfDeviceSource *source = nullptr);

  bool toolbarRefresh = true; // the next toolbar update disables the graphic buttons once

private:
  HWND edit = nullptr;
  HWND marginLine = nullptr; // the dotted right-margin line over the edit control
  HFONT font = nullptr;
  std::string pendingText; // a record read before the edit control exists
};

// A tenth of the ten digits' width and the right-margin column (pixels), measured once per run by
// the first note page; 0 before.
int NoteDigitWidth();
int NoteMarginColumn();

// The 21 main toolbar buttons a note page disables.
extern const int kNoteDisabledButtons[21];

// The main toolbar the note pages update (installed by the program).
MainToolbarSource SetNotePageToolbarSource(MainToolbarSource source);
// Installs the note page as the page factory of kind 4.
void InstallNotePageFactory();
