// The correction groups' rules (dark field, flat field, fixed-pattern noise): each kind's
// option, profile section and files, the state word's fields, what the Enable box shows,
// the progress text, the frame count, and the import failure texts. Free of windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <wx/string.h>

#include "platform/wintypes.h"

namespace lumavist::camerapane {

enum class CorrectionKind { Dark, Flat, FixedPattern };

struct CorrectionInfo {
  std::string_view templateName;
  int enableId;
  int captureId;
  std::string_view profileSection;  // value "Num"
  std::uint32_t option;             // the camera-library state and count option
  std::string_view libraryFilter;   // "DFC Files|*.dfc"
  std::string_view libraryExtension;
  std::string_view engineFilter;    // empty: the engine has none of this kind
  std::string_view engineExtension;
};
const CorrectionInfo& Correction(CorrectionKind kind);

// Frames the next capture averages: bits 16-23 of a "set count" write, ORed with 0xFF000000.
constexpr std::uint32_t kCorrectionCountMark = 0xFF000000u;
constexpr std::int32_t kDefaultCorrectionCount = 5;

struct CorrectionState {
  std::uint32_t state = 0;  // 0 no data, 1 on, 2 off, others unknown
  std::uint32_t done = 0;   // frames captured in the running capture
  std::uint32_t total = 0;  // frames to capture; 0 when none runs
};
constexpr CorrectionState DecodeCorrectionWord(std::uint32_t word) {
  return {word & 0xFFu, (word >> 8) & 0xFFu, (word >> 16) & 0xFFu};
}

// What the Enable box and Export show for a state; none leaves them as they are.
struct EnableShown {
  bool checked = false;
  bool enabled = false;
  friend bool operator==(const EnableShown&, const EnableShown&) = default;
};
std::optional<EnableShown> EnableForState(std::uint32_t state);
// "done / total" while a capture runs, else empty.
wxString CorrectionProgressText(const CorrectionState& s);

// The frame count of the edit: an unsigned number, 0 or empty giving 1, above 99 giving 99.
std::int32_t ClampCorrectionCount(const wxString& text);
// The profile's count: 0 (or less) becomes 1, above 99 becomes 99.
std::int32_t ClampStoredCorrectionCount(std::int32_t stored);

// The text key of a failed import (E_INVALIDARG: a file for another camera, size or depth);
// none when it succeeded (a positive answer replaced the data and counts as success).
std::optional<std::string_view> ImportFailureKey(HRESULT hr);

}  // namespace lumavist::camerapane
