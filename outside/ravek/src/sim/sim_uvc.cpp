/*
 * Simulates cameras that need no hardware. Attach puts a device into a process-wide registry under
 * a new id, and Open gives a source that shares ownership of it. Start runs a thread that builds
 * each picture from a computed scene, applies crop, moving block, picture settings and pixel
 * format, and hands it to the sink. Detach only removes the entry and sets a flag, which the
 * running thread sees on its next pass and reports as the end of the stream. Registry lookups hold
 * the registry's mutex, while a source's own mutex guards its size, region and requests.
 */
#include "sim/sim_uvc.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "core/device_claim.h"
#include "core/frame_pool.h"
#include "core/picture_ops.h"
#include "ravek/engine_start.h"

namespace ravek::sim {
namespace {

constexpr std::string_view kIdPrefix = "sim-uvc:";
// The device notice of a quib camera whose flat-field state changed.
constexpr std::uint32_t kQuibWhiteBalanceNotice = 0x1, kQuibFlatFieldNotice = 0x2;

// Shared by the registry and the sources opened on it, so it outlives its registry entry while a
// stream still runs. The config stays as Attach left it; the atomics are what other threads change
// or read during streaming.
struct Device {
  SimUvcConfig config;
  std::atomic<bool> gone{false};
  std::atomic<std::uint64_t> framesMade{0};
  std::atomic<std::uint32_t> regionWrites{0};  // a real device restarts its stream for each
  std::atomic<std::uint32_t> notices{0};  // device notices the next frame announces
  std::shared_ptr<SimControls> controls;
  std::shared_ptr<FamilyProperties> family;
};

// The mutex guards both the map and next. Detaching does not lower next, so a new camera does not
// take over the id of one that has left.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Device>> devices;
  unsigned next = 1;
};
Registry& TheRegistry() {
  static Registry r;
  return r;
}

// The first letter lands in the lowest byte: R, G, G, B gives 0x42474752. The cast through an
// unsigned byte keeps a negative char from spreading its sign into the upper bytes.
std::uint32_t MakeFourcc(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

RavekCapability CapabilityOf(Size s, std::uint32_t code, const SimUvcConfig& c) {
  RavekCapability cap{};
  cap.fourcc = code;
  cap.width = s.width;
  cap.height = s.height;
  cap.bitCount = c.grey ? 8 : 24;
  // One second is 10,000,000 units, so 30 frames per second gives 333,333. A rate of 0 means
  // unpaced and gives an interval of 0 instead of a division by zero.
  const std::int64_t interval = c.fps ? 10'000'000 / c.fps : 0;
  cap.minFrameInterval = interval;
  cap.maxFrameInterval = interval;
  return cap;
}

// BT.601 limited-range encoding of one pixel, the inverse of the engine's YUYV decoder
// up to rounding.
void BgrToYuv(const std::uint8_t* bgr, int* y, int* u, int* v) {
  // White gives (220 * 255 + 128) >> 8 = 219, plus 16 makes y 235; black gives 16. The chroma
  // weights sum to zero, so every grey has u and v at 128.
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  *y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  *u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  *v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// The picture settings a camera applies to what its sensor sees: a level offset, a
// contrast and a colour saturation as factors, and a gamma exponent; all neutral when the
// camera holds its defaults.
struct PictureSettings {
  double offset = 0, contrast = 1, saturation = 1, exponent = 1;
  bool Neutral() const { return offset == 0 && contrast == 1 && saturation == 1 && exponent == 1; }
};

// A UVC camera's brightness, contrast, saturation and gamma controls, each relative to its
// default (hue is kept by the controls but not drawn).
PictureSettings UvcPictureSettings(ControlDevice& controls) {
  PictureSettings s;
  // Leaves the output as it was when the control cannot be read or its default is not positive, so
  // such a setting stays neutral. A value of 48 with default 32 gives 1.5.
  const auto ratio = [&](std::uint32_t id, double* out) {
    ControlInfo info;
    std::int32_t v = 0;
    if (FAILED(controls.Query(id, &info)) || FAILED(controls.Get(id, &v)) || info.defaultValue <= 0) return;
    *out = static_cast<double>(v) / info.defaultValue;
  };
  std::int32_t brightness = 0;
  ControlInfo info;
  if (SUCCEEDED(controls.Query(V4L2_CID_BRIGHTNESS, &info)) && SUCCEEDED(controls.Get(V4L2_CID_BRIGHTNESS, &brightness)))
    s.offset = brightness - info.defaultValue;
  ratio(V4L2_CID_CONTRAST, &s.contrast);
  ratio(V4L2_CID_SATURATION, &s.saturation);
  double gamma = 1;
  ratio(V4L2_CID_GAMMA, &gamma);
  // A gamma of twice its default gives exponent 0.5, which brightens the middle tones. A gamma of
  // 0 keeps exponent 1 and avoids the division.
  if (gamma > 0) s.exponent = 1 / gamma;
  return s;
}

// A vreld camera's saturation (66) and contrast (67), 8 of 0 ... 15 neutral, and gamma
// (72), 32 of 0 ... 63 neutral.
PictureSettings VreldPictureSettings(const FamilyProperties& family) {
  // A property that cannot be read keeps its neutral value. Saturation 12 becomes 1.5; gamma 16
  // becomes exponent 2, which darkens.
  PictureSettings s;
  std::int32_t v = 0;
  if (SUCCEEDED(family.Get(66, &v))) s.saturation = v / 8.0;
  if (SUCCEEDED(family.Get(67, &v))) s.contrast = v / 8.0;
  if (SUCCEEDED(family.Get(72, &v)) && v > 0) s.exponent = 32.0 / v;
  return s;
}

// The colour pulled towards or pushed away from each pixel's luminance, then gamma,
// contrast about mid-grey and the offset as one table per sample.
void ApplyPictureSettings(Plane& picture, const PictureSettings& s) {
  // Neutral settings leave the pixels byte for byte as the scene drew them. Saturation has to run
  // first and apart, because it needs all three samples of a pixel, while the rest maps each
  // sample alone.
  if (s.Neutral()) return;
  if (picture.kind == PixelKind::Bgr24 && s.saturation != 1) {
    for (std::int32_t y = 0; y < picture.height; ++y) {
      std::uint8_t* px = picture.Row(y);
      for (std::int32_t x = 0; x < picture.width; ++x, px += 3) {
        // The samples lie in the order blue, green, red, hence the order of the weights.
        // Saturation 0 turns all three into the luminance, and 2 doubles their distance from it
        // before clamping.
        const double luma = 0.114 * px[0] + 0.587 * px[1] + 0.299 * px[2];
        for (int c = 0; c < 3; ++c)
          px[c] = static_cast<std::uint8_t>(std::clamp(std::lround(luma + (px[c] - luma) * s.saturation), 0L, 255L));
      }
    }
  }
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    // With exponent 1, contrast 2 and no offset, sample 160 becomes (160 - 128) * 2 + 128 = 192,
    // while 128 stays where it is.
    const double v = 255.0 * std::pow(i / 255.0, s.exponent);
    table[i] = static_cast<std::uint8_t>(std::clamp(std::lround((v - 128.0) * s.contrast + 128.0 + s.offset), 0L, 255L));
  }
  for (std::uint8_t& p : picture.pixels) p = table[p];
}

// Begins with the device's first size and first format, so both lists must hold an entry; Attach
// sees to that. mutex_ guards the stop flag, the size, the still index, the region and the count
// of wanted stills. The scene cache and the frame pool are used by the stream thread alone and
// need no lock.
class SimUvcSource final : public Source {
 public:
  SimUvcSource(std::string id, std::shared_ptr<Device> device)
      : id_(std::move(id)), device_(std::move(device)), size_(device_->config.sizes.front()),
        codec_(device_->config.codecs.front()) {}
  ~SimUvcSource() override { Stop(); }

  HRESULT Start(FrameSink* sink, const StartOptions&) override {
    if (device_->gone) return RAVEK_E_DEVICE_GONE;
    if (device_->config.busy) return RAVEK_E_BUSY;
    // The claim is taken before the thread starts and held until Stop, so a stream that cannot get
    // it is refused as busy before it makes a frame.
    claim_ = DeviceClaim::Take(std::string(kIdPrefix) + id_);
    if (!claim_) return RAVEK_E_BUSY;
    stop_ = false;
    sink_ = sink;
    thread_ = std::thread([this] { RunStream(sink_, [this] { Run(); }); });
    return S_OK;
  }

  void Stop() override {
    {
      // The flag changes under the lock, or the thread could test it, miss the wake-up and sleep
      // until its next frame is due. The join comes before the claim is released, so no frame is
      // made without the claim. Because of the join, Stop must not be called on the stream thread
      // itself.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    claim_.reset();
  }

  Size VideoSize() const override {
    std::lock_guard lock(mutex_);
    return size_;
  }
  Size StillSize() const override {
    std::lock_guard lock(mutex_);
    const auto& s = device_->config.stillSizes;
    return s.empty() ? Size{} : s[static_cast<std::size_t>(stillIndex_)];
  }
  bool HasStill() const override { return !device_->config.stillSizes.empty(); }
  std::shared_ptr<ControlDevice> Controls() override { return device_->controls; }
  std::shared_ptr<FamilyProperties> Family() override { return device_->family; }
  // Every size of every pixel format, format by format.
  std::vector<RavekCapability> Capabilities() const override {
    // SelectSize computes with this order, so the two must change together.
    std::vector<RavekCapability> list;
    for (std::uint32_t code : device_->config.codecs)
      for (Size s : device_->config.sizes) list.push_back(CapabilityOf(s, code, device_->config));
    return list;
  }
  std::vector<RavekCapability> StillCapabilities() const override {
    std::vector<RavekCapability> list;
    for (Size s : device_->config.stillSizes) list.push_back(CapabilityOf(s, device_->config.codecs.front(), device_->config));
    return list;
  }
  bool RequestStill(bool raw) override {
    // Raw stills need a Bayer device, since MakeFrame fills the raw plane only for those. Requests
    // are counted, not flagged: two quick calls give two stills.
    if (!HasStill() || (raw && !device_->config.bayer)) return false;
    std::lock_guard lock(mutex_);
    ++stillsWanted_;
    wake_.notify_all();
    return true;
  }
  // A live index picks a record of Capabilities: its size and its pixel format.
  HRESULT SelectSize(std::int32_t index, bool still) override {
    const auto& c = device_->config;
    const std::size_t count = still ? c.stillSizes.size() : c.sizes.size() * c.codecs.size();
    if (index < 0 || static_cast<std::size_t>(index) >= count) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (still) {
      stillIndex_ = index;
    } else {
      const auto at = static_cast<std::size_t>(index);
      // With three sizes and two formats, index 4 means size 4 % 3 = 1 and format 4 / 3 = 1. The
      // region is dropped because its coordinates belonged to the old size.
      size_ = c.sizes[at % c.sizes.size()];
      codec_ = c.codecs[at / c.sizes.size()];
      roi_ = {};
    }
    return S_OK;
  }
  HRESULT GetRoi(std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h) override {
    std::lock_guard lock(mutex_);
    // Without a region all four values are 0, the same values that reset it in PutRoi. Null
    // outputs are skipped.
    if (x) *x = roi_.left;
    if (y) *y = roi_.top;
    if (w) *w = roi_.right - roi_.left;
    if (h) *h = roi_.bottom - roi_.top;
    return S_OK;
  }
  HRESULT PutRoi(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
    std::lock_guard lock(mutex_);
    // Counted before the checks, so resets and refused regions count as well.
    ++device_->regionWrites;
    if (x == 0 && y == 0 && w == 0 && h == 0) {
      roi_ = {};
      return S_OK;
    }
    // The far edge may touch the border: in a picture 640 wide, x 600 with w 40 is accepted and w
    // 50 is refused. A refused region leaves the previous one in force.
    if (x < 0 || y < 0 || w < 2 || h < 2 || x + w > size_.width || y + h > size_.height) return E_INVALIDARG;
    roi_ = {x, y, x + w, y + h};
    return S_OK;
  }
  // A pixel format the device offers; the size stays.
  HRESULT PutCodec(std::int32_t codec) override {
    const auto code = static_cast<std::uint32_t>(codec);
    const auto& codes = device_->config.codecs;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) return E_INVALIDARG;
    // An atomic store without the lock; the stream thread reads it while it builds each frame.
    codec_ = code;
    return S_OK;
  }
  std::uint32_t Fourcc() const override { return codec_; }

 private:
  void Run() {
    const auto& c = device_->config;
    // A rate of 0 gives a period of 0, so the loop never sleeps and runs as fast as the sink takes
    // frames.
    const auto period = c.fps ? std::chrono::nanoseconds(1'000'000'000 / c.fps) : std::chrono::nanoseconds(0);
    const auto begin = std::chrono::steady_clock::now();
    auto next = begin;
    std::uint32_t seq = 0;
    // The camera's own clock stamps its frames: one period for each frame it made. A machine
    // too busy to run the camera in time slows that clock down instead of leaving frames
    // out, so a recording of n seconds holds n times the rate, as from a real camera.
    std::uint64_t periods = 0;
    for (;;) {
      bool still = false;
      {
        std::unique_lock lock(mutex_);
        // Sleeps until the next frame is due, or less if a stop or a still request comes in. Stop
        // is tested first, so a stopped stream returns without calling OnEnded.
        wake_.wait_until(lock, next, [&] { return stop_ || stillsWanted_ > 0; });
        if (stop_) return;
        if (stillsWanted_ > 0) {
          --stillsWanted_;
          still = true;
        }
      }
      // Detach does not wake the thread, so a removed device is noticed when the current wait
      // ends. The sink is called without mutex_ held, here and below.
      if (device_->gone) {
        sink_->OnEnded(RAVEK_E_DEVICE_GONE, true);
        return;
      }
      const auto now = std::chrono::steady_clock::now();
      // Multiplying before dividing keeps rounding from adding up: at 30 frames per second the
      // stamps run 0, 33,333, 66,666, 100,000. An unpaced stream has no period to count and uses
      // the elapsed time.
      const std::uint64_t timestamp =
          c.fps ? periods * 1'000'000u / c.fps
                : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - begin).count());
      if (still) {
        // A still takes the number of the last video frame and raises neither seq nor periods. It
        // also leaves next alone, so the video frame stays due at its own time.
        sink_->OnStill(MakeFrame(StillSize(), {}, seq, timestamp, true));
        continue;
      }
      Size size;
      RavekRoiRect roi;
      {
        // Size and region are copied under one lock, so a frame never pairs a new size with the
        // region of the old one. The picture is then built unlocked.
        std::lock_guard lock(mutex_);
        size = size_;
        roi = roi_;
      }
      sink_->OnFrame(MakeFrame(size, roi, ++seq, timestamp, false));
      // A quib camera takes its flat field from the frames it makes.
      if (device_->family && device_->family->AdvanceFlatField()) device_->notices |= kQuibFlatFieldNotice;
      if (device_->family && device_->family->TakeWhiteBalanceChange()) device_->notices |= kQuibWhiteBalanceNotice;
      // The exchange reads and clears in one step, so a bit set at this moment goes out either now
      // or after the next frame and is not lost.
      if (const std::uint32_t notices = device_->notices.exchange(0)) sink_->OnDeviceNotice(notices);
      const std::uint64_t made = ++device_->framesMade;
      // 0 means no limit. framesMade belongs to the device, so the count carries on across
      // restarts and across sources. The device leaves the registry before the sink hears of the
      // end, so a listing made from that call no longer shows it.
      if (c.goneAfter && made >= c.goneAfter) {
        Detach(id_);
        sink_->OnEnded(RAVEK_E_DEVICE_GONE, true);
        return;
      }
      ++periods;
      // The next time follows from the schedule, not from now, so a frame that ran late is caught
      // up. Once the thread is more than four periods behind, about 133 ms at 30 frames per
      // second, the schedule starts afresh instead of sending a long burst.
      next += period;
      if (period.count() == 0 || next < std::chrono::steady_clock::now() - period * 4) next = std::chrono::steady_clock::now();
    }
  }

  // The order of the steps matters: the settings also act on the moving block, and the deep and
  // raw planes are derived from the finished picture, so all of them show the same content. An
  // empty region means the whole scene.
  FramePtr MakeFrame(Size size, RavekRoiRect roi, std::uint32_t seq, std::uint64_t timestamp, bool still) {
    const auto& c = device_->config;
    const Plane& base = Base(size);
    const bool cropped = roi.right > roi.left;
    const std::int32_t left = cropped ? roi.left : 0, top = cropped ? roi.top : 0;
    const std::int32_t width = cropped ? roi.right - roi.left : base.width;
    const std::int32_t height = cropped ? roi.bottom - roi.top : base.height;
    // The picture is copied from the scene into a buffer of the pool: no allocation per frame.
    std::shared_ptr<Frame> frame = pool_.Take(base.kind, width, height);
    frame->seq = seq;
    frame->timestampUs = timestamp;
    frame->exposureUs = c.fps ? 1'000'000 / c.fps : 1000;
    frame->gain = 100;
    frame->still = still;
    Plane& picture = frame->picture;
    const int bpp = BytesPerPixel(base.kind);
    if (!cropped) {
      std::memcpy(picture.pixels.data(), base.pixels.data(), base.pixels.size());
    } else {
      // A cropped row is shorter than a scene row, so each is copied by itself, starting left
      // pixels in.
      for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(picture.Row(y), base.Row(top + y) + static_cast<std::size_t>(left) * bpp, picture.Stride());
    }
    // The moving block, in scene coordinates, drawn where it falls inside the picture.
    if (!still && size.width > 32 && size.height > kMovingBlockRows * 2) {
      // The block moves four columns a frame and wraps before it would leave the scene: at width
      // 640, frame 155 draws it at 620 and frame 156 at 0.
      const std::int32_t x0 = static_cast<std::int32_t>((seq * 4u) % static_cast<std::uint32_t>(size.width - 16));
      // Clipped to the region: with left 100 and the block at 92, only columns 100 to 107 are
      // drawn. A block wholly outside gives bx1 <= bx0, and the loop does not run.
      const std::int32_t bx0 = std::max(x0, left), bx1 = std::min(x0 + 16, left + width);
      for (std::int32_t y = std::max(0, top); y < std::min(kMovingBlockRows, top + height) && bx1 > bx0; ++y)
        std::memset(picture.Row(y - top) + static_cast<std::size_t>(bx0 - left) * bpp, 0xFF,
                    static_cast<std::size_t>(bx1 - bx0) * bpp);
    }
    // The camera's own picture settings: the vreld family's properties, else its controls.
    if (device_->family && device_->family->family() == kFamilyVreld)
      ApplyPictureSettings(picture, VreldPictureSettings(*device_->family));
    else if (device_->controls)
      ApplyPictureSettings(picture, UvcPictureSettings(*device_->controls));
    if (codec_ == kCodeMjpg && picture.kind == PixelKind::Bgr24) picture = ThroughYuyv(picture);
    if (c.deep) {
      auto deep = std::make_shared<Plane>(c.grey ? PixelKind::Grey16 : PixelKind::Bgr48, picture.width, picture.height);
      for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // 257 maps the 8-bit range exactly onto 16 bits: 0 stays 0, 128 becomes 32,896 and 255
        // becomes 65,535.
        const std::uint16_t v = static_cast<std::uint16_t>(picture.pixels[i] * 257u);
        std::memcpy(deep->pixels.data() + 2 * i, &v, 2);
      }
      frame->deep = std::move(deep);
    }
    if (c.bayer && picture.kind == PixelKind::Bgr24) {
      auto raw = std::make_shared<Plane>(PixelKind::Grey8, picture.width, picture.height);
      for (std::int32_t y = 0; y < raw->height; ++y) {
        const std::uint8_t* src = picture.Row(y);
        std::uint8_t* dst = raw->Row(y);
        for (std::int32_t x = 0; x < raw->width; ++x) {
          // RGGB: red at even row and column, blue at odd row and column.
          const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
          // The channel counts in the order blue, green, red, so 2 is red. Positions count from
          // the corner of the cropped picture, which keeps the pattern RGGB even for a region that
          // starts at an odd row or column.
          dst[x] = src[static_cast<std::size_t>(x) * 3 + channel];
        }
      }
      frame->raw = std::move(raw);
      frame->rawFourcc = MakeFourcc('R', 'G', 'G', 'B');
    }
    return frame;
  }

