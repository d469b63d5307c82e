// The request sender against receiver doubles on real sockets: target order, request text, replies, exit codes.
#include "PushBuild.h"

#include "ChildProcess.h"
#include "IpcChannel.h"
#include "IpcServerDouble.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace mdlt;

namespace {

// A receiver listening under a window class name, answering each request with `reply`.
struct ReceiverDouble : mdlt::testing::cIpcServerDouble {
  // With hangUp the receiver accepts the connection but sends no reply, which gives the tests a
  // failed exchange without a timeout of their own.
  ReceiverDouble(const std::string &name, IpcReply reply, bool hangUp = false)
      : cIpcServerDouble(name, {std::move(reply), {}, hangUp})
  {
  }
};

// What one run leaves behind. The two streams are kept apart because the reason of a failed
// exchange goes to err, while the target line, the request and the reply go to out.
struct Outcome {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// Uses the default connector, so the request crosses a real socket. No working folder is passed,
// so names are looked up in the test's current folder: "script.lua" stays as typed only while no
// such file exists there.
Outcome RunPushBuild(const std::vector<std::string> &args)
{
  Outcome o;
  o.exitCode = pushbuild::Run(
      args, [&](std::string_view t) { o.out.append(t); }, [&](std::string_view t) { o.err.append(t); });
  return o;
}

TEST(PushBuildJoin, ArgumentsJoinWithOneBlankAndTheBlankIsNotCounted)
{
  struct Case {
    const char *what;
    std::vector<std::string> args;
    bool accepted;
    size_t length;
  };
  // The lengths include the blanks: "/abcdefgh" and "x" make 9 + 1 + 1 = 11, and "a", "", "b" make
  // 4 because the empty argument leaves two blanks side by side.
  const std::vector<Case> cases = {
      {"slash chunk and a letter", {"/abcdefgh", "x"}, true, 11},
      {"1000 characters", {std::string(1000, 'a')}, true, 1000},
      {"1001 characters", {std::string(1001, 'a')}, false, 0},
      {"two of 500", {std::string(500, 'a'), std::string(500, 'b')}, true, 1001},
      {"then one more character", {std::string(500, 'a'), std::string(500, 'b'), "c"}, false, 0},
      {"empty arguments keep their blanks", {"a", "", "b"}, true, 4},
  };
  for (const Case &c : cases) {
    std::string text;
    EXPECT_EQ(pushbuild::JoinRequest(c.args, &text), c.accepted) << c.what;
    // A refused join leaves the part joined so far in the text, so its length is compared only for
    // accepted cases.
    if (c.accepted) {
      EXPECT_EQ(text.size(), c.length) << c.what;
    }
  }
  std::string text;
  ASSERT_TRUE(pushbuild::JoinRequest({"/abcdefgh", "x"}, &text));
  EXPECT_EQ(text, "/abcdefgh x");
}

TEST(PushBuild, NoArgumentPrintsNothingAndNoTargetSaysSo)
{
  const Outcome none = RunPushBuild({});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");

  // Both runs exit with 1, so only the output tells them apart. This one gets past the argument
  // check and tries all the targets, which requires that nothing listens under their names.
  const Outcome alone = RunPushBuild({"/=1+1"});
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_EQ(alone.out, "no target Modelith / Sumtrix V5 compiler\n");
}

TEST(PushBuild, StudioGetsTheTextWithItsCodeAndTheReplyIsPrinted)
{
  ReceiverDouble studio("MODELITH-3D-V50", {0, "OK"});
  ASSERT_TRUE(studio.listening);
  const Outcome o = RunPushBuild({"/=1+1"});
  EXPECT_EQ(o.exitCode, 0);
  // This is the whole output in order: the chosen target, the request as sent, the reply with the
  // line end Run adds, and the end mark.
  EXPECT_EQ(o.out, "=> Modelith 5\ncompile [/=1+1]\nOK\ncompile end\n");
}

TEST(PushBuild, TargetsAreTriedInOrderWithTheirCodes)
{
  struct Case {
    std::vector<std::string> listening; // receivers that run
    size_t chosen;                      // index in `listening`
    uint32_t code;
    const char *line;
  };
  // Where two receivers run, the less preferred one is started first, so a choice by starting
  // order would fail.
  const std::vector<Case> cases = {
      {{"Sumtrix_V5_class"}, 0, 45231, "=> Sumtrix 5\n"},
      {{"Sumtrix_V5_class", "Sumtrix-CLASS-V6"}, 1, 45312, "=> Sumtrix 6\n"},
      {{"Sumtrix-CLASS-V6", "MODELITH-3D-V50"}, 1, 54321, "=> Modelith 5\n"},
  };
  for (const Case &c : cases) {
    // Declared inside the loop so that the receivers of one case are gone before the next case
    // listens under the same names.
    std::vector<std::unique_ptr<ReceiverDouble>> receivers;
    for (const std::string &name : c.listening) {
      receivers.push_back(std::make_unique<ReceiverDouble>(name, IpcReply{0, "done"}));
      ASSERT_TRUE(receivers.back()->listening) << name;
    }
    const Outcome o = RunPushBuild({"/abcdefgh", "x"});
    EXPECT_EQ(o.exitCode, 0) << c.line;
    EXPECT_EQ(o.out, std::string(c.line) + "compile [/abcdefgh x]\ndone\ncompile end\n");
    for (size_t i = 0; i < receivers.size(); ++i) {
      const auto &got = receivers[i]->Finish();
      if (i != c.chosen) {
        // Every receiver in the case is listening, so an empty record shows that the request went
        // to the preferred one alone.
        EXPECT_TRUE(got.empty()) << c.listening[i];
        continue;
      }
      // Stops the test before got[0] is read from an empty record.
      ASSERT_EQ(got.size(), 1u) << c.line;
      EXPECT_EQ(got[0].code, c.code);
      EXPECT_EQ(got[0].data, "/abcdefgh x"); // 11 bytes: no terminating zero
      // The sender is the process number, which changes from run to run, so only its presence is
      // checked.
      EXPECT_NE(got[0].sender, 0u);
    }
  }
}

TEST(PushBuild, RepliesArePrintedAsTheyCame)
{
  struct Case {
    const char *what;
    IpcReply reply;
    bool hangUp;
    const char *printed; // between the request line and "compile end"
  };
  const std::string longReply(2000, 'e');
  // Run adds one line end to the text it prints, so a reply that already ends its line is followed
  // by an empty one. Result 7 prints nothing, not even that line end, while a missing reply prints
  // the line end alone.
  const std::vector<Case> cases = {
      {"several lines keep their ends", {0, "line 1\nline 2\n"}, false, "line 1\nline 2\n\n"},
      {"format characters stay", {0, "%s %d %n"}, false, "%s %d %n\n"},
      {"a refusal's reason", {0, "refused: empty request"}, false, "refused: empty request\n"},
      {"an answer other than 0 skips the reply", {7, "ignored"}, false, ""},
      {"no answer at all is an empty line", {0, "never sent"}, true, "\n"},
  };
  for (const Case &c : cases) {
    ReceiverDouble studio("MODELITH-3D-V50", c.reply, c.hangUp);
    ASSERT_TRUE(studio.listening);
    const Outcome o = RunPushBuild({"script.lua"});
    EXPECT_EQ(o.exitCode, c.hangUp ? 2 : 0) << c.what << ": no reply is a failure";
    EXPECT_EQ(o.out, std::string("=> Modelith 5\ncompile [script.lua]\n") + c.printed + "compile end\n") << c.what;
    // The error stream must hold something exactly when the receiver hangs up; a nonzero result is
    // not reported there.
    EXPECT_EQ(o.err.empty(), !c.hangUp) << c.what << ": " << o.err;
  }
  // Replies are cut at 1023 characters.
  ReceiverDouble studio("MODELITH-3D-V50", {0, longReply});
  ASSERT_TRUE(studio.listening);
  const Outcome o = RunPushBuild({"/x"});
  std::string cut(1023, 'e');
  cut += "\ncompile end\n";
  // This search would also match inside a longer run of e, so it proves only that at least 1023
  // were printed. The next one rules out 1024.
  EXPECT_NE(o.out.find(cut), std::string::npos);
  EXPECT_EQ(o.out.find(std::string(1024, 'e')), std::string::npos);
}

// `pushbuild run.lua` ran the program folder's run.lua, and `pushbuild /home/me/run.lua` was a
// chunk: a file that exists where pushbuild runs is sent by its absolute path.
TEST(PushBuild, ExistingFilesAreSentByTheirAbsolutePath)
{
  const std::filesystem::path folder = mdlt::testing::MakeTempDir("pushbuild-files");
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "run.lua") << "x = 1\n";
  std::ofstream(folder / "sub" / "b c.lua") << "x = 2\n";
  const std::string abs = (folder / "run.lua").string();
  struct Case {
    std::vector<std::string> args;
    std::string sent;
  };
  // The dotted name must arrive as the plain path. "sub/b" and "c.lua" are joined before the
  // lookup, so together they name the file with a blank in it. "/=1+1" is tried as an absolute
  // path, names no file and stays a chunk.
  const std::vector<Case> cases = {
      {{"run.lua"}, abs},
      {{"./sub/../run.lua"}, std::filesystem::canonical(abs).string()},
      {{abs}, abs},
      {{"sub/b", "c.lua"}, (folder / "sub" / "b c.lua").string()}, // the joined text names the file
      {{"missing.lua"}, "missing.lua"},                              // the studio looks in its own folder
      {{"sub"}, "sub"},                                              // a folder is not a script file
      {{"/=1+1"}, "/=1+1"},
  };
  for (const Case &c : cases) {
    ReceiverDouble studio("MODELITH-3D-V50", {0, "OK"});
    ASSERT_TRUE(studio.listening);
    std::string out;
    // Calls Run directly because RunPushBuild has no parameter for the working folder.
    const int code = pushbuild::Run(
        c.args, [&](std::string_view t) { out.append(t); }, [](std::string_view) {}, pushbuild::DefaultConnector(),
        folder.string());
    EXPECT_EQ(code, 0) << c.sent;
    // The request line shows the resolved text, so the user sees which file was sent.
    EXPECT_EQ(out, "=> Modelith 5\ncompile [" + c.sent + "]\nOK\ncompile end\n");
    const auto &got = studio.Finish();
    ASSERT_EQ(got.size(), 1u) << c.sent;
    EXPECT_EQ(got[0].data, c.sent);
  }
}

TEST(PushBuild, HelpSaysHowToUseIt)
{
  // No receiver is started here: help is answered before the lookup.
  const Outcome help = RunPushBuild({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, pushbuild::kUsage);
  EXPECT_NE(help.out.find("Usage: pushbuild"), std::string::npos);
}

// The program itself: exit codes as the shell sees them.
TEST(PushBuildProgram, ExitCodesReachTheShell)
{
  // One receiver serves all the cases, though only the last sends a request. The first two end
  // before connecting, and the overlong one connects but leaves without sending anything.
  ReceiverDouble studio("MODELITH-3D-V50", {0, "OK"});
  ASSERT_TRUE(studio.listening);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char *out;
  };
  // Run's -1 appears here as 255, since a process hands on only the low eight bits of its status.
  const std::vector<Case> cases = {
      {{}, 1, ""},
      {{"--help"}, 0, pushbuild::kUsage},
      {{std::string(1001, 'a')}, 255, "=> Modelith 5\nToo long string command\n"},
      {{"/=1+1"}, 0, "=> Modelith 5\ncompile [/=1+1]\nOK\ncompile end\n"},
  };
  for (const Case &c : cases) {
    cChildProcess program;
    ChildProcessOptions options;
    options.arguments = {(mdlt::testing::TestBinaryDir() / "pushbuild").string()};
    // The program's path stays first and the case's arguments follow it, so an empty list starts
    // the program with no argument.
    options.arguments.insert(options.arguments.end(), c.args.begin(), c.args.end());
    options.output = ChildStream::Pipe;
    // A pipe of its own keeps error text out of the standard output, which is compared exactly.
    options.error = ChildStream::Pipe;
    std::string error;
    ASSERT_TRUE(program.Start(options, &error)) << error;
    std::string out, err;
    ASSERT_TRUE(program.Communicate({}, &out, &err, 20000));
    EXPECT_EQ(program.ExitCode(), c.exitCode) << c.out;
    EXPECT_EQ(out, c.out);
  }
}

} // namespace
