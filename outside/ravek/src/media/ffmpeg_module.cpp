/*
 * Hands out one static table of the module's makers, exported under a plain C name so the engine
 * can look it up.
 */
#include "media/ffmpeg_module.h"

#include "broadcast/stream_encoder.h"
#include "core/source.h"
#include "media/ffmpeg_parts.h"
#include "record/record_file.h"

extern "C" __attribute__((visibility("default"))) const ravek::media::FfmpegModule* ravek_ffmpeg_module() {
  // Filled by position, so the order must match the fields of FfmpegModule.
  static const ravek::media::FfmpegModule face{
      ravek::media::kFfmpegModuleVersion, &ravek::media::OpenFfmpegFile,     &ravek::media::OpenFfmpegStream,
      &ravek::record::CreateFfmpegVideo,  &ravek::broadcast::OpenFfmpegEncoder, &ravek::media::NewFfmpegJpegDecoder};
  return &face;
}
