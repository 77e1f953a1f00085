// Front buffers: sizes and counts, the order in which released buffers come back, the
// real-time drops; the frame-record rules of the control layer's frame hooks; the
// position record of satellite-receiver frames.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "camera/frame_buffers.h"
#include "camera/tests/camera_test_support.h"
#include "control/frame_hooks.h"
#include "control/gps_record.h"
#include "models/model_table.h"

namespace vondra {
namespace {

// Each size is (width x height + 8192) x bytes per pixel, so the spare 8192 grows with the format
// too.
TEST(FrontBufferSizing, BuffersAreSizedForTheCurrentResolutionAndFormat) {
  const CameraModel* usb = ModelTable().FindByProductId(0x6130);  // 1280 x 1024, 640 x 512, 320 x 256, RAW8
  ASSERT_NE(usb, nullptr);
  EXPECT_EQ(FrontBufferBytes(*usb, 0, kFormatRaw8, 1, 1), 1280u * 1024 + 8192);
  EXPECT_EQ(FrontBufferBytes(*usb, 1, kFormatRaw8, 1, 1), 640u * 512 + 8192);

  const CameraModel* ccd = ModelTable().FindByProductId(0x101A);  // 1360 x 1024, 2-byte formats
  ASSERT_NE(ccd, nullptr);
  EXPECT_EQ(FrontBufferBytes(*ccd, 0, kFormatRaw14, 1, 1), (1360u * 1024 + 8192) * 2);

  // The table's record is copied because a flag is added. For this copy the expected sizes divide
  // by the binning factors: 1280 x 1024 at 2 x 2 gives 640 x 512.
  CameraModel network = *usb;
  network.flags |= model_flag::kGige;
  EXPECT_EQ(FrontBufferBytes(network, 0, kFormatRaw16, 2, 2), (640u * 512 + 8192) * 2);
  // 1280 / 3 gives 426, while 1024 / 3 gives 341 and is lowered to 340.
  EXPECT_EQ(FrontBufferBytes(network, 0, kFormatRgb888, 3, 3), (426u * 340 + 8192) * 3) << "odd quotients go even";
}

TEST(FrontBufferSizing, TheCountNeverExceedsTheRecords) {
  struct Case {
    std::int32_t front;
    std::uint32_t hint;
    std::int32_t back;
    bool raw;
    std::int32_t want;
  };
  // With raw set the back count joins the sum, 4 + 2 + 3 = 9; without it 4 stays 4. The result is
  // held between 4 and 1024. The hint 0xFFFFFFFF guards the addition: in 32 bits, 1024 plus it
  // would wrap to 1023 and slip under the limit.
  for (const Case& c : {Case{4, 0, 3, false, 4}, Case{4, 2, 3, true, 9}, Case{1024, 10, 1024, true, 1024},
                        Case{1024, 0xFFFFFFFFu, 3, false, 1024}, Case{0, 0, 0, true, 4}}) {
    EXPECT_EQ(FrontBufferCount(c.front, c.hint, c.back, c.raw), c.want)
        << c.front << " + " << c.hint << " + " << c.back << (c.raw ? " raw" : "");
  }
}

class FrontListTest : public ::testing::Test {
 protected:
  // Empties the free list by taking until TakeFree gives null, keeping the order in which the
  // buffers came out so that the tests can name single ones.
  std::vector<FrontBuffer*> TakeAll() {
    std::vector<FrontBuffer*> taken;
    while (FrontBuffer* f = front_.TakeFree(nullptr, 1)) taken.push_back(f);
    return taken;
  }
  FrontBufferImpl front_;
};

// Buffers are released in the order they were taken, so the next TakeFree tells the two policies
// apart: length 4 must give all[0], released first, and length 5 all[4], released last.
TEST_F(FrontListTest, FourOrFewerCirculateInOrderFiveOrMoreReuseTheLastReleased) {
  for (const std::int32_t length : {4, 5}) {
    front_.frontQueueLength = length;
    ASSERT_EQ(front_.Init(4096, length, 1), length);
    std::vector<FrontBuffer*> all = TakeAll();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(length));
    for (FrontBuffer* f : all) front_.Release(f);
    FrontBuffer* next = front_.TakeFree(nullptr, 1);
    EXPECT_EQ(next, length <= 4 ? all.front() : all.back()) << "queue length " << length;
    front_.Return(next);
  }
}

TEST_F(FrontListTest, RealTimeQueuingKeepsOnlyTheNewestReadyFrame) {
  ASSERT_EQ(front_.Init(4096, 4, 1), 4);
  std::vector<FrontBuffer*> all = TakeAll();
  // The second argument asks for real-time queuing, and the result is the number of frames
  // dropped: none on an empty queue, none when it is false, then all[0] and all[1].
  EXPECT_EQ(front_.QueueReady(all[0], true), 0u);
  EXPECT_EQ(front_.QueueReady(all[1], false), 0u);
  EXPECT_EQ(front_.QueueReady(all[2], true), 2u);
  EXPECT_EQ(front_.ReadyCount(), 1u);
  EXPECT_EQ(front_.FreeCount(), 2u) << "the two dropped; the fourth buffer is still out";
  EXPECT_EQ(front_.TakeReady(), all[2]);

  // Taking the newest drops the older ones to the free list.
  front_.QueueReady(all[2], false);
  front_.QueueReady(all[3], false);
  std::uint32_t dropped = 0;
  EXPECT_EQ(front_.TakeNewest(&dropped), all[3]);
  EXPECT_EQ(dropped, 1u);
  // Three frames queued above and two here make five; a buffer queued twice counts twice, and
  // dropped frames stay counted.
  EXPECT_EQ(front_.Limiter().Offered(), 5u) << "every queued frame is a grabbed one";
}

TEST_F(FrontListTest, ABufferIsPreparedForReuseWhenTaken) {
  ASSERT_EQ(front_.Init(4096, 2, 0x42), 2);
  // The bin byte given here replaces Init's 0x42 and is split in two: 0x43 leaves 0x40 as the
  // method and 3 as the factor.
  FrontBuffer* f = front_.TakeFree(nullptr, 0x43);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->pixelFormat, kFormatNotFilled);
  EXPECT_EQ(f->binMethod, 0x40);
  EXPECT_EQ(f->binFactor, 3);
  EXPECT_EQ(f->data, f->base);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f->base) % 256, 0u);
  // Leaves traces of a frame for the next take to clear; leftover extraBytes would add to the size
  // of a packed frame.
  f->extraBytes = 12;
  f->data += 8;
  front_.Return(f);
  f = front_.TakeFree(nullptr, 1);
  EXPECT_EQ(f->extraBytes, 0u);
  EXPECT_EQ(f->data, f->base);
  EXPECT_EQ(f->binFactor, 1);
  // A frame still ready at the end is reported, so the stream can count it.
  front_.QueueReady(f, false);
  EXPECT_EQ(front_.Fini(), 1u);
  EXPECT_EQ(front_.Count(), 0);
}

