// The graphic page's part of the page record, against records written by
// make_graph_page_records.py from the record layout alone.
#include "cPageLists.h"

#include "AtomStream.h"
#include "TraceCapture.h"
#include "UserMessages.h"
#include "RecordFiles.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pages_testing::RecordFile;

// The names of a list's children, in order ("-" for an unnamed one).
std::string Names(cAtomList &list)
{
  // An empty list gives an empty string, and the space is added only after an earlier name, so M1
  // and M2 give "M1 M2" with nothing trailing.
  std::string names;
  for (cAtom *e = list.First(); e; e = e->next)
    names += std::string(names.empty() ? "" : " ") + (e->Name() ? e->Name() : "-");
  return names;
}

// Keeps the text of error boxes raised while it lives. The handler captures this, so the object
// must stay where it was built, and the destructor has to put the previous handler back before the
// object is gone.
struct cErrorBoxes {
  cErrorBoxes()
  {
    previous = SetErrorBoxHandler([this](std::string_view text, std::string_view) { boxes.emplace_back(text); });
  }
  ~cErrorBoxes() { SetErrorBoxHandler(previous); }
  std::vector<std::string> boxes;
  ErrorBoxHandler previous;
};

// One record file and what reading it must leave. The four name strings are in the form Names()
// gives, so "" means an empty list.
struct cReadCase {
  const char *file;
  bool read;
  const char *main, *filtered, *aux, *groupFiltered;
  const char *trace; // the trace line of a list that could not be read, or ""
  bool box;          // the reason "File serialization error" (given back to the reading command)
};

class GraphPageRecordRead : public ::testing::TestWithParam<cReadCase> {};

TEST_P(GraphPageRecordRead, KeepsTheListsReadBeforeADamage)
{
  const cReadCase &c = GetParam();
  const std::vector<uint8_t> bytes = RecordFile(c.file);
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  cPageLists page;
  cErrorBoxes boxes;
  mdlt::testing::cTraceCapture trace;
  std::string info = "stale";
  cAtomReadReasons reasons; // the page reader's caller takes its reasons: no box from the reader
  EXPECT_EQ(page.ReadLists(arc, info), c.read);
  // The lists are compared after a failed read too: no_aux.rec returns false, yet M1 M2 and F1
  // must still be there while the auxiliary list stays empty.
  EXPECT_EQ(Names(page.MainList()), c.main);
  EXPECT_EQ(Names(page.FilteredList()), c.filtered);
  EXPECT_EQ(Names(page.AuxList()), c.aux);
  EXPECT_EQ(Names(page.GroupFilteredList()), c.groupFiltered);
  if (*c.trace) {
    EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << trace.Text();
  }
  // Any() has to come first, because back() needs at least one reason. Only the last reason is
  // compared, so earlier ones may hold other text.
  EXPECT_EQ(reasons.Any() && reasons.All().back() == "File serialization error", c.box);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front();
  // Each child left in a list must point back to that list, also when the read stopped partway.
  for (cAtomList *list : {&page.MainList(), &page.FilteredList(), &page.AuxList(), &page.GroupFilteredList()})
    for (cAtom *e = list->First(); e; e = e->next)
      EXPECT_EQ(e->owner, list);
}

// Versions 50 to 53 are read, and their neighbours 49 and 54 are refused with nothing kept. Damage
// in a later list leaves the lists before it; G1 appears from version 51 on.
INSTANTIATE_TEST_SUITE_P(
    Records, GraphPageRecordRead,
    ::testing::Values(
        cReadCase{"v50.rec", true, "M1 M2", "F1", "A1", "", "", false},
        cReadCase{"v51.rec", true, "M1 M2", "F1", "A1", "G1", "", false},
        cReadCase{"v52.rec", true, "M1 M2", "F1", "A1", "G1", "", false},
        cReadCase{"v53.rec", true, "M1 M2", "F1", "A1", "G1", "", false},
        cReadCase{"v49.rec", false, "", "", "", "", "", false},
        cReadCase{"v54.rec", false, "", "", "", "", "", false},
        cReadCase{"no_main.rec", false, "", "", "", "", "", false},
        cReadCase{"main_ends_list.rec", false, "", "", "", "", "", false},
        cReadCase{"no_filtered.rec", false, "M1 M2", "", "", "", "Error while reading filtered part", true},
        cReadCase{"no_aux.rec", false, "M1 M2", "F1", "", "", "Error while reading auxiliary part", true},
        cReadCase{"no_group_filtered.rec", false, "M1 M2", "F1", "A1", "", "Error while reading group filtered part",
                  true},
        cReadCase{"info_past_end.rec", false, "", "", "", "", "", false},
        cReadCase{"v51_info_past_end.rec", false, "", "", "", "", "", false},
        cReadCase{"aux_name_past_end.rec", false, "M1 M2", "F1", "", "", "Error while reading auxiliary part", true}),
    [](const auto &info) {
      std::string name = info.param.file;
      // GoogleTest accepts only letters, digits and underscores in these names, so v50.rec becomes
      // v50_rec. The cast matters because isalnum is undefined for negative char values.
      for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

class GraphPageRecordWrite : public ::testing::TestWithParam<int> {};

// Every version read writes back as the version-53 record of the same page.
TEST_P(GraphPageRecordWrite, WritesTheCurrentVersionOfWhatItRead)
{
  const std::string version = std::to_string(GetParam());
  const std::vector<uint8_t> bytes = RecordFile("v" + version + ".rec");
  cMemArc in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  cPageLists page;
  std::string info;
  ASSERT_TRUE(page.ReadLists(in, info));
  // Reading must use up the whole record; value_or(1) makes an unknown remainder fail as well.
  EXPECT_EQ(in.Remaining().value_or(1), 0u);
  cMemArc out;
  // The info text goes from the read straight into the write, so the byte comparison covers it as
  // well as the lists.
  ASSERT_TRUE(page.WriteLists(out, info));
  const std::vector<uint8_t> written(out.Data(), out.Data() + out.Size());
  EXPECT_EQ(written, RecordFile("v" + version + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Versions, GraphPageRecordWrite, ::testing::Values(50, 51, 52, 53));

TEST(GraphPageRecord, ReadingReplacesTheListsItHeld)
{
  cPageLists page;
  // A child put in beforehand: had the read appended to the list, Names would give "OLD A1".
  auto *old = new cAtomList;
  old->SetName("OLD", true);
  page.AuxList().Append(old);
  const std::vector<uint8_t> bytes = RecordFile("v50.rec");
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  std::string info;
  ASSERT_TRUE(page.ReadLists(arc, info));
  EXPECT_EQ(Names(page.AuxList()), "A1");
  EXPECT_EQ(info, "[Info]\r\nAuthor=Page");
}

} // namespace
