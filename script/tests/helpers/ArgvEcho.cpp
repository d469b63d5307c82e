// Test helper: writes its argument vector, argv[0] included, one hex-encoded word a line, to the
// file named by MDLT_ARGV_ECHO_OUT, together with its working folder on the first line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void WriteHex(std::FILE *out, const char *text)
{
  for (const char *p = text; *p; ++p)
    std::fprintf(out, "%02x", static_cast<unsigned char>(*p));
  std::fputc('\n', out);
}

int main(int argc, char **argv)
{
  const char *path = std::getenv("MDLT_ARGV_ECHO_OUT");
  if (!path)
    return 2;
  char folder[4096];
  if (!getcwd(folder, sizeof folder))
    return 3;
  // Written under another name first, so a reader never sees half a file.
  char partial[4200];
  std::snprintf(partial, sizeof partial, "%s.part", path);
  std::FILE *out = std::fopen(partial, "w");
  if (!out)
    return 4;
  WriteHex(out, folder);
  for (int i = 0; i < argc; ++i)
    WriteHex(out, argv[i]);
  std::fclose(out);
  return std::rename(partial, path) == 0 ? 0 : 5;
}
