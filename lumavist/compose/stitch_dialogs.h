// The stitch settings sheet (the images to stitch and the two option pages) and the HDR
// dialog that picks open images of one size.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "compose/image_picks.h"
#include "compose/stitch_engine.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxSimplebook;
class wxSlider;
class wxStaticText;

namespace lumavist::compose {

// Control ids of the pages.
inline constexpr int kIdSelectedList = 1440, kIdAvailableList = 1441, kIdAdd = 1437, kIdAddAll = 1445,
                     kIdRemove = 1438, kIdClear = 1439, kIdDefaults = 1092;
inline constexpr int kIdDirection = 1143, kIdWraptype = 1147, kIdSeamFinder = 1152, kIdExposure = 1156,
                     kIdBundleAdjust = 1160;
inline constexpr int kIdMatchConf = 1421, kIdConfThresh = 1423, kIdMatchStrength = 1425, kIdBlendStrength = 1426;

// The Selected and Available lists with Add>>, Add all>>, Remove and Clear.
class PickPanel final : public wxPanel {
 public:
  PickPanel(wxWindow* parent, std::vector<PickEntry> available, bool sameSize, bool repeats = false);
  const std::vector<PickEntry>& Selected() const { return picks_.Selected(); }
  // After every change of the selection.
  std::function<void()> changed;
  // The buttons, as a click runs them (tests drive these).
  void AddSelected();
  void AddAll();
  void RemoveSelected();
  void ClearSelected();
  wxListBox* AvailableList() const { return available_; }
  wxListBox* SelectedList() const { return selected_; }
  void UpdateButtons();

 private:
  void Refill();
  void TellTooLarge(const std::string& title, bool withIcon);
  ImagePicks picks_;
  wxListBox* selected_ = nullptr;
  wxListBox* available_ = nullptr;
  std::array<wxButton*, 4> buttons_{};
};

// The stitch sheet: with open images first the image page, then the geometric options and
// the matching and blending strengths. Each option page writes its values to the profile
// when it is left or the sheet finished (Defaults alone writes nothing).
class StitchSheet final : public wxDialog {
 public:
  // With `images` empty the sheet has only the two option pages.
  StitchSheet(wxWindow* parent, const settings::Profile& profile, std::vector<PickEntry> images);
  StitchSettings Settings() const { return settings_; }
  const std::vector<PickEntry>& Selected() const;
  int PageCount() const;
  int Page() const;
  // The sheet's buttons as a click runs them.
  void Next();
  void Back();
  void Finish();
  void Defaults();
  PickPanel* Picks() const { return picks_; }
  wxChoice* Choice(int id) const;
  wxSlider* Slider(int id) const;
  wxStaticText* SliderLabel(int id) const;

 private:
  void ShowPage(int page);
  void StorePage();
  void LoadControls();
  void UpdateButtons();
  const settings::Profile& profile_;
  StitchSettings settings_;
  wxSimplebook* book_ = nullptr;
  PickPanel* picks_ = nullptr;
  int firstOptionPage_ = 0;
  wxButton* back_ = nullptr;
  wxButton* next_ = nullptr;
  wxButton* finish_ = nullptr;
};

// The HDR dialog over the open images: OK with two or more images of one size.
class HdrDialog final : public wxDialog {
 public:
  HdrDialog(wxWindow* parent, std::vector<PickEntry> images);
  const std::vector<PickEntry>& Selected() const { return picks_->Selected(); }
  PickPanel* Picks() const { return picks_; }

 private:
  PickPanel* picks_ = nullptr;
};

}  // namespace lumavist::compose
