// Image controls and corrections: flips, negative and grey on known pictures; dark and
// flat fields applied to known pixels, their files, and their capture in a live session;
// grey calibration of still images and of the live picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/image_controls.h"
#include "engine_fixture.h"
#include "platform/utf16.h"
#include "sim/sim_uvc.h"
#include "testsupport/file_size_limit.h"

namespace ravek::testing {
namespace {

// The list replaces the plane's buffer whole, so it must hold w · h · 3 bytes: top row first,
// blue, green, red, with no padding between rows.
Plane Bgr(std::int32_t w, std::int32_t h, std::vector<std::uint8_t> pixels) {
  Plane p(PixelKind::Bgr24, w, h);
  p.pixels = std::move(pixels);
  return p;
}

TEST(ImageControls, EachControlOnAKnownPicture) {
  // 2 × 2: A B / C D, every channel different.
  const std::vector<std::uint8_t> a{10, 20, 30}, b{40, 50, 60}, c{70, 80, 90}, d{100, 150, 200};
  auto join = [](std::initializer_list<std::vector<std::uint8_t>> px) {
    std::vector<std::uint8_t> out;
    for (const auto& p : px) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    ImageControls controls;
    std::vector<std::uint8_t> want;
  };
  const auto lumaA = static_cast<std::uint8_t>(Luma(10, 20, 30));  // (299·30 + 587·20 + 114·10 + 500) / 1000 = 22
  ASSERT_EQ(22, lumaA);
  // The four flags are, in order, horizontal flip, vertical flip, negative and grey. D has luma
  // (299·200 + 587·150 + 114·100 + 500) / 1000 = 159, so its grey is 159 and the negative of that
  // 96.
  const Case cases[] = {
      {"none", {}, join({a, b, c, d})},
      {"horizontal", {true, false, false, false}, join({b, a, d, c})},
      {"vertical", {false, true, false, false}, join({c, d, a, b})},
      {"both", {true, true, false, false}, join({d, c, b, a})},
      {"negative", {false, false, true, false},
       join({{245, 235, 225}, {215, 205, 195}, {185, 175, 165}, {155, 105, 55}})},
      {"grey", {false, false, false, true},
       join({{22, 22, 22}, {52, 52, 52}, {82, 82, 82}, {(std::uint8_t)Luma(100, 150, 200), (std::uint8_t)Luma(100, 150, 200),
                                                          (std::uint8_t)Luma(100, 150, 200)}})},
      {"grey then negative", {false, false, true, true}, join({{233, 233, 233}, {203, 203, 203}, {173, 173, 173},
                                                               {(std::uint8_t)(255 - Luma(100, 150, 200)),
                                                                (std::uint8_t)(255 - Luma(100, 150, 200)),
                                                                (std::uint8_t)(255 - Luma(100, 150, 200))}})},
  };
  // The controls change the plane in place, so each case starts from a fresh picture.
  for (const Case& k : cases) {
    Plane p = Bgr(2, 2, join({a, b, c, d}));
    ApplyImageControls(p, k.controls);
    EXPECT_EQ(k.want, p.pixels) << k.what;
  }
  // Odd widths keep the middle column; grey pictures flip too.
  Plane g(PixelKind::Grey8, 3, 1);
  g.pixels = {1, 2, 3};
  // Flip and negative together: 1 2 3 turns to 3 2 1, then 255 minus each gives 252 253 254.
  ApplyImageControls(g, {true, false, true, false});
  EXPECT_EQ((std::vector<std::uint8_t>{252, 253, 254}), g.pixels);
}

TEST(Corrections, DarkAndFlatOnKnownPixels) {
  Plane p = Bgr(2, 1, {100, 50, 10, 200, 60, 5});
  // The fractions show that rounding comes after the subtraction: 10 - 2.5 = 7.5 gives 8, while a
  // dark sample rounded to 3 beforehand would give 7.
  Field dark{PixelKind::Bgr24, 2, 1, {10.4f, 60.0f, 2.5f, 0.0f, 59.6f, 7.0f}};
  SubtractDark(p, dark);
  // 100-10.4 = 89.6 -> 90; 50-60 -> 0; 10-2.5 = 7.5 -> 8; 200; 0.4 -> 0; -2 -> 0.
  EXPECT_EQ((std::vector<std::uint8_t>{90, 0, 8, 200, 0, 0}), p.pixels);

  Plane q = Bgr(2, 1, {100, 100, 100, 100, 100, 250});
  // Channel means of the flat: blue (50+150)/2 = 100, green (80+120)/2 = 100, red (0+40)/2 = 20.
  Field flat{PixelKind::Bgr24, 2, 1, {50, 80, 0, 150, 120, 40}};
  // Each channel is scaled by its own mean. One mean over all six samples, 440 / 6 = 73.3, would
  // turn the first sample into 147 instead of 200.
  DivideFlat(q, flat);
  // 100·100/50 = 200; 100·100/80 = 125; zero flat keeps 100; 100·100/150 = 66.7 -> 67;
  // 100·100/120 = 83.3 -> 83; 250·20/40 = 125.
  EXPECT_EQ((std::vector<std::uint8_t>{200, 125, 100, 67, 83, 125}), q.pixels);

  Plane other = Bgr(1, 1, {1, 2, 3});  // a field of another size is not applied
  SubtractDark(other, dark);
  DivideFlat(other, flat);
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), other.pixels);
}

