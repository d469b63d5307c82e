// Qt fixture: one QApplication for the whole test process.
#include "QtTestFixture.h"

#include "NumericLocale.h"

#include <QApplication>

namespace mdlt::testing {

namespace {
int g_argc = 1;
char g_arg0[] = "modelith-tests";
char *g_argv[] = {g_arg0, nullptr};
QApplication *g_app = nullptr;
} // namespace

void QtTestFixture::SetUpTestSuite()
{
  if (!g_app) {
    g_app = new QApplication(g_argc, g_argv); // lives until the process ends
    ResetNumericLocale();
  }
}

QApplication *QtTestFixture::App() { return g_app; }

void QtTestFixture::ProcessEvents() { QApplication::processEvents(); }

} // namespace mdlt::testing
