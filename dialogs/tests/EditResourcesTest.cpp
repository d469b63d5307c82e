// The templates other folders and translators rely on: the resource text reads without error,
// and the regular-polygon dialog (also run by the creation commands) has its ids, texts, size and
// child order.
#include "EditResources.h"

#include "DialogTemplate.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "WinGdi.h"

#include <gtest/gtest.h>

namespace {

using namespace mdlt::win;

class EditResources : public mdlt::testing::QtTestFixture {};

// EnsureEditResources runs before the lookups because they search what it registers. The dialog
// checks use EXPECT, so one missing id does not hide the others, and the id is printed with the
// failure.
TEST_F(EditResources, TextReadsWithoutErrorAndEveryResourceExists)
{
  std::vector<std::string> errors;
  // The message guards against an empty list, since indexing errors[0] would be invalid if the
  // check failed without reporting anything.
  EXPECT_TRUE(CheckResourceText(EditResourceText(), "edit.res", &errors)) << (errors.empty() ? "" : errors[0]);
  EnsureEditResources();
  for (int id : {kTubeDialog, kGridDialog, kCurveResolutionDialog, kPolygonTextureDialog, kSplineDialog,
                 kRectangleDialog, kRegularPolygonDialog, kLinkViewDialog, kColorDialog2D, kColorDialog3D})
    EXPECT_TRUE(DialogResource(id).has_value()) << id;
  EXPECT_TRUE(LoadStringResource(kPointBezierVertexString).has_value());
  for (int bitmap : {181, 253, 254, 255, 256, 257, 258, 315}) {
    HBITMAP picture = LoadBitmap(bitmap);
    EXPECT_NE(picture, nullptr) << bitmap;
    // EXPECT does not stop the loop, so the handle is tested again before it is released.
    if (picture)
      DeleteObject(picture);
  }
  // rfind with start 0 can match at the beginning alone, which makes this a prefix test. A missing
  // string becomes "" and fails it instead of throwing.
  EXPECT_EQ(LoadStringResource(kColourDefaultsQuestion).value_or("").rfind("Il n'y a pas d'objet sélectionné.\nVoulez", 0), 0u);
}

TEST_F(EditResources, RegularPolygonTemplateHasItsControlsInOrder)
{
  EnsureEditResources();
  const auto words = DialogResource(kRegularPolygonDialog);
  ASSERT_TRUE(words);
  std::string error;
  const auto dialog = ReadDialogTemplate(words->data(), words->size(), &error);
  ASSERT_TRUE(dialog) << error;
  EXPECT_EQ(dialog->title, "Polygone Régulier");
  EXPECT_EQ(dialog->cx, 124);
  EXPECT_EQ(dialog->cy, 136);
  struct Want {
    int id;
    const char *text;
  };
  // Entries are compared by index, so moving a control in the template fails here even if its id
  // and text stay the same.
  const Want want[] = {{0, "&Rayon"},      {1203, ""},         {0, "&Nombre de Côtés"}, {1205, ""},
                       {0, "Orientation"}, {1201, "&Frontal"}, {1202, "L&atéral"},      {1204, "&H&orizontal"},
                       {1, "OK"},          {2, "Annuler"}};
  ASSERT_EQ(dialog->items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(dialog->items[i].id, static_cast<WORD>(want[i].id == 0 ? 0 : want[i].id)) << i;
    EXPECT_EQ(dialog->items[i].text, want[i].text) << i;
  }
  // Item 3 is the side count field, 1205. The size assertion above keeps this index in bounds.
  EXPECT_TRUE(dialog->items[3].style & ES_NUMBER);
}

} // namespace
