// The calibration dialog's illustration: a line drawn along a known length on a scale.
// Two pictures, one laid out for simplified Chinese and one for every other language;
// their captions are translated texts drawn over the rendered shapes.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

namespace lumavist::measure {

inline constexpr int kCalibrationPicture = 378;
inline constexpr int kCalibrationPictureHans = 479;
inline constexpr int kCalPicture = 1141;  // the dialog's illustration control

// The picture for a translation language code.
int CalibrationPictureId(const wxString& languageCode);
// The SVG text of a picture (empty for another id); registered as program resources.
std::string_view CalibrationPictureSvg(int id);
void RegisterCalibrationPictures();

// A caption of a picture: its translation key and its place in the picture's own
// coordinates (0..240 by 0..150), anchored at the start, middle or end of the text.
struct PictureCaption {
  std::string key;
  double x = 0;
  double y = 0;  // baseline
  double size = 11;
  enum class Anchor { Start, Middle, End } anchor = Anchor::Start;
};
std::vector<PictureCaption> CalibrationPictureCaptions(int id);

// The picture at width x height on `background` with its captions through `text`; an
// invalid bitmap when the picture cannot be rendered.
wxBitmap RenderCalibrationPicture(int id, int width, int height, const wxColour& background,
                                  const std::function<wxString(std::string_view key)>& text);

}  // namespace lumavist::measure
