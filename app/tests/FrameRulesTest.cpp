// The main window's rules without windows: command lines, dropped files, titles, the tab chosen
// after a removal and the frame's layout.
#include "FrameRules.h"

#include <gtest/gtest.h>

using mdlt::win::RECT;

namespace {

using Files = std::vector<cStartFile>;
constexpr auto Doc = cStartFile::Document;
constexpr auto Lua = cStartFile::Script;

::testing::AssertionResult Same(const RECT &a, const RECT &b)
{
  // All four edges must match. On a mismatch the failure message prints the actual and the
  // expected rectangle, so a broken layout can be read without a debugger.
  if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                                       << ") instead of (" << b.left << ", " << b.top << ", " << b.right << ", "
                                       << b.bottom << ")";
}

TEST(StartFilesTest, CommandLinesAsArguments)
{
  struct Case {
    const char *what;
    std::vector<std::string> parts;
    Files expected;
  };
  // A part is taken when its kind differs from the kind of the part taken last. For a.lua, b.320,
  // c.lua, d.lua the first three alternate and are kept, while d.lua follows the script c.lua and
  // is dropped. An ignored part such as notes.txt leaves the last kind as it was, so b.lua after
  // it still counts as a second script in a row.
  const Case cases[] = {
      {"no argument", {}, {}},
      {"one project path with blanks", {"/home/me/my plans/house.320"}, {{Doc, "/home/me/my plans/house.320"}}},
      {"project then script", {"a.320", "run.lua"}, {{Doc, "a.320"}, {Lua, "run.lua"}}},
      {"two scripts in a row run only the first", {"one.LUA", "two.lua"}, {{Lua, "one.LUA"}}},
      {"document, script, document", {"a.320", "s.Lua", "b.320"}, {{Doc, "a.320"}, {Lua, "s.Lua"}, {Doc, "b.320"}}},
      {"two documents in a row open only the first", {"a.320", "b.320"}, {{Doc, "a.320"}}},
      {"the marker is the last kind handled, not the first of each kind",
       {"a.lua", "b.320", "c.lua", "d.lua"},
       {{Lua, "a.lua"}, {Doc, "b.320"}, {Lua, "c.lua"}}},
      {"ignored parts keep the marker", {"a.lua", "notes.txt", "b.lua"}, {{Lua, "a.lua"}}},
      {".320 matches with case only", {"A.320", "plan.320.bak", "x.32O"}, {{Doc, "A.320"}}},
      {".LUA needs a part of 4 characters", {".lua", ".LUA"}, {{Lua, ".lua"}}},
      {"a part holding both is a project", {"x.320.lua"}, {{Doc, "x.320.lua"}}},
      {"a folder's name counts for nothing", {"/tmp/e2e.3206qB/run.lua", "/p/x.lua/notes.txt", "/p/y.LUA/b.320"},
       {{Lua, "/tmp/e2e.3206qB/run.lua"}, {Doc, "/p/y.LUA/b.320"}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StartFiles(c.parts), c.expected) << c.what;
}

TEST(DroppedFileTest, KindByName)
{
  struct Case {
    const char *name;
    DropKind kind;
  };
  // Case does not matter in the ending, and folder names must not decide: /p/a.lua/photo.jpg is an
  // image although its folder ends like a script. An empty name and a .png both give Unknown.
  const Case cases[] = {
      {"/p/house.320", DropKind::Document}, {"/p/HOUSE.320", DropKind::Document}, {"/p/x.Lua", DropKind::Script},
      {"/p/photo.jpeg", DropKind::Image},   {"/p/photo.JPG", DropKind::Image},    {"/p/a.gif", DropKind::Image},
      {"/p/a.Ico", DropKind::Image},        {"/p/a.bmp", DropKind::Image},        {"/p/a.png", DropKind::Unknown},
      {"/p/%s%n.txt", DropKind::Unknown},   {"", DropKind::Unknown},
      {"/tmp/e2e.3206qB/notes.txt", DropKind::Unknown}, {"/p/a.lua/photo.jpg", DropKind::Image},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ClassifyDroppedFile(c.name), c.kind) << c.name;
}

TEST(MainTitleTest, NameAfterTheLastSlash)
{
  struct Case {
    const char *name;
    bool modified;
    const char *title;
  };
  // The title takes what follows the last forward slash. A name without one, be it empty, bare or
  // written with backslashes, gives noname, and the star for a modified document goes inside the
  // brackets.
  const Case cases[] = {
      {"", false, "Modelith-3D - [noname]"},
      {"", true, "Modelith-3D - [noname *]"},
      {"/home/me/plans/house.320", false, "Modelith-3D - [house.320]"},
      {"/home/me/plans/house.320", true, "Modelith-3D - [house.320 *]"},
      {"house.320", false, "Modelith-3D - [noname]"},
      {"C:\\old\\house.320", false, "Modelith-3D - [noname]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MainWindowTitle(c.name, c.modified), c.title) << c.name;
}

TEST(TabAfterRemovalTest, SameIndexUnlessItWasNextToLast)
{
  struct Case {
    int removed, remaining, selected;
  };
  // With remaining tabs counted after the removal, an index below remaining - 1 stays selected and
  // any other falls back to 0. So {1, 3} keeps 1 because 1 < 2, while {1, 2} gives 0. With no tab
  // left the answer is -1.
  const Case cases[] = {
      {0, 2, 0}, // first of three: the former second
      {1, 2, 0}, // second-to-last of three: the first, not the last
      {2, 2, 0}, // the last
      {1, 3, 1}, {0, 1, 0}, {0, 0, -1},
  };
  // The message shows the number of tabs before the removal, hence remaining + 1.
  for (const Case &c : cases)
    EXPECT_EQ(TabAfterRemoval(c.removed, c.remaining), c.selected) << c.removed << " of " << c.remaining + 1;
}

TEST(FrameLayoutTest, ChildrenShareTheClientArea)
{
  // The last three arguments are the toolbar height, the tab bar height and the scroll bar width.
  // The tab bar starts at 600 - 22 = 578, the desk lies between 30 and 578, and the grip is (2 *
  // 17 + 1) / 3 = 11 wide, so it starts at 789.
  const cFrameLayout l = LayoutFrame(800, 600, 30, 22, 17);
  // The toolbar is one pixel wider than the client area, 801 for 800.
  EXPECT_TRUE(Same(l.toolbar, {0, 0, 801, 30}));
  EXPECT_TRUE(Same(l.desk, {0, 30, 800, 578}));
  EXPECT_TRUE(Same(l.tabBar, {0, 578, 800, 600}));
  EXPECT_TRUE(Same(l.sizeGrip, {789, 578, 800, 600}));
  // The page area is given in the desk's own coordinates: it starts at 0, 0 and its bottom is the
  // desk's height, 578 - 30 = 548.
  EXPECT_TRUE(Same(l.pageArea, {0, 0, 800, 548}));
  // Without a toolbar the desk starts at the top.
  const cFrameLayout bare = LayoutFrame(300, 200, 0, 20, 16);
  // The tab bar takes 20 of the 200 rows, which leaves the desk 180. The grip is again 11 wide,
  // from (2 * 16 + 1) / 3.
  EXPECT_TRUE(Same(bare.desk, {0, 0, 300, 180}));
  EXPECT_EQ(bare.sizeGrip.left, 300 - 11);
}

} // namespace
