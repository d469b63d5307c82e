// INI files from outside with very many sections: listing them stays linear.
#include "IniDocument.h"

#include <gtest/gtest.h>

#include <string>

using mdlt::ini::IniDocument;

TEST(IniLarge, ListsManySectionsOnceEachInFileOrder)
{
  // 200,000 headers, every name twice with another case: the listing compared each section
  // with every earlier one (about 2e10 comparisons here).
  constexpr int kNames = 100000;
  std::string text;
  text.reserve(kNames * 24);
  for (int i = 0; i < kNames; ++i)
    text += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  for (int i = 0; i < kNames; ++i)
    text += "[S" + std::to_string(i) + "]\nk=other\n";
  const IniDocument doc = IniDocument::Parse(text);
  const auto names = doc.SectionNames();
  ASSERT_EQ(names.size(), static_cast<size_t>(kNames));
  EXPECT_EQ(names.front(), "s0");
  EXPECT_EQ(names.back(), "s" + std::to_string(kNames - 1));
  EXPECT_EQ(doc.Get("S77", "k").value_or(""), "77"); // the first of two sections wins
}
