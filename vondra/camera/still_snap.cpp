/*
 * Snap carries a still through in one call: it checks the size, grabs until a frame, an error or a
 * stop, unpacks packed formats, corrects defects, and then writes the raw copy and the output
 * image. The result starts at -1 and becomes 1 at the very end, so an early return reports failure
 * by itself. The buffer is made on the first call and kept, so calls on one object must not
 * overlap.
 */
#include "camera/still_snap.h"

#include <cstring>

#include "base/frame_block.h"
#include "base/log.h"
#include "base/trace.h"
#include "control/frame_hooks.h"
#include "control/pl_base.h"
#include "device/front_buffer.h"
#include "kernels/unpack_raw.h"
#include "pipeline/pipeline_types.h"
#include "pipeline/still_input.h"
#include "platform/event.h"

namespace vondra {
namespace {

bool IsYuv(std::uint8_t f) { return f == kFormatVuyy || f == kFormatUyvy || f == kFormatYuv444; }

}  // namespace

VondraStillResult* StillSnap::Snap(PlBase& control, VondraStillResult* result, void* output, void* rawCopy,
                                   int ispInUse, int outputBits, platform::Event* stop, std::uint8_t resolution) {
  if (!result) return result;
  *result = VondraStillResult{};
  result->result = -1;
  const std::uint8_t format = control.pixelFormat;
  result->pixelFormat = format;
  const CameraModel* model = control.model;
  // `stop` is required because the grab loop below has no other way to end while no frame comes.
  if (!model || resolution >= kMaxResolutions || !stop) return result;
  const Resolution& size = model->resolutions[resolution];
  const auto width = static_cast<std::int32_t>(size.width);
  const auto height = static_cast<std::int32_t>(size.height);
  if (width <= 0 || height <= 0) return result;

  if (!buffer_) {
    // Rounds up to a multiple of 256: 1000 bytes become 1024. The size comes from the model and
    // not from the resolution, so the buffer is kept when the resolution changes.
    const std::uint32_t bytes = (model->frameBufferBytes + 255u) / 256u * 256u;
    if (bytes == 0) return result;
    // The deleter calls std::free, so the block must come from an allocator that matches it.
    buffer_.reset(AllocateFrameBlock(bytes));
    if (!buffer_) {
      VONDRA_LOG_ERROR("%s: no memory, %u", "SnapFrame", bytes);
      return result;
    }
    bufferBytes_ = bytes;
  }

  // The whole still: no region, no software binning.
  FrontBuffer frame;
  frame.base = frame.data = buffer_.get();
  frame.blockSize = bufferBytes_;
  frame.pixelFormat = format;
  for (;;) {
    // Negative is an error and is passed on as the result, above 0 is a frame, and 0 means try
    // again.
    const int got = control.GrabFrame(frame, width, height, stop);
    if (got < 0) {
      result->result = got;
      return result;
    }
    if (got > 0) break;
    // Asked just after a grab without a frame, so a frame that arrives together with the stop is
    // still processed.
    if (stop->IsSet()) {
      result->result = 0;
      return result;
    }
  }

  std::uint8_t* raw = frame.data;
  // Packed frames become 16-bit samples in place, as video frames do, before anything
  // reads them as samples.
  if (format == kFormatRaw12Pack || format == kFormatRaw10Pack) {
    // Unpacking makes the data grow in place, so the new size is checked first. It is computed in
    // 64 bits: 4000 x 3000 needs 24,000,000 bytes plus the extra ones.
    const std::uint64_t unpacked = std::uint64_t{2} * static_cast<std::uint32_t>(width) *
                                       static_cast<std::uint32_t>(height) +
                                   frame.extraBytes;
    if (unpacked > bufferBytes_) {
      VONDRA_LOG_ERROR("%s: unpack %llu > %u", "SnapFrame", static_cast<unsigned long long>(unpacked), bufferBytes_);
      return result;
    }
    const bool useSimd = (TraceWord() & kTraceSimd) != 0;
    if (format == kFormatRaw12Pack) {
      kernels::UnpackRaw12Pack(raw, frame.extraBytes, static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height), useSimd);
    } else {
      kernels::UnpackRaw10Pack(raw, frame.extraBytes, static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height), useSimd);
    }
  }
  const bool deep = PixelFormatSampleDepth(format) > 8;
  {
    // `table` stays in scope through both corrections, so the data that `view` describes outlives
    // its use.
    DefectTable view;
    const std::shared_ptr<const void> table = control.FrameDefectTable(resolution, ispInUse != 0, view);
    if (table) {
      if (deep && control.pipe16 && control.ModelDepth() > 8)
        PL_CorrectDefects(*control.pipe16, &view, width, height, reinterpret_cast<std::uint16_t*>(raw), nullptr);
      else if (!deep && control.pipe8)
        PL_CorrectDefects(*control.pipe8, &view, width, height, raw, nullptr);
    }
  }
  // Leaves out the frame's extra bytes, so the caller's buffers need room for the pixels alone.
  const std::size_t rawBytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * StoredBytesPerPixel(format);
  if (rawBytes > bufferBytes_) return result;  // a frame the buffer never held
  // The copy is taken after unpacking and defect correction but before the still pipeline.
  if (rawCopy) std::memcpy(rawCopy, raw, rawBytes);

  if (output) {
    if (outputBits == 0) {
      std::memcpy(output, raw, rawBytes);
    } else if (format == kFormatRgb888 || IsYuv(format)) {
      auto* out = static_cast<std::uint8_t*>(output);
      if (format == kFormatRgb888)
        CopyRgb888Rows(raw, out, width, height);
      else if (format == kFormatVuyy)
        VuyyToRgb24(raw, out, width, height);
      else if (format == kFormatYuv444)
        Yuv444ToRgb24(raw, out, width, height);
      else
        UyvyToRgb24(raw, out, width, height);
      // Works in place on the image just written to the output. Without an 8-bit pipeline the
      // converted image goes out as it is.
      if (control.pipe8) PL_ProcessStill(*control.pipe8, out, out, static_cast<std::uint8_t>(outputBits), width, height);
    } else if (deep && control.pipe16) {
      // When the pipeline refuses, the result stays -1 although `rawCopy` has already been filled.
      if (!PL_ProcessStill(*control.pipe16, reinterpret_cast<std::uint16_t*>(raw), output,
                           static_cast<std::uint8_t>(outputBits), width, height))
        return result;
    } else if (!deep && control.pipe8) {
      if (!PL_ProcessStill(*control.pipe8, raw, static_cast<std::uint8_t*>(output),
                           static_cast<std::uint8_t>(outputBits), width, height))
        return result;
    } else {
      VONDRA_LOG_ERROR("%s: no pipeline for format %hhu", "SnapFrame", format);
      return result;
    }
  }
  result->result = 1;
  result->info = frame.info;
  return result;
}

}  // namespace vondra
