// The element text INI document: reading the element's text, writing it back on Flush, Commit and
// destruction, and the cases where the text is kept or removed.
#include "cAtomBox.h"
#include "cIniAtom.h"

#include <gtest/gtest.h>

TEST(IniAtom, ReadsTheElementsTextAndWritesChangesBack)
{
  cAtomBox box;
  box.SetText("[Door]\r\nwidth=90\r\n");
  {
    cIniAtom ini(&box);
    ini.SetSection("Door");
    EXPECT_EQ(ini.GetProfileString("width", ""), "90");
    EXPECT_TRUE(ini.WritePrivateProfileString("height", "210"));
    EXPECT_STREQ(box.Text(), "[Door]\r\nwidth=90\r\n") << "nothing written before the flush";
  } // the destructor flushes
  ASSERT_TRUE(box.Text());
  cIniAtom again(&box);
  again.SetSection("Door");
  EXPECT_EQ(again.GetProfileString("width", ""), "90");
  EXPECT_EQ(again.GetProfileString("height", ""), "210");

  // Commit flushes and detaches: later changes reach no element.
  EXPECT_TRUE(again.WritePrivateProfileString("width", "80"));
  EXPECT_TRUE(again.Commit());
  EXPECT_EQ(again.Element(), nullptr);
  const std::string committed = box.Text();
  EXPECT_NE(committed.find("width=80"), std::string::npos);
  again.SetSection("Door");
  again.WritePrivateProfileString("width", "70");
  EXPECT_TRUE(again.Flush());
  EXPECT_EQ(committed, box.Text());
}

TEST(IniAtom, UnchangedTextStaysAndTinyTextsBecomeNoText)
{
  cAtomBox box;
  box.SetText("free text, not an INI document");
  { cIniAtom ini(&box); }
  EXPECT_STREQ(box.Text(), "free text, not an INI document");

  // A document emptied so that its text has at most 2 characters leaves the element without text.
  box.SetText("[A]\r\nk=v");
  {
    cIniAtom ini(&box);
    ini.SetSection("A");
    EXPECT_TRUE(ini.WriteSectionText(nullptr));
  }
  EXPECT_EQ(box.Text(), nullptr);

  // An element without text gives an empty document; writing to it gives the element a text.
  {
    cIniAtom ini(&box);
    ini.SetSection("B");
    EXPECT_EQ(ini.GetProfileString("k", "none"), "none");
    ini.WritePrivateProfileString("k", "1");
  }
  ASSERT_TRUE(box.Text());
  EXPECT_NE(std::string(box.Text()).find("k=1"), std::string::npos);

  // Without an element nothing is written and Flush answers true.
  cIniAtom none(nullptr);
  none.SetSection("A");
  none.WritePrivateProfileString("k", "v");
  EXPECT_TRUE(none.Flush());
}
