// Copy and paste between two running programs on one X display (Xvfb): the block another program
// reads under the private format is exactly the block, the second program pastes the three
// elements, damaged or random blocks put there by another program paste nothing and crash
// nothing, and the window image reaches other programs as a picture of 5000 pixels per metre.
#include "ChildProcess.h"
#include "XvfbDisplay.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

namespace {

// One Xvfb for the suite; ending it ends the xclip servers left on it too.
class ClipboardBetweenProcesses : public mdlt::testing::cXvfbSuite {
protected:
  // Starts the peer in a serving mode and waits for its "ready" line; the other lines before it
  // are kept in `said`.
  static bool StartServing(mdlt::cChildProcess &peer, const std::vector<std::string> &arguments, std::string &said)
  {
    mdlt::ChildProcessOptions o;
    o.arguments = {(mdlt::testing::TestBinaryDir() / "clip_peer").string()};
    o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
    o.environment = DisplayEnvironment();
    o.input = mdlt::ChildStream::Pipe;
    o.output = mdlt::ChildStream::Pipe;
    o.error = mdlt::ChildStream::Null;
    std::string error;
    if (!peer.Start(o, &error))
      return ADD_FAILURE() << error, false;
    std::string chunk;
    while (said.find("ready\n") == std::string::npos &&
           peer.ReadOutput(&chunk, 256, 30000) == mdlt::cChildProcess::Read::Data)
      said += chunk;
    return said.find("ready\n") != std::string::npos;
  }

  // Runs a program to its end; answers its standard output.
  static std::string Run(const std::vector<std::string> &arguments, std::string_view input = {}, int *exitCode = nullptr)
  {
    mdlt::ChildProcessOptions o;
    o.arguments = arguments;
    o.environment = DisplayEnvironment();
    o.input = mdlt::ChildStream::Pipe;
    o.output = mdlt::ChildStream::Pipe;
    o.error = mdlt::ChildStream::Pipe;
    mdlt::cChildProcess child;
    std::string error, output, errors;
    EXPECT_TRUE(child.Start(o, &error)) << error;
    EXPECT_TRUE(child.Communicate(input, &output, &errors, 60000)) << arguments[0] << " did not end";
    if (exitCode)
      *exitCode = child.ExitCode();
    else
      EXPECT_EQ(child.ExitCode(), 0) << arguments[0] << ": " << errors;
    return output;
  }

  // Puts bytes on the clipboard under the 3D format as another program would, with xclip, which
  // keeps serving them in the background until another program takes the clipboard.
  static void PutWithXclip(const std::vector<uint8_t> &bytes)
  {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "clip_block.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    mdlt::ChildProcessOptions o;
    o.arguments = {"xclip", "-selection", "clipboard", "-t", "application/x-modelith5-3d", "-i", file.string()};
    o.environment = DisplayEnvironment();
    o.output = mdlt::ChildStream::Null;
    o.error = mdlt::ChildStream::Null;
    mdlt::cChildProcess xclip;
    std::string error;
    ASSERT_TRUE(xclip.Start(o, &error)) << error << " (tools/deps.sh installs xclip)";
    ASSERT_TRUE(xclip.Wait(20000));
    ASSERT_EQ(xclip.ExitCode(), 0);
  }

  static std::map<std::string, std::string> Lines(const std::string &output)
  {
    std::map<std::string, std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t space = line.find(' ');
      found[line.substr(0, space)] += space == std::string::npos ? "" : line.substr(space + 1);
    }
    return found;
  }

  static std::string Hex(const std::vector<uint8_t> &bytes)
  {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
      out += digits[b >> 4], out += digits[b & 15];
    return out;
  }
};

TEST_F(ClipboardBetweenProcesses, ACopyInOneProgramPastesInAnother)
{
  const std::filesystem::path expectedFile = std::filesystem::path(::testing::TempDir()) / "clip_expected.bin";
  mdlt::cChildProcess copier;
  std::string said;
  ASSERT_TRUE(StartServing(copier, {"copy", expectedFile.string()}, said)) << said;
  std::ifstream in(expectedFile, std::ios::binary);
  const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(expected.size(), 20u);

  // Another program reads exactly the block: no length prefix, nothing after the end mark.
  const std::string read =
      Run({"xclip", "-selection", "clipboard", "-o", "-t", "application/x-modelith5-3d"});
  EXPECT_EQ(Hex(std::vector<uint8_t>(read.begin(), read.end())), Hex(expected));

  const auto pasted = Lines(Run({(mdlt::testing::TestBinaryDir() / "clip_peer").string(), "paste"}));
  EXPECT_EQ(pasted.at("count"), "3");
  EXPECT_EQ(pasted.at("list"), "P A* (B* C*)* D*");
  EXPECT_EQ(pasted.at("block"), Hex(expected)) << "the same records, and the copy's cursor as the reference";
  EXPECT_EQ(pasted.count("box"), 0u);

  copier.CloseInput();
  EXPECT_TRUE(copier.Wait(20000));
  EXPECT_EQ(copier.ExitCode(), 0);

  // Damaged and random blocks from another program paste nothing and crash nothing.
  std::mt19937 random(2020);
  std::vector<uint8_t> noise(300);
  for (uint8_t &b : noise)
    b = uint8_t(random());
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"reference record cut", std::vector<uint8_t>(expected.begin(), expected.begin() + 12)},
      {"first record cut", std::vector<uint8_t>(expected.begin(), expected.begin() + 30)},
      {"random bytes", noise},
  };
  for (const Case &c : cases) {
    PutWithXclip(c.bytes);
    int exitCode = -1;
    const auto lines = Lines(Run({(mdlt::testing::TestBinaryDir() / "clip_peer").string(), "paste"}, {}, &exitCode));
    EXPECT_EQ(exitCode, 0) << c.what;
    EXPECT_EQ(lines.count("count") ? lines.at("count") : "none", "0") << c.what;
    EXPECT_EQ(lines.count("list") ? lines.at("list").substr(0, 1) : "", "P") << c.what;
  }
}

TEST_F(ClipboardBetweenProcesses, TheWindowImageIsAPictureForOtherPrograms)
{
  mdlt::cChildProcess imager;
  std::string said;
  ASSERT_TRUE(StartServing(imager, {"image"}, said)) << said;
  const std::string size = Lines(said)["size"];
  ASSERT_FALSE(size.empty()) << said;

  const std::filesystem::path png = std::filesystem::path(::testing::TempDir()) / "clip_window.png";
  const std::string bytes = Run({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"});
  std::ofstream(png, std::ios::binary) << bytes;
  // ImageMagick reads the size, the resolution (50 pixels a centimetre) and the colour.
  const std::string identified =
      Run({"identify", "-units", "PixelsPerCentimeter", "-format", "%wx%h %x %[pixel:p{5,5}]", png.string()});
  std::istringstream fields(identified);
  std::string dimensions, resolution, colour;
  fields >> dimensions >> resolution >> colour;
  EXPECT_EQ(dimensions, size);
  EXPECT_NEAR(std::stod(resolution), 50.0, 0.01) << identified;
  EXPECT_TRUE(colour == "red" || colour.rfind("srgb(255,0,0", 0) == 0 || colour.rfind("srgba(255,0,0,", 0) == 0)
      << identified;
  imager.CloseInput();
  EXPECT_TRUE(imager.Wait(20000));
}

} // namespace
