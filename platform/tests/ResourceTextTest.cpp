// Reading the resource text and dialog templates from hostile input, without a QApplication:
// numbers with two signs, menus nested without end, class names outside ASCII.
#include "DialogTemplate.h"
#include "ResourceCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mdlt::win;

namespace {

std::string NestedMenu(int depth)
{
  std::string text = "MENU 62001\n";
  for (int i = 0; i < depth; ++i)
    text += "POPUP \"p" + std::to_string(i) + "\"\n";
  text += "ITEM 5 \"leaf\"\n";
  for (int i = 0; i <= depth; ++i)
    text += "END\n";
  return text;
}

} // namespace

TEST(ResourceText, CheckingReadsEverythingAndAddsNothing)
{
  std::vector<std::string> errors;
  std::vector<std::vector<uint16_t>> dialogs;
  EXPECT_TRUE(CheckResourceText("STRINGTABLE\n 62010 \"vu\"\nEND\n"
                                "DIALOG 62011 0 0 80 40 \"Été\"\n CONTROL 3 BUTTON \"OK\" 1 2 30 12\nEND\n",
                                "check.res", &errors, &dialogs));
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(dialogs.size(), 1u);
  auto t = ReadDialogTemplate(dialogs[0].data(), dialogs[0].size(), nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->title, "Été");
  ASSERT_EQ(t->items.size(), 1u);
  EXPECT_EQ(t->items[0].className, "BUTTON");
  EXPECT_FALSE(LoadStringResource(62010));
  EXPECT_FALSE(DialogResource(62011));
}

TEST(ResourceText, BackslashesOutsideTheEscapesStayInTheText)
{
  // "Angl/\Diag" lost its backslash: only \t, \n, \" and \\ are escapes.
  const std::pair<const char *, const char *> cases[] = {
      {R"("Angl/\Diag")", "Angl/\\Diag"}, {R"("a\tb\nc")", "a\tb\nc"}, {R"("say \"hi\"")", "say \"hi\""},
      {R"("C:\\x")", "C:\\x"},           {R"("end\")", nullptr}, // the quote is escaped: no closing one
  };
  for (const auto &[quoted, text] : cases) {
    std::vector<std::string> errors;
    std::vector<std::vector<uint16_t>> dialogs;
    const std::string source =
        std::string("DIALOG 62012 0 0 80 40 \"t\"\n CONTROL 0 STATIC ") + quoted + " 1 2 30 12\nEND\n";
    const bool read = CheckResourceText(source, "escapes.res", &errors, &dialogs);
    if (!text) {
      EXPECT_FALSE(read) << quoted;
      continue;
    }
    ASSERT_TRUE(read) << quoted << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(dialogs.size(), 1u);
    auto t = ReadDialogTemplate(dialogs[0].data(), dialogs[0].size(), nullptr);
    ASSERT_TRUE(t && t->items.size() == 1u) << quoted;
    EXPECT_EQ(t->items[0].text, text) << quoted;
  }
}

TEST(ResourceText, NumbersTakeOneSignOnly)
{
  // "--9223372036854775808" once negated the smallest 64-bit number (undefined behaviour), and
  // "--5" read as 5.
  for (const char *id : {"--5", "--9223372036854775808", "-+5", "+5", "-"}) {
    std::vector<std::string> errors;
    EXPECT_FALSE(CheckResourceText(std::string("STRINGTABLE\n ") + id + " \"x\"\nEND\n", "n.res", &errors)) << id;
    ASSERT_FALSE(errors.empty()) << id;
    EXPECT_NE(errors[0].find("bad id"), std::string::npos) << errors[0];
  }
  std::vector<std::string> errors;
  EXPECT_TRUE(CheckResourceText("STRINGTABLE\n -1 \"x\"\n 0x10 \"y\"\nEND\n", "n.res", &errors));
}

TEST(ResourceText, MenusNestDeepOnlyToTheirLimit)
{
  std::vector<std::string> errors;
  EXPECT_TRUE(CheckResourceText(NestedMenu(15), "menu.res", &errors)) << errors.front();
  // 5,000 levels once recursed 5,000 deep while reading (and again while building the menu).
  for (int depth : {16, 5000}) {
    errors.clear();
    EXPECT_FALSE(CheckResourceText(NestedMenu(depth), "menu.res", &errors)) << depth;
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("menus nested deeper than 16"), std::string::npos) << errors[0];
    EXPECT_EQ(errors.size(), 1u) << errors.back(); // the rest of the block is skipped whole
  }
}

TEST(DialogTemplateText, ClassNamesOutsideAsciiReadBackWhole)
{
  // Class names were written one byte a word with its sign: "Été" became 0xFFC3 ..., and a name
  // starting with byte 0xFF became the ordinal mark, so every later field was misread.
  for (const std::string &name : {std::string("Été"), std::string("\xFF" "ab")}) {
    cDialogTemplateWriter w;
    w.Begin(WS_POPUP, 0, "t", 0, 0, 10, 10, 8);
    ASSERT_TRUE(w.AddItem(0, 0, "texte", 0, name, 1, 2, 3, 4, 77));
    ASSERT_TRUE(w.AddItem(0, 0, "second", ATOM_EDIT, "", 5, 6, 7, 8, 78));
    std::string error;
    auto t = ReadDialogTemplate(w.Words().data(), w.Words().size(), &error);
    ASSERT_TRUE(t) << error;
    ASSERT_EQ(t->items.size(), 2u);
    EXPECT_EQ(t->items[0].className, name == "Été" ? name : "\xEF\xBF\xBD" "ab"); // invalid byte: U+FFFD
    EXPECT_EQ(t->items[0].text, "texte");
    EXPECT_EQ(t->items[0].id, 77);
    EXPECT_EQ(t->items[1].className, "EDIT");
    EXPECT_EQ(t->items[1].text, "second");
  }
}

TEST(DialogTemplateText, TextsAreReadAndWrittenWordForWord)
{
  // A leading U+FEFF or U+FFFE is a character, not a byte-order mark: it was dropped (and after
  // U+FFFE every later word read byte-swapped). U+FFFF is written as U+FFFD, since as the first
  // word of a class or text it is the ordinal mark.
  const std::vector<uint16_t> words = {0,      0,      0, 0, 1, 0, 0, 10, 10, 0, 0, 0xFEFF, 'A', 0, // header, title
                                       0,      0x5000, 0, 0, 1, 2, 3, 4,  9,                     // item (aligned)
                                       0xFFFE, 0x4100, 0,                                        // class
                                       0xFFFE, 'x',    0, 0};                                    // text, no data
  std::string error;
  auto t = ReadDialogTemplate(words.data(), words.size(), &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->title, "\xEF\xBB\xBF" "A");
  ASSERT_EQ(t->items.size(), 1u);
  EXPECT_EQ(t->items[0].className, "\xEF\xBF\xBE" "\xE4\x84\x80");
  EXPECT_EQ(t->items[0].text, "\xEF\xBF\xBE" "x");

  cDialogTemplateWriter w;
  w.Begin(WS_POPUP, 0, t->title.c_str(), 0, 0, 10, 10, 8);
  ASSERT_TRUE(w.AddItem(0, 0, "\xEF\xBF\xBF" "y", 0, t->items[0].className, 1, 2, 3, 4, 9));
  auto back = ReadDialogTemplate(w.Words().data(), w.Words().size(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->title, t->title);
  ASSERT_EQ(back->items.size(), 1u);
  EXPECT_EQ(back->items[0].className, t->items[0].className);
  EXPECT_EQ(back->items[0].text, "\xEF\xBF\xBD" "y");
}
