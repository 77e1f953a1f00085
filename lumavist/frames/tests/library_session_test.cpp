// The start of a camera-library session beyond the picture: the trigger group's
// capabilities, the UART settings, the mains frequency, the focus motor and the model's
// stored trigger sequence; and the trigger-sequence blob those come from.
#include "frames/library_session.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/md5.h"
#include "settings/profile.h"

namespace lumavist::frames {
namespace {

using capture::SequenceStep;
using capture::TriggerSequence;

TEST(TriggerSequenceBlob, LayoutIsPinnedAndReadsBack) {
  const std::vector<TriggerSequence> sequences{{u"", {{0, 0, 5}, {1000, 200, 0}}}, {u"Ab", {}}};
  const std::vector<std::uint8_t> blob = capture::WriteSequenceBlob(sequences);
  // Tag, digest, count 2; "" with 2 steps; "Ab" with none.
  const std::vector<std::uint8_t> body{2, 0, 0, 0,                                      // count
                                       0, 0, 0, 0, 2, 0, 0, 0,                          // name "", 2 steps
                                       0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,              // step 0
                                       0xE8, 3, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0,         // step 1
                                       2, 0, 0, 0, 'A', 0, 'b', 0, 0, 0, 0, 0};         // "Ab", 0 steps
  ASSERT_EQ(blob.size(), 32 + body.size());
  const std::vector<std::uint8_t> tag{0xb0, 0xb8, 0x8c, 0xc3, 0x47, 0xc4, 0xf7, 0x4a,
                                      0x81, 0x54, 0x68, 0x9c, 0x4e, 0xfd, 0x0f, 0x61};
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), blob.begin()));
  const platform::MD5Digest digest = platform::Md5Of(body);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), blob.begin() + 16));
  EXPECT_TRUE(std::equal(body.begin(), body.end(), blob.begin() + 32));
  EXPECT_EQ(capture::ReadSequenceBlob(blob), sequences);
}

TEST(TriggerSequenceBlob, DamagedBlobsGiveNothingOrStopAtTheEnd) {
  std::vector<std::uint8_t> blob = capture::WriteSequenceBlob({{u"x", {{1, 2, 3}}}});
  std::vector<std::uint8_t> wrongTag = blob;
  wrongTag[0] ^= 1;
  std::vector<std::uint8_t> wrongDigest = blob;
  wrongDigest.back() ^= 1;
  EXPECT_TRUE(capture::ReadSequenceBlob(wrongTag).empty());
  EXPECT_TRUE(capture::ReadSequenceBlob(wrongDigest).empty());
  EXPECT_TRUE(capture::ReadSequenceBlob(std::span(blob).first(35)).empty());

  // A count larger than the data: entries stop where the bytes do, the rest stay empty, and
  // a count beyond any possible size makes no huge list.
  const auto reseal = [](std::vector<std::uint8_t> b) {
    const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(b).subspan(32));
    std::copy(d.begin(), d.end(), b.begin() + 16);
    return b;
  };
  std::vector<std::uint8_t> more = blob;
  more.insert(more.end(), {9, 0, 0, 0, 0, 0, 0, 0});  // a second entry whose name would run past the end
  more[32] = 3;
  const std::vector<TriggerSequence> read = capture::ReadSequenceBlob(reseal(more));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], (TriggerSequence{u"x", {{1, 2, 3}}}));
  EXPECT_EQ(read[1], TriggerSequence{});
  EXPECT_EQ(read[2], TriggerSequence{});
  std::vector<std::uint8_t> huge = blob;
  huge[32] = huge[33] = huge[34] = huge[35] = 0xFF;
  EXPECT_EQ(capture::ReadSequenceBlob(reseal(huge)).size(), (blob.size() - 36) / 8);  // 8 bytes at least each
}

struct FakeCamera {
  std::set<std::uint32_t> options, io;
  HRESULT triggerMix = 0;
  std::vector<int> hz;
  bool motor = false;
  LibraryCameraCalls Calls() {
    LibraryCameraCalls c;
    c.optionAnswered = [this](std::uint32_t o) { return options.count(o) != 0; };
    c.queryValue = [this](const char* name) { return std::string(name) == "triggermix" ? triggerMix : 0; };
    c.ioAnswered = [this](std::uint32_t t) { return io.count(t) != 0; };
    c.putHz = [this](int m) {
      hz.push_back(m);
      return 0;
    };
    c.focusMotor = [this](VondraFocusMotor* m) {
      if (!motor) return static_cast<HRESULT>(0x80004001);
      m->position = 321;
      return 0;
    };
    return c;
  }
};