// ---- frame records -----------------------------------------------------------------------------

TEST(FrameBytes, EachFormatTakesItsStoredSize) {
  struct Case {
    std::uint8_t format;
    std::uint32_t w, h, extra;
    std::uint64_t want;
  };
  // Packed sizes are rounded up to 16 bytes over the whole frame, then the extra bytes are added:
  // 100 x 10 at 10 bits is 1250 bytes, stored as 1264, and 5 extra give 1269. RGB888 is counted
  // without row padding: 641 x 2 x 3 = 3846.
  for (const Case& c : {Case{kFormatRaw10Pack, 100, 10, 0, 1264}, Case{kFormatRaw10Pack, 100, 10, 5, 1269},
                        Case{kFormatRaw12Pack, 100, 10, 0, 1504}, Case{kFormatRaw8, 100, 10, 0, 1000},
                        Case{kFormatRaw16, 100, 10, 0, 2000}, Case{kFormatRgb888, 641, 2, 0, 3846},
                        Case{kFormatUyvy, 100, 10, 0, 2000}, Case{kFormatYuv411, 100, 10, 0, 1000}}) {
    FrontBuffer f;
    f.pixelFormat = c.format;
    f.extraBytes = c.extra;
    EXPECT_EQ(FrontBuffer::CalcBytes(f, c.w, c.h), c.want) << int(c.format);
  }
  FrontBuffer region;
  region.pixelFormat = kFormatRaw12;
  region.hwRegionValid = true;
  // Left, top, right, bottom: 116 - 16 by 58 - 8 is 100 x 50, whatever frame size is passed in.
  region.delivered = RoiRect{16, 8, 116, 58};
  EXPECT_EQ(FrontBuffer::CalcBytes(region, 1280, 1024), 2u * 100 * 50) << "the device sends only its region";
}

