// The focus-stacking wizard: the choice and order of open images (open-image runs only),
// the fusion method, the pyramid values of methods 0 and 1 with the registration, or the
// reference of method 2. Each page stores its choices in the profile as it is left (the
// last pages on Finish); a run starts only when the wizard ends with Finish.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/wizard.h>

#include "compose/edf_job.h"
#include "compose/edf_settings.h"

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxRadioButton;
class wxSlider;
class wxStaticText;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::compose {

// Where the images of a run come from.
enum class EdfSource : std::int32_t { Files = 0, OpenImages = 1, Thumbnails = 2 };

class CEDFSelectPage;
class CEdfMethodPage;
class CEdfPydPage;
class CEdfAlignPage;
class CEdfFmPage;

class CEdfPropertySheet : public wxWizard {
 public:
  // `offered`: the open images (source OpenImages only; the selection page comes first then).
  CEdfPropertySheet(wxWindow* parent, const settings::Profile& profile, EdfSource source,
                    std::vector<edf::OfferedImage> offered = {});
  // Runs the wizard modally; true only when it ended with Finish.
  bool Run();

  const settings::Profile& Profile() const { return profile_; }
  EdfSource Source() const { return source_; }
  std::int32_t Method() const { return method_; }
  void SetMethod(std::int32_t method) { method_ = method; }
  edf::Params& Parameters() { return params_; }
  const edf::Params& Parameters() const { return params_; }
  edf::Registration RegistrationMode() const { return registration_; }
  void SetRegistrationMode(edf::Registration mode) { registration_ = mode; }
  // The job's mode word.
  std::int32_t ModeWord() const;
  // The chosen images, in order (source OpenImages).
  std::vector<edf::OfferedImage> ChosenImages() const;
  double SharedResolution() const;

  CEDFSelectPage* SelectPage() const { return select_; }
  CEdfMethodPage* MethodPage() const { return methodPage_; }
  CEdfPydPage* PydPage() const { return pyd_; }
  CEdfAlignPage* AlignPage() const { return align_; }
  CEdfFmPage* FmPage() const { return fm_; }
  wxWizardPage* FirstPage() const;
  // Next (or Finish) and Back, as the buttons give them.
  void PressNext();
  void PressBack();

 private:
  void OnPageChanging(wxWizardEvent& event);
  void OnPageChanged(wxWizardEvent& event);

  const settings::Profile& profile_;
  EdfSource source_;
  std::int32_t method_ = 0;
  edf::Params params_{0, 0, 0, 0, 0, 0};
  edf::Registration registration_ = edf::Registration::None;
  CEDFSelectPage* select_ = nullptr;
  CEdfMethodPage* methodPage_ = nullptr;
  CEdfPydPage* pyd_ = nullptr;
  CEdfAlignPage* align_ = nullptr;
  CEdfFmPage* fm_ = nullptr;
};

// Control ids of the pages.
inline constexpr int kIdEdfSelected = 1239, kIdEdfOpen = 1244, kIdEdfAdd = 1249, kIdEdfAddAll = 1253,
                     kIdEdfDelete = 1256, kIdEdfClear = 1259;
inline constexpr int kIdEdfMethodCombo = 1143, kIdEdfMethodText = 1141;
inline constexpr int kIdEdfDetail = 1421, kIdEdfTotal = 1423, kIdEdfBackground = 1425, kIdEdfDetailText = 1141,
                     kIdEdfTotalText = 1177, kIdEdfBackgroundText = 1182, kIdEdfDefaults = 1092,
                     kIdEdfPydText = 1145;
inline constexpr int kIdEdfAlignNone = 1197, kIdEdfAlignShift = 1207, kIdEdfAlignRotate = 1206,
                     kIdEdfAngle = 1421, kIdEdfAngleLabel = 1177, kIdEdfAngleText = 1141;
inline constexpr int kIdEdfAutoRef = 1059;

// The open images and their order.
class CEDFSelectPage : public wxWizardPage {
 public:
  CEDFSelectPage(CEdfPropertySheet* sheet, std::vector<edf::OfferedImage> offered);
  wxWizardPage* GetPrev() const override { return nullptr; }
  wxWizardPage* GetNext() const override;

