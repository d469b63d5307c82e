// "Prisme Droit à Bordure Profilée" and "Prisme" driven through their controls: the profile file
// and its built-in fallback, the variables' fields, creation and editing modes, the stored
// settings, and the prism's resolution field.
#include "PrismDialogs.h"

#include "CIni.h"
#include "DialogDriver.h"
#include "ElementEditDialogs.h"
#include "IniLocation.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "cAtomFun3D.h"
#include "cAtomPrism3D.h"
#include "cConstruct.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Enabled;
using mdlt::testing::Checked;
using mdlt::testing::Click;
using mdlt::testing::Type;
// A choice in the profile list as the user makes it: the selection, then CBN_SELCHANGE.
void Choose(HWND dialog, int index)
{
  SendDlgItemMessage(dialog, 1012, CB_SETCURSEL, WPARAM(index), 0);
  // As in Win32, CB_SETCURSEL moves the selection without notifying the parent, so without this
  // message the dialog would leave its fields as they were.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1012, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1012)));
}
std::vector<std::string> ListItems(HWND dialog)
{
  std::vector<std::string> items;
  const int n = int(SendDlgItemMessage(dialog, 1012, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendDlgItemMessage(dialog, 1012, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

cVertex3D V(float x, float y, float z)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

// Each test starts without a user's profile file and without the two stored settings, and leaves
// none behind. The points are the corners of a square of side 100, taken in order round it, from
// which Create and the editing test build their slabs.
class PrismProfil : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    SetProgramFolder(mdlt::testing::MakeTempDir("prism-program").string());
    // The program folder is set first, so that anything this resolution takes from it is already
    // the temporary one. The path kept is the one writes go to; the tests check it for existence
    // and delete it.
    userCopy = mdlt::ini::ResolveIniPaths(ProfileFilePath(), mdlt::ini::CurrentIniFolders()).write;
    std::filesystem::remove(userCopy);
    RegDeleteValue("PrismProfil_H");
    RegDeleteValue("PrismProfil_N");
    for (cVector3D p : {cVector3D{0, 0, 0}, cVector3D{100, 0, 0}, cVector3D{100, 100, 0}, cVector3D{0, 100, 0}})
      points.AddPoint(0, p, false, false);
  }
  void TearDown() override
  {
    std::filesystem::remove(userCopy);
    RegDeleteValue("PrismProfil_H");
    RegDeleteValue("PrismProfil_N");
  }
  // The driver is queued before the dialog is run, because the run returns only once the dialog is
  // closed. It must therefore press OK or Cancel itself. The caller owns the slab, and the pointer
  // is empty after a cancel.
  std::unique_ptr<cAtomFun3D> Create(std::function<void(HWND)> drive)
  {
    WhenDialogShows(std::move(drive));
    return std::unique_ptr<cAtomFun3D>(RunPrismProfilDialog(nullptr, points));
  }

  std::string userCopy;
  cConstruct3D points;
};

} // namespace

TEST_F(PrismProfil, WithoutTheFileTheBuiltInsAreListedAndWrittenOnOk)
{
  std::vector<std::string> names;
  bool aOn = true, bOn = true, sideHidden = false;
  auto slab = Create([&](HWND d) {
    names = ListItems(d);
    aOn = Enabled(d, 1001);
    bOn = Enabled(d, 1003);
    sideHidden = !IsWindowVisible(GetDlgItem(d, 1024)) && !Enabled(d, 1024);
    EXPECT_EQ(GetDlgItemTextString(d, IDOK), "OK");
    Press(d, IDOK);
  });
  ASSERT_TRUE(slab);
  EXPECT_EQ(names, (std::vector<std::string>{"Droit", "Quart de cercle", "Demi cercle", "Triangle isocèle",
                                             "Triangle rectangle débord <A>", "Trapèze <A> 45°",
                                             "Rectangle débord <A>"}));
  EXPECT_FALSE(aOn) << "\"Droit\" uses neither A nor B";
  EXPECT_FALSE(bOn);
  EXPECT_TRUE(sideHidden);
  EXPECT_EQ(slab->text, "0,H");
  EXPECT_EQ(slab->path.size(), 4u);

  ASSERT_TRUE(std::filesystem::exists(userCopy)) << "written to the user's copy";
  EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "/profil.txt")) << "never the program folder";
  EXPECT_EQ(LoadProfiles(ProfileFilePath()), BuiltInProfiles());
  CIni ini(ProfileFilePath().c_str());
  ini.SetSection("6");
  EXPECT_EQ(ini.GetProfileString("Name", ""), "Rectangle débord <A>");
  EXPECT_EQ(ini.GetProfileString("H", ""), "10");
  EXPECT_EQ(ini.GetProfileString("A", ""), "1");
  EXPECT_EQ(ini.GetProfileString("C", ""), "0");
  ini.SetSection("7");
  EXPECT_EQ(ini.GetProfileString("Name", ""), "");
  double h = 0;
  int n = -1;
  EXPECT_TRUE(RegReadBinary("PrismProfil_H", &h, sizeof h));
  EXPECT_TRUE(RegReadBinary("PrismProfil_N", &n, sizeof n));
  EXPECT_EQ(h, 1.0);
  EXPECT_EQ(n, 0);
}

