// Generated dialogs: the format parser, the layout of DialogInput and the form's handlers.
#include "DialogInput.h"

#include "MessageBoxes.h"
#include "ResIni.h"

#include "Utf8Text.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool TakesNoTarget(char letter) { return letter == 'E' || letter == 'e'; }

// Letters whose edit box stands beside the label; 'l' and 't' also have a box, but below the
// label, so they are not listed.
bool IsEditLetter(char letter) { return letter && std::string_view("dfsSu").find(letter) != std::string_view::npos; }

// Runs before the form is built because OnInitDialog and OnOK call std::get by letter, which
// throws when the variant holds another kind. Null fits every letter; an unknown letter passes
// here and is refused by the layout switch.
bool TargetFits(char letter, const DialogTarget &t)
{
  if (std::holds_alternative<std::nullptr_t>(t))
    return true;
  switch (letter) {
  case 'b': case 'B': return std::holds_alternative<bool *>(t);
  case 'd': case 'u': case 'm': return std::holds_alternative<int *>(t);
  case 'f': return std::holds_alternative<float *>(t);
  case 's': case 'S': case 'l': case 't': return std::holds_alternative<std::string *>(t);
  case 'C': case 'c': return std::holds_alternative<DialogCommandFn>(t);
  default: return true;
  }
}

// Both a bare nullptr and a typed null pointer count as no target. Layout, OnInitDialog and OnOK
// all ask this before they enable a control or dereference its variable.
bool HasTarget(const DialogField &f)
{
  if (std::holds_alternative<std::nullptr_t>(f.target))
    return false;
  if (auto *fn = std::get_if<DialogCommandFn>(&f.target))
    return *fn != nullptr;
  return std::visit([](auto p) { return p != nullptr; }, f.target);
}

} // namespace

// "Name %20s+;%E" gives two fields: label "Name " with number 20, letter 's' and focus, then an
// empty label with number 0 and letter 'E'. A null format gives no fields and succeeds; after a
// failure `fields` keeps those parsed before the bad one.
bool ParseDialogFormat(const char *format, std::vector<DialogField> &fields)
{
  fields.clear();
  if (!format)
    return true;
  const std::string text(format);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    std::string field = text.substr(start, end - start);
    start = end + 1;
    const size_t first = field.find_first_not_of(" \t");
    // Blank fields are skipped and use up no target, so a trailing ';' or a doubled one does no
    // harm.
    if (first == std::string::npos) {
      if (end == text.size())
        break;
      continue;
    }
    field.erase(0, first);
    const size_t percent = field.find('%');
    if (percent == std::string::npos)
      return false;
    DialogField f;
    f.label = field.substr(0, percent);
    size_t i = percent + 1;
    // The number: blanks, a sign, digits (as strtol reads it).
    const char *numberStart = field.c_str() + i;
    char *numberEnd = nullptr;
    const long n = std::strtol(numberStart, &numberEnd, 10);
    // The clamp keeps the later width sum 4 * n + 4 far from int overflow: 1000000 gives 4000004.
    // Without digits strtol answers 0 and does not advance.
    f.number = static_cast<int>(std::clamp<long>(n, -1000000, 1000000));
    i += static_cast<size_t>(numberEnd - numberStart);
    // Blanks, minus signs and digits left after the number are passed over, so "%5 s" still finds
    // the letter 's'.
    while (i < field.size() && std::string_view(" -0123456789").find(field[i]) != std::string_view::npos)
      ++i;
    if (i < field.size()) {
      f.letter = field[i];
      if (i + 1 < field.size()) {
        f.disabled = field[i + 1] == '-';
        f.focus = field[i + 1] == '+';
      }
    }
    // The number is both width and text limit for these letters, so a missing one becomes 8: "%s"
    // gives a box 36 units wide. 'l' is left out because its box is at least as wide as the label
    // column and its limit is fixed.
    if (f.number < 1 && std::string_view("Sdfstu").find(f.letter) != std::string_view::npos && f.letter)
      f.number = 8;
    // For 'm' the number is a bit position, so a negative one falls back to bit 0; for 'b' and 'B'
    // a negative number is kept and moves the box to the left of its text.
    if (f.letter == 'm' && f.number < 0) {
      myErrorMsg("shift bit <0");
      f.number = 0;
    }
    fields.push_back(std::move(f));
    if (end == text.size())
      break;
  }
  return true;
}

