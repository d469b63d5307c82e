// Generated dialogs: cDlgTemplate writes dialog templates in memory, and DialogInput builds a
// modal form from a title and a format string of fields bound to the caller's variables.
#pragma once

#include "cDlg.h"

#include "DialogTemplate.h"

#include <string>
#include <variant>
#include <vector>

// A dialog template in memory, item by item (dialog units; texts UTF-8, written as UTF-16).
class cDlgTemplate : public mdlt::win::cDialogTemplateWriter {
public:
  void Begin(DWORD style, DWORD exStyle, const char *title, int16_t x, int16_t y, int16_t cx, int16_t cy,
             int16_t pointSize)
  {
    cDialogTemplateWriter::Begin(style, exStyle, title, x, y, cx, cy, pointSize);
  }
  // A control of a predefined class (ATOM_BUTTON 0x80, ATOM_EDIT 0x81, ATOM_STATIC 0x82 ...).
  bool AddItem(DWORD style, DWORD exStyle, const char *text, WORD classAtom, int16_t x, int16_t y, int16_t cx,
               int16_t cy, WORD id)
  {
    return cDialogTemplateWriter::AddItem(style, exStyle, text, classAtom, {}, x, y, cx, cy, id);
  }
  // A control of a class given by name.
  bool AddItem(DWORD style, DWORD exStyle, const char *text, const char *className, int16_t x, int16_t y, int16_t cx,
               int16_t cy, WORD id)
  {
    return cDialogTemplateWriter::AddItem(style, exStyle, text, 0, className ? className : "", x, y, cx, cy, id);
  }
};

// The function of a 'C' / 'c' field, called with (dialog, WM_COMMAND, control id, control) when its
// button is clicked; the dialog stays open.
using DialogCommandFn = void (*)(HWND dialog, UINT message, int id, HWND control);
// The caller's variable of a field: bool ('b', 'B'), int ('d', 'u', 'm'), float ('f'),
// std::string ('s', 'S', 'l', 't'), a command function ('C', 'c'); null makes the field disabled.
using DialogTarget = std::variant<std::nullptr_t, bool *, int *, float *, std::string *, DialogCommandFn>;

struct DialogField {
  std::string label;  // text before the '%' (leading blanks removed)
  DialogTarget target;
  char letter = 0;    // the type letter; 0 when the field ends before it
  int number = 0;     // width, text limit or bit number
  bool disabled = false; // '-' after the letter
  bool focus = false;    // '+' after the letter
};

// Splits a format into fields ("label %<n><letter>[flag]" separated by ';'); false when a field
// has no '%'. Targets are not assigned here.
bool ParseDialogFormat(const char *format, std::vector<DialogField> &fields);

// Shows the form and, on OK, writes the enabled fields back; true on OK. One target per field in
// order, none for the separators 'E' and 'e'. A null parent means the main window; a non-zero help
// id adds the context-help button.
bool DialogInputTargets(HWND parent, int helpId, const char *title, const char *format,
                        const std::vector<DialogTarget> &targets);

template <class... T> bool DialogInput(HWND parent, int helpId, const char *title, const char *format, T... targets)
{
  return DialogInputTargets(parent, helpId, title, format, std::vector<DialogTarget>{DialogTarget(targets)...});
}

// The dialog object of DialogInput (exposed for tests of its layout and write-back).
class cDialogInput : public cDlg {
public:
  cDialogInput(std::vector<DialogField> &fields, int width, int height, int helpId)
      : fields(fields), width(width), height(height), helpId(helpId)
  {
  }
  bool OnCommand(int id, int code, HWND control) override;
  int GetHelpId() override { return helpId; }
  void OnOK() override;
  bool OnInitDialog(HWND focus) override;

private:
  std::vector<DialogField> &fields;
  int width, height; // dialog units
  int helpId;
};
