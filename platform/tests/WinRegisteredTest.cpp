// Numbers registered by name, and WM_CLIPBOARDUPDATE to the clipboard's listeners.
#include "WinRegistered.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace mdlt::win;

// Checks that window messages and clipboard formats draw their numbers from one numbering by name,
// and that clipboard listeners are told of changes by posted messages. The registration tests need
// no window; the listener test uses two windows of one class, whose procedure logs the receiving
// handle in gUpdates. A change made on the Qt clipboard reaches that procedure when ProcessEvents
// runs, so the log is read after that call and cleared between steps.
TEST(WinRegistered, OneNumberPerNameInTheRegisteredRange)
{
  const UINT help = RegisterWindowMessage("registered test: help");
  const UINT format = RegisterClipboardFormat("Registered Test-3D");
  const UINT other = RegisterClipboardFormat("Registered Test-2D");
  for (UINT number : {help, format, other}) {
    EXPECT_GE(number, 0xC000u);
    EXPECT_LE(number, 0xFFFFu);
  }
  EXPECT_EQ(std::set<UINT>({help, format, other}).size(), 3u) << "distinct names, distinct numbers";
  // The same name again, in any ASCII case and through either call, gives the same number.
  EXPECT_EQ(RegisterWindowMessage("REGISTERED TEST: HELP"), help);
  // The message call gets the format's name in lower case, so separate numberings for the two
  // calls would fail here.
  EXPECT_EQ(RegisterWindowMessage("registered test-3d"), format);
  EXPECT_EQ(RegisterClipboardFormat("Registered Test-3D"), format);

  char name[64] = {};
  // The count leaves out the terminating zero: "Registered Test-3D" has 18 characters.
  EXPECT_EQ(GetClipboardFormatName(format, name, sizeof name), 18);
  EXPECT_STREQ(name, "Registered Test-3D") << "the name as first given";
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  // Five bytes hold four characters and the terminating zero; the x filling shows that the zero is
  // really written.
  EXPECT_EQ(GetClipboardFormatName(format, small, sizeof small), 4);
  EXPECT_STREQ(small, "Regi");
}

TEST(WinRegistered, RefusedNames)
{
  struct Case {
    const char *what;
    const char *name;
  };
  // The two lengths sit on either side of the limit: 255 bytes are accepted, 256 refused.
  const std::string longest(255, 'n'), tooLong(256, 'n');
  for (const Case &c : {Case{"null", nullptr}, Case{"empty", ""}, Case{"over 255 bytes", tooLong.c_str()}}) {
    EXPECT_EQ(RegisterWindowMessage(c.name), 0u) << c.what;
    EXPECT_EQ(RegisterClipboardFormat(c.name), 0u) << c.what;
  }
  EXPECT_NE(RegisterWindowMessage(longest.c_str()), 0u);
  // The x shows on the first pass that a failed lookup empties the buffer.
  char name[8] = {'x'};
  // Numbers below the range, and one of the range nobody registered.
  for (UINT number : {0u, 1u, 0xBFFFu, 0xFFFFu}) {
    EXPECT_EQ(GetClipboardFormatName(number, name, sizeof name), 0) << number;
    EXPECT_STREQ(name, "") << number;
  }
}

// ---------------------------------------------------------------------------------------------

std::vector<HWND> gUpdates;
// Logs the window rather than the message, so a test can tell who was notified and how often.
LRESULT ListenerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_CLIPBOARDUPDATE) {
    gUpdates.push_back(h);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class WinClipboardListener : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    // This static function hides the base's one of the same name, so the base's must be called by
    // hand.
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("ClipboardListener", &ListenerProc);
  }
  void SetUp() override
  {
    gUpdates.clear();
    first = CreateWindowEx(0, "ClipboardListener", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0, nullptr);
    second = CreateWindowEx(0, "ClipboardListener", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0, nullptr);
    ASSERT_NE(second, nullptr);
  }
  void TearDown() override
  {
    // Either removal may find nothing, as a test may already have removed or destroyed the window;
    // the results are ignored.
    RemoveClipboardFormatListener(first);
    RemoveClipboardFormatListener(second);
    DestroyWindow(first);
    DestroyWindow(second);
  }
  static void ChangeClipboard(const char *text)
  {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    ProcessEvents();
  }
  HWND first = nullptr, second = nullptr;
};

TEST_F(WinClipboardListener, ListenersArePostedEachChangeUntilTheyStop)
{
  ChangeClipboard("before anyone listens");
  EXPECT_TRUE(gUpdates.empty());

  EXPECT_TRUE(AddClipboardFormatListener(first));
  EXPECT_TRUE(AddClipboardFormatListener(first)) << "a second add keeps one listener";
  EXPECT_TRUE(AddClipboardFormatListener(second));
  // Bypasses ChangeClipboard, which would deliver the messages before the next check.
  QGuiApplication::clipboard()->setText("one");
  EXPECT_TRUE(gUpdates.empty()) << "posted, not sent";
  ProcessEvents();
  // A multiset leaves the delivery order open but still counts duplicates, so a second message to
  // first would fail.
  EXPECT_EQ(std::multiset<HWND>(gUpdates.begin(), gUpdates.end()), (std::multiset<HWND>{first, second}));

  gUpdates.clear();
  EXPECT_TRUE(RemoveClipboardFormatListener(first));
  // Two adds needed only one removal: adds are not counted.
  EXPECT_FALSE(RemoveClipboardFormatListener(first));
  ChangeClipboard("two");
  EXPECT_EQ(gUpdates, std::vector<HWND>{second});

  // A window that goes stops listening.
  gUpdates.clear();
  DestroyWindow(second);
  ChangeClipboard("three");
  EXPECT_TRUE(gUpdates.empty());
  EXPECT_FALSE(RemoveClipboardFormatListener(second));
  EXPECT_FALSE(AddClipboardFormatListener(second)) << "a dead handle";
}

} // namespace
