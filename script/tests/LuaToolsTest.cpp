// The tools library against independent oracles, real child processes, a Sumtrix double, an
// injected clock and the window layer's event loop.
#include "ChildProcess.h"
#include "CommandLineSplit.h"
#include "IpcServerDouble.h"
#include "LuaTools.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ResIni.h"
#include "ScriptStudio.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Decodes two digits per byte, so "4142" gives "AB". A lone "-" stands for the empty string, which
// keeps an empty value visible as a field of its own. An odd last digit is ignored, and a pair
// that does not start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string &hex)
{
  if (hex == "-")
    return {};
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// An empty line gives no fields at all, and an empty field after the last tab is dropped: "a\t"
// yields just "a". An empty field between two tabs is kept.
std::vector<std::string> SplitTabs(const std::string &line)
{
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t'))
    fields.push_back(field);
  return fields;
}

// The oracle's lines by kind.
std::map<std::string, std::vector<std::vector<std::string>>> RunOracle()
{
  mdlt::ChildProcessOptions options;
  options.arguments = {"/usr/bin/python3", std::string(MDLT_FOLDER_SOURCE_DIR) + "/tests/tools_oracle.py"};
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string output, errors;
  std::map<std::string, std::vector<std::vector<std::string>>> lines;
  // The order matters: the exit code is asked for only after the child has started and its output
  // has been collected. Any failure is recorded here and answered with an empty map, which callers
  // must check before they use at().
  if (!child.Start(options) || !child.Communicate("", &output, &errors, 60000) || child.ExitCode() != 0) {
    ADD_FAILURE() << "the oracle did not run: " << errors;
    return lines;
  }
  std::stringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) {
    auto fields = SplitTabs(line);
    // The kind stays in the stored row as element 0, so the data of a row begins at index 1.
    if (!fields.empty())
      lines[fields[0]].push_back(fields);
  }
  return lines;
}

// Calls tools.<name> with one byte string and answers the result's bytes (or its integer).
class ToolsOracle : public ScriptFixture {
protected:
  // Leaves exactly one result on the stack for the caller to read and pop. The assertion ends only
  // this helper, so after a failed call CallText and CallInteger still go on and pop the value on
  // top.
  void Call(const char *name, const std::string &argument)
  {
    lua_State *L = lua.State();
    lua_getglobal(L, "tools");
    lua_getfield(L, -1, name);
    // Takes the library table out from under the function, which then sits directly below its
    // argument as a call needs.
    lua_remove(L, -2);
    lua_pushlstring(L, argument.data(), argument.size());
    ASSERT_EQ(LuaDoCall(L, 1, 1), LUA_OK) << lua_tostring(L, -1);
  }
  std::string CallText(const char *name, const std::string &argument)
  {
    Call(name, argument);
    size_t length = 0;
    // The length is taken along with the pointer because the bytes may contain zeros. The copy on
    // the next line must be made before the pop, since Lua guarantees the pointer only while the
    // value is on the stack.
    const char *text = lua_tolstring(lua.State(), -1, &length);
    std::string result = text ? std::string(text, length) : "(not a string)";
    lua_pop(lua.State(), 1);
    return result;
  }
  lua_Integer CallInteger(const char *name, const std::string &argument)
  {
    Call(name, argument);
    const lua_Integer value = lua_tointeger(lua.State(), -1);
    lua_pop(lua.State(), 1);
    return value;
  }
};

