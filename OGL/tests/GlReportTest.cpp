// The OpenGL driver report: its content for a headless context, and the file "OPENGL.TXT".
#include "GlBackend.h"
#include "GlReport.h"
#include "Paths.h"
#include "GlTestFixture.h"
#include "TestEnvironment.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the driver report by two routes: the headings and lines it sends to a listener, and the
// text file it writes through OglInfoPrintf. For the first, a recorder takes the place of the
// current listener for as long as it lives, and the tests search its entries by heading. For the
// second, a test sets the folders, prints, then closes the file to learn its path. Listener and
// folders are state shared across tests, so each is put back afterwards.
class cRecordingReport : public cOglInfoListener {
public:
  cRecordingReport() { previous = SetOglInfoListener(this); }
  ~cRecordingReport() override { SetOglInfoListener(previous); }
  // The text arrives as a view, so it is copied to outlive the call.
  void Heading(std::string_view text) override { entries.push_back({true, std::string(text)}); }
  void Line(std::string_view text) override { entries.push_back({false, std::string(text)}); }

  struct Entry {
    bool heading;
    std::string text;
  };
  std::vector<Entry> entries;
  // The lines under the first heading that starts with `heading`.
  std::vector<std::string> Under(const std::string &heading) const
  {
    // Stays empty both when no heading matches and when the matching one has no lines; HasHeading
    // tells the two apart.
    std::vector<std::string> lines;
    bool in = false;
    for (const Entry &e : entries) {
      if (e.heading) {
        // Any heading after the match ends the section, even one that also starts with the prefix.
        if (in)
          break;
        in = e.text.rfind(heading, 0) == 0;
      } else if (in) {
        lines.push_back(e.text);
      }
    }
    return lines;
  }
  bool HasHeading(const std::string &prefix) const
  {
    for (const Entry &e : entries)
      if (e.heading && e.text.rfind(prefix, 0) == 0)
        return true;
    return false;
  }

private:
  // The listener that was replaced, held without ownership until the destructor reinstates it.
  cOglInfoListener *previous;
};

class GlReportTest : public mdlt::testing::GlTestFixture {};

TEST_F(GlReportTest, ListsVendorRendererVersionAndExtensions)
{
  cRecordingReport report;
  ReportOpenGlInfo("3D");
  ASSERT_FALSE(report.entries.empty());
  EXPECT_EQ(report.entries[0].text, "OpenGL version (in Modelith V90.1, context 3D)");
  const std::vector<std::string> version = report.Under("OpenGL version");
  ASSERT_EQ(version.size(), 3u);
  EXPECT_EQ(version[0], std::string("GL_VENDOR     : ") + reinterpret_cast<const char *>(glGetString(GL_VENDOR)));
  EXPECT_EQ(version[1], std::string("GL_RENDERER   : ") + reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  EXPECT_EQ(version[2].rfind("GL_VERSION    : ", 0), 0u);

  // One line per extension name.
  std::istringstream names(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)));
  std::vector<std::string> expected;
  for (std::string n; names >> n;)
    expected.push_back(n.substr(0, 79));
  // This prefix also fits "Extensions String ARB", so the check relies on the plain heading coming
  // first. Names are compared in driver order, each cut to 79 characters.
  EXPECT_EQ(report.Under("Extensions String"), expected);
  if (!mdlt::GlBackend().PlatformExtensions().empty()) {
    EXPECT_FALSE(report.Under("Extensions String ARB").empty());
  }

  const std::vector<std::string> queries = report.Under("OpenGL queries");
  // An assertion, since index 13 is read below and a shorter list must stop the test here.
  ASSERT_GE(queries.size(), 14u);
  EXPECT_EQ(queries[0].rfind("MAX_CLIP_PLANES   = ", 0), 0u);
  EXPECT_EQ(queries[4], "STENCIL_BITS      = 8");
  EXPECT_EQ(queries[5], "DEPTH_BITS        = 24");
  EXPECT_EQ(queries[11], "VIEWPORT  = 0, 0  -  256, 256");
  EXPECT_EQ(queries[13].rfind("TEXTURE_COMPRESSED= ", 0), 0u);
  EXPECT_EQ(report.Under("GLSL queries GL_MAX_*_ARB").size(), 9u);

  EXPECT_TRUE(report.HasHeading("Pixel format = "));
  const std::vector<std::string> pixel = report.Under("Pixel format = ");
  EXPECT_NE(std::find(pixel.begin(), pixel.end(), "PFD_SUPPORT_OPENGL "), pixel.end());
  EXPECT_NE(std::find(pixel.begin(), pixel.end(), "cDepthBits - 24"), pixel.end());
  const std::vector<std::string> formats = report.Under("PixelsFormats");
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0], "#  Depth  Color  Stencil  Accum  Alfa  Accel");
  // One line per pixel format, plus the column titles at index 0.
  EXPECT_EQ(formats.size(), mdlt::GlBackend().PixelFormats().size() + 1);
}

