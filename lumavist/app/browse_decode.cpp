#include "app/browse_decode.h"

#include <algorithm>

#include <wx/string.h>

#include "browse/browse_list.h"
#include "image/dib_files.h"
#include "image/quessel_files.h"
#include "quessel/quessel.h"
#include "saving/fits_file.h"

namespace lumavist::app {

browse::ThumbSet DecodeForBrowsing(const std::filesystem::path& path, const BrowseDecodeOptions& options) {
  const std::string ext = wxString(browse::ExtensionOf(path)).Lower().utf8_string();
  const std::int32_t large = options.largeBox, small = options.smallBox;
  if (options.astronomy && ext == "ser")
    return browse::MakeThumbSet(image::LoadSerFirstFrame(path, options.deBayer), large, small);
  if (options.astronomy && (ext == "fit" || ext == "fits"))
    return browse::MakeThumbSet(saving::ReadFitsImage(path, options.deBayer), large, small);
  if (!options.astronomy && ext == "tft")
    return browse::MakeThumbSet(image::LoadDibFile(path, image::QuesselImageFileOpener()), large, small);
  QuesselOptions open{};
  open.preview = 1;
  browse::ThumbSet set = browse::MakeThumbSet(image::OpenImageWithQuessel(path, open), large, small);
  // A reduced decode (an eighth of each side) smaller than the large box, of a picture that
  // is not, would leave the thumbnail short of the box: that picture is read whole.
  if (!set.damaged && open.pictureWidth != 0 && open.pictureHeight != 0 &&
      std::max(set.imageWidth, set.imageHeight) < large &&
      std::max(open.pictureWidth, open.pictureHeight) > static_cast<std::uint32_t>(std::max(set.imageWidth, set.imageHeight))) {
    open = QuesselOptions{};
    set = browse::MakeThumbSet(image::OpenImageWithQuessel(path, open), large, small);
  }
  // A reduced JPEG decode is only the thumbnails' source: the listed size is the file's.
  if (!set.damaged && open.pictureWidth != 0 && open.pictureHeight != 0) {
    set.imageWidth = static_cast<std::int32_t>(open.pictureWidth);
    set.imageHeight = static_cast<std::int32_t>(open.pictureHeight);
  }
  return set;
}

}  // namespace lumavist::app
