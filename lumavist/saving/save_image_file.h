// The one path by which captured and edited images are written through the image-file
// library: the capture time is written only when the metadata asks for it, grey files
// only when "Settings"/"CaptureMono" allows them, and a large image shows the wait
// cursor while it is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <quessel/quessel.h>

#include "capture/metadata_model.h"
#include "image/packed_dib.h"

namespace lumavist::saving {

// Images above this many pixels show the wait cursor while they are written.
inline constexpr std::int64_t kWaitCursorPixels = 0x500000;  // 5,242,880

bool NeedsWaitCursor(std::int32_t width, std::int32_t height);

struct SaveImageEnvironment {
  const capture::MetadataModel* metadata = nullptr;  // null: no capture time is written
  bool captureMono = true;                           // "Settings"/"CaptureMono"
  // Shows (true) and ends (false) the wait cursor; empty: none.
  std::function<void(bool)> waitCursor;
};

// Writes `image` to `path`; `options` may be null. The result is the library's (0 when
// nothing was written; no image writes nothing). The options are adjusted in place as
// the file was written.
int SaveImageFile(const std::filesystem::path& path, const image::PackedDib& image, QuesselOptions* options,
                  bool wait, const SaveImageEnvironment& environment);

}  // namespace lumavist::saving
