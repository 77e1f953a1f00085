// Trace word, log sink and line formats.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/log.h"
#include "platform/utf16.h"
#include "base/trace.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "test_support.h"

namespace vondra {
namespace {

using test::Contains;
using test::ProcessLogTest;
using test::ReadText;
using test::SplitLines;
using test::TempDir;
using test::WriteText;

// Turns a variadic call into the va_list that LogTyped takes and hands back its result, so the
// tests can check the returned length.
int Typed(int type, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = LogTyped(type, fmt, args);
  va_end(args);
  return n;
}

// The kernel's id of the calling thread in decimal, as the line prefix shows it. An expected line
// must therefore be built on the thread that wrote the log.
std::string Tid() { return std::to_string(static_cast<unsigned>(::gettid())); }

// ---------------------------------------------------------------------------------------
// Level calls and the private flag pair.

TEST_F(ProcessLogTest, LogSetLevelReplacesOnlyTheLevelBits) {
  struct Step {
    int level;
    HRESULT expect;
    std::uint32_t levelBits;
  };
  // The steps run in order on one trace word, so each expectation depends on the level left by the
  // step before. The result is S_OK for a change, S_FALSE for the level already set, and
  // E_INVALIDARG outside 0 to 4, which leaves the word alone.
  const Step steps[] = {
      {0, S_FALSE, 0},           // nothing set: nothing to clear
      {2, S_OK, kTraceDebug},    //
      {2, S_FALSE, kTraceDebug}, // twice: unchanged
      {1, S_OK, kTraceError},    //
      {3, S_OK, kTraceVerbose},  //
      {4, S_FALSE, kTraceVerbose},
      {5, E_INVALIDARG, kTraceVerbose},
      {-1, E_INVALIDARG, kTraceVerbose},
      {0, S_OK, 0},
  };
  // Bits outside the level mask are set up front so that each step can prove they survive. They
  // also show that the first S_FALSE depends on the level bits alone, not on an empty word.
  TraceFlags = kTraceSimd | kTraceIpp | kTraceLocalTime;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.level);
    EXPECT_EQ(LogSetLevel(s.level), s.expect);
    EXPECT_EQ(TraceWord() & kTraceLevelBits, s.levelBits);
    EXPECT_EQ(TraceWord() & ~kTraceLevelBits, kTraceSimd | kTraceIpp | kTraceLocalTime);
  }
}

