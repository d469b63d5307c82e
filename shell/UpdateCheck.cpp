/*
 * Fetches a configured web page, reads the latest and minimum version numbers and an optional
 * message from it, and tells the user whether a newer version exists. The check runs from the
 * stored address through a download on a worker thread to the page parsers, then to a replaceable
 * dialog presenter. Version numbers travel in two forms: packed hundredths, which also carry the
 * failure codes, and the page's own digits, which decide the comparison. Page text shown as rich
 * text is escaped except for plain web links, and a clicked link is checked again before it is
 * opened.
 */
#include "UpdateCheck.h"

#include "ChildProcess.h"
#include "HttpGet.h"
#include "MessageBoxes.h"
#include "MessageLoop.h"
#include "ProgressWait.h"
#include "StudioIcons.h"
#include "TraceOutput.h"
#include "WinQt.h"
#include "cRegistry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <thread>

namespace {

size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0)
{
  if (what.size() > text.size())
    return std::string_view::npos;
  // A start position too close to the end, or past it, runs no step and gives npos, so callers can
  // pass on a position without checking it.
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                  std::tolower(static_cast<unsigned char>(what[k])))
      ++k;
    if (k == what.size())
      return i;
  }
  return std::string_view::npos;
}

// The number at the start of `text` as atof reads it (blanks skipped, C locale, 0 when none).
double LeadingNumber(std::string_view text)
{
  // The process locale may use a decimal comma, under which "2.5" would read as 2; this private
  // locale, created once, keeps the point.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  // strtod_l needs a terminated string, which a view does not promise; the cap keeps the copy
  // small when a whole page follows.
  const std::string copy(text.substr(0, std::min<size_t>(text.size(), 64)));
  return strtod_l(copy.c_str(), nullptr, c);
}

// Hundredths of a version, or -1 when it is none.
int Hundredths(double version)
{
  // 655.35 is the highest version whose hundredths, 65535, fit the 16 bits that ParseVersionPage
  // gives each number.
  if (!std::isfinite(version) || version < 0 || version > 655.35)
    return -1;
  // Rounded, since 1.15 * 100 comes out just below 115 in floating point and a plain cast would
  // give 114.
  return static_cast<int>(std::lround(version * 100));
}

std::string Escaped(std::string_view text)
{
  std::string out;
  for (char ch : text) {
    switch (ch) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\n': out += "<br>"; break;
    default: out += ch;
    }
  }
  return out;
}

bool IsWebAddress(std::string_view target)
{
  // The scheme must stand at the very start. Blanks, quotes and angle brackets are refused because
  // the address is written into a quoted link attribute.
  return (FindNoCase(target, "https://") == 0 || FindNoCase(target, "http://") == 0) &&
         target.find_first_of(" \t\r\n\"'<>") == std::string_view::npos;
}

// Runs modally and returns once the dialog is closed. The dialog lives on the stack and its
// layouts hand it the ownership of the widgets created here, so none is deleted by hand.
void QtTaskDialog(const cTaskDialogRequest &request)
{
  QDialog dialog(request.owner ? mdlt::win::WidgetOfWindow(request.owner) : nullptr);
  dialog.setWindowTitle(QString::fromStdString(request.title));
  dialog.setWindowIcon(ProgramIcon());
  auto *layout = new QVBoxLayout(&dialog);
  auto *top = new QHBoxLayout;
  auto *icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto *main = new QLabel(QString::fromStdString(request.mainText));
  main->setTextFormat(Qt::PlainText);
  main->setWordWrap(true);
  QFont bigger = main->font();
  bigger.setPointSizeF(bigger.pointSizeF() * 1.2);
  main->setFont(bigger);
  top->addWidget(main, 1);
  layout->addLayout(top);
  QLabel *expanded = nullptr;
  QPushButton *more = nullptr;
  if (!request.expanded.empty()) {
    more = new QPushButton(QObject::tr("Show details"));
    more->setCheckable(true);
    layout->addWidget(more, 0, Qt::AlignLeft);
    expanded = new QLabel(QString::fromStdString(TaskDialogMarkup(request.expanded)));
    expanded->setTextFormat(Qt::RichText);
    expanded->setWordWrap(true);
    // Clicks arrive as linkActivated and go through OpenLink, which applies its own address test,
    // instead of being opened by Qt.
    expanded->setOpenExternalLinks(false);
    expanded->setTextInteractionFlags(Qt::TextBrowserInteraction);
    expanded->setVisible(false);
    QObject::connect(expanded, &QLabel::linkActivated, [](const QString &link) { OpenLink(link.toStdString()); });
    // The reference to the dialog stays valid because the toggle can only fire while exec below is
    // running.
    QObject::connect(more, &QPushButton::toggled, [expanded, more, &dialog](bool on) {
      expanded->setVisible(on);
      more->setText(on ? QObject::tr("Hide details") : QObject::tr("Show details"));
      dialog.adjustSize();
    });
    layout->addWidget(expanded);
  }
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  layout->addWidget(buttons);
  dialog.adjustSize();
  dialog.exec();
}

