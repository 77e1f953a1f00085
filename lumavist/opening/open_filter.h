// The filter list of the Open Image dialog, built from the image-file library's formats.
#pragma once

#include <vector>

#include <wx/string.h>

#include "settings/image_formats.h"

namespace lumavist::opening {

struct FilterEntry {
  wxString description;  // as the dialog lists it
  wxString patterns;     // "*.a;*.b"
};

struct OpenFilter {
  std::vector<FilterEntry> entries;
  int selected = 0;  // the combined entry
  // The wx form: "description|patterns|..." .
  wxString WxFilter() const;
};

// For every format id 0..19 (16 skipped in the astronomy edition) that the library
// describes: "%s (%s)" with the description and the "*.ext" patterns of every extension
// mapped to the id. Then "SER (*.ser)" and "FITS (*.fit;*.fits)" (astronomy) or
// "TFT (*.tft)" (microscope), the combined entry `allSupported` with every pattern
// above, and last "All Files (*.*)". The combined entry is selected.
OpenFilter BuildOpenImageFilter(const settings::ImageFormatLibrary& formats, bool astronomy,
                                const wxString& allSupported, const wxString& allFiles);

}  // namespace lumavist::opening