  // Sends the picture through 4:2:2 and back, so neighbouring pixels share their colour as after a
  // lossy format. One row buffer serves all rows, as each is decoded before the next is encoded.
  static Plane ThroughYuyv(const Plane& in) {
    Plane out(PixelKind::Bgr24, in.width, in.height);
    // Two pixels take four bytes, and an odd width is rounded up: 5 pixels need 3 pairs, 12 bytes.
    std::vector<std::uint8_t> yuyv(static_cast<std::size_t>((in.width + 1) / 2) * 4);
    for (std::int32_t y = 0; y < in.height; ++y) {
      const std::uint8_t* src = in.Row(y);
      for (std::int32_t x = 0; x < in.width; x += 2) {
        int y0, u0, v0, y1 = 0, u1 = 0, v1 = 0;
        BgrToYuv(src + static_cast<std::size_t>(x) * 3, &y0, &u0, &v0);
        // The last pixel of an odd row has no neighbour and is paired with itself, so its colour
        // is not mixed with anything.
        if (x + 1 < in.width) BgrToYuv(src + static_cast<std::size_t>(x + 1) * 3, &y1, &u1, &v1);
        else { y1 = y0; u1 = u0; v1 = v0; }
        std::uint8_t* m = yuyv.data() + static_cast<std::size_t>(x / 2) * 4;
        m[0] = static_cast<std::uint8_t>(y0);
        // The mean rounds up at a half: 100 and 101 give 101.
        m[1] = static_cast<std::uint8_t>((u0 + u1 + 1) / 2);
        m[2] = static_cast<std::uint8_t>(y1);
        m[3] = static_cast<std::uint8_t>((v0 + v1 + 1) / 2);
      }
      YuyvToBgr(yuyv.data(), out.Row(y), in.width);
    }
    return out;
  }

