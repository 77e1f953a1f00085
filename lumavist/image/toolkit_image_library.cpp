#include "image/toolkit_image_library.h"

#include "image/clipboard_image.h"
#include "image/image_files.h"

namespace lumavist::image {

ImageFileOpener ToolkitImageFileOpener() {
  // The toolkit has no reduced preview decode, so the preview flag changes nothing.
  return [](const std::filesystem::path& path, const QuesselOptions&) {
    return ImageTo24(OpenImageFile(wxString::FromUTF8(path.string())));
  };
}

}  // namespace lumavist::image
