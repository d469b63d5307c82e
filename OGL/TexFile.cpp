// Reading and writing texture description files through the INI profile functions.
#include "TexFile.h"

#include "IniProfile.h"
#include "cColor3D.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Reader and writer both use this section, so a file written here can be read back.
constexpr const char *kSection = "TEXTURE";

std::string Slashes(std::string text)
{
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Stricter than a name that merely holds the extension: it has to stand at the very end, in any
// case.
bool EndsWithTex(std::string_view name)
{
  // Without this the subtraction below would wrap round for short names.
  if (name.size() < 4)
    return false;
  const std::string_view end = name.substr(name.size() - 4);
  // The casts matter: toupper is undefined for a negative char, which a non-ASCII byte may be.
  return end[0] == '.' && std::toupper(uint8_t(end[1])) == 'T' && std::toupper(uint8_t(end[2])) == 'E' &&
         std::toupper(uint8_t(end[3])) == 'X';
}

// Looks up one key at a time. A missing or empty value gives the caller's default, so passing the
// material's present value leaves that property as it was.
class cTexReader {
public:
  explicit cTexReader(std::string path) : path(std::move(path)) {}
  float Float(const char *key, float def) const
  {
    const std::optional<std::string> v = mdlt::ini::ProfileGetString(path, kSection, key);
    if (!v || v->empty())
      return def;
    // Text that is no number gives 0, not the default. Only the first 79 characters count.
    return static_cast<float>(std::atof(v->substr(0, 79).c_str()));
  }
  int Int(const char *key, int def) const
  {
    const std::optional<std::string> v = mdlt::ini::ProfileGetString(path, kSection, key);
    if (!v || v->empty())
      return def;
    return std::atoi(v->c_str());
  }

private:
  std::string path;
};

// A colour channel of a description (0..1) as a byte: values outside are held to 0 and 255, so
// that 1.2 stays bright instead of wrapping round to a dark byte; NaN gives 0.
uint8_t ChannelByte(float value)
{
  // Written as a negation so that NaN, for which every comparison is false, ends here too.
  if (!(value > 0.0f))
    return 0;
  // Truncated, not rounded: 0.5 gives 127.5 and so 127. The limit of 1 keeps the product within
  // 255.
  return static_cast<uint8_t>(TruncateToInt32(std::min(value, 1.0f) * 255.0f));
}

} // namespace

bool ReadTexFile(cColor3D &m, std::string_view name, bool inTextureFolder)
{
  std::string path(name);
  if (inTextureFolder && !name.empty()) {
    // Checked before the material is touched, so that a refusal leaves it unchanged.
    const std::optional<std::string> inside = TextureFolderPath(name);
    if (!inside)
      return false; // a name that would leave the texture folder
    path = *inside;
  }
  // An image name skips the keys and goes straight to the texture below.
  if (IsTextureDescriptionName(name)) {
    const cTexReader tex(path);
    // Bytes are divided by 255 to serve as defaults on the file's scale of 0 to 1.
    const float r = tex.Float("R", m.r / 255.0f), g = tex.Float("G", m.g / 255.0f), b = tex.Float("B", m.b / 255.0f);
    m.r = ChannelByte(r);
    m.g = ChannelByte(g);
    m.b = ChannelByte(b);
    m.a = 255;
    m.SetTexFactor(tex.Float("KTEX", m.GetTexFactor()));
    m.SetTexRotation(tex.Int("TEXROT", m.GetTexRotation()));
    m.SetTransmit(tex.Float("TRANSMIT", m.GetTransmit()));
    m.SetReflect(tex.Float("REFLECT", m.GetReflect()));
    m.SetSpecular(tex.Float("ISPECU", m.GetSpecular()));
    m.SetShininess(tex.Float("ESPECU", m.GetShininess()));
    m.SetEffect1(tex.Int("EFFECT1", m.GetEffect1()));
    m.SetEffect1Factor(tex.Float("KEFFECT1", m.GetEffect1Factor()));
    m.SetEffect2Factor(tex.Float("KEFFECT2", m.GetEffect2Factor()));
    // Switches are stored as integers, and any value other than 0 turns them on.
    m.SetMetal(tex.Int("METAL", m.IsMetal()) != 0);
    m.SetTexRandomPos(tex.Int("TEXRANDPOS", m.IsTexRandomPos()) != 0);
    m.SetTexSymmetric(tex.Int("TEXSYMETRY", m.IsTexSymmetric()) != 0);
    m.SetTexHShift(tex.Int("HSHIFTX", m.IsTexHShift()) != 0);
  }
  if (!inTextureFolder)
    return true;
  // An empty name gives id 0, which is set on the material but gets no table entry.
  const uint32_t id = name.empty() ? 0 : TextureIdFromName(name);
  m.SetTextureId(static_cast<int>(id));
  if (id != 0) {
    // A reference into the table, so filling it enters the texture; an entry already there is
    // kept.
    std::unique_ptr<cTextureBind> &slot = TextureTableAt(id);
    if (!slot)
      slot = std::make_unique<cTextureBind>(id, std::string(name));
  }
  return true;
}

