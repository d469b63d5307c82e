// The page setup: record, settings default, printer descriptions and printer metrics.
#include "cPageSetupDlg.h"

#include "Text1252.h"
#include "cMemArc.h"
#include "cRegistry.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- our own marked blocks -------------------------------------------------------------------------
constexpr char kDescriptionMark[8] = {'M', 'D', 'L', 'T', 'P', 'R', 'N', '1'};
// Begins the names block. DecodePrinterNames compares all eight bytes, so changing one makes
// blocks already stored fall through to the offset-based layout below.
constexpr char kNamesMark[8] = {'M', 'D', 'L', 'T', 'D', 'E', 'V', '1'};
constexpr size_t kDescriptionFixed = 8 + 2 * 4 + 4 * 2; // mark, four int16, two int32

// ---- printer descriptions from elsewhere: the single-byte and the wide layout ---------------------
struct cForeignLayout {
  size_t charSize;      // 1 or 2
  size_t sizeField;     // offset of the structure size (uint16), the driver's extra bytes follow
  size_t fieldsField;   // offset of the bits saying which fields are set (uint32)
  size_t orientation;   // int16
  size_t paperSize;     // int16
  size_t copies;        // int16
  size_t formName;      // 32 characters
  size_t minimum;       // bytes up to the end of the form name
};
// The two rows describe the same fields. The name at offset 0 takes 32 characters, so it ends at
// byte 32 or 64 and shifts what follows. The form name's offset plus its 32 characters gives the
// minimum: 70 + 32 = 102 single-byte, 102 + 64 = 166 wide.
constexpr cForeignLayout kNarrow{1, 36, 40, 44, 46, 54, 70, 102};
constexpr cForeignLayout kWide{2, 68, 72, 76, 78, 86, 102, 166};
constexpr uint32_t kFieldOrientation = 0x1, kFieldPaperSize = 0x2, kFieldCopies = 0x100, kFieldFormName = 0x10000;

// A read that would pass the end of the block gives zero instead of failing, so a caller that must
// tell a missing field from a zero has to check the size first. Copying bytes also allows offsets
// that are not aligned for T.
template <typename T> T Get(const std::vector<uint8_t> &b, size_t at)
{
  T v{};
  if (at + sizeof(T) <= b.size())
    std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}
// Writes only when the whole value fits; otherwise the block is left as it was. It never grows the
// block, so the caller sizes it beforehand.
template <typename T> void Put(std::vector<uint8_t> &b, size_t at, T v)
{
  if (at + sizeof(T) <= b.size())
    std::memcpy(b.data() + at, &v, sizeof(T));
}

// Tells the layout from the block's own numbers, as there is no mark to look for. The size stated
// must cover the form name, and together with the driver's extra bytes it must fit in the block.
// Null when neither layout passes.
const cForeignLayout *ForeignLayout(const std::vector<uint8_t> &block)
{
  // The wide layout is tried first, and a block under 166 bytes can only be the single-byte one.
  // For example, 102 bytes with 102 at offset 36 and 0 at offset 38 gives kNarrow.
  for (const cForeignLayout *layout : {&kWide, &kNarrow}) {
    if (block.size() < layout->minimum)
      continue;
    const size_t size = Get<uint16_t>(block, layout->sizeField);
    const size_t extra = Get<uint16_t>(block, layout->sizeField + 2);
    if (size >= layout->minimum && size + extra <= block.size())
      return layout;
  }
  return nullptr;
}

// A zero-terminated text of at most `chars` characters at `at`, in the layout's character size.
std::string ForeignText(const std::vector<uint8_t> &block, size_t at, size_t chars, size_t charSize)
{
  std::string bytes;
  // A text that fills its field has no terminating zero, so the loop also stops after `chars`
  // characters and at the end of the block.
  for (size_t i = 0; i < chars && at + (i + 1) * charSize <= block.size(); ++i) {
    const size_t p = at + i * charSize;
    const uint16_t c = charSize == 2 ? Get<uint16_t>(block, p) : block[p];
    if (c == 0)
      break;
    if (charSize == 2 && c > 0xFF) {
      bytes += '?'; // beyond Latin-1: printer and form names are matched on their plain part
      continue;
    }
    bytes += static_cast<char>(c);
  }
  return mdlt::Utf8FromCp1252(bytes);
}

// Fills the whole field, so nothing of a longer earlier text remains. The last character is always
// zero: a field of 32 holds at most 31 characters of text.
void PutForeignText(std::vector<uint8_t> &block, size_t at, size_t chars, size_t charSize, const std::string &utf8)
{
  const std::string bytes = mdlt::Cp1252FromUtf8(utf8);
  for (size_t i = 0; i < chars; ++i) {
    const uint8_t c = i + 1 < chars && i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0;
    if (charSize == 2)
      Put<uint16_t>(block, at + 2 * i, c);
    else
      Put<uint8_t>(block, at + i, c);
  }
}

