// A MariaDB server private to a test process: a data folder made by mariadb-install-db in a
// temporary folder, the server on a private socket with networking off, ended with the process
// (also when the test process dies: the server gets SIGTERM with its parent).
#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <chrono>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace odbctest {

class cMariaDbServer {
public:
  static bool Available() { return std::filesystem::exists("/usr/sbin/mariadbd") && std::filesystem::exists("/usr/bin/mariadb-install-db"); }

  // Makes the data folder, starts the server and creates `database`; false with `error`.
  bool Start(const std::string &database, std::string &error)
  {
    folder = mdlt::testing::MakeTempDir("mariadb");
    socket = folder / "m.sock";
    data = "--datadir=" + (folder / "data").string();
    if (!Run({"mariadb-install-db", "--no-defaults", data, "--auth-root-authentication-method=normal",
              "--skip-test-db", "--skip-name-resolve", "--innodb-buffer-pool-size=16M"},
             error))
      return false;
    if (!Launch(error))
      return false;
    return Client("CREATE DATABASE `" + database + "` CHARACTER SET utf8mb4", error);
  }

  // Stops the server and starts it again on the same data (its clients' connections are gone).
  bool Restart(std::string &error)
  {
    Stop();
    server = std::make_unique<mdlt::cChildProcess>();
    return Launch(error);
  }

  // The mariadb client's output of one statement (tab-separated, no column names).
  bool Client(const std::string &sql, std::string &output, const std::string &database = {})
  {
    std::vector<std::string> arguments = {"mariadb", "--no-defaults", "-S", socket.string(), "-uroot", "-N", "-B"};
    if (!database.empty())
      arguments.push_back("-D" + database);
    return Run(arguments, output, sql); // on standard input: statements of any length
  }

  // Ends the server: SIGTERM, then SIGKILL once `graceMs` passed, and waits for its end, so that
  // no server is left on the data folder and the socket that a restart would start again on.
  void Stop(int graceMs = 20000)
  {
    if (server->Started() && server->Running())
      server->Terminate(graceMs);
  }
  // The server's process (for a test that stops it).
  int Pid() const { return server->Pid(); }
  ~cMariaDbServer() { Stop(); }

  const std::filesystem::path &Socket() const { return socket; }

private:
  static bool Run(const std::vector<std::string> &arguments, std::string &output, const std::string &input = {})
  {
    mdlt::cChildProcess tool;
    mdlt::ChildProcessOptions options;
    options.arguments = arguments;
    options.input = mdlt::ChildStream::Pipe;
    options.output = mdlt::ChildStream::Pipe;
    options.error = mdlt::ChildStream::Pipe;
    if (!tool.Start(options, &output))
      return false;
    std::string errors;
    output.clear();
    if (!tool.Communicate(input, &output, &errors, 60000) || tool.ExitCode() != 0) {
      output = arguments[0] + ": " + errors;
      return false;
    }
    return true;
  }

  // Starts the server on the data folder and waits until it answers.
  bool Launch(std::string &error)
  {
    mdlt::ChildProcessOptions options;
    options.arguments = {"setpriv", "--pdeathsig", "TERM", "--", "/usr/sbin/mariadbd", "--no-defaults", data,
                         "--socket=" + socket.string(), "--skip-networking", "--local-infile=0",
                         "--pid-file=" + (folder / "m.pid").string(),
                         "--innodb-buffer-pool-size=16M", "--character-set-server=utf8mb4",
                         "--log-error=" + (folder / "error.log").string()};
    if (::geteuid() == 0)
      options.arguments.push_back("--user=root"); // the server refuses root without being told
    options.output = mdlt::ChildStream::Null;
    options.error = mdlt::ChildStream::Null;
    if (!server->Start(options, &error))
      return false;
    for (int i = 0; i < 300; ++i) {
      if (std::filesystem::exists(socket) && Client("SELECT 1", error))
        return true;
      if (!server->Running()) {
        error = "mariadbd ended: " + mdlt::testing::ReadFileBytes(folder / "error.log");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "mariadbd did not answer in time";
    return false;
  }

  std::filesystem::path folder;
  std::filesystem::path socket;
  std::string data;
  std::unique_ptr<mdlt::cChildProcess> server = std::make_unique<mdlt::cChildProcess>();
};

} // namespace odbctest
