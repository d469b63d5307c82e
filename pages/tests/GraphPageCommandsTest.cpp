// The list operations of the graphic pages' commands: grouping, the analysis of a group, filters,
// search expressions against an independent wildcard matcher, naming and identical elements.
#include "GraphPageCommands.h"
#include "ListFixtures.h"

#include "PickContext.h"
#include "PickHost.h"
#include "cIniAtom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

using namespace pagecmd;
using pagetest::Describe;
using pagetest::Fill;

// Numbers run from 1 to 32 and number n stands for bit n - 1. A * joins bits into one mask and a +
// starts the next mask: "3*5+7" gives 0x04 | 0x10 = 0x14, then 0x40. Numbers outside the range add
// nothing, and a text that yields no mask is not valid. Equal masks are kept, as "1+1" shows.
TEST(ClassMasks, ParsesTermsAndNumbersLikeAtoiWithoutOverflow)
{
  struct Case {
    const char *text;
    bool valid;
    std::vector<uint32_t> masks;
  } cases[] = {
      {"3*5+7", true, {0x14, 0x40}},
      {"0", false, {}},
      {"", false, {}},
      {"33+-1", false, {}},
      {"32", true, {0x80000000u}},
      {"1+1", true, {1, 1}},
      {" 4 * x2 +", true, {0x8}},       // "x2" reads as 0; the empty last term adds nothing
      {"5abc*2", true, {0x12}},          // atoi stops at the first non-digit
      {"+3*-0", true, {0x4}},            // a sign is part of the number
      {"99999999999999999999", false, {}}, // far beyond an int: not valid (atoi is undefined there)
      {"4294967299*3", true, {0x4}},     // 2^32 + 3 does not wrap round to 3
      {"-2147483648*1", true, {0x1}},
      {"2147483648", false, {}},
      {"++**", false, {}},
  };
  for (const Case &c : cases) {
    // Starts with a value that no case expects, so the comparison also proves that the old content
    // is dropped, even when the text is not valid.
    std::vector<uint32_t> masks{0xDEAD};
    EXPECT_EQ(ParseClassMasks(c.text, masks), c.valid) << c.text;
    EXPECT_EQ(masks, c.masks) << c.text;
  }
}

TEST(ClassMasks, SearchSelectsClassWordsHoldingEveryBitOfOneMask)
{
  cAtomList main;
  Fill(main, "A* B C D E");
  // The masks are 0x14 and 0x40. A and C hold both bits of the first, D holds the second; B and E
  // each have just one bit of 0x14 and are not selected.
  const uint32_t words[] = {0x14, 0x10, 0x54, 0x40, 0x04};
  int i = 0;
  for (cAtom *c = main.First(); c; c = c->next)
    c->classWord = words[i++];
  // The leading = makes this a search by class word instead of by name.
  EXPECT_EQ(FindElements(main, "=3*5+7"), 3);
  EXPECT_EQ(Describe(main), "A* B C* D* E");
  EXPECT_EQ(FindElements(main, "=0"), 0) << "no valid number: nothing is selected";
  // The selection of the search before is cleared, unlike with an empty text, which leaves it
  // alone.
  EXPECT_EQ(Describe(main), "A B C D E");
}

