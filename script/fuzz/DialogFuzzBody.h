// Fuzz body of the script dialogs' description builder: the bytes build the description table a
// script would pass to Dialog (kinds known and unknown, fields of the wrong type or outside 16
// bits, repeated names, pages given as tables or functions, up to 70,000 controls) and the
// template is built without showing it, in a protected call. A build either gives a template that
// reads back with one item per control (ids from 100, none on IDOK or IDCANCEL but the "ok" and
// "cancel" buttons) or raises a script error; anything else is a fault.
#pragma once

#include "DialogTemplate.h"
#include "LuaDialog.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace dlgfuzz {

class cBytes {
public:
  cBytes(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // A short text of raw bytes (any encoding, empty included).
  std::string Text()
  {
    std::string s;
    const int n = Byte() % 12;
    for (int i = 0; i < n && More(); ++i)
      s.push_back(static_cast<char>(Byte()));
    return s;
  }

private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

// A value for an integer field: in range, at the 16-bit edges, beyond them, or of the wrong type.
inline void PushNumberField(lua_State *L, cBytes &in)
{
  static const lua_Integer kValues[] = {0, 10, 120, -5, 32767, -32768, 32768, -32769, 70000, 1LL << 40};
  const uint8_t kind = in.Byte();
  switch (kind % 8) {
  case 0:
    lua_pushnil(L);
    break;
  case 1:
    lua_pushnumber(L, 1.5);
    break;
  case 2:
    lua_pushstring(L, "12");
    break;
  case 3:
    lua_pushinteger(L, kValues[in.Byte() % 10]);
    break;
  default:
    lua_pushinteger(L, in.Byte());
  }
}

// A value for a text field: mostly a text, sometimes nil or another type.
inline void PushTextField(lua_State *L, cBytes &in, const char *const *choices, int count)
{
  const uint8_t kind = in.Byte();
  if (kind % 16 == 0)
    lua_pushinteger(L, kind);
  else if (kind % 16 == 1)
    lua_newtable(L);
  else if (kind % 16 < 4)
    lua_pushnil(L);
  else if (choices && kind % 16 < 12)
    lua_pushstring(L, choices[in.Byte() % count]);
  else {
    const std::string s = in.Text();
    lua_pushlstring(L, s.data(), s.size());
  }
}

inline void PushControl(lua_State *L, cBytes &in)
{
  // "editor" is left out: its class loads a shared object and may show an error box.
  static const char *const kKinds[] = {"button",  "checkbox", "static",   "edit",     "grayrect", "whiterect",
                                       "blackframe", "radio", "trackbar", "view3d",   "view2d",   "listbox",
                                       "combobox", "listview", "groupbox", "BUTTON", "nothing", ""};
  static const char *const kNames[] = {"ok", "cancel", "a", "b", "list", ""};
  static const char *const kLetters[] = {"lrtb", "D", "S", "m", "sme", "dsu", "khas", "xyXY", "w>p", "lrtbLRTBxy"};
  const uint8_t head = in.Byte();
  if (head == 0xFF) {
    lua_pushboolean(L, 1); // not a table
    return;
  }
  if (head == 0xFE) {
    // A function entry, called for its one result.
    luaL_loadstring(L, (in.Byte() & 1) ? "return {ctrl='edit', x=1, y=2, cx=30, cy=12}" : "return 5");
    return;
  }
  lua_createtable(L, 0, 9);
  PushTextField(L, in, kKinds, 18);
  lua_setfield(L, -2, "ctrl");
  PushTextField(L, in, kNames, 6);
  lua_setfield(L, -2, "id");
  PushTextField(L, in, nullptr, 0);
  lua_setfield(L, -2, "text");
  PushTextField(L, in, kLetters, 10);
  lua_setfield(L, -2, "style");
  if (in.Byte() & 1) {
    PushTextField(L, in, nullptr, 0);
    lua_setfield(L, -2, "tooltip");
  }
  static const char *const kFields[] = {"x", "y", "cx", "cy"};
  for (const char *field : kFields) {
    PushNumberField(L, in);
    lua_setfield(L, -2, field);
  }
}

// An array of controls at the top of the stack; a rare byte repeats one control 5,000 or 70,000
// times (the same table, unnamed, so only the id bounds are tested).
inline void PushControls(lua_State *L, cBytes &in)
{
  const uint8_t head = in.Byte();
  if (head == 0xFD || head == 0xFC) {
    const int count = head == 0xFD ? 5000 : 70000;
    lua_createtable(L, count, 0);
    lua_createtable(L, 0, 5);
    lua_pushstring(L, "static");
    lua_setfield(L, -2, "ctrl");
    static const char *const kFields[] = {"x", "y", "cx", "cy"};
    for (const char *field : kFields) {
      lua_pushinteger(L, 4);
      lua_setfield(L, -2, field);
    }
    for (int i = 1; i <= count; ++i) {
      lua_pushvalue(L, -1);
      lua_rawseti(L, -3, i);
    }
    lua_pop(L, 1);
    return;
  }
  const int n = head % 12;
  lua_createtable(L, n, 8);
  for (int i = 1; i <= n; ++i) {
    PushControl(L, in);
    lua_rawseti(L, -2, i);
  }
}

inline void PushDescription(lua_State *L, cBytes &in)
{
  PushControls(L, in);
  static const char *const kStyles[] = {"s", "", "x"};
  PushTextField(L, in, nullptr, 0);
  lua_setfield(L, -2, "title");
  PushTextField(L, in, kStyles, 3);
  lua_setfield(L, -2, "style");
  PushNumberField(L, in);
  lua_setfield(L, -2, "marge");
  PushNumberField(L, in);
  lua_setfield(L, -2, "fontsize");
  const uint8_t pages = in.Byte();
  if (pages % 4 == 1) {
    const int n = pages / 4 % 5;
    lua_createtable(L, n, 0);
    for (int i = 1; i <= n; ++i) {
      PushControls(L, in);
      lua_rawseti(L, -2, i);
    }
    lua_setfield(L, -2, "pages");
  } else if (pages % 4 == 2) {
    lua_pushstring(L, "pages");
    lua_setfield(L, -2, "pages");
  }
}

// Builds the template of `dlg` without showing it, in a protected call: its status, the error on
// top of the stack when it failed.
inline int BuildProtected(lua_State *L, cLuaDialog &dlg)
{
  lua_pushcfunction(L, [](lua_State *S) {
    static_cast<cLuaDialog *>(lua_touserdata(S, 1))->BuildTemplate();
    return 0;
  });
  lua_pushlightuserdata(L, &dlg);
  return lua_pcall(L, 1, 0, 0);
}

// Answers whether the description was built (false: a script error, or too few bytes for a state).
inline bool FuzzDialogDescription(const uint8_t *data, size_t size)
{
  if (size > 4096)
    size = 4096;
  cBytes in(data, size);
  lua_State *L = luaL_newstate();
  if (!L)
    return false;
  PushDescription(L, in);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  bool built = false;
  {
    cLuaDialog dlg(L, ref);
    const int status = BuildProtected(L, dlg);
    if (status != LUA_OK && status != LUA_ERRRUN && status != LUA_ERRMEM)
      std::abort();
    if (status != LUA_OK && lua_type(L, -1) != LUA_TSTRING)
      std::abort(); // every failure is a script error with its text
    built = status == LUA_OK;
    if (built) {
      const auto &words = dlg.TemplateWords();
      std::string error;
      const auto tmpl = mdlt::win::ReadDialogTemplate(words.data(), words.size(), &error);
      if (!tmpl)
        std::abort(); // the builder wrote a template its own reader refuses
      const size_t tabs =
          !tmpl->items.empty() && tmpl->items[0].id == cLuaDialog::kTabId && tmpl->items[0].className == "SysTabControl32";
      if (tmpl->items.size() != dlg.Names().size() + tabs)
        std::abort();
      for (size_t i = tabs; i < tmpl->items.size(); ++i) {
        const WORD id = tmpl->items[i].id;
        const std::string &name = dlg.Names()[i - tabs];
        const bool okOrCancel = tmpl->items[i].className == "BUTTON" && (name == "ok" || name == "cancel");
        const WORD expected = static_cast<WORD>(cLuaDialog::kFirstId + (i - tabs));
        if (id != expected && !(okOrCancel && (id == IDOK || id == IDCANCEL)))
          std::abort(); // ids run from 100 in the order of the description, none wrapping
      }
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  lua_close(L);
  return built;
}

} // namespace dlgfuzz
