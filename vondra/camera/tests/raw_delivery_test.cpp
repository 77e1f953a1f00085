// Raw delivery on the simulated camera: with the raw switch on, every delivery form hands
// over the bytes the camera sent (unpacked, cut to the region, software-binned), described
// by the raw header (raw bit count, colour layout code of the first pixel, raw size); raw
// frames wait in their front buffers until pulled; the second raw form keeps the pipeline
// running; stills come raw too.
//
// Frames are queued by the test one at a time on a virtual clock. The raw switch is set in
// the per-camera store before start, as the raw option does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "camera/delivery.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "device/front_buffer.h"
#include "device/tests/usb_test_support.h"
#include "kernels/binning.h"
#include "pipeline/pipeline_settings.h"
#include "platform/clock.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using namespace std::chrono_literals;

// "usb": colour, RAW8, Bayer GBRG at the origin. "usb-mono": monochrome, RAW14 in two
// bytes a sample, frames end in a 4-byte trailer.
constexpr std::uint32_t kW = 1280, kH = 1024;
constexpr std::uint32_t kMonoW = 1360, kMonoH = 1024;
constexpr std::uint32_t kTrailer = 4;

constexpr std::uint32_t Code(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}

// ---- frames ------------------------------------------------------------------------------------

// 8-bit mosaic whose every pixel tells its place and frame.
std::vector<std::uint8_t> Mosaic8(std::uint32_t n, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> f(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) f[std::size_t{y} * w + x] = static_cast<std::uint8_t>(x * 3 + y * 7 + n * 11);
  return f;
}

