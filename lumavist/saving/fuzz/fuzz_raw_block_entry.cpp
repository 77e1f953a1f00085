#include "fuzz/fuzz_raw_block_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "saving/raw_block.h"
#include "saving/raw_file.h"
#include "saving/raw_image.h"

namespace lumavist::saving::fuzz {
namespace {

std::FILE* Sink() {
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  if (!sink) std::abort();
  return sink;
}

void Write(const RawImageView& view, std::uint8_t choice) {
  RawSettings settings;
  settings.stretch = choice & 1u;
  settings.byteOrder = (choice >> 1) & 1u;
  // Every sample of every row is read by the writer.
  WriteRawTo(Sink(), view, settings, {});
}

}  // namespace

void FuzzRawBlock(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  static constexpr std::uint32_t kCodes[] = {0, 0x42474752 /* RGGB */, 0x47425247 /* GRBG */,
                                             0x47524247 /* GBRG */, 0x52474742 /* BGGR */, kMonoCode, 0x34363248};
  const std::uint32_t code = kCodes[data[0] % std::size(kCodes)];
  const std::uint32_t bits = data[1] % 18u;
  const std::uint8_t choice = data[2];
  const std::uint8_t* grabBytes = data + 3;
  const std::size_t grabSize = size - 3;

  const image::PackedDib grab = image::PackedDib::CopyOf(grabBytes, grabSize);
  const image::PackedDib block = RawBlockFromGrab(grab, code, bits);
  if (block) {
    // A block the conversion made is always one the writers can read, rows without fill.
    const std::optional<RawImageView> view = ViewRawBlock(block.data(), block.size());
    if (!view) std::abort();
    const image::BitmapInfoHeader g = grab.Header();
    if (view->width != g.biWidth || view->height != (g.biHeight < 0 ? -static_cast<std::int64_t>(g.biHeight) : g.biHeight))
      std::abort();
    Write(*view, choice);
  }
  // The same bytes read as a block directly (the path of a block handed over whole).
  if (const std::optional<RawImageView> direct = ViewRawBlock(grabBytes, grabSize)) Write(*direct, choice);
}

}  // namespace lumavist::saving::fuzz
