/*
 * Lets the user choose a picture file and a transparency and hands both to the live capture. The
 * constructor fills the fields from the profile and ties the OK button to Accept, which checks the
 * number, applies the file and then stores the transparency. The dialog closes only when Accept
 * returns true. Until then the capture and the profile are left as they were, except for what an
 * attempt to apply the file has done.
 */
#include "frames/watermark_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "capture/watermark_picture.h"
#include "lorvan/lorvan.h"
#include "ui/browse_edit.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::frames {

// The low byte is taken before the cap, so a stored 300 becomes 44 while a stored 200 becomes 99.
std::uint32_t StoredTransparency(const settings::Profile& profile) {
  return std::min<std::uint32_t>(profile.GetUInt("Water", "Transparnet", 50) & 0xFF,
                                 capture::kWatermarkTransparencyMax);
}

// The capture pointer and the profile reference are kept for Accept, so both must outlive the
// dialog.
CWatermarkDlg::CWatermarkDlg(wxWindow* parent, RavekCapture* capture, const settings::Profile& profile,
                             std::int32_t liveWidth, std::int32_t liveHeight)
    : wxDialog(parent, wxID_ANY, "Video Watermark"),
      capture_(capture),
      profile_(profile),
      liveWidth_(liveWidth),
      liveHeight_(liveHeight) {
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  grid->AddGrowableCol(1, 1);
  path_ = new ui::CMFCEditBrowseCtrlEx(this, kIdWatermarkPath, wxString(), wxDefaultPosition, wxSize(320, -1));
  // Only pictures: the engine renders no drawings (DXF, DWG).
  path_->EnableFileBrowseButton(".bmp", wxString::Format("Bitmap Files|*.bmp|%s|*.*", ui::UiText("ids_allfiles")));
  grid->Add(new wxStaticText(this, wxID_ANY, "Image File:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(path_, 1, wxEXPAND);
  transparency_ = new wxTextCtrl(this, kIdWatermarkTransparency, wxString::Format("%u", StoredTransparency(profile)));
  // Two characters are enough for the largest value, 99. Accept still has to check the text, since
  // it can be blank or not a number.
  transparency_->SetMaxLength(2);
  spin_ = new wxSpinButton(this, kIdWatermarkSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin_->SetRange(0, static_cast<int>(capture::kWatermarkTransparencyMax));
  spin_->SetValue(static_cast<int>(StoredTransparency(profile)));
  // The text field holds the value that Accept reads; the spin button only writes into it.
  spin_->Bind(wxEVT_SPIN, [this](wxSpinEvent&) { transparency_->SetValue(wxString::Format("%d", spin_->GetValue())); });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(transparency_, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(spin_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(this, wxID_ANY, "Transparent (%):"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(row, 0);
  auto* tips = new wxStaticBoxSizer(wxVERTICAL, this, "Tips");
  // The tips are children of the static box itself, as wxWidgets advises for controls inside a
  // wxStaticBoxSizer.
  tips->Add(new wxStaticText(tips->GetStaticBox(), wxID_ANY,
                             "For 32 bits bmp, use the alpha channel.\nFor 24 bits bmp, when transparency is set to 0%, "
                             "the first pixel will be used as the color key, otherwise, the transparency will work "
                             "if set to other value between 1% and 99%."),
            0, wxALL, 4);
  tips->Add(new wxStaticText(tips->GetStaticBox(), wxID_ANY,
                             "Use Shift + Up/Down/Left/Right arrow key to move the watermark.\nUse Shift + Ctrl + "
                             "Left/Right arrow key to rotate the watermark."),
            0, wxALL, 4);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxEXPAND | wxALL, 8);
  sizer->Add(tips, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  lorvan_dialog(this, "IDD_WATERMARK");
  // The event is not skipped, so the default handling of OK does not close the dialog behind a
  // failed Accept.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

bool CWatermarkDlg::Accept() {
  const wxString path = path_->GetValue().Strip(wxString::both);
  unsigned long t = 0;
  // Checked before the file is applied, so a wrong number changes nothing in the capture. Blank
  // text fails the conversion; 0 and the maximum are both accepted.
  if (!transparency_->GetValue().Strip(wxString::both).ToULong(&t) || t > capture::kWatermarkTransparencyMax) {
    transparency_->SetFocus();
    ui::ShowMessageBox(this, ui::UiText("ids_outofrange"), wxOK | wxICON_INFORMATION);
    return false;
  }
  const auto transparency = static_cast<std::uint32_t>(t);
  // Drawings are not rendered, so the picture's length per pixel is not asked for.
  const capture::WatermarkApplied applied = capture::ApplyWatermarkFile(
      capture_, std::filesystem::path(path.utf8_string()), transparency, liveWidth_, liveHeight_, 0);
  if (applied.fault != capture::WatermarkFault::None) {
    ui::ShowMessageBox(this, capture::WatermarkFaultText(applied.fault, path, &ui::UiText), wxOK | wxICON_EXCLAMATION);
    // A file that was never handed over can be chosen again; the engine's refusal closes.
    if (applied.result == S_OK) {
      path_->Edit()->SetFocus();
      return false;
    }
  } else if (FAILED(applied.result)) {
    ui::ShowMessageBox(this, wxString::Format("%s: %s", ui::UiText("ids_erropenfile"), path),
                       wxOK | wxICON_EXCLAMATION);
    path_->Edit()->SetFocus();
    return false;
  }
  // Reached after success and also after a fault whose result is not S_OK, so the transparency is
  // remembered in both cases.
  profile_.WriteInt("Water", "Transparnet", transparency);
  return true;
}

}  // namespace lumavist::frames
