// User measurements computed by Lua scripts over a real measurement set: what `main` gets,
// how its results and errors come back, the sandbox, runaway scripts, and the cells the
// measurement list shows through the session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <unistd.h>
#include <variant>
#include <vector>

#include "fuzz/lua_pattern_entry.h"
#include "testsupport/wait.h"
#include "measure/definition_edits.h"
#include "measure/lua/lua_evaluation.h"
#include "measure/measure_table_bundle.h"
#include "measure/panes/list_exports.h"
#include "measure/lua/lua_measures.h"
#include "measure/lua_table.h"
#include "measure/measurement.h"
#include "measure/panes/measure_table.h"
#include "measure/point.h"
#include "measure/result_sheet.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

// A two-point kind of category 2 that describes itself like a line: its end points and length.
class Segment : public TailKind {
 public:
  Segment(IPoint a, IPoint b, bool passable = true) : TailKind(2), a_(a), b_(b), passable_(passable) {
    finished = true;
  }
  std::int32_t GetMeasureKind() const override { return 5; }
  bool IsComplete() const override { return true; }
  bool GetLength(double& v) const override {
    v = std::hypot(b_.x - a_.x, b_.y - a_.y) / PixelsPerUnit();
    return true;
  }
  bool PushLua(LuaTable& t) const override {
    if (!passable_ || !Mobj::PushLua(t)) return false;
    const IPoint pts[] = {a_, b_};
    t.Set("type", std::string("line")).Set("pt", LuaPointList(pts));
    AddLuaValueEntries(*this, t, kLuaLength);
    return true;
  }

 private:
  IPoint a_, b_;
  bool passable_;
};

// A measurement state with one set of points (and lines) on its current layer.
struct LuaFixture {
  LuaFixture() {
    ConnectSessionTexts(state);
    state.session.translate = [](std::string_view key) { return std::u16string(key.begin(), key.end()); };
    set = std::make_unique<MeasurementSet>(state.session, &view, nullptr);
    set->SetImageBounds({0, 0, 100, 100});
    set->AddLayer(nullptr);
    set->SetCurrentLayer(0);
    state.session.SetCurrentSet(set.get());
  }
  Mobj* AddPoint(IPoint at, const char16_t* name = u"") {
    auto p = std::make_unique<Point>(at, 4);
    p->finished = true;
    std::u16string n(name);
    std::copy(n.begin(), n.end(), p->name.begin());
    Mobj* raw = p.get();
    set->CurrentLayer()->AddObject(std::move(p));
    return raw;
  }
  Mobj* Add(std::unique_ptr<Mobj> o) {
    Mobj* raw = o.get();
    set->CurrentLayer()->AddObject(std::move(o));
    return raw;
  }
  // Micrometres at `pixelsPerMetre`.
  void Calibrate(double pixelsPerMetre) {
    state.units.units[4].abbreviation = "um";
    state.units.current = 4;
    set->SetResolution(pixelsPerMetre);
  }
  LuaResult Eval(std::vector<Mobj*> objects, const std::string& script, const LuaLimits& limits = {}) {
    return EvaluateLuaMeasurement(objects, script, CurrentLuaUnit(state), limits);
  }

  MeasureState state;
  CountingView view;
  std::unique_ptr<MeasurementSet> set;
};

std::string Text(const LuaResult& r) {
  const auto* s = std::get_if<std::string>(&r);
  return s ? *s : "<not a string>";
}

TEST(LuaEvaluation, ResultsOfMainByType) {
  LuaFixture f;
  Mobj* p = f.AddPoint({3, 4});
  struct Case {
    std::string script;
    LuaResult expected;
  };
  const Case cases[] = {
      {"function main(o, s) return #o end", 1.0},
      {"function main() return '12.5' end", 12.5},
      {"function main() return ' 0x10 ' end", 16.0},
      {"function main() return 'abc' end", std::string("abc")},
      {"function main() return '' end", std::string()},
      {"function main() return true end", true},
      {"function main() return 1 < 0 end", false},
      {"function main() return nil end", LuaResult{}},
      {"function main() end", LuaResult{}},
      {"function main() return {} end", LuaResult{}},
      {"function main() return main end", LuaResult{}},
      {"function main() return 1, 'second ignored' end", 1.0},
      // Syntax errors and errors at the top level give nothing.
      {"function main( return 1 end", LuaResult{}},
      {"error('top') function main() return 1 end", LuaResult{}},
      // An error inside main comes back as its message, a number error as its text.
      {"function main() error(42, 0) end", std::string("42")},
      {"function main() error('', 0) end", LuaResult{}},
      // Text after a NUL is not part of the script.
      {std::string("function main() return 7 end\0garbage", 37), 7.0},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Eval({p}, c.script), c.expected) << c.script;

  const std::string noMain = Text(f.Eval({p}, "x = 1"));
  EXPECT_NE(noMain.find("attempt to call a nil value"), std::string::npos) << noMain;
  // The chunk is named by the start of the script, with the line of the error.
  EXPECT_EQ(Text(f.Eval({p}, "function main()\n  error('boom')\nend")),
            "[string \"function main()...\"]:2: boom");
}