  // Redrawn only when the size changes, so a steady stream draws the scene once. A still of
  // another size replaces the cache, and the next video frame draws it again. The returned
  // reference shows the new scene after such a call.
  const Plane& Base(Size size) {
    if (base_.width == size.width && base_.height == size.height) return base_;
    const bool grey = device_->config.grey;
    base_ = Plane(grey ? PixelKind::Grey8 : PixelKind::Bgr24, size.width, size.height);
    for (std::int32_t y = 0; y < size.height; ++y) {
      std::uint8_t* row = base_.Row(y);
      for (std::int32_t x = 0; x < size.width; ++x) {
        std::uint8_t bgr[3];
        SceneBgr(x, y, bgr);
        if (grey) {
          // The weights sum to 256, so a white pixel stays 255 after the shift.
          row[x] = static_cast<std::uint8_t>((29u * bgr[0] + 150u * bgr[1] + 77u * bgr[2] + 128u) >> 8);
        } else {
          std::memcpy(row + static_cast<std::size_t>(x) * 3, bgr, 3);
        }
      }
    }
    return base_;
  }

  std::string id_;
  std::shared_ptr<Device> device_;
  FrameSink* sink_ = nullptr;
  std::unique_ptr<DeviceClaim> claim_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  int stillsWanted_ = 0;
  Size size_;
  std::int32_t stillIndex_ = 0;
  RavekRoiRect roi_{};
  std::atomic<std::uint32_t> codec_;
  Plane base_;  // the scene at the current size (source thread only)
  FramePool pool_;
};