std::vector<std::uint16_t> Samples(std::uint32_t n, std::uint32_t w, std::uint32_t h, std::uint16_t mask) {
  std::vector<std::uint16_t> f(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      f[std::size_t{y} * w + x] = static_cast<std::uint16_t>((x * 5 + y * 3 + n * 17) & mask);
  return f;
}

template <class T>
std::vector<std::uint8_t> Bytes(const std::vector<T>& v, std::uint32_t trailer = 0) {
  std::vector<std::uint8_t> out(v.size() * sizeof(T) + trailer, 0xA5);
  std::memcpy(out.data(), v.data(), v.size() * sizeof(T));
  return out;
}

// RAW12PACK: two pixels in three bytes (b0 = low 8 of p0, b1 = high 4 of p0 | low 4 of
// p1 << 4, b2 = high 8 of p1), padded to 16 bytes, then the trailer.
std::vector<std::uint8_t> Pack12(const std::vector<std::uint16_t>& s, std::uint32_t trailer) {
  std::vector<std::uint8_t> out((s.size() * 3 / 2 + 15) & ~std::size_t{15});
  for (std::size_t k = 0; k < s.size() / 2; ++k) {
    const std::uint16_t p0 = s[2 * k], p1 = s[2 * k + 1];
    out[3 * k] = static_cast<std::uint8_t>(p0);
    out[3 * k + 1] = static_cast<std::uint8_t>((p0 >> 8) | (p1 & 0x0F) << 4);
    out[3 * k + 2] = static_cast<std::uint8_t>(p1 >> 4);
  }
  out.resize(out.size() + trailer, 0x5A);
  return out;
}

template <class T>
std::vector<T> Crop(const std::vector<T>& f, std::uint32_t w, const RoiRect& r) {
  std::vector<T> out;
  for (std::int32_t y = r.top; y < r.bottom; ++y)
    out.insert(out.end(), f.begin() + y * static_cast<std::int64_t>(w) + r.left,
               f.begin() + y * static_cast<std::int64_t>(w) + r.right);
  return out;
}

// ---- what the callbacks received ---------------------------------------------------------------

enum class Form { V1, V2, V4, Ext, ExtProvider };

struct Delivery {
  bool still = false;
  bool hasHeader = false;
  VondraImageHeader header{};
  VondraFrameInfo info{};
  const void* image = nullptr;    // the extended form's image argument
  const void* image16 = nullptr;  // and its 16-bit one
  const void* rawArg = nullptr;   // and its raw argument
  std::uint8_t format = 0;
  std::uint32_t layout = 0;
  std::vector<std::uint8_t> data;  // the raw bytes handed over
};

struct Recorder {
  std::mutex m;
  std::vector<Delivery> got;
  std::vector<unsigned> events;
  std::uint32_t bpp = 1;  // to size the data of the forms without a header
  std::vector<std::uint8_t> providerRaw;
  std::vector<std::uint8_t> providerImage;
  bool provideRaw = true;

  std::size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return got.size();
  }
  int EventCount(unsigned code) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(events.begin(), events.end(), code));
  }
  Delivery At(std::size_t i) {
    std::lock_guard<std::mutex> lock(m);
    return got.at(i);
  }
  void Add(Delivery d, const void* bytes, std::size_t n) {
    if (bytes) d.data.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + n);
    std::lock_guard<std::mutex> lock(m);
    got.push_back(std::move(d));
  }
  std::size_t InfoBytes(std::uint32_t w, std::uint32_t h) const { return std::size_t{w} * h * bpp; }

  static void V1(const void* image, const VondraImageHeader* header, int still, void* ctx) {
    if (!image || !header) return;  // the end of the stream
    Delivery d;
    d.still = still != 0;
    d.hasHeader = true;
    d.header = *header;
    d.info.v4.width = static_cast<std::uint32_t>(header->width);
    d.info.v4.height = static_cast<std::uint32_t>(header->height);
    static_cast<Recorder*>(ctx)->Add(d, image, header->sizeImage);
  }
  static void V2(const void* image, const FrameInfoV2* info, int still, void* ctx) {
    if (!image || !info) return;
    auto* r = static_cast<Recorder*>(ctx);
    Delivery d;
    d.still = still != 0;
    std::memcpy(&d.info, info, sizeof *info);
    r->Add(d, image, r->InfoBytes(info->width, info->height));
  }
  static void V4(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    if (!image || !info) return;
    auto* r = static_cast<Recorder*>(ctx);
    Delivery d;
    d.still = still != 0;
    d.info = *info;
    r->Add(d, image, r->InfoBytes(info->v4.width, info->v4.height));
  }
  static void Ext(const void* image, const VondraImageHeader* header, int still, const void* rawCopy,
                  const void* image16, const VondraFrameInfo* info, std::uint8_t format, std::uint32_t layout, void*,
                  void* ctx) {
    if (!header || !info) return;
    Delivery d;
    d.still = still != 0;
    d.hasHeader = true;
    d.header = *header;
    d.info = *info;
    d.image = image;
    d.image16 = image16;
    d.rawArg = rawCopy;
    d.format = format;
    d.layout = layout;
    static_cast<Recorder*>(ctx)->Add(d, rawCopy, header->sizeImage);
  }
  static void Provide(int, void** image, void** rawCopy, void** image16, std::uint8_t, void* ctx) {
    auto* r = static_cast<Recorder*>(ctx);
    *image = r->providerImage.data();
    *rawCopy = r->provideRaw ? r->providerRaw.data() : nullptr;
    *image16 = nullptr;
  }
  static void Event(unsigned code, void* ctx) {
    auto* r = static_cast<Recorder*>(ctx);
    std::lock_guard<std::mutex> lock(r->m);
    r->events.push_back(code);
  }
};