TEST(Corrections, AveragerRestartsOnANewSize) {
  FieldAverager avg;
  // Two pictures are asked for. The 1 × 1 picture is dropped when the size changes, so two
  // pictures of the new size are still needed after it.
  avg.Begin(2);
  ASSERT_TRUE(avg.Add(Bgr(1, 1, {10, 20, 30})));
  ASSERT_TRUE(avg.Add(Bgr(2, 1, {1, 1, 1, 1, 1, 1})));  // new size: counting starts again
  EXPECT_EQ(1, avg.done());
  ASSERT_TRUE(avg.Add(Bgr(2, 1, {2, 4, 6, 8, 10, 13})));
  EXPECT_FALSE(avg.Collecting());
  // Only the two 2 × 1 pictures count: (1 + 2) / 2 = 1.5 for the first sample and (1 + 13) / 2 = 7
  // for the last.
  EXPECT_EQ((std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 7.0f}), avg.Average());
  EXPECT_FALSE(avg.Add(Bgr(2, 1, {0, 0, 0, 0, 0, 0})));  // done: nothing more is taken
}

class CorrectionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("ravek_fields_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as an empty vector, so the callers check the size before
    // they index into it or compare the whole content.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& path, const std::vector<std::uint8_t>& b) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // next line can already read the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  std::filesystem::path dir_;
};

TEST_F(CorrectionFiles, DarkBmpLayoutAndRoundTrip) {
  // 3 × 2 colour field: rows padded to 12 bytes, stored bottom-up.
  Field dark{PixelKind::Bgr24, 3, 2, {}};
  // Samples run 0.4, 10.4 up to 170.4, top row first. The file keeps whole bytes, so the fraction
  // is gone when the field is read back.
  for (int i = 0; i < 18; ++i) dark.samples.push_back(static_cast<float>(i * 10) + 0.4f);
  ASSERT_EQ(S_OK, WriteDarkBmp(Path("d.bmp"), dark));
  const auto b = Bytes(Path("d.bmp"));
  // 14 bytes of file header and 40 of info header, then two rows of 9 bytes, each padded to 12.
  ASSERT_EQ(54u + 24u, b.size());
  EXPECT_EQ('B', b[0]);
  EXPECT_EQ('M', b[1]);
  // Byte 10 holds the offset of the pixels and byte 28 the bits per pixel.
  EXPECT_EQ(54, b[10]);
  EXPECT_EQ(24, b[28]);
  EXPECT_EQ(90, b[54]);   // bottom row first: sample 9 = 90.4 -> 90
  EXPECT_EQ(0, b[54 + 9]);  // padding
  EXPECT_EQ(0, b[54 + 12]); // then the top row: sample 0
  Field back;
  ASSERT_EQ(S_OK, ReadDarkBmp(Path("d.bmp"), &back));
  EXPECT_EQ(3, back.width);
  EXPECT_EQ(2, back.height);
  ASSERT_EQ(18u, back.samples.size());
  for (int i = 0; i < 18; ++i) EXPECT_EQ(static_cast<float>(i * 10), back.samples[static_cast<std::size_t>(i)]);

  Field grey{PixelKind::Grey8, 2, 1, {7, 250}};
  ASSERT_EQ(S_OK, WriteDarkBmp(Path("g.bmp"), grey));
  // An 8-bit BMP carries a palette of 256 four-byte entries before the pixels; the row of 2 bytes
  // is padded to 4.
  EXPECT_EQ(54u + 1024u + 4u, Bytes(Path("g.bmp")).size());
  // The same Field is read into again: it still holds the 18 colour samples, and the read must
  // replace kind and samples alike.
  ASSERT_EQ(S_OK, ReadDarkBmp(Path("g.bmp"), &back));
  EXPECT_EQ(PixelKind::Grey8, back.kind);
  EXPECT_EQ((std::vector<float>{7, 250}), back.samples);
}