bool WriteTexFile(const cColor3D &m, std::string_view path, bool withTexture)
{
  // Staying empty means that TEXNAME is deleted below, so an old name in the file does not outlast
  // the texture it named.
  std::optional<std::string> texName;
  if (withTexture)
    if (const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(m.GetTextureId()))) {
      texName = bind->fileName;
      // A texture that is itself a description is replaced by the image it names, one step only:
      // if that is again a description, no name is written.
      if (EndsWithTex(bind->fileName)) {
        texName = DescriptionImageName(bind->fileName);
        if (texName && IsTextureDescriptionName(*texName))
          texName.reset();
      }
    }
  // Four decimals: a channel of 128 is 0.50196 and is written as 0.5020.
  const auto f4 = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    return std::string(text);
  };
  const auto d = [](int v) { return std::to_string(v); };
  const std::string file = Slashes(std::string(path));
  return mdlt::ini::ProfileEdit(file, file, [&](mdlt::ini::IniDocument &doc) {
    if (texName)
      doc.Set(kSection, "TEXNAME", *texName);
    else
      doc.DeleteKey(kSection, "TEXNAME");
    // Alpha is not written; the reader sets it to 255 whatever the file holds.
    doc.Set(kSection, "R", f4(m.r / 255.0));
    doc.Set(kSection, "G", f4(m.g / 255.0));
    doc.Set(kSection, "B", f4(m.b / 255.0));
    doc.Set(kSection, "KTEX", f4(m.GetTexFactor()));
    doc.Set(kSection, "TRANSMIT", f4(m.GetTransmit()));
    doc.Set(kSection, "REFLECT", f4(m.GetReflect()));
    doc.Set(kSection, "ISPECU", f4(m.GetSpecular()));
    doc.Set(kSection, "ESPECU", f4(m.GetShininess()));
    doc.Set(kSection, "EFFECT1", d(m.GetEffect1()));
    doc.Set(kSection, "KEFFECT1", f4(m.GetEffect1Factor()));
    doc.Set(kSection, "KEFFECT2", f4(m.GetEffect2Factor()));
    doc.Set(kSection, "TEXROT", d(m.GetTexRotation()));
    // The switches go out as integers, which the reader compares with 0.
    doc.Set(kSection, "METAL", d(m.IsMetal()));
    doc.Set(kSection, "TEXRANDPOS", d(m.IsTexRandomPos()));
    doc.Set(kSection, "TEXSYMETRY", d(m.IsTexSymmetric()));
    doc.Set(kSection, "HSHIFTX", d(m.IsTexHShift()));
    return true;
  }, nullptr, false); // the user's file: no lock file is left beside it
}
