// "Sculpture", the cut element's edit dialog, driven through its controls: shapes added from the
// construction points, the tool stepper, deletion and extraction against the tool list.
#include "SculptureDialog.h"

#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "SolidsServices.h"
#include "cAtomCsg3D.h"
#include "cAtomList.h"
#include "cConstruct.h"

#include "WinCommCtrl.h"
#include "WinQt.h"
#include "WinWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Enabled;

cVertex3D V(float x, float y, float z)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

// A solid box and `tools` tool boxes, each tool a different size so that they can be told apart.
std::unique_ptr<cAtomCsg3D> Cut(int tools)
{
  auto cut = std::make_unique<cAtomCsg3D>();
  const cVertex3D solid[2] = {V(0, 0, 0), V(10, 10, 10)};
  EXPECT_TRUE(cut->AddShape(2, solid, false, nullptr));
  for (int i = 0; i < tools; ++i) {
    const cVertex3D tool[2] = {V(1, 1, 1), V(2.0f + float(i), 2, 2)};
    EXPECT_TRUE(cut->AddShape(2, tool, true, nullptr));
  }
  return cut;
}

// The up-down's question to the dialog for one step (negative: up).
void Step(HWND dialog, int delta)
{
  NMUPDOWN n{};
  n.hdr.hwndFrom = GetDlgItem(dialog, 1058);
  n.hdr.idFrom = 1058;
  n.hdr.code = UDN_DELTAPOS;
  n.iDelta = delta;
  SendMessage(dialog, WM_NOTIFY, 1058, reinterpret_cast<LPARAM>(&n));
}

class Sculpture : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    InstallCsgKernel();
    SmoothCutSurfaces = true;
  }
  void TearDown() override { SmoothCutSurfaces = true; }
};

TEST_F(Sculpture, ShapeButtonsFollowThePointCount)
{
  auto cut = Cut(0);
  cConstruct3D points;
  cVector3D p{0, 0, 0};
  points.AddPoint(0, p, false, false);
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 1239), "?");
    EXPECT_FALSE(Enabled(d, 1123));
    EXPECT_FALSE(Enabled(d, 3));
    EXPECT_FALSE(Enabled(d, 1166));
    EXPECT_FALSE(Enabled(d, 1058)) << "no tools to step through";
    EXPECT_EQ(GetDlgItemTextString(d, 1240), "Outils (0/0)");
    Press(d, IDOK); // Enter does nothing
    EXPECT_TRUE(IsWindowVisible(d));
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunSculptureDialog(nullptr, *cut, &points), 0) << "closing without a change";

  cVector3D q{4, 4, 4};
  points.AddPoint(0, q, false, false);
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 1239), "Box");
    EXPECT_TRUE(Enabled(d, 3));
    Press(d, 3);
  });
  EXPECT_EQ(RunSculptureDialog(nullptr, *cut, &points), 2);
  EXPECT_EQ(cut->tools.size(), 1u) << "\"--\" adds a tool";
  WhenDialogShows([](HWND d) { Press(d, 1123); });
  EXPECT_EQ(cut->Edit(nullptr, &points), 0) << "no dialog installed yet";
  InstallSculptureDialog();
  EXPECT_EQ(cut->Edit(nullptr, &points), 1);
  EXPECT_EQ(cut->solids.size(), 2u) << "\"+\" adds a solid";
}

