// The Video Overlay sheet: the geometric marker (shape, sizes, offsets, rotation, colour,
// graduated scale) and the text overlay (corner, font, background, scale, date and clarity
// texts) that the capture engine draws over live pictures. The pages edit the engine's
// marker store; on apply they tell the current live window which record changed.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/string.h>

#include "ravek/ravek.h"

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxSpinButton;

namespace lumavist::ui {
class CColorButton;
}

namespace lumavist::capture {

class MarkerStore;

inline constexpr int kCmdVideoOverlay = 30236;
// The records a live window re-reads (the wParam of its marker message).
inline constexpr std::uint32_t kMarkerChangedGeo = 1, kMarkerChangedText = 2, kMarkerChangedCapture = 3;

inline constexpr int kIdGeoShape = 1143, kIdGeoGraduated = 1059, kIdGeoColour = 1071, kIdGeoRotation = 1298;
inline constexpr std::array<int, 4> kIdGeoSizes = {1077, 1084, 1090, 1094};
inline constexpr std::array<int, 2> kIdGeoOffsets = {1275, 1279};
inline constexpr int kIdTxtPosition = 1143, kIdTxtFontSize = 1147, kIdTxtBackground = 1152, kIdTxtFontWeight = 1156,
                     kIdTxtDateType = 1160, kIdTxtScaleSize = 1690, kIdTxtScaleShown = 1059,
                     kIdTxtMagnification = 1172, kIdTxtClarity = 1066, kIdTxtScaleColour = 1297,
                     kIdTxtDateColour = 1099, kIdTxtClarityColour = 1128;

// The colours a colour button's "automatic" entry stands for.
inline constexpr std::uint32_t kMarkerAutomaticColour = 0x0000FF, kScaleAutomaticColour = 0x00FFFF,
                               kDateAutomaticColour = 0x00FF00, kClarityAutomaticColour = 0xFF0000;

// What each shape shows: the size labels (empty: hidden) and whether it turns.
struct ShapeLayout {
  std::array<const char*, 4> sizeLabels;
  int sizeCount;
  bool rotation;
};
ShapeLayout ShapeLayoutOf(std::int32_t shape);

// The geometric page's controls as typed.
struct GeoEntries {
  int shapeSelection = -1;  // -1 none
  std::array<wxString, 4> sizes;
  std::array<wxString, 2> offsets;
  wxString rotation;
  bool graduated = false;
  std::uint32_t colour = kMarkerAutomaticColour;
};
// The record after apply: the sizes the shape shows and, for a shape, its offsets are read;
// the rest keeps the record's values. Text that is no number reads as 0.
MarkerGeo ApplyGeoEntries(MarkerGeo record, const GeoEntries& entries);

// The text page's controls as chosen.
struct TextEntries {
  int positionSelection = -1, fontSizeSelection = -1, backgroundSelection = -1, fontWeightSelection = -1;
  std::int32_t dateType = 0;  // the chosen date item's data
  int scaleSizeSelection = -1;
  bool scaleShown = false, magnificationShown = false, clarityShown = false;
  std::uint32_t scaleColour = kScaleAutomaticColour, dateColour = kDateAutomaticColour,
                clarityColour = kClarityAutomaticColour;
};
// Selections clamped into their ranges; the astronomy edition never shows the scale.
MarkerText ApplyTextEntries(MarkerText record, const TextEntries& entries, bool astronomy);

// The date-type list: each item's text (with a sample of `now`) and its date type.
struct DateTypeItem {
  wxString text;
  std::int32_t dateType;
};
std::vector<DateTypeItem> DateTypeItems(const std::tm& now);

class CMarkerGeoPage : public wxPanel {
 public:
  CMarkerGeoPage(wxWindow* parent, const MarkerGeo& record);
  // The record as the controls give it.
  MarkerGeo Result() const;

