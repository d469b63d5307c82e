// The object through which outside plug-ins ("Vellum.so", "Slabkit.so", "Gridbook.so") work on
// the calling script's state. The plug-ins are built against this header alone: the order of the
// virtual operations, their argument and result types and the three data fields are a binary
// interface (the Itanium C++ layout of our compiler) and never change.
//
// A plug-in's init export is `extern "C" int Init...(cLuaVM *vm)`; it registers its module with
// RegisterLib and may keep the object: every function it registers is called with the object
// serving the calling state.
#pragma once

#include <cstdint>

struct lua_State;

// One {name, function} pair of a RegisterLib list (the layout of Lua's luaL_Reg); a null name
// ends the list, a null function sets false.
struct cLuaVMFunction {
  const char *name;
  int (*function)(lua_State *L);
};

class cLuaVM {
public:
  // Frees the plug-in of field module when one is held (the program's one object, at exit).
  virtual ~cLuaVM();
  // The state every operation works on (null when that state has closed).
  virtual lua_State *GetState();
  // Creates or extends module `name` (dotted names allowed; null: the table on top) with the
  // functions of `list` and leaves it on the stack.
  virtual void RegisterLib(const char *name, const cLuaVMFunction *list);
  // Raises a script error with the printf-formatted message; never returns.
  [[noreturn]] virtual void Error(const char *format, intptr_t first, intptr_t second);
  // Pushes a copy of the text and answers Lua's copy; a null text pushes nil and answers null.
  virtual const char *PushString(const char *text);
  // Pushes the value as a Lua integer and answers it.
  virtual int32_t PushInteger(int32_t value);
  virtual void PushNumber(float value);
  // Pushes true for a non-zero byte, else false (the answer means nothing).
  virtual int PushBoolean(bool value);
  // The string at the index (a number is not converted), else the standard type error.
  virtual const char *CheckString(int index);
  // Lua's integer check (a float with an integral value is accepted).
  virtual int64_t CheckInteger(int index);
  // A number at the index narrowed to float, else the standard type error (a numeric text too).
  virtual float CheckNumber(int index);
  virtual bool ToBoolean(int index);
  virtual bool IsNumber(int index);
  virtual bool IsBoolean(int index);
  virtual bool IsInteger(int index);
  // Removes n values.
  virtual void Pop(int n);
  virtual int GetTop();

  lua_State *state = nullptr; // the state of the script that last called a plug-in loader
  void *module = nullptr;     // the plug-in whose init export was called last
  void *window = nullptr;     // the main window's handle
};