TEST(FrameBytes, Rgb888RowsArePaddedToFourBytes) {
  const std::int32_t w = 641, h = 2;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * 3 * h);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(Rgb888RowPitch(w), 1924u);
  std::vector<std::uint8_t> out(Rgb888RowPitch(w) * h, 0xAB);
  CopyRgb888Rows(raw.data(), out.data(), w, h);
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 1923, out.begin()));
  EXPECT_EQ(out[1923], 0xAB) << "padding untouched";
  // The second row starts at 1923 in the tight source but at 1924 in the output, because 641 x 3 =
  // 1923 is padded to a multiple of four.
  EXPECT_TRUE(std::equal(raw.begin() + 1923, raw.end(), out.begin() + 1924));
}

TEST(FrameRegion, ARequestCoveringTheWholeFrameIsNotCropped) {
  const CameraModel* model = ModelTable().FindByProductId(0x6130);
  test::ScriptedCamera cam(model, test::NoStore());
  Cam& device = cam.Scripted();
  PlBase& layer = cam.Layer();
  struct Case {
    RoiRect requested, delivered;
    bool cropped, hardware;
  };
  // The hardware region counts when it covers a real crop without being the whole frame: {96, 100,
  // 304, 200} contains {100, 100, 300, 200}. In the third case nothing is to be cropped, so the
  // delivered 640 x 512 is not taken as valid.
  for (const Case& c : {Case{{}, {}, false, false}, Case{{0, 0, 1280, 1024}, {}, false, false},
                        Case{{0, 0, 1280, 1024}, {0, 0, 640, 512}, false, false},
                        Case{{100, 100, 300, 200}, {}, true, false},
                        Case{{100, 100, 300, 200}, {96, 100, 304, 200}, true, true},
                        Case{{100, 100, 300, 200}, {0, 0, 1280, 1024}, true, false}}) {
    device.RequestedRoi = c.requested;
    device.CurrentRoi = c.delivered;
    FrontBuffer f;
    f.PrepareForReuse(1);
    // Planted after PrepareForReuse, so the zero checked below can only come from FillFrameRoi.
    f.info.v4.seq = 77;
    layer.FillFrameRoi(f);
    EXPECT_EQ(f.cropped, c.cropped) << c.requested.right;
    EXPECT_EQ(f.hwRegionValid, c.hardware) << c.delivered.left;
    EXPECT_EQ(f.requested, c.requested);
    EXPECT_EQ(f.pixelFormat, layer.pixelFormat);
    EXPECT_EQ(f.info.v4.seq, 0u) << "the frame information starts empty";
  }
}

// ---- position records ----------------------------------------------------------------------------

std::vector<std::uint8_t> GpsRecord() {
  // Offsets: start time 0, end time 15, satellites 30, longitude 32 and its hemisphere 42,
  // latitude 43 and its hemisphere 52, validity 53, altitude 54. The tests patch single bytes by
  // them.
  std::vector<std::uint8_t> r(kGpsRecordBytes, 0);
  // 2023-06-15 12:34:56.789.012.345, then one second later.
  const std::uint8_t start[15] = {2, 3, 0, 6, 1, 5, 12, 34, 56, 0x15, 0x03, 12, 0, 0x59, 0x01};
  // Year, month and day take one decimal digit per byte, hour to second one byte each, and the
  // fractions 16 bits each, low byte first: 0x15, 0x03 is 0x0315 = 789.
  std::copy(start, start + 15, r.begin());
  std::copy(start, start + 15, r.begin() + 15);
  r[15 + 8] = 57;
  r[30] = 0;
  r[31] = 9;  // 9 satellites
  const std::uint8_t lon[10] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5};  // 12 degrees 30.12345 minutes
  std::copy(lon, lon + 10, r.begin() + 32);
  r[42] = 'W';
  const std::uint8_t lat[9] = {4, 8, 0, 6, 0, 0, 0, 0, 0};  // 48 degrees 6 minutes
  std::copy(lat, lat + 9, r.begin() + 43);
  r[52] = 'S';
  r[53] = 1;
  const std::uint8_t alt[6] = {1, 2, 3, 4, '.', 5};
  std::copy(alt, alt + 6, r.begin() + 54);
  return r;
}

