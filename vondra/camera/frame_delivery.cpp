// Frame delivery: the last step of the pipeline thread (`pipeline_accept`) that turns a
// raw front buffer into an image and hands it to a push callback or queues it for a
// pull, the per-frame pipeline driver, the pulls with their bit-depth conversion, the
// frame statistics and the front-buffer services of the stream back ends.
#include <algorithm>
#include <cstring>

#include "base/dll_config.h"
#include "base/log.h"
#include "camera/camera_callbacks.h"
#include "camera/stream_engine.h"
#include "camera/stream_host.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "kernels/binning.h"
#include "kernels/pixel_kernels.h"
#include "kernels/unpack_raw.h"
#include "models/camera_model.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/still_input.h"
#include "platform/clock.h"

namespace vondra {
namespace {

namespace mf = model_flag;

struct PixelLayout {
  std::uint32_t channels;
  std::uint32_t sampleBytes;
  bool alignedRows;  // rows padded to 4 bytes
};

PixelLayout LayoutOfKind(std::uint8_t kind) {
  switch (kind) {
    case kOutputRgb48: return {3, 2, true};
    case kOutputRgb32: return {4, 1, false};
    case kOutputGrey8: return {1, 1, true};
    case kOutputGrey16: return {1, 2, true};
    case kOutputRgb64: return {4, 2, false};
    default: return {3, 1, true};
  }
}

PixelLayout LayoutOfBits(int bits) {
  switch (bits) {
    case 8: return {1, 1, true};
    case 16: return {1, 2, true};
    case 24: return {3, 1, true};
    case 32: return {4, 1, false};
    case 48: return {3, 2, true};
    default: return {4, 2, false};
  }
}

std::size_t RowBytes(const PixelLayout& l, std::uint32_t width) {
  const std::size_t packed = std::size_t{width} * l.channels * l.sampleBytes;
  return l.alignedRows ? (packed + 3) & ~std::size_t{3} : packed;
}

// One pixel of `S`-byte samples from `src` (c channels) to `dst` (d channels).
template <class S>
void ConvertRow(const S* src, std::uint32_t c, S* dst, std::uint32_t d, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x, src += c, dst += d) {
    if (d == 1) {
      dst[0] = src[0];
    } else if (c == 1) {
      dst[0] = dst[1] = dst[2] = src[0];  // a fourth sample keeps its value
    } else if (d == 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    } else if (c == 4) {
      std::memcpy(dst, src, 4 * sizeof(S));
    } else {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      if (sizeof(S) == 1) dst[3] = 0;  // 8-bit: the fourth byte is cleared; 16-bit keeps it
    }
  }
}

// Copies an image of the output kind into the caller's buffer at `bits` and `rowPitch`.
HRESULT CopyImage(const std::uint8_t* src, std::uint8_t kind, std::uint32_t width, std::uint32_t height, void* buffer,
                  int bits, int rowPitch) {
  const PixelLayout from = LayoutOfKind(kind);
  const PixelLayout to = LayoutOfBits(bits);
  const std::size_t packed = std::size_t{width} * to.channels * to.sampleBytes;
  std::size_t pitch;
  if (rowPitch == 0) {
    pitch = to.alignedRows ? (packed + 3) & ~std::size_t{3} : packed;
  } else if (rowPitch == -1) {
    pitch = packed;
  } else if (rowPitch > 0 && static_cast<std::size_t>(rowPitch) >= packed) {
    pitch = static_cast<std::size_t>(rowPitch);
  } else {
    VONDRA_LOG_ERROR("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
    return E_OUTOFMEMORY;
  }
  // Across sample sizes nothing is copied; CheckBits keeps such pairs away from images.
  if (from.sampleBytes != to.sampleBytes) return S_OK;
  const std::size_t srcPitch = RowBytes(from, width);
  auto* dst = static_cast<std::uint8_t*>(buffer);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = src + srcPitch * y;
    std::uint8_t* d = dst + pitch * y;
    if (from.channels == to.channels) {
      std::memcpy(d, s, packed);
    } else if (from.sampleBytes == 1) {
      ConvertRow(s, from.channels, d, to.channels, width);
    } else {
      ConvertRow(reinterpret_cast<const std::uint16_t*>(s), from.channels, reinterpret_cast<std::uint16_t*>(d),
                 to.channels, width);
    }
  }
  return S_OK;
}

// Copies raw rows (packed, `bpp` bytes a pixel) into the caller's buffer at `rowPitch`:
// 0 and -1 mean packed rows; a smaller pitch cannot hold a row.
HRESULT CopyRaw(const std::uint8_t* src, std::uint32_t bpp, std::uint32_t width, std::uint32_t height, void* buffer,
                int rowPitch) {
  const std::size_t packed = std::size_t{width} * bpp;
  std::size_t pitch = packed;
  if (rowPitch != 0 && rowPitch != -1) {
    if (rowPitch < 0 || static_cast<std::size_t>(rowPitch) < packed) {
      VONDRA_LOG_ERROR("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
      return E_OUTOFMEMORY;
    }
    pitch = static_cast<std::size_t>(rowPitch);
  }
  if (!src) return S_OK;
  auto* dst = static_cast<std::uint8_t*>(buffer);
  for (std::uint32_t y = 0; y < height; ++y) std::memcpy(dst + pitch * y, src + packed * y, packed);
  return S_OK;
}

}  // namespace

// ---- preparing the raw frame ----------------------------------------------------------------------

StreamEngine::RawFrame StreamEngine::PrepareRaw(FrontBuffer& frame) {
  RawFrame out;
  const std::int32_t bw = static_cast<std::int32_t>(BinnedWidth());
  const std::int32_t bh = static_cast<std::int32_t>(BinnedHeight());
  const std::uint8_t format = frame.pixelFormat;
  // What the buffer holds: the delivered region, or the whole binned frame.
  RoiRect held = frame.delivered.IsZero() ? RoiRect{0, 0, bw, bh} : frame.delivered;
  if (!frame.hwRegionValid && !frame.cropped) held = RoiRect{0, 0, bw, bh};
  std::int32_t w = held.Width(), h = held.Height();
  if (w <= 0 || h <= 0) {
    w = bw;
    h = bh;
    held = RoiRect{0, 0, bw, bh};
  }
  const std::uint64_t capacity = frame.blockSize;

  // Packed formats become 16-bit samples in place; the buffer must hold them.
  const std::uint64_t unpacked = std::uint64_t{2} * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) +
                                 frame.extraBytes;
  const bool useSimd = (TraceWord() & kTraceSimd) != 0;
  if (format == kFormatRaw12Pack || format == kFormatRaw10Pack) {
    if (unpacked <= capacity) {
      if (format == kFormatRaw12Pack) {
        kernels::UnpackRaw12Pack(frame.data, frame.extraBytes, static_cast<std::uint32_t>(w),
                                 static_cast<std::uint32_t>(h), useSimd);
      } else {
        kernels::UnpackRaw10Pack(frame.data, frame.extraBytes, static_cast<std::uint32_t>(w),
                                 static_cast<std::uint32_t>(h), useSimd);
      }
      control_->RunPipeline(frame);
    }
  } else {
    camera_.ConvertGmcyFrame(frame.data, capacity, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), format);
  }

  out.width = w;
  out.height = h;
  if (frame.cropped) {
    const RoiRect& want = frame.requested;
    const bool inside = want.left >= held.left && want.top >= held.top && want.right <= held.right &&
                        want.bottom <= held.bottom && want.Width() > 0 && want.Height() > 0;
    if (inside) {
      if (!(want == held)) {
        CopyRoiRows(frame.data, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                    static_cast<std::uint32_t>(want.Width()), static_cast<std::uint32_t>(want.Height()),
                    static_cast<std::uint32_t>(want.left - held.left), static_cast<std::uint32_t>(want.top - held.top),
                    StoredBytesPerPixel(format), frame.extraBytes);
      }
      out.width = want.Width();
      out.height = want.Height();
      out.region = want;
      if (control_->upsideDown) {
        out.region.top = bh - want.bottom;
        out.region.bottom = bh - want.top;
      }
      out.cropped = true;
    }
  }

  // Software binning of the raw frame.
  out.binFactor = frame.binFactor;
  if (out.binFactor > 1) {
    const bool sameColour = (model_->flags & mf::kMono) == 0;
    if (kernels::SoftBinDispatch(frame.data, static_cast<std::uint32_t>(out.width),
                                 static_cast<std::uint32_t>(out.height), out.binFactor, frame.binMethod, format,
                                 sameColour, useSimd)) {
      out.width = (out.width / out.binFactor) & ~1;
      out.height = (out.height / out.binFactor) & ~1;
    } else {
      out.binFactor = 1;
    }
  }
  // Samples of 9 to 15 bits fill the top of their 16 bits when asked.
  const std::uint8_t depth = PixelFormatSampleDepth(format);
  if (zeroPadding && depth > 8 && depth < 16) {
    kernels::ShiftLeft16(reinterpret_cast<std::uint16_t*>(frame.data), static_cast<std::uint32_t>(out.width),
                         static_cast<std::uint32_t>(out.height), 16u - depth, useSimd);
  }
  return out;
}