VondraModel Model(std::uint64_t flags, std::uint32_t ioLines) {
  VondraModel m{};
  m.flags = flags;
  m.ioCtrol = ioLines;
  return m;
}

TEST(LibrarySessionStart, CapabilitiesNeedIoLinesAndTriggerFlags) {
  FakeCamera cam;
  cam.options = {51, 58};
  cam.io = {41, 47};
  cam.triggerMix = 1;
  const settings::Profile profile("Software\\Test\\LibrarySession\\Caps");
  profile.DeleteSection("Settings");
  profile.WriteInt("Settings", "UartEnable", 1);
  profile.WriteInt("Settings", "UartBaudrate", 9);  // above 4: 4
  profile.WriteInt("Settings", "UartLinemode", 2);

  struct Case {
    const char* name;
    std::uint64_t flags;
    std::uint32_t lines;
    capture::TriggerCapabilities expected;
  } cases[] = {
      {"trigger and lines", 0x80000, 2, {true, true, true, true, true}},
      {"external trigger only", 0x100000, 1, {true, true, true, true, true}},
      {"no I/O lines", 0x180000, 0, {true, false, false, false, false}},
      {"no trigger", 0, 4, {true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    const LibrarySessionFacts f = StartLibrarySession(cam.Calls(), Model(c.flags, c.lines), u"M", false, &profile);
    EXPECT_EQ(f.capabilities, c.expected) << c.name;
    EXPECT_EQ(f.uart.has_value(), c.expected.uart) << c.name;
  }
  const LibrarySessionFacts f = StartLibrarySession(cam.Calls(), Model(0x80000, 2), u"M", false, &profile);
  ASSERT_TRUE(f.uart);
  EXPECT_EQ(*f.uart, (UartSettings{1, 2, 4}));
  EXPECT_TRUE(cam.hz.empty()) << "the microscope edition leaves the mains frequency alone";

  // Unanswered calls give no capability; without a profile the UART settings are 0.
  FakeCamera bare;
  bare.io = {41};
  const LibrarySessionFacts g = StartLibrarySession(bare.Calls(), Model(0x80000, 1), u"M", false, nullptr);
  EXPECT_EQ(g.capabilities, (capture::TriggerCapabilities{false, false, false, false, true}));
  EXPECT_EQ(g.uart, UartSettings{});
  profile.DeleteSection("Settings");
}

TEST(LibrarySessionStart, AstronomyFocusMotorAndStoredSequence) {
  FakeCamera cam;
  cam.motor = true;
  const settings::Profile profile("Software\\Test\\LibrarySession\\Seq");
  profile.DeleteSection("Sequencer");
  const TriggerSequence one{u"", {{0, 0, 0}, {500, 100, 20}}};
  profile.WriteBinary("Sequencer", "Cam X", capture::WriteSequenceBlob({one}));

  // Astronomy edition: mains compensation off; focus motor only with model flag bit 37.
  LibrarySessionFacts f = StartLibrarySession(cam.Calls(), Model(0x2000180000ull, 1), u"Cam X", true, &profile);
  EXPECT_EQ(cam.hz, std::vector<int>{2});
  ASSERT_TRUE(f.focusMotor);
  EXPECT_EQ(f.focusMotor->position, 321);
  ASSERT_TRUE(f.sequence);
  EXPECT_EQ(*f.sequence, one);
  f = StartLibrarySession(cam.Calls(), Model(0x180000, 1), u"Cam X", false, &profile);
  EXPECT_FALSE(f.focusMotor);
  EXPECT_TRUE(f.sequence);

  // Only a blob with exactly one sequence counts, and only for a camera that takes triggers.
  EXPECT_FALSE(StartLibrarySession(cam.Calls(), Model(0, 1), u"Cam X", false, &profile).sequence);
  profile.WriteBinary("Sequencer", "Cam X", capture::WriteSequenceBlob({one, one}));
  EXPECT_FALSE(StartLibrarySession(cam.Calls(), Model(0x180000, 1), u"Cam X", false, &profile).sequence);
  profile.WriteBinary("Sequencer", "Cam X", std::vector<std::uint8_t>(32, 0));
  EXPECT_FALSE(StartLibrarySession(cam.Calls(), Model(0x180000, 1), u"Cam X", false, &profile).sequence);
  profile.DeleteSection("Sequencer");
}

}  // namespace
}  // namespace lumavist::frames
