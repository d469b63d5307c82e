// Test helper: runs an outside tool from an argument vector and answers its standard output; a
// tool that cannot start, takes over a minute or exits with an error fails the test.
#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string ToolOutput(const std::vector<std::string> &arguments)
{
  mdlt::ChildProcessOptions options;
  options.arguments = arguments;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, output, errors;
  EXPECT_TRUE(child.Start(options, &why)) << why;
  EXPECT_TRUE(child.Communicate("", &output, &errors, 60000));
  EXPECT_EQ(child.ExitCode(), 0) << arguments.front() << ": " << errors;
  return output;
}