TEST_F(ToolsOracle, HashConversionsSplittingAndClockAgreeWithPython)
{
  const auto oracle = RunOracle();
  ASSERT_FALSE(oracle.empty());
  // A row holds the input in hex at index 1 and the expected hash as a decimal number at index 2.
  for (const auto &f : oracle.at("hash"))
    EXPECT_EQ(CallInteger("hash", FromHex(f[1])), std::stoll(f[2])) << "hash of " << f[1];
  for (const auto &f : oracle.at("cp1252")) {
    // One row checks both directions, so the oracle's pairs have to be convertible without loss.
    const std::string utf8 = FromHex(f[1]), ansi = FromHex(f[2]);
    EXPECT_EQ(CallText("utf8toansi", utf8), ansi) << f[1];
    EXPECT_EQ(CallText("ansitoutf8", ansi), utf8) << f[2];
  }
  for (const auto &f : oracle.at("cmdline")) {
    std::vector<std::string> words;
    // Index 1 is the whole command line and the expected words follow from index 2. A row with
    // nothing after the line therefore expects no words, whereas a "-" expects one empty word.
    for (size_t i = 2; i < f.size(); ++i)
      words.push_back(FromHex(f[i]));
    EXPECT_EQ(SplitWindowsCommandLine(FromHex(f[1])), words) << "line " << FromHex(f[1]);
  }
  // The id comes from the clock in FILETIME units: it was taken before Python read its clock.
  SetUidClock({}, {});
  const lua_Integer uid = std::stoll(Eval("tools.genUID()"));
  // The oracle is run a second time because the first run read its clock before the id was made,
  // and the upper bound below needs a later reading.
  const auto later = RunOracle();
  ASSERT_TRUE(later.count("filetime"));
  const long long pythonNow = std::stoll(later.at("filetime").front()[1]);
  // One FILETIME unit is 100 ns, so 10000 units allow the id to be one millisecond ahead of
  // Python.
  EXPECT_LE(uid, pythonNow + 10000); // the id has millisecond resolution
  // Ten minutes in 100 ns units. The wide margin tolerates a slow start of Python but still
  // catches a wrong epoch or a wrong unit.
  EXPECT_LT(pythonNow - uid, 600LL * 10000000);
}

TEST_F(ToolsOracle, ConversionLimitsWriteNothingPastTheBuffers)
{
  // utf8toansi: a result over 1023 bytes is the empty text; ansitoutf8 is cut on a character.
  EXPECT_EQ(CallText("utf8toansi", std::string(1023, 'a')).size(), 1023u);
  // One byte more than the longest text that fits: the result is dropped as a whole, not
  // shortened.
  EXPECT_EQ(CallText("utf8toansi", std::string(1024, 'a')), "");
  const std::string accents(1000, '\xE9'); // é in Windows-1252: two bytes in UTF-8
  const std::string utf8 = CallText("ansitoutf8", accents);
  // In full the text would need 2000 bytes. 511 characters take 1022 bytes, and byte 1023 could
  // hold only half of the next character, so it stays unused.
  EXPECT_EQ(utf8.size(), 1022u);
  EXPECT_EQ(utf8.substr(0, 2), "\xC3\xA9");
}