// The wildcard matcher against Python's fnmatchcase ('[' left out: it is a set there and an
// ordinary character here), over random patterns and names that include multi-byte characters.
TEST(Wildcards, AgreeWithPythonFnmatchcase)
{
  // Multi-byte characters are single entries here, so the strings are always valid UTF-8 and a ?
  // has to match a whole character, not one byte. Neither alphabet holds a tab or a line end,
  // which separate the fields in the file.
  const std::vector<std::string> alphabet = {"A", "B", "*", "?", "\xC3\x89" /* É */, "-", ".", "\xE2\x82\xAC" /* € */};
  const std::vector<std::string> nameAlphabet = {"A", "B", "\xC3\x89", "-", ".", "\xE2\x82\xAC", "*", "?"};
  // The fixed seed gives the same cases on each run, so a failure can be repeated.
  std::mt19937 random(20);
  // Hand-picked edges: empty strings, a * that matches nothing, and a long row of A that a matcher
  // with naive backtracking would try in very many ways.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"*", ""}, {"", ""}, {"?", ""}, {"A*B", "AB"}, {"A*B", "AXB"}, {"A*B", "ABX"}, {"*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAC"},
      {"?", "\xC3\x89"}, {"??", "\xC3\x89"}, {"A?C", "A\xE2\x82\xAC" "C"}, {"**", "X"}, {"*?", ""},
  };
  for (int n = 0; n < 3000; ++n) {
    std::string pattern, name;
    // Patterns have 0 to 6 entries and names 0 to 8, so empty ones also turn up at random.
    for (int k = int(random() % 7); k > 0; --k)
      pattern += alphabet[random() % alphabet.size()];
    for (int k = int(random() % 9); k > 0; --k)
      name += nameAlphabet[random() % nameAlphabet.size()];
    cases.emplace_back(pattern, name);
  }
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/wildcards.txt", output = dir + "/wildcards.out";
  {
    // The block closes the file before Python reads it. Binary mode keeps the line ends as the
    // single \n that the script strips.
    std::ofstream file(input, std::ios::binary);
    for (auto &[pattern, name] : cases)
      file << pattern << '\t' << name << '\n';
  }
  // Only the line end is stripped, so an empty name survives as an empty second field. One line
  // with 1 or 0 is written for each case, in the order of the input.
  const std::string script =
      "import sys, fnmatch\n"
      "out = open(sys.argv[2], 'w')\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    p, n = line.rstrip('\\n').split('\\t')\n"
      "    out.write('1\\n' if fnmatch.fnmatchcase(n, p) else '0\\n')\n";
  const std::string scriptPath = dir + "/wildcards.py";
  // The temporary stream is destroyed at the end of the statement, which writes the script out
  // before it is run.
  std::ofstream(scriptPath) << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 " + scriptPath + " " + input + " " + output).c_str()), 0);
  std::ifstream answers(output);
  std::string answer;
  size_t checked = 0;
  for (auto &[pattern, name] : cases) {
    // Answers are matched to cases by position alone, so a missing line has to end the test.
    ASSERT_TRUE(std::getline(answers, answer));
    EXPECT_EQ(WildcardMatch(pattern, name), answer == "1") << "pattern [" << pattern << "] name [" << name << "]";
    ++checked;
  }
  EXPECT_EQ(checked, cases.size());
}

TEST(Wildcards, SearchMatchesWholeNamesAndTreatsNoNameAsEmpty)
{
  cAtomList main;
  Fill(main, "A* B A");
  main.First()->next->SetName("DOOR-12", true);
  cAtom *unnamed = main.Last();
  // An element without a name, which Describe shows as "?".
  unnamed->SetName(nullptr, true);
  // Each ? stands for exactly one character, here the 1 and the 2.
  EXPECT_EQ(FindElements(main, "DOOR-??"), 1);
  EXPECT_EQ(Describe(main), "A DOOR-12* ?");
  EXPECT_EQ(FindElements(main, "DOOR"), 0) << "the whole name must match";
  EXPECT_EQ(FindElements(main, "*"), 3) << "a missing name is the empty name, which * matches";
  EXPECT_EQ(FindElements(main, ""), 0) << "an empty text changes nothing";
  // The three elements selected by * are still selected after the search with an empty text.
  EXPECT_EQ(main.SelectedCount(), 3);
}

