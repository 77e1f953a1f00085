/*
 * Shows one format's options as a modal dialog and turns the controls back into an option value.
 * iopt_Dlg picks the start value, the constructor decodes it into controls, and after OK Value()
 * lays the controls' settings over that same start value and encodes the result. Only the controls
 * of the chosen format are created and the other pointers stay null, so every later use has to go
 * by the same id as the constructor's switch.
 */
#include "quessel/format_options_dialog.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "option_values.h"

namespace quessel {
namespace {

const char* FormatTitle(std::uint32_t id) {
  switch (id) {
    case kQuesselJpeg: return "JPEG Options";
    case kQuesselPng: return "PNG Options";
    case kQuesselTiff: return "TIFF Options";
    case kQuesselWebp: return "WebP Options";
    default: return "Options";
  }
}

}  // namespace

FormatOptionsDialog::FormatOptionsDialog(wxWindow* parent, std::uint32_t id, const IoptValue12& start,
                                         bool storeDefault)
    : wxDialog(parent, wxID_ANY, FormatTitle(id)), id_(id), start_(start) {
  const FormatSettings s = DecodeFormatSettings(start);
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  // Adds exactly two cells, label then control, which fill one row of the two-column grid. The
  // controls are children of the dialog, which destroys them, so the member pointers own nothing.
  const auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
  };
  switch (id) {
    case kQuesselJpeg:
      quality_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                100, s.jpegQuality);
      row("Quality (1 to 100):", quality_);
      break;
    case kQuesselPng:
      level_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 9,
                              s.pngLevel);
      row("Compression level (0 to 9):", level_);
      filter_ = new wxChoice(this, wxID_ANY);
      // The position in the list is the PngFilter value, cast both ways: "Up" is index 3 and comes
      // back as PngFilter(3). Entries must keep the enum's order; the same holds for the matching
      // and TIFF lists.
      for (const char* name : {"Best per row", "None", "Sub", "Up", "Average", "Paeth"}) filter_->Append(name);
      filter_->SetSelection(static_cast<int>(s.pngFilter));
      row("Row filter:", filter_);
      strategy_ = new wxChoice(this, wxID_ANY);
      for (const char* name : {"As the filter suits", "Run-length matching (fast)", "zlib default"})
        strategy_->Append(name);
      strategy_->SetSelection(static_cast<int>(s.pngStrategy));
      row("Matching:", strategy_);
      break;
    case kQuesselTiff:
      compression_ = new wxChoice(this, wxID_ANY);
      compression_->Append("None");
      compression_->Append("LZW");
      compression_->Append("Deflate");
      compression_->SetSelection(static_cast<int>(s.tiff));
      row("Compression:", compression_);
      break;
    case kQuesselWebp:
      compression_ = new wxChoice(this, wxID_ANY);
      compression_->Append("Lossless");
      compression_->Append("Lossy");
      compression_->SetSelection(s.webpLossy ? 1 : 0);
      row("Compression:", compression_);
      quality_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                100, s.webpQuality);
      row("Quality (1 to 100):", quality_);
      compression_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateEnabling(); });
      break;
    default: break;
  }
  default_ = new wxCheckBox(this, wxID_ANY, "Save these settings as defaults");
  default_->SetValue(storeDefault);
  // A disabled box still reports its check mark, so StoreAsDefault() stays true when the stored
  // default is being edited.
  default_->Enable(!storeDefault);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
  sizer->Add(default_, 0, wxLEFT | wxRIGHT, 10);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  // SetSelection sends no wxEVT_CHOICE, so the first enabled state has to be set here.
  UpdateEnabling();
}

void FormatOptionsDialog::UpdateEnabling() {
  // The id is tested first because compression_ is null for JPEG and PNG. Index 1 is "Lossy".
  if (id_ == kQuesselWebp) quality_->Enable(compression_->GetSelection() == 1);
}

IoptValue12 FormatOptionsDialog::Value() const {
  FormatSettings s = DecodeFormatSettings(start_);
  switch (id_) {
    case kQuesselJpeg: s.jpegQuality = quality_->GetValue(); break;
    case kQuesselPng:
      s.pngLevel = level_->GetValue();
      // GetSelection gives wxNOT_FOUND (-1) when nothing is selected; max turns that into the
      // first entry, index 0.
      s.pngFilter = static_cast<PngFilter>(std::max(0, filter_->GetSelection()));
      s.pngStrategy = static_cast<PngStrategy>(std::max(0, strategy_->GetSelection()));
      break;
    case kQuesselTiff: s.tiff = static_cast<TiffCompression>(std::max(0, compression_->GetSelection())); break;
    case kQuesselWebp:
      s.webpLossy = compression_->GetSelection() == 1;
      s.webpQuality = quality_->GetValue();
      break;
    default: break;
  }
  return EncodeFormatSettings(id_, s, start_);
}

bool FormatOptionsDialog::StoreAsDefault() const { return default_->GetValue(); }

}  // namespace quessel

extern "C" int iopt_Dlg(IoptValue12* out, std::uint32_t id, wxWindow* parent, int mode) {
  if (!out) return 0;
  IoptValue12 start = *out;
  if (mode == 1) iopt_get_default(&start, id);
  *out = start;
  // *out already holds the start value here, so a return of 0, here or after Cancel, leaves the
  // stored default in it in mode 1.
  if (!quessel::HasFormatSettings(id)) return 0;
  quessel::FormatOptionsDialog dialog(parent, id, start, mode == 1);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *out = dialog.Value();
  if (dialog.StoreAsDefault()) iopt_set_default(out, id);
  return 1;
}
