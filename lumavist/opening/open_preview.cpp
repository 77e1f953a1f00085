/*
 * Shows a preview of the file selected in the Open Image dialog. AttachOpenPreview stores the
 * readers and registers a creator function, which the dialog calls to build the panel. Update
 * events then compare the dialog's selection with the panel's and call ShowFile on a change.
 * ShowFile loads through LoadPreviewImage, fills the labels and repaints. Painting and
 * RenderPreview share DrawPreview, which places the picture with PreviewPlacement.
 */
#include "opening/open_preview.h"

#include <wx/dcmemory.h>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "settings/profile.h"
#include "view/render_nearest.h"

namespace lumavist::opening {
namespace {

// Extensions match without regard to case (".FIT" is a FITS file too).
bool Matches(const std::filesystem::path& path, const char* extension) {
  return wxString::FromUTF8(path.extension().string()).IsSameAs(extension, false);
}

constexpr int kPreviewWidth = 200, kPreviewHeight = 150;

}  // namespace

// A size that is zero or negative gives an empty rectangle, which also keeps the divisions below
// from dividing by zero.
PreviewRect PreviewPlacement(int imageWidth, int imageHeight, int clientWidth, int clientHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return {};
  // 64-bit values keep the products below from overflowing with large pictures.
  const std::int64_t W = imageWidth, H = imageHeight, cw = clientWidth, ch = clientHeight;
  // True when the picture is wider in proportion than the area, so the width decides. A 400 x 200
  // picture in 200 x 150 gets height 200 * 200 / 400 = 100 and y = 25, with x = 1 and width 198 to
  // spare the frame.
  if (static_cast<double>(W) / static_cast<double>(cw) > static_cast<double>(H) / static_cast<double>(ch)) {
    const std::int64_t h = cw * H / W;
    return {1, static_cast<int>((ch - h) / 2), static_cast<int>(cw - 2), static_cast<int>(h)};
  }
  // Here the height decides: a 100 x 200 picture in 200 x 150 gets width 150 * 100 / 200 = 75, x =
  // 62 and height 148.
  const std::int64_t w = ch * W / H;
  return {static_cast<int>((cw - w) / 2), 1, static_cast<int>(w), static_cast<int>(ch - 2)};
}

image::PackedDib LoadPreviewImage(const std::filesystem::path& path, const PreviewReaders& readers) {
  // A reader that was not supplied gives a null picture; the library is not tried in its place.
  const auto read = [&](const std::function<image::PackedDib(const std::filesystem::path&)>& reader) {
    return reader ? reader(path) : image::PackedDib();
  };
  image::PackedDib picture;
  // The edition counts as well as the extension: without astronomy a ".ser" file goes to the
  // library reader, and with it a ".tft" file does.
  if (readers.astronomy && Matches(path, ".ser")) picture = read(readers.ser);
  else if (readers.astronomy && (Matches(path, ".fits") || Matches(path, ".fit"))) picture = read(readers.fits);
  else if (!readers.astronomy && Matches(path, ".tft")) picture = read(readers.tft);
  else picture = read(readers.library);
  if (picture && image::IsDeepColorDib(picture)) picture = image::Dib48To24(&picture);
  // The size is checked before Header() is used, so the fields are read only from a block large
  // enough to hold them.
  if (!picture || picture.size() < image::kInfoHeaderSize) return {};
  const image::BitmapInfoHeader& h = picture.Header();
  if (h.biWidth == 0 || h.biHeight == 0) return {};
  return picture;
}

OpenPreviewPanel::OpenPreviewPanel(wxWindow* parent, PreviewReaders readers, const settings::Profile* profile)
    : wxPanel(parent), readers_(std::move(readers)), profile_(profile) {
  switch_ = new wxCheckBox(this, 1001, "Preview");
  // The preview starts switched on when there is no profile or the setting is missing.
  switch_->SetValue(!profile_ || profile_->GetInt("Settings", "Preview", 1) != 0);
  area_ = new wxWindow(this, 1000, wxDefaultPosition, FromDIP(wxSize(kPreviewWidth, kPreviewHeight)));
  // The paint handler covers the whole area itself, so the background need not be erased first,
  // which would flicker.
  area_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  area_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintPicture(); });
  file_ = new wxStaticText(this, 1002, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
  file_->SetMinSize(FromDIP(wxSize(320, -1)));
  width_ = new wxStaticText(this, 1004, wxString());
  height_ = new wxStaticText(this, 1007, wxString());

  auto* info = new wxStaticBoxSizer(wxVERTICAL, this, "Image Information/Preview");
  auto* size = new wxFlexGridSizer(2, FromDIP(2), FromDIP(8));
  size->Add(new wxStaticText(this, wxID_ANY, "Width:"));
  size->Add(width_, 0, wxEXPAND);
  size->Add(new wxStaticText(this, wxID_ANY, "Height:"));
  size->Add(height_, 0, wxEXPAND);
  info->Add(size, 0, wxALL, 4);
  auto* current = new wxBoxSizer(wxHORIZONTAL);
  current->Add(new wxStaticText(this, wxID_ANY, "Current File:"), 0, wxRIGHT, 6);
  current->Add(file_, 1);
  auto* text = new wxBoxSizer(wxVERTICAL);
  text->Add(switch_, 0, wxBOTTOM, 6);
  text->Add(current, 0, wxEXPAND | wxBOTTOM, 6);
  text->Add(info, 0, wxEXPAND);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(area_, 0, wxALL, 4);
  top->Add(text, 1, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  switch_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetPreviewOn(e.IsChecked()); });
}