TEST_F(GlReportTest, WithoutContextSaysSo)
{
  cRecordingReport report;
  gl->DoneCurrent();
  ReportOpenGlInfo("2D");
  // Made current again before the checks, so a failed assertion below does not leave the test
  // without its context.
  ASSERT_TRUE(gl->MakeCurrent());
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_TRUE(report.entries[0].heading);
  EXPECT_EQ(report.entries[0].text, "NO OPENGL CONTEXT\n");
}

using mdlt::testing::ReadFileBytes;

TEST(OglInfoFile, WritesTitleHeadingsAndIndentedLines)
{
  const std::filesystem::path dir = mdlt::testing::MakeTempDir("oglinfo");
  SetOglInfoFolders(dir, dir / "unused");
  // The first argument is the indent level: 0 starts at the margin, 1 puts four spaces in front,
  // as the expected text shows.
  EXPECT_GT(OglInfoPrintf(0, "Heading %d", 1), 0);
  EXPECT_GT(OglInfoPrintf(1, "line %s", "a"), 0);
  const std::filesystem::path written = CloseOglInfoFile();
  EXPECT_EQ(written, dir / "OPENGL.TXT");
  EXPECT_EQ(ReadFileBytes(written), "Modelith OpenGL driver informations\n"
                                    "===================================\n"
                                    "Heading 1\n"
                                    "    line a\n");
  // The next report replaces the file.
  OglInfoPrintf(0, "%s", std::string(300, 'x').c_str()); // cut to 127 characters
  CloseOglInfoFile();
  // The title is back and "Heading 1" is gone: the first print after a close starts a new file.
  EXPECT_EQ(ReadFileBytes(written), "Modelith OpenGL driver informations\n"
                                    "===================================\n" +
                                        std::string(127, 'x') + "\n");
  // With nothing printed since the last close, there is no file to name and the path is empty.
  EXPECT_EQ(CloseOglInfoFile(), std::filesystem::path());
  // Empty folders bring back the default, the user's data folder, for later tests.
  SetOglInfoFolders({}, {});
}

// The report goes beside the user's other outputs, in the user's data folder, never into the
// program folder (even one that can be written, as a build tree's is); a folder that cannot be
// written gives way to the second one.
TEST(OglInfoFile, GoesToTheUsersDataFolderAndNeverToTheProgramFolder)
{
  SetOglInfoFolders({}, {});
  EXPECT_EQ(OglInfoFolder(), mdlt::UserDataDir());
  OglInfoPrintf(0, "x");
  EXPECT_EQ(CloseOglInfoFile(), mdlt::UserDataDir() / "OPENGL.TXT");
  EXPECT_TRUE(std::filesystem::exists(mdlt::UserDataDir() / "OPENGL.TXT"));

  const std::filesystem::path dir = mdlt::testing::MakeTempDir("oglinfo-fallback");
  // The first folder does not exist inside the new temporary one, so the report must land in the
  // second.
  SetOglInfoFolders(dir / "no" / "such" / "folder", dir);
  OglInfoPrintf(0, "x");
  EXPECT_EQ(CloseOglInfoFile(), dir / "OPENGL.TXT");
  SetOglInfoFolders({}, {});
}

} // namespace
