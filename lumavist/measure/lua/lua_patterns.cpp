/*
 * Matches Lua patterns by recursive backtracking over a subject string and pays for the work
 * through a callback that can end the script. OpenBoundedPatterns installs closures that carry the
 * callback as their first upvalue; each call builds a MatchState from its arguments and tries
 * Match at successive places in the subject. Match walks the pattern and hands quantifiers,
 * captures and balanced pairs to helpers that call it again for the rest of the pattern, so a null
 * result undoes one choice and tries the next. Steps gather in the state and are charged in
 * blocks, with the remainder paid before results are returned. A plain find skips the matcher and
 * charges by length instead.
 */
#include "measure/lua/lua_patterns.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <string.h>  // memmem

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace lumavist::measure {

namespace {

// The limits of the library's own matcher: captures per pattern, and nested matcher calls
// (each pattern item may add one) before "pattern too complex".
constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;
// Real capture lengths are never negative, so these two values can share the `len` field with
// them.
constexpr std::ptrdiff_t kCapUnfinished = -1;
constexpr std::ptrdiff_t kCapPosition = -2;
constexpr char kEscape = '%';
// The text a plain search looks through between two charges (at least the needle's length).
constexpr std::size_t kPlainSearchWindow = std::size_t{1} << 16;

// Character classes in the C locale whatever the program's locale, as the library has them.
bool IsLower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool IsAlpha(unsigned c) { return IsLower(c) || IsUpper(c); }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned c) { return IsAlpha(c) || IsDigit(c); }
bool IsSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsCntrl(unsigned c) { return c < 32 || c == 127; }
bool IsGraph(unsigned c) { return c > 32 && c < 127; }
bool IsPunct(unsigned c) { return IsGraph(c) && !IsAlnum(c); }
bool IsXdigit(unsigned c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned ToLower(unsigned c) { return IsUpper(c) ? c + ('a' - 'A') : c; }

// `init` points into the subject; `len` is a byte count or one of the two negative marks above.
struct Capture {
  const char* init;
  std::ptrdiff_t len;
};

// Plain data only: a Lua error leaves these frames by a long jump.
struct MatchState {
  lua_State* L;
  const char* srcInit;
  const char* srcEnd;
  const char* patternEnd;  // the pattern ends here or at its first NUL, as in the library
  // Captures opened so far, closed or not; slots at or above this index hold nothing valid.
  int level;
  // Match calls now nested, held to kMaxDepth so that a pattern cannot exhaust the C stack.
  int depth;
  // Steps taken but not yet charged; below kPatternStepsPerCharge whenever Step or ChargeSteps
  // returns.
  std::uint32_t steps;
  PatternStepCharge charge;
  const char* function;
  Capture capture[kMaxCaptures];
};

// Errors carry the place in the calling script, as the library's do.
[[noreturn]] void Fail(lua_State* L, const char* message) {
  // Level 1 names the place in the function that called the string function. lua_error jumps away,
  // so callers may rely on nothing after Fail being run.
  luaL_where(L, 1);
  lua_pushstring(L, message);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

// Counts one step and charges at the thousandth. The counter is cleared before the call, so no
// step is charged twice.
void Step(MatchState& ms) {
  if (++ms.steps < kPatternStepsPerCharge) return;
  const std::uint32_t steps = ms.steps;
  ms.steps = 0;
  ms.charge(ms.L, steps, ms.function);
}

// Charges `count` steps of work done outside the matcher, a piece at a time.
void ChargeSteps(MatchState& ms, std::size_t count) {
  // With 300 steps pending and a count of 2500, the pieces are 700, 1000 and 800: two full charges
  // are made and 800 steps stay pending.
  while (count > 0) {
    const std::uint32_t room = kPatternStepsPerCharge - ms.steps;
    const std::uint32_t piece = count < room ? static_cast<std::uint32_t>(count) : room;
    ms.steps += piece;
    count -= piece;
    if (ms.steps == kPatternStepsPerCharge) {
      ms.steps = 0;
      ms.charge(ms.L, kPatternStepsPerCharge, ms.function);
    }
  }
}

// Pays for a remainder below one full charge. Without it a script could make many short matching
// calls that never reach the threshold and so cost nothing.
void ChargeRest(MatchState& ms) {
  if (ms.steps == 0) return;
  const std::uint32_t steps = ms.steps;
  ms.steps = 0;
  ms.charge(ms.L, steps, ms.function);
}

// The pattern's character at `p`, NUL at its end.
char At(const MatchState& ms, const char* p) { return p < ms.patternEnd ? *p : '\0'; }
// The subject's character at `s`, NUL at its end.
unsigned char SubjectAt(const MatchState& ms, const char* s) {
  return s < ms.srcEnd ? static_cast<unsigned char>(*s) : 0;
}

// `cl` is the character after '%'. An upper-case class letter inverts the result, so 'D' rejects
// '7'; a character that names no class stands for itself, so "%." matches only a dot.
bool MatchClass(unsigned c, unsigned cl) {
  bool res = false;
  switch (ToLower(cl)) {
    case 'a': res = IsAlpha(c); break;
    case 'c': res = IsCntrl(c); break;
    case 'd': res = IsDigit(c); break;
    case 'g': res = IsGraph(c); break;
    case 'l': res = IsLower(c); break;
    case 'p': res = IsPunct(c); break;
    case 's': res = IsSpace(c); break;
    case 'u': res = IsUpper(c); break;
    case 'w': res = IsAlnum(c); break;
    case 'x': res = IsXdigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
  }
  return IsUpper(cl) ? !res : res;
}

// Returns the place just past one pattern item, where a quantifier may stand, and raises the error
// for an item that is cut short.
const char* ClassEnd(const MatchState& ms, const char* p) {
  switch (At(ms, p++)) {
    case kEscape:
      if (At(ms, p) == '\0') Fail(ms.L, "malformed pattern (ends with '%')");
      return p + 1;
    case '[':
      if (At(ms, p) == '^') p++;
      // The body runs before the first test, so a ']' directly after '[' or "[^" belongs to the
      // set: in "[]]" the second ']' closes it.
      do {  // look for the closing ']'
        if (At(ms, p) == '\0') Fail(ms.L, "malformed pattern (missing ']')");
        if (At(ms, p++) == kEscape && At(ms, p) != '\0') p++;  // skip escapes such as "%]"
      } while (At(ms, p) != ']');
      return p + 1;
    default: return p;
  }
}

// `p` at the '[', `ec` at the ']'.
bool MatchBracketClass(const MatchState& ms, unsigned c, const char* p, const char* ec) {
  // `sig` is the answer for a character found in the set; a leading '^' turns it round.
  bool sig = true;
  if (At(ms, p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEscape) {
      p++;
      if (MatchClass(c, static_cast<unsigned char>(*p))) return sig;
    } else if (At(ms, p + 1) == '-' && p + 2 < ec) {
      // For "[a-f]" `p` moves from 'a' to 'f' and the low end is read back at p - 2. In "[a-]" the
      // place p + 2 is the closing bracket, so both characters are taken literally.
      p += 2;
      if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
    } else if (static_cast<unsigned char>(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

// Tests one character against one item. `ep` must come from ClassEnd for the same `p`, since ep -
// 1 is taken as the closing ']'.
bool SingleMatch(const MatchState& ms, unsigned c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, static_cast<unsigned char>(At(ms, p + 1)));
    case '[': return MatchBracketClass(ms, c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
  }
}

const char* Match(MatchState& ms, const char* s, const char* p);

// `p` stands at the two delimiters. On "(a(b)c)d" with "()" the depth goes 1, 2, 1, 0 and the
// result points at 'd'.
const char* MatchBalance(MatchState& ms, const char* s, const char* p) {
  if (At(ms, p) == '\0' || At(ms, p + 1) == '\0') Fail(ms.L, "unbalanced pattern");
  if (s >= ms.srcEnd || *s != *p) return nullptr;
  const char open = *p;
  const char close = *(p + 1);
  int depth = 1;
  while (++s < ms.srcEnd) {
    Step(ms);
    // The closing character is tested first, so with equal delimiters the next occurrence ends the
    // match.
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      depth++;
    }
  }
  return nullptr;
}

// `ep` is the quantifier's place, so the rest of the pattern starts at ep + 1. Scanning the run
// costs a step per character, and each retry costs at least the one Match counts.
const char* MaxExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
  std::ptrdiff_t i = 0;
  while (s + i < ms.srcEnd && SingleMatch(ms, static_cast<unsigned char>(s[i]), p, ep)) {
    Step(ms);
    i++;
  }
  // Try the longest run first, then shorter ones.
  for (; i >= 0; i--) {
    if (const char* res = Match(ms, s + i, ep + 1)) return res;
  }
  return nullptr;
}

// Tries the rest of the pattern first and takes one more character only when that fails. Each turn
// calls Match, which counts the step, so none is counted here.
const char* MinExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* res = Match(ms, s, ep + 1)) return res;
    if (s < ms.srcEnd && SingleMatch(ms, static_cast<unsigned char>(*s), p, ep))
      s++;
    else
      return nullptr;
  }
}

// The rest of the pattern is matched inside this call, so a failure can give the capture slot back
// before an earlier choice is retried.
const char* StartCapture(MatchState& ms, const char* s, const char* p, std::ptrdiff_t what) {
  const int level = ms.level;
  if (level >= kMaxCaptures) Fail(ms.L, "too many captures");
  ms.capture[level].init = s;
  ms.capture[level].len = what;
  ms.level = level + 1;
  const char* res = Match(ms, s, p);
  if (!res) ms.level--;
  return res;
}

// Finds the innermost open capture: in "((a)b)" the first ')' closes index 1 and the second index
// 0. Position captures carry another mark and are passed over.
int CaptureToClose(MatchState& ms) {
  int level = ms.level;
  for (level--; level >= 0; level--)
    if (ms.capture[level].len == kCapUnfinished) return level;
  Fail(ms.L, "invalid pattern capture");
}

const char* EndCapture(MatchState& ms, const char* s, const char* p) {
  const int l = CaptureToClose(ms);
  ms.capture[l].len = s - ms.capture[l].init;
  const char* res = Match(ms, s, p);
  // Opened again so that a retry can close it elsewhere: "(a*)ab" on "aab" first closes the
  // capture after two letters, fails, then closes it after one.
  if (!res) ms.capture[l].len = kCapUnfinished;
  return res;
}

// Turns the digit of "%1" to "%9" into an index from 0. "%0" gives -1 and is refused, as is a
// capture not yet closed.
int CheckCapture(MatchState& ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms.level || ms.capture[l].len == kCapUnfinished) Fail(ms.L, "invalid capture index");
  return l;
}

