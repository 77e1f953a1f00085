// The file behind an image view: its path (or web address), whether Save may write it
// again without asking, the untitled number, the modified flags and the measurement blob
// the file carried. The rules over it (titles, untitled names, what needs saving) are
// plain logic so the windows and the tests share them.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "image/tft_file.h"

namespace lumavist::viewfile {

struct ViewFile {
  wxString path{};             // file path, web address, or the untitled name
  bool hasFile = false;        // Save may write `path` again without asking
  bool isUrl = false;
  bool givenName = false;      // the user named an untitled image
  bool captureFlag = false;    // the image came from a camera capture
  bool stillGrab = false;      // the picture is a camera's still (not a frame of the stream)
  bool openedFromFile = false;
  std::uint32_t untitledNumber = 0;
  bool imageModified = false;
  bool measurementsModified = false;
  std::uint32_t layerCount = 0;  // layers of the view's measurement set
  std::uint32_t formatId = 0;    // the image-file library's format of the opened file
  image::TftKind tftKind = image::TftKind::Bitmap;  // a TFT file is written again the same way
  double resolution = 0;          // pixels per metre
  std::vector<std::uint8_t> blob{};  // measurement blob the file carried, kept as it came
  wxString databaseKey{};          // the blob id of an image stored in the database
};

// The smallest resolution taken as a calibration.
inline constexpr double kMinResolution = 2.220446049250313e-16;

// The process-wide untitled counter: incremented before each use, never reset.
class UntitledCounter {
 public:
  std::uint32_t Next() { return ++value_; }

 private:
  std::uint32_t value_ = 0;
};

// The grey-calibration rectangle in image pixels.
struct GreyRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GreyRect&) const = default;
};
// The centre third of a picture, in single precision without rounding.
GreyRect CentreThird(std::int32_t width, std::int32_t height);

// "%04u" of an untitled number.
wxString UntitledName(std::uint32_t number);

// http, https and ftp addresses (and any other "scheme://").
bool IsUrl(const wxString& path);

// The path an attached image gives the view: empty makes it untitled (next number), a
// leading "*" names it without a file, anything else is stored and counts as a file when
// it has an extension.
void AssignAttachedPath(ViewFile& file, const wxString& path, UntitledCounter& counter);

// The name the title shows: a web address unescaped, cut at its last "?", then the text
// after its last "/"; a file path after its last "/".
wxString TitleName(const ViewFile& file);

// Whether the measurements count as modified: microscope edition, the flag set, and
// either not opened from a file or the set has a layer.
bool MeasurementsCountModified(const ViewFile& file, bool microscope);

// The title: the name, then "*" when the image or the measurements count as modified.
wxString WindowTitle(const ViewFile& file, bool microscope);

}  // namespace lumavist::viewfile