// Works in order: parse the format, pair fields with targets, measure the columns, write the
// template, run the dialog. False means either a cancelled form or a refused format or target
// list; no dialog opens in the second case.
bool DialogInputTargets(HWND parent, int helpId, const char *title, const char *format,
                        const std::vector<DialogTarget> &targets)
{
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_NOIDLEMSG |
                DS_MODALFRAME | DS_SETFONT | DS_NOFAILCREATE | DS_FIXEDSYS;
  if (helpId)
    style |= DS_CONTEXTHELP;
  cDlgTemplate t;
  // The 600 x 400 size is provisional: the real one is known only after the fields are laid out,
  // and OnInitDialog applies it.
  t.Begin(style, 0, title, 200, 200, 600, 400, 9);
  if (!title) {
    myErrorMsg("Missing dialog title - contact distributor");
    return false;
  }
  std::vector<DialogField> fields;
  if (!ParseDialogFormat(format, fields))
    return false;

  // One target per field, the separators excepted; each must be of the field's kind.
  size_t next = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (TakesNoTarget(fields[i].letter))
      continue;
    if (next >= targets.size()) {
      myErrorMsg("DialogInput \"%s\": no variable for field %d", title, static_cast<int>(i + 1));
      return false;
    }
    fields[i].target = targets[next++];
    if (!TargetFits(fields[i].letter, fields[i].target)) {
      myErrorMsg("DialogInput \"%s\": the variable of field %d is not of type '%c'", title, static_cast<int>(i + 1),
                 fields[i].letter);
      return false;
    }
  }
  // Surplus targets are refused as well, since a count that differs means format and arguments no
  // longer match.
  if (next != targets.size()) {
    myErrorMsg("DialogInput \"%s\": %d variables for %d fields", title, static_cast<int>(targets.size()),
               static_cast<int>(next));
    return false;
  }

  // Label widths in characters as the user sees them (the Windows program counted ANSI bytes).
  int longest = 0;
  for (const DialogField &f : fields)
    longest = std::max(longest, static_cast<int>(mdlt::Utf8CharacterCount(f.label)));
  // b is the width of the label column at 4 dialog units per character: a longest label of 20
  // characters gives 80, one of 5 gives the minimum 48. c grows below to the widest field.
  const int b = std::max(48, 4 * longest);
  int c = 48;
  int y = 12;
  const WORD labelId = 0xFFFF;
  for (size_t i = 0; i < fields.size(); ++i) {
    const DialogField &f = fields[i];
    // The id is 100 plus the field's index, and OnInitDialog, OnCommand and OnOK rely on the same
    // sum. Separators use up an index too, which keeps the later ids in step.
    const WORD id = static_cast<WORD>(100 + i);
    const DWORD disabled = (f.disabled || !HasTarget(f)) ? WS_DISABLED : 0;
    const int n = f.number;
    // Only the boxes beside a label are capped: 's' with 80 would need 324 units and gets 256. 'l'
    // and 't' boxes span b + 4 * n + 4, which fits because c takes in the uncapped width.
    const int widthOf = IsEditLetter(f.letter) ? std::min(4 * n + 4, 256) : 4 * n + 4;
    c = std::max(c, widthOf);
    // Template coordinates are 16-bit, so oversized values stop at the limit instead of wrapping
    // to negative ones.
    const auto i16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    switch (f.letter) {
    case 'd': case 'f': case 's': case 'S': case 'u': {
      DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | disabled;
      if (f.letter == 'S')
        edit |= ES_UPPERCASE;
      if (f.letter == 'u')
        edit |= ES_NUMBER | ES_UPPERCASE;
      t.AddItem(SS_CENTERIMAGE | WS_GROUP, 0, f.label.c_str(), ATOM_STATIC, 12, i16(y), i16(b - 1), 12, labelId);
      t.AddItem(edit, 0, nullptr, ATOM_EDIT, i16(b + 12), i16(y), i16(widthOf), 12, id);
      y += 14;
      break;
    }
    case 'b': case 'm':
      // BS_LEFTTEXT puts the text first and the box at the right end, near the column where the
      // edit boxes start.
      t.AddItem(BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP | (n >= 0 ? BS_LEFTTEXT : 0) | disabled, 0, f.label.c_str(),
                ATOM_BUTTON, 12, i16(y), i16(b + 12), 12, id);
      y += 14;
      break;
    case 'B': {
      // Only the first button of an unbroken run of 'B' fields carries WS_GROUP, so the run acts
      // as one radio group. Any other field between them, even a separator, makes the next 'B'
      // start a new group.
      const bool follows = i > 0 && fields[i - 1].letter == 'B';
      t.AddItem(BS_AUTORADIOBUTTON | WS_TABSTOP | (n >= 0 ? BS_LEFTTEXT : 0) | (follows ? 0 : WS_GROUP) | disabled, 0,
                f.label.c_str(), ATOM_BUTTON, 12, i16(y), i16(b + 12), 12, id);
      y += 14;
      break;
    }
    case 'C': case 'c':
      t.AddItem(WS_TABSTOP | disabled, 0, f.label.c_str(), ATOM_BUTTON, 12, i16(y), i16(b), 12, id);
      y += 14;
      break;
    case 'l':
      t.AddItem(SS_CENTERIMAGE | WS_GROUP, 0, f.label.c_str(), ATOM_STATIC, 12, i16(y), i16(b + 4 * n + 4), 12, labelId);
      t.AddItem(WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | disabled, 0, nullptr, ATOM_EDIT, 12, i16(y + 13),
                i16(b + 4 * n + 4), 12, id);
      // 13 units down to the box, 12 for the box and 2 of gap; the 48-unit box of 't' makes it 63
      // in the same way.
      y += 27;
      break;
    case 't':
      t.AddItem(SS_CENTER | SS_CENTERIMAGE | WS_GROUP, WS_EX_STATICEDGE, f.label.c_str(), ATOM_STATIC, 12, i16(y),
                i16(b + 4 * n + 4), 12, labelId);
      t.AddItem(WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | disabled,
                0, nullptr, ATOM_EDIT, 12, i16(y + 13), i16(b + 4 * n + 4), 48, id);
      y += 63;
      break;
    case 'e':
    case 'E':
      // Id 99 marks the separator lines for OnInitDialog, which stretches them to the frame. 'E'
      // adds its label as a caption below the line; the label of 'e' is not shown.
      t.AddItem(SS_CENTERIMAGE | WS_GROUP, WS_EX_STATICEDGE, nullptr, ATOM_STATIC, 12, i16(y + 7), i16(b - 1), 2, 99);
      if (f.letter == 'E') {
        t.AddItem(SS_CENTERIMAGE | WS_GROUP, 0, f.label.c_str(), ATOM_STATIC, 12, i16(y + 9), i16(b - 1), 10, labelId);
        y += 26;
      } else {
        y += 14;
      }
      break;
    default: myErrorMsg("Type indéfini"); return false;
    }
  }
  const int yEnd = y;
  const auto i16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  // The frame around the fields has id 98; OnInitDialog measures it to place the separator lines
  // and the buttons.
  t.AddItem(WS_CLIPSIBLINGS, WS_EX_STATICEDGE | WS_EX_TRANSPARENT, nullptr, ATOM_STATIC, 2, 2, i16(b + c + 20),
            i16(yEnd + 6), 98);
  t.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", ATOM_BUTTON, i16(b + c - 83), i16(yEnd + 12), 48, 14, IDOK);
  t.AddItem(WS_TABSTOP, 0, "Annuler", ATOM_BUTTON, i16(b + c - 34), i16(yEnd + 12), 48, 14, IDCANCEL);

  const int width = std::max(b + c + 25, 100) + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
  const int height = yEnd + 44 + 2 * GetSystemMetrics(SM_CYFIXEDFRAME);
  // The dialog holds `fields` by reference, so the vector must outlive the modal loop. Only the
  // result 1, which OnOK passes to EndDialog, counts as success.
  cDialogInput dialog(fields, width, height, helpId);
  return dialog.DoModalIndirect(t.Words(), parent) == 1;
}