bool ParseSize(std::string_view text, Size* out) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  // atoi gives 0 for text that is no number, and the range check then refuses it. The output is
  // written only on success.
  const int w = std::atoi(std::string(text.substr(0, x)).c_str());
  const int h = std::atoi(std::string(text.substr(x + 1)).c_str());
  if (w < 2 || h < 2 || w > 16384 || h > 16384) return false;
  *out = {w, h};
  return true;
}

}  // namespace

// A pure function of the position, so callers can work out the expected pixel themselves. At x 10,
// y 20 it gives blue 70, green 134 and red 185.
void SceneBgr(std::int32_t x, std::int32_t y, std::uint8_t bgr[3]) {
  bgr[0] = static_cast<std::uint8_t>((x * 5 + y) & 0xFF);
  bgr[1] = static_cast<std::uint8_t>((x * 3 + y * 2 + 64) & 0xFF);
  bgr[2] = static_cast<std::uint8_t>(255 - ((x + y * 3) & 0xFF));
}

// The device is complete before it enters the map, so a thread that lists or opens cameras never
// meets a half-built one. The change notice is posted after the lock is released.
std::string Attach(SimUvcConfig config) {
  if (config.sizes.empty()) config.sizes.push_back({640, 480});
  if (config.codecs.empty()) config.codecs.push_back(config.grey ? kCodeY800 : kCodeYuy2);
  auto device = std::make_shared<Device>();
  device->config = std::move(config);
  device->controls = std::make_shared<SimControls>(device->config.controls);
  if (device->config.family != kFamilyNone) {
    auto family = std::make_shared<FamilyProperties>(device->config.family);
    family->SetHisLevel(device->config.hisLevel);
    // The camera balances on the scene it shows, sampled on a grid of at most 64 x 64.
    family->SetRegionMean([](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, double bgr[3]) {
      // A region of 640 columns is sampled at every tenth. The lower bound of 1 matters for
      // regions narrower than 64, where a step of 0 would never end the loop.
      const std::int32_t sx = std::max((r - l) / 64, 1), sy = std::max((b - t) / 64, 1);
      double sum[3] = {0, 0, 0};
      std::int64_t n = 0;
      for (std::int32_t y = t; y < b; y += sy)
        for (std::int32_t x = l; x < r; x += sx, ++n) {
          std::uint8_t px[3];
          SceneBgr(x, y, px);
          for (int c = 0; c < 3; ++c) sum[c] += px[c];
        }
      // An empty or inverted region has no samples; false reports that and avoids dividing by
      // zero.
      if (n == 0) return false;
      for (int c = 0; c < 3; ++c) bgr[c] = sum[c] / static_cast<double>(n);
      return true;
    });
    // A family that is not valid is dropped, and the camera then runs and is listed as one without
    // a family.
    if (family->Valid()) device->family = std::move(family);
  }
  std::string id;
  {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    id = std::string(kIdPrefix) + std::to_string(r.next++);
    r.devices[id] = device;
  }
  PostDeviceListChanged();
  return id;
}