void OpenPreviewPanel::SetPreviewOn(bool on) {
  // SetValue sends no checkbox event, so this does not call itself again through the handler bound
  // in the constructor.
  switch_->SetValue(on);
  if (profile_) profile_->WriteInt("Settings", "Preview", on ? 1 : 0);
  if (on) {
    // ShowFile assigns to selected_ through its reference parameter's value, so it is given a copy
    // and not the member itself.
    const wxString path = selected_;
    ShowFile(path);
  } else {
    Clear();
  }
}

void OpenPreviewPanel::ShowFile(const wxString& path) {
  // Remembered even when the switch is off or loading fails: switching on later shows this file,
  // and the update handler sees no change and does not load it again and again.
  selected_ = path;
  picture_ = {};
  if (!path.empty() && switch_->GetValue() && wxFileName::FileExists(path)) {
    picture_ = LoadPreviewImage(std::filesystem::path(path.utf8_string()), readers_);
  }
  if (!picture_) {
    Clear();
    return;
  }
  const image::BitmapInfoHeader& h = picture_.Header();
  width_->SetLabel(wxString::Format("%d", h.biWidth));
  // A negative height marks a bitmap stored from the top row down; the label shows its size
  // without the sign.
  height_->SetLabel(wxString::Format("%d", h.biHeight < 0 ? -h.biHeight : h.biHeight));
  file_->SetLabel(path);
  area_->Refresh();
  area_->Update();
}

// Leaves selected_ alone, because SetPreviewOn and the update handler still need it.
void OpenPreviewPanel::Clear() {
  picture_ = {};
  file_->SetLabel(wxString());
  width_->SetLabel(wxString());
  height_->SetLabel(wxString());
  area_->Refresh();
}

wxString OpenPreviewPanel::FileText() const { return file_->GetLabel(); }
wxString OpenPreviewPanel::WidthText() const { return width_->GetLabel(); }
wxString OpenPreviewPanel::HeightText() const { return height_->GetLabel(); }

void OpenPreviewPanel::OnPaintPicture() {
  wxPaintDC dc(area_);
  DrawPreview(dc, area_->GetClientSize());
}

wxBitmap OpenPreviewPanel::RenderPreview(wxSize client) const {
  wxBitmap bitmap(client, 24);
  wxMemoryDC dc(bitmap);
  DrawPreview(dc, client);
  // The bitmap must be released from the memory DC before others may use it.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

void OpenPreviewPanel::DrawPreview(wxDC& dc, wxSize client) const {
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  // Draws the white ground and the black frame in one go; the picture is placed to leave that
  // frame visible.
  dc.DrawRectangle(0, 0, client.x, client.y);
  if (!picture_) {
    dc.SetPen(wxPen(wxColour(0, 0, 255), 2));
    dc.DrawLine(0, 0, client.x, client.y);
    dc.DrawLine(client.x, 0, 0, client.y);
    return;
  }
  const image::BitmapInfoHeader& h = picture_.Header();
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const PreviewRect r = PreviewPlacement(h.biWidth, height, client.x, client.y);
  // A very flat or narrow picture can round to nothing: 10000 x 10 in 200 x 150 gets height 200 *
  // 10 / 10000 = 0, and just the frame is drawn.
  if (r.width <= 0 || r.height <= 0) return;
  const wxImage shown = view::RenderNearest(picture_, {0, 0, h.biWidth, height}, {r.width, r.height});
  if (shown.IsOk()) dc.DrawBitmap(wxBitmap(shown), r.x, r.y);
}

namespace {

// The class library builds the extra control through a plain function: what it needs
// waits here while the dialog runs (user-interface thread only).
struct PendingPreview {
  PreviewReaders readers;
  const settings::Profile* profile = nullptr;
};
PendingPreview* g_pending = nullptr;

wxWindow* CreatePreview(wxWindow* parent) {
  // The creator has to return a window, so an empty panel stands in when nothing is pending.
  if (!g_pending) return new wxPanel(parent);
  auto* panel = new OpenPreviewPanel(parent, g_pending->readers, g_pending->profile);
  // The dialog refreshes its extra control's state when the selection changes.
  panel->Bind(wxEVT_UPDATE_UI, [panel, parent](wxUpdateUIEvent&) {
    auto* dialog = dynamic_cast<wxFileDialog*>(parent);
    if (!dialog) return;
    const wxString selected = dialog->GetCurrentlySelectedFilename();
    // Update events arrive repeatedly, so the file is loaded only when the selection differs from
    // the last one shown.
    if (selected != panel->Selected()) panel->ShowFile(selected);
  });
  return panel;
}

}  // namespace

void AttachOpenPreview(wxFileDialog& dialog, PreviewReaders readers, const settings::Profile* profile) {
  // Static because the dialog calls the creator after this function has returned. There is one
  // slot, so a second call replaces the readers of a dialog whose panel is not built yet. The
  // profile is held as a plain pointer and must outlive the panel.
  static PendingPreview pending;
  pending = {std::move(readers), profile};
  g_pending = &pending;
  dialog.SetExtraControlCreator(&CreatePreview);
}

}  // namespace lumavist::opening
