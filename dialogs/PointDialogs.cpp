/*
 * Runs the forms that move a cursor, edit construction points, or set an attraction constraint,
 * the camera or a group's status from typed values. The Run functions first make sure the resource
 * text is registered, then fill a dialog object with the caller's values, run it modally and hand
 * results back after OK. The point editor differs: it writes into the caller's set while the user
 * types. Position codes, polar moves and intersections are worked out by functions called from
 * here. The attraction form also keeps its entry sets in the registry, and the set last chosen
 * stays in a variable shared by successive openings.
 */
#include "PointDialogs.h"
#include "ResIni.h"

#include "PointCodes.h"

#include "FeetInches.h"
#include "MessageBoxes.h"
#include "ResourceCatalogue.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cConstruct.h"
#include "cDlg.h"
#include "cMatrix3D.h"
#include "cRegistry.h"
#include "cVertex.h"

#include "WinWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

std::string_view PointResourceText();

namespace {

constexpr int kPointEditorDialog = 306, kGoPosDialog = 180, kPolarDialog = 203, kIntersectionDialog = 216,
              kAttractionDialog = 198, kCameraDialog = 278, kGroupDialog = 233;
constexpr int kSyntaxErrorString = 40032;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// The whole number typed in a field, saturated far beyond any point count; `blank` when the
// field holds none, -2 when it holds something else (refused like any number below -1).
long FieldInteger(HWND dialog, int id, long blank)
{
  const std::string text = GetDlgItemTextString(dialog, id);
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos)
    return blank;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+')
    negative = text[i++] == '-';
  long n = 0;
  size_t digits = 0;
  // Capping at each digit keeps the product at 10000009 at most, which fits a 32-bit long however
  // many digits were typed.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
    n = std::min(n * 10 + (text[i] - '0'), 1000000L);
  // Trailing blanks are accepted, other leftovers are not: "12 " gives 12, while "12a", "1 2" and
  // a lone "-" give -2.
  if (digits == 0 || text.find_first_not_of(' ', i) != std::string::npos)
    return -2;
  return negative ? -n : n;
}

// ---- go to position ---------------------------------------------------------------------------

class cDlgGoPos : public cDlg {
public:
  explicit cDlgGoPos(bool is3D) : is3D(is3D) {}
  const char *GetClassName() override { return is3D ? "DLG_GOPOS_3D" : "DLG_GOPOS_2D"; }

  bool OnInitDialog(HWND) override
  {
    SetTextLimit(1000, 127);
    CenterOnParent(this);
    // Comes after the centring, which would otherwise override a position set here.
    SaveRestoreWinRect(false, false);
    SetFocus(GetDlgItem(hWnd, 1000));
    return true;
  }

  void OnOK() override
  {
    std::string text = GetDlgItemTextString(hWnd, 1000).substr(0, 127);
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
    for (char &c : text)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    SaveRestoreWinRect(true, false);
    // An empty field closes the form as a cancel, so the cursor stays where it is.
    if (text.empty()) {
      EndDialog(IDCANCEL);
      return;
    }
    // A result of 0 or more is the index of the offending character. The message quotes the text
    // up to and including it, so index 3 shows the first four characters, and the form stays open
    // for correction.
    const int wrong = PositionCodeSyntaxError(text, is3D);
    if (wrong >= 0) {
      myNota(kSyntaxErrorString, text.substr(0, size_t(wrong) + 1).c_str());
      SetFocus(GetDlgItem(hWnd, 1000));
      return;
    }
    // Set only after the syntax check, so RunGoToPositionDialog evaluates nothing that failed it.
    code = text;
    EndDialog(IDOK);
  }

  std::string code;

private:
  bool is3D;
};

// ---- polar move -------------------------------------------------------------------------------

class cDlgMovePol : public cDlg {
public:
  cDlgMovePol(float reference, int axis, double angle, double length)
      : reference(reference), axis(axis), angle(angle), length(length)
  {
  }
  const char *GetClassName() override { return "cDlgMovePol"; }