  // The buttons: the lines selected in "Open:" (Add>>), every line (Add all), the lines
  // selected in "Selected:" (Delete), all (Clear).
  void AddSelected();
  void AddAll();
  void DeleteSelected();
  void ClearChosen();
  // Leaving forward: refused with fewer than two chosen images.
  bool CanLeave() const { return choice_.Enough(); }
  void UpdateButtons();

  const edf::ImageChoice& Choice() const { return choice_; }
  wxListBox* OpenList() const { return open_; }
  wxListBox* SelectedList() const { return selected_; }

 private:
  void Add(const std::vector<std::size_t>& lines, bool withIcon);

  CEdfPropertySheet* sheet_;
  edf::ImageChoice choice_;
  wxListBox* open_ = nullptr;
  wxListBox* selected_ = nullptr;
};

// The fusion method.
class CEdfMethodPage : public wxWizardPage {
 public:
  explicit CEdfMethodPage(CEdfPropertySheet* sheet);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override;
  // The method the combo box shows.
  std::int32_t Selected() const;
  void Select(std::int32_t method);
  // Leaving either way: the method to the sheet and the profile.
  void Leave();
  wxChoice* Combo() const { return combo_; }

 private:
  CEdfPropertySheet* sheet_;
  wxChoice* combo_ = nullptr;
  std::vector<std::int32_t> methods_;  // the method of each combo line
};

// The pyramid values of methods 0 and 1.
class CEdfPydPage : public wxWizardPage {
 public:
  explicit CEdfPydPage(CEdfPropertySheet* sheet);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override;
  // Showing the page: the sheet's method's stored values, unless they were loaded for it last time.
  void Activate();
  // The Defaults button (sliders and texts only).
  void Defaults();
  // Leaving either way: the values to parameters 1 to 3 and the profile.
  void Leave();
  edf::PyramidValues Values() const;
  void SetValues(const edf::PyramidValues& values);
  wxSlider* Slider(std::size_t i) const { return sliders_[i]; }
  wxStaticText* ValueText(std::size_t i) const { return texts_[i]; }

 private:
  CEdfPropertySheet* sheet_;
  std::array<wxSlider*, 3> sliders_{};
  std::array<wxStaticText*, 3> texts_{};
  std::optional<std::int32_t> loadedFor_;
};

// The registration of the frames; ends the wizard for methods 0 and 1.
class CEdfAlignPage : public wxWizardPage {
 public:
  explicit CEdfAlignPage(CEdfPropertySheet* sheet);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override { return nullptr; }
  void SetMode(edf::Registration mode);
  void SetAnglePosition(int position);
  // Finish: the mode and (with rotation) the angle to the sheet and the profile.
  void Finish();
  wxSlider* AngleSlider() const { return angle_; }
  wxStaticText* AngleValue() const { return angleText_; }
  wxRadioButton* Radio(edf::Registration mode) const;

 private:
  void UpdateAngle();

  CEdfPropertySheet* sheet_;
  wxRadioButton *none_ = nullptr, *shift_ = nullptr, *rotate_ = nullptr;
  wxSlider* angle_ = nullptr;
  wxStaticText* angleLabel_ = nullptr;
  wxStaticText* angleText_ = nullptr;
};

// The reference frame of method 2; ends the wizard for it.
class CEdfFmPage : public wxWizardPage {
 public:
  explicit CEdfFmPage(CEdfPropertySheet* sheet);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override { return nullptr; }
  void Finish();
  wxCheckBox* AutoReference() const { return auto_; }

 private:
  CEdfPropertySheet* sheet_;
  wxCheckBox* auto_ = nullptr;
};

}  // namespace lumavist::compose