void AppendShortText(std::vector<uint8_t> &out, const std::string &text)
{
  // The length is stored in one byte, so a longer text is cut to 255 bytes.
  const size_t n = std::min<size_t>(text.size(), 255);
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
}

// Reads what AppendShortText wrote and moves `at` past it, so that calls can follow each other. On
// false `at` may already be past the length byte, and the callers give up the whole block.
bool ReadShortTextAt(const std::vector<uint8_t> &b, size_t &at, std::string &text)
{
  if (at >= b.size())
    return false;
  const size_t n = b[at++];
  if (at + n > b.size())
    return false;
  text.assign(reinterpret_cast<const char *>(b.data() + at), n);
  at += n;
  return true;
}

} // namespace

namespace {
cPrinterSystem *InstalledPrinters = nullptr;
}
cPrinterSystem *InstalledPrinterSystem() { return InstalledPrinters; }

// ---- descriptions ---------------------------------------------------------------------------------------

std::vector<uint8_t> EncodePrinterDescription(const cPrinterDescription &d)
{
  // The fixed part is made at its full size first because Put does not extend it. The two texts
  // are then appended from byte 24, printer name before form name, the order in which the decoder
  // reads them.
  std::vector<uint8_t> out(kDescriptionFixed, 0);
  std::memcpy(out.data(), kDescriptionMark, 8);
  Put<int16_t>(out, 8, 1); // layout version
  Put<int16_t>(out, 10, d.orientation);
  Put<int16_t>(out, 12, d.paperId);
  Put<int16_t>(out, 14, d.copies);
  Put<int32_t>(out, 16, d.paperWidth);
  Put<int32_t>(out, 20, d.paperHeight);
  AppendShortText(out, d.printerName);
  AppendShortText(out, d.formName);
  return out;
}

std::vector<uint8_t> EncodePrinterNames(const std::string &printerName)
{
  std::vector<uint8_t> out(kNamesMark, kNamesMark + 8);
  AppendShortText(out, printerName);
  return out;
}

// Our own marked block is tried first, then the foreign layouts. Null when the block is neither,
// or when one of our texts runs past its end.
std::optional<cPrinterDescription> DecodePrinterDescription(const std::vector<uint8_t> &block)
{
  cPrinterDescription d;
  if (block.size() >= kDescriptionFixed && std::memcmp(block.data(), kDescriptionMark, 8) == 0) {
    d.orientation = Get<int16_t>(block, 10);
    d.paperId = Get<int16_t>(block, 12);
    d.copies = Get<int16_t>(block, 14);
    d.paperWidth = Get<int32_t>(block, 16);
    d.paperHeight = Get<int32_t>(block, 20);
    size_t at = kDescriptionFixed;
    if (!ReadShortTextAt(block, at, d.printerName) || !ReadShortTextAt(block, at, d.formName))
      return std::nullopt;
    return d;
  }
  const cForeignLayout *layout = ForeignLayout(block);
  if (!layout)
    return std::nullopt;
  // A field whose bit is not set keeps the default of cPrinterDescription, whatever its bytes
  // hold. The paper width and height are not taken from a foreign block at all.
  const uint32_t fields = Get<uint32_t>(block, layout->fieldsField);
  d.printerName = ForeignText(block, 0, 32, layout->charSize);
  if (fields & kFieldOrientation)
    d.orientation = Get<int16_t>(block, layout->orientation);
  if (fields & kFieldPaperSize)
    d.paperId = Get<int16_t>(block, layout->paperSize);
  if (fields & kFieldCopies)
    d.copies = Get<int16_t>(block, layout->copies);
  if (fields & kFieldFormName)
    d.formName = ForeignText(block, layout->formName, 32, layout->charSize);
  return d;
}

std::string DecodePrinterNames(const std::vector<uint8_t> &block)
{
  if (block.size() >= 8 && std::memcmp(block.data(), kNamesMark, 8) == 0) {
    size_t at = 8;
    std::string name;
    return ReadShortTextAt(block, at, name) ? name : std::string();
  }
  // Four 16-bit offsets in characters (driver, device, output, default flag), then the texts. The
  // driver's text follows the offsets directly: at character 8 single-byte, at 4 wide.
  if (block.size() < 8)
    return {};
  const uint16_t driver = Get<uint16_t>(block, 0), device = Get<uint16_t>(block, 2);
  // The driver's offset doubles as the sign of the character size: the four offsets take 8 bytes,
  // which is 4 wide characters. With driver 4 and device 13, the device name starts at byte 26;
  // with driver 8 and device 17, at byte 17.
  const size_t charSize = driver == 4 ? 2 : 1;
  const size_t at = size_t(device) * charSize;
  // A device text cannot start inside the offsets themselves or past the end of the block.
  if (at < 8 || at >= block.size())
    return {};
  return ForeignText(block, at, (block.size() - at) / charSize, charSize);
}

