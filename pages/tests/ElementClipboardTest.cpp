// Copy and paste of elements: the private block byte for byte, damaged and foreign blocks, texts
// and pictures from other programs, the paste availability that follows the clipboard's changes,
// the window image, and the same through Qt's own clipboard.
#include "ElementClipboard.h"

#include "ClipboardDouble.h"
#include "ListFixtures.h"

#include "Clipboard.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "ImageIO.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "UserMessages.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace clip;
using pagetest::cClipboardDouble;
using pagetest::Describe;
using pagetest::Fill;

namespace {

// Checks element copy and paste against the in-memory clipboard, and once more against Qt's. Lists
// are built from short strings in which a star marks a selected element, copied into a block or
// onto the clipboard, read back into another list and described as a string again. Expected blocks
// are assembled here from a 16-byte reference, each element's own saved record and a zero int32,
// so the writer is not checked against itself. The fixture records the element stream's error
// boxes, which shows whether the reader opened one.
std::vector<uint8_t> Bytes(const void *data, size_t size)
{
  auto *p = static_cast<const uint8_t *>(data);
  return std::vector<uint8_t>(p, p + size);
}

// Saves the element alone through its own Save(), giving the bytes it should occupy inside a
// block. The size also locates the record that follows it.
std::vector<uint8_t> RecordOf(cAtom &element)
{
  cMemArc arc;
  EXPECT_TRUE(element.Save(arc));
  return Bytes(arc.Data(), arc.Size());
}

// Three floats and an int32 in the machine's byte order, 4 bytes each, which puts the first
// element record at offset 16.
std::vector<uint8_t> ReferenceBytes(float x, float y, float z, int32_t flag)
{
  std::vector<uint8_t> out(16);
  std::memcpy(out.data(), &x, 4);
  std::memcpy(out.data() + 4, &y, 4);
  std::memcpy(out.data() + 8, &z, 4);
  std::memcpy(out.data() + 12, &flag, 4);
  return out;
}

void Add(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

class ElementClipboard : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterElements3D();
    RegisterElements2D();
    // The old handler is kept because TearDown() must put it back: this lambda captures the
    // fixture, which is gone after the test.
    oldBoxes = SetErrorBoxHandler([this](std::string_view text, std::string_view) { boxes.emplace_back(text); });
  }
  void TearDown() override { SetErrorBoxHandler(oldBoxes); }

  // A block of the three elements "A (B C) D" with the selection on all three, and the list.
  std::vector<uint8_t> ThreeElementBlock(cAtomList &source)
  {
    // X is not selected and so stays out of the block. The list belongs to the caller, who still
    // needs its elements to work out record sizes.
    Fill(source, "X A* (B C)* D*");
    std::vector<uint8_t> block;
    EXPECT_TRUE(WriteClipboardBlock({1.5f, -2, 3, 1}, source, block));
    return block;
  }

  cClipboardDouble clipboard;
  std::vector<std::string> boxes;
  ErrorBoxHandler oldBoxes;
};

} // namespace

TEST_F(ElementClipboard, CopiesTheSelectionAsReferenceRecordsAndEndMark)
{
  cAtomList source;
  Fill(source, "X A* (B C)* D*");
  ASSERT_TRUE(CopySelection(clipboard, 3, {1.5f, -2, 3, 1}, source, true));
  ASSERT_EQ(clipboard.formats.size(), 1u) << "3D copies offer the private format only";
  const std::vector<uint8_t> &block = clipboard.formats.at("application/x-modelith5-3d");

  std::vector<uint8_t> expected = ReferenceBytes(1.5f, -2, 3, 1);
  // Starts at the second element because X is not selected. The group counts as one record, its
  // members being saved inside it.
  for (cAtom *c = source.First()->next; c; c = c->next)
    Add(expected, RecordOf(*c));
  Add(expected, {0, 0, 0, 0});
  EXPECT_EQ(block, expected) << "no length prefix; records in list order; int32 0 at the end";
  EXPECT_EQ(Describe(source), "X A* (B* C*)* D*") << "copying changes nothing";

  cAtomList none;
  Fill(none, "A B");
  EXPECT_FALSE(CopySelection(clipboard, 3, {}, none, true));
  // The count is still 1 from the first copy, so Put() was not even called for the empty
  // selection.
  EXPECT_EQ(clipboard.puts, 1) << "nothing selected: the clipboard keeps what it had";
  // With a selection present, the only reason left to fail is the clipboard's refusal, which
  // CopySelection() has to hand on.
  clipboard.refuse = true;
  EXPECT_FALSE(CopySelection(clipboard, 3, {}, source, true));
}

