/*
 * Carries out the page commands that only need element lists, with no window or dialog involved. A
 * search text becomes either class masks or a wildcard pattern, and its outcome is left as
 * selection marks on the elements. Grouping and filtering relink elements instead of copying them:
 * a chain is taken out of one list, belongs to nobody for a moment, and has to be linked into
 * another list before the function returns. AnalyseGroup and RegroupAnalysis use the
 * group-filtered list as a stack, so groups close in the reverse order of their opening. Checks
 * that can refuse come before the first unlinking, so a refusal leaves the lists as they were.
 */
#include "GraphPageCommands.h"

#include "cAtom.h"
#include "cAtomList.h"
#include "cIniAtom.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pagecmd {

// ---- search expressions ---------------------------------------------------------------------------

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One number of a term as atoi reads it; nullopt-like false when it would overflow an int.
bool ReadNumber(std::string_view text, int64_t &value)
{
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The bound is one above INT_MAX because the digits of -2147483648 must still pass; the sign
    // is applied later. Stopping here also keeps v far from overflowing 64 bits, however many
    // digits follow.
    if (v > int64_t(INT_MAX) + 1)
      return false;
  }
  if (negative)
    v = -v;
  if (v > INT_MAX || v < INT_MIN)
    return false;
  // A text without digits arrives here as 0 and counts as read; the caller's range test from 1 to
  // 32 then drops it.
  value = v;
  return true;
}

} // namespace

bool ParseClassMasks(std::string_view text, std::vector<uint32_t> &masks)
{
  masks.clear();
  bool anyValid = false;
  size_t termStart = 0;
  // With <= the loop also visits the empty term after a final '+'. It ends because the last term
  // sets termEnd to the text's size and termStart to one past it.
  while (termStart <= text.size()) {
    size_t termEnd = text.find('+', termStart);
    if (termEnd == std::string_view::npos)
      termEnd = text.size();
    const std::string_view term = text.substr(termStart, termEnd - termStart);
    uint32_t mask = 0;
    size_t numberStart = 0;
    while (numberStart <= term.size()) {
      size_t numberEnd = term.find('*', numberStart);
      if (numberEnd == std::string_view::npos)
        numberEnd = term.size();
      int64_t n = 0;
      if (ReadNumber(term.substr(numberStart, numberEnd - numberStart), n) && n >= 1 && n <= 32) {
        // The range test keeps the shift between 0 and 31. For "3*5" the 3 sets 0x4 and the 5 sets
        // 0x10, together 0x14.
        mask |= uint32_t(1) << (n - 1);
        anyValid = true;
      }
      numberStart = numberEnd + 1;
    }
    // An empty mask must not be stored: ClassWordMatches would find it in every class word.
    if (mask)
      masks.push_back(mask);
    termStart = termEnd + 1;
  }
  return anyValid;
}

bool ClassWordMatches(uint32_t classWord, const std::vector<uint32_t> &masks)
{
  // Bits within a mask are all required, while one fitting mask is enough: with 0x14 and 0x40,
  // class word 0x15 matches through the first and 0x04 matches neither.
  for (uint32_t m : masks)
    if ((classWord & m) == m)
      return true;
  return false;
}

namespace {

// Byte length of the character starting at `i` (a malformed sequence counts byte by byte).
size_t CharLength(std::string_view s, size_t i)
{
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte tells the length; a stray continuation byte fits no pattern and counts as 1.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size())
    return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
      return 1;
  return n;
}

} // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
  // Greedy match with one remembered star: on a mismatch the last star takes one more character.
  // That suffices because a later star can only absorb what an earlier one would.
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first takes nothing. With "*ab" on "aab", 'a' matches, 'b' fails on the second
      // 'a', and the retry from starN = 1 then matches "ab".
      starP = p++;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t nameChar = CharLength(name, n);
      if (pattern[p] == '?') {
        ++p;
        n += nameChar;
        continue;
      }
      const size_t patternChar = CharLength(pattern, p);
      if (patternChar == nameChar && pattern.substr(p, patternChar) == name.substr(n, nameChar)) {
        p += patternChar;
        n += nameChar;
        continue;
      }
    }
    if (starP == std::string_view::npos)
      return false;
    p = starP + 1;
    // The star grows by a whole character, so a '?' behind it does not start in the middle of a
    // UTF-8 sequence.
    starN += CharLength(name, starN);
    n = starN;
  }
  // The name is used up: stars left in the pattern match the empty rest, anything else left means
  // no match.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

