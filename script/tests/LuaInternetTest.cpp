// The internet functions against loopback servers started here: the shell's download test server
// (plain and over TLS with a CA made by openssl), pyftpdlib's FTP server, scripts signed by
// minisign; the signature and key reader; the FTP listing and its local match.
#include "LuaInternet.h"

#include "ChildProcess.h"
#include "MinisignCheck.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using mdlt::testing::ReadFileBytes;

using mdlt::testing::WriteFileBytes;

bool Shell(const std::string &command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// Waits for a file a server writes (its port), 10 s at most.
int ReadPort(const fs::path &file)
{
  for (int i = 0; i < 1000 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::atoi(ReadFileBytes(file).c_str());
}

// Every server, the certificates and two minisign keys, made once per test program.
struct cServers {
  fs::path dir;
  std::unique_ptr<mdlt::cChildProcess> http, https, ftp;
  int httpPort = 0, httpsPort = 0, ftpPort = 0;
  std::string why;

  std::string Http(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(httpPort) + path; }
  std::string Https(const std::string &path, const std::string &host = "localhost") const
  {
    return "https://" + host + ":" + std::to_string(httpsPort) + path;
  }
  fs::path Docs() const { return dir / "docs"; }

  bool StartServer(std::unique_ptr<mdlt::cChildProcess> &process, std::vector<std::string> arguments,
                   const fs::path &portFile, int &port)
  {
    mdlt::ChildProcessOptions options;
    options.arguments = std::move(arguments);
    options.output = mdlt::ChildStream::Null;
    process = std::make_unique<mdlt::cChildProcess>();
    if (!process->Start(options, &why))
      return false;
    port = ReadPort(portFile);
    if (port <= 0)
      why = "a server did not start: " + options.arguments[1];
    return port > 0;
  }

  bool Start()
  {
    dir = mdlt::testing::MakeTempDir("inet");
    fs::create_directories(Docs());
    fs::create_directories(dir / "ftp" / "sub");
    const std::string d = dir.string();
    WriteFileBytes(dir / "ext.cnf", "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
    if (!Shell("cd '" + d + "' && "
               "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
               "-days 2 -subj '/CN=Modelith test CA' -addext basicConstraints=critical,CA:TRUE "
               "-addext keyUsage=critical,keyCertSign,cRLSign && "
               "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
               "-subj /CN=localhost && "
               "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
               "-extfile ext.cnf")) {
      why = "openssl could not make the certificates (tools/deps.sh installs it)";
      return false;
    }
    if (!Shell("cd '" + d + "' && minisign -G -W -p key.pub -s key.sec && minisign -G -W -p other.pub -s other.sec")) {
      why = "minisign could not make the keys (tools/deps.sh installs it)";
      return false;
    }
    for (const char *name : {"b.txt", "a.txt", "c.txt", "notes.md"})
      WriteFileBytes(dir / "ftp" / name, name);
    WriteFileBytes(dir / "ftp" / "sub" / "deep.txt", "deep");
    const std::string source = MDLT_SCRIPT_TEST_DIR;
    // The download tests' server of the shell (plain with "-" for its certificate).
    const std::string web = (fs::path(MDLT_SCRIPT_TEST_DIR) / ".." / ".." / "shell" / "tests" / "https_server.py").string();
    return StartServer(http, {"python3", web, "-", "-", d + "/http-port", d + "/docs"}, dir / "http-port", httpPort) &&
           StartServer(https, {"python3", web, d + "/server.pem", d + "/server.key", d + "/https-port", d + "/docs"},
                       dir / "https-port", httpsPort) &&
           StartServer(ftp, {"/usr/bin/python3", source + "/ftp_server.py", d + "/ftp-port", d + "/ftp", "alice", "s3cret"},
                       dir / "ftp-port", ftpPort);
  }

  // Publishes a script under docs/<name>, signed with `key` ("" leaves it unsigned).
  void Publish(const std::string &name, const std::string &text, const std::string &key = "key")
  {
    WriteFileBytes(Docs() / name, text);
    fs::remove(Docs() / (name + ".minisig"));
    if (!key.empty()) {
      EXPECT_TRUE(Shell("minisign -S -s '" + (dir / (key + ".sec")).string() + "' -m '" + (Docs() / name).string() +
                        "' -x '" + (Docs() / (name + ".minisig")).string() + "'"));
    }
  }
};

cServers &Servers()
{
  static cServers servers;
  return servers;
}

class LuaInternet : public ScriptFixture {
protected:
  static void SetUpTestSuite()
  {
    if (!Servers().http)
      Servers().Start();
  }
  void SetUp() override
  {
    ASSERT_GT(Servers().ftpPort, 0) << Servers().why;
    ScriptFixture::SetUp();
    config.scriptBase1 = Servers().Http("/file");
    config.scriptBase2 = Servers().Https("/file");
    config.caFile = (Servers().dir / "ca.pem").string();
    config.scriptKey = Servers().dir / "key.pub";
    config.ftpPort = Servers().ftpPort;
    config.maxBodyBytes = 2u << 20;
    LuaOpenInternetToolsWith(lua.State(), &config);
  }
  std::string Results(const std::string &expression) { return EvalResults(lua.State(), expression); }
  cInternetConfig config;
};

} // namespace

TEST_F(LuaInternet, ReadInternetFileAnswersTheBodyOf200Only)
{
  WriteFileBytes(Servers().Docs() / "abc", "abc");
  struct cCase {
    std::string call;
    std::string expected;
  };
  const std::vector<cCase> cases = {
      {"#tools.ReadInternetFile('" + Servers().Http("/file/abc") + "')", "4"},
      {"tools.ReadInternetFile('" + Servers().Http("/file/abc") + "'):byte(4)", "0"},
      {"tools.ReadInternetFile('" + Servers().Http("/file/abc") + "', false)", "abc"},
      {"tools.ReadInternetFile('" + Servers().Http("/file/abc") + "', nil)", "abc"},
      {"tools.ReadInternetFile('" + Servers().Http("/file/nothing") + "')", "nil"},  // 404
      {"tools.ReadInternetFile('" + Servers().Http("/moved") + "')", "nil"},         // no redirects
      {"tools.ReadInternetFile('" + Servers().Http("/endless") + "')", "nil"},       // over the cap
      {"tools.ReadInternetFile('" + Servers().Https("/file/abc") + "', false)", "abc"},
      {"tools.ReadInternetFile('" + Servers().Https("/file/abc", "127.0.0.1") + "')", "nil"}, // wrong host
      {"tools.ReadInternetFile('ftp://127.0.0.1:" + std::to_string(Servers().ftpPort) + "/a.txt')", "nil"},
      {"tools.ReadInternetFile('file:///etc/hostname')", "nil"},
      {"tools.ReadInternetFile('http://127.0.0.1:1/')", "nil"}, // nobody there
  };
  for (const cCase &c : cases)
    EXPECT_EQ(Results(c.call), c.expected) << c.call;
  // A certificate of a CA that is not trusted (the system's CAs only).
  config.caFile.clear();
  EXPECT_EQ(Results("tools.ReadInternetFile('" + Servers().Https("/file/abc") + "')"), "nil");
  EXPECT_EQ(Results("pcall(tools.ReadInternetFile)"),
            "false bad argument #1 to 'tools.ReadInternetFile' (string expected, got no value)");
}

TEST_F(LuaInternet, CtrlCStopsATransferThatGetsNoAnswer)
{
  fs::remove(Servers().Docs() / "silent-hit");
  std::thread interrupter([] {
    for (int i = 0; i < 2000 && !fs::exists(Servers().Docs() / "silent-hit"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::raise(SIGINT);
  });
  const std::string answer = Results("tools.ReadInternetFile('" + Servers().Http("/silent") + "')");
  interrupter.join();
  EXPECT_NE(answer.find("interrupted!"), std::string::npos) << answer;
}

TEST_F(LuaInternet, DoInternetFileRunsOnlyScriptsSignedWithTheKey)
{
  Servers().Publish("good.lua", "ranGood = (ranGood or 0) + 1");
  Servers().Publish("altered.lua", "ranAltered = true");
  WriteFileBytes(Servers().Docs() / "altered.lua", "ranAltered = true -- and more");
  Servers().Publish("unsigned.lua", "ranUnsigned = true", "");
  Servers().Publish("other.lua", "ranOther = true", "other");
  Servers().Publish("failing.lua", "error('from the server')");
  // A script signed as itself, served under another name with its signature: refused.
  Servers().Publish("renamed-from.lua", "ranRenamed = true");
  fs::copy_file(Servers().Docs() / "renamed-from.lua", Servers().Docs() / "renamed.lua", fs::copy_options::overwrite_existing);
  fs::copy_file(Servers().Docs() / "renamed-from.lua.minisig", Servers().Docs() / "renamed.lua.minisig",
                fs::copy_options::overwrite_existing);
  // Bytes after a zero byte do not run; the signature covers exactly what runs.
  Servers().Publish("zero.lua", std::string("ranZero = true"));
  WriteFileBytes(Servers().Docs() / "zero.lua", std::string("ranZero = true\0ranTail = true", 29));
  struct cCase {
    const char *name;
    const char *result;
    const char *check; // a global the script sets
    const char *value;
  };
  const cCase cases[] = {
      {"/good.lua", "true", "ranGood", "1"},
      {"/altered.lua", "false", "ranAltered", "nil"},
      {"/unsigned.lua", "false", "ranUnsigned", "nil"},
      {"/other.lua", "false", "ranOther", "nil"},
      {"/zero.lua", "true", "ranZero and ranTail", "nil"},
      {"/renamed.lua", "false", "ranRenamed", "nil"},
      {"/missing.lua", "false", "ranGood", "1"},
      {"@127.0.0.2/good.lua", "false", "ranGood", "1"}, // a name never changes the server
      {"good.lua", "false", "ranGood", "1"},
  };
  for (const cCase &c : cases) {
    EXPECT_EQ(Results(std::string("tools.DoInternetFile('") + c.name + "')"), c.result) << c.name;
    EXPECT_EQ(Results(c.check), c.value) << c.name;
  }
  LuaClearLastError();
  EXPECT_EQ(Results("tools.DoInternetFile('/failing.lua')"), "false");
  EXPECT_NE(LuaLastError().find("from the server"), std::string::npos) << LuaLastError();

  // The first server answers 404: the second one's script runs.
  config.scriptBase1 = Servers().Http("/nothing-here");
  EXPECT_EQ(Results("tools.DoInternetFile('/good.lua'), ranGood"), "true 2");
  // No key, no servers: nothing runs.
  config.scriptKey = Servers().dir / "no-such.pub";
  EXPECT_EQ(Results("tools.DoInternetFile('/good.lua'), ranGood"), "false 2");
  config.scriptKey = Servers().dir / "key.pub";
  config.scriptBase1.clear();
  config.scriptBase2.clear();
  EXPECT_EQ(Results("tools.DoInternetFile('/good.lua'), ranGood"), "false 2");
}

TEST_F(LuaInternet, FindInternetFilesListsMatchesInTheServersOrder)
{
  const std::string call = "tools.FindInternetFiles('127.0.0.1', 'alice', ";
  const auto list = [&](const std::string &password, const std::string &pattern) {
    return Results("(function() local t = " + call + "'" + password + "', '" + pattern +
                   "') if not t then return 'nil' end return table.concat(t, ',') end)()");
  };
  // The test server lists names in reverse order: they come back in the server's order.
  EXPECT_EQ(list("s3cret", "*.txt"), "c.txt,b.txt,a.txt");
  EXPECT_EQ(list("s3cret", "[ab].txt"), "b.txt,a.txt");
  EXPECT_EQ(list("s3cret", "sub/*.txt"), "deep.txt");
  EXPECT_EQ(list("s3cret", "*.none"), "nil");
  EXPECT_EQ(list("wrong", "*.txt"), "nil");
  EXPECT_EQ(Results("tools.FindInternetFiles('127.0.0.1/x', 'alice', 's3cret', '*')"), "nil");
  EXPECT_EQ(Results("tools.FindInternetFiles('user@127.0.0.1', 'alice', 's3cret', '*')"), "nil");
  EXPECT_EQ(Results("pcall(tools.FindInternetFiles, '127.0.0.1', 'alice', {}, '*')"),
            "false bad argument #3 to 'tools.FindInternetFiles' (string expected, got table)");
}

TEST_F(LuaInternet, ThePasswordIsNeverTraced)
{
  cTraceCapture trace;
  EXPECT_EQ(Results("tools.FindInternetFiles('127.0.0.1', 'alice', 'Pa55-Secret', '*.txt')"), "nil");
  EXPECT_EQ(Results("tools.FindInternetFiles('127.0.0.1', 'alice', 'Pa55-Secret', '*.none')"), "nil");
  EXPECT_EQ(trace.Text().find("Pa55-Secret"), std::string::npos) << trace.Text();
  EXPECT_NE(trace.Text().find("FindInternetFiles"), std::string::npos) << "the failure is traced";
}

// A failed download is traced by its host and path: a user, password or query in the address
// stays out of the trace.
TEST_F(LuaInternet, AFailedDownloadTracesNoCredentialsOrQuery)
{
  cTraceCapture trace;
  EXPECT_EQ(Results("tools.ReadInternetFile('http://bob:Pa55-Secret@127.0.0.1:1/missing?token=T0ken-42')"), "nil");
  EXPECT_EQ(trace.Text().find("Pa55-Secret"), std::string::npos) << trace.Text();
  EXPECT_EQ(trace.Text().find("T0ken-42"), std::string::npos) << trace.Text();
  EXPECT_NE(trace.Text().find("http://127.0.0.1:1/missing"), std::string::npos) << trace.Text();
}

TEST(InternetSettings, ScriptServersAreEmptyAndTheKeyComesFromThePluginFolder)
{
  const cInternetConfig config = InternetConfigFromSettings();
  EXPECT_EQ(config.scriptBase1, "");
  EXPECT_EQ(config.scriptBase2, "");
  EXPECT_EQ(config.scriptKey.filename(), "scripts.pub");
  EXPECT_EQ(config.scriptKey.parent_path().filename(), "keys");
  EXPECT_EQ(config.ftpPort, 21);
  EXPECT_EQ(config.maxBodyBytes, 64u << 20);
  EXPECT_EQ(config.maxScriptBytes, 1u << 20);
}

// ------------------------------------------------------------------------------------------------
// The readers

TEST(MinisignCheck, SignaturesOfBothModesCheckAndAnyChangeFails)
{
  const fs::path dir = mdlt::testing::MakeTempDir("minisign");
  const std::string d = dir.string();
  WriteFileBytes(dir / "data", "print('signed')\n");
  ASSERT_TRUE(Shell("cd '" + d + "' && minisign -G -W -p k.pub -s k.sec && minisign -S -s k.sec -m data -x hashed.sig && "
                    "minisign -S -l -s k.sec -m data -x legacy.sig -t 'built today'"))
      << "minisign is needed (tools/deps.sh installs it)";
  cMinisignKey key;
  ASSERT_TRUE(ReadMinisignKey(ReadFileBytes(dir / "k.pub"), key));
  const std::string data = ReadFileBytes(dir / "data");
  for (const char *file : {"hashed.sig", "legacy.sig"}) {
    cMinisignSignature signature;
    const std::string text = ReadFileBytes(dir / file);
    ASSERT_TRUE(ReadMinisignSignature(text, signature)) << file;
    EXPECT_EQ(signature.prehashed, std::string(file) == "hashed.sig");
    std::string why;
    EXPECT_TRUE(MinisignVerify(key, signature, reinterpret_cast<const uint8_t *>(data.data()), data.size(), &why))
        << file << ": " << why;
    std::string changed = data;
    changed.back() = ' ';
    EXPECT_FALSE(MinisignVerify(key, signature, reinterpret_cast<const uint8_t *>(changed.data()), changed.size()));
    EXPECT_FALSE(MinisignVerify(key, signature, reinterpret_cast<const uint8_t *>(data.data()), data.size() - 1));
    // A changed trusted comment fails the global signature.
    cMinisignSignature comment = signature;
    comment.trustedComment += "x";
    EXPECT_FALSE(MinisignVerify(key, comment, reinterpret_cast<const uint8_t *>(data.data()), data.size(), &why));
    EXPECT_EQ(why, "the trusted comment is not signed");
    // The key id must be the signature's.
    cMinisignKey other = key;
    other.id[0] ^= 1;
    EXPECT_FALSE(MinisignVerify(other, signature, reinterpret_cast<const uint8_t *>(data.data()), data.size(), &why));
    EXPECT_EQ(why, "signed with another key");
  }
  if (ReadFileBytes(dir / "legacy.sig").find("built today") == std::string::npos)
    ADD_FAILURE() << "the trusted comment was not written";
}

TEST(MinisignCheck, MalformedFilesAreRefused)
{
  const std::string key = "untrusted comment: minisign public key F83DCAA2649C49CE\n"
                          "RWTOSZxkoso9+PVY0xEwxwmlmr8yZIDVn73IBfio//iWY8tZudWq4Gky\n";
  cMinisignKey read;
  EXPECT_TRUE(ReadMinisignKey(key, read));
  EXPECT_EQ(read.id[0], 0xce);
  const std::string signature =
      "untrusted comment: signature from minisign secret key\n"
      "RUTOSZxkoso9+K+czfnMXlsi6184Y0Q4gM69j1IIs1Nb3lHU7FeXOH+FDALE260vEzPSP6+y1j1KS7xJH4C4+SoEiwby+jgYHQI=\n"
      "trusted comment: timestamp:1797675980\tfile:s.lua\thashed\n"
      "gsVisfgPyjGLfGa/kTxwteP5W9e8PAwGbt9Qa/+qajvq6Wzr6iaKwW7jHejGecpp1ZNC/v+9/Q2YHneN4+mzCA==\n";
  cMinisignSignature sig;
  EXPECT_TRUE(ReadMinisignSignature(signature, sig));
  const std::string crlf = std::regex_replace(signature, std::regex("\n"), "\r\n");
  EXPECT_TRUE(ReadMinisignSignature(crlf, sig));
  const std::vector<std::string> badKeys = {
      "",
      "RWTOSZxkoso9+PVY0xEwxwmlmr8yZIDVn73IBfio//iWY8tZudWq4Gky\n",                       // no comment line
      "untrusted comment: x\nRWTOSZxkoso9+PVY0xEwxwmlmr8yZIDVn73IBfio//iWY8tZudWq4Gk\n", // short
      "untrusted comment: x\nRWTOSZxkoso9+PVY0xEwxwmlmr8yZIDVn73IBfio//iWY8tZudWq4Gky==\n",
      "untrusted comment: x\nRXTOSZxkoso9+PVY0xEwxwmlmr8yZIDVn73IBfio//iWY8tZudWq4Gky\n", // not "Ed"
      "untrusted comment: x\nRWTOSZxkoso9+PVY0xEwxwmlmr8yZIDVn73IBfio//iWY8tZudWq4Gky\nextra\n",
  };
  for (const std::string &text : badKeys)
    EXPECT_FALSE(ReadMinisignKey(text, read)) << text;
  const std::vector<std::string> badSignatures = {
      "",
      signature.substr(0, signature.rfind("trusted comment")),          // three lines
      std::regex_replace(signature, std::regex("trusted comment: "), "comment: "),
      std::regex_replace(signature, std::regex("RUTOSZ"), "RUTOS"),     // broken base64
      std::regex_replace(signature, std::regex("gsVisfg"), "gsVisf"),
      std::regex_replace(signature, std::regex("RUTOSZ"), "RXTOSZ"),    // unknown algorithm
  };
  for (const std::string &text : badSignatures)
    EXPECT_FALSE(ReadMinisignSignature(text, sig)) << text;
}

TEST(FtpListing, NamesComeOneALineAndMatchLocally)
{
  EXPECT_EQ(FtpListingNames("b.txt\r\na.txt\r\n\r\nc d.txt\n"), (std::vector<std::string>{"b.txt", "a.txt", "c d.txt"}));
  EXPECT_EQ(FtpListingNames(""), std::vector<std::string>{});
  EXPECT_EQ(FtpListingNames(std::string("x\0y\nz", 5)), std::vector<std::string>{"z"});
  const std::vector<std::tuple<const char *, const char *, bool>> matches = {
      {"*.txt", "a.txt", true}, {"*.txt", "a.md", false},  {"?.txt", "ab.txt", false},
      {"[ab]*", "b1", true},    {"*", ".hidden", true},     {"a\\*", "a*", true}};
  for (const auto &[pattern, name, expected] : matches)
    EXPECT_EQ(FtpNameMatches(pattern, name), expected) << pattern << " " << name;
  for (const char *server : {"ftp.example.org", "127.0.0.1", "::1", "host-1"})
    EXPECT_TRUE(FtpServerValid(server)) << server;
  for (const char *server : {"", "a b", "user@host", "host/path", "-x", "host:21?", "h\n"})
    EXPECT_FALSE(FtpServerValid(server)) << server;
}

TEST(InternetScriptNames, OnlyPathsBelowTheBaseAddress)
{
  for (const char *name : {"/update.lua", "/scripts/a-b_c.lua"})
    EXPECT_TRUE(InternetScriptNameValid(name)) << name;
  // "/../" once left the base path (the signature was still checked).
  for (const char *name : {"", "update.lua", "@evil/x.lua", "/a b.lua", "/a\n.lua", "/\x80.lua", "/../x.lua",
                           "/a/../../x.lua", "/./x.lua", "/a/..", "/%2e%2e/x.lua", "/a\\..\\x.lua", "/x.lua?a=/../"})
    EXPECT_FALSE(InternetScriptNameValid(name)) << name;
}