TEST_F(ProcessLogTest, PrivateFlagClearsFirstThenSets) {
  struct Case {
    std::uint32_t before, set, clear, after;
  };
  // The order matters when a bit is in both masks: 0x6000 with 0x4000 cleared is 0x2000, and
  // setting 0x4000 gives 0x6000 again. Setting first would end at 0x2000.
  const Case cases[] = {
      {0x6000, 0x4000, 0x4000, 0x6000},       // named in both: ends set
      {0x6000, 0, 0x2000, 0x4000},            // the IPP switch off
      {0x6000, 0x100000, 0, 0x106000},        // the private pipeline switch on
      {0x8300, 0x80000, 0x8300, 0x80000},     // private call may set any bit
      {0xFFFFFFFF, 0, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    TraceFlags = c.before;
    EXPECT_EQ(DllputPrivateFlag(c.set, c.clear), 0);
    EXPECT_EQ(DllgetPrivateFlag(), c.after);
  }
}

// A writer of a class that is off neither formats nor evaluates its arguments.
TEST_F(ProcessLogTest, ClassesGateFormattingAndArgumentEvaluation) {
  CaptureLog();
  struct Case {
    std::uint32_t word;
    bool error, debug, verbose, request;
  };
  const Case cases[] = {
      {0, false, false, false, false},
      {kTraceError, true, false, false, false},
      {kTraceDebug, true, true, false, false},
      {kTraceVerbose, true, true, true, false},
      {kTraceRequest, false, false, false, false},  // request tracing needs the debug class
      {kTraceRequest | kTraceDebug, true, true, false, true},
      {kTraceRequest | kTraceVerbose, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    // This assignment replaces the whole word, so the local-time bit that came with opening the
    // captured file is put back along with the class under test.
    TraceFlags = c.word | kTraceLocalTime;
    int evaluated = 0;
    // Each call raises the counter, so it tells whether a macro evaluated its argument even when
    // no line was written.
    const auto arg = [&evaluated] { return ++evaluated; };
    const std::size_t before = SplitLines(ReadText(logPath_)).size();
    VONDRA_LOG_ERROR("%s: %d", "E", arg());
    VONDRA_LOG_DEBUG("%s: %d", "D", arg());
    VONDRA_LOG_VERBOSE("%s: %d", "V", arg());
    VONDRA_LOG_REQUEST("%s: %d", "R", arg());
    // The flags add up as 0 or 1. The debug class gives 2, for the error and debug lines, and the
    // same number must match both the evaluations and the new lines in the file.
    const int expected = c.error + c.debug + c.verbose + c.request;
    EXPECT_EQ(evaluated, expected);
    EXPECT_EQ(SplitLines(ReadText(logPath_)).size() - before, static_cast<std::size_t>(expected));
  }
}

TEST_F(ProcessLogTest, TypedLogCallsFollowTheirClass) {
  CaptureLog();
  TraceFlags = kTraceLocalTime;  // no level at all
  // "App: 5" is six characters, so the count covers the text without the stamp and thread prefix.
  // Type 0 is written even with no level set.
  EXPECT_EQ(Typed(0, "%s: %d", "App", 5), 6);  // the length written
  EXPECT_EQ(Typed(1, "%s: %d", "App", 6), 0);
  EXPECT_GT(LogTypedStr(0, "App: always"), 0);
  EXPECT_EQ(LogTypedStr(1, "App: error"), 0);
  EXPECT_EQ(LogTypedStr(2, "App: debug"), 0);
  EXPECT_EQ(LogTypedStr(7, "App: verbose"), 0);
  TraceFlags = kTraceLocalTime | kTraceDebug;
  EXPECT_GT(LogTypedStr(1, "App: error"), 0);
  EXPECT_GT(LogTypedStr(2, "App: debug"), 0);
  EXPECT_EQ(LogTypedStr(3, "App: verbose"), 0);
  EXPECT_EQ(LogTypedStr(0, nullptr), 0);
  // Only the calls that returned a positive length left a line, in call order. The null text
  // returned 0 and added none.
  EXPECT_EQ(Captured(), (std::vector<std::string>{"App: 5", "App: always", "App: error", "App: debug"}));
}

// ---------------------------------------------------------------------------------------
// Finding the log file beside the library.

TEST(LogFileNames, StemDropsTheSharedObjectSuffix) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // The cut starts at the suffix in the file name and takes all that follows, so version numbers
  // and even ".solo" go. A dot in a folder name must not be mistaken for it.
  const Case cases[] = {
      {"/opt/cam/libvondra.so", "/opt/cam/libvondra"},
      {"/opt/cam/libvondra.so.1", "/opt/cam/libvondra"},
      {"/opt/cam/libvondra.so.1.2.3", "/opt/cam/libvondra"},
      {"/opt/cam.d/libvondra.so", "/opt/cam.d/libvondra"},
      {"/opt/cam/vondra.dll", "/opt/cam/vondra"},
      {"/opt/cam/libvondra.solo", "/opt/cam/libvondra"},
      {"/opt/cam.d/vondra", "/opt/cam.d/vondra"},
  };
  for (const Case& c : cases) EXPECT_EQ(LibraryStem(c.path), c.stem) << c.path;
}

TEST(LogFileNames, SixteenCandidatesInTheirOrder) {
  // Shorter combinations come first and each length is in alphabetical order: 1 + 3 + 6 + 6 = 16.
  // No letter repeats within a name, and this order decides which file wins when several exist.
  EXPECT_EQ(LogCandidateLetters(), (std::vector<std::string>{"", "a", "g", "l", "ag", "al", "ga", "gl", "la", "lg",
                                                             "agl", "alg", "gal", "gla", "lag", "lga"}));
}

TEST_F(ProcessLogTest, DiscoveryPicksTheFirstExistingCandidate) {
  struct Case {
    std::vector<std::string> files;  // a trailing "/" makes a folder
    const char* chosen;              // nullptr: no log
    bool appends;
    std::uint32_t bits;
  };
  // The letters before "log" choose the mode: "a" appends, "g" adds request tracing and "l" adds
  // local time. So "lgalog" does all three, while "lagglog" repeats a letter and is passed over.
  // The order of files within a case has no effect on the choice.
  const Case cases[] = {
      {{"libvondra.log"}, "libvondra.log", false, kTraceVerbose},
      {{"libvondra.alog"}, "libvondra.alog", true, kTraceVerbose},
      {{"libvondra.alog", "libvondra.log"}, "libvondra.log", false, kTraceVerbose},
      {{"libvondra.glog"}, "libvondra.glog", false, kTraceVerbose | kTraceRequest},
      {{"libvondra.lglog"}, "libvondra.lglog", false, kTraceVerbose | kTraceRequest | kTraceLocalTime},
      {{"libvondra.galog"}, "libvondra.galog", true, kTraceVerbose | kTraceRequest},
      {{"libvondra.lagglog", "libvondra.lgalog"}, "libvondra.lgalog", true,
       kTraceVerbose | kTraceRequest | kTraceLocalTime},
      {{"libvondra.log/", "libvondra.alog"}, "libvondra.alog", true, kTraceVerbose},  // cannot open: go on
      {{"libvondra.xlog", "vondra.log", "libvondra.ini"}, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen : "none");
    TempDir dir;
    for (const std::string& f : c.files) {
      if (f.back() == '/') {
        std::filesystem::create_directory(dir / f.substr(0, f.size() - 1));
      } else {
        WriteText(dir / f, "old line\n");
      }
    }
    // A level set before is replaced; other bits stay.
    TraceFlags = kTraceError | kTraceDebug | kTraceSimd;
    LogSink sink;
    // Only the path of the library is needed to derive the candidates; no library file exists in
    // the folder.
    EXPECT_EQ(sink.OpenAuto(dir / "libvondra.so"), c.chosen != nullptr);
    if (!c.chosen) {
      EXPECT_FALSE(sink.HasFile());
      // A search that finds nothing must leave the trace word as it was, including the level set
      // before.
      EXPECT_EQ(TraceWord(), kTraceError | kTraceDebug | kTraceSimd);
      continue;
    }
    EXPECT_EQ(sink.FilePath(), dir / c.chosen);
    EXPECT_EQ(TraceWord(), c.bits | kTraceSimd);
    sink.Write("Test: new line");
    const auto lines = SplitLines(ReadText(dir / c.chosen));
    // Each file began with one old line, so appending gives two lines and truncating leaves only
    // the new one.
    ASSERT_EQ(lines.size(), c.appends ? 2u : 1u);
    if (c.appends) {
      EXPECT_EQ(lines[0], "old line");
    }
    EXPECT_EQ(test::LineText(lines.back()), "Test: new line");
  }
}

TEST_F(ProcessLogTest, AMissingLogFileIsNeverCreated) {
  TempDir dir;
  LogSink sink;
  EXPECT_FALSE(sink.OpenAuto(dir / "libvondra.so"));
  sink.Write("Test: goes to the debugger output");
  // The check comes after both calls, so neither the search nor a write without a file may create
  // anything.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(ProcessLogTest, HostLogFileOnlyWhileNoneIsOpen) {
  TempDir dir;
  LogSink sink;
  EXPECT_EQ(sink.SetFile(nullptr), E_INVALIDARG);
  EXPECT_EQ(sink.SetFile(u""), E_INVALIDARG);
  // The failures are told apart: a missing parent folder is a bad argument, a folder in place of a
  // file is a general failure, and a folder without write permission is access denied.
  EXPECT_EQ(sink.SetFile(platform::Utf8ToUtf16(dir / "no/such/folder.log").c_str()), E_INVALIDARG);
  EXPECT_EQ(sink.SetFile(platform::Utf8ToUtf16(dir.Path()).c_str()), E_FAIL);  // a folder
  // Root ignores permission bits, so the denied case can be tested only as another user. Mode 0500
  // lets the owner enter the folder but not create files in it.
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir / "locked");
    chmod((dir / "locked").c_str(), 0500);
    EXPECT_EQ(sink.SetFile(platform::Utf8ToUtf16(dir / "locked/x.log").c_str()), E_ACCESSDENIED);
  }
  // None of the refused calls may have switched on local time; that happens only once a file is
  // open.
  EXPECT_EQ(TraceWord() & kTraceLocalTime, 0u);

  WriteText(dir / "first.log", "stale\n");
  EXPECT_EQ(sink.SetFile(platform::Utf8ToUtf16(dir / "first.log").c_str()), S_OK);
  EXPECT_EQ(TraceWord(), kTraceLocalTime);  // no level bit changes
  // A second file is refused while the first is open. Later lines still go to the first, and the
  // second is not even created.
  EXPECT_EQ(sink.SetFile(platform::Utf8ToUtf16(dir / "second.log").c_str()), E_UNEXPECTED);
  sink.Write("Test: kept");
  EXPECT_EQ(test::LogTexts(dir / "first.log"), std::vector<std::string>{"Test: kept"});  // emptied, then used
  EXPECT_FALSE(std::filesystem::exists(dir / "second.log"));
}

