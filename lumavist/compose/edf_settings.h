// What the focus-stacking wizard reads and stores: the method, the three pyramid values of
// each pyramid method, the registration and its rotation limit, the automatic reference;
// the rotation slider's two-speed scale; and the choice and order of open images. Plain
// logic: the wizard's pages are thin over it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "compose/edf_job.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::compose::edf {

// "Edf"/"Method", clamped to 0..2 (a stored 5 reads as 2, -1 as 0).
std::int32_t ReadMethod(const settings::Profile& profile);
void WriteMethod(const settings::Profile& profile, std::int32_t method);

// The pyramid page's three sliders: detail, total brightness, background brightness.
using PyramidValues = std::array<std::int32_t, 3>;
inline constexpr std::int32_t kPyramidMin = 10, kPyramidMax = 240;
// "EdfPyd" "Brightness<m>", "Foreground<m>", "Background<m>" (m 0 for method 0, else 1),
// each clamped to 10..240, defaults 107, 125, 93.
PyramidValues ReadPyramid(const settings::Profile& profile, std::int32_t method);
void WritePyramid(const settings::Profile& profile, std::int32_t method, const PyramidValues& values);
// The Defaults button: 110, 150, 90 for method 1, else 107, 125, 93.
PyramidValues PyramidDefaults(std::int32_t method);
PyramidValues ClampPyramid(PyramidValues values);

// The rotation slider: positions 1..201, angles in tenths of a degree. The first half
// covers 0.1 to 1.0 degree, the second 1.0 to 10.0.
inline constexpr std::int32_t kAnglePositionMin = 1, kAnglePositionMax = 201, kAnglePositionDefault = 101;
inline constexpr std::int32_t kAngleFallback = 10;  // 1.0 degree
std::int32_t AngleFromPosition(std::int32_t position);
std::int32_t PositionFromAngle(std::int32_t angle);
// The value text: one decimal and the degree sign's text.
wxString AngleText(std::int32_t angle, const wxString& degreeSign);

// "EdfAlign": "AutoAlign" (0..2, clamped) and "MaxAngleP" (a position; one outside 1..201
// reads as 1.0 degree).
Registration ReadRegistration(const settings::Profile& profile);
std::int32_t ReadMaxAngle(const settings::Profile& profile);
// Finish of the alignment page: the mode stored; with rotation the angle of `position` goes
// into parameter 6 (10 when the position is out of range) and the position is stored (101
// when out of range). Other modes leave "MaxAngleP" and parameter 6 alone.
void FinishAlignment(const settings::Profile& profile, Registration mode, std::int32_t position, Params& params);

// "Edf"/"AutoRef", default 1.
bool ReadAutoReference(const settings::Profile& profile);
void WriteAutoReference(const settings::Profile& profile, bool automatic);

// One open 24-bit image offered to the selection page.
struct OfferedImage {
  wxString title;
  const std::uint8_t* pixels = nullptr;  // bottom-up 24-bit rows
  std::int32_t width = 0;
  std::int32_t height = 0;
  double resolution = 0;  // pixels per metre
  const void* identity = nullptr;  // the image itself: one image is chosen once
  std::array<std::uint8_t, 40> header{};  // its bitmap information header
};

// The choice and order of the open images. Lines are indices into the offered list.
class ImageChoice {
 public:
  explicit ImageChoice(std::vector<OfferedImage> offered) : offered_(std::move(offered)) {}
  const std::vector<OfferedImage>& Offered() const { return offered_; }
  const std::vector<std::size_t>& Chosen() const { return chosen_; }
  // Adds the lines in order. The first line starts the choice when it is empty; a line of
  // another size than the first chosen stops the adding there (its index is returned, the
  // lines before it stay); an image already chosen is skipped.
  std::optional<std::size_t> Add(const std::vector<std::size_t>& lines);
  // Removes chosen positions (any order).
  void Remove(std::vector<std::size_t> positions);
  void Clear() { chosen_.clear(); }
  // At least two images chosen: the wizard may go on.
  bool Enough() const { return chosen_.size() >= 2; }
  // The resolution every offered image shares, 0 when they differ.
  double SharedResolution() const;

 private:
  std::vector<OfferedImage> offered_;
  std::vector<std::size_t> chosen_;
};

}  // namespace lumavist::compose::edf