TEST_F(CorrectionFiles, FlatFfcLayoutAndRoundTrip) {
  Field flat{PixelKind::Grey8, 2, 1, {1.5f, 200.25f}};
  ASSERT_EQ(S_OK, WriteFlatFfc(Path("f.ffc"), flat));
  const auto b = Bytes(Path("f.ffc"));
  // The magic and four 32-bit numbers, low byte first, make 20 bytes, the width 2 being the second
  // number. Two 4-byte samples follow, 28 in all.
  const std::vector<std::uint8_t> head{'R', 'V', 'F', 'F', 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(28u, b.size());
  EXPECT_EQ(head, std::vector<std::uint8_t>(b.begin(), b.begin() + 20));
  // 1.5 as a 32-bit float is 0x3FC00000, stored low byte first.
  EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x00, 0xC0, 0x3F}), std::vector<std::uint8_t>(b.begin() + 20, b.begin() + 24));
  Field back;
  ASSERT_EQ(S_OK, ReadFlatFfc(Path("f.ffc"), &back));
  // Flat samples are stored as floats, so even 200.25 comes back exactly, unlike the rounded
  // samples of a dark field.
  EXPECT_EQ(flat.samples, back.samples);
}

TEST_F(CorrectionFiles, BadFilesAreRefused) {
  Field f;
  // A file that isn't there gives E_ACCESSDENIED; one that opens but has wrong content gives
  // E_INVALIDARG.
  EXPECT_EQ(E_ACCESSDENIED, ReadDarkBmp(Path("missing.bmp"), &f));
  EXPECT_EQ(E_ACCESSDENIED, ReadFlatFfc(Path("missing.ffc"), &f));
  Write(Path("short.bmp"), {'B', 'M', 0, 0});
  EXPECT_EQ(E_INVALIDARG, ReadDarkBmp(Path("short.bmp"), &f));
  // A 24-bit header that claims more rows than the file holds.
  Field dark{PixelKind::Bgr24, 2, 2, std::vector<float>(12, 5.0f)};
  ASSERT_EQ(S_OK, WriteDarkBmp(Path("d.bmp"), dark));
  auto b = Bytes(Path("d.bmp"));
  // Byte 22 is the low byte of the height. 200 rows of 8 bytes would need 1600 bytes of pixels,
  // but the file has 16.
  b[22] = 200;
  Write(Path("tall.bmp"), b);
  EXPECT_EQ(E_INVALIDARG, ReadDarkBmp(Path("tall.bmp"), &f));
  b = Bytes(Path("d.bmp"));
  b[28] = 32;  // 32-bit fields are not dark fields
  Write(Path("deep.bmp"), b);
  EXPECT_EQ(E_INVALIDARG, ReadDarkBmp(Path("deep.bmp"), &f));
  // Flat files: wrong magic, wrong length, negative samples.
  Field flat{PixelKind::Grey8, 1, 1, {3.0f}};
  ASSERT_EQ(S_OK, WriteFlatFfc(Path("f.ffc"), flat));
  b = Bytes(Path("f.ffc"));
  // Each damaged file starts from the intact bytes, so only one thing is wrong in it at a time.
  auto bad = b;
  bad[0] = 'X';
  Write(Path("magic.ffc"), bad);
  EXPECT_EQ(E_INVALIDARG, ReadFlatFfc(Path("magic.ffc"), &f));
  bad = b;
  // The length must match the header exactly: one byte too many is refused as well.
  bad.push_back(0);
  Write(Path("long.ffc"), bad);
  EXPECT_EQ(E_INVALIDARG, ReadFlatFfc(Path("long.ffc"), &f));
  bad = b;
  // Byte 23 is the top byte of the first float. 3.0 is 0x40400000; with 0xBF on top it becomes
  // 0xBF400000, which is -0.75.
  bad[23] = 0xBF;  // a negative sample
  Write(Path("neg.ffc"), bad);
  EXPECT_EQ(E_INVALIDARG, ReadFlatFfc(Path("neg.ffc"), &f));
  EXPECT_EQ(E_UNEXPECTED, WriteFlatFfc(Path("empty.ffc"), Field{}));
}

// Dark and flat fields written over older files on a disk that fills up: the writes fail
// and the older files stay as they were.
TEST_F(CorrectionFiles, WritesThatCannotFinishLeaveTheOlderFilesWhole) {
  const std::vector<std::uint8_t> older{'o', 'l', 'd'};
  Write(Path("d.bmp"), older);
  Write(Path("f.ffc"), older);
  {
    // The older 3-byte files are written before the limit of 8 bytes applies; the new ones need 78
    // and 28 bytes, so neither can be finished. The limit ends with this block, before the files
    // are read again.
    testsupport::ScopedFileSizeLimit full(8);
    EXPECT_EQ(E_FAIL, WriteDarkBmp(Path("d.bmp"), Field{PixelKind::Bgr24, 3, 2, std::vector<float>(18, 5.0f)}));
    EXPECT_EQ(E_FAIL, WriteFlatFfc(Path("f.ffc"), Field{PixelKind::Grey8, 2, 1, {1.5f, 2.5f}}));
  }
  EXPECT_EQ(older, Bytes(Path("d.bmp")));
  EXPECT_EQ(older, Bytes(Path("f.ffc")));
  // Just the two older files are in the directory: the failed writes left no partial file beside
  // them.
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
}