// ---------------------------------------------------------------------------------------
// Line formats.

TEST_F(ProcessLogTest, FileLinesCarryTheTimeSinceTheFileWasOpened) {
  // The clock starts at a nonzero value so that stamps counted from the clock's own zero would be
  // five seconds off. It has to be installed before OpenAuto, which fixes the moment the stamps
  // count from.
  platform::VirtualClock clock(5000);
  platform::ScopedClock useClock(clock);
  TempDir dir;
  WriteText(dir / "libvondra.log", "");
  LogSink sink;
  ASSERT_TRUE(sink.OpenAuto(dir / "libvondra.so"));
  clock.Advance(3723004);  // 1 h 2 min 3.004 s
  sink.Write("Fn: one");
  clock.Advance(100ull * 3600000);  // hours are not reduced modulo 24
  sink.Write("Fn: two");
  EXPECT_EQ(ReadText(dir / "libvondra.log"),
            "[01:02:03.004][" + Tid() + "]Fn: one\n[101:02:03.004][" + Tid() + "]Fn: two\n");
}

TEST_F(ProcessLogTest, LocalTimeStampsWithTheLetterL) {
  // The zone is pinned and tzset makes the C library reread it, so the expected hour does not
  // depend on the machine running the test.
  test::ScopedEnv utc("TZ", "UTC");
  tzset();
  using namespace std::chrono;
  const auto wall = sys_days{year{2026} / March / 7} + hours{13} + minutes{5} + seconds{9};
  platform::VirtualClock clock(0, time_point_cast<system_clock::duration>(wall));
  platform::ScopedClock useClock(clock);
  TempDir dir;
  WriteText(dir / "libvondra.llog", "");
  LogSink sink;
  ASSERT_TRUE(sink.OpenAuto(dir / "libvondra.so"));
  // The advance moves wall time too, which is where the .042 after 13:05:09 comes from.
  clock.Advance(42);
  sink.Write("Fn: stamped");
  EXPECT_EQ(ReadText(dir / "libvondra.llog"), "[0307 13:05:09.042][" + Tid() + "]Fn: stamped\n");
}

