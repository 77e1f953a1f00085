// Region-of-interest arguments and hardware binning choices of the camera object, as
// pure rules over plain values so that they can be checked without a device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/roi_rect.h"
#include "platform/wintypes.h"

namespace vondra {

class BaseImpl;

// Checks a caller's region (left, top, width, height in binned pixels): every value
// even, width and height both zero or both set, and a set region at least 8 x 8 and
// inside the binned frame (compared without wrap-around). S_OK or E_INVALIDARG.
HRESULT CheckRoiArguments(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                          std::uint32_t binnedWidth, std::uint32_t binnedHeight);
// The rectangle a checked region is kept as: all zero for the full frame (all zero, or
// the whole binned frame), otherwise right and bottom exclusive; upside-down frames count
// rows from the bottom.
RoiRect RoiFromCaller(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                      std::uint32_t binnedWidth, std::uint32_t binnedHeight, bool upsideDown);

// One region of a multi-region request: non-empty and inside the binned frame.
bool RegionFits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t binnedWidth,
                std::uint32_t binnedHeight);

// Texts of the device's binning lists. A value carries the horizontal factor in its low
// byte and the vertical one in the next (0 reads as 1) and reads "HxV". A method is a
// short name packed low byte first when every byte up to the first zero is printable,
// otherwise its decimal number.
std::string BinValueText(std::uint32_t value);
std::string BinMethodText(std::uint32_t method);
std::vector<std::string> BinValueTexts(const std::vector<std::uint32_t>& values);
std::vector<std::string> BinMethodTexts(const std::vector<std::uint32_t>& methods);
// The horizontal and vertical factors of a value text ("%hhux%hhu"); false when it does
// not read as two factors of at least 1.
bool ParseBinValue(const char* text, std::uint8_t& horizontal, std::uint8_t& vertical);
// The index a caller's text selects: null keeps `current`, an empty text is entry 0,
// anything else the entry equal to it; -1 when no entry is.
int PickBinIndex(const std::vector<std::string>& list, const char* text, int current);
// Rebuilds a started camera's stream for a new region (stop step, correction data of the
// old size discarded, start step without restarting the sensor). A failed restart is
// logged and returned: the region is kept, but no frames flow until the camera is
// stopped and started again.
HRESULT RestartStreamForRegion(BaseImpl& camera);
// A stable pointer to a binning text (the device's lists are rebuilt on every call; the
// caller keeps the pointer).
const char* InternBinText(const std::string& text);

}  // namespace vondra