TEST(ColourLayoutCodeTest, NamesTheFirstPixelOfEachFormat) {
  struct Case {
    bool mono;
    std::uint8_t format;
    std::uint32_t x, y;
    std::uint32_t code;
  };
  constexpr std::uint8_t kGbrg = 0;
  const Case cases[] = {
      {false, kFormatRaw8, 0, 0, Code("GBRG")},       {false, kFormatRaw12, 3, 0, Code("BGGR")},
      {false, kFormatRaw16, 0, 5, Code("RGGB")},      {false, kFormatRaw10Pack, 7, 9, Code("GRBG")},
      {false, kFormatRaw12Pack, 2, 2, Code("GBRG")},  {false, kFormatYuv411, 1, 1, Code("Y411")},
      {false, kFormatVuyy, 0, 0, Code("VUYY")},       {false, kFormatYuv444, 0, 0, Code("Y444")},
      {false, kFormatRgb888, 1, 0, Code("RGB8")},     {false, kFormatGmcy8, 1, 1, Code("RGGB")},
      {false, kFormatUyvy, 0, 0, Code("UYVY")},       {false, kFormatNotFilled, 0, 0, 0},
      {true, kFormatRaw14, 1, 1, Code("YYYY")},       {true, kFormatRgb888, 0, 0, Code("YYYY")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourLayoutCode(c.mono, kGbrg, c.format, c.x, c.y), c.code) << int(c.format) << " " << c.x << "," << c.y;
  // The four characters little-endian in 32 bits.
  EXPECT_EQ(Code("RGGB"), 0x42474752u);
}

class RawDeliveryTest : public test::UsbSimTest {
 protected:
  RawDeliveryTest() { TraceFlags.store(0); }
  ~RawDeliveryTest() override {
    if (cam_) cam_->close();
  }
  // Opens the persona with raw mode `raw` (0, 1 or -1) set in its store.
  BaseImpl* Open(const char* persona, int raw) {
    dev_ = Attach(persona);
    dev_->SetFrameSource({});  // frames only when the test queues them
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    if (!cam_) return nullptr;
    cam_->Store()->rawOn = raw != 0;
    cam_->Store()->raw2 = raw < 0;
    return cam_;
  }
  HRESULT Start(Form form) {
    switch (form) {
      case Form::V1:
        return cam_->start(&Recorder::V1, nullptr, nullptr, nullptr, nullptr, &rec_, &Recorder::Event, nullptr,
                           &rec_, nullptr, 0);
      case Form::V2:
        return cam_->start(nullptr, &Recorder::V2, nullptr, nullptr, nullptr, &rec_, &Recorder::Event, nullptr,
                           &rec_, nullptr, 0);
      case Form::V4:
        return cam_->start(nullptr, nullptr, &Recorder::V4, nullptr, nullptr, &rec_, &Recorder::Event, nullptr,
                           &rec_, nullptr, 0);
      case Form::Ext:
        return cam_->start(nullptr, nullptr, nullptr, &Recorder::Ext, nullptr, &rec_, &Recorder::Event, nullptr,
                           &rec_, nullptr, 0);
      case Form::ExtProvider:
        return cam_->start(nullptr, nullptr, nullptr, &Recorder::Ext, &Recorder::Provide, &rec_, &Recorder::Event,
                           nullptr, &rec_, nullptr, 0);
    }
    return E_FAIL;
  }
  HRESULT StartPull() {
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Recorder::Event, nullptr, &rec_,
                       nullptr, 0);
  }
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  // The streaming threads run on real time here: on the shared virtual clock a parking loop's
  // short sleeps move time on at machine speed, so a slow thread's read or drain "times out"
  // after a few real milliseconds and stops the stream.
  platform::RealClock realClock_;
  platform::ScopedClock realTime_{realClock_};
  void Queue(std::vector<std::uint8_t> frame) {
    clock_.Advance(33);
    dev_->QueueFrame(std::move(frame));
  }
  // Every front buffer is free but the one the grab thread waits with for the next frame.
  bool AllFrontBuffersBack() {
    return Until([&] {
      return cam_->Stream().FrontBuffers().FreeCount() + 1 == static_cast<std::uint32_t>(cam_->Stream().FrontBuffers().Count());
    });
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Recorder rec_;
};

// ---- push -------------------------------------------------------------------------------------------

TEST_F(RawDeliveryTest, EveryPushFormHandsOverTheCamerasBytesAndReturnsTheFrontBuffer) {
  for (Form form : {Form::V1, Form::V2, Form::V4, Form::Ext, Form::ExtProvider}) {
    SCOPED_TRACE(static_cast<int>(form));
    rec_.got.clear();
    rec_.providerRaw.assign(kW * kH, 0);
    rec_.providerImage.assign(kW * kH * 3, 0);
    ASSERT_NE(Open("usb", 1), nullptr);
    ASSERT_EQ(Start(form), S_OK);
    const std::int32_t buffers = cam_->Stream().FrontBuffers().Count();
    for (std::uint32_t n = 0; n < 2; ++n) {
      Queue(Mosaic8(n, kW, kH));
      ASSERT_TRUE(Until([&] { return rec_.Count() == n + 1; }));
      const Delivery d = rec_.At(n);
      EXPECT_FALSE(d.still);
      EXPECT_EQ(d.data, Mosaic8(n, kW, kH));
      EXPECT_EQ(d.info.v4.width, kW);
      EXPECT_EQ(d.info.v4.height, kH);
      if (d.hasHeader) {
        EXPECT_EQ(d.header.size, 40u);
        EXPECT_EQ(d.header.planes, 1);
        EXPECT_EQ(d.header.bitCount, 8);
        EXPECT_EQ(d.header.compression, Code("GBRG"));
        EXPECT_EQ(d.header.sizeImage, kW * kH);
      }
    }
    if (form == Form::Ext || form == Form::ExtProvider) {
      const Delivery d = rec_.At(1);
      // No image exists in raw mode; the raw bytes come as the raw argument, in the
      // provider's buffer when it gave one.
      EXPECT_EQ(d.image, nullptr);
      EXPECT_EQ(d.image16, nullptr);
      EXPECT_EQ(d.format, kFormatRaw8);
      EXPECT_EQ(d.layout, Code("GBRG"));
      if (form == Form::ExtProvider) {
        EXPECT_EQ(d.rawArg, rec_.providerRaw.data());
        EXPECT_EQ(rec_.providerRaw, Mosaic8(1, kW, kH));
      } else {
        EXPECT_NE(d.rawArg, nullptr);
      }
    }
    EXPECT_TRUE(AllFrontBuffersBack());
    EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), buffers);
    cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
  }
}

