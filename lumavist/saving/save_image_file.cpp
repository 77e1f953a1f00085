/*
 * Writes one image through Quessel after clearing, in the caller's own record, the option fields
 * that the environment does not allow, and holds a wait cursor while a large image is written.
 */
#include "saving/save_image_file.h"

#include <cstdlib>

namespace lumavist::saving {
namespace {

// Ends the wait cursor however the write ends.
class WaitCursor {
 public:
  WaitCursor(const std::function<void(bool)>& show, bool on) : show_(on ? &show : nullptr) {
    // A null show_ records that nothing was shown, so the destructor ends only a cursor this
    // object started.
    if (show_ && *show_) (*show_)(true);
    else show_ = nullptr;
  }
  ~WaitCursor() {
    if (show_) (*show_)(false);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  const std::function<void(bool)>* show_;
};

}  // namespace

bool NeedsWaitCursor(std::int32_t width, std::int32_t height) {
  // Widening before the multiplication avoids 32-bit overflow, and the absolute value covers
  // negative heights. The limit itself does not count: 2560 x 2048 is exactly 5,242,880 and gives
  // false.
  return std::llabs(static_cast<long long>(width) * height) > kWaitCursorPixels;
}

int SaveImageFile(const std::filesystem::path& path, const image::PackedDib& image, QuesselOptions* options,
                  bool wait, const SaveImageEnvironment& environment) {
  if (!image) return 0;
  const image::BitmapInfoHeader& header = image.Header();
  WaitCursor cursor(environment.waitCursor, wait && NeedsWaitCursor(header.biWidth, header.biHeight));
  if (options) {
    if (options->timeStamp != 0 &&
        !(environment.metadata && environment.metadata->FindField("timestamp").enabled))
      options->timeStamp = 0;
    if (!environment.captureMono) options->keepMono = 0;
  }
  return Quessel_Save(path.c_str(), image.data(), options);
}

}  // namespace lumavist::saving
