#include "fuzz/fuzz_fits_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "saving/fits_file.h"
#include "saving/fits_rows.h"

namespace lumavist::saving::fuzz {
namespace {

const std::filesystem::path& InputPath() {
  static std::filesystem::path path;
  if (path.empty() || !std::filesystem::exists(path.parent_path())) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzzfitsXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = std::filesystem::path(pattern) / "input (1).fits";
  }
  return path;
}

// Stands in for the camera library's demosaic: writes every byte of the output the
// reader says it has room for, so a short output buffer shows up under ASan.
void FillingDemosaic(std::uint32_t, int width, int height, const void* input, void* output, std::uint8_t inputBits,
                     std::uint8_t outputBits) {
  const std::size_t inBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (inputBits > 8 ? 2 : 1);
  volatile std::uint8_t sink = 0;
  for (std::size_t i = 0; i < inBytes; i += 97) sink = sink + static_cast<const std::uint8_t*>(input)[i];
  if (inBytes) sink = sink + static_cast<const std::uint8_t*>(input)[inBytes - 1];
  const std::size_t stride = (static_cast<std::size_t>(outputBits) * static_cast<std::size_t>(width) + 31) / 32 * 4;
  std::memset(output, 0x5A, stride * static_cast<std::size_t>(height));
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

void FuzzFitsReader(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  const image::PackedDib image = ReadFitsImage(InputPath(), &FillingDemosaic);
  if (!image) return;
  if (!image::IsValidPackedDib(image)) std::abort();  // a result is always a consistent block
  volatile std::uint8_t sink = 0;
  const std::size_t area = image.Stride() * static_cast<std::size_t>(image.Header().biHeight);
  for (std::size_t i = 0; i < area; i += 61) sink = sink + image.Pixels()[i];
  if (area) sink = sink + image.Pixels()[area - 1];
}

void FuzzFitsRows(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return;
  WriteInput(data, size);
  FitsSampleLayout layout;
  layout.dataStart = 8;
  layout.width = 1 + (data[0] | (data[1] & 1) << 8);
  layout.height = 1 + data[2] % 64;
  layout.planes = data[3] & 1 ? 3 : 1;
  layout.sampleBytes = data[3] & 2 ? 2 : 1;
  const std::size_t rowBytes = 3 * layout.sampleBytes * layout.width;
  const std::size_t stride = rowBytes + data[4] % 24;
  const std::size_t offset = data[5] % 16;
  const unsigned threads = 1 + data[6] % 4;
  const RowStores stores = data[7] & 1 ? RowStores::Streamed : RowStores::Cached;
  // Grey rows in the wide steps (where the processor has them) or the sixteen-byte ones.
  AllowWideRowSteps((data[7] & 2) == 0);
  // The rows exactly fill the block past `offset`: a store outside them shows up under ASan.
  std::vector<std::uint8_t> block(offset + stride * layout.height);
  const int fd = ::open(InputPath().c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const bool read = ReadFitsPlanesToBgr(fd, layout, block.data() + offset, stride, threads, stores);
  ::close(fd);
  const std::size_t samples = layout.width * layout.height * layout.planes * layout.sampleBytes;
  if (read != (size - 8 >= samples)) std::abort();  // read exactly when the file holds every sample
}

}  // namespace lumavist::saving::fuzz