TEST_F(RawDeliveryTest, AProviderWithoutRawBufferStillGetsTheRawBytes) {
  rec_.provideRaw = false;
  rec_.providerImage.assign(kW * kH * 3, 0);
  ASSERT_NE(Open("usb", 1), nullptr);
  ASSERT_EQ(Start(Form::ExtProvider), S_OK);
  Queue(Mosaic8(4, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.Count() == 1; }));
  EXPECT_EQ(rec_.At(0).data, Mosaic8(4, kW, kH));
  EXPECT_EQ(rec_.At(0).image, nullptr);
}

// The header names the mosaic phase of the first delivered pixel: the region is put on the
// device directly to reach each parity of origin.
TEST_F(RawDeliveryTest, ARegionIsCutFromTheFrameAndNamedByThePhaseAtItsOrigin) {
  struct Case {
    RoiRect roi;
    std::uint32_t code;
  };
  const Case cases[] = {{{64, 32, 64 + 320, 32 + 240}, Code("GBRG")},
                        {{65, 32, 65 + 320, 32 + 240}, Code("BGGR")},
                        {{64, 33, 64 + 320, 33 + 240}, Code("RGGB")},
                        {{65, 33, 65 + 320, 33 + 240}, Code("GRBG")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roi.left * 1000 + c.roi.top);
    rec_.got.clear();
    ASSERT_NE(Open("usb", 1), nullptr);
    cam_->Device()->RequestedRoi = c.roi;
    ASSERT_EQ(Start(Form::V1), S_OK);
    Queue(Mosaic8(2, kW, kH));
    ASSERT_TRUE(Until([&] { return rec_.Count() == 1; }));
    const Delivery d = rec_.At(0);
    EXPECT_EQ(d.header.width, 320);
    EXPECT_EQ(d.header.height, 240);
    EXPECT_EQ(d.header.compression, c.code);
    EXPECT_EQ(d.header.sizeImage, 320u * 240u);
    EXPECT_EQ(d.data, Crop(Mosaic8(2, kW, kH), kW, c.roi));
    cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
  }
}

TEST_F(RawDeliveryTest, SoftwareBinningReducesTheCutRawFrameAndKeepsItsPhase) {
  const RoiRect roi{65, 33, 65 + 322, 33 + 242};
  ASSERT_NE(Open("usb", 1), nullptr);
  cam_->Device()->RequestedRoi = roi;
  cam_->Control()->binning = 0x82;  // factor 2, average
  ASSERT_EQ(Start(Form::V1), S_OK);
  Queue(Mosaic8(3, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.Count() == 1; }));
  std::vector<std::uint8_t> expected = Crop(Mosaic8(3, kW, kH), kW, roi);
  ASSERT_TRUE(kernels::SoftBinDispatch(expected.data(), 322, 242, 2, 0x80, kFormatRaw8, true, false));
  expected.resize(160u * 120u);  // 161 x 121 rounded down to even
  const Delivery d = rec_.At(0);
  EXPECT_EQ(d.header.width, 160);
  EXPECT_EQ(d.header.height, 120);
  EXPECT_EQ(d.header.sizeImage, 160u * 120u);
  EXPECT_EQ(d.header.compression, Code("GRBG"));
  EXPECT_EQ(d.data, expected);
}

