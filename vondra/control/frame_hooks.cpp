// The frame hooks of the control layer: what the camera's grab thread does with each
// frame (read it through the device family, stamp its regions, correct static defects,
// run the auto exposure) and the pipeline thread's one step into the pipeline.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "control/frame_hooks.h"
#include "control/gps_record.h"
#include "control/pl_base.h"
#include "pipeline/auto_exposure.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/still_input.h"

namespace vondra {
namespace {

namespace mf = model_flag;

bool IsPackedFormat(std::uint8_t f) { return f == kFormatRaw12Pack || f == kFormatRaw10Pack; }
bool IsYuvFormat(std::uint8_t f) { return f == 5 || f == 6 || f == 7 || f == 11; }

// A region that is empty or spans at least the whole frame stands for the whole frame.
bool CoversFrame(const RoiRect& r, std::int32_t width, std::int32_t height) {
  return r.IsZero() || (r.Width() >= width && r.Height() >= height);
}

PipelineFrameInfo PipelineInfoOf(const VondraFrameInfo& info) {
  PipelineFrameInfo p;
  p.expoTime = info.v4.expotime;
  p.expoGain = info.v4.expogain;
  p.brightnessAvg = info.brightnessAvg;
  p.brightnessPeak = info.brightnessPeak;
  p.flags = info.v4.flag;
  return p;
}

}  // namespace

void CopyRgb888Rows(const std::uint8_t* raw, std::uint8_t* out, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  const std::size_t pitch = Rgb888RowPitch(width);
  for (std::int32_t y = 0; y < height; ++y) std::memcpy(out + pitch * y, raw + row * y, row);
}

// ---- grab thread ---------------------------------------------------------------------------

int PlBase::GrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop) {
  const int result = GrabFrameHook(frame, width, height, stop);
  if (result <= 0) {
    VONDRA_LOG_VERBOSE("%s: %d", "GrabFrame", result);
    return result;
  }
  ++grabCount;
  if (!TraceVerboseOn()) return result;
  const FrameInfoV4& v = frame.info.v4;
  if (v.flag & VONDRA_FRAMEINFO_FLAG_GPS) {
    char start[48], end[48];
    LogPrintf("%s: %u, seq = %u, ts = %llu, utcstart = %s, utcend = %s, longitude = %.6f, latitude = %.6f, "
              "altitude = %.3f, satellite = %hu",
              "GrabFrame", grabCount, v.seq, static_cast<unsigned long long>(v.timestamp),
              UtcText(v.utcStart, start, sizeof start), UtcText(v.utcEnd, end, sizeof end), v.longitude / 1e6,
              v.latitude / 1e6, v.altitude / 1e3, v.satellites);
  } else if (v.flag & VONDRA_FRAMEINFO_FLAG_AUTOFOCUS) {
    LogPrintf("%s: %u, seq = %u, ts = %llu, fv = %llu, lum = %u", "GrabFrame", grabCount, v.seq,
              static_cast<unsigned long long>(v.timestamp), static_cast<unsigned long long>(v.focusValue),
              v.luminance);
  } else if (v.flag & (VONDRA_FRAMEINFO_FLAG_SEQ | VONDRA_FRAMEINFO_FLAG_TIMESTAMP)) {
    LogPrintf("%s: %u, seq = %u, ts = %llu", "GrabFrame", grabCount, v.seq,
              static_cast<unsigned long long>(v.timestamp));
  } else if (grabCount % 100 == 0) {
    LogPrintf("%s: %u", "GrabFrame", grabCount);
  }
  return result;
}

void PlBase::FillFrameRoi(FrontBuffer& frame) {
  // One consistent copy: the host may be changing the region meanwhile.
  const Cam::RegionState region = UsbModel() ? device->TakePendingRegion() : device->Region();
  frame.requested = region.requested;
  frame.delivered = region.current;
  if (UsbModel() && region.pending) device->PutRoi(frame.delivered);
  const auto [w, h] = FrameSize();
  if (CoversFrame(frame.requested, w, h)) {
    frame.cropped = false;
  } else {
    frame.cropped = true;
    frame.hwRegionValid = !CoversFrame(frame.delivered, w, h);
  }
  frame.pixelFormat = pixelFormat;
  frame.info = VondraFrameInfo{};
}

void PlBase::RunPipeline(FrontBuffer& frame) {
  DefectTable view;
  const std::shared_ptr<const void> table = FrameDefectTable(resolution, IspInUse(), view);
  if (!table) return;
  const auto [w, h] = FrameSize();
  Rect32 rect;
  const Rect32* region = nullptr;
  if (frame.hwRegionValid) {
    rect = Rect32{frame.delivered.left, frame.delivered.top, frame.delivered.right, frame.delivered.bottom};
    region = &rect;
  }
  const bool deepFormat = PixelFormatSampleDepth(frame.pixelFormat) > 8;
  if (pipe16 && ModelDepth() > 8 && deepFormat) {
    PL_CorrectDefects(*pipe16, &view, w, h, reinterpret_cast<std::uint16_t*>(frame.data), region);
  } else if (pipe8 && !deepFormat) {
    PL_CorrectDefects(*pipe8, &view, w, h, frame.data, region);
  }
}