TEST(GreyCalibration, StillImagesOfEachDepth) {
  // 24-bit 2 × 2 DIB, bottom-up; rows of 6 bytes padded to 8. Top row: lumas 22, 52;
  // bottom row: white, black.
  const std::uint8_t dib24[16] = {255, 255, 255, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
  RavekGreyCalibration r{};
  // Rectangles are left, top, right, bottom, with right and bottom not included. Rows count from
  // the top of the picture although the DIB stores the bottom row first, so `top` covers lumas 22
  // and 52.
  const RavekRoiRect all{0, 0, 2, 2}, top{0, 0, 2, 1}, beyond{1, -5, 9, 9};
  ASSERT_EQ(S_OK, ravek_greycalibration(&r, dib24, 24, 2, 2, &all, nullptr));
  EXPECT_EQ(22u + 52u + 255u + 0u, r.sum);
  EXPECT_DOUBLE_EQ(329.0 / 4, r.mean);
  const double m = 329.0 / 4;
  // The deviation divides by the number of pixels, 4, not by one less.
  EXPECT_NEAR(std::sqrt(((22 - m) * (22 - m) + (52 - m) * (52 - m) + (255 - m) * (255 - m) + m * m) / 4), r.deviation, 1e-9);
  ASSERT_EQ(S_OK, ravek_greycalibration(&r, dib24, 24, 2, 2, &top, nullptr));
  EXPECT_EQ(74u, r.sum);
  // Lumas 22 and 52 have the mean 37, and both lie 15 away from it.
  EXPECT_DOUBLE_EQ(15.0, r.deviation);
  ASSERT_EQ(S_OK, ravek_greycalibration(&r, dib24, 24, 2, 2, &beyond, nullptr));  // clipped: the right column
  // {1, -5, 9, 9} is cut to {1, 0, 2, 2}: luma 52 in the top row and black below it.
  EXPECT_EQ(52u, r.sum);

  // 8-bit through the palette: index 1 is pure red (luma 76), index 0 black.
  const std::uint8_t dib8[8] = {1, 0, 0, 0, 1, 1, 0, 0};
  std::uint8_t palette[1024] = {};
  // Palette entries are four bytes, blue, green, red and a spare, so 4 + 2 is the red of entry 1.
  // Rows of two indices are padded to four bytes, and three of the four pixels use index 1.
  palette[4 + 2] = 255;
  ASSERT_EQ(S_OK, ravek_greycalibration(&r, dib8, 8, 2, 2, &all, palette));
  EXPECT_EQ(76u * 3, r.sum);

  // 16-bit grey samples.
  const std::uint16_t dib16[4] = {1000, 3000, 65535, 0};
  ASSERT_EQ(S_OK, ravek_greycalibration(&r, dib16, 16, 2, 2, &all, nullptr));
  // Samples count at their full 16 bits: 1000 + 3000 + 65535 + 0, with no scaling down to 8.
  EXPECT_EQ(69535u, r.sum);

  // The first has no width, as left equals right; the second has nothing left once it is cut to
  // the 2 × 2 picture. Both are refused instead of giving a mean over no pixels.
  const RavekRoiRect empty{1, 1, 1, 2}, outside{5, 5, 9, 9};
  EXPECT_EQ(E_INVALIDARG, ravek_greycalibration(&r, dib24, 24, 2, 2, &empty, nullptr));
  EXPECT_EQ(E_INVALIDARG, ravek_greycalibration(&r, dib24, 24, 2, 2, &outside, nullptr));
  EXPECT_EQ(E_INVALIDARG, ravek_greycalibration(&r, dib24, 12, 2, 2, &all, nullptr));
  EXPECT_EQ(E_INVALIDARG, ravek_greycalibration(&r, dib24, 24, 0, 2, &all, nullptr));
  EXPECT_EQ(E_POINTER, ravek_greycalibration(&r, nullptr, 24, 2, 2, &all, nullptr));
}

class LiveCorrectionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("ravek_live_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The capture is freed before its simulated camera is detached, and the directory goes only
    // when nothing records or exports into it.
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    std::filesystem::remove_all(dir_);
    EngineTest::TearDown();
  }
  // Picture() and the offsets in the tests are fixed to 64 × 48, so tests that use them must keep
  // the default size.
  void OpenSmall(std::int32_t w = 64, std::int32_t h = 48) {
    sim::SimUvcConfig c;
    c.sizes = {{w, h}};
    c.fps = 200;
    const std::string id = sim::Attach(c);
    RavekDeviceEntry* list = ravek_enum_device();
    for (RavekDeviceEntry* e = list; e->id; ++e)
      if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) capture_ = ravek_device(frame_, view_, -1, e);
    ravek_free_dsvi(list);
    ASSERT_NE(nullptr, capture_);
    ASSERT_EQ(S_OK, ravek_start(capture_, 4, 4, 0));
    ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 2; }));
  }
  // The shown picture, top-down BGR rows of 64 × 3 bytes (a frame after `after` more frames).
  std::vector<std::uint8_t> Picture(std::size_t after = 3) {
    // Frames already on their way may still carry the old settings. Waiting for some more frames
    // lets a change made just before the call reach the picture.
    const std::size_t seen = NewFrames();
    EXPECT_TRUE(PumpUntil([&] { return NewFrames() >= seen + after; }));
    // A 40-byte info header comes before the pixels. Rows are 64 · 3 = 192 bytes, a multiple of
    // four, so they need no padding.
    std::vector<std::uint8_t> dib(40 + 64 * 3 * 48);
    RavekGrabInfo info{};
    EXPECT_NE(0, ravek_grab(capture_, dib.data(), &info, 64 * 3 * 48, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
    std::vector<std::uint8_t> out(64 * 3 * 48);
    // The grabbed DIB is bottom-up: its row 47 is the top row of the picture and is copied to row
    // 0.
    for (int y = 0; y < 48; ++y) std::memcpy(&out[static_cast<std::size_t>(y) * 192], &dib[40 + static_cast<std::size_t>(47 - y) * 192], 192);
    return out;
  }
  std::vector<Message> FrameMessages(UINT msg) {
    // Pending messages are delivered first. The collected ones are copied, not cleared, so counts
    // keep growing over a test.
    queue_.Pump();
    std::vector<Message> out;
    for (const auto& m : frameMessages_)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  std::u16string File(const char* name) { return platform::Utf8ToUtf16((dir_ / name).string()); }

  RavekCapture* capture_ = nullptr;
  std::filesystem::path dir_;
};

TEST_F(LiveCorrectionTest, FlipMaskNegativeAndGreyReachThePicture) {
  OpenSmall();
  const auto plain = Picture();
  // The second number is a mask of the bits to change, the third argument, and the second their
  // new values: bit 1 is horizontal, bit 2 vertical. Bits outside the mask stay, so 3 with (0, 2)
  // becomes 1; a mask of 4 names no flip and is refused.
  ASSERT_EQ(S_OK, ravek_put_flip(capture_, 2, 2));  // vertical
  EXPECT_EQ(2, ravek_get_flip(capture_));
  ASSERT_EQ(S_OK, ravek_put_flip(capture_, 1, 1));  // and horizontal
  EXPECT_EQ(3, ravek_get_flip(capture_));
  ASSERT_EQ(S_OK, ravek_put_flip(capture_, 0, 2));  // vertical off, horizontal kept
  EXPECT_EQ(1, ravek_get_flip(capture_));
  EXPECT_EQ(E_INVALIDARG, ravek_put_flip(capture_, 1, 4));
  const auto flipped = Picture();
  // Rows below the moving block are the same in every frame: compare those.
  for (int y = 20; y < 48; y += 9)
    for (int x = 0; x < 64; x += 7)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(plain[static_cast<std::size_t>(y * 192 + x * 3 + c)], flipped[static_cast<std::size_t>(y * 192 + (63 - x) * 3 + c)]);
  // Both flips go off first, so that the negative can be compared with the plain picture byte for
  // byte.
  ASSERT_EQ(S_OK, ravek_put_flip(capture_, 0, 3));
  ASSERT_EQ(S_OK, ravek_put_negative(capture_, 1));
  EXPECT_EQ(1, ravek_get_negative(capture_));
  EXPECT_EQ(E_INVALIDARG, ravek_put_negative(capture_, 2));
  const auto negative = Picture();
  // Steps of 13 bytes are not a multiple of 3, so the samples checked go through all three
  // channels.
  for (std::size_t i = 20 * 192; i < negative.size(); i += 13) ASSERT_EQ(255 - plain[i], negative[i]) << i;
  ASSERT_EQ(S_OK, ravek_put_negative(capture_, 0));
  ASSERT_EQ(S_OK, ravek_put_chrome(capture_, 1));
  EXPECT_EQ(1, ravek_get_chrome(capture_));
  const auto grey = Picture();
  // Steps of 33 bytes are 11 whole pixels, so i stays on a blue sample and i + 1 and i + 2 are its
  // green and red.
  for (std::size_t i = 20 * 192; i < grey.size(); i += 3 * 11) {
    ASSERT_EQ(Luma(plain[i], plain[i + 1], plain[i + 2]), grey[i]) << i;
    ASSERT_EQ(grey[i], grey[i + 1]);
    ASSERT_EQ(grey[i], grey[i + 2]);
  }
}

TEST_F(LiveCorrectionTest, DarkFieldOfTheSceneLeavesBlackWithProgress) {
  OpenSmall();
  EXPECT_FALSE(ravek_has_dfc(capture_));
  // With no field yet there is nothing to switch on or export, and an average over no frames can't
  // be asked for.
  EXPECT_EQ(E_UNEXPECTED, ravek_dfc_enable(capture_, 1));
  EXPECT_EQ(E_UNEXPECTED, ravek_dfc_export(capture_, File("none.bmp").c_str()));
  EXPECT_EQ(E_INVALIDARG, ravek_dfc_once(capture_, 0));
  ASSERT_EQ(S_OK, ravek_dfc_once(capture_, 4));
  ASSERT_TRUE(PumpUntil([&] { return ravek_has_dfc(capture_) != FALSE; }));
  // The field may be there before its last message has been pumped, so the messages are waited for
  // separately: four for progress and one for the end.
  ASSERT_TRUE(PumpUntil([&] { return FrameMessages(kMsgDarkField).size() >= 5; }));
  const auto progress = FrameMessages(kMsgDarkField);
  ASSERT_EQ(5u, progress.size());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<WPARAM>(i + 1), progress[static_cast<std::size_t>(i)].wParam);
    EXPECT_EQ(4, progress[static_cast<std::size_t>(i)].lParam);
  }
  EXPECT_EQ(0u, progress[4].wParam);  // finished
  EXPECT_EQ(4, progress[4].lParam);
  // Capturing a field doesn't switch the correction on; that takes a call of its own.
  EXPECT_FALSE(ravek_is_dfc(capture_));
  ASSERT_EQ(S_OK, ravek_dfc_enable(capture_, 1));
  EXPECT_TRUE(ravek_is_dfc(capture_));
  const auto corrected = Picture();
  // The still part of the scene is its own dark field: black.
  for (std::size_t i = 20 * 192; i < corrected.size(); ++i) ASSERT_EQ(0, corrected[i]) << i;

  // Export, switch off, import back: the same correction.
  ASSERT_EQ(S_OK, ravek_dfc_export(capture_, File("dark.bmp").c_str()));
  ASSERT_EQ(S_OK, ravek_dfc_enable(capture_, 0));
  // Byte 5 of row 30 is the red of the second pixel. It is not 0 in the uncorrected scene, so a 0
  // there later shows that the imported field is at work.
  EXPECT_NE(0, Picture()[30 * 192 + 5]);
  ASSERT_EQ(S_OK, ravek_dfc_import(capture_, File("dark.bmp").c_str()));
  ASSERT_EQ(S_OK, ravek_dfc_enable(capture_, 1));
  EXPECT_EQ(0, Picture()[30 * 192 + 5]);
  // A field of another size, or of another format, is refused and the present one kept.
  Field small{PixelKind::Bgr24, 8, 8, std::vector<float>(192, 1.0f)};
  ASSERT_EQ(S_OK, WriteDarkBmp((dir_ / "small.bmp").string(), small));
  EXPECT_EQ(E_INVALIDARG, ravek_dfc_import(capture_, File("small.bmp").c_str()));
  EXPECT_LT(ravek_dfc_import(capture_, File("missing.bmp").c_str()), 0);
  // A dark field's BMP is no flat file, so this import is refused although the file itself is
  // good.
  EXPECT_EQ(E_INVALIDARG, ravek_ffc_import(capture_, File("dark.bmp").c_str()));
  EXPECT_TRUE(ravek_has_dfc(capture_));
  EXPECT_EQ(0, Picture()[30 * 192 + 5]);
}

