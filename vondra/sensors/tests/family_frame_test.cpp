// The family frame: the chip-id poll's time-outs, skip flag and log lines under the
// virtual clock, and the two record tests that pick a family's line timing.
#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "base/tests/test_support.h"
#include "base/trace.h"
#include "models/camera_model.h"
#include "models/model_table.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "sensors/family_frame.h"

namespace vondra {
namespace {

// Runs each poll on a virtual clock that starts at 5,000 ms, so the waits cost no real time and
// read times can be checked to the millisecond. The tests overwrite the process-wide trace flags;
// the constructor saves the word and the destructor puts it back, so no test's flags leak into the
// next.
class ChipIdPollTest : public ::testing::Test {
 protected:
  ChipIdPollTest() : saved_(TraceWord()) {}
  ~ChipIdPollTest() override { TraceFlags.store(saved_); }
  platform::VirtualClock clock_{5000};
  // Declared after `clock_` because it is built from it; members are destroyed in reverse, so the
  // scope ends while the clock still exists.
  platform::ScopedClock scoped_{clock_};
  std::uint32_t saved_;
};

// A chip that answers `wrong` for its first `wrongReads` reads, then `id`.
struct Chip {
  std::uint32_t id = 0x9928, wrong = 0x1234, wrongReads = 0;
  bool fails = false;
  std::uint32_t reads = 0;
  std::vector<std::uint64_t> at;
  platform::VirtualClock* clock = nullptr;
  // The time is noted before the failure check, so `at` counts failed reads too. A failed read
  // leaves `*out` unwritten and does not use up one of the `wrongReads`.
  HRESULT Read(std::uint32_t* out) {
    at.push_back(clock->TickCount64());
    if (fails) return kDeviceNotAnswering;
    *out = reads++ < wrongReads ? wrong : id;
    return S_OK;
  }
};

TEST_F(ChipIdPollTest, PassesOnTheMatchingReadAndTimesOutAfterTheFamilysLimit) {
  struct Case {
    const char* what;
    std::uint32_t wrongReads;
    bool fails;
    std::uint32_t timeoutMs, intervalMs;
    HRESULT expected;
    std::size_t reads;
  };
  // At 3,000 ms the limit falls exactly on a read: the 101st comes at 3,000 ms and does not yet
  // time out, the 102nd at 3,030 ms does. A failing read counts like a wrong id: polling goes on
  // to the same limit.
  const Case cases[] = {
      {"first read", 0, false, 1999, 30, S_OK, 1},
      {"after three polls", 3, false, 1999, 30, S_OK, 4},
      // 30 ms apart: the read at 2,010 ms is the first past 1,999 ms, the 68th read.
      {"never, open check", 0xFFFFFFFF, false, 1999, 30, kDeviceNotAnswering, 68},
      {"never, sensor check", 0xFFFFFFFF, false, 3000, 30, kDeviceNotAnswering, 102},
      {"read fails", 0, true, 3000, 30, kDeviceNotAnswering, 102},
  };
  for (const Case& c : cases) {
    Chip chip;
    chip.clock = &clock_;
    chip.wrongReads = c.wrongReads;
    chip.fails = c.fails;
    ChipIdPoll poll;
    poll.expected = 0x9928;
    poll.timeoutMs = c.timeoutMs;
    poll.intervalMs = c.intervalMs;
    // Taken anew for each case, since the clock runs on from one case to the next.
    const std::uint64_t start = clock_.TickCount64();
    EXPECT_EQ(PollChipId(poll, [&](std::uint32_t* id) { return chip.Read(id); }), c.expected) << c.what;
    EXPECT_EQ(chip.at.size(), c.reads) << c.what;
    // The limit is tested after a read, and strictly: the last read lies past it, the one before
    // at or within it.
    if (c.expected != S_OK) {
      EXPECT_GT(chip.at.back() - start, c.timeoutMs) << c.what;
      EXPECT_LE(chip.at[chip.at.size() - 2] - start, c.timeoutMs) << c.what;
    }
  }
}

// The chip never matches here, so S_OK after a single read can come only from the skip flag. With
// `honourSkip` off and the flag still set, the poll must run its full 102 reads.
TEST_F(ChipIdPollTest, SkipFlagPassesAtOnceUnlessTheCheckIgnoresIt) {
  TraceFlags.store(kTraceSkipChecks);
  Chip chip;
  chip.clock = &clock_;
  chip.wrongReads = 0xFFFFFFFF;
  ChipIdPoll poll;
  poll.expected = 0x9928;
  EXPECT_EQ(PollChipId(poll, [&](std::uint32_t* id) { return chip.Read(id); }), S_OK);
  EXPECT_EQ(chip.at.size(), 1u);
  poll.honourSkip = false;
  poll.timeoutMs = 3000;
  // `at` gathers reads over the chip's whole life, so it is emptied to count the second poll
  // alone.
  chip.at.clear();
  EXPECT_EQ(PollChipId(poll, [&](std::uint32_t* id) { return chip.Read(id); }), kDeviceNotAnswering);
  EXPECT_EQ(chip.at.size(), 102u);
}

// The chip's id equals `alternative` but not `expected`, so the pass rests on the second id. With
// `sleepBefore` the one read comes a full interval (100 ms) after the start instead of at once,
// and `last` hands back the id that was read.
TEST_F(ChipIdPollTest, SleepBeforeEachReadAndAChipVariantPass) {
  Chip chip;
  chip.clock = &clock_;
  chip.id = 0x99280285;
  ChipIdPoll poll;
  poll.expected = 0x99281285;
  poll.alternative = 0x99280285;
  poll.sleepBefore = true;
  poll.intervalMs = 100;
  const std::uint64_t start = clock_.TickCount64();
  std::uint32_t last = 0;
  EXPECT_EQ(PollChipId(poll, [&](std::uint32_t* id) { return chip.Read(id); }, &last), S_OK);
  EXPECT_EQ(last, 0x99280285u);
  ASSERT_EQ(chip.at.size(), 1u);
  EXPECT_EQ(chip.at[0] - start, 100u);
}

// Two polls write to one log file. The first keeps the default step name and must log a mismatch
// and a time-out with both ids; the second, with `wideId`, must log a time-out with all eight
// digits of the id but no mismatch line.
TEST_F(ChipIdPollTest, MismatchAndTimeOutLinesNameTheStepAndBothIds) {
  test::TempDir dir;
  const std::string path = dir / "chipid.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceError | kTraceDebug);
  Chip chip;
  chip.clock = &clock_;
  chip.wrongReads = 0xFFFFFFFF;
  ChipIdPoll open;
  open.expected = 0x9928;
  EXPECT_EQ(PollChipId(open, [&](std::uint32_t* id) { return chip.Read(id); }), kDeviceNotAnswering);
  ChipIdPoll start;
  start.step = "InitSensor";
  start.wideId = true;
  start.timeoutMs = 3000;
  start.expected = 0x99280674;
  chip.wrong = 0x12345678;
  EXPECT_EQ(PollChipId(start, [&](std::uint32_t* id) { return chip.Read(id); }), kDeviceNotAnswering);
  // The log is closed before the file is read back.
  ProcessLog().CloseForTests();
  const std::vector<std::string> lines = test::LogTexts(path);
  EXPECT_TRUE(test::Contains(lines, "OpenUSB: chipid mismatch, chipid = 0x1234, id = 0x9928"));
  EXPECT_TRUE(test::Contains(lines, "OpenUSB: chipid timeout, chipid = 0x1234, id = 0x9928"));
  EXPECT_TRUE(test::Contains(lines, "InitSensor: chipid timeout, chipid = 0x12345678"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("InitSensor: chipid mismatch"), std::string::npos);
}

// Each speed flag is set alone in a zeroed model, so each must be enough by itself. A null model
// counts as the fast class but not as high-bit mode, and high-bit mode needs both a deep model and
// a deep format.
TEST(FamilyRecordTests, UsbSpeedClassAndHighBitMode) {
  CameraModel usb2{};
  EXPECT_FALSE(UsbSpeedClass(&usb2));
  for (const std::uint64_t flag : {model_flag::kUsb30, model_flag::kUsb32, model_flag::kUsb32Over30}) {
    CameraModel m{};
    m.flags = flag;
    EXPECT_TRUE(UsbSpeedClass(&m)) << std::hex << flag;
  }
  EXPECT_TRUE(UsbSpeedClass(nullptr));
  CameraModel deep{};
  deep.maxBitDepth = 14;
  CameraModel shallow{};
  shallow.maxBitDepth = 8;
  EXPECT_TRUE(HighBitMode(&deep, 3));    // RAW14
  EXPECT_FALSE(HighBitMode(&deep, 0));   // RAW8
  EXPECT_FALSE(HighBitMode(&shallow, 3));
  EXPECT_FALSE(HighBitMode(nullptr, 3));
}

}  // namespace
}  // namespace vondra