TEST(CommandLineSplit, SpecialCharactersAndQuotingRules)
{
  // The lines are C++ literals, so each backslash and quote of the real command line appears
  // escaped. Unless the call says otherwise, the first word is read as a program name, under other
  // rules than the words after it.
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog a;b c|d $(rm -rf x) `id` & e", {"prog", "a;b", "c|d", "$(rm", "-rf", "x)", "`id`", "&", "e"}},
      {"\"C:\\Program Files\\p.exe\" \"a b\" c", {"C:\\Program Files\\p.exe", "a b", "c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},        // 3 backslashes + quote: one backslash, literal quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},      // 2 backslashes + quote: one backslash, closing quote
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},       // backslashes before no quote stay
      {"p \"\" x", {"p", "", "x"}},               // an empty word
      {"p \"a\"\"b\"", {"p", "a\"b"}},            // "" inside quotes
      {"p\\\" x", {"p\\ x"}},                     // the program's name has no escapes: the quote opens
      {"p\t\"x\ty\"", {"p", "x\ty"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words) << c.line;
  // With false as second argument the first word follows the ordinary rules: the backslash escapes
  // the quote, giving a" and b. Read as a program name, the similar line in the table above keeps
  // its backslash and opens a quoted part.
  EXPECT_EQ(SplitWindowsCommandLine("a\\\" b", false), (std::vector<std::string>{"a\"", "b"}));
}

// ================================================================================================
// Programs and shell actions
// ================================================================================================

// Waits (bounded) for the file a started helper writes, and answers its lines decoded.
std::vector<std::string> WaitForEcho(const fs::path &file)
{
  // At most 1000 waits of 10 ms, about ten seconds. If the file does not appear, opening it fails
  // and the answer is an empty list, so the size checks in the tests report it.
  for (int i = 0; i < 1000 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(FromHex(line.empty() ? "-" : line));
  return lines;
}

class ToolsPrograms : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    folder = mdlt::testing::MakeTempDir("tools-programs");
    echoFile = folder / "argv.txt";
    // A child inherits the environment, so the variable has to be set before a test starts the
    // helper. The last argument replaces a value that is already there.
    setenv("MDLT_ARGV_ECHO_OUT", echoFile.c_str(), 1);
    // Passing the path as a Lua global spares the scripts from quoting it inside their own source.
    lua_pushstring(lua.State(), MDLT_ARGV_ECHO);
    lua_setglobal(lua.State(), "echo");
  }
  void TearDown() override { unsetenv("MDLT_ARGV_ECHO_OUT"); }
  fs::path folder, echoFile;
};

TEST_F(ToolsPrograms, StartProgramPassesTheSplitWordsLiterally)
{
  // Lua reads the doubled backslash in its quoted string as one, so the splitter receives "q\"q"
  // and makes the word q"q of it.
  const std::string pid = Eval(R"(tools.startProgram(echo, 'first "two words" a;b c|d $(x) `y` "q\\"q"'))");
  EXPECT_GT(std::stoll(pid), 0) << pid;
  const auto lines = WaitForEcho(echoFile);
  // The working folder comes first and the seven words after it.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], fs::current_path().string()); // the studio's own folder
  const std::vector<std::string> argv(lines.begin() + 1, lines.end());
  EXPECT_EQ(argv, (std::vector<std::string>{"first", "two words", "a;b", "c|d", "$(x)", "`y`", "q\"q"}))
      << "the first word is the child's argv[0]";
}

TEST_F(ToolsPrograms, StartProgramWithoutCommandLineAndFailures)
{
  // With nil there are no words to pass, so the child gets the program's path as its argv[0]: one
  // line for the folder and one for that path.
  EXPECT_GT(std::stoll(Eval("tools.startProgram(echo, nil, true)")), 0);
  const auto lines = WaitForEcho(echoFile);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], MDLT_ARGV_ECHO);
  // A program that cannot be started is answered with 0 and raises no Lua error.
  EXPECT_EQ(Eval("tools.startProgram('/nonexistent/program', 'x')"), "0");
  EXPECT_NE(Eval("tools.startProgram(echo, 5)"), "0"); // a number is a text to Lua's string check
  // Eval gives a raised error back as text beginning with "ERROR: ". Searching backwards from
  // position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(Eval("tools.startProgram(nil)").rfind("ERROR: ", 0), 0u);
}

TEST_F(ToolsPrograms, ShellExecuteRunsProgramsInTheirFolderAndOpensDocuments)
{
  const fs::path work = mdlt::testing::MakeTempDir("tools-work");
  lua_pushstring(lua.State(), work.c_str());
  lua_setglobal(lua.State(), "work");
  // Unlike startProgram, the program itself is argv[0] here and the parameters follow it. That
  // makes four lines: folder, program and two words.
  EXPECT_EQ(Eval(R"(tools.shellExecute("open", echo, '"a b" $(c);d', work))"), "42");
  auto lines = WaitForEcho(echoFile);
  ASSERT_EQ(lines.size(), 4u);
  // Both paths are resolved first, because the temporary folder may be reached through a symbolic
  // link while the child reports the real path.
  EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(work));
  EXPECT_EQ(lines[2], "a b");
  EXPECT_EQ(lines[3], "$(c);d");

  // A document goes to the desktop's opener (here the echo helper), its parameters left out.
  fs::remove(echoFile);
  mdlt::testing::WriteFileBytes(work / "notes.txt", "x");
  const std::string previous = SetShellOpener(MDLT_ARGV_ECHO);
  EXPECT_EQ(Eval(R"(tools.shellExecute(nil, "notes.txt", "ignored", work))"), "42");
  // WaitForEcho returns as soon as the file exists. The file of the first run had to be removed
  // before this start, or its lines would be read again.
  lines = WaitForEcho(echoFile);
  // Restored before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the replacement for later tests.
  SetShellOpener(previous);
  ASSERT_EQ(lines.size(), 3u);
  // The relative name was completed with the working folder. Index 2 is the first argument, after
  // the folder and the opener itself.
  EXPECT_EQ(lines[2], (work / "notes.txt").string());
}

