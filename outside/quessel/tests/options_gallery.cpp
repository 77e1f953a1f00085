// The options dialog of one format, for a look under a display:
//   quessel_options_gallery [format id, default 5 (WebP)]
// Prints the value's first five bytes after OK; stores nothing.
#include <wx/app.h>

#include <cstdio>

#include "quessel/format_options_dialog.h"

// Named, not anonymous: the toolkit's wxIMPLEMENT_APP defines wxGetApp(), unused here, which
// would have internal linkage with an app class of an anonymous namespace.
namespace options_gallery {

class GalleryApp : public wxApp {
 public:
  bool OnInit() override {
    long id = kQuesselWebp;
    if (argc > 1) argv[1].ToLong(&id);
    IoptValue12 v{};
    quessel::FormatOptionsDialog dialog(nullptr, static_cast<std::uint32_t>(id), v, false);
    if (dialog.ShowModal() == wxID_OK) {
      v = dialog.Value();
      std::printf("%u %u %u %u %u\n", v.bytes[0], v.bytes[1], v.bytes[2], v.bytes[3], v.bytes[4]);
    }
    return false;
  }
};

}  // namespace options_gallery

wxIMPLEMENT_APP(options_gallery::GalleryApp);