int32_t FindElements(cAtomList &main, std::string_view text)
{
  if (text.empty())
    return 0;
  for (cAtom *c = main.First(); c; c = c->next)
    if (c->selectionNumber)
      c->Select(false);
  int32_t count = 0;
  if (text.front() == '=') {
    std::vector<uint32_t> masks;
    // The deselection has already happened, so an expression without a valid number leaves nothing
    // selected.
    if (!ParseClassMasks(text.substr(1), masks))
      return 0;
    for (cAtom *c = main.First(); c; c = c->next)
      if (ClassWordMatches(c->classWord, masks))
        c->Select(true), ++count;
    return count;
  }
  for (cAtom *c = main.First(); c; c = c->next) {
    const char *name = c->Name();
    if (WildcardMatch(text, name ? name : ""))
      c->Select(true), ++count;
  }
  return count;
}

// ---- list plumbing ------------------------------------------------------------------------------------

cAtom *TakeChildren(cAtomList &list) { return list.TakeAll(); }

// The page's lists only pass their own elements between them: nothing else holds those.
void PrependChain(cAtomList &list, cAtom *first) { list.PrependChain(first); }

void AppendChain(cAtomList &list, cAtom *first) { list.AppendChain(first); }

namespace {

// The one selected element of the list, or null when there is none or more than one.
cAtom *OnlySelected(const cAtomList &list)
{
  cAtom *found = nullptr;
  for (cAtom *c = list.First(); c; c = c->next) {
    if (!c->selectionNumber)
      continue;
    if (found)
      return nullptr;
    found = c;
  }
  return found;
}

} // namespace

// ---- grouping ----------------------------------------------------------------------------------------

cAtomList *GroupSelection(cAtomList &main)
{
  if (main.SelectedCount() < 2)
    return nullptr;
  // The new group nests the selection one level deeper: refused past the nesting bound.
  int32_t deepest = 0;
  for (cAtom *c = main.First(); c; c = c->next)
    if (c->selectionNumber != 0)
      deepest = std::max(deepest, cAtomList::NestingHeight(c));
  // Tested before anything is extracted. With the main list at level 0 and a deepest selected
  // height of 2, the result is 3, which must not exceed the bound.
  if (main.NestingLevel() + 1 + deepest > cAtomList::kMaxNesting)
    return nullptr;
  cAtomList *group = cAtomList::ExtractSelected(main);
  if (!group)
    return nullptr;
  group->Select(true);
  main.Prepend(group);
  return group;
}

UngroupResult Ungroup(cAtomList &main)
{
  cAtom *selected = OnlySelected(main);
  // Only the exact group type is dissolved here, whereas AnalyseGroup accepts any element that is
  // a list.
  if (!selected || selected->TypeId() != ATOM_GROUP)
    return UngroupResult::Refused;
  auto *group = static_cast<cAtomList *>(selected);
  main.Unlink(group);
  // The children leave before the delete, so they outlive the group; afterwards the pointer only
  // tells whether there were any.
  cAtom *children = TakeChildren(*group);
  PrependChain(main, children);
  delete group;
  return children ? UngroupResult::Ungrouped : UngroupResult::DeletedEmpty;
}

bool AnalyseGroup(cAtomList &main, cAtomList &groupFiltered)
{
  cAtom *selected = OnlySelected(main);
  if (!selected || !selected->IsList())
    return false;
  auto *group = static_cast<cAtomList *>(selected);
  {
    cIniAtom ini(group);
    ini.SetSection("0");
    ini.WritePrivateProfileString("Ungroup", "1");
  }
  // The group must leave first, or taking the main list's children would take the group too and
  // put it inside itself. From main A, G(B, C), D the result is main B, C and G(A, D).
  main.Unlink(group);
  cAtom *inner = TakeChildren(*group);
  cAtom *rest = TakeChildren(main);
  PrependChain(main, inner);
  PrependChain(*group, rest);
  // The group keeps its own rotation, which RegroupAnalysis reads again when a group nested inside
  // it is closed.
  main.roty = group->roty;
  PrependChain(groupFiltered, group);
  return true;
}