// ================================================================================================
// Sumtrix
// ================================================================================================

TEST_F(ToolsPrograms, SumtrixRequestsGoOnlyToAListeningSumtrix)
{
  {
    // Each double lives in a block of its own, so it is gone before the next one listens, in some
    // cases under the same server name. Its reply code 0 makes the call answer true; the 1 used
    // further down makes it false.
    mdlt::testing::cIpcServerDouble sumtrix5(kSumtrix5Server, {{0, ""}, {}, false});
    ASSERT_TRUE(sumtrix5.listening);
    EXPECT_EQ(Eval("tools.sendSumtrixCommand('compile x')"), "true");
    // This answers true although nothing is sent, as the single received request below confirms.
    EXPECT_EQ(Eval("tools.sendSumtrixCommand('')"), "true");
    EXPECT_EQ(Eval("tools.sendSumtrixCommand(nil)").rfind("ERROR: ", 0), 0u);
    const auto received = sumtrix5.Finish();
    ASSERT_EQ(received.size(), 1u) << "the empty command is not sent";
    EXPECT_EQ(received[0].code, kSumtrix5Code);
    EXPECT_EQ(received[0].data, "compile x");
  }
  {
    mdlt::testing::cIpcServerDouble refusing(kSumtrix5Server, {{1, ""}, {}, false});
    EXPECT_EQ(Eval("tools.sendSumtrixCommand('x')"), "false");
  }
  {
    mdlt::testing::cIpcServerDouble sumtrix6(kSumtrix6Server, {{0, ""}, {}, false});
    EXPECT_EQ(Eval("tools.msg('hello')"), "true");
    const auto received = sumtrix6.Finish();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].code, kSumtrix6Code);
    EXPECT_EQ(received[0].data, std::string("hello", 6)) << "with its terminating zero";
  }
  {
    mdlt::testing::cIpcServerDouble silent(kSumtrix6Server, {{0, ""}, {}, true});
    // The reply code is 0 as in the accepted case; only the double's last flag differs, and the
    // call ends with false.
    EXPECT_EQ(Eval("tools.msg('hello')"), "false");
  }
}

// ================================================================================================
// Unique ids, trace, commands
// ================================================================================================

TEST_F(ToolsOracle, GenUidWaitsForTheClockAtMostElevenTimes)
{
  int64_t clock = 1700000000000;
  int sleeps = 0;
  // The sleep function moves the clock one millisecond on every third call, so the waiting is
  // counted and takes no real time.
  SetUidClock([&] { return clock; }, [&] {
    ++sleeps;
    if (sleeps % 3 == 0)
      ++clock;
  });
  // The first id differs from any earlier one without waiting, so it is the clock's reading
  // converted as it stands.
  const lua_Integer first = std::stoll(Eval("tools.genUID()"));
  EXPECT_EQ(first, FileTimeFromUnixMs(1700000000000));
  EXPECT_EQ(sleeps, 0);
  // Same millisecond: the clock is read again until it moves (after three sleeps here).
  const lua_Integer second = std::stoll(Eval("tools.genUID()"));
  EXPECT_EQ(second, FileTimeFromUnixMs(1700000000001));
  EXPECT_EQ(sleeps, 3);
  // A clock that never moves: twelve readings, then the same id again.
  sleeps = 0;
  // This sleep only counts and leaves the clock alone. Twelve readings have eleven sleeps between
  // them, and after the last one the call gives up waiting.
  SetUidClock([&] { return clock; }, [&] { ++sleeps; });
  EXPECT_EQ(std::stoll(Eval("tools.genUID()")), second);
  EXPECT_EQ(sleeps, 11);
  // The installed functions hold references to this test's local variables, so the real clock must
  // be back before the test returns.
  SetUidClock({}, {});
}

