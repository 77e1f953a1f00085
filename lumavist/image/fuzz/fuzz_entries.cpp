#include "fuzz/fuzz_entries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "image/clipboard_dib.h"
#include "image/dib_files.h"
#include "image/packed_dib.h"
#include "image/private_temp.h"
#include "image/ser_file.h"
#include "image/tft_file.h"

namespace lumavist::image::fuzz {
namespace {

// One file per process that every run rewrites (made again when its folder went away).
const std::filesystem::path& InputPath() {
  static std::filesystem::path path;
  if (path.empty() || !std::filesystem::exists(path.parent_path())) {
    auto folder = PrivateTempFolder();
    std::string pattern = ((folder ? *folder : std::filesystem::temp_directory_path()) / "fuzzXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = std::filesystem::path(pattern) / "input";
  }
  return path;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The library's open as a raw block: the payload itself read as a library image, so
// the copy into a packed image sees arbitrary headers too.
PackedDib RawBlockOpener(const std::filesystem::path& path, const QuesselOptions&) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return PackedDib::CopyOf(bytes.data(), bytes.size());
}

// Touches every pixel of an image so an undersized block shows up.
void Use(const PackedDib& image) {
  if (!image) return;
  if (!IsValidPackedDib(image)) std::abort();  // every reader must return a consistent block
  volatile std::uint8_t sink = 0;
  const std::size_t area = image.Stride() * static_cast<std::size_t>(image.Header().biHeight);
  for (std::size_t i = 0; i < area; i += 61) sink = sink + image.Pixels()[i];
  if (area) sink = sink + image.Pixels()[area - 1];
  const BitmapInfoHeader h = image.Header();
  if (static_cast<std::uint64_t>(h.biWidth) * h.biHeight <= (1u << 20)) {
    PackedDib whole = DibCropTo32(image, {0, 0, h.biWidth, h.biHeight});
    PackedDib corner = DibCropTo32(image, {h.biWidth / 2, h.biHeight / 2, h.biWidth, h.biHeight});
    (void)whole;
    (void)corner;
  }
}

// A demosaic that reads all of its input and writes all of its output, as the real one does.
void TouchingDeBayer(std::uint32_t, int width, int height, const void* input, void* output, std::uint8_t inputBits,
                     std::uint8_t outputBits) {
  const std::size_t in = static_cast<std::size_t>(width) * height * (inputBits > 8 ? 2 : 1);
  const std::size_t out = static_cast<std::size_t>(RowBytes(outputBits, width)) * height;
  volatile std::uint8_t sink = 0;
  for (std::size_t i = 0; i < in; i += 17) sink = sink + static_cast<const std::uint8_t*>(input)[i];
  sink = sink + static_cast<const std::uint8_t*>(input)[in - 1];
  std::memset(output, 0x5A, out);
}

}  // namespace

void FuzzBmpReaders(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  Use(LoadDibFile(InputPath(), RawBlockOpener));
  Use(ClipboardDibTo24(data, size));
  Use(CopyLibraryImage(data, size));
}

void FuzzTftReader(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  TftReadResult r = ReadTftFile(InputPath(), RawBlockOpener);
  if (r.ok != static_cast<bool>(r.image)) std::abort();
  Use(r.image);
}

void FuzzSerReader(const std::uint8_t* data, std::size_t size) {
  // Frames of up to 8,192 x 8,192 are allowed; inputs that would need more than a few
  // megabytes per frame are cut down so runs stay fast (the header checks still run).
  WriteInput(data, size);
  SerFile ser;
  if (SerOpen(InputPath(), ser) != 0) return;
  // Whatever the header says, only whole frames the file holds are opened.
  if (ser.header.frameCount < 1 ||
      kSerHeaderSize + ser.FrameBytes() * static_cast<std::uint64_t>(ser.header.frameCount) > size)
    std::abort();
  if (ser.FrameBytes() > (8u << 20)) return;
  Use(SerReadFrame(ser, ~(ser.header.frameCount - 1), TouchingDeBayer));
  for (const std::int32_t mode : {kSerFirst, kSerNext, kSerPrevious, -3, kSerCurrent}) Use(SerReadFrame(ser, mode, TouchingDeBayer));
  // The one-pass read, into fresh blocks and into the block it made before.
  PackedDib shown = SerReadFrameTo24(ser, kSerFirst, TouchingDeBayer);
  Use(shown);
  shown = SerReadFrameTo24(ser, kSerNext, TouchingDeBayer, &shown);
  Use(shown);
  if (SerRemoveFrames(ser)) Use(SerReadFrame(ser, kSerNext, TouchingDeBayer));
}

}  // namespace lumavist::image::fuzz
