// Rotate (exact quarter turns, or any angle asked in the rotate dialog) and Image Size:
// the routines that resample the view's image and record their own undo entries, the
// choices they keep under the processing key, and the size dialog's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <wx/string.h>

#include "processing/image_commands.h"

namespace lumavist::processing {

// "Quality" under "Rotate": 0 bilinear, 1 bicubic (missing, malformed or negative 0; 2 and
// above 1). "Method" under "ImageScale": 0 automatic .. 4 Lanczos (5 and above 4).
std::int32_t ReadRotateQuality(std::string_view pddllKey);
void WriteRotateQuality(std::string_view pddllKey, std::int32_t quality);
std::int32_t ReadScaleMethod(std::string_view pddllKey);
void WriteScaleMethod(std::string_view pddllKey, std::int32_t method);

struct RotateChoice {
  double angle = 0;
  std::int32_t direction = 1;  // 1 clockwise, -1 counter-clockwise
  std::int32_t quality = 0;
};
// Rotate: 90, 180 and 270 turn exactly ("%s: 90%s"); any other angle asks (`ask` answers
// true for OK) and resamples ("%s: %.2f%s" clockwise or counter-clockwise). One undo entry,
// then the view is re-laid out and reported changed. True when the image was rotated.
bool RunRotateCommand(CommandTarget& target, std::int32_t angle, std::string_view pddllKey,
                      const std::function<bool(RotateChoice&)>& ask);

// The size dialog's state: constrained edits follow each other by the height-per-width
// ratio; OK is enabled when the size differs from the initial one.
class ScaleForm {
 public:
  ScaleForm(std::int32_t width, std::int32_t height, std::int32_t method);
  // A typed width or height (text as typed); with constrain the other side follows.
  void TypeWidth(const wxString& text);
  void TypeHeight(const wxString& text);
  void SetConstrain(bool on);
  void Reset();
  wxString WidthText() const { return width_; }
  wxString HeightText() const { return height_; }
  bool Constrain() const { return constrain_; }
  bool OkEnabled() const { return ok_; }
  std::int32_t method = 0;
  // OK: both sides must be numbers from 1 to 65534. Which field is wrong, if any (0 the
  // height, 1 the width), and the size when both are good.
  struct Verdict {
    std::optional<int> badField;
    std::int32_t width = 0, height = 0;
  };
  Verdict Check() const;

 private:
  void Follow();
  std::int32_t initialWidth_, initialHeight_;
  double ratio_;
  bool constrain_ = true;
  wxString width_, height_;
  bool ok_ = false;
};

// Image Size: the dialog (`ask` true for OK), then the resample with method 0 passed as
// automatic (-1); "%s: %d %s %d". True when the image was resized.
bool RunImageSizeCommand(CommandTarget& target, std::string_view pddllKey, const std::function<bool(ScaleForm&)>& ask);

}  // namespace lumavist::processing
