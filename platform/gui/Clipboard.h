// The desktop clipboard: data under MIME types, plain text and pictures, with a change signal.
#pragma once

#include "ImageIO.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdlt {

// A picture put on the clipboard: rows top-down, 4 bytes per pixel (blue, green, red, alpha),
// and its resolution (0: none stored).
struct cClipboardPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
  int dotsPerMeter = 0;
};

// Everything one copy offers at once; putting it replaces what the clipboard held.
struct cClipboardContent {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> formats; // MIME type, bytes
  std::optional<cClipboardPicture> picture;
};

class cClipboard {
public:
  virtual ~cClipboard() = default;
  // Replaces the clipboard's content; false when there is no clipboard to put it on.
  virtual bool Put(cClipboardContent content) = 0;
  virtual bool HasFormat(std::string_view mimeType) = 0;
  // The bytes under a MIME type; nullopt when the type is not offered or its data is longer than
  // `maxBytes` (the bytes above the limit are not kept).
  virtual std::optional<std::vector<uint8_t>> Format(std::string_view mimeType, size_t maxBytes) = 0;
  // The same bytes lent to `use` for the length of the call, without a copy where the clipboard
  // can; false (`use` not called) when Format would answer nullopt.
  virtual bool UseFormat(std::string_view mimeType, size_t maxBytes,
                         const std::function<void(const uint8_t *bytes, size_t size)> &use)
  {
    std::optional<std::vector<uint8_t>> bytes = Format(mimeType, maxBytes);
    if (!bytes)
      return false;
    use(bytes->data(), bytes->size());
    return true;
  }
  virtual bool HasText() = 0;
  // The plain text (UTF-8); nullopt when none is offered.
  virtual std::optional<std::string> Text() = 0;
  virtual bool HasPicture() = 0;
  // The picture offered, decoded with at most `maxPixels` pixels (checked before the picture is
  // allocated); nullopt when none is offered or it cannot be decoded within the limit.
  virtual std::optional<cDecodedImage> Picture(uint64_t maxPixels) = 0;
  // Calls `listener` after every change of the clipboard's content (by this program or another);
  // answers a number for Unsubscribe.
  virtual int Subscribe(std::function<void()> listener) = 0;
  virtual void Unsubscribe(int id) = 0;
};

// The desktop's clipboard through Qt (needs the Qt application object of the user-interface thread).
cClipboard &DesktopClipboard();
// The clipboard the program uses: the desktop's unless another was installed (tests install
// doubles). Installing answers the previous one; null puts the desktop's back.
cClipboard &CurrentClipboard();
cClipboard *InstallClipboard(cClipboard *clipboard);

} // namespace mdlt
