// The link control ("SysLink"): a text whose <a> parts are links. The parent hears of a click on a
// link (NM_CLICK) and of Enter while the control has the focus (NM_RETURN) through WM_NOTIFY
// with an NMLINK naming the link; the control opens nothing itself.
#include "WinCommonInternal.h"
#include "WinLink.h"

#include <QKeyEvent>
#include <QLabel>

#include <cstring>

namespace mdlt::win::detail {

namespace {

// One link of the markup, stored at the position its anchor number names. The address stays empty
// when the tag has no quoted href.
struct cLinkPart {
  std::string href, text;
};

std::string Escaped(const std::string &text)
{
  std::string out;
  for (char ch : text) {
    if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else if (ch == '&')
      out += "&amp;";
    else if (ch == '"')
      out += "&quot;";
    else
      out += ch;
  }
  return out;
}

// A widget holding the label (the window layer's treatment of static texts stays off it).
class cLinkLabel : public QWidget {
public:
  cLinkLabel(HWND h, QWidget *parent) : QWidget(parent), handle(h)
  {
    label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label must not take the focus: Enter is handled by the outer widget's keyPressEvent,
    // which needs the focus itself.
    label->setFocusPolicy(Qt::NoFocus);
    label->setOpenExternalLinks(false);
    label->setWordWrap(true);
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(label, &QLabel::linkActivated, this, [this](const QString &anchor) {
      bool number = false;
      // Anchors are "#0", "#1" and so on, so dropping the first character leaves the index into
      // links. An anchor without a number sends nothing.
      const int index = anchor.mid(1).toInt(&number);
      if (anchor.startsWith('#') && number)
        Notify(NM_CLICK, index);
    });
  }
  void resizeEvent(QResizeEvent *) override { label->setGeometry(rect()); }

  // Reads the control's text: links become anchors "#<index>", the rest shown as text.
  void SetMarkup(const std::string &text)
  {
    links.clear();
    std::string html;
    size_t at = 0;
    while (true) {
      const size_t open = text.find("<a", at);
      // A search that fails hands npos on to the next one, so one test of close covers a missing
      // tag, a missing bracket and a missing end tag.
      const size_t tagEnd = open == std::string::npos ? open : text.find('>', open);
      const size_t close = tagEnd == std::string::npos ? tagEnd : text.find("</a>", tagEnd);
      if (close == std::string::npos)
        break;
      html += Escaped(text.substr(at, open - at));
      const std::string tag = text.substr(open, tagEnd - open);
      cLinkPart part;
      if (const size_t href = tag.find("href=\""); href != std::string::npos) {
        const size_t end = tag.find('"', href + 6);
        // The 6 skips href, the equals sign and the opening quote. With href at 3 and the closing
        // quote at 10, one character is taken: 10 - 3 - 6. Without a closing quote the rest of the
        // tag is the address.
        part.href = tag.substr(href + 6, end == std::string::npos ? std::string::npos : end - href - 6);
      }
      part.text = text.substr(tagEnd + 1, close - tagEnd - 1);
      html += "<a href=\"#" + std::to_string(links.size()) + "\">" + Escaped(part.text) + "</a>";
      links.push_back(part);
      at = close + 4;
    }
    // Whatever follows the last complete link, an unclosed tag included, is shown as plain text.
    html += Escaped(text.substr(std::min(at, text.size())));
    label->setText(QString::fromStdString(html));
  }

  void Notify(UINT code, int index)
  {
    // Enter passes index 0, so this test also keeps a text without links from sending NM_RETURN.
    if (index < 0 || index >= static_cast<int>(links.size()))
      return;
    NMLINK link{};
    link.item.iLink = index;
    // The structure starts zeroed and the copy stops one byte short, so a longer address is cut
    // but still ends in a null.
    std::strncpy(link.item.szUrl, links[static_cast<size_t>(index)].href.c_str(), sizeof link.item.szUrl - 1);
    SendNotify(handle, code, &link.hdr);
  }

  void keyPressEvent(QKeyEvent *event) override
  {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      Notify(NM_RETURN, 0);
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }

  HWND handle;
  QLabel *label = nullptr;
  std::vector<cLinkPart> links;
};

LRESULT LinkProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto r = Record(h);
  auto *label = WidgetAs<cLinkLabel>(r);
  switch (message) {
  case WM_SETTEXT: {
    // The default handling goes first because the markup is then rebuilt from the record's text.
    const LRESULT done = DefWindowProc(h, message, wParam, lParam);
    if (label && r)
      label->SetMarkup(r->text);
    return done;
  }
  case WM_KEYDOWN:
    if (wParam == VK_RETURN && label) {
      label->Notify(NM_RETURN, 0);
      return 0;
    }
    return DefWindowProc(h, message, wParam, lParam);
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

QWidget *MakeLink(const cRecordPtr &r, QWidget *parent)
{
  auto *label = new cLinkLabel(r->handle, parent);
  label->SetMarkup(r->text);
  return label;
}

} // namespace

void RegisterLinkControl() { RegisterBuiltinClass(WC_LINK, LinkProc, cClassKind::Common, MakeLink); }

} // namespace mdlt::win::detail
