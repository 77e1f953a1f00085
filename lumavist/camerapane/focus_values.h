// The arithmetic of the focus groups, apart from their windows: the repeat rate of their
// held buttons, focus distances and positions, the zoom factor's text, the entries typed
// into their value dialogs, and the lens description of a camera with an electronic lens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

struct VondraLensInfo;

namespace lumavist::camerapane {

// ---- held buttons -------------------------------------------------------------------------------

// The interval of a held button's repetition after the first: the keyboard repeat speed (0 to
// 31, slowest to fastest) as 10000 / (speed x 10 + 25) ms; 250 ms when the speed is unknown.
inline constexpr std::uint32_t kRepeatFallbackMs = 250;
std::uint32_t RepeatIntervalMs(std::optional<int> keyboardSpeed);

// ---- focus distance and position ---------------------------------------------------------------

// The distance of focus position `position` of a lens calibrated from `nearUm` (at the lowest
// position) to `farUm` (at the highest), in micrometres: near + (far - near) x position /
// (highest - lowest), the position itself and not its offset from the lowest; below 5 um in
// magnitude it is 0. None without a range (highest not above lowest).
std::optional<double> FocusDistanceUm(std::int32_t position, std::int32_t lowest, std::int32_t highest,
                                      std::int32_t nearUm, std::int32_t farUm);
// "%.2fmm" of a distance in micrometres.
std::string MillimetreText(double um);
// The distance at position `v` as the distance entry starts it: near at or below the
// lowest, far at or above the highest, else near + MulDiv(v - lowest, far - near, highest - lowest).
std::int32_t DistanceOfPosition(std::int32_t v, std::int32_t lowest, std::int32_t highest, std::int32_t nearUm,
                                std::int32_t farUm);
// The position of a typed distance: the lowest at or below near, the highest at or above far,
// else lowest + MulDiv(d - near, highest - lowest, far - near).
std::int32_t PositionOfDistance(std::int32_t d, std::int32_t lowest, std::int32_t highest, std::int32_t nearUm,
                                std::int32_t farUm);
// "%d.%dX" of a zoom factor in tenths (15 is "1.5X").
std::string ZoomFactorText(std::int32_t tenths);

// ---- typed entries ----------------------------------------------------------------------------------

// What an entry dialog makes of its text: the accepted value, or the key of its refusal
// ("ids_inputv" trailing characters, "ids_outofrange", "ids_integerinvalid").
struct FocusEntry {
  std::optional<std::int32_t> value;
  const char* refusal = nullptr;
};
// A decimal number (blanks around it allowed; empty is 0) times `scale`, truncated toward
// zero, within [minimum, maximum]: the distance entry (scale 1000, millimetres to
// micrometres) and the zoom entry (scale 10, tenths).
FocusEntry ParseScaledEntry(std::string_view text, int scale, std::int32_t minimum, std::int32_t maximum);
// A signed integer within [minimum, maximum] (the position entry).
FocusEntry ParsePositionEntry(std::string_view text, std::int32_t minimum, std::int32_t maximum);

// ---- lens description ---------------------------------------------------------------------------

// The F-numbers of the aperture indexes 0 to 29, in third stops.
inline constexpr std::size_t kFNumberCount = 30;
extern const std::array<const char*, kFNumberCount> kFNumbers;

// The lens description of the 48-byte record, field by field.
struct LensDescription {
  std::uint16_t id = 0;
  std::uint8_t switchFlags = 0;  // exactly 0x80: manual focus at the lens (MF)
  std::uint16_t efl = 0;         // mm
  std::int16_t highest = 0, position = 0, lowest = 0;
  std::uint8_t highIndex = 0, lowIndex = 0, aperture = 0;  // aperture counted from the lowest index
  std::uint32_t steps = 0;
  const char* const* names = nullptr;  // steps names from the lowest index
  const char* name = nullptr;
  bool ManualFocus() const { return switchFlags == 0x80; }
  // The F-number of step i, or null outside [0, steps).
  const char* StepName(std::int64_t i) const;
  bool SameApertureNames(const LensDescription& o) const {
    return !names || (o.names && o.steps == steps && o.names[0] == names[0]);
  }
};
// The record as the camera library hands it out (its byte offsets: id 0, switch 3, EFL 6,
// highest 10, position 12, lowest 14, highest index 21, lowest index 22, aperture 23, steps
// 28, names 32, name 40).
LensDescription LensFromRecord(const VondraLensInfo& record);

// The reads that describe the lens of a network camera (its parameters) or of a his-family
// camera (its properties).
struct LensReadIds {
  std::int32_t id, lensSwitch, efl, highest, position, aperture, apertureCurrent;  // apertureCurrent -1: packed in aperture
};
inline constexpr LensReadIds kNetworkLensIds = {46, 47, 43, 45, 25, 44, -1};
inline constexpr LensReadIds kHisLensIds = {60, 61, 55, 59, 58, 56, 57};
using LensRead = std::function<HRESULT(std::int32_t id, std::int32_t* value)>;
// Fills `out` from the reads in order (each value preset to 0): the first failing read ends
// it with its result; a lens without aperture names or steps is refused with E_INVALIDARG.
// `lensName` names the lens of an id (null: unnamed).
HRESULT ReadLensDescription(const LensReadIds& ids, const LensRead& read,
                            const std::function<const char*(int)>& lensName, LensDescription& out);

}  // namespace lumavist::camerapane