void StreamEngine::ShowRefusedFrame(FrontBuffer& frame) {
  const auto [hook, hookCtx] = callbacks_.Get(callbacks_.rawHook, callbacks_.rawHookCtx);
  if (!hook) return;
  const RawFrame raw = PrepareRaw(frame);
  const VondraRect rect{raw.region.left, raw.region.top, raw.region.right, raw.region.bottom};
  hook(frame.data, raw.cropped ? &rect : nullptr, frame.pixelFormat, hookCtx);
}

// ---- the pipeline step ------------------------------------------------------------------------------

void StreamEngine::DoPipeLine(FrontBuffer& frame, std::uint32_t rawBytes, std::uint8_t* out8, std::uint16_t* out16,
                          const RoiRect* roi, std::uint8_t binFactor, int option, const VondraFrameInfo* info) {
  const bool timed = TraceVerboseOn();
  const std::uint32_t begin = timed ? platform::GetTickCount() : 0;
  PlBase::RawFrameIn in;
  in.data = frame.data;
  in.bytes = rawBytes;
  in.pixelFormat = frame.pixelFormat;
  in.roi = roi;
  in.binFactor = binFactor;
  in.still = option != 0;
  in.info = info;
  control_->ProcessFrame(in, PlBase::FrameDestination{out8, out16});
  ++pipelineFrames_;
  if (timed) {
    pipelineTimeMs_ += platform::GetTickCount() - begin;
    if (pipelineFrames_ % 1000 == 0) {
      LogPrintf("%s: ms = %u", "DoPipeLine", pipelineTimeMs_ / 1000);
      pipelineTimeMs_ = 0;
    }
  }
}