bool Detach(const std::string& id) {
  std::shared_ptr<Device> device;
  {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.devices.find(id);
    if (it == r.devices.end()) return false;
    device = it->second;
    r.devices.erase(it);
  }
  // Set after the lock is released. A running source keeps the device alive through its own
  // pointer and ends when it sees the flag. A second call for the same id finds no entry and
  // returns false.
  device->gone = true;
  PostDeviceListChanged();
  return true;
}

void DetachAll() {
  std::map<std::string, std::shared_ptr<Device>> devices;
  {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Emptying the registry in one swap keeps the lock short, and the devices are released outside
    // it.
    devices.swap(r.devices);
  }
  for (auto& [id, d] : devices) d->gone = true;
}

// Reads items parted by commas, each a head, an optional count and options parted by slashes:
// "uvc:2/fps=30/size=640x480" gives two equal cameras. An item with an error is reported and adds
// no camera, while the others still count.
std::vector<SimUvcConfig> ParseSimulate(std::string_view text, std::vector<std::string>* problems) {
  std::vector<SimUvcConfig> out;
  auto problem = [&](std::string p) {
    if (problems) problems->push_back(std::move(p));
  };
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const auto slash = item.find('/');
    std::string_view head = item.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : item.substr(slash + 1);
    unsigned count = 1;
    if (const auto colon = head.find(':'); colon != std::string_view::npos) {
      count = static_cast<unsigned>(std::atoi(std::string(head.substr(colon + 1)).c_str()));
      head = head.substr(0, colon);
    }
    if (head != "uvc") continue;  // the camera library's devices
    // Text that is no number reads as 0, and a negative count turns into a huge unsigned one, so
    // this check refuses both.
    if (count < 1 || count > 16) {
      problem("uvc: a count is 1 to 16");
      continue;
    }
    SimUvcConfig c;
    std::vector<Size> sizes, stills;
    bool ok = true;
    while (!rest.empty()) {
      const auto next = rest.find('/');
      const std::string_view o = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
      Size s;
      // A size or still that does not parse matches no branch and ends up reported as an unknown
      // option.
      if (o.starts_with("fps=")) {
        c.fps = static_cast<std::uint32_t>(std::atoi(std::string(o.substr(4)).c_str()));
      } else if (o.starts_with("size=") && ParseSize(o.substr(5), &s)) {
        sizes.push_back(s);
      } else if (o.starts_with("still=") && ParseSize(o.substr(6), &s)) {
        stills.push_back(s);
      } else if (o.starts_with("gone=")) {
        c.goneAfter = std::strtoull(std::string(o.substr(5)).c_str(), nullptr, 10);
      } else if (o.starts_with("codec=") && (o.size() == 10 || o == "codec=RGB")) {
        std::uint32_t code = kCodeRgb;
        if (o != "codec=RGB")
          for (int i = 0; i < 4; ++i) code |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(o[6 + i])) << (8 * i);
        c.codecs.push_back(code);
      } else if (o == "grey" || o == "gray") {
        c.grey = true;
      } else if (o == "bayer") {
        c.bayer = true;
      } else if (o == "deep") {
        c.deep = true;
      } else if (o == "busy") {
        c.busy = true;
      } else if (o.starts_with("his=")) {
        c.family = kFamilyHis;
        c.hisLevel = std::atoi(std::string(o.substr(4)).c_str());
      } else {
        problem("uvc: unknown option \"" + std::string(o) + "\"");
        ok = false;
      }
    }
    if (!ok) continue;
    // Without a size option the config keeps its own sizes.
    if (!sizes.empty()) c.sizes = sizes;
    c.stillSizes = stills;
    // Done after all options are read, so their order does not matter. Raw planes are made from
    // colour pictures only, and clearing the flag also makes RequestStill refuse raw stills for
    // grey cameras.
    if (c.grey) c.bayer = false;
    for (unsigned i = 0; i < count; ++i) out.push_back(c);
  }
  return out;
}