// ---------------------------------------------------------------------------------------------

bool cDialogInput::OnInitDialog(HWND)
{
  RECT size{0, 0, width, height};
  // The size is held in dialog units, which depend on the dialog's font, so it can be turned into
  // pixels only once the window exists.
  MapDialogRect(hWnd, &size);
  RECT w;
  GetWindowRect(hWnd, &w);
  SetWindowPos(hWnd, nullptr, w.left, w.top, size.right - 1 + 2 * GetSystemMetrics(SM_CXFIXEDFRAME),
               size.bottom + 2 * GetSystemMetrics(SM_CYFIXEDFRAME), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);

  RECT frame{};
  HWND frameWindow = GetDlgItem(hWnd, 98);
  GetWindowRect(frameWindow, &frame);
  MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT *>(&frame), 2);
  // All separator lines share id 99 and GetDlgItem would find just one of them, so every child is
  // walked. Positions are converted to client coordinates first because MoveWindow expects those
  // for a child.
  for (HWND c : GetChildWindows(hWnd)) {
    if (GetDlgCtrlID(c) != 99)
      continue;
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT *>(&r), 2);
    MoveWindow(c, frame.left, r.top, frame.right - frame.left, r.bottom - r.top, true);
  }
  HWND cancel = GetDlgItem(hWnd, IDCANCEL), ok = GetDlgItem(hWnd, IDOK);
  RECT rc;
  GetWindowRect(cancel, &rc);
  MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT *>(&rc), 2);
  // Cancel ends 8 pixels inside the frame's right edge, and OK moves by the same amount so the gap
  // stays: a frame edge at 240 and Cancel ending at 225 shift both by 7.
  const int shift = (frame.right - 8) - rc.right;
  for (HWND b : {ok, cancel}) {
    RECT r;
    GetWindowRect(b, &r);
    MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT *>(&r), 2);
    MoveWindow(b, r.left + shift, r.top, r.right - r.left, r.bottom - r.top, true);
  }

  HWND focusField = nullptr;
  for (size_t i = 0; i < fields.size(); ++i) {
    const DialogField &f = fields[i];
    if (!HasTarget(f))
      continue;
    const int id = static_cast<int>(100 + i);
    // With several '+' fields the last one that has a target gets the focus.
    if (f.focus)
      focusField = GetDlgItem(hWnd, id);
    switch (f.letter) {
    case 'd': case 'u':
      SetDlgItemInt(hWnd, id, static_cast<UINT>(*std::get<int *>(f.target)), true);
      SetTextLimit(id, f.number);
      break;
    case 'f':
      SetDlgNumber(id, *std::get<float *>(f.target), 2);
      SetTextLimit(id, f.number);
      break;
    case 's': case 'S': case 't':
      SetTextLimit(id, f.number);
      SetDlgItemText(hWnd, id, std::get<std::string *>(f.target)->c_str());
      break;
    case 'l':
      // The limit matches the 255 that OnOK reads back; for 'l' the field's number only sets the
      // width.
      SetTextLimit(id, 255);
      SetDlgItemText(hWnd, id, std::get<std::string *>(f.target)->c_str());
      break;
    case 'b': CheckDlgButton(hWnd, id, *std::get<bool *>(f.target) ? BST_CHECKED : BST_UNCHECKED); break;
    case 'B':
      if (*std::get<bool *>(f.target))
        CheckRadioButton(hWnd, id, id, id);
      break;
    case 'm':
      // The mask keeps the shift inside a 32-bit int. Value 10 (binary 1010) with number 3 shows a
      // checked box, with number 2 an unchecked one.
      CheckDlgButton(hWnd, id, ((*std::get<int *>(f.target) >> (f.number & 31)) & 1) ? BST_CHECKED : BST_UNCHECKED);
      break;
    default: break;
    }
  }
  const std::string title = GetTextString(hWnd, 255);
  if (ResIniReady())
    ResIniTranslateDialog(hWnd, title.c_str());
  CenterOnParent(this);
  SetFocus(hWnd);
  if (focusField) {
    SetFocus(focusField);
    // Selects the whole text, so that typing replaces it.
    SendMessage(focusField, EM_SETSEL, 0, -1);
  }
  return true;
}

