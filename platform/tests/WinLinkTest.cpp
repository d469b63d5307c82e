// The link control: its text read as links and plain text, a click on a link (NM_CLICK) and Enter
// (NM_RETURN) told to the parent with the link's index and address; plain text is never a link.
#include "WinLink.h"

#include "QtTestFixture.h"
#include "WinMessages.h"
#include "WinQt.h"
#include "WinWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mdlt::win;

namespace {

struct cNotice {
  UINT code;
  int id, link;
  std::string url;
};
std::vector<cNotice> gNotices;

LRESULT LinkHostProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_NOTIFY) {
    const auto *link = reinterpret_cast<const NMLINK *>(l);
    gNotices.push_back({link->hdr.code, static_cast<int>(w), link->item.iLink, link->item.szUrl});
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class LinkControl : public mdlt::testing::QtTestFixture {};

TEST_F(LinkControl, ClicksAndEnterNameTheLink)
{
  RegisterWindowClass("LinkHost", &LinkHostProc);
  HWND host = CreateWindowEx(0, "LinkHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100, nullptr, 0, nullptr);
  const std::string text = "See <a href=\"https://a.example/\">the site</a> or <a>help</a> & <b>more</b>";
  HWND link = CreateWindowEx(0, WC_LINK, text.c_str(), WS_CHILD | WS_VISIBLE, 4, 4, 280, 20, host, 1088, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(GetWindowTextString(link), text) << "the text stays as given";
  auto *label = WidgetOfWindow(link) ? WidgetOfWindow(link)->findChild<QLabel *>() : nullptr;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(),
            "See <a href=\"#0\">the site</a> or <a href=\"#1\">help</a> &amp; &lt;b&gt;more&lt;/b&gt;");

  gNotices.clear();
  emit label->linkActivated("#1");
  SendMessage(link, WM_KEYDOWN, VK_RETURN, 0);
  emit label->linkActivated("#7"); // no such link: nothing
  ASSERT_EQ(gNotices.size(), 2u);
  EXPECT_EQ(gNotices[0].code, NM_CLICK);
  EXPECT_EQ(gNotices[0].id, 1088);
  EXPECT_EQ(gNotices[0].link, 1);
  EXPECT_EQ(gNotices[0].url, "");
  EXPECT_EQ(gNotices[1].code, NM_RETURN);
  EXPECT_EQ(gNotices[1].link, 0);
  EXPECT_EQ(gNotices[1].url, "https://a.example/");

  SetWindowText(link, "no links");
  EXPECT_EQ(label->text().toStdString(), "no links");
  DestroyWindow(host);
}

} // namespace
