// string.find, match, gmatch and gsub with a matcher that a script's stop reaches.
//
// Lua's own matcher runs inside one library call: the count hook that carries a state's step
// budget and the Escape look fires only between instructions, so one backtracking pattern over a
// long text ('.-.-.-b' over 1200 characters) held the studio for minutes. This matcher is Lua
// 5.4's (lstrlib.c, Copyright (C) 1994-2023 Lua.org, PUC-Rio, MIT licence), with one change: every
// kPatternHookPeriod steps it calls the state's count hook as the virtual machine would, so the
// budget counts the steps as instructions and Escape (or Ctrl-C) stops the match with the hook's
// error. Plain finds (no special character, or the fourth argument) stay Lua's own: they are linear.
#include "cLua.h"

#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kPatternHookPeriod = 1000; // matcher steps per hook call, as the states' count period
// StartCapture raises an error rather than open a 33rd capture, so an index into capture[] stays
// below this size.
constexpr int kMaxCaptures = 32;
// Nested Match calls one attempt may hold. Each is a C stack frame, so a pattern that recurses
// deeper ends in "pattern too complex" instead of exhausting the stack.
constexpr int kMaxMatchCalls = 200;
constexpr char kEsc = '%';
constexpr const char *kSpecials = "^$*+?.([%-";
// Stands in for the length from the opening parenthesis until EndCapture stores the real one. Real
// lengths are zero or more, so the negative markers cannot be mistaken for one.
constexpr ptrdiff_t kCapUnfinished = -1;
// Marks an empty "()", which yields a position in the text instead of a substring.
constexpr ptrdiff_t kCapPosition = -2;