TEST_F(PrismProfil, ProfileFileIsReadUntilTheFirstIncompleteSection)
{
  // The four numbers of an expected profile are H, A, one that no case sets, and C. With nothing
  // in the file they are 10, 1, 1 and 0, so "Bec <A>", which gives A 3 and C -1, comes to 10, 3,
  // 1, -1. Section 3 is not reached, because section 2 is missing.
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::vector<std::pair<const char *, const char *>>>> sections;
    std::vector<cNamedProfile> expected;
  };
  const Case cases[] = {
      {"no Profil in section 0: nothing", {{"0", {{"Name", "Plat"}}}}, {}},
      {"two sections, missing numbers keep their defaults",
       {{"0", {{"Name", "Plat"}, {"Profil", "0,H"}, {"H", "2.5"}}},
        {"1", {{"Name", "Bec <A>"}, {"Profil", "A,H|0,H"}, {"A", "3"}, {"C", "-1"}}},
        {"3", {{"Name", "Orphelin"}, {"Profil", "1,1"}}}},
       {{"Plat", "0,H", 2.5, 1, 1, 0}, {"Bec <A>", "A,H|0,H", 10, 3, 1, -1}}},
  };
  for (const Case &c : cases) {
    // Each case needs an empty file: sections left by the case before would be read along with its
    // own.
    std::filesystem::remove(userCopy);
    CIni ini(ProfileFilePath().c_str());
    for (const auto &[section, keys] : c.sections) {
      ini.SetSection(section.c_str());
      for (const auto &[key, value] : keys)
        ini.WritePrivateProfileString(key, value);
    }
    // LoadProfiles opens the file by its path and does not see this object, so the keys have to be
    // on disk first.
    ini.Flush();
    EXPECT_EQ(LoadProfiles(ProfileFilePath()), c.expected) << c.name;
  }
  // A file without a usable profile: the dialog lists the built-ins.
  std::filesystem::remove(userCopy);
  CIni ini(ProfileFilePath().c_str());
  ini.SetSection("0");
  ini.WritePrivateProfileString("Name", "Plat");
  ini.Flush();
  size_t listed = 0;
  auto slab = Create([&](HWND d) {
    listed = ListItems(d).size();
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(slab);
  EXPECT_EQ(listed, 7u);
}

TEST_F(PrismProfil, ChoicesEnableTheirVariablesAndCreationTakesTheStoredAAndB)
{
  struct Case {
    int index;
    bool a, b;
  };
  // The choices alternate between profiles with and without A, so the field has to change state
  // from one step to the next and a missed update shows.
  const Case cases[] = {{5, true, false}, {0, false, false}, {4, true, false}, {1, false, false}};
  auto slab = Create([&](HWND d) {
    for (const Case &c : cases) {
      Choose(d, c.index);
      EXPECT_EQ(Enabled(d, 1001), c.a) << c.index;
      EXPECT_EQ(Enabled(d, 1003), c.b) << c.index;
    }
    Choose(d, 5); // "Trapèze <A> 45°"
    // The 7 is typed to be lost: on creation OK takes A from the chosen profile, while the typed
    // height of 20 is kept.
    Type(d, 1001, "7");
    Type(d, 1013, "20");
    Click(d, 1014);
    Click(d, 40253);
    Press(d, IDOK);
  });
  ASSERT_TRUE(slab);
  // The text keeps the variables by name, as pairs parted by '|'. With A 1 and H 20 the pairs come
  // to 1,1, then 1,19, then 0,20.
  EXPECT_EQ(slab->text, "A,A|A,H-A|0,H");
  EXPECT_EQ(slab->profileChoice, 5);
  EXPECT_EQ(slab->A, 1) << "the profile's stored A replaces the typed one";
  EXPECT_EQ(slab->H, 20);
  EXPECT_EQ(slab->flags, cAtomFun3D::kNoBottom) << "\"Circuit ouvert\" and \"Supprimer dessus\" cleared";
  int n = -1;
  EXPECT_TRUE(RegReadBinary("PrismProfil_N", &n, sizeof n));
  EXPECT_EQ(n, 5);
}

TEST_F(PrismProfil, CreationStartsFromTheStoredSettingsAndCancelWritesNothing)
{
  RegWriteDouble("PrismProfil_H", 4.5);
  RegWriteInt("PrismProfil_N", 3);
  std::string h;
  int selected = -1;
  auto slab = Create([&](HWND d) {
    h = GetDlgItemTextString(d, 1013);
    selected = int(SendDlgItemMessage(d, 1012, CB_GETCURSEL, 0, 0));
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(slab);
  EXPECT_EQ(h, "4.50");
  EXPECT_EQ(selected, 3);
  EXPECT_FALSE(std::filesystem::exists(userCopy));

  // A stored index beyond the list selects the first profile.
  RegWriteInt("PrismProfil_N", 40);
  slab = Create([&](HWND d) {
    selected = int(SendDlgItemMessage(d, 1012, CB_GETCURSEL, 0, 0));
    Press(d, IDOK);
  });
  EXPECT_EQ(selected, 0);

  // Fewer than three points: no slab and no dialog.
  cConstruct3D two;
  for (cVector3D p : {cVector3D{0, 0, 0}, cVector3D{1, 0, 0}})
    two.AddPoint(0, p, false, false);
  // No driver is queued here, so a dialog that did open would find nobody to close it.
  EXPECT_EQ(RunPrismProfilDialog(nullptr, two), nullptr);
}

TEST_F(PrismProfil, EditingAppliesAtOnceAndClosingStoresTheSettings)
{
  std::unique_ptr<cAtomFun3D> slab(cAtomFun3D::CreateFromPoints(points.count, points.points));
  slab->A = 2.5;
  slab->profileChoice = 6;
  slab->flags = 0;
  // Connects the element's Edit to the dialog; the connection outlives the slab and is taken away
  // again at the end of the test.
  InstallPrismDialogs();
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, IDOK), "Appliquer");
    EXPECT_EQ(GetDlgItemTextString(d, IDCANCEL), "Fermer");
    EXPECT_EQ(GetDlgItemTextString(d, 1001), "2.50") << "editing shows the element's own A";
    EXPECT_FALSE(Checked(d, 1014));
    Click(d, 40254);
    EXPECT_EQ(slab->flags, cAtomFun3D::kNoBottom) << "a check box applies at once";
    EXPECT_EQ(slab->text, "A,0|A,H|0,H");
    Type(d, 1001, "3");
    // "Couleur": the material dialog on the second material; its OK puts the copy back.
    RunLater([] {
      // This has to be queued before the button is pressed: the press returns only when the
      // material dialog closes, so the code that closes it must run from inside that dialog's own
      // message loop. The window is found by its title among the visible top-level ones.
      for (HWND h : GetTopLevelWindows())
        if (GetWindowTextString(h) == "Colorisation" && IsWindowVisible(h)) {
          Press(h, IDOK);
          return;
        }
      ADD_FAILURE() << "no material dialog";
    });
    // Set while the slab's dialog is already open, so the material dialog has to start from the
    // element's current colour for the 17 to survive its OK.
    slab->secondMaterial.r = 17;
    Press(d, 40252);
    EXPECT_EQ(slab->secondMaterial.r, 17) << "the material came back through the dialog unchanged";
    Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d)) << "\"Appliquer\" stays open";
    EXPECT_EQ(slab->A, 3) << "editing keeps the typed A";
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(slab->Edit(nullptr, nullptr), 1);
  EXPECT_TRUE(std::filesystem::exists(userCopy)) << "\"Fermer\" writes the profiles";
  int n = -1;
  EXPECT_TRUE(RegReadBinary("PrismProfil_N", &n, sizeof n));
  EXPECT_EQ(n, 6);

  // "Fermer" right after opening still writes.
  std::filesystem::remove(userCopy);
  RegDeleteValue("PrismProfil_N");
  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_EQ(slab->Edit(nullptr, nullptr), 1);
  EXPECT_TRUE(std::filesystem::exists(userCopy));
  EXPECT_TRUE(RegReadBinary("PrismProfil_N", &n, sizeof n));
  SetProfiledSlabDialog(nullptr);
}