// Changes the orientation, paper and form name and keeps the rest. On false the block is
// unchanged.
bool PatchPrinterDescription(std::vector<uint8_t> &block, int16_t orientation, int16_t paperId,
                             const std::string &formName)
{
  if (block.size() >= kDescriptionFixed && std::memcmp(block.data(), kDescriptionMark, 8) == 0) {
    // Our block ends in texts of variable length, so it is decoded and encoded anew, and its size
    // may change.
    std::optional<cPrinterDescription> d = DecodePrinterDescription(block);
    if (!d)
      return false;
    d->orientation = orientation;
    d->paperId = paperId;
    d->formName = formName;
    int32_t w = 0, h = 0;
    // A paper id that is not in the table keeps the width and height the block had.
    if (PaperSizeOfId(paperId, w, h)) {
      d->paperWidth = w;
      d->paperHeight = h;
    }
    block = EncodePrinterDescription(*d);
    return true;
  }
  const cForeignLayout *layout = ForeignLayout(block);
  if (!layout)
    return false;
  // A foreign block is patched in place: its length, its other fields and the driver's extra bytes
  // stay as they are.
  Put<int16_t>(block, layout->orientation, orientation);
  Put<int16_t>(block, layout->paperSize, paperId);
  PutForeignText(block, layout->formName, 32, layout->charSize, formName);
  // The field bits are added to those already set; without them DecodePrinterDescription would
  // skip the values just written.
  Put<uint32_t>(block, layout->fieldsField,
                Get<uint32_t>(block, layout->fieldsField) | kFieldOrientation | kFieldPaperSize | kFieldFormName);
  return true;
}

// Sizes are in hundredths of a millimetre, upright: A4 is 21000 by 29700 for 210 by 297 mm.
const std::vector<cPaperEntry> &PaperTable()
{
  static const std::vector<cPaperEntry> papers = {
      {9, "A4", 21000, 29700},        {8, "A3", 29700, 42000},       {66, "A2", 42000, 59400},
      {11, "A5", 14800, 21000},       {12, "B4", 25000, 35400},      {13, "B5", 18200, 25700},
      {1, "Letter", 21590, 27940},    {5, "Legal", 21590, 35560},    {3, "Tabloid", 27940, 43180},
  };
  return papers;
}

// For an id not in the table it returns false and leaves `width` and `height` untouched.
bool PaperSizeOfId(int paperId, int32_t &width, int32_t &height)
{
  for (const cPaperEntry &p : PaperTable())
    if (p.id == paperId) {
      width = p.width;
      height = p.height;
      return true;
    }
  return false;
}

// Gives back the system installed before, so that a caller can put it back later. Nothing is
// deleted here: the objects stay their owner's.
cPrinterSystem *SetPrinterSystem(cPrinterSystem *system)
{
  cPrinterSystem *previous = InstalledPrinters;
  InstalledPrinters = system;
  return previous;
}

// ---- the page setup -------------------------------------------------------------------------------------

cPageSetupDlg::cPageSetupDlg()
{
  const int size = RegValueSize(kPageSetupSetting);
  // The same limit as in StoreDefault, which writes nothing this short.
  if (size <= 15)
    return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!RegReadBinary(kPageSetupSetting, bytes.data(), size))
    return;
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Read into a second object, so a record that fails halfway leaves this one at its initial
  // values. The NoDefault constructor is needed because the default one would come back here
  // without end.
  cPageSetupDlg stored{NoDefault{}};
  if (stored.Read(arc))
    *this = std::move(stored);
}