// The working data of one call. PrepareState fills what stays the same for the whole call,
// ResetState what each attempt at a new start needs fresh. The pointers borrow the bytes of Lua
// strings, which must stay reachable while the state is in use.
struct cMatchState {
  const char *srcInit;
  const char *srcEnd;
  const char *patternEnd;
  lua_State *L;
  // Counts down: what is left of kMaxMatchCalls, taken at the entry of Match and given back at its
  // exit.
  int matchDepth;
  // Captures opened so far, finished or not; entries of capture[] from here up hold no meaning.
  unsigned char level;
  // Carries on over the attempts of one call, so many short attempts reach the hook just as one
  // long attempt does.
  int steps;
  struct {
    const char *init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

// The ctype functions need a value of 0 to 255, and a plain char may be negative for bytes above
// 127.
inline int Uchar(char c) { return static_cast<unsigned char>(c); }

// The state's count hook, called as the virtual machine calls it every kPatternHookPeriod steps.
// It may raise an error (the budget, Escape): the match ends there, nothing to undo.
void PatternStep(cMatchState *ms)
{
  if (++ms->steps < kPatternHookPeriod)
    return;
  // Set back before the hook runs, so a hook that returns normally gives the match another full
  // period.
  ms->steps = 0;
  LuaCallCountHook(ms->L);
}

const char *Match(cMatchState *ms, const char *s, const char *p);

// Turns the digit of a back reference into an index: '3' becomes 2. A capture that is still open
// has no text to compare with, so it is refused like one that does not exist.
int CheckCapture(cMatchState *ms, int l)
{
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
  return l;
}

// A ')' belongs to the innermost capture still open, so the search runs from the newest down. In
// "((a)b)" the first ')' finds index 1, the second index 0.
int CaptureToClose(cMatchState *ms)
{
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished)
      return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just after one single-character item: one character for "a", two for "%d",
// the whole set for "[a-z]". Callers look there for a repetition sign. At the pattern's end they
// read the '\0' that closes every Lua string.
const char *ClassEnd(cMatchState *ms, const char *p)
{
  switch (*p++) {
  case kEsc:
    if (p == ms->patternEnd)
      luaL_error(ms->L, "malformed pattern (ends with '%%')");
    return p + 1;
  case '[':
    if (*p == '^')
      p++;
    // The test for ']' comes after one character was taken, so a ']' directly behind "[" or "[^"
    // is a member of the set: "[]]" matches a ']'.
    do { // look for a ']'
      if (p == ms->patternEnd)
        luaL_error(ms->L, "malformed pattern (missing ']')");
      if (*(p++) == kEsc && p < ms->patternEnd)
        p++; // skip escapes (e.g. '%]')
    } while (*p != ']');
    return p + 1;
  default: return p;
  }
}

// An upper-case class letter is looked up in lower case and the answer is then inverted: 'D' tests
// isdigit and negates it. Anything that is no class letter stands for itself, which makes "%." a
// plain dot.
int MatchClass(int c, int cl)
{
  int res;
  switch (std::tolower(cl)) {
  case 'a': res = std::isalpha(c); break;
  case 'c': res = std::iscntrl(c); break;
  case 'd': res = std::isdigit(c); break;
  case 'g': res = std::isgraph(c); break;
  case 'l': res = std::islower(c); break;
  case 'p': res = std::ispunct(c); break;
  case 's': res = std::isspace(c); break;
  case 'u': res = std::isupper(c); break;
  case 'w': res = std::isalnum(c); break;
  case 'x': res = std::isxdigit(c); break;
  case 'z': res = c == 0; break; // deprecated, still in the library's build
  default: return cl == c;
  }
  if (std::isupper(cl))
    res = !res;
  return res;
}

// Here p is at the '[' and ec at the closing ']'. The result is sig as soon as one member fits and
// its opposite when none does, which covers both "[...]" and "[^...]".
int MatchBracketClass(int c, const char *p, const char *ec)
{
  int sig = 1;
  if (*(p + 1) == '^') {
    sig = 0;
    p++; // skip the '^'
  }
  while (++p < ec) {
    if (*p == kEsc) {
      p++;
      if (MatchClass(c, Uchar(*p)))
        return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      // A range needs a character on both sides of the '-'. In "[a-]" the second one would be the
      // closing bracket, so 'a' and '-' are compared as ordinary members.
      p += 2;
      if (Uchar(*(p - 2)) <= c && c <= Uchar(*p))
        return sig;
    } else if (Uchar(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

// Tests one character against the item from p to ep. The end of the text fits nothing, not even
// '.', and this is what stops the repeat loops.
int SingleMatch(cMatchState *ms, const char *s, const char *p, const char *ep)
{
  if (s >= ms->srcEnd)
    return 0;
  const int c = Uchar(*s);
  switch (*p) {
  case '.': return 1;
  case kEsc: return MatchClass(c, Uchar(*(p + 1)));
  case '[': return MatchBracketClass(c, p, ep - 1);
  default: return Uchar(*p) == c;
  }
}

// Here p is at the two delimiters after "%b". With "()" over "(a(b)c)d" the counter goes 1, 2, 1,
// 0 and the result points at the 'd'.
const char *MatchBalance(cMatchState *ms, const char *s, const char *p)
{
  if (p >= ms->patternEnd - 1)
    luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
  if (s >= ms->srcEnd || *s != *p)
    return nullptr;
  const int b = *p, e = *(p + 1);
  int cont = 1;
  while (++s < ms->srcEnd) {
    // The closing character is tested first so that equal delimiters work: with "%b''" the second
    // quote closes instead of opening another level.
    if (*s == e) {
      if (--cont == 0)
        return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;
}

// Greedy repetition: counts how far the item fits, then gives back one at a time until the rest of
// the pattern matches. For "a*ab" over "aaab" it counts 3, fails with the rest at 'b', and
// succeeds with 2.
const char *MaxExpand(cMatchState *ms, const char *s, const char *p, const char *ep)
{
  ptrdiff_t i = 0;
  while (SingleMatch(ms, s + i, p, ep)) {
    // This scan makes no Match call, so it has to count its own steps.
    PatternStep(ms);
    i++;
  }
  // Tries the longest first, then shorter ones.
  while (i >= 0) {
    if (const char *res = Match(ms, s + i, ep + 1))
      return res;
    i--;
  }
  return nullptr;
}

// Lazy repetition: the rest of the pattern is tried first and one more character is taken only
// when that fails. Each round passes through Match, which counts the step.
const char *MinExpand(cMatchState *ms, const char *s, const char *p, const char *ep)
{
  for (;;) {
    if (const char *res = Match(ms, s, ep + 1))
      return res;
    if (!SingleMatch(ms, s, p, ep))
      return nullptr;
    s++; // try with one more repetition
  }
}

// Captures are recorded before the rest of the pattern is matched, because the rest may close them
// or refer back to them. When the rest fails the level drops again, so the caller can try another
// way with the captures as they were.
const char *StartCapture(cMatchState *ms, const char *s, const char *p, ptrdiff_t what)
{
  const int level = ms->level;
  if (level >= kMaxCaptures)
    luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = static_cast<unsigned char>(level + 1);
  const char *res = Match(ms, s, p);
  if (!res)
    ms->level--; // undo the capture
  return res;
}

const char *EndCapture(cMatchState *ms, const char *s, const char *p)
{
  const int l = CaptureToClose(ms);
  ms->capture[l].len = s - ms->capture[l].init; // close the capture
  const char *res = Match(ms, s, p);
  // Open again, so that another ')' attempt after backtracking finds this same capture.
  if (!res)
    ms->capture[l].len = kCapUnfinished; // undo the capture
  return res;
}

const char *MatchCapture(cMatchState *ms, const char *s, int l)
{
  l = CheckCapture(ms, l);
  // A position capture holds -2, which becomes a huge size_t here. The remaining text is never
  // that long, so a back reference to "()" simply fails.
  const size_t len = size_t(ms->capture[l].len);
  if (size_t(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
    return s + len;
  return nullptr;
}

// Matches the pattern from p against the text from s and returns the end of the match, or null.
// Items with one way to go on loop through init; those that may have to backtrack call Match
// again, directly or through a helper, and that call matches all the rest of the pattern.
const char *Match(cMatchState *ms, const char *s, const char *p)
{
  if (ms->matchDepth-- == 0)
    luaL_error(ms->L, "pattern too complex");
  PatternStep(ms);
init: // using goto to optimise tail recursion
  if (p != ms->patternEnd) {
    switch (*p) {
    case '(':
      if (*(p + 1) == ')')
        s = StartCapture(ms, s, p + 2, kCapPosition);
      else
        s = StartCapture(ms, s, p + 1, kCapUnfinished);
      break;
    case ')': s = EndCapture(ms, s, p + 1); break;
    case '$':
      if (p + 1 != ms->patternEnd)
        goto dflt; // an ordinary '$'
      s = (s == ms->srcEnd) ? s : nullptr;
      break;
    case kEsc:
      switch (*(p + 1)) {
      case 'b':
        s = MatchBalance(ms, s, p + 2);
        if (s) {
          // Skips the two characters of "%b" and its two delimiters.
          p += 4;
          goto init;
        }
        break;
      case 'f': {
        p += 2;
        if (*p != '[')
          luaL_error(ms->L, "missing '[' after '%%f' in pattern");
        const char *ep = ClassEnd(ms, p);
        // The start of the text counts as preceded by '\0', and at its end *s reads the string's
        // closing '\0'. So "%f[%a]" can hold before the first letter and "%f[%A]" after the last.
        const char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
        if (!MatchBracketClass(Uchar(previous), p, ep - 1) && MatchBracketClass(Uchar(*s), p, ep - 1)) {
          p = ep;
          goto init;
        }
        s = nullptr;
        break;
      }
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        s = MatchCapture(ms, s, Uchar(*(p + 1)));
        if (s) {
          p += 2;
          goto init;
        }
        break;
      default: goto dflt;
      }
      break;
    default:
    dflt: {
      const char *ep = ClassEnd(ms, p);
      if (!SingleMatch(ms, s, p, ep)) {
        // No fit here, but these three signs allow zero repetitions, so the rest goes on at the
        // same place in the text.
        if (*ep == '*' || *ep == '?' || *ep == '-') { // accept empty?
          p = ep + 1;
          goto init;
        }
        s = nullptr;
      } else {
        switch (*ep) {
        case '?': {
          // Tries with the character first; only if the rest then fails does it go on without it.
          const char *res = Match(ms, s + 1, ep + 1);
          if (res) {
            s = res;
          } else {
            p = ep + 1;
            goto init;
          }
          break;
        }
        // One fit is already known, so the count starts behind it and may fall to zero without
        // losing that required one.
        case '+': s = MaxExpand(ms, s + 1, p, ep); break;
        case '*': s = MaxExpand(ms, s, p, ep); break;
        case '-': s = MinExpand(ms, s, p, ep); break;
        default:
          s++;
          p = ep;
          goto init;
        }
      }
      break;
    }
    }
  }
  // Reached by successful and failed matches alike, since a failure sets s to null and falls
  // through to here.
  ms->matchDepth++;
  return s;
}

// Gives the text of capture i, or the whole match from s to e when the pattern has no captures and
// i is 0. For a position capture it pushes the 1-based position itself and returns kCapPosition,
// so callers must not push again.
ptrdiff_t GetOneCapture(cMatchState *ms, int i, const char *s, const char *e, const char **cap)
{
  if (i >= ms->level) {
    if (i != 0)
      luaL_error(ms->L, "invalid capture index %%%d", i + 1);
    *cap = s;
    return e - s; // the whole match
  }
  const ptrdiff_t length = ms->capture[i].len;
  *cap = ms->capture[i].init;
  if (length == kCapUnfinished)
    luaL_error(ms->L, "unfinished capture");
  else if (length == kCapPosition)
    lua_pushinteger(ms->L, (ms->capture[i].init - ms->srcInit) + 1);
  return length;
}

void PushOneCapture(cMatchState *ms, int i, const char *s, const char *e)
{
  const char *cap;
  const ptrdiff_t length = GetOneCapture(ms, i, s, e, &cap);
  if (length != kCapPosition)
    lua_pushlstring(ms->L, cap, size_t(length));
}

int PushCaptures(cMatchState *ms, const char *s, const char *e)
{
  // Without captures the whole match counts as one, unless s is null: find passes null because it
  // has already pushed the start and end.
  const int levels = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, levels, "too many captures");
  for (int i = 0; i < levels; i++)
    PushOneCapture(ms, i, s, e);
  return levels;
}

// strpbrk stops at a '\0', which a Lua string may contain, so the search restarts behind each one:
// "a\0.b" is examined as "a" and then ".b".
bool NoSpecials(const char *p, size_t length)
{
  size_t upto = 0;
  do {
    if (std::strpbrk(p + upto, kSpecials))
      return false;
    upto += std::strlen(p + upto) + 1; // may have more after \0
  } while (upto <= length);
  return true;
}

void PrepareState(cMatchState *ms, lua_State *L, const char *s, size_t ls, const char *p, size_t lp)
{
  ms->L = L;
  ms->matchDepth = kMaxMatchCalls;
  ms->srcInit = s;
  ms->srcEnd = s + ls;
  ms->patternEnd = p + lp;
  ms->steps = 0;
}

void ResetState(cMatchState *ms)
{
  ms->level = 0;
  ms->matchDepth = kMaxMatchCalls; // a match that a hook's error ended left it lower
}

// Turns a Lua position into one counted from 1. In a text of 10, -3 becomes 8, while 0 and
// anything before the start become 1. Positions beyond the end pass through for the caller to
// judge.
size_t RelativePosition(lua_Integer pos, size_t length)
{
  if (pos > 0)
    return size_t(pos);
  if (pos == 0)
    return 1;
  if (pos < -lua_Integer(length))
    return 1;
  return length + size_t(pos) + 1;
}

int FindAux(lua_State *L, bool find)
{
  size_t ls, lp;
  const char *s = luaL_checklstring(L, 1, &ls);
  const char *p = luaL_checklstring(L, 2, &lp);
  const size_t init = RelativePosition(luaL_optinteger(L, 3, 1), ls) - 1;
  // For a text of 3, position 4 is still valid and lets an empty match succeed at the end;
  // position 5 gives nil.
  if (init > ls) {
    luaL_pushfail(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp))) {
    // Lua's own plain search (upvalue 1): linear in the text.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
  }
  cMatchState ms;
  const char *s1 = s + init;
  const bool anchor = *p == '^';
  // Pointer and length move together, so patternEnd stays in place and Match never sees the
  // anchor.
  if (anchor) {
    p++;
    lp--;
  }
  PrepareState(&ms, L, s, ls, p, lp);
  // The place just after the last character is tried as well, where an empty match can succeed. An
  // anchored pattern gets a single attempt.
  do {
    ResetState(&ms);
    if (const char *res = Match(&ms, s1, p)) {
      if (find) {
        lua_pushinteger(L, (s1 - s) + 1); // start
        lua_pushinteger(L, res - s);      // end
        return PushCaptures(&ms, nullptr, nullptr) + 2;
      }
      return PushCaptures(&ms, s1, res);
    }
  } while (s1++ < ms.srcEnd && !anchor);
  luaL_pushfail(L);
  return 1;
}

int StringFind(lua_State *L) { return FindAux(L, true); }

int StringMatch(lua_State *L) { return FindAux(L, false); }

// Lives in a userdata that the iterator closure holds as upvalue 3, beside the two strings that
// src and p point into.
struct cGMatchState {
  const char *src;
  const char *p;
  // Where the previous match ended; null before the first one.
  const char *lastMatch;
  cMatchState ms;
};

int GMatchStep(lua_State *L)
{
  auto *gm = static_cast<cGMatchState *>(lua_touserdata(L, lua_upvalueindex(3)));
  // The iterator may be called from another coroutine than the one that made it, and errors and
  // captures belong on the caller's stack.
  gm->ms.L = L;
  for (const char *src = gm->src; src <= gm->ms.srcEnd; src++) {
    ResetState(&gm->ms);
    const char *e = Match(&gm->ms, src, gm->p);
    // An empty match right where the last one ended is passed over. "%a*" over "abc" gives "abc"
    // once; the next call finds only the empty match at the end and stops the loop.
    if (e && e != gm->lastMatch) {
      gm->src = gm->lastMatch = e;
      return PushCaptures(&gm->ms, src, e);
    }
  }
  return 0; // not found
}

int StringGMatch(lua_State *L)
{
  size_t ls, lp;
  const char *s = luaL_checklstring(L, 1, &ls);
  const char *p = luaL_checklstring(L, 2, &lp);
  size_t init = RelativePosition(luaL_optinteger(L, 3, 1), ls) - 1;
  lua_settop(L, 2); // keep strings on closure to avoid being collected
  auto *gm = static_cast<cGMatchState *>(lua_newuserdatauv(L, sizeof(cGMatchState), 0));
  // One past srcEnd makes the first step find nothing, since its loop condition fails at once.
  if (init > ls)
    init = ls + 1; // start after the string's end
  PrepareState(&gm->ms, L, s, ls, p, lp);
  gm->src = s + init;
  gm->p = p;
  gm->lastMatch = nullptr;
  lua_pushcclosure(L, GMatchStep, 3);
  return 1;
}

// Expands the replacement string: "%%" gives a percent sign, "%0" the whole match, "%1" to "%9" a
// capture. Without captures in the pattern "%1" is the whole match too.
void AddString(cMatchState *ms, luaL_Buffer *b, const char *s, const char *e)
{
  size_t l;
  lua_State *L = ms->L;
  const char *news = lua_tolstring(L, 3, &l);
  const char *p;
  while ((p = static_cast<const char *>(std::memchr(news, kEsc, l))) != nullptr) {
    luaL_addlstring(b, news, size_t(p - news));
    p++; // skip the escape
    if (*p == kEsc) {
      luaL_addchar(b, *p);
    } else if (*p == '0') {
      luaL_addlstring(b, s, size_t(e - s));
    } else if (std::isdigit(Uchar(*p))) {
      const char *cap;
      const ptrdiff_t length = GetOneCapture(ms, *p - '1', s, e, &cap);
      if (length == kCapPosition)
        luaL_addvalue(b); // the position pushed
      else
        luaL_addlstring(b, cap, size_t(length));
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
    }
    // What remains starts behind the character after the escape, so the second '%' of "%%" is not
    // taken as a new escape.
    l -= size_t(p + 1 - news);
    news = p + 1;
  }
  luaL_addlstring(b, news, l);
}

// Adds the replacement of one match; false when the original text was kept.
bool AddValue(cMatchState *ms, luaL_Buffer *b, const char *s, const char *e, int type)
{
  lua_State *L = ms->L;
  switch (type) {
  case LUA_TFUNCTION: {
    lua_pushvalue(L, 3);
    const int n = PushCaptures(ms, s, e);
    lua_call(L, n, 1);
    break;
  }
  case LUA_TTABLE:
    PushOneCapture(ms, 0, s, e);
    lua_gettable(L, 3);
    break;
  default:
    AddString(ms, b, s, e);
    return true;
  }
  if (!lua_toboolean(L, -1)) { // nil or false: keep the original text
    lua_pop(L, 1);
    luaL_addlstring(b, s, size_t(e - s));
    return false;
  }
  if (!lua_isstring(L, -1))
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(b);
  return true;
}

// Walks the text once, either replacing a match and jumping to its end or copying one character.
// With "%w*" over "abc" the first match takes everything; the empty one at the end equals
// lastMatch and no text is left, so the loop ends with a count of 1.
int StringGSub(lua_State *L)
{
  size_t srcl, lp;
  const char *src = luaL_checklstring(L, 1, &srcl);
  const char *p = luaL_checklstring(L, 2, &lp);
  const char *lastMatch = nullptr;
  const int type = lua_type(L, 3);
  // The default is large enough for every possible match: an empty pattern matches before each
  // character and once at the end, 4 times in "abc".
  const lua_Integer most = luaL_optinteger(L, 4, lua_Integer(srcl) + 1);
  const bool anchor = *p == '^';
  lua_Integer n = 0;
  bool changed = false;
  luaL_argexpected(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                   "string/function/table");
  cMatchState ms;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (anchor) {
    p++;
    lp--;
  }
  PrepareState(&ms, L, src, srcl, p, lp);
  while (n < most) {
    ResetState(&ms);
    const char *e = Match(&ms, src, p);
    if (e && e != lastMatch) {
      n++;
      changed = AddValue(&ms, &b, src, e, type) || changed;
      src = lastMatch = e;
    } else if (src < ms.srcEnd) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor)
      break;
  }
  if (!changed) {
    lua_pushvalue(L, 1); // nothing changed: the original string
  } else {
    // The loop may have stopped early, at the limit or after an anchored attempt, so the rest of
    // the text is still to be copied.
    luaL_addlstring(&b, src, size_t(ms.srcEnd - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, n);
  return 2;
}

} // namespace

namespace {
bool gInLibraryHook = false; // a hook that calls such library functions itself is not called again beneath
} // namespace

// Does nothing unless the state has a hook with the count event enabled, so states without a step
// budget match without interruption.
void LuaCallCountHook(lua_State *L)
{
  const lua_Hook hook = lua_gethook(L);
  if (!hook || !(lua_gethookmask(L) & LUA_MASKCOUNT) || gInLibraryHook)
    return;
  lua_Debug event{};
  event.event = LUA_HOOKCOUNT;
  event.currentline = -1;
  luaL_checkstack(L, LUA_MINSTACK, "library hook");
  const int top = lua_gettop(L);
  struct cInHook {
    cInHook() { gInLibraryHook = true; }
    ~cInHook() { gInLibraryHook = false; }
  } inHook;
  hook(L, &event);
  // Removes whatever the hook left behind; the matcher's callers may have a string buffer on the
  // stack that relies on its place.
  lua_settop(L, top);
}

// Replaces the four functions inside the existing table, so method calls such as s:find(...) reach
// them as well. A state without the string library is left unchanged.
void LuaInstallStoppablePatterns(lua_State *L)
{
  lua_getglobal(L, LUA_STRLIBNAME);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "find");
  lua_pushcclosure(L, StringFind, 1); // Lua's own find, for the plain searches
  lua_setfield(L, -2, "find");
  lua_pushcfunction(L, StringMatch);
  lua_setfield(L, -2, "match");
  lua_pushcfunction(L, StringGMatch);
  lua_setfield(L, -2, "gmatch");
  lua_pushcfunction(L, StringGSub);
  lua_setfield(L, -2, "gsub");
  lua_pop(L, 1);
}