TEST(GpsRecord, TimesPositionAndAltitudeAreDecoded) {
  const std::vector<std::uint8_t> r = GpsRecord();
  FrameInfoV4 info{};
  ASSERT_TRUE(ParseGpsRecord(info, r.data()));
  const std::uint64_t seconds = 1686832496;  // 2023-06-15T12:34:56Z
  EXPECT_EQ(info.utcStart, ((seconds * 1000 + 789) * 1000 + 12) * 1000 + 345);
  EXPECT_EQ(info.utcEnd - info.utcStart, 1000000000u);
  // Minutes in units of 1/100000 divided by 6 are millionths of a degree: 3012345 / 6 = 502057,
  // fraction cut off, giving -12502057. West and south are negative.
  EXPECT_EQ(info.longitude, -(12 * 1000000 + 3012345 / 6));
  EXPECT_EQ(info.latitude, -(48 * 1000000 + 600000 / 6));
  EXPECT_EQ(info.altitude, 1234500);
  EXPECT_EQ(info.satellites, 9);

  UtcTime t;
  ASSERT_TRUE(NsToUtcTime(info.utcStart, t));
  EXPECT_EQ(t.year, 2023);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.second, 56);
  EXPECT_EQ(t.milliseconds, 789);
  EXPECT_EQ(t.microseconds, 12);
  EXPECT_EQ(t.nanoseconds, 345);
}

TEST(GpsRecord, NoPositionGivesTimesOnlyAndAnInvalidRecordNothing) {
  std::vector<std::uint8_t> r = GpsRecord();
  // 21 in both satellite bytes marks a record without a position; the values planted in info must
  // then survive.
  r[30] = r[31] = 21;
  FrameInfoV4 info{};
  info.longitude = 11;
  info.altitude = 22;
  info.satellites = 33;
  ASSERT_TRUE(ParseGpsRecord(info, r.data()));
  EXPECT_NE(info.utcStart, 0u);
  EXPECT_EQ(info.longitude, 11);
  EXPECT_EQ(info.altitude, 22);
  EXPECT_EQ(info.satellites, 33);

  // Validity zero refuses the whole record, even though its time bytes are still good.
  r[53] = 0;
  FrameInfoV4 untouched{};
  EXPECT_FALSE(ParseGpsRecord(untouched, r.data()));
  EXPECT_EQ(untouched.utcStart, 0u);
}

TEST(GpsRecord, AltitudeForms) {
  struct Case {
    std::uint8_t d[6];
    std::int32_t mm;
  };
  // Digits are plain values and punctuation is characters. A short number has other text before it
  // in the six bytes: 'M', ',', '-', 3, '.', 5 is -3.5 m, or -3500 mm. An unknown lead gives 0
  // even though 1.1 follows.
  for (const Case& c : {Case{{',', 'M', ',', 3, '.', 5}, 3500}, Case{{'M', ',', '-', 3, '.', 5}, -3500},
                        Case{{'M', ',', 1, 2, '.', 5}, 12500}, Case{{',', '-', 1, 2, '.', 5}, -12500},
                        Case{{',', 1, 2, 3, '.', 4}, 123400}, Case{{'-', 1, 2, 3, '.', 4}, -123400},
                        Case{{1, 2, 3, 4, '.', 5}, 1234500}, Case{{'x', 'y', 'z', 1, '.', 1}, 0}}) {
    EXPECT_EQ(DecodeAltitude(c.d), c.mm) << c.d[0] << c.d[1] << c.d[2];
  }
}

}  // namespace
}  // namespace vondra
