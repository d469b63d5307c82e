// Message boxes, formatted texts and the Qt presenter.
#include "MessageBoxes.h"
#include "ResIni.h"

#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Tests the message functions through the message box log: each request is recorded there, and the
// tests compare its caption, text and style afterwards. Where the answer matters, a scoped
// presenter gives it in the user's place. Set-up clears the log and resets the resource INI in a
// fresh program folder, so the built-in captions apply and the log indexes count from the test's
// own first message. The last test does without the fixture: it reads the program's sources as
// text and looks up the string ids they pass to message functions in the string tables.
class MessageBoxes : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    SetProgramFolder(mdlt::testing::MakeTempDir("h9-boxes").string());
    ResIniReset();
    mdlt::ClearMessageBoxLog();
  }
};

TEST_F(MessageBoxes, CaptionsIconsAndAnswers)
{
  // The presenter presses the default button.
  mdlt::cScopedMessageBoxPresenter presenter(
      [](const mdlt::cMessageBoxRequest &r) { return mdlt::MessageBoxDefaultAnswer(r.style); });
  myNotaMsg("%d items", 3);
  myErrorMsg("%s", "bad %s text"); // a text shown as it stands goes through "%s"
  EXPECT_TRUE(myConfirmMsg("Sure?"));
  // The same question gets the opposite answer because MB_DEFBUTTON2 makes No the default button,
  // and the presenter presses the default.
  EXPECT_FALSE(myConfirmMsgNo("Sure?"));
  const auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].request.caption, "Nota");
  EXPECT_EQ(log[0].request.text, "3 items");
  EXPECT_EQ(log[0].request.style, mdlt::MB_OK | mdlt::MB_ICONINFORMATION);
  EXPECT_EQ(log[1].request.caption, "Erreur");
  EXPECT_EQ(log[1].request.text, "bad %s text");
  EXPECT_EQ(log[2].request.caption, "Confirmer");
  EXPECT_EQ(log[3].request.style, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2);
}

TEST_F(MessageBoxes, LengthsAreCut)
{
  myErrorMsg("%s", std::string(600, 'e').c_str());
  // A format over the limit is refused as such: given as the format itself, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  myNotaMsg(std::string(300, 'n').c_str());
#pragma GCC diagnostic pop
  const auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  // A long text is cut to 511 bytes and still shown, whereas the 300-byte format is replaced as a
  // whole by the notice below.
  EXPECT_EQ(log[0].request.text.size(), 511u);
  EXPECT_EQ(log[1].request.text, "Too long string argument!");
}

TEST_F(MessageBoxes, StringIdsWithoutTextComplainAndAnswerNothing)
{
  // The presenter would say yes, so the false, 0 and null answers below can only come from the
  // missing texts.
  mdlt::cScopedMessageBoxPresenter presenter([](const mdlt::cMessageBoxRequest &) { return mdlt::IDYES; });
  EXPECT_FALSE(myConfirm(39123));
  EXPECT_EQ(myConfirm3(39124), 0);
  EXPECT_EQ(myFormatRes(39125), nullptr);
  const auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].request.text, "myConfirm(ID=39123...)");
  EXPECT_EQ(log[1].request.text, "myConfirm3(ID=39124...)");
  // myFormatRes reports its missing text under the name myError, so the name in such a message
  // need not be that of the function called.
  EXPECT_EQ(log[2].request.text, "myError(ID=39125...)");
}

TEST_F(MessageBoxes, SharedBufferIsOverwrittenAndOwningFormsAreNot)
{
  // mySprintf returns a pointer into one shared buffer, so the next call changes what an earlier
  // pointer reads. A text that must outlast another call needs myFormat, which returns a string of
  // its own. The shared form also cuts at 259 bytes.
  const char *first = mySprintf("one %d", 1);
  const std::string kept = myFormat("kept %d", 1);
  mySprintf("two %d", 2);
  EXPECT_STREQ(first, "two 2");
  EXPECT_EQ(kept, "kept 1");
  EXPECT_EQ(std::string(mySprintf("%s", std::string(400, 'x').c_str())).size(), 259u);
}

TEST_F(MessageBoxes, SendTextMsgNeedsAWindow)
{
  EXPECT_EQ(SendTextMsg(nullptr, "x"), 0);
}

TEST_F(MessageBoxes, KeyStepFactorFollowsTheModifiers)
{
  EXPECT_FLOAT_EQ(KeyStepFactor(), 1.0f);
  SimulatedModifierKey = VK_CONTROL;
  EXPECT_FLOAT_EQ(KeyStepFactor(), 0.1f);
  EXPECT_TRUE(IsShiftOrCtrlDown());
  // The simulated key is cleared first, so that the next factor comes from the key states alone.
  SimulatedModifierKey = 0;
  SetKeyDown(VK_CONTROL, true);
  // Windows marks both the general and the right-hand code when the right Ctrl key is held;
  // together they give the finer step of 0.01 instead of 0.1.
  SetKeyDown(VK_RCONTROL, true);
  EXPECT_FLOAT_EQ(KeyStepFactor(), 0.01f);
  SetKeyDown(VK_CONTROL, false);
  SetKeyDown(VK_RCONTROL, false);
}