const char* MatchCapture(MatchState& ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  // A position capture's -2 becomes a huge unsigned length here, so the test below fails before
  // memcmp is reached.
  const std::size_t len = static_cast<std::size_t>(ms.capture[l].len);
  if (static_cast<std::size_t>(ms.srcEnd - s) >= len && std::memcmp(ms.capture[l].init, s, len) == 0)
    return s + len;
  return nullptr;
}

// Returns the end of the match of pattern `p` at `s`, or null. Inside the loop `continue` goes on
// to the next item without recursion, while leaving the switch means `s` is the final result. Only
// captures and quantifiers nest, so a long plain pattern does not use up the depth limit.
const char* Match(MatchState& ms, const char* s, const char* p) {
  if (++ms.depth > kMaxDepth) Fail(ms.L, "pattern too complex");
  Step(ms);
  for (;;) {
    switch (At(ms, p)) {
      // The nested call matches all that follows the parenthesis, so its result is the result of
      // this call too.
      case '(':
        if (At(ms, p + 1) == ')')
          s = StartCapture(ms, s, p + 2, kCapPosition);
        else
          s = StartCapture(ms, s, p + 1, kCapUnfinished);
        break;
      case ')': s = EndCapture(ms, s, p + 1); break;
      case kEscape:
        if (At(ms, p + 1) == 'b') {
          s = MatchBalance(ms, s, p + 2);
          if (s) {
            // Skips "%b" and its two delimiters.
            p += 4;
            Step(ms);
            continue;
          }
          break;
        }
        if (At(ms, p + 1) == 'f') {
          p += 2;
          if (At(ms, p) != '[') Fail(ms.L, "missing '[' after '%f' in pattern");
          const char* ep = ClassEnd(ms, p);
          // A frontier consumes nothing: it needs the previous character outside the set and the
          // current one inside, with NUL standing in beyond either end of the subject. "%f[%a]"
          // therefore matches at the start of "the".
          const unsigned previous = s == ms.srcInit ? 0 : static_cast<unsigned char>(*(s - 1));
          if (MatchBracketClass(ms, previous, p, ep - 1) || !MatchBracketClass(ms, SubjectAt(ms, s), p, ep - 1)) {
            s = nullptr;
            break;
          }
          p = ep;
          Step(ms);
          continue;
        }
        if (IsDigit(static_cast<unsigned char>(At(ms, p + 1)))) {
          s = MatchCapture(ms, s, static_cast<unsigned char>(At(ms, p + 1)));
          if (s) {
            p += 2;
            Step(ms);
            continue;
          }
          break;
        }
        goto single;
      case '\0': break;  // the end of the pattern
      // An anchor only as the pattern's last character; elsewhere it is an ordinary character.
      case '$':
        if (At(ms, p + 1) == '\0') {
          if (s != ms.srcEnd) s = nullptr;
          break;
        }
        goto single;
      default:
      single: {
        const char* ep = ClassEnd(ms, p);
        // The end of the subject is checked here because SingleMatch does not check it.
        const bool m = s < ms.srcEnd && SingleMatch(ms, static_cast<unsigned char>(*s), p, ep);
        switch (At(ms, ep)) {
          // Tries with the character taken first; if the rest then fails, carries on as though the
          // item were absent.
          case '?': {
            if (m) {
              if (const char* res = Match(ms, s + 1, ep + 1)) {
                s = res;
                break;
              }
            }
            p = ep + 1;
            Step(ms);
            continue;
          }
          case '*': s = MaxExpand(ms, s, p, ep); break;
          // The first character is required, and the run after it may be empty.
          case '+': s = m ? MaxExpand(ms, s + 1, p, ep) : nullptr; break;
          case '-': s = MinExpand(ms, s, p, ep); break;
          default:
            if (m) {
              s++;
              p = ep;
              Step(ms);
              continue;
            }
            s = nullptr;
            break;
        }
        break;
      }
    }
    break;
  }
  // Both success and failure come through here, so the depth stays balanced; an error abandons the
  // whole state.
  ms.depth--;
  return s;
}