// LuaJIT comes from the module built beside the program; without it a script's cell and its
// check both give the sentence that names the module, and nothing runs.
TEST(LuaEvaluation, ScriptsNeedTheirModule) {
  LuaFixture f;
  Mobj* p = f.AddPoint({3, 4});
  EXPECT_EQ(f.Eval({p}, "function main() return 2 end"), LuaResult(2.0));
  EXPECT_EQ(TheLuaModule().Error(), "");
  std::ifstream maps("/proc/self/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  EXPECT_NE(mapped.find("/bin/liblumavist_lua.so"), std::string::npos);

  const LuaModule missing("lumavist_no_such_lua.dll");
  const std::string sentence = "Running measurement scripts needs the module liblumavist_no_such_lua.so, ";
  Mobj* const one[] = {p};
  const std::string cell = Text(EvaluateLuaMeasurement(one, "function main() return 2 end", CurrentLuaUnit(f.state),
                                                       LuaLimits{}, missing));
  EXPECT_EQ(cell, missing.Error());
  EXPECT_EQ(cell.rfind(sentence, 0), 0u) << cell;
  const std::string checked = CheckLuaScript("function main() return 2 end", LuaLimits{}, missing);
  EXPECT_EQ(checked.rfind(sentence, 0), 0u) << checked;
}

TEST(LuaEvaluation, ObjectTablesAndSettings) {
  LuaFixture f;
  f.Calibrate(2e6);  // 2 pixels a micrometre
  Mobj* p = f.AddPoint({30, 40}, u"Spot \u00e9\xD800");
  Mobj* line = f.Add(std::make_unique<Segment>(IPoint{0, 0}, IPoint{6, 8}));
  const char* script =
      "function main(o, s)\n"
      "  local p, l = o[1], o[2]\n"
      "  return table.concat({p.name, p.type, #p.pt, p.pt[1].x, p.pt[1].y, tostring(p.group),\n"
      "    l.type, #l.pt, l.pt[2].x, l.pt[2].y, l.length, s.unitabbr, s.unitratio, s.resolution}, '|')\n"
      "end";
  EXPECT_EQ(Text(f.Eval({p, line}, script)), "Spot \u00e9\xEF\xBF\xBD|point|1|30|40|nil|line|2|6|8|5|um|1000000|2000000");
  // The script's own unit rule gives the same length as the object.
  const char* rule =
      "function main(o, s)\n"
      "  local a, b = o[1].pt[1], o[1].pt[2]\n"
      "  local px = math.sqrt((b.x - a.x)^2 + (b.y - a.y)^2)\n"
      "  if s.resolution > 2^-52 and s.unitratio > 0 then return px * s.unitratio / s.resolution end\n"
      "  return px\n"
      "end";
  EXPECT_EQ(f.Eval({line}, rule), LuaResult(5.0));
  f.state.units.current = 0;  // pixels
  EXPECT_EQ(f.Eval({line}, "function main(o) return o[1].length end"), LuaResult(10.0));
  EXPECT_EQ(f.Eval({line}, rule), LuaResult(10.0)) << "the pixel's ratio is not positive";
}

TEST(LuaEvaluation, GroupRowAndObjectsThatCannotBePassed) {
  LuaFixture f;
  Mobj* a = f.AddPoint({1, 1});
  Mobj* b = f.AddPoint({2, 2});
  Mobj* c = f.AddPoint({3, 3});
  auto g = std::make_unique<ObjectGroup>();
  g->type = "pair";
  g->members = {a, b};
  f.set->CurrentLayer()->AddGroup(std::move(g));
  const char* rows = "function main(o) local t = {} for i = 1, #o do t[i] = tostring(o[i].group) end "
                     "return table.concat(t, ',') end";
  // Sub-objects shown: rows a, b, the group (row 2), c.
  f.state.session.showSubobj = true;
  EXPECT_EQ(Text(f.Eval({a, b, c}, rows)), "2,2,nil");
  f.state.session.showSubobj = false;
  EXPECT_EQ(Text(f.Eval({a, b, c}, rows)), "0,0,nil");
  // One object without a table abandons the whole evaluation, wherever it stands.
  Mobj* closed = f.Add(std::make_unique<Segment>(IPoint{0, 0}, IPoint{1, 1}, false));
  EXPECT_EQ(f.Eval({a, closed}, "function main(o) return #o end"), LuaResult{});
  EXPECT_EQ(f.Eval({closed, a}, "function main(o) return #o end"), LuaResult{});
}

TEST(LuaEvaluation, SandboxHasNoFilesProcessesOrBinaryChunks) {
  LuaFixture f;
  Mobj* p = f.AddPoint({1, 1});
  const char* absent =
      "function main()\n"
      "  local names = {}\n"
      "  for _, n in ipairs({'io', 'os', 'debug', 'package', 'require', 'dofile', 'loadfile', 'jit', 'ffi',\n"
      "                      'module', 'newproxy'}) do\n"
      "    if _G[n] ~= nil then names[#names + 1] = n end\n"
      "  end\n"
      "  return table.concat(names, ',')\n"
      "end";
  EXPECT_EQ(f.Eval({p}, absent), LuaResult(std::string()));
  // What a measurement needs is there.
  EXPECT_EQ(f.Eval({p}, "function main() return math.floor(string.len('abc') * 2.5) + bit.band(7, 3) "
                        "+ #table.concat({'x'}) + select('#', 1, 2) end"),
            LuaResult(13.0));
  EXPECT_EQ(f.Eval({p}, "function main() return load('return 6 * 7')() end"), LuaResult(42.0));
  // Compiled chunks are refused by load and as the script itself.
  const std::string binary = Text(f.Eval({p}, "function main() local f, e = load(string.dump(function() end)) "
                                              "return tostring(f) .. ': ' .. e end"));
  EXPECT_EQ(binary.rfind("nil: ", 0), 0u) << binary;
  const std::string dumped = "\x1bLJ\x02\x00";
  EXPECT_EQ(f.Eval({p}, dumped), LuaResult{});
}

TEST(LuaEvaluation, RunawayScriptsEnd) {
  LuaFixture f;
  Mobj* p = f.AddPoint({1, 1});
  const char* loops[] = {
      "function main() while true do end end",
      // Catching the stop does not help: after it every instruction fails.
      "function main() while true do pcall(function() while true do end end) end end",
      "function main() local co = coroutine.wrap(function() while true do end end) co() end",
      "function main() local function f(n) return f(n + 1) end return f(1) end",
  };
  for (const char* script : loops) {
    const auto start = std::chrono::steady_clock::now();
    const std::string message = Text(f.Eval({p}, script));
    // The sanitizers slow the matcher's steps; the budget still ends it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * testsupport::kDeadlineFactor)
        << script;
    EXPECT_NE(message.find("the script was stopped after 100000000 instructions"), std::string::npos)
        << script << " -> " << message;
  }
  // A runaway at the top level is a failed chunk: nothing.
  EXPECT_EQ(f.Eval({p}, "while true do end"), LuaResult{});
  // Memory is bounded too, even by a single call.
  LuaLimits small;
  small.memoryBytes = 16 << 20;
  const std::string memory = Text(f.Eval({p}, "function main() local t = {} "
                                              "for i = 1, 1e9 do t[i] = string.rep('x', 1e6) .. i end end",
                                         small));
  EXPECT_NE(memory.find("not enough memory"), std::string::npos) << memory;
  EXPECT_NE(Text(f.Eval({p}, "function main() return string.rep('x', 2^30) end", small)).find("not enough memory"),
            std::string::npos);
  // Finalizers run with the hook off; scripts cannot make one.
  EXPECT_EQ(f.Eval({p}, "local u = newproxy(true) getmetatable(u).__gc = function() while true do end end "
                        "function main() return 1 end"),
            LuaResult{});
}

// The string library's matcher backtracks in C, where the instruction hook never runs: one
// line of pattern once kept the thread for hours. Its steps now count against the budget.
TEST(LuaEvaluation, BacktrackingPatternsEndWithAClearError) {
  LuaFixture f;
  Mobj* p = f.AddPoint({1, 1});
  const char* scripts[] = {
      "function main() return string.find(string.rep('a', 5000), '.-.-.-.-b') end",
      "function main() return ('x'):rep(3000):match('(.*)(.*)(.*)y') end",
      "function main() return (string.gsub(string.rep('ab', 2000), '(.-)(.-)(.-)c', '')) end",
      "function main() for w in string.gmatch(string.rep('a', 4000), '.*.*.*b') do end end",
      "function main() return string.find(string.rep('(', 30000), '%b()') end",
  };
  for (const char* script : scripts) {
    const auto start = std::chrono::steady_clock::now();
    const std::string message = Text(f.Eval({p}, script));
    // The sanitizers slow the matcher's steps; the budget still ends it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * testsupport::kDeadlineFactor)
        << script;
    EXPECT_NE(message.find("the script was stopped after 100000000 instructions and matching steps"),
              std::string::npos)
        << script << " -> " << message;
    EXPECT_NE(message.find("took too long to match its pattern"), std::string::npos) << message;
  }
  // Catching the stop does not help: after it every instruction and step fails.
  const std::string caught = Text(f.Eval(
      {p}, "function main() for i = 1, 10 do pcall(string.find, string.rep('a', 5000), '.-.-.-.-b') end return 1 end"));
  EXPECT_NE(caught.find("the script was stopped after 100000000 instructions"), std::string::npos) << caught;
  // A smaller budget stops sooner.
  LuaLimits small;
  small.instructions = 1'000'000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(Text(f.Eval({p}, scripts[0], small)).find("string.find took too long"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A plain search (the plain flag, or a needle without special characters) once ran
// outside the budget and compared the needle again at every place: an 8 MB text and a
// 4 MB needle of one letter kept the thread for twenty minutes. Its work now counts, and
// it is linear: a budget of three times the text (and the script's few instructions)
// is enough for the answer.
TEST(LuaEvaluation, PlainSearchesAreLinearAndCounted) {
  LuaFixture f;
  Mobj* p = f.AddPoint({1, 1});
  // A search that compares long before it fails: more work than the small budget allows.
  const char* hostile[] = {
      "function main() return string.find(string.rep('a', 200000), string.rep('a', 100000) .. 'b') end",
      "function main() return (string.rep('a', 200000)):find(string.rep('a', 100000) .. '.', 1, true) end",
  };
  LuaLimits small;
  small.instructions = 100'000;
  for (const char* script : hostile) {
    const std::string message = Text(f.Eval({p}, script, small));
    ASSERT_NE(message.find("the script was stopped after 100000 instructions and matching steps: string.find took "
                           "too long"),
              std::string::npos)
        << script << " -> " << message;
  }
  // The search of the report, answered within a budget of three times the text's length
  // plus one window of the search and the script's own instructions.
  constexpr std::uint64_t kText = 8u << 20, kNeedle = 4u << 20;
  LuaLimits linear;
  linear.instructions = 3 * (kText + 1) + (1u << 16) + 10'000;
  struct Case {
    const char* script;
    LuaResult expected;
  };
  const Case cases[] = {
      {"function main() return string.find(string.rep('a', 8 * 2^20), string.rep('a', 4 * 2^20 - 1) .. 'b') "
       "== nil end",
       true},
      {"function main() local i, j = string.find(string.rep('a', 8 * 2^20) .. 'b', string.rep('a', 4 * 2^20) .. 'b') "
       "return i .. ',' .. j end",
       std::to_string(kText - kNeedle + 1) + "," + std::to_string(kText + 1)},
      {"function main() local i, j = string.find(string.rep('a', 8 * 2^20) .. 'b.', string.rep('a', 4 * 2^20) .. 'b.', "
       "1, true) return i .. ',' .. j end",
       std::to_string(kText - kNeedle + 1) + "," + std::to_string(kText + 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Eval({p}, c.script, linear), c.expected) << c.script;
}

// The counted matcher keeps the library's pattern language, results and errors.
TEST(LuaEvaluation, PatternFunctionsKeepTheirResults) {
  LuaFixture f;
  Mobj* p = f.AddPoint({1, 1});
  struct Case {
    const char* expression;
    std::string expected;  // the results of pcall, joined by ","; for an error, its message's end
  };
  const Case cases[] = {
      {"string.find('hello world', 'o w')", "true,5,7"},
      {"string.find('hello', 'l+')", "true,3,4"},
      {"string.find('a.b', '.', 1, true)", "true,2,2"},
      {"string.find('a.b', '%.')", "true,2,2"},
      {"string.find('abc', 'b', -1)", "true,nil"},
      {"string.find('abc', 'c', -1)", "true,3,3"},
      {"string.find('abc', '', 10)", "true,4,3"},
      {"string.find('abcabc', 'b', 3)", "true,5,5"},
      {"string.find(12345, 34)", "true,3,4"},
      {"string.find('THE (quick) fox', '%((%a+)%)')", "true,5,11,quick"},
      {"string.find('THE (quick) fox', '%f[%a]%a+', 5)", "true,6,10"},
      {"string.find('aaa', '(a)%1')", "true,1,2,a"},
      {"string.find('x = 10', '^(%w+)%s*=%s*(%d+)$')", "true,1,6,x,10"},
      {"string.find(' x', '^x')", "true,nil"},
      {"string.match('key = value', '(%w+)%s*=%s*(%w+)')", "true,key,value"},
      {"string.match('  trim me  ', '^%s*(.-)%s*$')", "true,trim me"},
      {"string.match('f(a(b)c)d', '%b()')", "true,(a(b)c)"},
      {"string.match('hello', '()ll()')", "true,3,5"},
      {"string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')", "true,2024,01,05"},
      {"string.match('[x]', '[%[%]]')", "true,["},
      {"string.match('a-b', '[%a-]+')", "true,a-b"},
      {"string.match('Zz9_', '[^%l]+')", "true,Z"},
      {"string.match(' \\1x~ ', '%g+')", "true,x~"},
      {"string.match('tab\\there', '%c')", "true,\t"},
      {"string.match('end$', '%$')", "true,$"},
      {"string.match('end$', 'd$')", "true,nil"},
      {"string.match('a\\0b', '%z')", std::string("true,\0", 6)},
      {"string.match('abc', 'a?b?c?d?')", "true,abc"},
      {"('0x1F'):match('^0x(%x+)$')", "true,1F"},
      {"string.gsub('hello world', '(%w+)', '<%1>')", "true,<hello> <world>,2"},
      {"string.gsub('abc', '%w', '%0%0')", "true,aabbcc,3"},
      {"string.gsub('abc', '', '-')", "true,-a-b-c-,4"},
      {"string.gsub('abc', 'b*', '-')", "true,-a--c-,4"},
      {"string.gsub('hello world', 'o', {o = '0'})", "true,hell0 w0rld,2"},
      {"string.gsub('abc', '%w', function(c) return c:upper() .. '.' end)", "true,A.B.C.,3"},
      {"string.gsub('abc', '%w', function(c) if c == 'b' then return false end return 1 end)", "true,1b1,3"},
      {"string.gsub('aaa', 'a', 'b', 2)", "true,bba,2"},
      {"string.gsub('aaa', '^a', 'b')", "true,baa,1"},
      {"string.gsub('50%', '%%', ' percent')", "true,50 percent,1"},
      {"(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do "
       "t[#t + 1] = k .. v end return table.concat(t, ' ') end)()",
       "true,a1 b2"},
      {"(function() local n = 0 for w in ('one two  three'):gmatch('%a+') do n = n + #w end return n end)()",
       "true,11"},
      {"(function() local t = {} for e in ('abc'):gmatch('') do t[#t + 1] = 'x' end return #t end)()", "true,4"},
      // Errors keep the library's texts.
      {"string.find('a', '%')", "malformed pattern (ends with '%')"},
      {"string.find('a', '[a')", "malformed pattern (missing ']')"},
      {"string.find('a', '(a')", "unfinished capture"},
      {"string.find('a', '.)')", "invalid pattern capture"},
      {"string.gsub('a', '(a)', '%2')", "invalid capture index"},
      {"string.find('a', '%1')", "invalid capture index"},
      {"string.find('a', '%f')", "missing '[' after '%f' in pattern"},
      {"string.find('a', '%b')", "unbalanced pattern"},
      {"string.find(string.rep('a', 300), string.rep('a?', 300))", "pattern too complex"},
      {"string.find('a', string.rep('()', 33))", "too many captures"},
      {"string.gsub('a', 'a', {a = {}})", "invalid replacement value (a table)"},
      {"string.gsub('a', 'a', true)", "string/function/table expected)"},
      {"string.find(nil, 'a')", "string expected, got nil)"},
  };
  for (const Case& c : cases) {
    const std::string script =
        std::string("local function join(...) local t = {} for i = 1, select('#', ...) do "
                    "t[i] = tostring((select(i, ...))) end return table.concat(t, ',') end\n"
                    "function main() return join(pcall(function() return ") +
        c.expression + " end)) end";
    const std::string got = Text(f.Eval({p}, script));
    const std::string& expected = c.expected;
    if (expected.rfind("true,", 0) == 0) {
      EXPECT_EQ(got, expected) << c.expression;
    } else {
      EXPECT_EQ(got.rfind("false,", 0), 0u) << c.expression << " -> " << got;
      EXPECT_TRUE(got.ends_with(expected)) << c.expression << " -> " << got;
    }
  }
}

// Random patterns over the pattern language's own characters, against the library's matcher.
TEST(LuaEvaluation, PatternFunctionsAgreeWithTheLibraryOnRandomPatterns) {
  std::mt19937 random(96);
  const std::string patternChars = "()%[]^$*+?.-abcd1%%%adswbfgGxpcuz[]";
  const std::string subjectChars = "abcd ()[]%1-";
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::uint8_t> input{static_cast<std::uint8_t>(random())};
    for (std::size_t n = random() % 12; n > 0; --n) input.push_back(patternChars[random() % patternChars.size()]);
    input.push_back(0xFF);
    for (std::size_t n = random() % 24; n > 0; --n) input.push_back(subjectChars[random() % subjectChars.size()]);
    input.push_back(0xFF);
    for (const char c : std::string("<%1%0>").substr(0, random() % 7)) input.push_back(c);
    const std::string difference = lumavist::measure::fuzz::LuaPatternDifference(input.data(), input.size());
    ASSERT_EQ(difference, "") << std::string(input.begin() + 1, input.end());
  }
}

// Definitions: a user column of points, a group type and a statistic row, as the files give them.
struct ListFixture : LuaFixture {
  void Define(std::string guid, std::string code, std::int32_t kind, std::string column, std::string objectType = {},
              std::string rowType = {}, std::int32_t valueType = 0) {
    UserMeasure m;
    m.guid = std::move(guid);
    m.code = std::move(code);
    m.drawKind = kind;
    m.columnType = std::move(column);
    m.objectType = std::move(objectType);
    m.rowType = std::move(rowType);
    m.valueType = valueType;
    state.definitions.measures.push_back(std::move(m));
  }
  void Connect() {
    state.definitions.columns = std::vector<UserColumn>{{"c-x", "X", true}, {"c-err", "Err", true}};
    state.definitions.objectTypes = std::vector<ObjectType>{{"t-pair", {}, "pair", {2}, true}};
    SyncSessionDefinitions(state, {});
    ConnectLuaMeasures(state);
  }
};

TEST(LuaMeasureList, UserColumnsGroupsAndStatisticRowsFromScripts) {
  ListFixture f;
  f.Define("m-x", "function main(o) return o[1].pt[1].x * 2 end", 2, "c-x");
  f.Define("m-err", "function main(o) return o[1].nothing.x end", 2, "c-err");
  f.Define("m-syntax", "function main(", 2, "", "", "", 0);
  f.Define("m-angle", "function main(o) return math.pi / 2 end", 2, "", "", "", 2);
  f.state.definitions.measures[2].column = 4;  // filed under the area column
  f.state.definitions.measures[3].column = 6;  // under the angle column
  f.Define("m-count", "function main(o) return #o end", 44, "c-x", "t-pair");
  f.Define("m-sum", "function main(o) local s = 0 for i = 1, #o do s = s + o[i].pt[1].x end return s end", 0,
           "c-x", "", "r-sum");
  f.Connect();
  Mobj* a = f.AddPoint({10, 0}, u"A");
  Mobj* b = f.AddPoint({20, 0}, u"B");
  f.AddPoint({5, 0}, u"C");
  auto g = std::make_unique<ObjectGroup>();
  g->type = "pair";
  g->name = u"P";
  g->members = {a, b};
  f.set->CurrentLayer()->AddGroup(std::move(g));
  f.state.session.showSubobj = true;

  MeasureTable table(f.state.session);
  table.Collect(std::vector<StatisticRow>{{"r-sum", "Sum"}});
  ASSERT_EQ(table.ItemCount(), 5) << "A, B, the pair, C, the user row";
  const ListColumn x{2, ColumnId{0, "c-x"}, "X", 96};
  const ListColumn err{3, ColumnId{0, "c-err"}, "Err", 96};
  const ListColumn area{4, ColumnId{4, {}}, "", 96};
  const ListColumn angle{6, ColumnId{6, {}}, "", 96};
  EXPECT_EQ(table.CellText(0, x), u"20.00");
  EXPECT_EQ(table.CellText(1, x), u"40.00");
  EXPECT_EQ(table.CellText(2, x), u"2.00") << "the pair's measurement over its two members";
  EXPECT_EQ(table.CellText(3, x), u"10.00");
  EXPECT_EQ(table.CellText(4, x), u"35.00") << "the user row over every object of the layer";
  EXPECT_EQ(table.CellText(0, err), u"[string \"function main(o) return o[1].nothing.x end\"]:1: "
                                    u"attempt to index field 'nothing' (a nil value)");
  EXPECT_EQ(table.CellText(0, area), u"ids_typemis") << "a script that does not load";
  EXPECT_EQ(table.CellText(0, angle), u"90.00") << "an angle value in degrees";

  // Numbers count in statistics; cached until the object changes.
  double v = 0;
  ASSERT_TRUE(a->GetUserValue("c-x", v, true));
  EXPECT_EQ(v, 20);
  EXPECT_EQ(a->FindAttribute("c-x") ? *a->FindAttribute("c-x") : "", "20.00");
  EXPECT_FALSE(a->GetUserValue("c-err", v, true)) << "a message is no number";
  static_cast<Point*>(a)->MoveHandle(1, {12, 0}, kEditKeyboardNudge);
  EXPECT_EQ(table.CellText(0, x), u"24.00");
  EXPECT_EQ(table.CellText(4, x), u"37.00");
}

TEST(MeasureStateSeams, TwoSelectedPointsRelateThroughTheSession) {
  LuaFixture f;
  f.Calibrate(2e6);
  Mobj* a = f.AddPoint({0, 0});
  Mobj* b = f.AddPoint({30, 40});
  ASSERT_TRUE(f.state.session.relateObjects);
  ResultSheet sheet(kSheetValues);
  ASSERT_TRUE(f.state.session.relateObjects(sheet, *a, *b));
  ASSERT_EQ(sheet.textRows.size(), 1u);
  EXPECT_EQ(sheet.textRows[0].caption, u"ids_sheet9");
  EXPECT_EQ(sheet.textRows[0].value, u"25.00") << "50 pixels at 2 pixels a micrometre";
  EXPECT_EQ(sheet.textRows[0].type, kTextDistance);
}

// A script is checked before a definition stores it: loaded as text and its top level run
// once with no library and the same budget. Hostile code is refused with a message that
// says why, and a syntax error names its line.
TEST(LuaScriptCheck, SyntaxErrorsAndHostileScriptsAreRefused) {
  LuaLimits small;
  small.instructions = 1'000'000;
  small.memoryBytes = 16 << 20;
  struct Case {
    const char* script;
    const char* message;  // a part of the error; empty: the script passes
  } cases[] = {
      {"function main(o)\n  return o[1].length * 2\nend\n", ""},
      {"local k = 3\nfunction main(o) return k end", ""},
      {"function main(o)\n  return o[1].length *\nend\n", "script:3: unexpected symbol near 'end'"},
      {"os.execute('touch /tmp/pwned')\nfunction main() return 1 end", "script:1: attempt to index global 'os'"},
      {"local f = io.open('/etc/passwd')", "script:1: attempt to index global 'io'"},
      {"local s = string.rep('x', 2^40)", "script:1: attempt to index global 'string'"},
      {"local m = math.sqrt(2)", "script:1: attempt to index global 'math'"},
      {"while true do end", "the script was stopped after 1000000 instructions"},
      {"\x1bLJ\x02\x00", "script: compiled Lua chunks are not accepted"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string error = CheckLuaScript(c.script, small);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.script;
    if (*c.message == '\0')
      EXPECT_EQ(error, "") << c.script;
    else
      EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " -> " << error;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/pwned"));
}

// A measurement made the way the definition dialogs make it (a draft checked, then put in
// place with its column) gives the cell value a hand calculation gives, and an edit of the
// column list in the same way keeps groups and measurements in step.
TEST(LuaDefinitions, DialogBuiltMeasureMatchesAHandCalculation) {
  LuaFixture f;
  f.Calibrate(2e6);  // 2 pixels a micrometre
  f.Add(std::make_unique<Segment>(IPoint{0, 0}, IPoint{30, 40}));
  ConnectLuaMeasures(f.state);

  const ChangedFiles added = ApplyColumnTypes(f.state.definitions, {{NewDefinitionGuid(), "Double", false}}, {}, 96);
  EXPECT_EQ(added, ChangedFiles{DefinitionFile::ColumnTypes});
  LuaMeasureDraft draft;
  draft.column = 0;
  draft.columnType = (*f.state.definitions.columns)[0].identity;
  draft.drawKind = 5;
  draft.code = "function main(o)\n  return o[1].length * 2 + 1\nend\n";
  const auto check = [](std::string_view script) { return CheckLuaScript(script); };
  ASSERT_EQ(CheckLuaMeasureDraft(draft, f.state.definitions.measures, {}, check).problem, LuaDraftProblem::None);
  std::vector<UserMeasure> working = f.state.definitions.measures;
  working.push_back(MeasureFromDraft(draft, NewDefinitionGuid()));
  ApplyLuaMeasures(f.state.definitions, working);
  SyncSessionDefinitions(f.state, {});

  MeasureTable table(f.state.session);
  table.Collect({});
  ASSERT_EQ(table.ItemCount(), 1);
  const ListColumn doubled{2, ColumnId{0, draft.columnType}, "Double", 96};
  // 50 pixels = 25 um; 25 * 2 + 1.
  EXPECT_EQ(table.CellText(0, doubled), u"51.00");
}

TEST(LuaDefinitions, GroupsFollowTheirTypeOrDissolve) {
  LuaFixture f;
  Mobj* a = f.AddPoint({1, 1});
  Mobj* b = f.AddPoint({2, 2});
  for (const char* type : {"Pair", "Other"}) {
    auto g = std::make_unique<ObjectGroup>();
    g->type = type;
    g->members = {a, b};
    f.set->CurrentLayer()->AddGroup(std::move(g));
  }
  const std::optional<std::vector<ObjectType>> before =
      std::vector<ObjectType>{{"t-1", {}, "Pair", {2, 2}, true}, {"t-2", {}, "Other", {2, 2}, true}};
  f.state.definitions.objectTypes = before;
  std::vector<ObjectType> working = *before;
  working[0].name = "Pairs";
  working.erase(working.begin() + 1);
  ApplyObjectTypes(f.state.definitions, working);
  EXPECT_EQ(UpdateGroupTypes(f.state.session, before, f.state.definitions), 1u);
  ASSERT_EQ(f.set->CurrentLayer()->Groups().size(), 1u);
  EXPECT_EQ(f.set->CurrentLayer()->Groups()[0]->type, "Pairs") << "the renamed type keeps its group";
  EXPECT_EQ(f.set->CurrentLayer()->Objects().size(), 2u) << "the dissolved group's members stay";
}

// Scripts that arrive in a bundle run in the same sandbox: an imported measurement that
// reaches for the system shows the Lua error in its cell, and nothing runs.
TEST(LuaDefinitions, ImportedBundleScriptsRunSandboxed) {
  LuaFixture f;
  f.AddPoint({3, 4});
  MeasureDefinitions source;
  source.columns = std::vector<UserColumn>{{"c-1", "Shell", true}, {"c-2", "File", true}, {"c-3", "Big", true}};
  const char* scripts[] = {"function main() os.execute('touch /tmp/pwned') return 1 end",
                           "function main() return io.open('/etc/passwd'):read('*a') end",
                           "function main() return #string.rep('x', 2^40) end"};
  for (int i = 0; i < 3; ++i) {
    UserMeasure m;
    m.guid = "m-" + std::to_string(i);
    m.drawKind = 2;
    m.columnType = (*source.columns)[static_cast<std::size_t>(i)].identity;
    m.hasLinkedColumn = true;
    m.code = scripts[i];
    source.measures.push_back(m);
  }
  auto bundle = ReadMeasureTable(ExportMeasureTable(source, ColumnLayout{}));
  ASSERT_TRUE(bundle);
  ColumnLayout layout = DefaultColumnLayout(96);
  ApplyMeasureTable(f.state.definitions, layout, std::move(*bundle), 96, [](std::string_view k) { return std::string(k); });
  SyncSessionDefinitions(f.state, {});
  ConnectLuaMeasures(f.state);

  MeasureTable table(f.state.session);
  table.Collect({});
  const std::u16string expected[] = {u"attempt to index global 'os' (a nil value)",
                                     u"attempt to index global 'io' (a nil value)"};
  for (int i = 0; i < 3; ++i) {
    const ListColumn column{2, ColumnId{0, "c-" + std::to_string(i + 1)}, "", 96};
    const std::u16string cell = table.CellText(0, column);
    if (i < 2)
      EXPECT_NE(cell.find(expected[static_cast<std::size_t>(i)]), std::u16string::npos) << i;
    else
      EXPECT_NE(cell.find(u"string.rep: not enough memory for a result of 1099511627776"),
                std::u16string::npos)
          << std::string(cell.begin(), cell.end());
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/pwned"));
}

// A statistic row and a column defined through the page's edits reach the CSV export: the
// row follows the object rows with the value of its script.
TEST(LuaDefinitions, DefinedRowsAndColumnsReachTheCsvExport) {
  LuaFixture f;
  f.AddPoint({10, 0}, u"A");
  f.AddPoint({32, 0}, u"B");
  ConnectLuaMeasures(f.state);
  ColumnLayout layout = DefaultColumnLayout(96);
  for (std::size_t k = 2; k < 27; ++k) layout.visible[k] = 0;
  ColumnLayout* layouts[] = {&layout};
  ApplyColumnTypes(f.state.definitions, {{"c-x", "X", false}}, layouts, 96);
  const auto text = [](std::string_view key) { return std::string(key); };
  std::array<bool, 6> stats{};
  stats[0] = true;  // the count row
  ApplyRowTypes(f.state.definitions, {{"r-sum", "Sum"}}, stats, text);
  UserMeasure perPoint, sum;
  perPoint.guid = "m-x";
  perPoint.drawKind = 2;
  perPoint.columnType = "c-x";
  perPoint.hasLinkedColumn = true;
  perPoint.code = "function main(o) return o[1].pt[1].x end";
  sum = perPoint;
  sum.guid = "m-sum";
  sum.drawKind = 0;
  sum.rowType = "r-sum";
  sum.code = "function main(o) local s = 0 for i = 1, #o do s = s + o[i].pt[1].x end return s end";
  ApplyLuaMeasures(f.state.definitions, {perPoint, sum});
  SyncSessionDefinitions(f.state, {});

  ListTable table;
  BuildSetListTable(*f.set, layout, f.state.definitions.rowTypes, table);
  ListExportTexts texts;
  texts.translate = [](std::string_view key) { return std::u16string(key.begin(), key.end()); };
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("rows_" + std::to_string(::getpid()) + ".csv");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const bool ok = WriteListCsv(file, ReduceToFilledColumns(layout, std::span(&table, 1)), table, true, texts);
  std::fclose(file);
  ASSERT_TRUE(ok);
  std::ifstream in(path, std::ios::binary);
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  EXPECT_EQ(csv, "\xef\xbb\xbfids_index,ids_name,X\r\n1,A,10.00\r\n2,B,32.00\r\n3,ids_count,2\r\n4,Sum,42.00\r\n") << csv;
}

}  // namespace
}  // namespace measuretest