TEST_F(ProcessLogTest, DebuggerOutputLinesCarryTheMonotonicClock) {
  // The switch is process-wide, so its old value is kept and put back before the check, leaving
  // later tests unaffected.
  const bool wasOn = platform::DebugOutputEnabled();
  platform::SetDebugOutputEnabled(true);
  // No file is open here, so the stamp is the clock's own reading rather than a time since
  // opening, and the hours run past 24.
  platform::VirtualClock clock(90061007);  // 25 h 1 min 1.007 s
  platform::ScopedClock useClock(clock);
  testing::internal::CaptureStderr();
  LogPrintf("%s: %d", "Fn", 7);
  const std::string out = testing::internal::GetCapturedStderr();
  platform::SetDebugOutputEnabled(wasOn);
  EXPECT_EQ(out, "#:[25:01:01.007][" + Tid() + "]Fn: 7\n");
}

TEST_F(ProcessLogTest, OverlongTextIsCutAndNeverOverflows) {
  CaptureLog();
  // The length must stay above kLogLineBytes for the cut to happen. One byte of that limit is not
  // available to text, so kLogLineBytes - 1 characters remain.
  const std::string longText(5000, 'x');
  LogPrintf("%s", longText.c_str());
  // A two-byte character straddling the end is dropped whole.
  const std::string straddling = std::string(kLogLineBytes - 2, 'y') + "\xC3\xA9" + "tail";
  // The y's leave room for one byte and the accented letter needs two. The text ends there; the
  // "t" of the tail would fit but must not be moved up into the gap.
  LogPrintf("%s", straddling.c_str());
  const auto lines = Captured();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kLogLineBytes - 1, 'x'));
  EXPECT_EQ(lines[1], std::string(kLogLineBytes - 2, 'y'));
}