cTaskDialogPresenter &Presenter()
{
  // Created at first use, with the Qt dialog as the default.
  static cTaskDialogPresenter presenter = QtTaskDialog;
  return presenter;
}

// The host of an address, which the messages name.
std::string SiteOf(const std::string &address)
{
  // Takes what lies between "://" and the first port, path, query or fragment mark; an address
  // without "://" is returned whole.
  const size_t start = address.find("://");
  if (start == std::string::npos)
    return address;
  const size_t end = address.find_first_of("/:?#", start + 3);
  return address.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

} // namespace

// Packs the latest version's hundredths into the upper 16 bits and the minimum's into the lower:
// 2.5 and 1.75 give 250 * 65536 + 175 = 16384175. The result is 3 when either phrase is missing or
// a number is out of range. The message is appended to what the caller passed in, and before the
// range test, so it can be filled even when 3 is returned.
uint32_t ParseVersionPage(std::string_view page, std::string &message)
{
  if (const size_t zero = page.find('\0'); zero != std::string_view::npos)
    page = page.substr(0, zero);
  if (page.size() < 16)
    return 3;
  constexpr std::string_view kVersion = "Modelith version", kMinimum = "From min.";
  const size_t version = FindNoCase(page, kVersion);
  if (version == std::string_view::npos)
    return 3;
  const std::string_view after = page.substr(version + kVersion.size());
  const double latest = LeadingNumber(after);
  // Searched only behind the version phrase, so the page must give the two in this order.
  const size_t minimum = after.size() >= 9 ? FindNoCase(after, kMinimum) : std::string_view::npos;
  if (minimum == std::string_view::npos)
    return 3;
  const double least = LeadingNumber(after.substr(minimum + kMinimum.size()));
  if (page.size() > 10) {
    const size_t open = FindNoCase(page, "<!--message");
    if (open != std::string_view::npos) {
      const size_t from = open + 11;
      const size_t close = page.find("-->", from);
      if (close != std::string_view::npos)
        message.append(page.substr(from, close - from));
    }
  }
  const int high = Hundredths(latest), low = Hundredths(least);
  if (high < 0 || low < 0)
    return 3;
  return (static_cast<uint32_t>(high) << 16) | static_cast<uint32_t>(low);
}

std::string UpdatePageAddress()
{
  std::string address;
  RegReadStdString("UPDATE_PAGE", address);
  return address;
}

std::string UpdateCaFile()
{
  std::string file;
  RegReadStdString("UPDATE_CA_FILE", file);
  return file;
}

