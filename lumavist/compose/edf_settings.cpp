/*
 * Reads and writes the focus-stacking choices in a settings profile, maps rotation slider
 * positions to angles and back, and keeps the user's choice of images. Numbers are clamped or
 * range-checked as they are read, so a stored value outside its range does not reach the wizard.
 * Pyramid values are clamped on the way out as well. ImageChoice stores indices into its offered
 * list, so the order can change without moving an image.
 */
#include "compose/edf_settings.h"

#include <algorithm>

#include "settings/profile.h"

namespace lumavist::compose::edf {

namespace {

constexpr PyramidValues kPyramidStored{107, 125, 93};
constexpr PyramidValues kWeightedDefaults{110, 150, 90};

// Methods other than 0 share the suffix 1: method 0 uses Brightness0, method 1 uses Brightness1.
wxString PyramidKey(const char* name, std::int32_t method) {
  return wxString::Format("%s%d", name, method == 0 ? 0 : 1);
}

}  // namespace

std::int32_t ReadMethod(const settings::Profile& profile) {
  return std::clamp(profile.GetInt("Edf", "Method", 0), 0, 2);
}

void WriteMethod(const settings::Profile& profile, std::int32_t method) {
  profile.WriteInt("Edf", "Method", static_cast<std::uint32_t>(method));
}


PyramidValues ClampPyramid(PyramidValues values) {
  for (std::int32_t& v : values) v = std::clamp(v, kPyramidMin, kPyramidMax);
  return values;
}

// Both methods fall back to 107, 125, 93 when nothing is stored; the 110, 150, 90 of method 1 come
// only from PyramidDefaults.
PyramidValues ReadPyramid(const settings::Profile& profile, std::int32_t method) {
  return ClampPyramid({profile.GetInt("EdfPyd", PyramidKey("Brightness", method), kPyramidStored[0]),
                       profile.GetInt("EdfPyd", PyramidKey("Foreground", method), kPyramidStored[1]),
                       profile.GetInt("EdfPyd", PyramidKey("Background", method), kPyramidStored[2])});
}

void WritePyramid(const settings::Profile& profile, std::int32_t method, const PyramidValues& values) {
  // Clamping comes before the unsigned casts, so a negative value is stored as 10 and cannot wrap
  // to a huge number.
  const PyramidValues v = ClampPyramid(values);
  profile.WriteInt("EdfPyd", PyramidKey("Brightness", method), static_cast<std::uint32_t>(v[0]));
  profile.WriteInt("EdfPyd", PyramidKey("Foreground", method), static_cast<std::uint32_t>(v[1]));
  profile.WriteInt("EdfPyd", PyramidKey("Background", method), static_cast<std::uint32_t>(v[2]));
}

PyramidValues PyramidDefaults(std::int32_t method) { return method == 1 ? kWeightedDefaults : kPyramidStored; }

// Two integer lines that meet at 1.0 degree: position 101 gives (909 + 91) / 100 = 10, and
// position 201 gives (1809 - 809) / 10 = 100.
std::int32_t AngleFromPosition(std::int32_t p) { return p <= 101 ? (9 * p + 91) / 100 : (9 * p - 809) / 10; }

std::int32_t PositionFromAngle(std::int32_t a) { return a <= 10 ? (100 * a - 91) / 9 : (10 * a - 100) / 9 + 101; }

wxString AngleText(std::int32_t angle, const wxString& degreeSign) {
  // Written by hand: the locale's decimal separator must not change the text.
  return wxString::Format("%d.%d", angle / 10, angle % 10) + degreeSign;
}

Registration ReadRegistration(const settings::Profile& profile) {
  return static_cast<Registration>(std::clamp(profile.GetInt("EdfAlign", "AutoAlign", 0), 0, 2));
}

std::int32_t ReadMaxAngle(const settings::Profile& profile) {
  const std::int32_t p = profile.GetInt("EdfAlign", "MaxAngleP", kAnglePositionDefault);
  if (p < kAnglePositionMin || p > kAnglePositionMax) return kAngleFallback;
  return AngleFromPosition(p);
}

void FinishAlignment(const settings::Profile& profile, Registration mode, std::int32_t position, Params& params) {
  profile.WriteInt("EdfAlign", "AutoAlign", static_cast<std::uint32_t>(mode));
  if (mode != Registration::ShiftScaleRotation) return;
  const bool inRange = position >= kAnglePositionMin && position <= kAnglePositionMax;
  std::int32_t angle = inRange ? AngleFromPosition(position) : kAngleFallback;
  if (angle < 1 || angle > 100) angle = kAngleFallback;
  params[5] = angle;
  profile.WriteInt("EdfAlign", "MaxAngleP", static_cast<std::uint32_t>(inRange ? position : kAnglePositionDefault));
}

bool ReadAutoReference(const settings::Profile& profile) { return profile.GetInt("Edf", "AutoRef", 1) != 0; }

void WriteAutoReference(const settings::Profile& profile, bool automatic) {
  profile.WriteInt("Edf", "AutoRef", automatic ? 1 : 0);
}

std::optional<std::size_t> ImageChoice::Add(const std::vector<std::size_t>& lines) {
  for (std::size_t line : lines) {
    if (line >= offered_.size()) continue;
    const OfferedImage& image = offered_[line];
    if (chosen_.empty()) {
      chosen_.push_back(line);
      continue;
    }
    const OfferedImage& first = offered_[chosen_.front()];
    if (image.width != first.width || image.height != first.height) return line;
    // Identity decides, not the line, so an image offered on two lines is still chosen once.
    const bool taken = std::any_of(chosen_.begin(), chosen_.end(),
                                   [&](std::size_t c) { return offered_[c].identity == image.identity; });
    if (!taken) chosen_.push_back(line);
  }
  return std::nullopt;
}

void ImageChoice::Remove(std::vector<std::size_t> positions) {
  // The last first, so the earlier positions stay where they were.
  std::sort(positions.begin(), positions.end());
  // A repeated position would otherwise erase a neighbour too: {1, 1} on three entries would take
  // the second and then the third.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  for (std::size_t k = positions.size(); k-- > 0;)
    if (positions[k] < chosen_.size()) chosen_.erase(chosen_.begin() + static_cast<std::ptrdiff_t>(positions[k]));
}

// Looks at all offered images, chosen or not, and compares exactly; an empty list also gives 0.
double ImageChoice::SharedResolution() const {
  if (offered_.empty()) return 0;
  const double first = offered_.front().resolution;
  for (const OfferedImage& image : offered_)
    if (image.resolution != first) return 0;
  return first;
}

}  // namespace lumavist::compose::edf