void PlBase::OnFrame(FrontBuffer& frame) {
  if (!IsPackedFormat(frame.pixelFormat)) RunPipeline(frame);
  if (InTriggerMode() && !aeInTrigger) return;
  RoiRect rect;
  const RoiRect* aeRect = nullptr;
  if (frame.hwRegionValid) {
    rect = frame.delivered;
    if (upsideDown) {
      const std::int32_t height = FrameSize().second;
      rect.top = height - frame.delivered.bottom;
      rect.bottom = height - frame.delivered.top;
    }
    aeRect = &rect;
  }
  PipelineFrameInfo info = PipelineInfoOf(frame.info);
  // The device processor's colour sums sit behind the samples: the statistic reads
  // only what the block holds.
  if (frame.base != nullptr && frame.data >= frame.base && frame.data <= frame.base + frame.blockSize)
    info.frameBytes = frame.blockSize - static_cast<std::uint32_t>(frame.data - frame.base);
  if (frame.binFactor >= 2 && frame.binMethod == 0x00) info.binSum = std::uint32_t{frame.binFactor} * frame.binFactor;
  RunAutoExposure(frame.data, aeRect, &info);
}

// ---- pipeline thread --------------------------------------------------------------------------

HRESULT PlBase::ProcessFrame(const RawFrameIn& frame, const FrameDestination& destination) {
  if (frame.data == nullptr || destination.image == nullptr) return E_UNEXPECTED;
  const bool deep = PixelFormatSampleDepth(frame.pixelFormat) > 8;
  if (deep ? pipe16 == nullptr || ModelDepth() <= 8 : pipe8 == nullptr) return E_UNEXPECTED;
  Rect32 rect;
  const Rect32* region = nullptr;
  if (frame.roi != nullptr && !frame.roi->IsZero()) {
    rect = Rect32{frame.roi->left, frame.roi->top, frame.roi->right, frame.roi->bottom};
    region = &rect;
  }
  const PipelineFrameInfo info = frame.info ? PipelineInfoOf(*frame.info) : PipelineFrameInfo{};
  const bool mono = (model->flags & mf::kMono) != 0;
  if (mono && (model->flags & mf::kLevelRangeHardware)) {
    const auto [w, h] = FrameSize();
    HwLevelRangeFromFrame(frame.data, frame.bytes, frame.roi, w, h, deep ? 2 : 1);
  }
  if (deep) {
    auto* samples = reinterpret_cast<std::uint16_t*>(frame.data);
    if (mono) {
      PL_ProcessMono(*pipe16, samples, destination.image, destination.image16, region, frame.binFactor, frame.still,
                     &info);
    } else {
      PL_ProcessBayer(*pipe16, samples, destination.image, destination.image16, region, frame.binFactor, frame.still,
                      &info);
    }
    return S_OK;
  }
  std::uint8_t* const output = destination.image;
  if (mono) {
    PL_ProcessMono(*pipe8, frame.data, output, region, frame.binFactor, frame.still, &info);
    return S_OK;
  }
  const std::uint8_t format = pixelFormat;  // the layer's format, as stamped into the frame
  if (format != kFormatRgb888 && !IsYuvFormat(format)) {
    PL_ProcessBayer(*pipe8, frame.data, output, region, frame.binFactor, frame.still, &info);
    return S_OK;
  }
  // RGB and YUV frames become the RGB image first; the stages then work on it in place.
  auto [w, h] = FrameSize();
  if (region != nullptr) {
    w = frame.roi->Width();
    h = frame.roi->Height();
  }
  if (frame.binFactor > 1) {
    w = (w / frame.binFactor) & ~1;
    h = (h / frame.binFactor) & ~1;
  }
  if (w <= 0 || h <= 0) return E_UNEXPECTED;
  if (format == kFormatVuyy) {
    // The VUYY layout, as a still of the same camera reads it (read as YUYV the live
    // picture would swap luma and chroma bytes).
    VuyyToRgb24(frame.data, output, w, h);
  } else if (format == kFormatUyvy) {
    UyvyToRgb24(frame.data, output, w, h);
  } else if (format == kFormatRgb888 || format == kFormatYuv444) {
    if (frame.bytes < static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h)) return E_UNEXPECTED;
    if (format == kFormatRgb888) CopyRgb888Rows(frame.data, output, w, h);
    else Yuv444ToRgb24(frame.data, output, w, h);
  } else {
    // A YUV411 frame is sized at one byte a pixel, too small for 4:1:1 samples: no
    // layout fits it, so nothing is made of it.
    return E_NOTIMPL;
  }
  PL_ProcessRgb(*pipe8, output, region, frame.binFactor, frame.data, &info);
  return S_OK;
}

// ---- sizes ------------------------------------------------------------------------------------

std::pair<std::int32_t, std::int32_t> PlBase::GetFrameSize() const {
  auto [w, h] = FrameSize();
  const RoiRect requested = device->Region().requested;
  if (!requested.IsZero()) {
    w = requested.Width();
    h = requested.Height();
  }
  const std::uint32_t factor = binning & 0x7F;
  if (factor > 1) {
    w = (w / static_cast<std::int32_t>(factor)) & ~1;
    h = (h / static_cast<std::int32_t>(factor)) & ~1;
  }
  return {w, h};
}

bool PlBase::IsHighBitFormat() const {
  if (ModelDepth() <= 8) return false;
  return PixelFormatSampleDepth(pixelFormat) > 8;
}

}  // namespace vondra