TEST_F(ElementClipboard, PastesSelectedAtTheEndOfTheMainList)
{
  cAtomList source;
  // The comma expression fills the list before passing it on, so the copy sees the finished
  // selection.
  ASSERT_TRUE(CopySelection(clipboard, 3, {1.5f, -2, 3, 1}, (Fill(source, "X A* (B C)* D*"), source), true));

  cAtomList target;
  Fill(target, "P* Q");
  const cPasteResult result = PasteClipboard(clipboard, 3, target);
  EXPECT_FALSE(result.beep);
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.block, BlockRead::Complete);
  EXPECT_EQ(result.count, 3);
  EXPECT_EQ(result.reference.x, 1.5f);
  EXPECT_EQ(result.reference.y, -2.0f);
  EXPECT_EQ(result.reference.z, 3.0f);
  EXPECT_EQ(result.reference.flag, 1);
  // P loses its selection and the pasted elements carry it instead, behind Q, which was last
  // before.
  EXPECT_EQ(Describe(target), "P Q A* (B* C*)* D*");
  // The pasted records are the copied ones.
  cAtom *pasted = target.First()->next->next;
  // Walks both lists in step: the source from A, past the unselected X, and the target from its
  // third element, past P and Q.
  for (cAtom *c = source.First()->next; c; c = c->next, pasted = pasted->next)
    EXPECT_EQ(RecordOf(*pasted), RecordOf(*c));
  // A paste makes new elements with serial numbers of their own, although the saved records are
  // equal.
  EXPECT_NE(target.First()->next->next->serialNumber, source.First()->next->serialNumber);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ElementClipboard, DamagedBlocksKeepWhatWasReadBeforeTheDamage)
{
  cAtomList source;
  const std::vector<uint8_t> block = ThreeElementBlock(source);
  // The second record begins here, with its int32 element type; the damaged cases below are cut or
  // patched relative to this offset.
  const size_t firstRecordEnd = 16 + RecordOf(*source.First()->next).size();

  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    BlockRead status;
    int32_t count;
    // Whether the element stream's error handler ran during the read. A missing end mark is
    // reported through the status alone.
    bool boxShown;
  };
  std::vector<uint8_t> badType = block;
  const int32_t unknown = 9999;
  // Overwrites only the type of the second record, so A is read and the group fails: count 1.
  std::memcpy(badType.data() + firstRecordEnd, &unknown, 4);
  // Drops just the end mark. All three records are whole, so they are kept and only the status
  // tells the difference.
  std::vector<uint8_t> noEnd(block.begin(), block.end() - 4);
  // Ten bytes into the second record: its type is readable but its data runs out, which makes it a
  // bad record and not a truncated block.
  std::vector<uint8_t> cutInSecond(block.begin(), block.begin() + long(firstRecordEnd + 10));
  std::vector<uint8_t> trailing = block;
  Add(trailing, {1, 2, 3});
  std::vector<uint8_t> referenceOnly = ReferenceBytes(0, 0, 0, 0);
  Add(referenceOnly, {0, 0, 0, 0});
  const Case cases[] = {
      {"whole", block, BlockRead::Complete, 3, false},
      {"unknown kind second", badType, BlockRead::BadRecord, 1, true},
      {"no end mark", noEnd, BlockRead::Truncated, 3, false},
      {"cut inside the second record", cutInSecond, BlockRead::BadRecord, 1, true},
      {"bytes after the end mark", trailing, BlockRead::Complete, 3, false},
      {"reference and end mark only", referenceOnly, BlockRead::Complete, 0, false},
  };
  for (const Case &c : cases) {
    boxes.clear();
    cAtomList target;
    Fill(target, "P*");
    const cBlockReadResult read = ReadClipboardBlock(c.bytes.data(), c.bytes.size(), target, 3);
    EXPECT_EQ(read.status, c.status) << c.what;
    EXPECT_EQ(read.count, c.count) << c.what;
    // P was there before the read, hence the 1. Elements read before the damage stay in the list.
    EXPECT_EQ(target.Count(), 1 + c.count) << c.what;
    EXPECT_EQ(!boxes.empty(), c.boxShown) << c.what;
  }

  // Refused before a byte is read: shorter than reference record and end mark, or over the limit.
  cAtomList target;
  Fill(target, "P*");
  // 16 bytes of reference plus 4 of end mark make 20 the smallest block; 19 is one short.
  const std::vector<uint8_t> nineteen(19, 0), twenty(20, 0);
  EXPECT_EQ(ReadClipboardBlock(nineteen.data(), nineteen.size(), target, 3).status, BlockRead::Refused);
  // The size passed is far larger than the buffer, so this works only because the reader checks
  // the limit before touching the data.
  EXPECT_EQ(ReadClipboardBlock(twenty.data(), kMaxBlockSize + 1, target, 3).status, BlockRead::Refused);
  EXPECT_EQ(Describe(target), "P*") << "a refused block leaves the selection alone";
  // Twenty zero bytes are a valid block: a zero reference followed directly by the end mark.
  const cBlockReadResult empty = ReadClipboardBlock(twenty.data(), twenty.size(), target, 3);
  EXPECT_EQ(empty.status, BlockRead::Complete);
  EXPECT_EQ(Describe(target), "P") << "an accepted block deselects the page first";

  // Through the page operation: a refused block beeps and changes nothing.
  clipboard.formats[std::string(kMime3D)] = nineteen;
  const cPasteResult refused = PasteClipboard(clipboard, 3, target);
  EXPECT_TRUE(refused.beep);
  EXPECT_FALSE(refused.changed);
}