TEST(Grouping, GroupsTwoOrMoreAtTheHeadAndUngroupsAtTheHead)
{
  cAtomList main;
  Fill(main, "A B* C D*");
  // The new group belongs to main and stands at its head; its children keep their order and stay
  // selected.
  cAtomList *group = GroupSelection(main);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Describe(main), "(B* D*)* A C");

  cAtomList single;
  Fill(single, "A B*");
  EXPECT_EQ(GroupSelection(single), nullptr) << "one selected element is not grouped";
  EXPECT_EQ(Describe(single), "A B*");

  // Grouping again and again nests one level more each time, up to the bound of nesting and no
  // further: the selection then stays where it is.
  cAtomList deep;
  Fill(deep, "A* B*");
  int made = 0;
  // Each pass wraps everything in one more group, so made is also the nesting height of the first
  // element. GroupSelection returns null at the bound, which ends the loop.
  while (GroupSelection(deep)) {
    ++made;
    for (cAtom *c = deep.First(); c; c = c->next)
      c->Select(true);
    // Grouping needs two selected elements, so an empty list is added as the second one. The comma
    // keeps both calls under the if.
    if (!deep.First()->next) // one group left: bring a second element to group it with
      deep.Append(new cAtomList), deep.Last()->Select(true);
  }
  EXPECT_EQ(made, cAtomList::kMaxNesting - 1);
  EXPECT_EQ(cAtomList::NestingHeight(deep.First()), cAtomList::kMaxNesting - 1);
  EXPECT_EQ(deep.SelectedCount(), 2) << "the refused selection stays as it was";
  for (cAtom *c = deep.First(); c; c = c->next)
    EXPECT_EQ(c->owner, &deep);

  // Ungrouping puts the children before every other element, not where the group stood.
  cAtomList other;
  Fill(other, "A B (C D)* E");
  EXPECT_EQ(Ungroup(other), UngroupResult::Ungrouped);
  EXPECT_EQ(Describe(other), "C* D* A B E");

  cAtomList empty;
  Fill(empty, "A ()*");
  EXPECT_EQ(Ungroup(empty), UngroupResult::DeletedEmpty);
  EXPECT_EQ(Describe(empty), "A");

  // Ungrouping needs exactly one selected element, and it has to be a group. The rows have nothing
  // selected, two elements selected, and a selected element that is no group.
  struct Refused {
    const char *list;
  } refused[] = {{"A (B C)"}, {"A* (B C)*"}, {"A* (B C)"}};
  for (const Refused &r : refused) {
    cAtomList list;
    Fill(list, r.list);
    const std::string before = Describe(list);
    EXPECT_EQ(Ungroup(list), UngroupResult::Refused) << r.list;
    EXPECT_EQ(Describe(list), before);
  }
}

