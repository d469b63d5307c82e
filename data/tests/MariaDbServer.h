// A MariaDB server private to a test process: a data folder made by mariadb-install-db in a
// temporary folder, the server on a private socket with networking off, ended with the process
// (also when the test process dies: the server gets SIGTERM with its parent).
#pragma once

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <csignal>
#include <chrono>
#include <unistd.h>
#include <filesystem>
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
    const std::string data = "--datadir=" + (folder / "data").string();
    if (!Run({"mariadb-install-db", "--no-defaults", data, "--auth-root-authentication-method=normal",
              "--skip-test-db", "--skip-name-resolve", "--innodb-buffer-pool-size=16M"},
             error))
      return false;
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
    if (!server.Start(options, &error))
      return false;
    for (int i = 0; i < 300; ++i) {
      if (std::filesystem::exists(socket) && Client("SELECT 1", error))
        return Client("CREATE DATABASE `" + database + "` CHARACTER SET utf8mb4", error);
      if (!server.Running()) {
        error = "mariadbd ended: " + mdlt::testing::ReadFileBytes(folder / "error.log");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "mariadbd did not answer in time";
    return false;
  }

  // The mariadb client's output of one statement (tab-separated, no column names).
  bool Client(const std::string &sql, std::string &output, const std::string &database = {})
  {
    std::vector<std::string> arguments = {"mariadb", "--no-defaults", "-S", socket.string(), "-uroot", "-N", "-B"};
    if (!database.empty())
      arguments.push_back("-D" + database);
    return Run(arguments, output, sql); // on standard input: statements of any length
  }

  void Stop()
  {
    if (server.Started() && server.Running()) {
      ::kill(server.Pid(), SIGTERM);
      server.Wait(20000);
    }
  }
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

  std::filesystem::path folder;
  std::filesystem::path socket;
  mdlt::cChildProcess server;
};

} // namespace odbctest