TEST_F(RawDeliveryTest, DeepMonochromeSamplesArriveAsTheyCameWithTheirRawDepth) {
  rec_.bpp = 2;
  ASSERT_NE(Open("usb-mono", 1), nullptr);
  cam_->Control()->binning = 0x02;  // factor 2, summed and clamped
  ASSERT_EQ(Start(Form::V1), S_OK);
  const std::vector<std::uint16_t> samples = Samples(1, kMonoW, kMonoH, 0x3FFF);
  Queue(Bytes(samples, kTrailer));
  ASSERT_TRUE(Until([&] { return rec_.Count() == 1; }));
  std::vector<std::uint16_t> expected = samples;
  ASSERT_TRUE(kernels::SoftBinDispatch(expected.data(), kMonoW, kMonoH, 2, 0x00, kFormatRaw14, false, false));
  expected.resize(std::size_t{kMonoW / 2} * (kMonoH / 2));
  const Delivery d = rec_.At(0);
  EXPECT_EQ(d.header.bitCount, 14);
  EXPECT_EQ(d.header.compression, Code("YYYY"));
  EXPECT_EQ(d.header.width, static_cast<std::int32_t>(kMonoW / 2));
  EXPECT_EQ(d.header.height, static_cast<std::int32_t>(kMonoH / 2));
  EXPECT_EQ(d.header.sizeImage, 2u * (kMonoW / 2) * (kMonoH / 2));
  EXPECT_EQ(d.data, Bytes(expected));
}

TEST_F(RawDeliveryTest, RawDataKeepsItsGeometryWhenThePipelineTurnsImages) {
  ASSERT_NE(Open("usb", 1), nullptr);
  ASSERT_EQ(Start(Form::V1), S_OK);
  cam_->Control()->WithPipeline(
      [](auto& p) { return PL_SetFlagBits(p, settings_flags::kRotateMask, settings_flags::kRotate90); });
  Queue(Mosaic8(5, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.Count() == 1; }));
  const Delivery d = rec_.At(0);
  EXPECT_EQ(d.header.width, static_cast<std::int32_t>(kW));
  EXPECT_EQ(d.header.height, static_cast<std::int32_t>(kH));
  EXPECT_EQ(d.data, Mosaic8(5, kW, kH));
}

// ---- pull -------------------------------------------------------------------------------------------

TEST_F(RawDeliveryTest, PullsCopyRawRowsAtEveryPitchAndKeepTheFrontBufferUntilPulled) {
  ASSERT_NE(Open("usb-mono", 1), nullptr);
  ASSERT_EQ(StartPull(), S_OK);
  const std::int32_t buffers = cam_->Stream().FrontBuffers().Count();
  const std::uint32_t backQueue = static_cast<std::uint32_t>(cam_->Stream().FrontBuffers().backQueueLength);
  constexpr std::uint32_t kRow = kMonoW * 2;
  struct Case {
    int pitch;
    HRESULT hr;
    std::uint32_t stride;  // bytes from row to row in the destination
  };
  const Case cases[] = {{0, S_OK, kRow},
                        {-1, S_OK, kRow},
                        {static_cast<int>(kRow) + 6, S_OK, kRow + 6},
                        {static_cast<int>(kRow) - 2, E_OUTOFMEMORY, 0},
                        {-2, E_OUTOFMEMORY, 0}};
  std::uint32_t queued = 0, pulled = 0;
  auto queue = [&] {
    Queue(Bytes(Samples(queued, kMonoW, kMonoH, 0x3FFF), kTrailer));
    ++queued;
    ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_IMAGE) == static_cast<int>(queued); }));
  };
  // As many raw images as there are back buffers wait, each in its own front buffer; the
  // grab thread holds one more once it is back waiting for the next frame.
  for (std::uint32_t i = 0; i < backQueue; ++i) queue();
  EXPECT_TRUE(Until([&] {
    return cam_->Stream().FrontBuffers().FreeCount() + backQueue + 1 == static_cast<std::uint32_t>(buffers);
  }));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    if (pulled == queued) queue();
    const std::uint32_t n = pulled++;
    const std::uint32_t stride = c.stride ? c.stride : kRow;
    std::vector<std::uint8_t> out(std::size_t{stride} * kMonoH, 0xEE);
    VondraFrameInfo info{};
    // The depth asked for does not matter to raw data.
    ASSERT_EQ(cam_->pull_image_wait(0, out.data(), n == 0 ? 48 : 0, c.pitch, &info), c.hr);
    if (FAILED(c.hr)) continue;  // the image was taken before the pitch was found wanting
    EXPECT_EQ(info.v4.width, kMonoW);
    EXPECT_EQ(info.v4.height, kMonoH);
    const std::vector<std::uint8_t> want = Bytes(Samples(n, kMonoW, kMonoH, 0x3FFF));
    for (std::uint32_t y = 0; y < kMonoH; ++y) {
      ASSERT_EQ(std::memcmp(out.data() + std::size_t{y} * stride, want.data() + std::size_t{y} * kRow, kRow), 0)
          << "row " << y;
      if (stride > kRow) {
        ASSERT_EQ(out[std::size_t{y} * stride + kRow], 0xEE) << "padding written, row " << y;
      }
    }
  }
  std::vector<std::uint8_t> out(kRow * kMonoH);
  EXPECT_EQ(cam_->pull_image_wait(0, out.data(), 0, 0, nullptr), E_PENDING);
  EXPECT_TRUE(AllFrontBuffersBack());
  EXPECT_EQ(cam_->Stream().Stats().pulled, std::size(cases));
}