  bool OnInitDialog(HWND) override
  {
    // Without a reference length the option that depends on it cannot be ticked.
    Enable(hWnd, 1001, reference != 0);
    CheckRadioButton(hWnd, 1179, 1179, 1179);
    CheckDlgButton(hWnd, 1001, BST_UNCHECKED);
    // A negative axis means there is no choice to make: 1055 is marked and the three buttons are
    // disabled. OnOK reads that mark like any other, so a caller passing -1 gets axis 2 back.
    if (axis < 0) {
      CheckRadioButton(hWnd, 1052, 1055, 1055);
      for (int id : {1052, 1053, 1055})
        Enable(hWnd, id, false);
    } else {
      CheckRadioButton(hWnd, 1052, 1055, axis == 0 ? 1052 : axis == 2 ? 1055 : 1053);
    }
    // The member is in radians and the field in degrees: 0.5 is shown as about 28.65.
    SetDlgNumber(1213, angle * 57.295776, 2);
    SetDlgNumber(1137, length, 2);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, 1213));
    return true;
  }

  void OnOK() override
  {
    const int chosen = Checked(hWnd, 1052) ? 0 : Checked(hWnd, 1055) ? 2 : 1;
    const double L = ReadNumberField(GetDlgItem(hWnd, 1137));
    const double field = ReadNumberField(GetDlgItem(hWnd, 1213));
    double a = 0;
    // PolarAnswer receives the raw field together with the check box, the reference and the
    // length. The angle it writes to a is what gets stored, not the number typed.
    switch (PolarAnswer(Checked(hWnd, 1001), reference, field, L, a)) {
    case cPolarAnswer::Cancel: EndDialog(IDCANCEL); return;
    case cPolarAnswer::Stay:
      // No triangle has these sides, or a value is not a number: the user corrects it.
      MessageBeep(0);
      SetFocus(GetDlgItem(hWnd, std::isfinite(L) ? 1213 : 1137));
      return;
    case cPolarAnswer::Ok: break;
    }
    // The members change only once the answer is Ok, so a refused entry leaves the earlier values
    // in place.
    axis = chosen;
    angle = a;
    length = L;
    EndDialog(IDOK);
  }

  float reference;
  int axis;
  double angle, length;
};

// ---- intersection -----------------------------------------------------------------------------

constexpr int kIntersectionFields[5] = {1288, 1001, 1002, 1003, 1004};

// Asks for the five numbers of an intersection, with -1 standing for a number not given. The
// numbers are not checked against the points here; IntersectionFromNumbers decides whether they
// lead to a position.
class cDlgGotoGeom : public cDlg {
public:
  cDlgGotoGeom(bool is3D, cIntersectionNumbers proposed) : is3D(is3D), numbers(proposed) {}
  const char *GetClassName() override { return "cDlgGotoGeom"; }

  bool OnInitDialog(HWND) override
  {
    const int values[5] = {numbers.a, numbers.b, numbers.t1, numbers.t2, numbers.t3};
    // A negative proposal leaves its field blank, and OnOK reads a blank field back as -1, so an
    // untouched form returns "not given" unchanged.
    for (int i = 0; i < 5; ++i) {
      if (values[i] >= 0)
        SetDlgItemInt(hWnd, kIntersectionFields[i], UINT(values[i]), false);
      else
        SetDlgItemText(hWnd, kIntersectionFields[i], "");
    }
    Enable(hWnd, 1004, is3D);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, 1288));
    return true;
  }

  void OnOK() override
  {
    long values[5];
    for (int i = 0; i < 5; ++i)
      values[i] = FieldInteger(hWnd, kIntersectionFields[i], -1);
    // FieldInteger can return values down to -1000000; everything below -1 collapses to -2, so -57
    // becomes -2.
    const auto clamp = [](long v) { return int(std::clamp(v, -2L, 1000000L)); };
    // In 2D the fifth number is forced to -1, whatever the disabled field contains.
    numbers = {clamp(values[0]), clamp(values[1]), clamp(values[2]), clamp(values[3]), is3D ? clamp(values[4]) : -1};
    EndDialog(IDOK);
  }

  bool is3D;
  cIntersectionNumbers numbers;
};

// ---- construction point editor ----------------------------------------------------------------

class cDlgPointModify : public cDlg {
public:
  cDlgPointModify(cConstruct &points, bool is3D, HWND view, const float insertion[3])
      : points(points), is3D(is3D), view(view)
  {
    std::copy_n(insertion, 3, this->insertion);
    set2D = dynamic_cast<cConstruct2D *>(&points);
    set3D = dynamic_cast<cConstruct3D *>(&points);
    // The flag must agree with the set's real type. On a mismatch both pointers are dropped,
    // Count() becomes 0, and the methods that touch points stop at their Valid() test before using
    // a null pointer.
    if (is3D ? !set3D : !set2D)
      set2D = nullptr, set3D = nullptr;
  }
  const char *GetClassName() override { return "cDlgPointModify"; }

