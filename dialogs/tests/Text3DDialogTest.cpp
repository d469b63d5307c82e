// The 3D text dialog "Texte" (225) driven through its controls: new texts with their height,
// depth and extrusion, the refusals that keep it open, the element's edit and its cancel.
#include "Text3DDialog.h"

#include "CreationForms.h"
#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "cAtomText3D.h"
#include "cFontTable.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Checked;
using mdlt::testing::Enabled;
using mdlt::testing::Click;
using mdlt::testing::Type;

// Drives the dialog from inside: a lambda handed to WhenDialogShows runs once the dialog is up,
// types into controls by their ids and presses OK or Cancel. It is set before NewText3D or Edit is
// called, because those calls come back only when the dialog has closed. The checks after the call
// then look at the returned element and at Text3DDefaults(), which outlives each dialog. The
// fixture therefore resets these defaults around every test.
cVertex3D At(float x, float y, float z)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

class Text3DDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override { Text3DDefaults() = {}; }
  void TearDown() override { Text3DDefaults() = {}; }
};

} // namespace

TEST_F(Text3DDialog, NewTextTakesHeightDepthAndPlace)
{
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetWindowTextString(d), "Texte");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1312)), "10.00");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1313)), "1.00");
    EXPECT_TRUE(Checked(d, 1232)) << "extrusion on at start";
    EXPECT_TRUE(Enabled(d, 1312));
    Type(d, 1000, "Caf\xC3\xA9");
    Type(d, 1312, "4");
    Type(d, 1313, "2");
    Press(d, IDOK);
  });
  // The caller owns the new element, so the unique_ptr frees it even when a check fails.
  std::unique_ptr<cAtom> made(NewText3D(At(1, 2, 3)));
  ASSERT_TRUE(made);
  auto &text = static_cast<cAtomText3D &>(*made);
  EXPECT_EQ(text.text, "Caf\xC3\xA9");
  EXPECT_EQ(text.flags, cAtomText3D::kFlagSolid);
  EXPECT_EQ(text.font, cFontTable::CurrentFont());
  // The height 4 scales x and y (entries 0 and 5), the depth 2 scales z (entry 10), and the place
  // (1, 2, 3) sits in entries 12 to 14.
  const double expected[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i)
    EXPECT_DOUBLE_EQ(text.m_matrix.m[i], expected[i]) << i;
  // Depth over height: 2 / 4.
  EXPECT_FLOAT_EQ(text.depthRatio, 0.5f);
  EXPECT_DOUBLE_EQ(Text3DDefaults().height, 4);
  EXPECT_DOUBLE_EQ(Text3DDefaults().depth, 2) << "a new text keeps its depth as the default";
}

TEST_F(Text3DDialog, BadHeightOrDepthKeepsTheDialogOpen)
{
  // A refused OK leaves the window alive, so one lambda can go through all refusals with the same
  // handle.
  WhenDialogShows([](HWND d) {
    Type(d, 1000, "A");
    Type(d, 1312, "0");
    Press(d, IDOK); // refused: the dialog stays
    Type(d, 1312, "1e30");
    Press(d, IDOK); // beyond what can be drawn and measured: refused too
    EXPECT_LT(Text3DDefaults().height, 1e6) << "a height of 1e30 was taken";
    // The height is valid from here on, so the next refusals come from the depth alone.
    Type(d, 1312, "3");
    Type(d, 1313, "-1");
    Press(d, IDOK); // refused again
    Type(d, 1313, "1e30");
    Press(d, IDOK);
    EXPECT_LT(Text3DDefaults().depth, 1e6) << "a depth of 1e30 was taken";
    Type(d, 1313, "0");
    EXPECT_TRUE(Checked(d, 1232)) << "typing a depth checks the extrusion";
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> made(NewText3D(At(0, 0, 0)));
  ASSERT_TRUE(made);
  auto &text = static_cast<cAtomText3D &>(*made);
  EXPECT_DOUBLE_EQ(text.m_matrix.m[0], 3) << "the height of the OK that closed";
  // With a depth of 0 the z scale takes the height, 3, and not 0, which would flatten the matrix.
  EXPECT_DOUBLE_EQ(text.m_matrix.m[10], 3);
  EXPECT_EQ(text.flags, 0) << "a depth of 0 makes flat letters";
  EXPECT_FALSE(Text3DDefaults().extrude);

  // An empty text closes at once: an element without text.
  WhenDialogShows([](HWND d) {
    // A height of 0 was refused above with the text "A"; here the text box stays empty.
    Type(d, 1312, "0");
    Press(d, IDOK);
  });
  // Frees the first element, so the reference `text` must not be used after this.
  made.reset(NewText3D(At(0, 0, 0)));
  ASSERT_TRUE(made);
  EXPECT_TRUE(static_cast<cAtomText3D &>(*made).text.empty());

  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_EQ(NewText3D(At(0, 0, 0)), nullptr);
}

TEST_F(Text3DDialog, EditChangesTextAndExtrusionOnly)
{
  InstallText3DDialog();
  cAtomText3D text;
  text.text = "old";
  text.flags = cAtomText3D::kFlagSolid;
  text.font = cFontTable::CurrentFont();
  // Differs from the default height of 10, so a matrix rebuilt by the edit would show.
  text.m_matrix.m[0] = 7;
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1000)), "old");
    EXPECT_TRUE(Checked(d, 1232));
    EXPECT_FALSE(Enabled(d, 1312)) << "height and depth belong to new texts";
    EXPECT_FALSE(Enabled(d, 1313));
    Type(d, 1000, "new");
    // Unchecks the box, which takes kFlagSolid off the element at OK.
    Click(d, 1232);
    Press(d, IDOK);
  });
  // Edit gives 1 for OK and 0 for Cancel.
  EXPECT_EQ(text.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(text.text, "new");
  EXPECT_EQ(text.flags, 0);
  EXPECT_DOUBLE_EQ(text.m_matrix.m[0], 7) << "the placement stays";

  WhenDialogShows([](HWND d) {
    Type(d, 1000, "other");
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(text.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(text.text, "new");

  // The creation factory's 3D text is this dialog.
  ASSERT_TRUE(PendingKinds().text3D);
  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_EQ(PendingKinds().text3D(At(0, 0, 0)), nullptr);
  // The editor and the factory entry are global, so they are taken out again for the tests that
  // follow.
  SetText3DEditor(nullptr);
  PendingKinds().text3D = nullptr;
}