TEST_F(ToolsOracle, PrintWritesTheTextAsItStandsAndTestTracesTheVendor)
{
  cTraceCapture trace;
  ASSERT_EQ(Run("tools.print('100%s %d\\n') tools.print(5) tools.print('x')"), "");
  // The percent signs come through untouched because the text is not used as a format. The number
  // 5 adds nothing to the trace; only the two strings appear.
  EXPECT_EQ(trace.Text(), "100%s %d\nx");
  trace.Clear();
  ASSERT_EQ(Run("tools.test()"), "");
  EXPECT_EQ(trace.Text().rfind("arch = ", 0), 0u) << trace.Text();
}

TEST_F(ToolsOracle, VariablesOutliveTheirState)
{
  ASSERT_EQ(Run("tools.set('shared', 5)"), "");
  cLua other;
  ASSERT_TRUE(other.Open(0));
  // The second state sees the value set by the first, so it is kept outside both. Calling set
  // without a value removes it again, which the first state then observes as nil.
  ASSERT_TRUE(other.DoString("assert(tools.get('shared', 0) == 5); tools.set('shared')"));
  EXPECT_EQ(Eval("tools.get('shared')"), "nil");
}

// ================================================================================================
// The main window and the pause
// ================================================================================================

LRESULT RecordingProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
// A window procedure is a plain function without a place for test data, hence a global list. It
// outlives each test and is emptied in SetUp.
std::vector<std::pair<UINT, WPARAM>> gReceived;

LRESULT RecordingProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_COMMAND || message == WM_CLOSE) {
    gReceived.emplace_back(message, wParam);
    // The -2 makes a sign extension visible: its low 32 bits are 0xFFFFFFFE, or 4294967294. A
    // close request is answered here without the default handling, which would destroy the window
    // before TearDown does.
    return message == WM_COMMAND ? static_cast<LRESULT>(-2) : 0;
  }
  return DefWindowProc(h, message, wParam, lParam);
}

class ToolsWindows : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    RegisterWindowClass("ToolsRecorder", RecordingProc);
    studio.projectFileName = "/tmp/house.320";
    studio.main = CreateWindowEx(0, "ToolsRecorder", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0, nullptr);
    gReceived.clear();
    SetScriptStudio(&studio);
  }
  void TearDown() override
  {
    // Detached first, so that nothing can reach the window through the studio once it is
    // destroyed. The studio double itself goes with the fixture soon after.
    SetScriptStudio(nullptr);
    DestroyWindow(studio.main);
  }
  std::string Eval(const std::string &expression) { return EvalResults(lua.State(), expression); }
  cLua lua;
  cScriptStudioDouble studio;
};

TEST_F(ToolsWindows, CommandsAndTheDocumentGoThroughTheMainWindow)
{
  EXPECT_EQ(Eval("tools.sendCmdMsg(40017)"), "4294967294") << "the answer's low 32 bits, non-negative";
  ASSERT_EQ(gReceived.size(), 1u);
  EXPECT_EQ(gReceived[0], (std::pair<UINT, WPARAM>{WM_COMMAND, 40017}));
  EXPECT_EQ(Eval("tools.getProjectFileName()"), "/tmp/house.320");
}

TEST_F(ToolsWindows, DelayEndsCancelledOnAQueuedCloseRequestAndDeliversIt)
{
  // Queued before the wait begins, so the loop inside delay is what has to find it.
  PostMessage(studio.main, WM_CLOSE, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Eval("tools.delay(8000)"), "true");
  // Half of the requested eight seconds: ending sooner shows that the close request stopped the
  // wait and not the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  ASSERT_EQ(gReceived.size(), 1u) << "the close request is not dropped";
  EXPECT_EQ(gReceived[0].first, static_cast<UINT>(WM_CLOSE));
}