  bool OnInitDialog(HWND) override
  {
    frame = points.PlacementMatrix(matrix);
    inverse = matrix;
    // A placement that cannot be inverted is ignored in both directions: showing points through it
    // would leave no way to bring typed values back to the set's own coordinates.
    if (!Matrix3DInvert(inverse))
      frame = false;
    // Setting the number raises EN_CHANGE. The flag keeps OnCommand from answering it, and
    // ShowPoint is then called once explicitly. The form opens on the last point; an empty set
    // shows 0, which is not a valid number.
    updating = true;
    SetDlgItemInt(hWnd, 1472, UINT(Count()), false);
    updating = false;
    ShowPoint();
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, 1472));
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    // Cancel undoes nothing, because edits have already been written to the set by the time the
    // form closes.
    if (id == IDOK || id == IDCANCEL || id == IDCLOSE) {
      EndDialog(id);
      return true;
    }
    // While ShowPoint fills the fields, their change messages must not reach StorePoint. It would
    // save a half-filled form, for instance the new point's x with the previous point's y.
    if (updating)
      return cDlg::OnCommand(id, code, control);
    switch (id) {
    case 1472:
      if (code == EN_CHANGE)
        ShowPoint();
      return true;
    case 1000:
    case 1001:
    case 1002:
      if (code == EN_CHANGE)
        StorePoint();
      return true;
    case 1042:
    case 1043:
    case 1044:
    case 1045:
      if (code == BN_CLICKED)
        StorePoint();
      return true;
    case 1026: Delete(); return true;
    case 1027: Insert(); return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

private:
  static constexpr int kFlagBoxes[4] = {1042, 1043, 1044, 1045};
  // Parallel to kFlagBoxes: box 1042 stands for 0x4000 and box 1045 for 0x1000. ShowPoint and
  // StorePoint both walk the two arrays by index, so their order must stay matched.
  static constexpr uint16_t kFlagBits[4] = {0x4000, 0x8000, 0x2000, 0x1000};

  int Count() const { return set3D ? set3D->count : set2D ? set2D->count : 0; }
  // The point number as typed, counted from 1. A blank field gives 0 and unreadable text -1, both
  // of which Valid() refuses.
  int Number() { return int(std::clamp(FieldInteger(hWnd, 1472, 0), -1L, 100000L)); }
  bool Valid(int n) { return n >= 1 && n <= Count(); }

  // The null test is needed because InvalidateRect with a null window invalidates every window on
  // the screen.
  void Repaint()
  {
    if (view)
      InvalidateRect(view, nullptr, false);
  }

  // Shows the point whose number is in 1472, converted to the placement's coordinates. For an
  // invalid number the fields keep their old text but are disabled, so that text cannot be edited
  // into some other point.
  void ShowPoint()
  {
    const int n = Number();
    const bool valid = Valid(n);
    for (int id : {1026, 1000, 1001, 1042, 1043, 1044, 1045})
      Enable(hWnd, id, valid);
    Enable(hWnd, 1002, valid && is3D);
    if (!valid)
      return;
    // The transform works on this copy; the stored point stays as it is.
    cVector3D p;
    uint16_t flags;
    if (set3D) {
      const cVertex3D &v = set3D->points[n - 1];
      p = {v.x, v.y, v.z};
      flags = v.flags;
    } else {
      const cVertex2D &v = set2D->points[n - 1];
      p = {v.x, v.y, 0};
      flags = v.flags;
    }
    if (frame)
      Matrix3DTransformPoint(matrix, p);
    updating = true;
    // Four decimals for every coordinate, zero included, as the other point forms show them.
    const auto show = [this](int id, double v) {
      char text[64];
      // Tiny values are replaced by plain zero, since -0.00003 would otherwise print as "-0.0000".
      std::snprintf(text, sizeof text, "%.4f", std::fabs(v) < 5e-5 ? 0.0 : v);
      SetDlgItemText(hWnd, id, text);
    };
    show(1000, p.x);
    show(1001, p.y);
    show(1002, is3D ? p.z : 0.0);
    for (int i = 0; i < 4; ++i)
      CheckDlgButton(hWnd, kFlagBoxes[i], (flags & kFlagBits[i]) ? BST_CHECKED : BST_UNCHECKED);
    updating = false;
  }

  // Writes the whole form back to the current point after a change to any coordinate or flag. It
  // reverses ShowPoint: the fields are read, taken through the inverse placement, checked, and
  // only then stored.
  void StorePoint()
  {
    const int n = Number();
    if (!Valid(n))
      return;
    cVector3D p{float(ReadNumberField(GetDlgItem(hWnd, 1000))), float(ReadNumberField(GetDlgItem(hWnd, 1001))),
                is3D ? float(ReadNumberField(GetDlgItem(hWnd, 1002))) : 0.0f};
    if (frame)
      Matrix3DTransformPoint(inverse, p);
    // A value that is no number (or overflows a float) never reaches the point.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return;
    // The word is built from zero, so it holds just the bits of the four boxes.
    uint16_t flags = 0;
    for (int i = 0; i < 4; ++i)
      if (Checked(hWnd, kFlagBoxes[i]))
        flags |= kFlagBits[i];
    if (set3D) {
      cVertex3D &v = set3D->points[n - 1];
      // An edited point also loses its id, which is reset to 0 here and in the 2D branch.
      v.x = p.x, v.y = p.y, v.z = p.z, v.flags = flags, v.id = 0;
    } else {
      cVertex2D &v = set2D->points[n - 1];
      v.x = p.x, v.y = p.y, v.flags = flags, v.id = 0;
    }
    Repaint();
  }

  // Removes point n, counted from 1, by moving its followers one place down. With 5 points and n =
  // 2, indexes 2 to 4 move to 1 to 3 and the count becomes 4. A forward copy suits this overlap
  // because the destination lies before the source.
  template <class T> static void Remove(T *array, int &count, int n)
  {
    std::copy(array + n, array + count, array + n - 1);
    --count;
  }

  void Delete()
  {
    const int n = Number();
    if (!Valid(n))
      return;
    if (set3D)
      Remove(set3D->points, set3D->count, n);
    else
      Remove(set2D->points, set2D->count, n);
    Repaint();
    // The number field is unchanged, so it now names the point that followed. After deleting the
    // last point the number is out of range and the fields are disabled.
    ShowPoint();
  }

  // Puts a new point in front of the current one. The new point takes number n, the old one
  // becomes n + 1, and the form then shows the new point.
  void Insert()
  {
    const int n = Number();
    if (!Valid(n))
      return;
    // The set holds at most 256 points: one more would be written past its end.
    if (Count() >= kMaxConstructPoints) {
      MessageBeep(0);
      return;
    }
    if (set3D) {
      // The ranges overlap towards the end, so the copy must run from the back. With 3 points and
      // n = 2, indexes 1 and 2 move to 2 and 3, which frees index 1; the count is raised
      // afterwards.
      std::copy_backward(set3D->points + n - 1, set3D->points + set3D->count, set3D->points + set3D->count + 1);
      cVertex3D &v = set3D->points[n - 1];
      // The slot still holds the point just copied upwards; the reset keeps its flags and id from
      // passing to the new point.
      v = cVertex3D{};
      // The insertion position is stored as given, without the inverse placement that typed values
      // go through, so it must already be in the set's own coordinates.
      v.x = insertion[0], v.y = insertion[1], v.z = insertion[2];
      ++set3D->count;
    } else {
      std::copy_backward(set2D->points + n - 1, set2D->points + set2D->count, set2D->points + set2D->count + 1);
      cVertex2D &v = set2D->points[n - 1];
      v = cVertex2D{};
      v.x = insertion[0], v.y = insertion[1];
      ++set2D->count;
    }
    Repaint();
    ShowPoint();
  }

  cConstruct &points;
  cConstruct2D *set2D = nullptr;
  cConstruct3D *set3D = nullptr;
  bool is3D;
  HWND view;
  float insertion[3];
  cMatrix3D matrix, inverse;
  bool frame = false;
  bool updating = false;
};