TEST(GroupAnalysis, OpensAGroupAndRegroupsInTheSameOrder)
{
  cAtomList main, opened;
  Fill(main, "A (B C (D E))* F");
  auto *outer = static_cast<cAtomList *>(main.First()->next);
  // Two different rotations, 0.5 outside and 1.25 inside, show below which group's rotation the
  // main list has taken on.
  outer->roty = 0.5;
  outer->SetText("[0]\r\nLibrary=KITCHEN\r\n");
  static_cast<cAtomList *>(outer->Last())->roty = 1.25;

  // The children of the group become the main list, all selected, and the elements that stood
  // beside the group move into a list in opened.
  ASSERT_TRUE(AnalyseGroup(main, opened));
  EXPECT_EQ(Describe(main), "B* C* (D* E*)*");
  EXPECT_EQ(Describe(opened), "(A F)*");
  EXPECT_DOUBLE_EQ(main.roty, 0.5);
  {
    // The group object is still there while it is open, and its text now carries the mark
    // Ungroup=1.
    cIniAtom ini(outer);
    ini.SetSection("0");
    EXPECT_EQ(ini.GetProfileString("Ungroup", ""), "1");
    EXPECT_EQ(ini.GetProfileString("Library", ""), "KITCHEN") << "the rest of the text stays";
  }

  // A group inside the open one.
  for (cAtom *c = main.First(); c; c = c->next)
    c->Select(c->IsList());
  ASSERT_TRUE(AnalyseGroup(main, opened));
  EXPECT_EQ(Describe(main), "D* E*");
  EXPECT_DOUBLE_EQ(main.roty, 1.25);

  // Groups close in the reverse order of opening, so the inner one goes first.
  EXPECT_EQ(RegroupAnalysis(main, opened), RegroupResult::Regrouped);
  // The group comes back at the head with its children selected, while B and C return unselected.
  EXPECT_EQ(Describe(main), "(D* E*)* B C");
  EXPECT_DOUBLE_EQ(main.roty, 0.5) << "back to the rotation of the group still open";
  EXPECT_EQ(RegroupAnalysis(main, opened), RegroupResult::Regrouped);
  EXPECT_EQ(Describe(main), "((D* E*)* B* C*)* A F") << "the inner group is back inside the outer one";
  EXPECT_DOUBLE_EQ(main.roty, 0.0);
  EXPECT_EQ(opened.First(), nullptr);

  main.roty = 2.0;
  // With no group open there is nothing to put back; the call only sets a rotation that is left
  // over to 0.
  EXPECT_EQ(RegroupAnalysis(main, opened), RegroupResult::RotationCleared);
  EXPECT_DOUBLE_EQ(main.roty, 0.0);
  EXPECT_EQ(Describe(main), "((D* E*)* B* C*)* A F");

  // Groups made as deep as the main list allows while a group is open cannot go back inside it:
  // the regrouping is refused and nothing moves.
  cAtomList plan, open;
  Fill(plan, "A (B C)* D");
  ASSERT_TRUE(AnalyseGroup(plan, open));
  cAtomList *deep = new cAtomList;
  // The chain starts at one list and each pass puts another around it: heights 2 to 249 make 249
  // nested lists.
  for (int height = 2; height < cAtomList::kMaxNesting; ++height) {
    auto *outer = new cAtomList;
    ASSERT_TRUE(outer->Append(deep));
    deep = outer;
  }
  ASSERT_TRUE(plan.Append(deep)) << "249 groups deep fit under the main list";
  // Closing the group would put the chain one level deeper, below the reopened group, and so
  // beyond the bound.
  EXPECT_EQ(RegroupAnalysis(plan, open), RegroupResult::Refused);
  EXPECT_EQ(plan.Count(), 3);
  EXPECT_EQ(open.Count(), 1);
  // Unlinking hands the chain back to the test, which then has to delete it. After that the same
  // regrouping goes through.
  plan.Unlink(deep);
  delete deep;
  EXPECT_EQ(RegroupAnalysis(plan, open), RegroupResult::Regrouped);
  EXPECT_EQ(Describe(plan), "(B* C*)* A D");
}

TEST(GroupAnalysis, RegroupingAnEmptiedGroupDeletesIt)
{
  cAtomList main, opened;
  Fill(main, "A (B)*");
  ASSERT_TRUE(AnalyseGroup(main, opened));
  // Removes what the open group held, so there is nothing left to put back into it.
  main.DeleteAll();
  EXPECT_EQ(RegroupAnalysis(main, opened), RegroupResult::GroupDeleted);
  // A returns from opened even though the group itself is gone.
  EXPECT_EQ(Describe(main), "A");
  EXPECT_EQ(opened.First(), nullptr);

  cAtomList plain;
  Fill(plain, "A*");
  EXPECT_FALSE(AnalyseGroup(plain, opened)) << "only lists open";
  EXPECT_EQ(Describe(plain), "A*");
}

TEST(Filters, FilterRestoreAndSwap)
{
  // With inverted set, the unselected elements are moved instead of the selected ones. Moved
  // elements go behind those already filtered and keep their selection.
  struct Case {
    const char *main, *filtered;
    bool inverted;
    const char *mainAfter, *filteredAfter;
  } cases[] = {
      {"A B* C D*", "X", false, "A C", "X B* D*"},
      {"A B* C D*", "", true, "B* D*", "A C"},
      {"A B", "", false, "A B", ""},
  };
  for (const Case &c : cases) {
    cAtomList main, filtered;
    Fill(main, c.main);
    Fill(filtered, c.filtered);
    FilterSelection(main, filtered, c.inverted);
    EXPECT_EQ(Describe(main), c.mainAfter) << c.main;
    EXPECT_EQ(Describe(filtered), c.filteredAfter) << c.main;
  }

  // Restoring selects the filtered elements only when nothing of the main list is selected.
  struct Restore {
    // When nothing in the main list is selected, both C and D come back selected, although only D
    // was before. Otherwise both come back unselected, D included.
    const char *main, *filtered, *mainAfter;
  } restores[] = {
      {"A B*", "C D*", "A B* C D"},
      {"A B", "C D*", "A B C* D*"},
      {"", "C", "C*"},
  };
  for (const Restore &r : restores) {
    cAtomList main, filtered;
    Fill(main, r.main);
    Fill(filtered, r.filtered);
    RestoreFilter(main, filtered);
    EXPECT_EQ(Describe(main), r.mainAfter) << r.main << " / " << r.filtered;
    EXPECT_EQ(filtered.First(), nullptr);
  }

  cAtomList main, filtered;
  Fill(main, "A B*");
  Fill(filtered, "C");
  // The two lists change places whole, with order and selection kept; two empty lists give false.
  EXPECT_TRUE(SwapFilter(main, filtered));
  EXPECT_EQ(Describe(main), "C");
  EXPECT_EQ(Describe(filtered), "A B*");
  cAtomList none1, none2;
  EXPECT_FALSE(SwapFilter(none1, none2));
}