TEST_F(LiveCorrectionTest, FlatFieldOfTheSceneMakesItEven) {
  OpenSmall();
  ASSERT_EQ(S_OK, ravek_ffc_once(capture_, 3));
  ASSERT_TRUE(PumpUntil([&] { return ravek_has_ffc(capture_) != FALSE; }));
  ASSERT_TRUE(PumpUntil([&] { return FrameMessages(kMsgFlatField).size() >= 4; }));
  // As with the dark field, three progress messages are followed by one whose wParam is 0; the
  // flat field has its own message number.
  EXPECT_EQ(0u, FrameMessages(kMsgFlatField).back().wParam);
  EXPECT_TRUE(FrameMessages(kMsgDarkField).empty());
  ASSERT_EQ(S_OK, ravek_ffc_enable(capture_, 1));
  const auto even = Picture();
  // Each pixel of the still part becomes its channel's mean over the flat: one value
  // per channel (pixels whose flat sample is 0 are left as they are).
  ASSERT_EQ(S_OK, ravek_ffc_export(capture_, File("flat.ffc").c_str()));
  Field flat;
  ASSERT_EQ(S_OK, ReadFlatFfc((dir_ / "flat.ffc").string(), &flat));
  double means[3] = {0, 0, 0};
  // Samples lie as blue, green, red, so i % 3 is the channel. The means cover all 64 · 48 pixels,
  // the rows of the moving block included.
  for (std::size_t i = 0; i < flat.samples.size(); ++i) means[i % 3] += flat.samples[i];
  for (double& m : means) m /= 64.0 * 48.0;
  for (std::size_t i = 20 * 192; i < even.size(); ++i) {
    if (flat.samples[i] == 0) continue;
    // A still pixel equals its own flat sample s, so s · mean / s leaves the channel's mean,
    // rounded and held to 255.
    ASSERT_EQ(std::min(255L, std::lround(means[i % 3])), even[i]) << i;
  }
}

