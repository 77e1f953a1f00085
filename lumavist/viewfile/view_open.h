// Opening a path or a web address into an image view, as plain logic: the reader is
// chosen by the file name and the edition, a web address is downloaded first, and a
// failure gives the text of the box the window shows before it closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "image/image_info.h"
#include "image/packed_dib.h"
#include "viewfile/view_file.h"

namespace lumavist::viewfile {

class OpenServices {
 public:
  virtual ~OpenServices() = default;
  // The bytes at a web address; nothing when the download failed or was cancelled (the
  // service has shown the transfer's own error text, except for a cancel).
  virtual std::optional<std::vector<std::uint8_t>> Download(const wxString& url) = 0;
  virtual wxString Text(const char* key) const = 0;
  // The astronomy edition's FITS reader: a new image, or none when the file cannot be read.
  virtual image::PackedDib ReadFits(const std::filesystem::path& path) = 0;
};

struct OpenedImage {
  bool ok = false;
  // On failure: the warning box's text; empty closes the window without a word.
  wxString failureText;
  image::PackedDib image;
  image::ImageInfo info;  // the option record the library filled
  std::vector<std::uint8_t> blob;
  image::TftKind tftKind = image::TftKind::Bitmap;
  bool openedFromFile = false;  // not for TFT files
};

// Reads `path` (a file or a web address). A grey file the library reads stays an 8-bit
// grey picture. The microscope edition reads "*.tft" itself
// and asks the library for the measurement blob stored in other files; the astronomy
// edition reads "*.fit" and "*.fits" with the FITS reader and offers a file it cannot
// read to the library.
OpenedImage ReadViewImage(const wxString& path, bool microscope, OpenServices& services);

// Reads an image kept in memory (a database record's): as a file of the same bytes, with
// no file behind it; `name` goes into the failure text.
OpenedImage ReadViewImageBytes(const std::vector<std::uint8_t>& bytes, bool microscope, const wxString& name,
                               OpenServices& services);

// The view's file after a successful open of `path`.
void TakeOpenedFile(ViewFile& file, const wxString& path, OpenedImage& opened);

// Downloads a web address on a worker thread (libcurl), waits for it without a dialog
// and returns the bytes; `curlResult` gets the transfer's result. Only http and https.
std::optional<std::vector<std::uint8_t>> FetchUrlBlocking(const wxString& url, std::int32_t& curlResult);

}  // namespace lumavist::viewfile
