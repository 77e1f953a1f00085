// The rules of the main tool bar's combo boxes: zoom entry and display, the unit and
// magnification lists with their selections, the astronomy target and image-type lists.
// Plain logic; the frame puts the results into its combo boxes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "settings/camera_accessories.h"
#include "view/compare_geometry.h"
#include "measure/measurement.h"

namespace lumavist::mainframe {

// The commands the bar shows as combo boxes.
inline constexpr std::int32_t kComboZoom = 30980;
inline constexpr std::int32_t kComboUnit = 30232;
inline constexpr std::int32_t kComboMagnification = 31075;
inline constexpr std::int32_t kComboTarget = 31456;
inline constexpr std::int32_t kComboImageType = 31022;
// The combo boxes of an edition, in bar order.
std::vector<std::int32_t> ToolBarCombos(bool astronomy);

// The texts of the three fit entries ("ids_zoom0".."ids_zoom2").
using FitTexts = std::array<wxString, 3>;

// A zoom the user asked for: a fit mode (-1, -2, -3) or a percentage above 0.
struct ZoomRequest {
  std::int32_t fit = 0;
  double percent = 0;
  friend bool operator==(const ZoomRequest&, const ZoomRequest&) = default;
};
// Reads the zoom box's text: blanks and tabs first; a fit text; else a decimal number,
// blanks or tabs, one optional "%", blanks or tabs. Nothing for anything else or a
// number not above 0.
std::optional<ZoomRequest> ParseZoomText(const wxString& text, const FitTexts& fits);
// The zoom of a percentage in thousandths (percent x 10 to the nearest integer), held to
// the 32-bit range the views take.
std::int32_t ZoomThousandths(double percent);
// The request as a compare window's zoom: fit width, height or both, or the percentage
// (over 1000, in thousandths).
view::CompareZoomCommand CompareZoomOf(const ZoomRequest& request);
// "150%" when numerator x 100 / denominator divides evenly, else one decimal ("33.3%");
// empty for a zero denominator.
wxString ZoomPercentText(std::uint64_t numerator, std::uint64_t denominator);
// The zoom box's list: the twelve percentages, then the fit texts.
std::vector<wxString> ZoomItems(const FitTexts& fits);

// Unit box: the pixel's name, then each defined unit 1-23 (the scan stops at the first
// undefined one), "name (abbreviation)" unless both are equal.
std::vector<wxString> UnitItems(const measure::LengthUnitTable& units);

// Magnification box: the objectives' names when the list is in use, each named entry
// (the scan stops at the first empty name), then `naText`.
struct MagnificationItems {
  std::vector<wxString> items;
  std::int32_t objectives = 0;  // N: objectives listed first
  std::int32_t named = 0;       // M: named entries after them
};
MagnificationItems BuildMagnificationItems(const settings::NoseList& noses,
                                           const measure::MagnificationTable& table, const wxString& naText);
// The item to select: the current objective when the list is in use and it is valid;
// else N + M ("NA") when uncalibrated, else N + the current magnification.
std::int32_t SelectCurrentMagnification(const settings::NoseList& noses, const measure::MagnificationTable& table,
                                        const MagnificationItems& list);
// The user chose item `index`: what becomes current.
struct MagnificationChoice {
  std::optional<std::int32_t> objective;  // set when an objective was chosen
  std::int32_t magnification = -1;        // else the magnification index, -1 for none
};
MagnificationChoice ChooseMagnification(std::int32_t index, const settings::NoseList& noses,
                                        const measure::MagnificationTable& table);

// The unit that goes with the current magnification: the last defined unit 1-23 whose
// abbreviation is the current entry's unit text. Nothing while an objective of the list
// is current (objectives carry no unit text), for no or an unnamed current entry, or
// when no unit matches.
std::optional<std::int32_t> MagnificationUnit(const settings::NoseList& noses,
                                              const measure::MagnificationTable& table,
                                              const measure::LengthUnitTable& units);
// Image-type box: the item whose text equals the stored one, else 0.
std::int32_t ImageTypeSelection(const wxString& stored, const std::vector<wxString>& items);
// Target box: the current target's item, or the last ("NA") item when it is "NA" or not
// listed.
std::int32_t TargetSelection(const wxString& current, const std::vector<wxString>& items);
// The target an index of the box names: a listed name, else "NA" (the last item, none).
wxString TargetOfSelection(std::int32_t index, const std::vector<wxString>& targets);

}  // namespace lumavist::mainframe