std::uint32_t StreamEngine::ColourLayout(std::uint8_t format, std::int32_t x, std::int32_t y) const {
  return ColourLayoutCode((model_->flags & mf::kMono) != 0, static_cast<std::uint8_t>(model_->bayer), format,
                          static_cast<std::uint32_t>(std::max(x, 0)), static_cast<std::uint32_t>(std::max(y, 0)));
}

bool StreamEngine::pipeline_accept(FrontBuffer* frame, BackBuffer* item, std::uint8_t* image, std::uint16_t* image16,
                               std::uint8_t* rawCopy, bool still) {
  const int rawMode = StreamRawMode();
  VondraImageHeader header{};
  header.size = 40;
  header.planes = 1;
  const RawFrame raw = PrepareRaw(*frame);
  const std::uint8_t format = frame->pixelFormat;
  const std::uint32_t bits = OutputBits();
  const std::uint32_t bpp = StoredBytesPerPixel(format);
  std::int32_t w = raw.width, h = raw.height;
  const std::uint64_t rawBytes =
      std::uint64_t{bpp} * static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h);
  // The first delivered pixel: the requested region's origin when cropped.
  const std::uint32_t layout = raw.cropped ? ColourLayout(format, frame->requested.left, frame->requested.top)
                                           : ColourLayout(format, 0, 0);
  const RoiRect* region = raw.cropped ? &raw.region : nullptr;
  auto drop = [&] {
    ++counters_.droppedNoOutput;
    if (item) {
      item->front = nullptr;
      back_.ReturnFree(*item);
    }
    return false;
  };
  // The library's own image blocks were sized for the frame at start; a frame that
  // would not fit one (its size changed under a running stream) is not processed.
  auto fits = [&](const std::uint8_t* block) {
    const std::uint32_t capacity =
        block && block == outputBuffer_ ? outputBytes_ : (item && block == item->image ? back_.BlockBytes() : 0);
    const std::uint64_t across = AlignedImageBytes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), bits);
    const std::uint64_t turned = AlignedImageBytes(static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(w), bits);
    if (capacity && std::max(across, turned) > capacity) {
      VONDRA_LOG_ERROR("%s: image %u > %u", "pipeline_accept", static_cast<unsigned>(across), capacity);
      return false;
    }
    return true;
  };

  if (rawMode) {
    // The raw data itself is delivered: it must lie within the block (a packed frame
    // that could not be unpacked in place does not).
    const std::uint64_t room = frame->blockSize - static_cast<std::uint64_t>(frame->data - frame->base);
    if (rawBytes > room) {
      VONDRA_LOG_ERROR("%s: raw %llu > %llu", "pipeline_accept", static_cast<unsigned long long>(rawBytes),
                       static_cast<unsigned long long>(room));
      return drop();
    }
    header.bitCount = RawHeaderBits(format);
    header.compression = layout;
    header.sizeImage = static_cast<std::uint32_t>(rawBytes);
    // Raw mode -1 keeps the pipeline (statistics, auto exposure, balance) running on the
    // frame; its image goes to a scratch block nobody is handed.
    if (rawMode < 0) {
      std::uint8_t* scratch = EnsureOutputBuffer();
      if (scratch && fits(scratch))
        DoPipeLine(*frame, frame->blockSize, scratch, nullptr, region, raw.binFactor, still ? 1 : 0, &frame->info);
    }
    // The raw data keeps its geometry: a rotating pipeline does not turn it.
  } else {
    header.bitCount = static_cast<std::uint16_t>(bits);
    header.sizeImage = AlignedImageBytes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), bits);
    if (!fits(image)) return drop();
    const VondraRect rect{raw.region.left, raw.region.top, raw.region.right, raw.region.bottom};
    if (const auto [hook, hookCtx] = callbacks_.Get(callbacks_.rawHook, callbacks_.rawHookCtx); hook)
      hook(frame->data, raw.cropped ? &rect : nullptr, format, hookCtx);
    if (rawCopy && rawBytes <= frame->blockSize) std::memcpy(rawCopy, frame->data, rawBytes);
    DoPipeLine(*frame, frame->blockSize, image, image16, region, raw.binFactor, still ? 1 : 0, &frame->info);

    if (control_->TurnsQuarter()) std::swap(w, h);
  }
  header.width = w;
  header.height = h;

  VondraFrameInfo info = frame->info;
  info.v4.width = static_cast<std::uint32_t>(w);
  info.v4.height = static_cast<std::uint32_t>(h);
  if (still) info.v4.flag |= VONDRA_FRAMEINFO_FLAG_STILL;

  const bool running = pipelineLoopState_ == kLoopRun;
  // What the push callbacks are handed: the image, or in raw mode the raw data.
  const void* data = rawMode ? frame->data : image;
  if (callbacks_.dataExt) {
    if (running) {
      if (rawMode) {
        // No image exists; the raw data goes in the raw argument, in the caller's own
        // buffer when the provider gave one.
        void* rawArg = frame->data;
        if (rawCopy) {
          std::memcpy(rawCopy, frame->data, rawBytes);
          rawArg = rawCopy;
        }
        callbacks_.dataExt(nullptr, &header, still ? 1 : 0, rawArg, nullptr, &info, format, layout, nullptr,
                            callbacks_.dataCtx);
      } else {
        callbacks_.dataExt(image, &header, still ? 1 : 0, rawCopy, image16, &info, format, layout, nullptr,
                            callbacks_.dataCtx);
      }
      ++counters_.delivered;
    } else {
      ++counters_.droppedNoOutput;
    }
    return false;
  }
  if (callbacks_.dataV4 || callbacks_.dataV2 || callbacks_.dataV1) {
    if (!running) {
      ++counters_.droppedNoOutput;
      return false;
    }
    VONDRA_LOG_VERBOSE("%s: callback enter", "pipeline_accept");
    if (callbacks_.dataV4) {
      callbacks_.dataV4(data, &info, still ? 1 : 0, callbacks_.dataCtx);
    } else if (callbacks_.dataV2) {
      FrameInfoV2 v2;
      std::memcpy(&v2, &info, sizeof v2);
      callbacks_.dataV2(data, &v2, still ? 1 : 0, callbacks_.dataCtx);
    } else {
      callbacks_.dataV1(data, &header, still ? 1 : 0, callbacks_.dataCtx);
    }
    VONDRA_LOG_VERBOSE("%s: callback leave", "pipeline_accept");
    ++counters_.delivered;
    return false;
  }
  if (!item) {
    ++counters_.droppedNoOutput;
    return false;
  }
  item->info = info;
  item->rawFormat = format;
  item->raw = rawMode != 0;
  // A raw item holds the frame itself until its pull.
  item->front = rawMode ? frame : nullptr;
  ++counters_.delivered;
  if (still) {
    back_.PushStill(*item);
    if (pipelineLoopState_ != kLoopStop) camera_.EvtCallback(VONDRA_EVENT_STILLIMAGE);
    return item->front != nullptr;
  }
  const bool replaceOlder = static_cast<std::int32_t>(control_->realTimeMode) < 0 && !control_->InTriggerMode();
  if (const std::uint32_t replaced = back_.PushReady(*item, replaceOlder, front_)) counters_.replaced += replaced;
  // A synchronous trigger waiting for this image is woken instead of the event.
  if (!WakeTriggerSync() && pipelineLoopState_ != kLoopStop) camera_.EvtCallback(VONDRA_EVENT_IMAGE);
  return item->front != nullptr;
}

