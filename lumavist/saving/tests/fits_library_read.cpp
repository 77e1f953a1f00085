/*
 * Opens a file through the module's CFITSIO calls, reads samples from its first pixel and closes
 * it; without the module the status is -1, otherwise CFITSIO's own.
 */
#include "fits_library_read.h"

#include "saving/fits_module.h"
#include "saving/fits_module_loader.h"

namespace lumavist::saving {

std::optional<std::vector<std::uint16_t>> ReadSamplesThroughLibrary(const std::filesystem::path& file,
                                                                    std::size_t count, int& status) {
  status = 0;
  const LfmCalls* fits = TheFitsModule().Calls();
  if (!fits) {
    status = -1;
    return std::nullopt;
  }
  fitsfile* f = nullptr;
  if (fits->openDiskFile(&f, file.c_str(), READONLY, &status) != 0) return std::nullopt;
  std::vector<std::uint16_t> samples(count);
  long first[3] = {1, 1, 1};
  fits->readPixels(f, TUSHORT, first, static_cast<LONGLONG>(count), nullptr, samples.data(), nullptr, &status);
  // A status of its own, so that closing cannot disturb the read's result in `status`.
  int closeStatus = 0;
  fits->closeFile(f, &closeStatus);
  if (status != 0) return std::nullopt;
  return samples;
}

}  // namespace lumavist::saving
