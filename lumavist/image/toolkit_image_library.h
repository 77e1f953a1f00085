// The image-file library's open as the program has it until that library exists: the
// toolkit's readers (TIFF, JPEG, PNG, BMP) giving a 24-bit image block.
#pragma once

#include "image/dib_files.h"

namespace lumavist::image {

ImageFileOpener ToolkitImageFileOpener();

}  // namespace lumavist::image