// ---- pulls ----------------------------------------------------------------------------------------

HRESULT StreamEngine::CheckBits(int& bits) const {
  const std::uint8_t kind = OutputKindValue();
  const bool eightBit = kind == kOutputRgb24 || kind == kOutputRgb32 || kind == kOutputGrey8;
  if (kind > kOutputRgb64) {
    VONDRA_LOG_ERROR("%s: invalidarg, e = %u", "CheckBits", kind);
    return E_INVALIDARG;
  }
  if (bits == 0) {
    static constexpr int kOwn[6] = {24, 48, 32, 8, 16, 64};
    bits = kOwn[kind];
    return S_OK;
  }
  if (bits == 8 || bits == 24 || bits == 32) {
    if (eightBit) return S_OK;
  } else if (bits == 16 || bits == 48 || bits == 64) {
    if (!eightBit) return S_OK;
  } else {
    VONDRA_LOG_ERROR("%s: invalidarg, bits = %d", "CheckBits", bits);
    return E_INVALIDARG;
  }
  VONDRA_LOG_ERROR("%s: invalidarg, e = %u, bits = %d", "CheckBits", kind, bits);
  return E_INVALIDARG;
}

HRESULT StreamEngine::PullOne(bool still, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) {
  const char* name = still ? "pullstillimage" : "pullimage";
  // Counted before the check, so a stop that saw no pull cannot free what this one reads.
  ++pullsInProgress_;
  struct Uncount {
    std::atomic<std::int32_t>& n;
    ~Uncount() { --n; }
  } uncount{pullsInProgress_};
  if (!streaming_) {
    VONDRA_LOG_ERROR("%s: unexpected", name);
    return E_UNEXPECTED;
  }
  if (!buffer) {
    if (!back_.Peek(still, info)) {
      VONDRA_LOG_DEBUG("%s: pending", "peekbuffer");
      return E_PENDING;
    }
    return S_OK;
  }
  // Raw data is copied as it is: the depth asked for does not matter.
  if (!still && !rawStream_) {
    if (const HRESULT hr = CheckBits(bits); FAILED(hr)) return hr;
  }
  BackBuffer item;
  if (!back_.Take(still, item)) return E_PENDING;
  HRESULT hr = S_OK;
  if ((!item.image && !item.front) || item.info.v4.width == 0 || item.info.v4.height == 0) {
    hr = E_PENDING;
  } else if (still && !item.raw && FAILED(hr = CheckBits(bits))) {
    // the still is lost
  } else {
    if (info) *info = item.info;
    if (item.raw) {
      const std::uint8_t* source = item.front ? item.front->data : item.image;
      hr = CopyRaw(source, StoredBytesPerPixel(item.rawFormat), item.info.v4.width, item.info.v4.height, buffer,
                   rowPitch);
    } else {
      hr = CopyImage(item.image, OutputKindValue(), item.info.v4.width, item.info.v4.height, buffer, bits, rowPitch);
    }
  }
  // Raw items hold a front buffer instead of an image: either counts as pulled.
  const bool heldFrame = item.image || item.front;
  if (item.front) front_.Release(item.front);
  item.front = nullptr;
  back_.GiveBack(item);
  if (heldFrame) ++counters_.pulled;
  if (FAILED(hr) && hr != E_PENDING) {
    VONDRA_LOG_DEBUG("%s: failed, 0x%08x", name, static_cast<unsigned>(hr));
  } else {
    VONDRA_LOG_VERBOSE("%s: hr = 0x%08x, ok = %u", name, static_cast<unsigned>(hr),
                       static_cast<unsigned>(counters_.pulled.load()));
  }
  return hr;
}