TEST_F(RawDeliveryTest, APackedFrameIsPulledUnpacked) {
  ASSERT_NE(Open("usb-mono", 1), nullptr);
  // No record of the table streams a packed format yet: the layer is set to it directly.
  cam_->Control()->pixelFormat = kFormatRaw12Pack;
  ASSERT_EQ(StartPull(), S_OK);
  const std::vector<std::uint16_t> samples = Samples(7, kMonoW, kMonoH, 0x0FFF);
  Queue(Pack12(samples, kTrailer));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_IMAGE) == 1; }));
  std::vector<std::uint16_t> out(std::size_t{kMonoW} * kMonoH);
  VondraFrameInfo info{};
  ASSERT_EQ(cam_->pull_image_wait(0, out.data(), 0, -1, &info), S_OK);
  EXPECT_EQ(info.v4.width, kMonoW);
  EXPECT_EQ(out, samples);
}

TEST_F(RawDeliveryTest, UnpulledRawImagesAreHandedBackAtStop) {
  ASSERT_NE(Open("usb", -1), nullptr);
  ASSERT_EQ(StartPull(), S_OK);
  const std::int32_t buffers = cam_->Stream().FrontBuffers().Count();
  for (std::uint32_t n = 0; n < 3; ++n) Queue(Mosaic8(n, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_IMAGE) == 3; }));
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 1, nullptr), S_OK);  // a raw still that is never pulled
  Queue(Mosaic8(3, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_STILLIMAGE) == 1; }));
  EXPECT_EQ(cam_->Stream().FrontBuffers().FreeCount() + 4 + 1, static_cast<std::uint32_t>(buffers));
  cam_->stop();
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.unpulled, 3u);
  EXPECT_EQ(s.grabbed, s.Accounted());
  // The next stream has every buffer again, and its pulls work.
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), buffers);
  Queue(Mosaic8(9, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_IMAGE) == 4; }));
  std::vector<std::uint8_t> out(kW * kH);
  ASSERT_EQ(cam_->pull_image_wait(0, out.data(), 0, 0, nullptr), S_OK);
  EXPECT_EQ(out, Mosaic8(9, kW, kH));
}

// ---- buffers ------------------------------------------------------------------------------------------