void PushOneCapture(MatchState& ms, int i, const char* s, const char* e) {
  // With no captures, index 0 stands for the whole match, which is how "%1" works in a replacement
  // for a pattern without parentheses.
  if (i >= ms.level) {
    if (i != 0) Fail(ms.L, "invalid capture index");
    lua_pushlstring(ms.L, s, static_cast<std::size_t>(e - s));  // the whole match
    return;
  }
  const std::ptrdiff_t l = ms.capture[i].len;
  if (l == kCapUnfinished) Fail(ms.L, "unfinished capture");
  if (l == kCapPosition)
    lua_pushinteger(ms.L, ms.capture[i].init - ms.srcInit + 1);
  else
    lua_pushlstring(ms.L, ms.capture[i].init, static_cast<std::size_t>(l));
}

// Returns how many values were pushed. A null `s` keeps the whole match from being pushed, as find
// wants when the pattern has no captures.
int PushCaptures(MatchState& ms, const char* s, const char* e) {
  const int levels = (ms.level == 0 && s) ? 1 : ms.level;
  luaL_checkstack(ms.L, levels, "too many captures");
  for (int i = 0; i < levels; i++) PushOneCapture(ms, i, s, e);
  return levels;
}

// The charge must be the first upvalue of every function that calls this, GmatchNext included.
PatternStepCharge ChargeOf(lua_State* L) {
  return reinterpret_cast<PatternStepCharge>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The state points into the Lua strings without copying, so both must stay reachable during the
// match. `capture` is left unset, which level 0 makes harmless.
MatchState NewState(lua_State* L, const char* function, std::string_view subject, std::string_view pattern) {
  MatchState ms;
  ms.L = L;
  ms.srcInit = subject.data();
  ms.srcEnd = subject.data() + subject.size();
  const std::size_t nul = pattern.find('\0');
  ms.patternEnd = pattern.data() + (nul == std::string_view::npos ? pattern.size() : nul);
  ms.level = 0;
  ms.depth = 0;
  ms.steps = 0;
  ms.charge = ChargeOf(L);
  ms.function = function;
  return ms;
}

// A number argument is converted to a string in its stack slot, and the view points at that
// string.
std::string_view CheckString(lua_State* L, int arg) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, arg, &length);
  return {text, length};
}