bool cDialogInput::OnCommand(int id, int code, HWND control)
{
  // The id is compared with 100 before the subtraction, so the cast never sees a negative number.
  // IDOK and IDCANCEL lie below 100 and go straight to the base class.
  if (id >= 100 && static_cast<size_t>(id - 100) < fields.size() && code == BN_CLICKED) {
    const DialogField &f = fields[static_cast<size_t>(id - 100)];
    if (!f.disabled && (f.letter == 'C' || f.letter == 'c'))
      if (auto *fn = std::get_if<DialogCommandFn>(&f.target); fn && *fn)
        (*fn)(hWnd, WM_COMMAND, id, control);
  }
  return cDlg::OnCommand(id, code, control);
}

// Copies the controls into the caller's variables and then ends the dialog. Disabled fields and
// those without a target are skipped, so their variables stay as they were.
void cDialogInput::OnOK()
{
  for (size_t i = 0; i < fields.size(); ++i) {
    DialogField &f = fields[i];
    if (f.disabled || !HasTarget(f))
      continue;
    const int id = static_cast<int>(100 + i);
    switch (f.letter) {
    case 'b': case 'B': *std::get<bool *>(f.target) = IsDlgButtonChecked(hWnd, id) == 1; break;
    case 'd': case 'u': {
      BOOL ok = 0;
      *std::get<int *>(f.target) = static_cast<int>(GetDlgItemInt(hWnd, id, &ok, true));
      break;
    }
    case 'f': *std::get<float *>(f.target) = static_cast<float>(ReadNumberField(GetDlgItem(hWnd, id))); break;
    case 's': case 'S': case 'l': case 't': *std::get<std::string *>(f.target) = GetItemTextString(id, 255); break;
    case 'm': {
      // Only the field's own bit changes, so several 'm' fields can share one int: 5 with bit 1
      // checked becomes 7, and with bit 0 then unchecked becomes 6.
      int &bits = *std::get<int *>(f.target);
      const unsigned bit = 1u << (f.number & 31);
      if (IsDlgButtonChecked(hWnd, id) == BST_CHECKED)
        bits = static_cast<int>(static_cast<unsigned>(bits) | bit);
      else
        bits = static_cast<int>(static_cast<unsigned>(bits) & ~bit);
      break;
    }
    default: break;
    }
  }
  EndDialog(1);
}
