// The note pages' stand-in is a page window of the page family: it answers the page window's
// requests (its kind, the scale, its information text as a document) and writes no record.
#include "BlankPage.h"

#include "CIniString.h"
#include "PageRequests.h"
#include "QtTestFixture.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace mdlt::win;

class BlankPage : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterWindowClass("BlankPageDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "BlankPageDesk", "desk", WS_POPUP, 0, 0, 200, 100, nullptr, 0, nullptr);
    ASSERT_NE(page.CreatePageWindow(desk), nullptr);
  }
  void TearDown() override
  {
    if (page.hWnd)
      DestroyWindow(page.hWnd);
    DestroyWindow(desk);
  }
  HWND desk = nullptr;
  cBlankPage page{kPageKindNote};
};

TEST_F(BlankPage, AnswersThePageWindowsRequests)
{
  EXPECT_EQ(SendPageRequest(page.hWnd, 4), kPageKindNote);
  EXPECT_EQ(static_cast<uint32_t>(SendPageRequest(page.hWnd, 22)), std::bit_cast<uint32_t>(1.0f));
  page.SetInfoText("[Info]\r\nA=1");
  cPageRequest request;
  ASSERT_EQ(SendPageRequest(page.hWnd, 24, request), -1);
  ASSERT_NE(request.document, nullptr);
  EXPECT_EQ(SendPageRequest(page.hWnd, 24), 0) << "one document at a time";
  request.document->SetSection("Info");
  request.document->WritePrivateProfileString("Author", "Ann");
  request.document.reset(); // writes itself back
  EXPECT_EQ(page.InfoText(), "[Info]\r\nAuthor=Ann\r\nA=1");
  EXPECT_FALSE(page.InfoInUse());
}

} // namespace