TEST(Selection, SelectsElementsOfTheSameKindAndGeometry)
{
  // The pick host is a process-wide pointer, so it is kept here and put back at the end for the
  // tests that follow.
  cPickHost *old = PickHost();
  InstallPickContextHost();
  cAtomList main;
  main.Append(pagetest::NamedBox("A", 2));
  main.Append(pagetest::NamedBox("B", 3));
  main.Append(pagetest::NamedBox("C", 2));
  main.Append(new cAtomSphere);
  main.Append(pagetest::NamedBox("D", 2));
  main.First()->Select(true);
  // The result counts the newly selected elements, C and D, but not A. B differs in size and the
  // sphere in kind.
  EXPECT_EQ(SelectIdentical(main), 2);
  EXPECT_EQ(Describe(main), "A* B C* ? D*");

  // Three elements are selected by now, so there is no single one to compare with.
  EXPECT_EQ(SelectIdentical(main), 0) << "needs exactly one selected element";
  SetPickHost(old);
}

TEST(Naming, NamesAndClassesEverySelectedElement)
{
  cAtomList main;
  Fill(main, "A* B C*");
  // The name is turned to upper case and cut to 30 characters, which ends it after the P of
  // "plus".
  EXPECT_EQ(NameSelection(main, "porte d'entree tres longue a plus de trente caracteres", 0x30), 2);
  const std::string expected = "PORTE D'ENTREE TRES LONGUE A P";
  EXPECT_STREQ(main.First()->Name(), expected.c_str());
  EXPECT_EQ(main.First()->classWord, 0x30u);
  EXPECT_STREQ(main.First()->next->Name(), "B");
  EXPECT_EQ(NameSelection(main, "", 0), 2);
  EXPECT_EQ(main.Last()->Name(), nullptr) << "an empty name removes it";
}

TEST(InternalRotation, AngleOfTwoPointsAndTheQuestionText)
{
  // With true the angle is atan2(y2 - y1, x2 - x1) and z is ignored. With false it is atan2(z1 -
  // z2, x2 - x1) and y is ignored: z 3 and 1 with equal x give atan2(2, 0), a quarter turn.
  EXPECT_DOUBLE_EQ(InternalRotationFromPoints(true, 1, 1, 9, 2, 2, -9), std::atan2(1.0, 1.0));
  EXPECT_DOUBLE_EQ(InternalRotationFromPoints(false, 0, 5, 3, 0, -5, 1), std::atan2(2.0, 0.0));
  EXPECT_DOUBLE_EQ(InternalRotationFromPoints(false, 2, 0, 0, 1, 0, 1), std::atan2(-1.0, -1.0));
  // The shortcut from the tab on, the trailing dots and the & marks are dropped from the menu
  // text.
  EXPECT_EQ(MenuQuestionText("&Z\xC3\xA9roter Rotation Interne...\tCtrl+R"), "Z\xC3\xA9roter Rotation Interne");
  // A double & is not kept as a literal one; both characters go.
  EXPECT_EQ(MenuQuestionText("A&&B"), "AB");
}
