/*
 * Answers the correction dialogs' questions from constants and plain conversions. Correction looks
 * up the fixed row of a kind, and the other functions turn a state, capture counters, a frame
 * count or an import result into what is shown or stored. A typed count is parsed first and then
 * takes the same clamp as a stored one.
 */
#include "camerapane/correction_rules.h"

#include <array>

#include "vondra/options.h"

namespace lumavist::camerapane {

const CorrectionInfo& Correction(CorrectionKind kind) {
  // The rows stand in the order of the CorrectionKind enumerators, because the kind is used
  // unchecked as the index; a new kind needs its row at the matching place.
  static const std::array<CorrectionInfo, 3> kInfo = {{
      {"IDD_CAMERADFC", 1450, 1092, "CameraDfc", VONDRA_OPTION_DFC, "DFC Files|*.dfc", ".dfc", "Bitmap Files|*.bmp",
       ".bmp"},
      {"IDD_CAMERAFFC", 1494, 1570, "CameraFfc", VONDRA_OPTION_FFC, "FFC Files|*.ffc", ".ffc", "FFC Files|*.ffc",
       ".ffc"},
      {"IDD_CAMERAFPNC", 1745, 1092, "CameraFpnc", VONDRA_OPTION_FPNC, "FPNC Files|*.fpnc", ".fpnc", "", ""},
  }};
  return kInfo[static_cast<std::size_t>(kind)];
}

std::optional<EnableShown> EnableForState(std::uint32_t state) {
  switch (state) {
    case 0: return EnableShown{false, false};
    case 1: return EnableShown{true, true};
    case 2: return EnableShown{false, true};
    default: return std::nullopt;
  }
}

wxString CorrectionProgressText(const CorrectionState& s) {
  if (s.total == 0) return {};
  return wxString::Format("%u / %u", s.done, s.total);
}

std::int32_t ClampStoredCorrectionCount(std::int32_t stored) {
  if (stored <= 0) return 1;
  return stored > 99 ? 99 : stored;
}

std::int32_t ClampCorrectionCount(const wxString& text) {
  // Leading digits as an unsigned number (the edit takes digits only); saturates early.
  std::uint64_t v = 0;
  for (wxUniChar c : text.Strip(wxString::both)) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c.GetValue() - '0');
    if (v > 99) break;
  }
  // "12a" stops at the letter and gives 12; "250" leaves the loop at 250, is cut to 100 and comes
  // back as 99. The cut keeps the cast within range.
  return ClampStoredCorrectionCount(static_cast<std::int32_t>(v > 99 ? 100 : v));
}

std::optional<std::string_view> ImportFailureKey(HRESULT hr) {
  if (hr >= 0) return std::nullopt;
  return hr == E_INVALIDARG ? std::string_view("ids_dfcimportmis") : std::string_view("ids_dfcimportfail");
}

}  // namespace lumavist::camerapane