  wxChoice* Shape() const { return shape_; }
  wxTextCtrl* SizeEdit(int i) const { return sizes_[static_cast<std::size_t>(i)]; }
  wxTextCtrl* OffsetEdit(int i) const { return offsets_[static_cast<std::size_t>(i)]; }
  wxTextCtrl* RotationEdit() const { return rotation_; }
  wxCheckBox* GraduatedBox() const { return graduated_; }
  ui::CColorButton* ColourButton() const { return colour_; }
  bool IsModified() const { return modified_; }
  void UpdateShapeControls();

 private:
  MarkerGeo ResultFor(int shapeSelection) const;

  MarkerGeo record_;
  wxChoice* shape_ = nullptr;
  std::array<wxStaticText*, 4> labels_{};
  std::array<wxTextCtrl*, 4> sizes_{};
  std::array<wxSpinButton*, 4> sizeSpins_{};
  std::array<wxStaticText*, 2> offsetLabels_{};
  std::array<wxTextCtrl*, 2> offsets_{};
  std::array<wxSpinButton*, 2> offsetSpins_{};
  wxStaticText* rotationLabel_ = nullptr;
  wxTextCtrl* rotation_ = nullptr;
  wxSpinButton* rotationSpin_ = nullptr;
  wxCheckBox* graduated_ = nullptr;
  ui::CColorButton* colour_ = nullptr;
  bool modified_ = false;
};

class CMarkerTxtPage : public wxPanel {
 public:
  CMarkerTxtPage(wxWindow* parent, const MarkerText& record, bool astronomy);
  MarkerText Result() const;

  wxChoice* Position() const { return position_; }
  wxChoice* FontSize() const { return fontSize_; }
  wxChoice* Background() const { return background_; }
  wxChoice* FontWeight() const { return fontWeight_; }
  wxChoice* DateType() const { return dateType_; }
  wxChoice* ScaleSize() const { return scaleSize_; }
  wxCheckBox* ScaleBox() const { return scaleShown_; }
  wxCheckBox* MagnificationBox() const { return magnification_; }
  wxCheckBox* ClarityBox() const { return clarity_; }
  ui::CColorButton* ScaleColour() const { return scaleColour_; }
  ui::CColorButton* DateColour() const { return dateColour_; }
  ui::CColorButton* ClarityColour() const { return clarityColour_; }
  bool IsModified() const { return modified_; }

 private:
  void EnableDependents();

  MarkerText record_;
  bool astronomy_;
  wxChoice* position_ = nullptr;
  wxChoice* fontSize_ = nullptr;
  wxChoice* background_ = nullptr;
  wxChoice* fontWeight_ = nullptr;
  wxChoice* dateType_ = nullptr;
  wxChoice* scaleSize_ = nullptr;
  wxCheckBox* scaleShown_ = nullptr;
  wxCheckBox* magnification_ = nullptr;
  wxCheckBox* clarity_ = nullptr;
  ui::CColorButton* scaleColour_ = nullptr;
  ui::CColorButton* dateColour_ = nullptr;
  ui::CColorButton* clarityColour_ = nullptr;
  bool modified_ = false;
};

// Writes the text page's record to the store and reports it; false when the store refused.
bool ApplyTextPage(const CMarkerTxtPage& page, MarkerStore& store, const std::function<void(std::uint32_t)>& changed);

class CVideoOverlaySheet : public wxPropertySheetDialog {
 public:
  // `changed` tells the current live window (if any) which record to take.
  CVideoOverlaySheet(wxWindow* parent, MarkerStore& store, bool astronomy,
                     std::function<void(std::uint32_t)> changed);
  // OK and Apply: both records to the store; false (a message shown) when the store refused.
  bool ApplyPages();

  CMarkerTxtPage* TextPage() const { return text_; }
  CMarkerGeoPage* GeoPage() const { return geo_; }

 private:
  MarkerStore& store_;
  std::function<void(std::uint32_t)> changed_;
  CMarkerTxtPage* text_ = nullptr;
  CMarkerGeoPage* geo_ = nullptr;
};

}  // namespace lumavist::capture
