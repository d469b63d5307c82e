// Replays the kept corpora of the script host's fuzz targets, so every test run (and the
// sanitizer run) covers hostile formulas and structure descriptors.
#include "AtomFuzzBody.h"
#include "DbAtomFuzzBody.h"
#include "InternetFuzzBody.h"
#include "ScriptFuzzBodies.h"
#include "ToolsFuzzBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Feeds the stored files of a fuzz corpus to the matching fuzz body and counts them. The bodies
// return nothing, so a fault shows only as a crash, a sanitizer report or a failure raised inside
// the body. The tests require a count above 0, so a lost or emptied corpus fails instead of
// passing unnoticed.
int ReplayCorpus(const char *name, void (*body)(const uint8_t *, size_t))
{
  const std::filesystem::path folder = std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / name;
  int replayed = 0;
  // A missing folder leaves the count at 0 instead of throwing from the iterator.
  if (std::filesystem::is_directory(folder))
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Names the corpus file in any test failure raised while the body runs.
      SCOPED_TRACE(entry.path().filename().string());
      // For an empty file the size is 0 and data() may be null, so a body must not read before
      // checking the size.
      body(bytes.data(), bytes.size());
      ++replayed;
    }
  return replayed;
}

TEST(ScriptFuzzReplay, KeptMinisignAndFtpListingCorporaRunWithoutFault)
{
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_minisign", inetfuzz::FuzzMinisign), 0);
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_ftp_listing", inetfuzz::FuzzFtpListing), 0);
}

TEST(ScriptFuzzReplay, KeptFormulaCorpusRunsWithoutFault)
{
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_formula", scriptfuzz::FuzzFormula), 0);
}

TEST(ScriptFuzzReplay, KeptFstructCorpusRunsWithoutFault)
{
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_fstruct", scriptfuzz::FuzzFstruct), 0);
}

TEST(ScriptFuzzReplay, KeptAtomScriptCorpusRunsWithoutFault)
{
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_atoms", atomfuzz::FuzzAtomScript), 0);
}

TEST(ScriptFuzzReplay, KeptToolsCorpusRunsWithoutFault)
{
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_tools", toolsfuzz::FuzzTools), 0);
}

TEST(ScriptFuzzReplay, KeptDbAtomCorpusRunsWithoutFault)
{
  EXPECT_GT(ReplayCorpus("corpus_script_fuzz_db_atom", dbatomfuzz::FuzzDbAtom), 0);
}

} // namespace