void AttachFromEnvironment() {
  static std::once_flag once;
  // Runs once per process, so repeated calls do not attach the same cameras again. No problem list
  // is passed, so faulty items are skipped silently.
  std::call_once(once, [] {
    const char* env = std::getenv("VONDRA_SIMULATE");
    if (!env) return;
    for (auto& c : ParseSimulate(env, nullptr)) Attach(std::move(c));
  });
}

std::vector<Listed> List() {
  std::vector<Listed> out;
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The family is reported only if the device really has one, since a config may name a family
  // that Attach dropped.
  for (auto& [id, d] : r.devices) out.push_back({id, d->config.name, d->family ? d->config.family : 0});
  return out;
}

std::unique_ptr<Source> Open(const std::string& id) {
  std::shared_ptr<Device> device;
  {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.devices.find(id);
    if (it == r.devices.end()) return nullptr;
    device = it->second;
  }
  // The source is only built here; a busy or vanished device shows up in Start.
  return std::make_unique<SimUvcSource>(id, std::move(device));
}

bool AnnounceDeviceNotice(const std::string& id, std::uint32_t bits) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.devices.find(id);
  if (it == r.devices.end()) return false;
  // Bits gather until a stream has delivered its next video frame, so the same bit announced twice
  // before that arrives once.
  it->second->notices |= bits;
  return true;
}

std::uint64_t FramesMade(const std::string& id) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.devices.find(id);
  // Counts video frames, not stills. An unknown or detached id gives 0, just like a camera that
  // has made none.
  return it == r.devices.end() ? 0 : it->second->framesMade.load();
}

std::uint32_t RegionWrites(const std::string& id) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.devices.find(id);
  return it == r.devices.end() ? 0 : it->second->regionWrites.load();
}

std::shared_ptr<SimControls> ControlsOf(const std::string& id) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.devices.find(id);
  // The object is shared with the device. Where pictures follow the controls, a changed value
  // shows in the next one, because MakeFrame reads them for each frame.
  return it == r.devices.end() ? nullptr : it->second->controls;
}

// Looks at the prefix only; the id need not belong to an attached camera.
bool IsSimulatedId(std::string_view id) { return id.starts_with(kIdPrefix); }

}  // namespace ravek::sim