std::string LatestVersionText(std::string_view page)
{
  if (const size_t zero = page.find('\0'); zero != std::string_view::npos)
    page = page.substr(0, zero);
  constexpr std::string_view kVersion = "Modelith version";
  const size_t version = FindNoCase(page, kVersion);
  if (version == std::string_view::npos)
    return {};
  std::string_view after = page.substr(version + kVersion.size());
  while (!after.empty() && std::isspace(static_cast<unsigned char>(after.front())))
    after.remove_prefix(1);
  size_t end = 0;
  bool point = false;
  // Takes digits with at most one point, 32 characters at the longest. "3." gives "3", while ".5"
  // gives an empty text. Unlike the packed form this keeps every digit: "2.125" stays as it is
  // where the hundredths round to 213.
  while (end < after.size() && end < 32 &&
         (std::isdigit(static_cast<unsigned char>(after[end])) || (after[end] == '.' && !point))) {
    point = point || after[end] == '.';
    ++end;
  }
  std::string text(after.substr(0, end));
  if (!text.empty() && text.back() == '.')
    text.pop_back();
  return text.empty() || text.front() == '.' ? std::string() : text;
}

// Expects digits with at most one point, as LatestVersionText returns them. Against 250, "2.5" is
// equal and so not newer, while "2.505" is newer by its third fraction digit.
bool VersionTextNewer(std::string_view text, int runningHundredths)
{
  // Both as (whole part, fraction digits): the fractions compared digit by digit, padded with 0.
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Without leading zeros the longer whole part is the larger number, so "10" beats "9" by length
  // and equal lengths compare as text. No conversion means no overflow on long numbers.
  while (whole.size() > 1 && whole.front() == '0')
    whole.remove_prefix(1);
  char running[32];
  std::snprintf(running, sizeof running, "%d", runningHundredths / 100);
  const std::string_view runningWhole = running;
  if (whole.size() != runningWhole.size())
    return whole.size() > runningWhole.size();
  if (whole != runningWhole)
    return whole > runningWhole;
  char runningFraction[3] = {char('0' + runningHundredths % 100 / 10), char('0' + runningHundredths % 10), '\0'};
  // At least both running digits are compared, so "2" against 250 reads as 2.00 and is older.
  for (size_t i = 0; i < std::max<size_t>(fraction.size(), 2); ++i) {
    const char ours = i < 2 ? runningFraction[i] : '0';
    const char theirs = i < fraction.size() ? fraction[i] : '0';
    if (ours != theirs)
      return theirs > ours;
  }
  return false;
}

// Answers 0 when no usable address is set or the download fails, otherwise what ParseVersionPage
// gives, including its 3. An address that does not start with https is turned down before any
// request is made.
uint32_t FetchVersionInfo(std::string &message, std::string *latest)
{
  const std::string address = UpdatePageAddress();
  if (address.empty() || FindNoCase(address, "https://") != 0) {
    TracePrintf("update check: %s\n", address.empty() ? "no update page configured" : "the update page must be https");
    return 0;
  }
  cHttpGetOptions options;
  options.httpsOnly = true;
  options.caFile = UpdateCaFile();
  options.maxBytes = 1u << 20;
  options.totalTimeoutMs = 20000;
  std::atomic<bool> cancelled{false}, done{false};
  // Called from the download, while the flag is set on the waiting thread; hence the atomic.
  options.cancel = [&cancelled] { return cancelled.load(); };
  std::vector<uint8_t> page;
  std::string error;
  bool ok = false;
  // The download runs beside the user-interface thread, which stays live: a progress box offers
  // to cancel (Esc) when the page is slow.
  std::thread worker([&] {
    // The worker writes `ok`, `page` and `error` without a lock, so they may be read only after
    // the join. `done` is set last, once the result is complete.
    ok = HttpGet(address, page, true, options, &error);
    done = true;
  });
  if (!WaitWithProgress("Checking for updates...", [&done] { return done.load(); }))
    cancelled = true;
  // Needed after a cancel as well: the worker uses this function's locals, and destroying a thread
  // that is still joinable ends the program.
  worker.join();
  if (!ok) {
    TracePrintf("update check: %s: %s\n", address.c_str(), error.c_str());
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char *>(page.data()), page.size());
  // Set whenever the download succeeds, even if the page then fails to parse.
  if (latest)
    *latest = LatestVersionText(text);
  return ParseVersionPage(text, message);
}