// A plain search, linear in the text and the needle, its work counted: the string's own
// find compares the needle again at every place, so an 8 MB text and a 4 MB needle of
// the same letter kept the thread for twenty minutes. glibc's memmem (two-way) is linear
// whatever the bytes; it runs over windows of the text, each charged before it is
// searched with its length and the needle's, so the budget ends a long search. Windows
// overlap by less than a needle, and a window is never shorter than the needle, so the
// charge stays below three times the text plus one window.
std::size_t PlainFind(MatchState& ms, std::string_view text, std::string_view needle, std::size_t start) {
  if (needle.empty()) return start;
  // StartOffset keeps `start` within the text, so the subtraction cannot wrap.
  if (needle.size() > text.size() - start) return std::string_view::npos;
  const std::size_t window = std::max(kPlainSearchWindow, needle.size());
  for (std::size_t from = start; text.size() - from >= needle.size(); from += window) {
    // The extra needle length less one catches matches across the border. With a 10-byte needle
    // the first window covers 65545 bytes and the next starts at 65536, so a match at 65530 is
    // seen whole.
    const std::size_t length = std::min(text.size() - from, window + needle.size() - 1);
    ChargeSteps(ms, length + needle.size());
    if (const void* at = ::memmem(text.data() + from, length, needle.data(), needle.size()))
      return static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
    // The last window reached the end of the text. Stopping here also keeps `from` from passing
    // the size, which would wrap the loop's subtraction.
    if (text.size() - from <= window) break;
  }
  return std::string_view::npos;
}