TEST_F(RawDeliveryTest, RawModeAddsTheBackQueueToTheFrontBuffersUpToTheRecordLimit) {
  std::int32_t plain = 0;
  {
    ASSERT_NE(Open("usb", 0), nullptr);
    ASSERT_EQ(StartPull(), S_OK);
    plain = cam_->Stream().FrontBuffers().Count();
    cam_->stop();
  }
  cam_->Store()->rawOn = true;
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), plain + cam_->Stream().FrontBuffers().backQueueLength);
  cam_->stop();

  // Queue lengths whose sum asks for more than there are records. The smallest frames keep
  // the allocation modest.
  ASSERT_EQ(cam_->put_eSize(2), S_OK);
  cam_->Stream().FrontBuffers().frontQueueLength = 1000;
  cam_->Stream().FrontBuffers().backQueueLength = 1000;
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), kMaxFrontBuffers);
  // Raw frames still flow.
  Queue(Mosaic8(1, 320, 256));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_IMAGE) == 1; }));
  std::vector<std::uint8_t> out(320 * 256);
  ASSERT_EQ(cam_->pull_image_wait(0, out.data(), 0, -1, nullptr), S_OK);
  EXPECT_EQ(out, Mosaic8(1, 320, 256));
}

// ---- the second raw form ---------------------------------------------------------------------------

TEST_F(RawDeliveryTest, TheSecondRawFormRunsThePipelineBesideTheRawDelivery) {
  struct Case {
    int raw;
    std::uint32_t pipelineFrames;
  };
  for (const Case c : {Case{1, 0}, Case{-1, 3}, Case{0, 3}}) {
    SCOPED_TRACE(c.raw);
    rec_.got.clear();
    ASSERT_NE(Open("usb", c.raw), nullptr);
    ASSERT_EQ(Start(Form::V1), S_OK);
    for (std::uint32_t n = 0; n < 3; ++n) Queue(Mosaic8(n, kW, kH));
    ASSERT_TRUE(Until([&] { return rec_.Count() == 3; }));
    cam_->stop();
    EXPECT_EQ(cam_->Stream().PipelineFrames(), c.pipelineFrames);
    for (std::uint32_t n = 0; n < 3; ++n) {
      const Delivery d = rec_.At(n);
      if (c.raw) {
        EXPECT_EQ(d.header.bitCount, 8);
        EXPECT_EQ(d.data, Mosaic8(n, kW, kH));
      } else {
        EXPECT_EQ(d.header.bitCount, 24);
        EXPECT_EQ(d.header.compression, 0u);
      }
    }
    cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
  }
}

TEST_F(RawDeliveryTest, TheSecondRawFormRunsThePipelineInPullModeToo) {
  ASSERT_NE(Open("usb-mono", -1), nullptr);
  ASSERT_EQ(StartPull(), S_OK);
  Queue(Bytes(Samples(2, kMonoW, kMonoH, 0x3FFF), kTrailer));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_IMAGE) == 1; }));
  std::vector<std::uint16_t> out(std::size_t{kMonoW} * kMonoH);
  ASSERT_EQ(cam_->pull_image_wait(0, out.data(), 0, 0, nullptr), S_OK);
  EXPECT_EQ(out, Samples(2, kMonoW, kMonoH, 0x3FFF));
  cam_->stop();
  EXPECT_EQ(cam_->Stream().PipelineFrames(), 1u);
}

// ---- stills -------------------------------------------------------------------------------------------

// The second raw form keeps the camera's processing on: a still comes from the live
// stream, raw like the video.
TEST_F(RawDeliveryTest, StillsFromTheStreamAreRawInRawMode) {
  ASSERT_NE(Open("usb", -1), nullptr);
  ASSERT_EQ(Start(Form::V1), S_OK);
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0, nullptr), S_OK);
  Queue(Mosaic8(6, kW, kH));
  Queue(Mosaic8(7, kW, kH));
  ASSERT_TRUE(Until([&] { return rec_.Count() == 2; }));
  const Delivery still = rec_.At(0);
  EXPECT_TRUE(still.still);
  EXPECT_EQ(still.header.bitCount, 8);
  EXPECT_EQ(still.header.compression, Code("GBRG"));
  EXPECT_EQ(still.data, Mosaic8(6, kW, kH));
  EXPECT_FALSE(rec_.At(1).still);
}