TEST_F(LiveCorrectionTest, GreyCalibrationOfTheLivePicture) {
  RavekGreyCalibration r{};
  // 20 × 20 = 400 pixels. Rows 20 to 39 lie below the moving block, so the calibration may use a
  // later frame than Picture() did and still give the same sum.
  const RavekRoiRect rect{10, 20, 30, 40};
  EXPECT_LT(ravek_get_greycalibration(nullptr, &r, &rect), 0);
  OpenSmall();
  ASSERT_EQ(S_OK, ravek_put_chrome(capture_, 1));
  const auto grey = Picture();
  ASSERT_EQ(S_OK, ravek_get_greycalibration(capture_, &r, &rect));
  std::uint64_t sum = 0;
  for (int y = 20; y < 40; ++y)
    for (int x = 10; x < 30; ++x) sum += grey[static_cast<std::size_t>(y * 192 + x * 3)];
  EXPECT_EQ(sum, r.sum);  // grey pixels: the luminance is the sample
  EXPECT_DOUBLE_EQ(static_cast<double>(sum) / 400.0, r.mean);
  EXPECT_GT(r.deviation, 0.0);
}


// `inside` goes up when a hook is entered and down as its last step, so 0 means no call is
// running. The counters are atomic because a hook may run on another thread than the test that
// reads them.
struct HookRecord {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<int> badSize{0};
};

