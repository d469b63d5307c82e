// Writes to std::cout through the installed stream routing, with its standard output usable or not.
#include "RouteCout.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

// usage: trace_test_peer console|full|closed|brokenpipe
// Writes "abc", waits for one byte on standard input, then writes a line end.
int main(int argc, char **argv)
{
  if (argc < 2)
    return 2;
  if (std::strcmp(argv[1], "full") == 0) { // every write to standard output fails
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    dup2(full, STDOUT_FILENO);
    close(full);
  } else if (std::strcmp(argv[1], "closed") == 0) { // no standard output at all
    close(STDOUT_FILENO);
  } else if (std::strcmp(argv[1], "brokenpipe") == 0) { // a pipe whose reader has gone, as in `modelith | head`
    int ends[2];
    if (pipe(ends) != 0)
      return 4;
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
  }
  InstallRouteCout();
  std::cout << "abc";
  char go;
  if (read(STDIN_FILENO, &go, 1) != 1)
    return 3;
  std::cout << std::endl;
  return 0;
}