bool cPageSetupDlg::Write(cVirtualArc &a) const
{
  // Each printer block is a 32-bit byte count followed by its bytes; an empty block is a count of
  // 0 alone.
  auto block_ = [&a](const std::vector<uint8_t> &bytes) {
    return a.WriteValue<int32_t>(static_cast<int32_t>(bytes.size())) &&
           (bytes.empty() || a.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  };
  return a.WriteValue<int32_t>(kPageSetupRecordTag) && a.WriteValue(scaleNumerator10) && a.WriteValue(scaleDenominator) &&
         a.WriteValue(printMemoryCode) && a.WriteValue<uint8_t>(printFrame ? 1 : 0) &&
         a.WriteValue(block.margins[0]) && a.WriteValue(block.margins[1]) && a.WriteValue(block.margins[2]) &&
         a.WriteValue(block.margins[3]) && a.WriteValue(block.paperSize[0]) && a.WriteValue(block.paperSize[1]) &&
         a.WriteValue(block.flags) && block_(block.devMode) && block_(block.devNames);
}

// Takes the fields in the order Write puts them. They are filled as they are read, so after a
// false this object may hold part of the record.
bool cPageSetupDlg::Read(cVirtualArc &a)
{
  int32_t tag = 0;
  if (!a.ReadValue(tag) || tag != kPageSetupRecordTag)
    return false;
  uint8_t frame = 0;
  if (!a.ReadValue(scaleNumerator10) || !a.ReadValue(scaleDenominator) || !a.ReadValue(printMemoryCode) ||
      !a.ReadValue(frame))
    return false;
  printFrame = frame != 0;
  for (int32_t &m : block.margins)
    if (!a.ReadValue(m))
      return false;
  if (!a.ReadValue(block.paperSize[0]) || !a.ReadValue(block.paperSize[1]) || !a.ReadValue(block.flags))
    return false;
  // Set whatever the record held, as the margins have just been read from it.
  block.flags |= kPsdMargins;
  block.devMode.clear();
  block.devNames.clear();
  for (std::vector<uint8_t> *bytes : {&block.devMode, &block.devNames}) {
    int32_t count = 0;
    // The count comes from the record, so it is checked against the limit and the bytes left
    // before a buffer of that size is made.
    if (!a.ReadValue(count) || count < 0 || count > kMaxPrinterBlock || !a.HasBytes(uint32_t(count)))
      return false;
    if (count == 0)
      continue;
    std::vector<uint8_t> read(static_cast<size_t>(count));
    if (!a.Read(read.data(), static_cast<uint32_t>(count)))
      return false;
    *bytes = std::move(read);
  }
  return true;
}

// A numerator or denominator below 1 gives scale 1, which also keeps the division away from zero.
// For example, 1 and 50 give 0.02.
float cPageSetupDlg::Scale() const
{
  if (scaleNumerator10 < 1 || scaleDenominator < 1)
    return 1.0f;
  return static_cast<float>(scaleNumerator10) / static_cast<float>(scaleDenominator);
}

std::vector<uint8_t> cPageSetupDlg::RecordBytes() const
{
  cMemArc arc;
  if (!Write(arc) || !arc.Data())
    return {};
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

bool cPageSetupDlg::StoreDefault() const
{
  const std::vector<uint8_t> bytes = RecordBytes();
  // A record this short would be ignored by the constructor, and an empty one means that writing
  // it failed.
  if (bytes.size() <= 15)
    return false;
  return RegWriteBinary(kPageSetupSetting, bytes.data(), static_cast<int>(bytes.size()));
}

// Needs both printer blocks, a description that decodes, a printer name and metrics from the
// printer system; null when one of them is lacking.
std::optional<cPrinterContext> cPageSetupDlg::CreatePrinterDC(int copies) const
{
  if (block.devMode.empty() || block.devNames.empty())
    return std::nullopt;
  std::optional<cPrinterDescription> description = DecodePrinterDescription(block.devMode);
  if (!description)
    return std::nullopt;
  const std::string name = DecodePrinterNames(block.devNames);
  // The name in the names block wins over the description's, which a foreign layout limits to 32
  // characters.
  if (!name.empty())
    description->printerName = name;
  if (description->printerName.empty())
    return std::nullopt;
  // Replaces the copies stored in the description. The clamp comes before the cast to 16 bits: 0
  // becomes 1 and 40000 becomes 32767.
  description->copies = static_cast<int16_t>(std::clamp(copies, 1, 32767));
  std::optional<cPrinterMetrics> metrics = PrinterSystem().Metrics(*description);
  if (!metrics)
    return std::nullopt;
  return cPrinterContext{*description, *metrics};
}

void cPageSetupDlg::PrintableSize(double &width, double &height) const
{
  if (std::optional<cPrinterContext> ic = CreatePrinterIC()) {
    width = ic->metrics.printableWidthMm;
    height = ic->metrics.printableHeightMm;
    return;
  }
  // Without a printer the whole paper counts as printable; the margins are not taken off.
  width = block.paperSize[0] * UnitToMm();
  height = block.paperSize[1] * UnitToMm();
}

void cPageSetupDlg::PrintableOffset(double &x, double &y) const
{
  // Zero is the answer without a printer, and for an axis whose resolution is not positive.
  x = y = 0;
  if (std::optional<cPrinterContext> ic = CreatePrinterIC()) {
    // Dots become millimetres through the dots per inch: an offset of 100 at 600 per inch is 100 *
    // 25.4 / 600, about 4.23 mm.
    if (ic->metrics.logPixelsX > 0)
      x = ic->metrics.physicalOffsetX * 25.4 / ic->metrics.logPixelsX;
    if (ic->metrics.logPixelsY > 0)
      y = ic->metrics.physicalOffsetY * 25.4 / ic->metrics.logPixelsY;
  }
}