RegroupResult RegroupAnalysis(cAtomList &main, cAtomList &groupFiltered)
{
  cAtom *head = groupFiltered.First();
  if (!head) {
    main.roty = 0.0;
    return RegroupResult::RotationCleared;
  }
  auto *group = static_cast<cAtomList *>(head); // only lists are pushed there
  // The main list's elements go back one level deeper, inside the group.
  int32_t deepest = 0;
  // Every element counts here, selected or not, since the whole main list moves into the group.
  for (cAtom *c = main.First(); c; c = c->next)
    deepest = std::max(deepest, cAtomList::NestingHeight(c));
  if (main.NestingLevel() + 1 + deepest > cAtomList::kMaxNesting)
    return RegroupResult::Refused;
  groupFiltered.Unlink(head);
  // Both chains are taken before either is linked, so the two contents cannot mix. From main B, C
  // and G(A, D) the main list becomes A, D, and G(B, C) then goes in front.
  cAtom *outer = TakeChildren(*group);
  cAtom *inner = TakeChildren(main);
  PrependChain(main, outer);
  // The rotation of the group still open around it (the one given to the main list when that group
  // was opened), or 0 at the top.
  cAtom *stillOpen = groupFiltered.First();
  main.roty = stillOpen ? stillOpen->roty : 0.0;
  PrependChain(*group, inner);
  // The outer elements are already back in the main list, so only the empty group is dropped.
  if (!inner) {
    delete group;
    return RegroupResult::GroupDeleted;
  }
  group->Select(true);
  PrependChain(main, group);
  return RegroupResult::Regrouped;
}

// ---- filters --------------------------------------------------------------------------------------------

int32_t FilterSelection(cAtomList &main, cAtomList &filtered, bool inverted)
{
  int32_t count = 0;
  cAtom *taken = main.TakeWhere([inverted](const cAtom &c) { return (c.selectionNumber != 0) != inverted; }, &count);
  AppendChain(filtered, taken);
  return count;
}

int32_t RestoreFilter(cAtomList &main, cAtomList &filtered)
{
  // Read before the filtered elements join the main list, because their own selection marks must
  // not influence the choice.
  const bool select = main.SelectedCount() == 0;
  cAtom *taken = TakeChildren(filtered);
  int32_t count = 0;
  for (cAtom *c = taken; c; c = c->next, ++count)
    if ((c->selectionNumber != 0) != select)
      c->Select(select);
  AppendChain(main, taken);
  return count;
}

bool SwapFilter(cAtomList &main, cAtomList &filtered)
{
  if (!main.First() && !filtered.First())
    return false;
  // Both lists are emptied before either is filled; otherwise the second take would also pick up
  // the chain just linked. Selection marks travel along unchanged.
  cAtom *a = TakeChildren(main);
  cAtom *b = TakeChildren(filtered);
  PrependChain(main, b);
  PrependChain(filtered, a);
  return true;
}

// ---- selection -------------------------------------------------------------------------------------------

int32_t SelectIdentical(cAtomList &main)
{
  cAtom *model = OnlySelected(main);
  if (!model)
    return 0;
  const int32_t type = model->TypeId();
  const int32_t checksum = model->GeometryChecksum();
  int32_t count = 0;
  for (cAtom *c = main.First(); c; c = c->next) {
    // Comparing types first spares the checksum of elements that cannot match.
    if (c == model || c->selectionNumber || c->TypeId() != type)
      continue;
    if (c->GeometryChecksum() == checksum)
      c->Select(true), ++count;
  }
  return count;
}

int32_t NameSelection(cAtomList &main, const std::string &name, uint32_t classWord)
{
  int32_t count = 0;
  for (cAtom *c = main.First(); c; c = c->next) {
    if (!c->selectionNumber)
      continue;
    c->SetName(name.c_str(), true);
    c->classWord = classWord;
    ++count;
  }
  return count;
}

double InternalRotationFromPoints(bool page2D, float x1, float y1, float z1, float x2, float y2, float z2)
{
  // The z difference is taken the other way round than y: going up by 1 in y with x unchanged
  // gives +pi/2 on a 2D page, the same step in z gives -pi/2 elsewhere.
  return page2D ? std::atan2(double(y2) - y1, double(x2) - x1) : std::atan2(double(z1) - z2, double(x2) - x1);
}

std::string MenuQuestionText(std::string_view menuText)
{
  // A missing tab or ".." gives npos, and substr then keeps the whole text. "&Open...\tCtrl+O"
  // becomes "&Open..." here, "&Open" after the next cut and "Open" at the end.
  menuText = menuText.substr(0, menuText.find('\t'));
  menuText = menuText.substr(0, menuText.find(".."));
  std::string out;
  for (char c : menuText)
    if (c != '&')
      out += c;
  return out;
}

} // namespace pagecmd
