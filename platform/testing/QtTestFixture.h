// A GoogleTest fixture with the process's Qt application (offscreen platform in tests).
#pragma once

#include <gtest/gtest.h>

class QApplication;

namespace mdlt::testing {

class QtTestFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static QApplication *App();
  // Runs the Qt event loop until no event is pending.
  static void ProcessEvents();
};

} // namespace mdlt::testing