// Walks from link to link, escaping the text between them and rebuilding each accepted link from
// its escaped address and label. Other markup therefore appears as literal text.
std::string TaskDialogMarkup(std::string_view text)
{
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = FindNoCase(text, "<a href=\"", at);
    if (open == std::string_view::npos)
      break;
    const size_t hrefStart = open + 9;
    const size_t hrefEnd = text.find('"', hrefStart);
    // Each search starts where the last one ended, and a failed one passes npos along, so the
    // single test below covers every unfinished link.
    const size_t tagEnd = hrefEnd == std::string_view::npos ? hrefEnd : text.find('>', hrefEnd);
    const size_t close = tagEnd == std::string_view::npos ? tagEnd : FindNoCase(text, "</a>", tagEnd);
    if (close == std::string_view::npos)
      break;
    const std::string_view href = text.substr(hrefStart, hrefEnd - hrefStart);
    const std::string_view label = text.substr(tagEnd + 1, close - tagEnd - 1);
    out += Escaped(text.substr(at, open - at));
    // Only blanks may follow the address inside the tag. A link with further attributes, or with
    // an address that is not a web address, is shown whole as escaped text.
    if (IsWebAddress(href) && text.substr(hrefEnd + 1, tagEnd - hrefEnd - 1).find_first_not_of(' ') == std::string_view::npos)
      out += "<a href=\"" + Escaped(href) + "\">" + Escaped(label) + "</a>";
    else
      out += Escaped(text.substr(open, close + 4 - open));
    at = close + 4;
  }
  // Also takes the rest after an unfinished link, since `at` still points before it.
  out += Escaped(text.substr(std::min(at, text.size())));
  return out;
}

bool OpenLink(const std::string &target)
{
  if (!IsWebAddress(target)) {
    TracePrintf("link refused: %s\n", target.c_str());
    return false;
  }
  return mdlt::OpenWithDesktop(target);
}

cTaskDialogPresenter SetTaskDialogPresenter(cTaskDialogPresenter presenter)
{
  cTaskDialogPresenter previous = std::move(Presenter());
  // An empty presenter brings back the Qt dialog, so there is always one to call; the returned one
  // lets the caller restore the earlier state.
  Presenter() = presenter ? std::move(presenter) : cTaskDialogPresenter(QtTaskDialog);
  return previous;
}

void ShowTaskDialogText(const std::string &message, const char *format, ...)
{
  char buffer[2048];
  va_list args;
  va_start(args, format);
  // Text beyond 2047 characters is cut. The message is passed on without formatting, so percent
  // signs in it stay as they are.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Presenter()({MessageLoopState().mainWindow, "Modelith Update Info", buffer, message});
}

void RunUpdateCheck()
{
  const std::string address = UpdatePageAddress();
  // Tested here first to give this case its own message, because FetchVersionInfo answers 0 for it
  // just as for a failed download.
  if (address.empty()) {
    myErrorMsg("%s", "No update page is configured (setting UPDATE_PAGE).");
    return;
  }
  std::string message, latest;
  const uint32_t result = FetchVersionInfo(message, &latest);
  const std::string site = SiteOf(address);
  // Covers both failure codes, 0 and 3. A latest version of 0.01 or more sets the upper half and
  // gives at least 65536.
  if (result <= 99) {
    myErrorMsg("Internet connection failed.\n\n%s", site.c_str());
    return;
  }
  const double running = kRunningVersion / 100.0;
  // Compared and shown as the page writes it: the hundredths above are rounded.
  if (!latest.empty() && VersionTextNewer(latest, kRunningVersion))
    ShowTaskDialogText(message, "This version %.2f is eligible to receive update to version %s.\nVisit %s to install the latest version.",
                       running, latest.c_str(), site.c_str());
  else
    ShowTaskDialogText(message, "Modelith version %.2f is up-to-date !", running);
}
