// A widget is shown on Qt's offscreen platform.
#include "QtTestFixture.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

namespace mdlt::testing {
namespace {

class GuiTest : public QtTestFixture {};

TEST_F(GuiTest, ShowsAWidgetOffscreen)
{
  ASSERT_NE(App(), nullptr);
  QLabel label("Modelith");
  label.resize(200, 50);
  label.show();
  ProcessEvents();
  EXPECT_TRUE(label.isVisible());
  EXPECT_NE(label.screen(), nullptr);
  const QImage image = label.grab().toImage();
  EXPECT_EQ(image.width(), 200 * image.devicePixelRatio());
  // The label painted its text: not every pixel has the background colour.
  const QRgb background = image.pixel(0, 0);
  bool painted = false;
  for (int y = 0; y < image.height() && !painted; ++y)
    for (int x = 0; x < image.width() && !painted; ++x)
      painted = image.pixel(x, y) != background;
  EXPECT_TRUE(painted);
}

TEST_F(GuiTest, KeepsNumbersWithADecimalPoint)
{
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
  EXPECT_STREQ(buffer, "0.5");
}

} // namespace
} // namespace mdlt::testing
