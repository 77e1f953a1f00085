/*
 * Holds the rules that turn the tool bar's combo box texts and indexes into zoom requests, list
 * items and selections. Nothing here keeps state: callers pass in the settings tables and get
 * plain values back. Typed zoom text becomes a ZoomRequest in ParseZoomText, which CompareZoomOf
 * turns into a view command. The magnification functions share one index layout, objectives, then
 * named entries, then the "NA" item, so a change to the layout must be made in building, selecting
 * and choosing together.
 */
#include "mainframe/toolbar_combos.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "settings/calibration.h"

namespace lumavist::mainframe {
namespace {

bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::int32_t> ToolBarCombos(bool astronomy) {
  if (astronomy) return {kComboTarget, kComboImageType, kComboZoom};
  return {kComboUnit, kComboMagnification, kComboZoom};
}

std::optional<ZoomRequest> ParseZoomText(const wxString& text, const FitTexts& fits) {
  std::size_t at = 0;
  while (at < text.length() && IsBlank(text[at])) ++at;
  // Only leading blanks are dropped here, so a fit text matches only when nothing follows it, not
  // even a blank.
  const wxString rest = text.Mid(at);
  if (rest.empty()) return std::nullopt;
  // The place in the list gives the fit mode: the first text gives -1, the second -2, the third
  // -3.
  for (std::int32_t i = 0; i < 3; ++i)
    if (!fits[i].empty() && rest == fits[i]) return ZoomRequest{-1 - i, 0};
  // Only digits and one decimal point: no signs, exponents or hexadecimal.
  std::size_t end = 0;
  bool point = false, digits = false;
  // The scan stops at the first character that cannot belong to the number. For "1.2.3" that is
  // the second point, for "1e5" the "e"; what is left then fails the tail check below.
  for (; end < rest.length(); ++end) {
    const wxUniChar c = rest[end];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !point) point = true;
    else break;
  }
  // Turns away a lone "."; ".5" and "5." have a digit and go on to the conversion.
  if (!digits) return std::nullopt;
  double value = 0;
  // ToCDouble reads in the C locale, so the point is the decimal sign whatever the user's
  // language.
  if (!rest.Left(end).ToCDouble(&value)) return std::nullopt;
  std::size_t tail = end;
  while (tail < rest.length() && IsBlank(rest[tail])) ++tail;
  if (tail < rest.length() && rest[tail] == '%') ++tail;
  while (tail < rest.length() && IsBlank(rest[tail])) ++tail;
  // Any text left after the optional "%" refuses the whole entry, as in "50%x". Writing !(value >
  // 0) rather than value <= 0 would also catch a NaN.
  if (tail != rest.length() || !(value > 0) || !std::isfinite(value)) return std::nullopt;
  return ZoomRequest{0, value};
}

// 33.3 gives 333 and 12.34 gives 123. A percentage below 0.05 rounds to 0, so a positive request
// can still end as a zero zoom.
std::int32_t ZoomThousandths(double percent) {
  const double scaled = std::round(percent * 10.0);
  if (!(scaled > 0)) return 0;
  // Tested before the cast, because converting a double outside the target's range is undefined
  // behaviour.
  if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(scaled);
}

view::CompareZoomCommand CompareZoomOf(const ZoomRequest& request) {
  view::CompareZoomCommand c;
  switch (request.fit) {
    case -1: c.fit = view::CompareFit::Width; break;
    case -2: c.fit = view::CompareFit::Height; break;
    case -3: c.fit = view::CompareFit::Both; break;
    // 150 percent becomes 1500/1000. Any fit value other than -1, -2 and -3 also lands here and
    // uses the percentage.
    default: c.zoom = view::ZoomFraction{ZoomThousandths(request.percent), 1000}; break;
  }
  return c;
}

wxString ZoomPercentText(std::uint64_t numerator, std::uint64_t denominator) {
  if (denominator == 0) return {};
  // Exact in 128 bits, so a large numerator cannot wrap.
  const unsigned __int128 hundred = static_cast<unsigned __int128>(numerator) * 100u;
  const unsigned __int128 whole = hundred / denominator;
  // 3/2 gives 300/2 = 150 without remainder, hence "150%"; 1/3 leaves a remainder and shows
  // "33.3%". A whole result too large for 64 bits also takes the floating-point path below.
  if (hundred % denominator == 0 && whole <= std::numeric_limits<unsigned long long>::max())
    return wxString::FromAscii((std::to_string(static_cast<unsigned long long>(whole)) + "%").c_str());
  return wxString::Format("%.1f%%", static_cast<double>(numerator) * 100.0 / static_cast<double>(denominator));
}

std::vector<wxString> ZoomItems(const FitTexts& fits) {
  std::vector<wxString> items = {"10%", "20%", "25%", "33%",  "50%",  "67%",
                                 "75%", "100%", "150%", "200%", "300%", "400%"};
  items.insert(items.end(), fits.begin(), fits.end());
  return items;
}

std::vector<wxString> UnitItems(const measure::LengthUnitTable& units) {
  // Item 0 is added without a check, so the table must have at least one unit.
  std::vector<wxString> items = {units.units[0].name};
  // Stopping at the first undefined unit, rather than skipping it, keeps each item's index equal
  // to its unit's index in the table.
  for (std::size_t i = 1; i < units.units.size() && units.units[i].defined; ++i) {
    const measure::LengthUnit& u = units.units[i];
    items.push_back(u.name == u.abbreviation ? u.name : wxString::Format("%s (%s)", u.name, u.abbreviation));
  }
  return items;
}

MagnificationItems BuildMagnificationItems(const settings::NoseList& noses,
                                           const measure::MagnificationTable& table, const wxString& naText) {
  MagnificationItems list;
  // With the list not in use, objectives stays 0 and the named entries start at index 0. With 4
  // objectives and 2 named entries, items 0-3 are objectives, 4-5 entries and 6 is "NA".
  if (noses.InUse()) {
    for (const settings::ObjectiveEntry& objective : noses.objectives) list.items.push_back(objective.name);
    list.objectives = static_cast<std::int32_t>(noses.objectives.size());
  }
  for (const settings::MagnificationEntry& entry : table.entries) {
    if (entry.name.empty()) break;
    list.items.push_back(entry.name);
    ++list.named;
  }
  list.items.push_back(naText);
  return list;
}

std::int32_t SelectCurrentMagnification(const settings::NoseList& noses, const measure::MagnificationTable& table,
                                        const MagnificationItems& list) {
  if (noses.InUse() && !noses.objectives.empty() && noses.current >= 0 &&
      noses.current < static_cast<std::int32_t>(noses.objectives.size()))
    return noses.current;
  const bool uncalibrated = settings::CurrentCalibrationScale(noses.View(), table.View()) == 0;
  // An entry after the first unnamed one is not in the list, so it falls back to "NA" as well. A
  // scale of 0 counts as uncalibrated.
  if (uncalibrated || table.current < 0 || table.current >= list.named) return list.objectives + list.named;
  return list.objectives + table.current;
}

std::optional<std::int32_t> MagnificationUnit(const settings::NoseList& noses,
                                              const measure::MagnificationTable& table,
                                              const measure::LengthUnitTable& units) {
  if (noses.InUse() && noses.current >= 0 && noses.current < static_cast<std::int32_t>(noses.objectives.size()))
    return std::nullopt;
  if (table.current < 0 || table.current >= static_cast<std::int32_t>(table.entries.size())) return std::nullopt;
  const settings::MagnificationEntry& entry = table.entries[static_cast<std::size_t>(table.current)];
  if (entry.name.empty() || entry.unit.empty()) return std::nullopt;
  std::optional<std::int32_t> found;
  // No break after a match: if units 3 and 7 share the abbreviation, the result is 7. Undefined
  // units are skipped here, while UnitItems stops at the first.
  for (std::size_t k = 1; k < units.units.size(); ++k)
    if (units.units[k].defined && units.units[k].abbreviation == entry.unit) found = static_cast<std::int32_t>(k);
  return found;
}

MagnificationChoice ChooseMagnification(std::int32_t index, const settings::NoseList& noses,
                                        const measure::MagnificationTable& table) {
  MagnificationChoice choice;
  if (noses.InUse()) {
    const auto count = static_cast<std::int32_t>(noses.objectives.size());
    if (index >= 0 && index < count) {
      choice.objective = index;
      return choice;
    }
    // Moves the index from the box to the table: with 4 objectives, item 5 becomes entry 1.
    index -= count;
  }
  // The "NA" item lands either on the first unnamed entry or just past the table's end; both leave
  // the magnification at -1.
  if (index >= 0 && index < static_cast<std::int32_t>(table.entries.size()) &&
      !table.entries[static_cast<std::size_t>(index)].name.empty())
    choice.magnification = index;
  return choice;
}

std::int32_t ImageTypeSelection(const wxString& stored, const std::vector<wxString>& items) {
  // Among equal texts the first one wins.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == stored) return static_cast<std::int32_t>(i);
  return 0;
}

std::int32_t TargetSelection(const wxString& current, const std::vector<wxString>& items) {
  if (items.empty()) return -1;
  // The loop leaves out the last item, which is the fallback returned below; an empty list has no
  // fallback and gives -1.
  if (current != "NA")
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
      if (items[i] == current) return static_cast<std::int32_t>(i);
  return static_cast<std::int32_t>(items.size()) - 1;
}

wxString TargetOfSelection(std::int32_t index, const std::vector<wxString>& targets) {
  if (index < 0 || index >= static_cast<std::int32_t>(targets.size())) return "NA";
  return targets[static_cast<std::size_t>(index)];
}

}  // namespace lumavist::mainframe
