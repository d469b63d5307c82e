// The list operations behind the commands every graphic page handles (grouping, filters, the
// analysis of a group, naming, searching, selecting identical elements), as functions over the
// page's element lists, and the search expressions they read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cAtom;
class cAtomList;

namespace pagecmd {

// ---- search expressions ---------------------------------------------------------------------------

// Class masks of a search expression such as "3*5+7": terms split at '+', numbers within a term at
// '*', each read as C's atoi reads it (leading blanks, a sign, digits) but without its undefined
// overflow: a number too large for an int is simply not valid. A number n from 1 to 32 sets bit
// n - 1 of its term's mask; other numbers are ignored; a term whose mask stays 0 adds no mask.
// Answers whether at least one number was valid ("3*5+7" gives 0x14 and 0x40).
bool ParseClassMasks(std::string_view text, std::vector<uint32_t> &masks);

// True when the class word holds every bit of at least one of the masks.
bool ClassWordMatches(uint32_t classWord, const std::vector<uint32_t> &masks);

// Whole-name wildcard match: '*' matches any run of characters (none included), '?' exactly one
// character (a UTF-8 sequence counts as one), every other character itself, case counted. Linear
// in the lengths for patterns with one star, never exponential.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Longest search text kept between searches (characters).
inline constexpr size_t kMaxSearchText = 127;

// The search of the Find command over the main list: every element is deselected, then a text
// beginning with '=' selects the elements whose class word matches one of its masks, any other
// text the elements whose name (none counts as "") matches it as a wildcard pattern. An empty text
// changes nothing. Answers the count selected.
int32_t FindElements(cAtomList &main, std::string_view text);

// ---- grouping ----------------------------------------------------------------------------------------

// With at least two selected elements of the main list: they move, in list order, into a new
// group that goes to the head of the main list, selected. Null (nothing changed) otherwise, and
// when the new group would nest groups deeper than cAtomList::kMaxNesting.
cAtomList *GroupSelection(cAtomList &main);

// What Ungroup did.
enum class UngroupResult {
  Refused,        // not exactly one selected element, or it is no group
  Ungrouped,      // its children went to the head of the main list, the group was deleted
  DeletedEmpty,   // a group without children, simply deleted
};
// Exactly one selected element, a group: it leaves the main list, its children go to the head of
// the main list in their order (before every other element) and the group is deleted.
UngroupResult Ungroup(cAtomList &main);

// Exactly one selected element that is a list: its information text gets "Ungroup=1" in section
// "0"; it leaves the main list; its children become the main list and the rest of the former main
// list becomes its children; the main list takes its internal rotation; it is pushed on the head
// of the group-filtered list. False (nothing changed) otherwise.
bool AnalyseGroup(cAtomList &main, cAtomList &groupFiltered);

// What RegroupAnalysis did.
enum class RegroupResult {
  RotationCleared, // no open group: only the main list's internal rotation became 0
  Regrouped,       // the group came back, selected, at the head of the main list
  GroupDeleted,    // the group had no children left and was deleted
  Refused,         // groups made deeper meanwhile would nest past cAtomList::kMaxNesting: nothing changed
};
// Closes the innermost open group (the head of the group-filtered list): the list it holds becomes
// the main list again, with the internal rotation of the group still open around it (the new head
// of the group-filtered list; 0 when none is), and the group takes the elements that were the main
// list.
RegroupResult RegroupAnalysis(cAtomList &main, cAtomList &groupFiltered);

// ---- filters --------------------------------------------------------------------------------------------

// The selected elements (`inverted`: the unselected ones) leave the main list in their order and
// are appended to the filtered list. Answers the count moved.
int32_t FilterSelection(cAtomList &main, cAtomList &filtered, bool inverted);

// The filtered elements are appended, in order, to the main list, selected when no element of the
// main list was selected and unselected otherwise; the filtered list becomes empty. Answers the
// count moved.
int32_t RestoreFilter(cAtomList &main, cAtomList &filtered);

// Unless both are empty, the children of the two lists are exchanged. False when both were empty.
bool SwapFilter(cAtomList &main, cAtomList &filtered);

// ---- selection -------------------------------------------------------------------------------------------

// With exactly one selected element: every other element of the main list with the same type id
// and the same geometry checksum is selected. Answers the count newly selected.
int32_t SelectIdentical(cAtomList &main);

// The name and class word of the naming command on every selected element: at most 30 characters
// of the name kept, upper case; an empty name removes it. Answers the count named.
int32_t NameSelection(cAtomList &main, const std::string &name, uint32_t classWord);

// The internal rotation of the reset command from two construction points: atan2(y2 - y1, x2 - x1)
// on 2D pages, atan2(z1 - z2, x2 - x1) on others.
double InternalRotationFromPoints(bool page2D, float x1, float y1, float z1, float x2, float y2, float z2);

// The text of a menu item as the reset command asks it: cut at the first tab and at the first "..",
// every '&' removed.
std::string MenuQuestionText(std::string_view menuText);

// ---- list plumbing ------------------------------------------------------------------------------------

// Links a chain of elements (first..last through their next links, owned by nobody) at the head or
// at the end of a list. Constant time at the head; one walk of the list at the end.
void PrependChain(cAtomList &list, cAtom *first);
void AppendChain(cAtomList &list, cAtom *first);
// Takes every child out of a list: the chain's first element (null when empty), owners cleared.
cAtom *TakeChildren(cAtomList &list);

} // namespace pagecmd