// The reader gives its reason back (the element stream's error box, recorded by the fixture, is
// never opened from inside it); the paste says it once, after the read.
TEST_F(ElementClipboard, APastedDamagedBlockSaysWhyOnceAfterTheRead)
{
  cAtomList source;
  std::vector<uint8_t> block = ThreeElementBlock(source);
  const int32_t unknown = 9999;
  // Puts an unknown type at the start of the second record, leaving A as the only element that can
  // be read.
  std::memcpy(block.data() + 16 + RecordOf(*source.First()->next).size(), &unknown, 4);
  clipboard.formats[std::string(kMime3D)] = block;
  cAtomList target;
  Fill(target, "P*");
  boxes.clear();
  std::vector<std::pair<std::string, int>> shown; // each box and the page's elements when it opened
  {
    // Takes the place of the real message box, so the paste does not wait for a user, and notes
    // the page's element count at that moment.
    mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
      shown.emplace_back(request.text, target.Count());
      return mdlt::IDOK;
    });
    const cPasteResult result = PasteClipboard(clipboard, 3, target);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.count, 1);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].first.find("Unknown element type 9999"), std::string::npos) << shown[0].first;
  // P and the pasted A.
  EXPECT_EQ(shown[0].second, 2) << "the box opened while the reader read";
  EXPECT_TRUE(boxes.empty()) << "the reader opened a box: " << boxes.front();
}

TEST_F(ElementClipboard, ThreeDPagesTakeNoTwoDElements)
{
  cAtomList source;
  source.Append(pagetest::NamedBox("A"));
  source.Append(ScriptNewText2D("hello", std::nullopt));
  source.Append(pagetest::NamedBox("B"));
  // All three must be selected, or the writer would leave the text out and the block would suit
  // both pages.
  for (cAtom *c = source.First(); c; c = c->next)
    c->Select(true);
  std::vector<uint8_t> block;
  ASSERT_TRUE(WriteClipboardBlock({}, source, block));

  cAtomList page3D, page2D;
  const cBlockReadResult on3D = ReadClipboardBlock(block.data(), block.size(), page3D, 3);
  EXPECT_EQ(on3D.status, BlockRead::BadRecord);
  // Reading stops at the text element: A is kept, and B behind it is not reached although a 3D
  // page could take it.
  EXPECT_EQ(Describe(page3D), "A*");
  const cBlockReadResult on2D = ReadClipboardBlock(block.data(), block.size(), page2D, 2);
  EXPECT_EQ(on2D.status, BlockRead::Complete);
  EXPECT_EQ(on2D.count, 3);
}

