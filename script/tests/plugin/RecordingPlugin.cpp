// A stand-in for the outside plug-ins, built against cLuaVM.h alone: built once as each of
// "Vellum.so", "Slabkit.so" and "Gridbook.so" (MDLT_PLUGIN_KIND 0, 1, 2) and once as a "Vellum.so"
// without its drawing exports. Its init registers the plug-in's module with functions that work
// through the object; every call is appended to the file named by $MDLT_PLUGIN_LOG, and with
// $MDLT_PLUGIN_PNG set, DrawImage_RawMem writes the pixels it got there as a PNG (the pictures of
// the end-to-end check).
#include "cLuaVM.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

cLuaVM *gVm = nullptr;
int gInits = 0;

void Log(const std::string &line)
{
  const char *path = std::getenv("MDLT_PLUGIN_LOG");
  if (!path)
    return;
  if (FILE *f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// plugin.add(a, b): CheckNumber of both, pushed back as their sum.
int Add(lua_State *)
{
  const float a = gVm->CheckNumber(1), b = gVm->CheckNumber(2);
  gVm->PushNumber(a + b);
  return 1;
}

// plugin.echo(text): CheckString, pushed back, and the state the object serves at the call.
int Echo(lua_State *L)
{
  const char *text = gVm->CheckString(1);
  gVm->PushString(text);
  gVm->PushBoolean(gVm->GetState() == L);
  return 2;
}

// plugin.fail(text): Error with the text as its first argument.
int Fail(lua_State *)
{
  gVm->Error("plugin says %s (%d)", reinterpret_cast<intptr_t>(gVm->CheckString(1)), 7);
  return 0; // not reached: Error raises
}

// plugin.inits(): how often an init ran.
int Inits(lua_State *)
{
  gVm->PushInteger(gInits);
  return 1;
}

int Init(cLuaVM *vm, const char *module, int answer)
{
  gVm = vm;
  ++gInits;
  Log(std::string("init ") + module + " " + std::to_string(gInits));
  static const cLuaVMFunction kFunctions[] = {
      {"add", Add}, {"echo", Echo}, {"fail", Fail}, {"inits", Inits}, {"nothing", nullptr}, {nullptr, nullptr}};
  vm->RegisterLib(module, kFunctions);
  vm->Pop(1);
  return answer;
}

void PutBig(std::vector<uint8_t> &out, uint32_t v)
{
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data)
{
  PutBig(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBig(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// RGB rows from the bottom as an upright PNG.
[[maybe_unused]] void WritePng(const char *path, const uint8_t *pixels, int width, int height)
{
  std::vector<uint8_t> raw;
  for (int y = height - 1; y >= 0; --y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels + size_t(y) * width * 3, pixels + size_t(y + 1) * width * 3);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  std::vector<uint8_t> header;
  PutBig(header, static_cast<uint32_t>(width));
  PutBig(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  if (FILE *f = std::fopen(path, "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}

[[maybe_unused]] std::string Floats(std::initializer_list<float> values)
{
  std::string text;
  char buffer[64];
  for (float v : values) {
    std::snprintf(buffer, sizeof buffer, "%s%g", text.empty() ? "" : " ", v);
    text += buffer;
  }
  return text;
}

} // namespace

extern "C" {

#if MDLT_PLUGIN_KIND == 0
__attribute__((visibility("default"))) int InitPDF(cLuaVM *vm) { return Init(vm, "pdf", 11); }
#if !MDLT_PLUGIN_NO_DRAWING
__attribute__((visibility("default"))) void DrawImage_JpegMem(const uint8_t *bytes, uint32_t count, float x, float y,
                                                              float w, float h)
{
  char head[32];
  std::snprintf(head, sizeof head, "%02x%02x", count > 0 ? bytes[0] : 0, count > 1 ? bytes[1] : 0);
  Log("jpeg " + std::to_string(count) + " " + head + " " + Floats({x, y, w, h}));
}

__attribute__((visibility("default"))) void DrawImage_RawMem(const uint8_t *pixels, float width, float height, float x,
                                                             float y, float w, float h)
{
  const int pw = static_cast<int>(width), ph = static_cast<int>(height);
  uint32_t sum = 0;
  for (size_t i = 0; i < size_t(pw) * ph * 3; ++i)
    sum = sum * 31 + pixels[i];
  Log("raw " + Floats({width, height, x, y, w, h}) + " " + std::to_string(sum));
  if (const char *png = std::getenv("MDLT_PLUGIN_PNG"))
    WritePng(png, pixels, pw, ph);
  if (const char *dump = std::getenv("MDLT_PLUGIN_RAW"))
    if (FILE *f = std::fopen(dump, "wb")) {
      std::fwrite(pixels, 1, size_t(pw) * ph * 3, f);
      std::fclose(f);
    }
}
#endif
#elif MDLT_PLUGIN_KIND == 1
__attribute__((visibility("default"))) int InitSlabkit(cLuaVM *vm) { return Init(vm, "slabkit", 22); }
#else
__attribute__((visibility("default"))) int LuaInitExcel(cLuaVM *vm) { return Init(vm, "ExcelWriter", 33); }
#endif
}
