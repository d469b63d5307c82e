// pushbuild: sends one script chunk ("/" + text) or script file name to the running studio.
#include "PushBuild.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
  std::vector<std::string> args(argv + 1, argv + argc);
  auto print = [](FILE *to) {
    return [to](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), to);
      std::fflush(to);
    };
  };
  return pushbuild::Run(args, print(stdout), print(stderr));
}