TEST(LogFormat, ConversionsOfTheLibrarysLines) {
  struct Case {
    std::string expect;
    std::string got;
  };
  char buf[256];
  // All cases share one buffer, so each result is copied into its own string before the next call
  // overwrites it.
  const auto f = [&buf](const char* fmt, auto... args) {
    platform::FormatIntoF(buf, fmt, args...);
    return std::string(buf);
  };
  int written = 0;
  // Wide conversions take UTF-16 and produce UTF-8, with a surrogate pair joined into one
  // four-byte character. Precision and width apply as for narrow text: "%.3ls" keeps three
  // characters and "%5ls" pads to five.
  const Case cases[] = {
      {"sdk: Kamera \xC3\x84, 1.2", f("sdk: %ls, %s", u"Kamera \u00C4", "1.2")},
      {"[abc]", f("[%.3ls]", u"abcdef")},
      {"[   ab]", f("[%5ls]", u"ab")},
      {"\xF0\x9F\x98\x80", f("%S", u"\U0001F600")},
      {"\xEF\xBF\xBD", f("%ls", u"\xD800")},  // lone surrogate
      {"(null)", f("%ls", static_cast<const char16_t*>(nullptr))},
      {"x=\xC3\xA9", f("x=%lc", static_cast<int>(u'\u00E9'))},
      {"narrow", f("%hs", "narrow")},
      {"GvcpLost = 65535", f("GvcpLost = %hu", 65535u)},
      {"-7|  42|0x00ff", f("%d|%4u|0x%04x", -7, 42u, 255u)},
      {"18446744073709551615 9", f("%llu %I64u", ~0ull, 9ull)},
      {"size 12", f("size %zu", static_cast<std::size_t>(12))},
      {"1.50 2.5e+00", f("%.2f %.1e", 1.5, 2.5)},
      {"100%", f("100%%")},
      {"a  b", f("a %n b", &written)},  // never writes through the pointer
      {"width   7", f("width %*d", 3, 7)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expect);
  // The "%n" case passed this variable's address, so a value other than 0 would mean the formatter
  // had stored a count through it.
  EXPECT_EQ(written, 0);
}

TEST(LogFormat, SmallBuffersAreCutAtCharacterBoundaries) {
  char small[6];
  // Six bytes hold five characters and the terminator. The result is the number of bytes stored,
  // not the length the full text would have had, as snprintf would return.
  EXPECT_EQ(platform::FormatIntoF(small, "%s", "abcdefgh"), 5u);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(platform::FormatIntoF(small, "abcd%ls", u"\u00E9"), 4u);  // "é" needs two bytes, one left
  EXPECT_STREQ(small, "abcd");
  // The cut may fall inside a number: 123 fits whole and 456 loses its last digit.
  EXPECT_EQ(platform::FormatIntoF(small, "%d%d%d", 123, 456, 789), 5u);
  EXPECT_STREQ(small, "12345");
  // An empty buffer has no room even for a terminator, so nothing may be written and the count is
  // 0.
  EXPECT_EQ(platform::FormatIntoF(std::span<char>(), "%d", 1), 0u);
}

}  // namespace
}  // namespace vondra