// ---- attraction rules -------------------------------------------------------------------------

constexpr int kSetList = 1418, kAddEntry = 1123, kEntries = 1231, kRemoveEntry = 1124;
// The 11 sets are the blank row and A to J. OnInitDialog adds the rows in that order, and a row's
// index in the list is the set number used in the registry.
constexpr int kEntryMax = 32, kEntriesPerSet = 32, kSetCount = 11;
int currentRuleSet = 0; // kept for the rest of the run

// Set 0 has no number in its value names: entry 5 is "ATTRACT[5]" there and "ATTRACT2[5]" in set
// 2.
std::string RuleValueName(int set, int entry)
{
  char name[32];
  if (set == 0)
    std::snprintf(name, sizeof name, "ATTRACT[%d]", entry);
  else
    std::snprintf(name, sizeof name, "ATTRACT%d[%d]", set, entry);
  return name;
}

// At most `limit` bytes of a UTF-8 text, never cutting a character in two.
std::string CutBytes(const std::string &text, size_t limit)
{
  if (text.size() <= limit)
    return text;
  // The byte at end is the first one dropped. If it is a continuation byte, its character began
  // earlier, so end steps back to the lead byte. "aé" takes three bytes; with a limit of 2, end
  // moves to 1 and "a" remains.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::string FormatValue(double value)
{
  // The largest doubles do not fit and are cut to 63 characters, which is still long enough for
  // AttractionEntryText to refuse them.
  char text[64];
  std::snprintf(text, sizeof text, "%7.2f", value);
  return text;
}

// Chooses the axis and value of the attraction constraint, and maintains the sets of saved
// entries. The combo holds the current set; additions and removals change only that list and set
// modified, and StoreSet writes them to the registry when another set is chosen or the form is
// applied. Closing it any other way drops them.
class cDlgAttractRule : public cDlg {
public:
  cDlgAttractRule(uint32_t flags, const float cursor[3]) : flags(flags) { std::copy_n(cursor, 3, this->cursor); }
  const char *GetClassName() override { return "cDlgAttractRule"; }

  bool OnInitDialog(HWND) override
  {
    // Button 1 applies: the translation gave it the OK text, as to every dialog's button 1.
    SetDlgItemText(hWnd, IDOK, ResIniApplyText().c_str());
    SendDlgItemMessage(hWnd, kSetList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(" "));
    for (char c = 'A'; c <= 'J'; ++c) {
      const char name[2] = {c, 0};
      SendDlgItemMessage(hWnd, kSetList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    currentRuleSet = std::clamp(currentRuleSet, 0, kSetCount - 1);
    SendDlgItemMessage(hWnd, kSetList, LB_SETCURSEL, currentRuleSet, 0);
    SendDlgItemMessage(hWnd, kEntries, CB_LIMITTEXT, kEntryMax, 0);
    // Bit 1 selects axis 0 and bit 4 axis 2; any other word falls to axis 1.
    const int axis = (flags & 1) ? 0 : (flags & 4) ? 2 : 1;
    // Must be set before LoadSet, which searches the entries for this value.
    value = cursor[axis];
    LoadSet();
    CheckRadioButton(hWnd, 1052, 1055, axis == 0 ? 1052 : axis == 2 ? 1055 : 1053);
    // The saved entries serve axis 1 only. For the other two axes the lists are disabled and the
    // combo just displays the cursor's coordinate.
    EnableSetControls(axis == 1);
    if (axis != 1)
      ShowValue(cursor[axis]);
    CenterOnParent(this);
    // The value is what the user types first: its text selected, so that typing replaces it.
    SetFocus(GetDlgItem(hWnd, kEntries));
    SendDlgItemMessage(hWnd, kEntries, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    return false; // the focus is set
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    switch (id) {
    case kSetList:
      if (code == LBN_SELCHANGE) {
        const int chosen = int(SendDlgItemMessage(hWnd, kSetList, LB_GETCURSEL, 0, 0));
        if (chosen >= 0 && chosen < kSetCount && chosen != currentRuleSet) {
          // The order matters: StoreSet and LoadSet both use currentRuleSet, so the old set has to
          // be saved before the number changes.
          StoreSet();
          currentRuleSet = chosen;
          LoadSet();
        }
      }
      return true;
    case kEntries:
      if (code == CBN_DBLCLK)
        Apply();
      return true;
    case kAddEntry: AddEntry(); return true;
    case kRemoveEntry:
      if (const LRESULT at = SendDlgItemMessage(hWnd, kEntries, CB_GETCURSEL, 0, 0); at != CB_ERR) {
        SendDlgItemMessage(hWnd, kEntries, CB_DELETESTRING, WPARAM(at), 0);
        modified = true;
      }
      return true;
    case 1052:
    case 1053:
    case 1055:
      if (code == BN_CLICKED) {
        const int axis = id == 1052 ? 0 : id == 1055 ? 2 : 1;
        EnableSetControls(axis == 1);
        ShowValue(cursor[axis]);
      }
      return true;
    case IDOK: Apply(); return true;
    // Result 3 is passed on by RunAttractionRuleDialog as it is, with the caller's flags and
    // cursor untouched.
    case 3: EndDialog(3); return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  uint32_t flags;
  float cursor[3];

private:
  void EnableSetControls(bool on)
  {
    for (int id : {kSetList, kAddEntry, kRemoveEntry, kEntries})
      Enable(hWnd, id, on);
  }

  void ShowValue(double v)
  {
    if (FeetInchMode) {
      SetDlgItemText(hWnd, kEntries, FormatFeetInches(v).c_str());
      return;
    }
    // The buffer is large enough for a float coordinate, which has at most 39 digits before the
    // point. Values that are practically zero show as "0" and not "0.00".
    char text[64] = "0";
    if (std::fabs(v) >= 1e-20)
      std::snprintf(text, sizeof text, "%-.*f", 2, v);
    SetDlgItemText(hWnd, kEntries, text);
  }

  void LoadSet()
  {
    SendDlgItemMessage(hWnd, kEntries, CB_RESETCONTENT, 0, 0);
    // Entries are numbered without gaps, so the first missing one ends the set. StoreSet keeps
    // this true by deleting the values after the last entry.
    for (int i = 0; i < kEntriesPerSet; ++i) {
      std::string entry;
      if (!RegReadString(RuleValueName(currentRuleSet, i).c_str(), entry, kEntryMax))
        break;
      SendDlgItemMessage(hWnd, kEntries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    const std::string prefix = FormatValue(value);
    // The search is by prefix from the top of the list, so the value 12.5 finds an entry such as "
    // 12.50 door".
    const LRESULT found = SendDlgItemMessage(hWnd, kEntries, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(prefix.c_str()));
    if (found != CB_ERR)
      SendDlgItemMessage(hWnd, kEntries, CB_SETCURSEL, WPARAM(found), 0);
    // Selecting an entry copies its text into the edit field; this puts the bare value back there.
    ShowValue(value);
    modified = false;
  }

  void StoreSet()
  {
    if (!modified)
      return;
    const int count = std::min(int(SendDlgItemMessage(hWnd, kEntries, CB_GETCOUNT, 0, 0)), kEntriesPerSet);
    for (int i = 0; i < count; ++i) {
      char entry[256] = "";
      const LRESULT length = SendDlgItemMessage(hWnd, kEntries, CB_GETLBTEXTLEN, WPARAM(i), 0);
      // CB_GETLBTEXT takes no buffer size, so the length is tested first, with room left for the
      // terminating zero.
      if (length > 0 && length < LRESULT(sizeof entry))
        SendDlgItemMessage(hWnd, kEntries, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(entry));
      const std::string text = CutBytes(entry, kEntryMax);
      RegWriteBinary(RuleValueName(currentRuleSet, i).c_str(), text.data(), int(text.size()));
    }
    // Without this, a shortened set would get its old tail back at the next LoadSet. If 5 entries
    // were stored and 3 remain, numbers 3 to 31 are deleted.
    for (int i = count; i < kEntriesPerSet; ++i)
      RegDeleteValue(RuleValueName(currentRuleSet, i).c_str());
    modified = false;
  }

  void AddEntry()
  {
    // StoreSet writes no more than 32 entries, so a further one would be lost without notice.
    if (SendDlgItemMessage(hWnd, kEntries, CB_GETCOUNT, 0, 0) >= kEntriesPerSet) {
      MessageBeep(0);
      return;
    }
    const std::string entry = AttractionEntryText(GetDlgItemTextString(hWnd, kEntries));
    if (entry.empty()) {
      MessageBeep(0);
      return;
    }
    modified = true;
    SendDlgItemMessage(hWnd, kEntries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }

  void Apply()
  {
    // The set is saved before the text is examined, so changes to the entries are kept even when
    // the value is refused and the form stays open.
    StoreSet();
    const uint32_t axisBit = Checked(hWnd, 1052) ? 1 : Checked(hWnd, 1055) ? 4 : 2;
    const std::string text = GetDlgItemTextString(hWnd, kEntries);
    uint32_t word = 0;
    float v = 0;
    if (!AttractionApplyText(text, axisBit, word, v)) {
      MessageBeep(0);
      return;
    }
    // The expression reader gives the value where it can (feet and inches, "2*100").
    const double read = ReadNumberField(GetDlgItem(hWnd, kEntries));
    // This reading can only replace the value. Refusal and the lock word are already settled by
    // AttractionApplyText.
    if (std::isfinite(read) && std::isfinite(float(read)))
      v = float(read);
    flags = word;
    // Only the coordinate on the chosen axis changes; the other two go back to the caller as they
    // came.
    cursor[axisBit == 1 ? 0 : axisBit == 4 ? 2 : 1] = v;
    EndDialog(IDOK);
  }

  double value = 0;
  bool modified = false;
};

// ---- vertical camera and group status ---------------------------------------------------------

class cDlgCamera : public cDlg {
public:
  cDlgCamera(float radius, bool force, float height) : radius(radius), force(force), height(height) {}
  const char *GetClassName() override { return "cDlgCamera"; }

  bool OnInitDialog(HWND) override
  {
    SetDlgNumber(1203, radius, 2);
    CheckDlgButton(hWnd, 1232, force ? BST_CHECKED : BST_UNCHECKED);
    SetDlgNumber(1451, height, 2);
    CenterOnParent(this);
    return true;
  }

  void OnOK() override
  {
    const double h = ReadNumberField(GetDlgItem(hWnd, 1451)), r = ReadNumberField(GetDlgItem(hWnd, 1203));
    // A radius that frames nothing, or a value that is no number, is refused where it was typed.
    if (!(r > 0) || !std::isfinite(float(r))) {
      MessageBeep(0);
      SetFocus(GetDlgItem(hWnd, 1203));
      return;
    }
    if (!std::isfinite(float(h))) {
      MessageBeep(0);
      SetFocus(GetDlgItem(hWnd, 1451));
      return;
    }
    force = Checked(hWnd, 1232);
    height = float(h);
    radius = float(r);
    RegWriteDouble("CAMERA_RADIUS3D", radius);
    // The height is saved only when forced, so unticking the box leaves the last forced height in
    // the registry. The caller receives the typed height in either case.
    if (force)
      RegWriteDouble("CAMERA_H3D", height);
    RegWriteBool("CAMERA_USEH3D", force);
    EndDialog(IDOK);
  }

  float radius;
  bool force;
  float height;
};

class cModifyAtomList : public cDlg {
public:
  explicit cModifyAtomList(int32_t flags) : flags(flags) {}
  const char *GetClassName() override { return "cModifyAtomList"; }

  bool OnInitDialog(HWND) override
  {
    CheckDlgButton(hWnd, 1232, (flags & 1) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hWnd, 1233, (flags & 2) ? BST_CHECKED : BST_UNCHECKED);
    CenterOnParent(this);
    return true;
  }

  void OnOK() override
  {
    // The word is rebuilt from the two boxes: 1232 gives 1, 1233 gives 2, both give 3.
    flags = (Checked(hWnd, 1232) ? 1 : 0) | (Checked(hWnd, 1233) ? 2 : 0);
    EndDialog(IDOK);
  }

  int32_t flags;
};

} // namespace

void EnsurePointResources()
{
  // The initialiser of a local static runs once, so the Run functions can call this at every
  // opening without adding the text again.
  static const bool added = [] {
    mdlt::win::AddResourceText(PointResourceText(), "dialogs/resources/points.res");
    return true;
  }();
  (void)added;
}

bool RunPolarMoveDialog(HWND window, float referenceLength, int &axis, double &angle, double &length)
{
  EnsurePointResources();
  cDlgMovePol dialog(referenceLength, axis, angle, length);
  if (dialog.DoModal(kPolarDialog, window) != IDOK)
    return false;
  axis = dialog.axis;
  angle = dialog.angle;
  length = dialog.length;
  return true;
}

bool RunGoToPositionDialog(HWND window, const cGoToPositionArea &area, const cVertex3D *points, int count,
                           float cursor[3])
{
  EnsurePointResources();
  cDlgGoPos dialog(area.is3D);
  if (dialog.DoModal(kGoPosDialog, window) != IDOK)
    return false;
  // Evaluated after the form has closed, so a code that names no usable point ends in a beep and
  // has to be typed again in a new form.
  switch (EvaluatePositionCode(dialog.code, area, points, count, cursor)) {
  case cPositionCodeResult::Moved: return true;
  case cPositionCodeResult::NoPoint: MessageBeep(0); return false;
  case cPositionCodeResult::Failed: return false;
  }
  return false;
}

bool RunIntersectionDialog(HWND window, bool is3D, const cVertex3D *points, int count, float cursor[3])
{
  EnsurePointResources();
  cDlgGotoGeom dialog(is3D, ProposedIntersectionNumbers(is3D, count));
  if (dialog.DoModal(kIntersectionDialog, window) != IDOK)
    return false;
  return IntersectionFromNumbers(is3D, dialog.numbers, points, count, cursor);
}

void RunPointEditor(HWND window, cConstruct &points, bool is3D, const float insertion[3])
{
  EnsurePointResources();
  cDlgPointModify dialog(points, is3D, window, insertion);
  // The result is ignored because the edits are already in the set. The window serves both as the
  // form's parent and as the view to repaint.
  dialog.DoModal(kPointEditorDialog, window);
}

std::string AttractionEntryText(const std::string &typed)
{
  if (FeetInchMode) {
    double length = 0;
    // Text that does not parse as feet and inches falls through to the decimal reading below.
    if (ParseFeetInches(typed, length) && std::isfinite(length)) {
      // What follows the length starts at the first character that cannot belong to one: 5'6" door
      // leaves "door".
      size_t i = typed.find_first_not_of(" 0123456789'\".");
      const std::string rest = i == std::string::npos ? std::string() : typed.substr(i);
      return CutBytes(FormatFeetInches(length) + " " + rest, kEntryMax);
    }
  }
  const double v = std::atof(typed.c_str());
  // The number is rewritten in a fixed width and the label kept: "12.5 door" becomes "  12.50
  // door", and "-3 shelf" becomes "  -3.00 shelf".
  const std::string number = FormatValue(v);
  // A value that is no number, or one too long for the entry, is refused rather than cut.
  if (!std::isfinite(v) || number.size() >= size_t(kEntryMax))
    return {};
  size_t i = 0;
  if (i < typed.size() && typed[i] == '-')
    ++i;
  while (i < typed.size() && (typed[i] == ' ' || typed[i] == '.' || std::isdigit(static_cast<unsigned char>(typed[i]))))
    ++i;
  return CutBytes(number + " " + typed.substr(i), kEntryMax);
}

bool AttractionApplyText(const std::string &text, uint32_t axisBit, uint32_t &flags, float &value)
{
  const double v = std::atof(text.c_str());
  if (!std::isfinite(v) || !std::isfinite(float(v)))
    return false;
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos)
    i = text.size();
  if (i < text.size() && text[i] == '-')
    ++i;
  // Passes over the rest of the number. The minus skipped before this loop was the sign, so a
  // minus found after it has another meaning.
  while (i < text.size() && (text[i] == ' ' || text[i] == '.' || text[i] == '+' ||
                             std::isdigit(static_cast<unsigned char>(text[i]))))
    ++i;
  // A minus right after the number adds bit 8. With axisBit 2, "200 -" gives the value 200 and the
  // word 2 | kPlaneLockOn | 8, while "-200" gives -200 without that bit.
  const bool top = i < text.size() && text[i] == '-';
  flags = axisBit | kPlaneLockOn | (top ? 8u : 0u);
  value = float(v);
  return true;
}

int RunAttractionRuleDialog(HWND window, uint32_t &flags, float cursor[3])
{
  EnsurePointResources();
  cDlgAttractRule dialog(flags, cursor);
  const intptr_t result = dialog.DoModal(kAttractionDialog, window);
  if (result == IDOK) {
    flags = dialog.flags;
    std::copy_n(dialog.cursor, 3, cursor);
  }
  // Any result other than OK or 3 is reported as IDCANCEL, so callers have three answers to
  // handle.
  return int(result == IDOK || result == 3 ? result : IDCANCEL);
}

bool RunVerticalCameraDialog(HWND window, float &radius, bool &forceHeight, float &height)
{
  EnsurePointResources();
  cDlgCamera dialog(radius, forceHeight, height);
  if (dialog.DoModal(kCameraDialog, window) != IDOK)
    return false;
  radius = dialog.radius;
  forceHeight = dialog.force;
  height = dialog.height;
  return true;
}

bool RunGroupStatusDialog(void *, int32_t &flags)
{
  EnsurePointResources();
  cModifyAtomList dialog(flags);
  // The main window owns it.
  if (dialog.DoModal(kGroupDialog, nullptr) != IDOK)
    return false;
  flags = dialog.flags;
  return true;
}

void InstallPointDialogs()
{
  SetGroupEditDialog([](void *parent, int32_t &flags) { return RunGroupStatusDialog(parent, flags); });
}