TEST_F(RawDeliveryTest, AStreamStillIsPulledRaw) {
  ASSERT_NE(Open("usb-mono", -1), nullptr);
  ASSERT_EQ(StartPull(), S_OK);
  const std::int32_t buffers = cam_->Stream().FrontBuffers().Count();
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0, nullptr), S_OK);
  Queue(Bytes(Samples(3, kMonoW, kMonoH, 0x3FFF), kTrailer));
  ASSERT_TRUE(Until([&] { return rec_.EventCount(VONDRA_EVENT_STILLIMAGE) == 1; }));
  // One buffer waits as the still, one is the grab thread's next read (taken again after
  // each read that times out, so the count settles rather than holds at every instant).
  auto held = [&] { return buffers - static_cast<std::int32_t>(cam_->Stream().FrontBuffers().FreeCount()); };
  EXPECT_TRUE(Until([&] { return held() == 2; })) << held();
  std::vector<std::uint16_t> out(std::size_t{kMonoW} * kMonoH);
  VondraFrameInfo info{};
  ASSERT_EQ(cam_->pull_still_wait(0, out.data(), 24, -1, &info), S_OK);
  EXPECT_TRUE(info.v4.flag & VONDRA_FRAMEINFO_FLAG_STILL);
  EXPECT_EQ(out, Samples(3, kMonoW, kMonoH, 0x3FFF));
  EXPECT_TRUE(Until([&] { return held() == 1; })) << held();
}

// Raw mode 1 streams without the camera's processing, which a still needs: the still is
// grabbed on its own and delivered raw, unturned by a rotating pipeline.
TEST_F(RawDeliveryTest, AStillGrabbedInRawModeIsRaw) {
  ASSERT_NE(Open("usb", 1), nullptr);
  ASSERT_EQ(Start(Form::V1), S_OK);
  cam_->Control()->WithPipeline(
      [](auto& p) { return PL_SetFlagBits(p, settings_flags::kRotateMask, settings_flags::kRotate270); });
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0, nullptr), S_OK);
  // Whichever read takes a frame (the video grab before it parks, or the still), the same
  // bytes come; one more is queued whenever the last was taken.
  std::uint64_t queued = 0;
  ASSERT_TRUE(Until([&] {
    {
      std::lock_guard<std::mutex> lock(rec_.m);
      if (std::any_of(rec_.got.begin(), rec_.got.end(), [](const Delivery& d) { return d.still; })) return true;
    }
    if (dev_->FramesSent() >= queued) {
      Queue(Mosaic8(8, kW, kH));
      ++queued;
    }
    return false;
  }));
  Delivery still;
  {
    std::lock_guard<std::mutex> lock(rec_.m);
    still = *std::find_if(rec_.got.begin(), rec_.got.end(), [](const Delivery& d) { return d.still; });
  }
  EXPECT_EQ(still.header.width, static_cast<std::int32_t>(kW));
  EXPECT_EQ(still.header.height, static_cast<std::int32_t>(kH));
  EXPECT_EQ(still.header.bitCount, 8);
  EXPECT_EQ(still.header.compression, Code("GBRG"));
  EXPECT_EQ(still.header.sizeImage, kW * kH);
  EXPECT_EQ(still.data, Mosaic8(8, kW, kH));
}

TEST_F(RawDeliveryTest, APackedStillGrabbedInRawModeIsPulledUnpacked) {
  ASSERT_NE(Open("usb-mono", 1), nullptr);
  cam_->Control()->pixelFormat = kFormatRaw12Pack;
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0, nullptr), S_OK);
  const std::vector<std::uint16_t> samples = Samples(4, kMonoW, kMonoH, 0x0FFF);
  // Two frames wait in the device at all times, so a read that lost its place finds the
  // next frame's start at once, however slowly this machine runs the camera's threads.
  std::uint64_t queued = 0;
  ASSERT_TRUE(Until([&] {
    if (rec_.EventCount(VONDRA_EVENT_STILLIMAGE) == 1) return true;
    if (dev_->FramesSent() + 2 > queued) {
      Queue(Pack12(samples, kTrailer));
      ++queued;
    }
    return false;
  }));
  std::vector<std::uint16_t> out(std::size_t{kMonoW} * kMonoH);
  VondraFrameInfo info{};
  ASSERT_EQ(cam_->pull_still_wait(0, out.data(), 0, 0, &info), S_OK);
  EXPECT_EQ(info.v4.width, kMonoW);
  EXPECT_EQ(info.v4.height, kMonoH);
  EXPECT_EQ(out, samples);
}

}  // namespace
}  // namespace vondra
