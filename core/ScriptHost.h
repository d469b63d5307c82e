// What the element core needs of the script host: pushing element methods and reading their
// arguments. The script folder implements it on Lua; tests use a double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class cAtom;
struct lua_State;

// One call of an element's script method. Positions are those of the script call: 1 is the
// element itself, its arguments follow from 2. A method reads its arguments first and answers the
// count of results it pushed, or kScriptError after Fail; the host raises the error only once the
// method has returned, so no script error unwinds through C++ frames.
class cScriptCall {
public:
  static constexpr int kScriptError = -1;

  virtual ~cScriptCall() = default;
  // Count of values of the call, the element included.
  virtual int Top() = 0;
  // The element referenced at a position. A value that is not an element reference, or a
  // reference to no element ("Invalid reference to NULL Atom"), records the error and answers
  // nullopt.
  virtual std::optional<cAtom *> ArgAtom(int position) = 0;
  // An integer, or nullopt with the standard argument error recorded.
  virtual std::optional<int64_t> ArgInteger(int position) = 0;
  // A string (UTF-8), or nullopt with the standard argument error recorded.
  virtual std::optional<std::string> ArgString(int position) = 0;

  virtual void PushAtom(cAtom *element) = 0; // a reference the script does not own
  virtual void PushNil() = 0;
  virtual void PushInteger(int64_t value) = 0;
  // Pushes an iterator function for a generic for loop: each call gives the element after the one
  // it gave last (`first` at the first call) and nothing after the last.
  virtual void PushListIterator(cAtom *first) = 0;

  // Records a script error; answers kScriptError for the method to return.
  virtual int Fail(const std::string &message) = 0;
};

// A script method of a class: runs method `methodId` of `self` (checked by the host to be a
// non-null element reference of the right kind before the call).
using ScriptMethodFunction = int (*)(cAtom &self, cScriptCall &call, int methodId);

// What an element's script hook answered.
struct cScriptHookResult {
  enum Kind {
    kFailed,  // no module, no table, no function, an error, or a result of a kind not accepted
    kBoolean, // `boolean` holds the result
    kNumber,  // `number` holds the result
  } kind = kFailed;
  bool boolean = false;
  double number = 0;
};

class cScriptHost {
public:
  virtual ~cScriptHost() = default;
  // Pushes a script function that runs `function` with `methodId` on the element it is called on;
  // answers the count of values pushed (1).
  virtual int PushMethod(lua_State *state, ScriptMethodFunction function, int methodId) = 0;
  // Runs `function` with `methodId` on `element` at once, as the named command a script's
  // call(name, ...) asked for (its arguments from position 3), and answers the count of values it
  // pushed: the command's results. Hosts without scripts push nothing.
  virtual int RunMethod(lua_State *state, cAtom &element, ScriptMethodFunction function, int methodId);
  // The common element methods (getName, setColor, ...); an unknown name raises
  // "unknow method [ %s ] in context".
  virtual int AtomLuaMethodDefault(lua_State *state, cAtom &element, const char *name) = 0;
  // The default named command: raises "unknow method [ %s ] in context".
  virtual int AtomLuaPropertyDefault(lua_State *state, cAtom &element, const char *name) = 0;
  // Runs the script module `module` (a plain name, checked by the caller, looked up in the
  // program's script folder) in a fresh state with every library; when it leaves a table whose
  // field `hook` is a function, calls it with the element as its only argument and one result,
  // then closes the state. A failed module or call, and a result that is neither a boolean nor
  // (when `numberAccepted`) a number, are reported as script errors and answer kFailed; so does a
  // missing table or function, unreported. Hosts without scripts answer kFailed.
  virtual cScriptHookResult RunElementHook(const std::string &module, const char *hook, cAtom &element,
                                           bool numberAccepted);
};

// The installed host (null until the script folder installs one); answers the one it replaces.
cScriptHost *SetScriptHost(cScriptHost *host);
// Inline: every method look-up of a script asks for it. ScriptHost.cpp alone changes the variable.
extern cScriptHost *gInstalledScriptHost;
inline cScriptHost *ScriptHost() { return gInstalledScriptHost; }