TEST_F(ElementClipboard, TwoDCopiesOfferAMetafile)
{
  cAtomList source;
  source.Append(ScriptNewText2D("metafile", std::nullopt));
  source.First()->Select(true);
  ASSERT_TRUE(CopySelection(clipboard, 2, {}, source, true));
  ASSERT_TRUE(clipboard.HasFormat(kMime2D));
  EXPECT_FALSE(clipboard.HasFormat(kMime3D));
  ASSERT_TRUE(clipboard.HasFormat(kMimeEmf));
  const std::vector<uint8_t> &emf = clipboard.formats.at(std::string(kMimeEmf));
  // 88 bytes is the size of the basic metafile header, so more than that means records follow it.
  ASSERT_GT(emf.size(), 88u);
  uint32_t recordType = 0, signature = 0;
  std::memcpy(&recordType, emf.data(), 4);
  // The signature lies at offset 40 of the header, after type, size and two rectangles: 4 + 4 + 16
  // + 16.
  std::memcpy(&signature, emf.data() + 40, 4);
  EXPECT_EQ(recordType, 1u) << "EMR_HEADER";
  EXPECT_EQ(signature, 0x464D4520u) << "\" EMF\"";
  // The same bytes are offered under a second type name.
  EXPECT_EQ(clipboard.formats.at(std::string(kMimeEmfOld)), emf);

  // Put() replaces all formats, so the metafile of the first copy cannot linger and hide a failure
  // here.
  ASSERT_TRUE(CopySelection(clipboard, 2, {}, source, false));
  EXPECT_FALSE(clipboard.HasFormat(kMimeEmf)) << "the switch that turns the metafile off";
}

TEST_F(ElementClipboard, TwoDPagesPasteTextsAndPictures)
{
  cAtomList page;
  Fill(page, "A*");
  // UTF-8 bytes of an accented e. The second escape ends at the t, which is not a hex digit.
  clipboard.text = "Plan \xC3\xA9tage";
  cPasteResult text = PasteClipboard(clipboard, 2, page);
  EXPECT_TRUE(text.changed);
  EXPECT_FALSE(text.beep);
  // A text brings no reference record, so the flag keeps its zero value.
  EXPECT_EQ(text.reference.flag, 0);
  ASSERT_EQ(page.Count(), 2);
  auto *element = dynamic_cast<cAtomText2D *>(page.Last());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text, "Plan \xC3\xA9tage");
  EXPECT_EQ(element->flags, 0);
  // Describe() shows the text element as a question mark. It is selected and A no longer is.
  EXPECT_EQ(Describe(page), "A ?*");

  cAtomList page3D;
  const cPasteResult on3D = PasteClipboard(clipboard, 3, page3D);
  EXPECT_TRUE(on3D.beep) << "3D pages take no text";
  EXPECT_EQ(page3D.Count(), 0);

  // A picture: 3 x 2 pixels, one pixel per unit, through the JPEG encoder.
  clipboard.text.reset();
  mdlt::cDecodedImage picture;
  picture.width = 3;
  picture.height = 2;
  // One value for all 24 bytes: a flat picture passes through lossy JPEG almost unchanged, so the
  // pixel check below can use a small tolerance.
  picture.bgra.assign(3 * 2 * 4, 200);
  clipboard.picture = picture;
  const cPasteResult bitmap = PasteClipboard(clipboard, 2, page);
  EXPECT_TRUE(bitmap.changed);
  auto *bmp = dynamic_cast<cAtomBmp2D *>(page.Last());
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(page.SelectedCount(), 1);
  // The matrix scales the picture to its pixel size, 3 wide and 2 high.
  EXPECT_DOUBLE_EQ(bmp->matrix.m00, 3.0);
  EXPECT_DOUBLE_EQ(bmp->matrix.m11, 2.0);
  // The bytes are a JPEG picture of the pasted size (read by Qt's reader, not ours).
  const std::vector<uint8_t> &jpeg = bmp->image.Bytes();
  ASSERT_GT(jpeg.size(), 3u);
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  auto decoded = mdlt::DecodeImageBytes(jpeg.data(), jpeg.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->height, 2);
  EXPECT_NEAR(decoded->bgra[0], 200, 6);

  // A picture beyond the pixel limit is refused; an empty clipboard beeps.
  clipboard.picture->width = 1 << 14;
  // 16384 x 8192 is 134,217,728 pixels, while the buffer still holds 24 bytes: the refusal has to
  // come from the sizes alone.
  clipboard.picture->height = 1 << 13;
  EXPECT_TRUE(PasteClipboard(clipboard, 2, page).beep);
  clipboard.picture.reset();
  EXPECT_TRUE(PasteClipboard(clipboard, 2, page).beep);
  // A, the text and the first picture; the two refused pastes added nothing.
  EXPECT_EQ(page.Count(), 3);
}