TEST_F(LiveCorrectionTest, FramePreHookRunsOnEveryFrameUntilItsRemovalReturns) {
  OpenSmall();
  // Static, so the memory stays valid even for a call that came after the test; the count must
  // therefore be reset.
  static HookRecord record;
  record.calls = 0;
  auto hook = [](void* context, std::uint8_t* rows, std::int32_t w, std::int32_t h, std::int32_t bits) {
    auto* r = static_cast<HookRecord*>(context);
    ++r->inside;
    // `bits` is per sample, not per pixel: it is 8 while a row still has three bytes per pixel.
    if (w != 64 || h != 48 || bits != 8) ++r->badSize;
    std::memset(rows, 7, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    // The pause makes it likely that the removal below meets a hook still running, which is the
    // case it has to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++r->calls;
    --r->inside;
  };
  EXPECT_EQ(E_POINTER, ravek_frame_pre(capture_, 1, nullptr, &record));
  ASSERT_EQ(S_OK, ravek_frame_pre(capture_, 1, hook, &record));
  const auto tinted = Picture();
  for (std::size_t i = 0; i < tinted.size(); ++i) ASSERT_EQ(7, tinted[i]) << i;
  const std::size_t before = NewFrames();
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= before + 5; }));
  EXPECT_GE(record.calls.load(), 5);
  ASSERT_EQ(S_OK, ravek_frame_pre(capture_, 0, hook, nullptr));
  // Once the removal has returned, no call may be running, and five more frames must not raise the
  // count.
  EXPECT_EQ(0, record.inside.load());
  const int calls = record.calls.load();
  const auto plain = Picture(5);
  EXPECT_EQ(calls, record.calls.load());
  EXPECT_NE(7, plain[30 * 192 + 4]);
  EXPECT_EQ(0, record.badSize.load());
}

// The frame-in hook sees every picture read-only; a picture handed back through the sink
// is shown in its place while the hook is set (unless its size differs), and after
// the removal the old sink does nothing.
TEST_F(LiveCorrectionTest, FrameInOutShowsThePictureHandedBack) {
  OpenSmall();
  static HookRecord record;
  record.calls = 0;
  auto hook = [](void* context, const std::uint8_t*, std::int32_t w, std::int32_t h) {
    auto* r = static_cast<HookRecord*>(context);
    ++r->inside;
    if (w != 64 || h != 48) ++r->badSize;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++r->calls;
    --r->inside;
  };
  RavekFrameSink sink{};
  EXPECT_EQ(E_POINTER, ravek_frame_inout(capture_, hook, &record, nullptr));
  EXPECT_EQ(E_INVALIDARG, ravek_frame_inout(nullptr, hook, &record, &sink));
  ASSERT_EQ(S_OK, ravek_frame_inout(capture_, hook, &record, &sink));
  ASSERT_NE(sink.function, nullptr);
  const std::size_t before = NewFrames();
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= before + 3; }));
  EXPECT_GE(record.calls.load(), 3);
  // Nothing handed back yet: the live picture itself.
  EXPECT_NE(10, Picture()[30 * 192 + 4 * 3]);
  std::vector<std::uint8_t> back(64 * 48 * 3);
  for (std::size_t i = 0; i < back.size(); i += 3) back[i] = 10, back[i + 1] = 20, back[i + 2] = 30;
  sink.function(sink.context, 64, 48, 5, back.data());
  const auto shown = Picture(2);
  for (std::size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(back[i], shown[i]) << i;
  // Another size is not shown (the live picture is); a bad one changes nothing.
  std::vector<std::uint8_t> small(8 * 8 * 3, 99);
  sink.function(sink.context, 8, 8, 6, small.data());
  EXPECT_NE(10, Picture(2)[30 * 192 + 4 * 3]);
  // The good picture is put back before the two bad ones, a width of 0 and a null pointer. That it
  // is still shown proves that neither replaced it.
  sink.function(sink.context, 64, 48, 7, back.data());
  sink.function(sink.context, 0, 8, 6, small.data());
  sink.function(sink.context, 64, 48, 6, nullptr);
  EXPECT_EQ(10, Picture(2)[30 * 192 + 4 * 3]);
  // The removal clears the caller's sink, so a copy is kept to call the old function afterwards.
  const RavekFrameSink old = sink;
  ASSERT_EQ(S_OK, ravek_frame_inout(capture_, nullptr, nullptr, &sink));
  EXPECT_EQ(sink.function, nullptr);
  EXPECT_EQ(sink.context, nullptr);
  EXPECT_EQ(0, record.inside.load());
  const int calls = record.calls.load();
  old.function(old.context, 64, 48, 7, back.data());
  EXPECT_NE(10, Picture(5)[30 * 192 + 4 * 3]);
  EXPECT_EQ(calls, record.calls.load());
  EXPECT_EQ(0, record.badSize.load());
}