// Every string id the program passes to the message functions (a number, or a named constant) is in
// a string table of the resources: a missing one shows "myError(ID=...)" instead of its message.
TEST(MessageStringIds, EveryIdPassedToAMessageFunctionIsInTheResources)
{
  namespace fs = std::filesystem;
  const fs::path root = mdlt::testing::TestDataDir().parent_path();
  std::map<fs::path, std::string> sources;
  std::set<int> inTables;
  // Matches a table line such as 40030 "Fichier..." and captures the number.
  const std::regex entry(R"(^\s*(\d+)\s+")");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path &path = it->path();
    const std::string name = path.filename().string();
    // The tests folder has to stay out, since tests pass ids without a text on purpose, such as
    // 39123 above.
    if (it->is_directory() && (name == "build" || name == "tests" || name == "fuzz" || name.front() == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file())
      continue;
    const std::string extension = path.extension().string();
    if (extension == ".cpp" || extension == ".h") {
      sources[path] = mdlt::testing::ReadFileBytes(path);
    } else if (extension == ".res") {
      std::istringstream lines(mdlt::testing::ReadFileBytes(path));
      bool inTable = false;
      for (std::string line; std::getline(lines, line);) {
        // A table runs from a line starting with STRINGTABLE to one starting with END. Numbered
        // lines elsewhere in a resource file are not string ids and are passed over.
        if (line.rfind("STRINGTABLE", 0) == 0)
          inTable = true;
        else if (line.rfind("END", 0) == 0)
          inTable = false;
        else if (std::smatch m; inTable && std::regex_search(line, m, entry))
          inTables.insert(std::stoi(m[1]));
      }
    }
  }
  // Without these two checks a wrong root folder would find no calls, hence nothing missing, and
  // the test would pass without having looked at anything.
  ASSERT_GT(sources.size(), 100u) << "the program's sources below " << root;
  ASSERT_TRUE(inTables.count(40011)) << "the string tables were read";
  // The bracket must follow the name directly, so myErrorMsg( and myConfirm3( do not match. The
  // first argument must be a plain name or number: myError(40030, "a.txt") yields 40030, while a
  // longer expression is passed over.
  const std::regex call(R"(\b(myError|myNota|myConfirm|myConfirmNo)\(\s*([A-Za-z_][A-Za-z0-9_]*|\d+)\s*[,)])");
  std::map<std::string, std::string> missing; // id or name -> where
  // The value of a named constant: "name = 40031" in the file, else in any source.
  const auto valueOf = [&](const std::string &name, const std::string &text) {
    const std::regex definition("\\b" + name + R"(\s*=\s*(\d+))");
    std::smatch found;
    // The file's own definition comes first, because another source may give the same name a
    // different value. The plain search spares most files the slow expression.
    if (text.find(name + " =") != std::string::npos && std::regex_search(text, found, definition))
      return std::stoi(found[1]);
    for (const auto &[other, otherText] : sources)
      if (otherText.find(name + " =") != std::string::npos && std::regex_search(otherText, found, definition))
        return std::stoi(found[1]);
    return -1;
  };
  for (const auto &[path, text] : sources)
    for (size_t at = text.find("my"); at != std::string::npos; at = text.find("my", at + 2)) {
      // Only the few places naming a message function go through the expression.
      if (text.compare(at, 7, "myError") != 0 && text.compare(at, 6, "myNota") != 0 &&
          text.compare(at, 9, "myConfirm") != 0)
        continue;
      // The piece starts one character early so that the word boundary can see what stands before
      // the name: in "xmyError(" there is no boundary and the call is not taken.
      const std::string piece = text.substr(at > 0 ? at - 1 : 0, 96);
      std::smatch m;
      // A match further on belongs to a later call in the same piece, which the loop reaches by
      // itself.
      if (!std::regex_search(piece, m, call) || m.position(0) > 1)
        continue;
      const std::string argument = m[2];
      const std::string where = fs::relative(path, root).string();
      if (argument == "stringId" || argument == "id")
        continue; // a wrapper passing its own argument on
      const int id = std::isdigit(static_cast<unsigned char>(argument[0])) ? std::stoi(argument) : valueOf(argument, text);
      // The map keeps one entry for each id, so an id missing in several files is listed with the
      // last place found.
      if (id < 0)
        missing[argument] = where + " (no value found)";
      else if (!inTables.count(id))
        missing[std::to_string(id)] = where;
    }
  EXPECT_TRUE(missing.empty()) << [&] {
    std::string list;
    for (const auto &[id, where] : missing)
      list += id + " in " + where + "\n";
    return list;
  }();
}

} // namespace