TEST_F(ElementClipboard, PasteAvailabilityFollowsTheChangeSignal)
{
  cPasteAvailability availability(clipboard);
  struct Case {
    const char *what;
    std::function<void()> set;
    // Expected answers for page kinds 2, 3 and 4, the last being the note page.
    bool on2D, on3D, onNote;
  } cases[] = {
      {"nothing", [] {}, false, false, false},
      {"3D block", [this] { clipboard.formats[std::string(kMime3D)] = {1}; }, false, true, true},
      {"2D block", [this] { clipboard.formats[std::string(kMime2D)] = {1}; }, true, false, false},
      {"text", [this] { clipboard.text = "x"; }, true, false, true},
      {"picture", [this] { clipboard.picture = mdlt::cDecodedImage{}; }, true, false, true},
  };
  for (const Case &c : cases) {
    // The members are set directly and not through Put(), which would signal by itself and upset
    // the count of changes.
    clipboard.formats.clear();
    clipboard.text.reset();
    clipboard.picture.reset();
    c.set();
    const int before = availability.Changes();
    clipboard.Change();
    EXPECT_EQ(availability.Changes(), before + 1);
    // A single byte under the format is enough here: availability depends on what is offered, not
    // on whether the block can be read.
    EXPECT_EQ(availability.CanPaste(2), c.on2D) << c.what;
    EXPECT_EQ(availability.CanPaste(3), c.on3D) << c.what;
    EXPECT_EQ(availability.CanPaste(4), c.onNote) << c.what;
    // The free function asks the clipboard at once and must agree with the answer kept since the
    // last signal.
    EXPECT_EQ(CanPaste(clipboard, 2), c.on2D) << c.what;
    EXPECT_EQ(CanPaste(clipboard, 3), c.on3D) << c.what;
  }
}

TEST_F(ElementClipboard, WindowImageTurnsGlRowsIntoAPictureAt5000DotsPerMetre)
{
  // 2 x 2 pixels, bottom row first, rows padded to 8 bytes.
  const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, /* top row: */ 7, 8, 9, 10, 11, 12, 0, 0};
  ASSERT_TRUE(CopyWindowImage(clipboard, 2, 2, rows));
  ASSERT_TRUE(clipboard.picture);
  EXPECT_EQ(clipboard.pictureDotsPerMeter, 5000);
  // The rows are turned over so the top one comes first, the two padding bytes of each are
  // dropped, and every pixel gains an alpha of 255. The order of the three colour bytes stays.
  const std::vector<uint8_t> expected = {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255};
  EXPECT_EQ(clipboard.picture->bgra, expected);
  // Three rows of 8 bytes need 24, and only 16 are given.
  EXPECT_FALSE(CopyWindowImage(clipboard, 2, 3, rows)) << "fewer bytes than the sizes need";
  EXPECT_FALSE(CopyWindowImage(clipboard, 0, 2, rows));
}

namespace {
class DesktopClipboard : public mdlt::testing::QtTestFixture {};
} // namespace

TEST_F(DesktopClipboard, CarriesFormatsTextAndPicturesThroughQt)
{
  RegisterElements3D();
  // Qualified because the fixture class has the same name as the function.
  mdlt::cClipboard &board = mdlt::DesktopClipboard();
  int changes = 0;
  const int id = board.Subscribe([&] { ++changes; });
  cAtomList source;
  Fill(source, "A* B*");
  ASSERT_TRUE(CopySelection(board, 3, {}, source, true));
  // Lets Qt deliver pending events, so a change signal that was queued reaches the listener before
  // the check.
  ProcessEvents();
  EXPECT_GE(changes, 1);
  ASSERT_TRUE(board.HasFormat(kMime3D));
  std::vector<uint8_t> expected;
  // The same selection written straight to a buffer gives both the bytes to compare and the exact
  // size for the limit check.
  ASSERT_TRUE(WriteClipboardBlock({}, source, expected));
  EXPECT_EQ(board.Format(kMime3D, kMaxBlockSize), expected);
  EXPECT_EQ(board.Format(kMime3D, expected.size() - 1), std::nullopt) << "over the caller's limit";
  EXPECT_FALSE(board.HasText());

  cAtomList target;
  EXPECT_EQ(PasteClipboard(board, 3, target).count, 2);

  mdlt::cClipboardContent picture;
  picture.picture = mdlt::cClipboardPicture{2, 1, {10, 20, 30, 255, 40, 50, 60, 255}, 5000};
  ASSERT_TRUE(board.Put(picture));
  // Putting a picture replaces the whole content, so the elements copied before are no longer on
  // offer.
  EXPECT_FALSE(board.HasFormat(kMime3D));
  ASSERT_TRUE(board.HasPicture());
  auto image = board.Picture(100);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->bgra, picture.picture->bgra);
  // The picture has 2 x 1 pixels, one over this limit.
  EXPECT_EQ(board.Picture(1), std::nullopt) << "more pixels than allowed";
  // The listener refers to a local counter, so it must be gone before the test returns.
  board.Unsubscribe(id);
}