HRESULT StreamEngine::PullWait(bool still, std::uint32_t waitMs, void* buffer, int bits, int rowPitch,
                               VondraFrameInfo* info, platform::Event* cancel) {
  if (waitMs == 0) return PullOne(still, buffer, bits, rowPitch, info);
  const std::uint32_t begin = platform::GetTickCount();
  do {
    const HRESULT hr = PullOne(still, buffer, bits, rowPitch, info);
    if (hr != E_PENDING) return hr;
    if (cancel && cancel->IsSet()) return E_UNEXPECTED;
    platform::SleepMs(1);
  } while (platform::GetTickCount() - begin < waitMs);
  VONDRA_LOG_DEBUG("%s: timeout, %u", still ? "pullstillimage" : "pullimage", waitMs);
  return RPC_E_TIMEOUT;
}

// ---- frame statistics ---------------------------------------------------------------------------------

HRESULT StreamEngine::FrameStats(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* totalGrabbed,
                                 std::uint32_t* windowDelivered, std::uint32_t* totalDelivered) {
  if (!frames && !milliseconds && !totalGrabbed && !windowDelivered && !totalDelivered) return E_POINTER;
  FrameRateLimiter& limiter = front_.Limiter();
  std::lock_guard<std::mutex> lock(limiter.Lock());
  const std::uint32_t now = limiter.NowMs();
  const std::uint32_t grabbed = limiter.Offered();
  const std::uint32_t delivered = limiter.Passed();
  std::uint32_t n = grabbed, ms = 0, d = delivered;
  bool windowed = false;
  if (limiter.SampleCount() > 0) {
    const FrameRateLimiter::Sample start = limiter.FindWindowStart(now);
    if (now - start.time > 500) {
      n = grabbed - start.offered + 1;
      d = delivered - start.passed + 1;
      ms = now - start.time;
      windowed = true;
    }
  }
  if (!windowed) ms = limiter.StartMs() == 0 ? 1 : now - limiter.StartMs();
  if (ms == 0) ms = 1;
  if (frames) *frames = n;
  if (milliseconds) *milliseconds = ms;
  if (totalGrabbed) *totalGrabbed = grabbed;
  if (windowDelivered) *windowDelivered = d;
  if (totalDelivered) *totalDelivered = delivered;
  return S_OK;
}

// ---- front buffers for stream back ends ------------------------------------------------------------------

FrontBuffer* StreamEngine::get_front(FrontBuffer* frame) {
  FrontBuffer* taken = front_.TakeFree(frame, BinByte());
  if (taken) {
    control_->FillFrameRoi(*taken);
    return taken;
  }
  if (!front_.takeOverflowReported) {
    const std::uint32_t n = ++counters_.frontOverflow;
    VONDRA_LOG_DEBUG("%s: front buffer overflow, %u", "get_front", n);
  }
  return nullptr;
}

void StreamEngine::FrontBufferRelease(FrontBuffer* frame, bool ok) {
  if (!frame) return;
  if (!ok) {
    front_.Return(frame);
    return;
  }
  ++counters_.grabbed;
  counters_.droppedRealTime += front_.QueueReady(frame, RealTimeDrops());
}

}  // namespace vondra
