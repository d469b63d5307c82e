// The sqlite3 command-line tool as an outside reader of the database files the tests write.
#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

// Runs the sqlite3 tool on `file` with one statement; its standard output.
inline std::string Sqlite3(const std::string &file, const std::string &sql)
{
  mdlt::cChildProcess tool;
  mdlt::ChildProcessOptions options;
  options.arguments = {"sqlite3", "-batch", "-readonly", file, sql};
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  std::string error;
  if (!tool.Start(options, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::string out, errors;
  EXPECT_TRUE(tool.Communicate("", &out, &errors, 20000));
  EXPECT_EQ(tool.ExitCode(), 0) << errors;
  return out;
}

