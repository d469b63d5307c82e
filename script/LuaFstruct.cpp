// tools.fstruct: a block of memory read into a table of named fields by a C-like descriptor,
// never past the end of the block.
#include "LuaFstruct.h"

#include "LuaColor.h"
#include "cColor3D.h"
#include "cLua.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads raw memory into a Lua table, one entry per field named in a small C-like descriptor.
// Fstruct first settles which block it may read and how long it is: a full userdata brings its own
// size, a light one has to be found in gBlocks. Statements then cuts the descriptor into tokens,
// and a position moves through the block field by field, checked against the size before each
// read. LuaRegisterBlock and LuaUnregisterBlock maintain gBlocks, and the mutex guards it in all
// three places.
std::mutex gBlocksMutex;
std::map<const void *, size_t> gBlocks; // light userdata that may be read, with their sizes

constexpr const char *kDescriptorError =
    "Descripteur error:\n\nlocal descr = [[\n\tint a, b;\n\tfloat f;\n\tchar str[32];\n\tshort sh]]";

constexpr size_t kPackedMaterialBytes = 40;
constexpr int kMaxCharField = 2048;

// Text of blanks alone gives an empty view; without that early return, find_last_not_of would
// yield npos and the length would be meaningless.
std::string_view Trim(std::string_view s)
{
  const char *blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Statements at ';', tokens at ',' and ' ' (a tab does not separate), trimmed, empty ones dropped.
std::vector<std::vector<std::string>> Statements(std::string_view descriptor)
{
  // "int a, b; float f" becomes {int, a, b} and {float, f}. The space after the comma makes an
  // empty token, which is dropped.
  std::vector<std::vector<std::string>> statements;
  size_t start = 0;
  while (start <= descriptor.size()) {
    size_t end = descriptor.find(';', start);
    if (end == std::string_view::npos)
      end = descriptor.size();
    const std::string_view statement = descriptor.substr(start, end - start);
    std::vector<std::string> tokens;
    size_t t = 0;
    while (t <= statement.size()) {
      size_t tokenEnd = statement.find_first_of(", ", t);
      if (tokenEnd == std::string_view::npos)
        tokenEnd = statement.size();
      const std::string_view token = Trim(statement.substr(t, tokenEnd - t));
      if (!token.empty())
        tokens.emplace_back(token);
      t = tokenEnd + 1;
    }
    if (!tokens.empty())
      statements.push_back(std::move(tokens));
    start = end + 1;
  }
  return statements;
}

enum class FieldType { Char, Short, Int, Float, Double, Color, Unknown };

FieldType TypeOf(const std::string &name)
{
  if (name == "char")
    return FieldType::Char;
  if (name == "short")
    return FieldType::Short;
  if (name == "int")
    return FieldType::Int;
  if (name == "float")
    return FieldType::Float;
  if (name == "double")
    return FieldType::Double;
  if (name == "color")
    return FieldType::Color;
  return FieldType::Unknown;
}

template <class T> T ReadValue(const uint8_t *p)
{
  // Fields are packed without padding, so after a single char an int starts at offset 1. Copying
  // the bytes avoids a misaligned read through a cast pointer.
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Pushes one table of fields. A bad descriptor raises kDescriptorError even if earlier fields were
// already stored, and so does one that yields no field.
int Fstruct(lua_State *L)
{
  const uint8_t *block = nullptr;
  size_t blockSize = 0;
  switch (lua_type(L, 1)) {
  case LUA_TUSERDATA:
    block = static_cast<const uint8_t *>(lua_touserdata(L, 1));
    blockSize = lua_rawlen(L, 1);
    break;
  case LUA_TLIGHTUSERDATA: {
    block = static_cast<const uint8_t *>(lua_touserdata(L, 1));
    std::lock_guard lock(gBlocksMutex);
    const auto found = gBlocks.find(block);
    if (found == gBlocks.end())
      return luaL_error(L, "fstruct: the light userdata is no registered block");
    blockSize = found->second;
    break;
  }
  default:
    return luaL_typeerror(L, 1, "userdata");
  }
  const char *descriptor = luaL_checkstring(L, 2);

  lua_newtable(L);
  const int table = lua_gettop(L);
  size_t position = 0;
  int fields = 0;
  bool refused = false;
  for (const std::vector<std::string> &tokens : Statements(descriptor)) {
    // A statement with a single token is skipped before its type is looked at, so a lone word is
    // no error by itself.
    if (tokens.size() < 2)
      continue;
    const FieldType type = TypeOf(tokens[0]);
    if (type == FieldType::Unknown) {
      refused = true;
      break;
    }
    for (size_t i = 1; i < tokens.size() && !refused; ++i) {
      std::string name = tokens[i];
      size_t size = 0;
      switch (type) {
      case FieldType::Char: {
        size = 1;
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos) {
          // At least one character must stand between the brackets: "s[]" has size 3, less than 1
          // + 3, and is refused, while "s[4]" passes.
          if (bracket == 0 || name.size() < bracket + 3) {
            refused = true;
            break;
          }
          // atoi stops at the closing bracket: for "str[32]" it reads "32]" and gives 32. The name
          // is then cut to "str".
          const int n = std::atoi(name.c_str() + bracket + 1);
          if (n < 1 || n > kMaxCharField) {
            refused = true;
            break;
          }
          size = size_t(n);
          name.resize(bracket);
        }
        break;
      }
      case FieldType::Short:
        size = 2;
        break;
      case FieldType::Int:
      case FieldType::Float:
        size = 4;
        break;
      case FieldType::Double:
        size = 8;
        break;
      case FieldType::Color:
        size = kPackedMaterialBytes;
        break;
      case FieldType::Unknown:
        break;
      }
      // The breaks above leave just the switch, so the refusal is tested again before anything is
      // read.
      if (refused)
        break;
      // position never exceeds blockSize, because it grows only after this test, so the
      // subtraction does not wrap. With 10 bytes and position 8, an int needs 4 and is refused.
      if (size > blockSize - position || position > blockSize)
        return luaL_error(L, "fstruct: field '%s' lies past the end of the block (%d bytes)", name.c_str(),
                          int(blockSize));
      const uint8_t *p = block + position;
      switch (type) {
      case FieldType::Char:
        // The text ends at the first zero byte or at the field's full width, so an unterminated
        // field is not read beyond its size; position still advances by the whole width.
        lua_pushlstring(L, reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), size));
        break;
      case FieldType::Short:
        lua_pushinteger(L, ReadValue<int16_t>(p));
        break;
      case FieldType::Int:
        lua_pushinteger(L, ReadValue<int32_t>(p));
        break;
      case FieldType::Float:
        lua_pushnumber(L, ReadValue<float>(p));
        break;
      case FieldType::Double:
        lua_pushnumber(L, ReadValue<double>(p));
        break;
      case FieldType::Color: {
        cColor3D material;
        material.FromPackedMaterial(p);
        LuaPushColor(L, &material);
        break;
      }
      case FieldType::Unknown:
        break;
      }
      lua_setfield(L, table, name.c_str());
      position += size;
      ++fields;
    }
    if (refused)
      break;
  }
  if (refused || fields == 0)
    return luaL_error(L, "%s", kDescriptorError);
  return 1;
}

const luaL_Reg kFstruct[] = {{"fstruct", Fstruct}, {nullptr, nullptr}};

} // namespace

void LuaOpenFstruct(lua_State *L)
{
  LuaOpenLib(L, "tools", kFstruct);
  lua_pop(L, 1);
}

void LuaRegisterBlock(const void *block, size_t size)
{
  std::lock_guard lock(gBlocksMutex);
  // Registering an address again replaces its size.
  gBlocks[block] = size;
}

void LuaUnregisterBlock(const void *block)
{
  std::lock_guard lock(gBlocksMutex);
  gBlocks.erase(block);
}
