// The Open Image dialog's preview: which reader loads the selected file, where the
// picture sits in the preview frame, and the panel beside the file list with the Preview
// switch, the picture, the path and the size.
#pragma once

#include <filesystem>
#include <functional>

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "image/packed_dib.h"

class wxCheckBox;
class wxDC;
class wxFileDialog;
class wxStaticText;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::opening {

// The picture's rectangle inside a preview of cw x ch with a 1-pixel frame: fitted to
// the width or the height, centred on the other side (integer arithmetic).
struct PreviewRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PreviewRect&) const = default;
};
PreviewRect PreviewPlacement(int imageWidth, int imageHeight, int clientWidth, int clientHeight);

// The readers the preview may use; each answers null when it cannot read the file.
struct PreviewReaders {
  bool astronomy = false;
  std::function<image::PackedDib(const std::filesystem::path&)> ser;      // first frame
  std::function<image::PackedDib(const std::filesystem::path&)> fits;
  std::function<image::PackedDib(const std::filesystem::path&)> tft;
  std::function<image::PackedDib(const std::filesystem::path&)> library;  // the image-file library
};

// The preview picture of `path`: SER and FITS (astronomy) or TFT (microscope) through
// their readers, anything else through the image-file library; deep colour becomes 24
// bits. Null when nothing could be read or the size is zero.
image::PackedDib LoadPreviewImage(const std::filesystem::path& path, const PreviewReaders& readers);

// The preview panel the file dialog shows below its file list.
class OpenPreviewPanel final : public wxPanel {
 public:
  OpenPreviewPanel(wxWindow* parent, PreviewReaders readers, const settings::Profile* profile);
  // The selection changed: loads and shows `path` when the switch is on.
  void ShowFile(const wxString& path);
  bool HasPicture() const { return static_cast<bool>(picture_); }
  wxString FileText() const;
  wxString WidthText() const;
  wxString HeightText() const;
  void SetPreviewOn(bool on);
  const wxString& Selected() const { return selected_; }
  // The preview area as painted at `client` size: the framed picture, or the crossed box.
  wxBitmap RenderPreview(wxSize client) const;

 private:
  void Clear();
  void OnPaintPicture();
  void DrawPreview(wxDC& dc, wxSize client) const;

  PreviewReaders readers_;
  const settings::Profile* profile_;
  wxCheckBox* switch_ = nullptr;
  wxWindow* area_ = nullptr;
  wxStaticText* file_ = nullptr;
  wxStaticText* width_ = nullptr;
  wxStaticText* height_ = nullptr;
  wxString selected_;
  image::PackedDib picture_;
};

// Gives `dialog` the preview panel; the panel follows the dialog's selection.
void AttachOpenPreview(wxFileDialog& dialog, PreviewReaders readers, const settings::Profile* profile);

}  // namespace lumavist::opening