// Return right after the dialog opens (with two points, "+" and "--" enabled) adds nothing and
// leaves the dialog open: the focus is on OK, the button drawn as default, which does nothing.
TEST_F(Sculpture, ReturnOnOpeningDoesNothing)
{
  auto cut = Cut(0);
  cConstruct3D points;
  for (float x : {0.0f, 4.0f}) {
    cVector3D p{x, x, x};
    points.AddPoint(0, p, false, false);
  }
  HWND focused = nullptr, ok = nullptr;
  bool okDrawnDefault = false, plusDrawnDefault = true;
  WhenDialogShows([&](HWND d) {
    focused = GetFocus();
    ok = GetDlgItem(d, IDOK);
    QWidget *w = WidgetOfWindow(focused ? focused : d);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(w, &release);
    auto *okButton = qobject_cast<QPushButton *>(WidgetOfWindow(ok));
    auto *plus = qobject_cast<QPushButton *>(WidgetOfWindow(GetDlgItem(d, 1123)));
    okDrawnDefault = okButton && okButton->isDefault();
    plusDrawnDefault = plus && plus->isDefault();
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunSculptureDialog(nullptr, *cut, &points), 0);
  EXPECT_EQ(focused, ok);
  EXPECT_TRUE(okDrawnDefault);
  EXPECT_FALSE(plusDrawnDefault);
  EXPECT_EQ(cut->solids.size(), 1u) << "no box added";
  EXPECT_TRUE(cut->tools.empty());
}

TEST_F(Sculpture, StepperWrapsAndDeletionFollowsTheCurrentTool)
{
  auto cut = Cut(3);
  WhenDialogShows([&](HWND d) {
    Step(d, 1); // a positive step from 0 wraps to the last tool
    EXPECT_EQ(cut->highlightedTool, 3);
    EXPECT_EQ(GetDlgItemTextString(d, 1240), "Outils (3/3)");
    EXPECT_TRUE(Enabled(d, 1166));
    Step(d, -1);
    EXPECT_EQ(cut->highlightedTool, 0);
    EXPECT_FALSE(Enabled(d, 1167));
    Step(d, 1);
    Press(d, 1166); // deleting the current last tool makes the one before current
    EXPECT_EQ(cut->tools.size(), 2u);
    EXPECT_EQ(cut->highlightedTool, 2);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunSculptureDialog(nullptr, *cut, nullptr), 1) << "a deletion is a change";
  // The remaining tools are the first two, in order.
  EXPECT_EQ(cut->tools.size(), 2u);

  auto single = Cut(1);
  single->highlightedTool = 1;
  EXPECT_TRUE(DeleteCutTool(*single, 1));
  EXPECT_EQ(single->highlightedTool, 0);
  EXPECT_FALSE(DeleteCutTool(*single, 1));
}

TEST_F(Sculpture, ExtractionNeedsAPageAndMovesTheToolThere)
{
  // Extraction without a 3D page used to remove the tool and then drop the new element: the tool
  // was lost. Now nothing changes.
  auto cut = Cut(2);
  const auto before = cut->tools;
  EXPECT_EQ(ExtractCutTool(*cut, 2, nullptr), nullptr);
  EXPECT_EQ(cut->tools.size(), 2u);
  WhenDialogShows([&](HWND d) {
    Step(d, -1);
    Press(d, 1167);
    EXPECT_EQ(cut->tools.size(), 2u);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunSculptureDialog(nullptr, *cut, nullptr), 0);

  cAtomList page;
  cAtomCsg3D *extracted = ExtractCutTool(*cut, 2, &page);
  ASSERT_NE(extracted, nullptr);
  EXPECT_EQ(page.First(), extracted) << "at the head of the page's list";
  ASSERT_EQ(extracted->solids.size(), 1u);
  EXPECT_TRUE(extracted->tools.empty());
  ASSERT_EQ(cut->tools.size(), 1u);
  EXPECT_EQ(ExtractCutTool(*cut, 0, &page), nullptr) << "no current tool";
  EXPECT_EQ(ExtractCutTool(*cut, 2, &page), nullptr) << "past the end";
}

TEST_F(Sculpture, SmoothingAloneIsAChange)
{
  auto cut = Cut(0);
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 1042), BST_CHECKED);
    SendMessage(GetDlgItem(d, 1042), BM_CLICK, 0, 0);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunSculptureDialog(nullptr, *cut, nullptr), 1);
  EXPECT_FALSE(SmoothCutSurfaces);
}

} // namespace