bool HasSpecials(std::string_view pattern) { return pattern.find_first_of("^$*+?.([%-") != std::string_view::npos; }

// The first position, from 0, that a search starting at the 1-based `init` looks at.
std::size_t StartOffset(lua_Integer init, std::size_t length) {
  // For a length of 5, -2 gives 3, both 1 and 0 give 0, -9 gives 0, and 9 is cut to 5, the place
  // just past the end.
  if (init < 0)
    init += static_cast<lua_Integer>(length);
  else
    init--;
  if (init < 0) init = 0;
  return static_cast<std::size_t>(init) > length ? length : static_cast<std::size_t>(init);
}

// Serves both find and match. They differ in the plain search, which only find has, and in the two
// positions find returns ahead of the captures.
int FindAux(lua_State* L, bool find) {
  const char* function = find ? "find" : "match";
  const std::string_view s = CheckString(L, 1);
  const std::string_view p = CheckString(L, 2);
  const std::size_t start = StartOffset(luaL_optinteger(L, 3, 1), s.size());
  MatchState ms = NewState(L, function, s, p);
  if (find && (lua_toboolean(L, 4) || !HasSpecials(p))) {
    const std::size_t at = PlainFind(ms, s, p, start);
    if (at != std::string_view::npos) {
      lua_pushinteger(L, static_cast<lua_Integer>(at + 1));
      // The end is inclusive and counts from 1, so an empty needle gives an end one below its
      // start.
      lua_pushinteger(L, static_cast<lua_Integer>(at + p.size()));
      return 2;
    }
    lua_pushnil(L);
    return 1;
  }
  const char* pattern = p.data();
  const bool anchor = At(ms, pattern) == '^';
  if (anchor) pattern++;
  const char* subject = s.data() + start;
  // The loop's test compares before it advances, so the end of the subject is tried as well and an
  // empty match there is found.
  do {
    ms.level = 0;
    ms.depth = 0;
    if (const char* end = Match(ms, subject, pattern)) {
      // Charged before results are pushed, so a call that spends the budget raises its error
      // instead of returning.
      ChargeRest(ms);
      if (find) {
        lua_pushinteger(L, static_cast<lua_Integer>(subject - s.data() + 1));
        // The offset past the match equals its last position counted from 1: "l+" in "hello" gives
        // 3 and 4.
        lua_pushinteger(L, static_cast<lua_Integer>(end - s.data()));
        return PushCaptures(ms, nullptr, nullptr) + 2;
      }
      return PushCaptures(ms, subject, end);
    }
  } while (subject++ < ms.srcEnd && !anchor);
  ChargeRest(ms);
  lua_pushnil(L);
  return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFunction(lua_State* L) { return FindAux(L, false); }

// Upvalues: the charge, the subject, the pattern, the offset of the next search.
int GmatchNext(lua_State* L) {
  // One turn of the iterator. A leading '^' gets no special treatment and is matched as a
  // character.
  std::size_t sLength = 0, pLength = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(2), &sLength);
  const char* p = lua_tolstring(L, lua_upvalueindex(3), &pLength);
  MatchState ms = NewState(L, "gmatch", {s, sLength}, {p, pLength});
  for (const char* src = s + static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(4))); src <= ms.srcEnd;
       src++) {
    ms.level = 0;
    ms.depth = 0;
    if (const char* e = Match(ms, src, p)) {
      ChargeRest(ms);
      // For "ab" and "a*" the stored offsets are 1, 2 and 3; 3 lies beyond the subject's end, so
      // the fourth call returns nothing and ends the loop.
      lua_Integer next = e - s;
      if (e == src) next++;  // an empty match moves on by one
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(4));
      return PushCaptures(ms, src, e);
    }
  }
  ChargeRest(ms);
  return 0;
}

