// The Video Watermark dialog of a live window: a BMP (or drawing) file and a transparency,
// handed to the live capture on OK. The transparency is kept in the profile.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

#include "ravek/ravek.h"
#include "settings/profile.h"

class wxSpinButton;
class wxTextCtrl;

namespace lumavist::ui {
class CMFCEditBrowseCtrlEx;
}

namespace lumavist::frames {

inline constexpr int kCmdVideoWatermark = 30985;
inline constexpr int kIdWatermarkPath = 1039, kIdWatermarkTransparency = 1041, kIdWatermarkSpin = 1149;

// "Water"/"Transparnet" as the dialog starts with it: its low 8 bits, at most 99.
std::uint32_t StoredTransparency(const settings::Profile& profile);

class CWatermarkDlg : public wxDialog {
 public:
  CWatermarkDlg(wxWindow* parent, RavekCapture* capture, const settings::Profile& profile, std::int32_t liveWidth,
                std::int32_t liveHeight);
  // OK's work: false keeps the dialog open (a message has been shown).
  bool Accept();

  ui::CMFCEditBrowseCtrlEx* PathEdit() const { return path_; }
  wxTextCtrl* TransparencyEdit() const { return transparency_; }

 private:
  RavekCapture* capture_;
  const settings::Profile& profile_;
  std::int32_t liveWidth_, liveHeight_;
  ui::CMFCEditBrowseCtrlEx* path_ = nullptr;
  wxTextCtrl* transparency_ = nullptr;
  wxSpinButton* spin_ = nullptr;
};

}  // namespace lumavist::frames