TEST_F(ToolsWindows, DelayTakesEscapeAwayAndEndsCancelled)
{
  QWidget target;
  // Qt takes ownership of a posted event and deletes it, so it must come from new. Posting also
  // leaves it in the queue until the loop inside delay runs.
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(Eval("tools.delay(8000)"), "true");
}

TEST_F(ToolsWindows, DelayRunsTheQueueAndEndsAfterItsLimit)
{
  PostMessage(studio.main, WM_COMMAND, 7, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Eval("tools.delay(40)"), "false");
  // Only the lower bound is checked, since a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  ASSERT_EQ(gReceived.size(), 1u);
  EXPECT_EQ(gReceived[0].second, 7u);
  // A limit that is no whole number is 0: the queue is handled, then the wait ends.
  PostMessage(studio.main, WM_COMMAND, 8, 0);
  EXPECT_EQ(Eval("tools.delay('x')"), "false");
  // 2.5 has no exact integer value and so counts as 0, like the text 'x'. The queue is empty by
  // now, which leaves two messages in all: 7 and 8.
  EXPECT_EQ(Eval("tools.delay(2.5)"), "false");
  EXPECT_EQ(gReceived.size(), 2u);
}

TEST_F(ToolsWindows, DelayOfALargeWholeFloatWaitsItsFullLimit)
{
  // A float with an exact integer value counts however large it is (above 10000, or negative,
  // it is 10000): the wait is still on when an Escape comes 200 ms later, and ends cancelled. A
  // limit of 0 would have ended it at once, not cancelled.
  for (const char *call : {"tools.delay(1e16)", "tools.delay(-1e300)", "tools.delay(20000.0)"}) {
    QWidget target;
    // The target is also the timer's context object, so the timer cannot fire after the target is
    // destroyed at the end of the round.
    QTimer::singleShot(200, &target, [&target] {
      QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    EXPECT_EQ(Eval(call), "true") << call;
  }
}

} // namespace

namespace {

// A resource INI of the test's own in a program folder of its own; the folder and the INI's
// readings are put back afterwards.
class ToolsResourceIni : public ScriptFixture {
protected:
  void SetUp() override
  {
    ScriptFixture::SetUp();
    savedFolder = ProgramFolder();
    const fs::path folder = mdlt::testing::MakeTempDir("tools-resini");
    std::ofstream ini(folder / "MDLT5_RES.INI");
    // Hello and Empty stand in both LUA and RUNIC with different values, which shows the section
    // an answer came from. Long has 300 characters to go beyond the limit of 255.
    ini << "[General]\nCancel=Annuler\nLang=EN\n"
        << "[LUA]\nHello=Bonjour\nEmpty=\nLong=" << std::string(300, 'w') << "\n"
        << "[RUNIC]\nHello=ignored\nRunic=Rune\nEmpty=From runic\n";
    // Closing writes the buffered text to disk, which must happen before the INI is read.
    ini.close();
    SetProgramFolder(folder.string());
    // Readings may be held from another folder's INI, so they are dropped after the folder has
    // changed. TearDown keeps the same order.
    ResIniReset();
  }
  void TearDown() override
  {
    SetProgramFolder(savedFolder);
    ResIniReset();
    ScriptFixture::TearDown();
  }
  std::string savedFolder;
};

TEST_F(ToolsResourceIni, TranslateLooksInLuaThenRunicAndGetLangReadsGeneral)
{
  const struct {
    const char *call;
    const char *text;
  } cases[] = {
      {"tools.translate('Hello')", "Bonjour"},               // LUA first
      {"tools.translate('Runic', 'x')", "Rune"},             // then RUNIC
      {"tools.translate('Empty')", "From runic"},            // an empty text counts as not found
      {"tools.translate('Nothing')", "Nothing"},             // the key
      {"tools.translate('Nothing', 'Default')", "Default"},  // the default
      {"#tools.translate('Long')", "255"},                   // at most 255 characters
      {"tools.getLang()", "EN"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Eval(c.call), c.text) << c.call;
}

} // namespace