int Gmatch(lua_State* L) {
  CheckString(L, 1);
  CheckString(L, 2);
  // Extra arguments are dropped so that the stack ends as charge, subject, pattern, 0, the upvalue
  // order GmatchNext reads.
  lua_settop(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, GmatchNext, 4);
  return 1;
}

// Expands the replacement text for one match: "%0" is the whole match, "%1" to "%9" are captures,
// and '%' before a non-digit adds that character.
void AddString(MatchState& ms, luaL_Buffer& b, const char* s, const char* e) {
  std::size_t l = 0;
  const char* news = lua_tolstring(ms.L, 3, &l);
  for (std::size_t i = 0; i < l; i++) {
    if (news[i] != kEscape) {
      luaL_addchar(&b, news[i]);
      continue;
    }
    i++;  // the text ends with its NUL, so a trailing '%' adds that NUL, as in the library
    const unsigned char c = static_cast<unsigned char>(news[i]);
    if (!IsDigit(c)) {
      luaL_addchar(&b, news[i]);
    } else if (c == '0') {
      luaL_addlstring(&b, s, static_cast<std::size_t>(e - s));
    } else {
      PushOneCapture(ms, c - '1', s, e);
      luaL_addvalue(&b);
    }
  }
}

// Appends the replacement for one match. Functions receive all captures, while a table is looked
// up with the first capture, or with the whole match if there are none.
void AddValue(MatchState& ms, luaL_Buffer& b, const char* s, const char* e) {
  lua_State* L = ms.L;
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING: AddString(ms, b, s, e); return;
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = PushCaptures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    default:  // a table
      PushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
  }
  if (!lua_toboolean(L, -1)) {  // nil or false: keep the original text
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
  } else if (!lua_isstring(L, -1)) {
    lua_pushfstring(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    Fail(L, lua_tostring(L, -1));
  }
  luaL_addvalue(&b);
}

int Gsub(lua_State* L) {
  const std::string_view s = CheckString(L, 1);
  const std::string_view p = CheckString(L, 2);
  const int replacement = lua_type(L, 3);
  // The default allows one match at each place and one at the end, the most a subject can give.
  const lua_Integer maxCount = luaL_optinteger(L, 4, static_cast<lua_Integer>(s.size() + 1));
  luaL_argcheck(L,
                replacement == LUA_TNUMBER || replacement == LUA_TSTRING || replacement == LUA_TFUNCTION ||
                    replacement == LUA_TTABLE,
                3, "string/function/table expected");
  MatchState ms = NewState(L, "gsub", s, p);
  const char* pattern = p.data();
  const bool anchor = At(ms, pattern) == '^';
  if (anchor) pattern++;
  const char* src = s.data();
  lua_Integer n = 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (n < maxCount) {
    ms.level = 0;
    ms.depth = 0;
    const char* e = Match(ms, src, pattern);
    if (e) {
      n++;
      AddValue(ms, b, src, e);
    }
    // An empty match also copies one character, which is what moves the loop on. Replacing "" by
    // "-" in "abc" gives "-a-b-c-" and a count of 4.
    if (e && e > src) {
      src = e;  // past a non-empty match
    } else if (src < ms.srcEnd) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  ChargeRest(ms);
  // Copies what was not looked at, after an anchored pattern or when the count ran out; with a
  // count of 0 this is the whole subject.
  luaL_addlstring(&b, src, static_cast<std::size_t>(ms.srcEnd - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

void OpenBoundedPatterns(lua_State* L, PatternStepCharge charge) {
  lua_getglobal(L, "string");
  const std::pair<const char*, lua_CFunction> functions[] = {
      {"find", Find}, {"match", MatchFunction}, {"gmatch", Gmatch}, {"gsub", Gsub}};
  for (const auto& [name, function] : functions) {
    // The function pointer travels as light userdata, which Lua neither owns nor frees, and
    // ChargeOf casts it back.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(charge));
    lua_pushcclosure(L, function, 1);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

}  // namespace lumavist::measure