TEST_F(LiveCorrectionTest, HistogramFeedDeliversAndStops) {
  OpenSmall();
  struct Feed {
    std::atomic<int> calls{0};
    std::atomic<int> badTotals{0};
  };
  static Feed feed;
  feed.calls = 0;
  auto hook = [](const float* lum, const float* red, const float* green, const float* blue, void* context) {
    auto* f = static_cast<Feed*>(context);
    for (const float* a : {lum, red, green, blue}) {
      double total = 0;
      for (int i = 0; i < 256; ++i) total += a[i];
      // Each pixel counts once in each array, so each adds up to 64 · 48 = 3072. Whole numbers of
      // this size are exact in float and double, so they can be compared directly.
      if (total != 64.0 * 48.0) ++f->badTotals;
    }
    ++f->calls;
  };
  ASSERT_EQ(S_OK, ravek_put_chrome(capture_, 1));  // grey: the four arrays are equal
  ASSERT_EQ(S_OK, ravek_hist_quib(capture_, hook, &feed));
  ASSERT_TRUE(PumpUntil([&] { return feed.calls.load() >= 3; }));
  // A null hook ends the feed; the count read after this return must stay the same over five more
  // frames.
  ASSERT_EQ(S_OK, ravek_hist_quib(capture_, nullptr, nullptr));
  const int calls = feed.calls.load();
  Picture(5);
  EXPECT_EQ(calls, feed.calls.load());
  EXPECT_EQ(0, feed.badTotals.load());
}

TEST_F(LiveCorrectionTest, SamplesAtPointsOfTheLivePicture) {
  std::uint16_t samples[12] = {};
  std::uint16_t maximum = 0;
  // Columns run from 0 to 63, so -1 and 64 are outside and the other two points inside.
  const RavekPoint points[4] = {{3, 30}, {-1, 30}, {63, 47}, {64, 0}};
  EXPECT_LT(ravek_get_pixel(nullptr, points, 4, samples, &maximum, nullptr), 0);
  OpenSmall();
  const auto picture = Picture();
  // The result counts the points inside. Points outside take no room in the samples: (63, 47) is
  // third in the list but fills samples 3 to 5.
  ASSERT_EQ(2, ravek_get_pixel(capture_, points, 4, samples, &maximum, nullptr));
  EXPECT_EQ(255, maximum);
  // Red, green, blue of (3, 30) and (63, 47); the picture rows hold blue, green, red.
  EXPECT_EQ(picture[30 * 192 + 3 * 3 + 2], samples[0]);
  EXPECT_EQ(picture[30 * 192 + 3 * 3 + 1], samples[1]);
  EXPECT_EQ(picture[30 * 192 + 3 * 3 + 0], samples[2]);
  EXPECT_EQ(picture[47 * 192 + 63 * 3 + 2], samples[3]);
  EXPECT_EQ(picture[47 * 192 + 63 * 3 + 0], samples[5]);
  EXPECT_NE(samples[0], samples[2]);  // channels differ in the scene
  // A list whose only point is outside gives 0, which is not an error; a null list is one.
  EXPECT_EQ(0, ravek_get_pixel(capture_, points + 1, 1, samples, &maximum, nullptr));
  EXPECT_EQ(E_INVALIDARG, ravek_get_pixel(capture_, nullptr, 2, samples, &maximum, nullptr));
}

}  // namespace
}  // namespace ravek::testing
