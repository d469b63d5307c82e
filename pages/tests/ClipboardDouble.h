// A clipboard in memory for the tests and the fuzz target: formats, text and picture as set, the
// content put last, and change listeners called by Change().
#pragma once

#include "Clipboard.h"

#include <map>

namespace pagetest {

// Holds the clipboard state in public members, so a test can set up what another program left
// there or look at what a copy stored. Put() replaces formats, text and picture together and then
// runs Change(), while code that writes the members directly calls Change() itself when listeners
// should hear of it. Readers get copies, and content over the caller's limit reads as absent.
class cClipboardDouble : public mdlt::cClipboard {
public:
  bool Put(mdlt::cClipboardContent content) override
  {
    // A refusal comes before anything is touched: the old content stays, puts is not counted and
    // no listener runs.
    if (refuse)
      return false;
    formats.clear();
    for (auto &[type, bytes] : content.formats)
      formats[type] = std::move(bytes);
    text.reset();
    picture.reset();
    if (content.picture) {
      mdlt::cDecodedImage image;
      image.width = content.picture->width;
      image.height = content.picture->height;
      image.bgra = content.picture->bgra;
      picture = std::move(image);
      pictureDotsPerMeter = content.picture->dotsPerMeter;
    }
    ++puts;
    // Signalled last, so a listener that reads the clipboard already finds the new content.
    Change();
    return true;
  }
  bool HasFormat(std::string_view type) override { return formats.count(std::string(type)) != 0; }
  std::optional<std::vector<uint8_t>> Format(std::string_view type, size_t maxBytes) override
  {
    auto it = formats.find(std::string(type));
    if (it == formats.end() || it->second.size() > maxBytes)
      return std::nullopt;
    return it->second;
  }
  bool HasText() override { return text.has_value(); }
  std::optional<std::string> Text() override { return text; }
  bool HasPicture() override { return picture.has_value(); }
  std::optional<mdlt::cDecodedImage> Picture(uint64_t maxPixels) override
  {
    // Widened before multiplying: 65536 x 65536 pixels would overflow 32 bits.
    if (!picture || uint64_t(picture->width) * uint64_t(picture->height) > maxPixels)
      return std::nullopt;
    return picture;
  }
  int Subscribe(std::function<void()> listener) override
  {
    // Ids start at 1 and are not reused after Unsubscribe().
    listeners[++lastId] = std::move(listener);
    return lastId;
  }
  void Unsubscribe(int id) override { listeners.erase(id); }

  // What another program would do: replace the content, then signal.
  void Change()
  {
    for (auto &[id, listener] : listeners)
      listener();
  }

  std::map<std::string, std::vector<uint8_t>> formats;
  std::optional<std::string> text;
  std::optional<mdlt::cDecodedImage> picture;
  int pictureDotsPerMeter = 0;
  bool refuse = false;
  int puts = 0;

private:
  std::map<int, std::function<void()>> listeners;
  int lastId = 0;
};

} // namespace pagetest
