// Downloads against a loopback HTTPS server started here (a CA and a certificate for "localhost"
// made by openssl): bodies as curl reads them, refused statuses and redirects, a wrong host name,
// an untrusted certificate, a body above the cap and a stalled reply. The version page reader
// against a reference reader, the task dialog's markup of outside text, and the update command.
#include "HttpGet.h"
#include "UpdateCheck.h"

#include "ChildProcess.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps \r\n and zero bytes as they are on disk. A file that can't be opened gives an
// empty string, not an error, and Start() relies on that when the port file never appears.
std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a request made on the next line finds the whole content. An existing file is replaced,
// and the folder must already exist.
void WriteFile(const fs::path &path, const std::string &bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// The certificates, the server and its port, shared by every test of the file.
struct cServer {
  fs::path dir;
  std::unique_ptr<mdlt::cChildProcess> process;
  // Stays 0 until Start() has read a port from the server, so the fixtures test for a value above
  // 0 before they build any URL.
  int port = 0;
  // Reason for the last failed Start(), printed by the assertions in the fixtures' SetUp.
  std::string why;

  std::string Url(const std::string &path, const std::string &host = "localhost") const
  {
    return "https://" + host + ":" + std::to_string(port) + path;
  }
  std::string Ca() const { return (dir / "ca.pem").string(); }

  // Works in a fixed order: folders, certificate files, server process, then the wait for its
  // port. Each step needs the files of the one before, and a failing step leaves port at 0 and a
  // reason in why.
  bool Start()
  {
    dir = mdlt::testing::MakeTempDir("https-server");
    fs::create_directories(dir / "docs");
    WriteFile(dir / "ext.cnf", "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
    const std::string d = dir.string();
    // Makes the CA first, then a key and request for the server, and last the server certificate
    // signed by that CA. The && chain stops at the first failing command, so its exit status
    // becomes that of the whole script.
    const std::string script =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Modelith test CA' -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj /CN=localhost && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf";
    // The parentheses run the chain in a subshell, so that the redirection silences all of its
    // commands and not just the last.
    if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) {
      why = "openssl could not make the certificates";
      return false;
    }
    mdlt::ChildProcessOptions options;
    // The server is handed the path of a port file and picks up its pages from docs, so tests can
    // add or replace pages while it runs.
    options.arguments = {"python3", (fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "https_server.py").string(),
                         d + "/server.pem", d + "/server.key", d + "/port", d + "/docs"};
    options.output = mdlt::ChildStream::Null;
    process = std::make_unique<mdlt::cChildProcess>();
    if (!process->Start(options, &why))
      return false;
    // Polls for the port file at most 500 times with 10 ms between, about 5 seconds. If it never
    // appears, ReadFile gives an empty string, atoi turns that into 0, and the start counts as
    // failed.
    for (int i = 0; i < 500 && !fs::exists(dir / "port"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port = std::atoi(ReadFile(dir / "port").c_str());
    if (port <= 0)
      why = "the server did not start";
    return port > 0;
  }
};

// Built on the first call and kept until the program ends, so both fixtures share one server and
// one CA. Pages written to docs by one test therefore remain for later ones.
cServer &Server()
{
  static cServer server;
  return server;
}

class HttpGetTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The check on process leaves a server alone that
  // the other fixture has already started. After a failed openssl run process is still null and
  // the start is tried again; after a failed process start it is set, and port stays 0.
  static void SetUpTestSuite()
  {
    if (!Server().process)
      Server().Start();
  }
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against port 0.
  void SetUp() override { ASSERT_GT(Server().port, 0) << Server().why; }
  // Options that accept the test CA. Cases that need a limit begin from these, so that the
  // certificate can't be the cause of their failure.
  cHttpGetOptions Trusting() const
  {
    cHttpGetOptions options;
    options.caFile = Server().Ca();
    return options;
  }
};

TEST_F(HttpGetTest, BodiesAreTheBytesCurlReads)
{
  std::string bytes;
  // 7919 is odd, so the values run through all 256 bytes in every 256 steps, zero, \r and \n
  // included. A reader that stopped at a zero or converted line ends would give a different body.
  for (int i = 0; i < 70000; ++i)
    bytes += static_cast<char>((i * 7919) % 256);
  bytes += "\r\n\0end";
  WriteFile(Server().dir / "docs" / "page", bytes);
  std::vector<uint8_t> body;
  std::string error;
  ASSERT_TRUE(HttpGet(Server().Url("/file/page"), body, false, Trusting(), &error)) << error;
  const fs::path curlCopy = Server().dir / "curl.out";
  // curl is the independent reader: same URL, same CA, written to a file so that no shell or pipe
  // touches the bytes.
  const std::string command = "curl -s --cacert '" + Server().Ca() + "' -o '" + curlCopy.string() + "' '" +
                              Server().Url("/file/page") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(std::string(body.begin(), body.end()), ReadFile(curlCopy));
  EXPECT_EQ(body.size(), bytes.size());

  // With the zero: one byte more, appended after what was there.
  std::vector<uint8_t> text = {'>'};
  ASSERT_TRUE(HttpGet(Server().Url("/file/page"), text, true, Trusting(), &error)) << error;
  // The two extra bytes are the '>' that was in the vector before the call and the zero added
  // after the body.
  ASSERT_EQ(text.size(), bytes.size() + 2);
  EXPECT_EQ(text.front(), '>');
  EXPECT_EQ(text.back(), 0);
}

TEST_F(HttpGetTest, FailuresLeaveTheVectorAsItWas)
{
  struct cCase {
    const char *what;
    std::string url;
    cHttpGetOptions options;
  };
  cHttpGetOptions trusting = Trusting();
  cHttpGetOptions untrusted;
  cHttpGetOptions capped = Trusting();
  // 1 << 20 is 1048576 bytes.
  capped.maxBytes = 1 << 20;
  cHttpGetOptions quick = Trusting();
  quick.totalTimeoutMs = 400;
  cHttpGetOptions cancelling = Trusting();
  // Asks to cancel whenever it is called. It is paired with the stalled reply, which can't
  // complete before the request to cancel is seen.
  cancelling.cancel = [] { return true; };
  cHttpGetOptions httpsOnly = Trusting();
  httpsOnly.httpsOnly = true;
  const cCase cases[] = {
      {"301", Server().Url("/moved"), trusting},
      {"302", Server().Url("/found"), trusting},
      {"404", Server().Url("/missing"), trusting},
      {"host name not in the certificate", Server().Url("/file/page", "127.0.0.1"), trusting},
      {"untrusted certificate", Server().Url("/file/page"), untrusted},
      {"body above the cap", Server().Url("/big"), capped},
      {"stalled reply", Server().Url("/stall"), quick},
      {"cancelled", Server().Url("/stall"), cancelling},
      {"plain http refused", "http://localhost:" + std::to_string(Server().port) + "/file/page", httpsOnly},
      {"not a web address", "file:///etc/hostname", trusting},
  };
  // The page has to exist, also when this test runs alone: otherwise the host name and certificate
  // cases could fail because of a missing file and prove nothing.
  WriteFile(Server().dir / "docs" / "page", "content");
  for (const cCase &c : cases) {
    // A vector with content, and the closing zero requested, show that a failure adds neither part
    // of a body nor the zero, and doesn't clear what was there.
    std::vector<uint8_t> body = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(HttpGet(c.url, body, true, c.options, &error)) << c.what;
    EXPECT_EQ(body, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A reply that stalls is ended by the speed limit long before the whole transfer's time: curl
// says it timed out (had the server closed first, the body would have been short instead).
TEST_F(HttpGetTest, ASlowReplyEndsAtTheSpeedLimit)
{
  cHttpGetOptions slow = Trusting();
  // 120000 ms against a speed window of 1 second: the speed limit is the first of the two to run
  // out.
  slow.totalTimeoutMs = 120000;
  slow.lowSpeedBytes = 1024;
  slow.lowSpeedSeconds = 1;
  std::vector<uint8_t> body;
  std::string error;
  EXPECT_FALSE(HttpGet(Server().Url("/stall"), body, false, slow, &error));
  EXPECT_EQ(error, "Timeout was reached");
  EXPECT_TRUE(body.empty());
}

// ---- version pages ---------------------------------------------------------------------------

std::string Escape(const std::string &page)
{
  std::string out;
  // As Python's unicode_escape writes it.
  for (char ch : page) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, and would be
    // compared and printed wrongly.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\n')
      out += "\\n";
    else if (ch == '\t')
      out += "\\t";
    else if (ch == '\r')
      out += "\\r";
    else if (ch == '\\')
      out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += ch;
  }
  return out;
}

// Sends all pages to the Python reader in one go and expects one line back for each, in the same
// order: the numeric result, a space and the escaped message. The pages cover letter case, missing
// markers, an unclosed message and odd numbers. 655.35 and 655.36 sit on either side of 65535, the
// largest hundredths value that fits in 16 bits.
TEST(VersionPage, ReadsAsTheReferenceReader)
{
  const std::vector<std::string> pages = {
      "<p>Modelith version 90.05</p> <p>From min. 80.00</p>",
      "<p>Modelith version 90.01</p> <p>From min. 80.00</p>",
      "<p>Modelith version 90.05</p> <p>nothing more here</p>",
      "MODELITH VERSION 90.02 from MIN. 80.07 <!--message Visit <a href=\"https://example.org/\">us</a>-->",
      "Modelith version 90.05 From min. 80.00 <!--message never closed",
      "Modelith version 99999 From min. 80.00",
      "Modelith version nan From min. 80.00",
      "Modelith version 90.00 From min. inf",
      "Modelith version -1 From min. 80.00",
      "Modelith version 655.35 From min. 655.35",
      "Modelith version 655.36 From min. 1",
      "short",
      "Modelith version",
      "Modelith version 1 From",
      "Modelith version 90.05 From min. 80.00\nline two\x01<!--message a\nb-->",
      "Modelith version 90.05 From min. 80.00\0<!--message hidden-->",
      "xx <!--message first--> Modelith version 1.5e1 From min. .5",
  };
  const fs::path dir = mdlt::testing::MakeTempDir("version-pages");
  std::string input;
  for (const std::string &page : pages)
    input += Escape(page) + "\n";
  mdlt::ChildProcessOptions options;
  options.arguments = {"python3", (fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "version_reference.py").string()};
  options.input = options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess reference;
  std::string output, errors;
  ASSERT_TRUE(reference.Start(options)) << "python3 is needed (tools/deps.sh installs it)";
  ASSERT_TRUE(reference.Communicate(input, &output, &errors, 20000)) << errors;
  std::istringstream lines(output);
  for (const std::string &page : pages) {
    std::string line;
    // Too few lines means the reference stopped early, so its error output is shown and the loop
    // ends.
    ASSERT_TRUE(std::getline(lines, line)) << errors;
    // Declared inside the loop so that a message from one page can't carry over to the next.
    std::string message;
    const uint32_t result = ParseVersionPage(page, message);
    const std::string ours = std::to_string(result) + " " + Escape(message);
    EXPECT_EQ(ours, line) << Escape(page);
  }
}

TEST(VersionPage, TheCasesOfTheUpdateCommand)
{
  std::string message;
  // The result packs hundredths: the latest version in the upper 16 bits, the minimum in the
  // lower. 90.05 gives 9005 and 80.00 gives 8000, together 590159680.
  EXPECT_EQ(ParseVersionPage("<p>Modelith version 90.05</p> <p>From min. 80.00</p>", message), (9005u << 16) | 8000u);
  EXPECT_EQ(ParseVersionPage("Modelith version 90.02 From min. 80.07", message), (9002u << 16) | 8007u)
      << "80.07 x 100 is 8006.999...: rounded, not cut";
  // 99999 would be 9999900 hundredths, far above 65535, so the page is refused with 3 instead of a
  // packed pair.
  EXPECT_EQ(ParseVersionPage("Modelith version 99999 From min. 80.00", message), 3u) << "no spill into the minimum";
  EXPECT_EQ(ParseVersionPage("Modelith version nan From min. 80.00", message), 3u);
  // The same string went through all the calls above, so this covers each of those pages without a
  // message.
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(ParseVersionPage("Modelith version 90.05 From min. 80.00 <!--message text-->", message),
            (9005u << 16) | 8000u);
  // The text after the marker is kept as it stands, with its leading space.
  EXPECT_EQ(message, " text");
}

// 90.019 was offered as "update to 90.02": the rounded hundredths were compared and shown.
TEST(VersionPage, TheLatestVersionIsReadAndComparedExactly)
{
  EXPECT_EQ(LatestVersionText("<p>Modelith version 90.019</p> From min. 80.00"), "90.019");
  EXPECT_EQ(LatestVersionText("MODELITH VERSION  91 from min. 1"), "91");
  EXPECT_EQ(LatestVersionText("Modelith version nan From min. 1"), "");
  EXPECT_EQ(LatestVersionText("no marker"), "");
  struct Case {
    const char *latest;
    int running;
    bool newer;
  };
  // The running version is in hundredths, 9001 for 90.01, while the latest is decimal text. 90.019
  // is above 90.01 but below 90.02; 90.010 equals 90.01, while 90.0101 is above it; 90.1 means
  // 90.10. 100.00 and 089.99 show that whole parts compare by value, not character by character.
  for (const Case &c : {Case{"90.019", 9001, true}, Case{"90.019", 9002, false}, Case{"90.01", 9001, false},
                        Case{"90.010", 9001, false}, Case{"90.0101", 9001, true}, Case{"90.1", 9001, true},
                        Case{"90", 9001, false}, Case{"100.00", 9001, true}, Case{"089.99", 9001, false},
                        Case{"90.009", 9001, false}})
    EXPECT_EQ(VersionTextNewer(c.latest, c.running), c.newer) << c.latest << " against " << c.running;
}

// ---- outside text in the task dialog ---------------------------------------------------------

TEST(TaskDialogMarkup, OnlyWebLinksStayLinks)
{
  // A link survives only as a plain http or https href, without other attributes and with its
  // closing tag. Everything else is escaped, including tags inside a kept link, and a newline
  // becomes <br>.
  const std::pair<std::string, std::string> cases[] = {
      {"plain & <b>bold</b>", "plain &amp; &lt;b&gt;bold&lt;/b&gt;"},
      {"see <a href=\"https://example.org/x?a=1\">the site</a>.",
       "see <a href=\"https://example.org/x?a=1\">the site</a>."},
      {"<a href=\"javascript:alert(1)\">x</a>", "&lt;a href=&quot;javascript:alert(1)&quot;&gt;x&lt;/a&gt;"},
      {"<a href=\"file:///etc/passwd\">x</a>", "&lt;a href=&quot;file:///etc/passwd&quot;&gt;x&lt;/a&gt;"},
      {"<a href=\"https://a.org/\" onclick=\"x()\">y</a>",
       "&lt;a href=&quot;https://a.org/&quot; onclick=&quot;x()&quot;&gt;y&lt;/a&gt;"},
      {"<a href=\"https://a.org/\"><img src=x></a>", "<a href=\"https://a.org/\">&lt;img src=x&gt;</a>"},
      {"<script>x</script><a href=\"http://b.org/\">b", "&lt;script&gt;x&lt;/script&gt;&lt;a href=&quot;http://b.org/&quot;&gt;b"},
      {"line\nbreak", "line<br>break"},
  };
  for (const auto &[text, markup] : cases)
    EXPECT_EQ(TaskDialogMarkup(text), markup) << text;
  // Refused are a scheme other than the web, a space with an option after the address, and a
  // leading dash. Only refusals are tried, so the test opens no browser.
  EXPECT_FALSE(OpenLink("file:///etc/passwd"));
  EXPECT_FALSE(OpenLink("https://a.org/ --new-window"));
  EXPECT_FALSE(OpenLink("-https://a.org/"));
}

// ---- the update command ----------------------------------------------------------------------

class UpdateCommand : public mdlt::testing::QtTestFixture {
protected:
  // The order matters: the store must be in use before the first RegWriteString, so that the
  // setting lands in the temporary file. Dialogs are collected in shown instead of appearing, and
  // the message box log is emptied because it outlives a single test.
  void SetUp() override
  {
    if (!Server().process)
      Server().Start();
    ASSERT_GT(Server().port, 0) << Server().why;
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("update-settings") / "settings.reg");
    Registry.UseStore(store.get());
    RegWriteString("UPDATE_CA_FILE", Server().Ca());
    SetTaskDialogPresenter([this](const cTaskDialogRequest &request) { shown.push_back(request); });
    mdlt::ClearMessageBoxLog();
  }
  // The presenter captures this and the registry holds a bare pointer to store, so both are
  // detached here, before the fixture and its members are destroyed.
  void TearDown() override
  {
    SetTaskDialogPresenter({});
    Registry.UseStore(nullptr);
  }
  // Gives an empty string when no box was logged, so a search for the expected text fails in the
  // normal way.
  std::string LastBox()
  {
    const auto log = mdlt::MessageBoxLog();
    return log.empty() ? std::string() : log.back().request.text;
  }
  std::unique_ptr<mdlt::cSettingsStore> store;
  std::vector<cTaskDialogRequest> shown;
};

TEST_F(UpdateCommand, NewerUpToDateAndFailedPages)
{
  WriteFile(Server().dir / "docs" / "newer",
            "<p>Modelith version 90.05</p><p>From min. 80.00</p><!--message Notes: <a href=\"https://example.org/\">here</a>-->");
  WriteFile(Server().dir / "docs" / "same", "<p>Modelith version 90.01</p><p>From min. 80.00</p>");
  WriteFile(Server().dir / "docs" / "between", "<p>Modelith version 90.019</p><p>From min. 80.00</p>");
  WriteFile(Server().dir / "docs" / "nomin", "<p>Modelith version 90.05</p><p>nothing else at all</p>");

  RegWriteString("UPDATE_PAGE", Server().Url("/file/newer"));
  RunUpdateCheck();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Modelith Update Info");
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // text is left open.
  EXPECT_EQ(shown[0].mainText.rfind("This version 90.01 is eligible to receive update to version 90.05.\n", 0), 0u)
      << shown[0].mainText;
  EXPECT_EQ(shown[0].expanded, " Notes: <a href=\"https://example.org/\">here</a>");

  RegWriteString("UPDATE_PAGE", Server().Url("/file/same"));
  RunUpdateCheck();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].mainText, "Modelith version 90.01 is up-to-date !");

  // 90.019 rounds to 90.02, yet the dialog must show the page's own digits.
  RegWriteString("UPDATE_PAGE", Server().Url("/file/between"));
  RunUpdateCheck();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].mainText.rfind("This version 90.01 is eligible to receive update to version 90.019.\n", 0), 0u)
      << shown[2].mainText;
  // Takes the count back to 2, the number the loop below expects to stay unchanged when no dialog
  // is shown.
  shown.pop_back();

  // Three ways to fail: a page without a minimum version, a redirect, and a plain http address.
  // All end in the same message box and none in a dialog.
  for (const std::string &page : {Server().Url("/file/nomin"), Server().Url("/moved"),
                                  "http://localhost:" + std::to_string(Server().port) + "/file/same"}) {
    // Emptied on each round, so that a box from the previous page can't satisfy the check.
    mdlt::ClearMessageBoxLog();
    RegWriteString("UPDATE_PAGE", page);
    RunUpdateCheck();
    EXPECT_EQ(shown.size(), 2u) << page;
    EXPECT_NE(LastBox().find("Internet connection failed."), std::string::npos) << page;
  }
  mdlt::ClearMessageBoxLog();
  // With the setting gone there is no address to ask, which has its own message, apart from a
  // failed connection.
  RegDeleteValue("UPDATE_PAGE");
  RunUpdateCheck();
  EXPECT_NE(LastBox().find("No update page"), std::string::npos);
}

} // namespace