// ---- "Prisme" ---------------------------------------------------------------------------------------

class PrismDialog : public mdlt::testing::QtTestFixture {};

TEST_F(PrismDialog, ResolutionIsClampedAndOnlyThePickedSpanHasIt)
{
  EXPECT_EQ(PrismResolution(5), 0);
  EXPECT_EQ(PrismResolution(70), 1);
  EXPECT_EQ(PrismResolution(20), 20);
  EXPECT_EQ(PrismResolution(8), 8);
  EXPECT_EQ(PrismResolution(64), 64);

  // The resolution is held in the low bits of the vertex flags beside 0x2000. 20 is 0x14, so it is
  // stored as 0x2014, while 5 and 70 leave 0x2000 and 0x2001.
  struct Case {
    const char *typed;
    uint16_t stored;
  };
  for (const Case &c : {Case{"5", 0x2000}, Case{"70", 0x2001}, Case{"20", 0x2014}}) {
    cAtomPrism3D prism;
    cVertex3D bezier = V(0, 0, 0);
    bezier.flags = 0x2010;
    WhenDialogShows([&](HWND d) {
      EXPECT_TRUE(Enabled(d, 1309));
      EXPECT_EQ(GetDlgItemTextString(d, 1309), "16");
      EXPECT_FALSE(Enabled(d, 1202)) << "\"&Insérer Trou aux points\" is always off";
      Type(d, 1309, c.typed);
      Press(d, IDOK);
    });
    EXPECT_EQ(RunPrismDialog(prism, &bezier, nullptr), 1);
    EXPECT_EQ(bezier.flags, c.stored) << c.typed;
  }

  // Without a picked vertex only the options change.
  cAtomPrism3D prism;
  // 0x8 shows as box 1204 ticked and must survive; 0x40 belongs to no box used here and must not.
  // The two clicks add 0x1 and 0x4, so OK stores 0xD.
  prism.options = 0x8 | 0x40;
  WhenDialogShows([&](HWND d) {
    EXPECT_FALSE(Enabled(d, 1309));
    EXPECT_FALSE(Enabled(d, 1310));
    EXPECT_TRUE(Checked(d, 1204));
    Click(d, 1200);
    Click(d, 1203);
    Press(d, IDOK);
  });
  EXPECT_EQ(RunPrismDialog(prism, nullptr, nullptr), 1);
  EXPECT_EQ(prism.options, 0x1 | 0x4 | 0x8) << "other bits cleared";
  WhenDialogShows([&](HWND d) {
    Click(d, 1200);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunPrismDialog(prism, nullptr, nullptr), 0);
  EXPECT_EQ(prism.options, 0x1 | 0x4 | 0x8);
}

TEST_F(PrismDialog, GraphModifierPicksOnlyASpanWithThreeMoreOutlineVertices)
{
  InstallElementEditDialogs();
  // Four corners of the base and a fifth point 3 above the last one, which BaseCount leaves out.
  const cVertex3D outline[5] = {V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0), V(0, 2, 3)};
  std::unique_ptr<cAtomPrism3D> prism(cAtomPrism3D::CreateFromOutline(5, outline));
  ASSERT_TRUE(prism);
  ASSERT_EQ(prism->BaseCount(), 4);
  struct Case {
    int vertex;
    bool picked;
  };
  // The span needs its own vertex and three more in the base of four: vertex 0 has 1, 2 and 3
  // after it, vertex 2 only 3. The flags are cleared each time so that one vertex alone carries
  // the span mark.
  for (const Case &c : {Case{2, false}, Case{0, true}}) {
    for (cVertex3D &v : prism->vertices)
      v.flags = 0;
    prism->vertices[size_t(c.vertex)].flags = 0x2000 | 12;
    cConstruct3D points;
    // The point lies on the vertex itself, at height 0, since it is by position that the modifier
    // finds the span.
    cVector3D at{prism->vertices[size_t(c.vertex)].x, prism->vertices[size_t(c.vertex)].y, 0};
    points.AddPoint(0, at, false, false);
    // Starts as the opposite of the expected answer, so a dialog that never opens fails the check.
    bool enabled = !c.picked;
    WhenDialogShows([&](HWND d) {
      enabled = Enabled(d, 1309);
      if (enabled)
        Type(d, 1309, "24");
      Press(d, IDOK);
    });
    EXPECT_EQ(prism->Edit(nullptr, &points), 1);
    EXPECT_EQ(enabled, c.picked) << c.vertex;
    EXPECT_EQ(prism->vertices[size_t(c.vertex)].flags, c.picked ? 0x2000 | 24 : 0x2000 | 12);
    EXPECT_EQ(points.count, c.picked ? 0 : 1) << "the points are used up by a picked span only";
  }
}
