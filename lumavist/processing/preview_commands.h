// The previewing adjustment commands (Color, HMS, Brightness/Contrast, Gamma, Range and
// Binary) as data: their sliders, kernels and undo names; and the session a dialog drives.
// Every preview starts from the committed image, so moving a slider back gives the
// committed image again; Cancel puts it back, OK applies the final values once more.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "image/packed_dib.h"
#include "processing/image_commands.h"

namespace lumavist::processing {

struct SliderSpec {
  const char* label = "";
  std::int32_t min = 0, max = 0, start = 0, tick = 10;
  // The value text: "%d" of the value, or "%.1f" of value / 10 when `tenths`.
  bool tenths = false;
};
// A colour model of the colour dialog: its radio button and its three sliders.
struct ModelSpec {
  const char* button = "";
  std::vector<SliderSpec> sliders;
};

using PreviewValues = std::vector<std::int32_t>;
// The percent done of a long operation; false stops it.
using ProgressFn = std::function<bool(std::int32_t percent)>;

struct PreviewSpec {
  std::int32_t id = 0;
  const char* caption = "";
  std::vector<ModelSpec> models;  // one model for the dialogs without a model choice
  // The kernel on the image with the model and the slider values; false when it changed nothing.
  std::function<bool(image::PackedDib&, std::int32_t model, const PreviewValues&)> kernel;
  std::function<wxString(std::int32_t model, const PreviewValues&)> undoName;
  // Best Fit: the values the image suggests (empty: the dialog has no Best Fit button).
  std::function<PreviewValues(const image::PackedDib&)> bestFit;
  // Invert: a preview of the inverted committed image that leaves the values as they are.
  std::function<bool(image::PackedDib&)> invert;
  bool redrawOnlyOnChange = false;  // Gamma: a kernel that did nothing does not redraw
  bool ownCopy = false;             // restores from its own copy of the image, not the history
  bool okAtStart = false;           // OK is enabled before the first change
  bool bestFitAtOpen = false;       // the dialog opens on the Best Fit values, previewed
  bool previewAtOpen = false;       // the start values are previewed as the dialog opens
  int previewAfterMs = 0;           // or this long after it opened, unless a change came first
  bool defaultsButton = false;      // a Defaults button puts the start values back, previewed
  const char* modelCaption = "Color Modules";
  // An operation of the processing library instead of `kernel`: its HRESULT-style result,
  // negative on failure (reported through the target's `failed`).
  std::function<std::int32_t(image::PackedDib&, std::int32_t model, const PreviewValues&)> operation;
  // As `operation`, for one slow enough to tell its progress (and be stopped) on large images.
  std::function<std::int32_t(image::PackedDib&, std::int32_t model, const PreviewValues&, const ProgressFn&)>
      longOperation;
};

// The spec of a previewing command; null for other ids.
const PreviewSpec* FindPreviewSpec(std::int32_t id);

// What the dialog previews on: the view's image, how the committed image comes back, and
// the redraw of the view.
struct PreviewTarget {
  image::PackedDib* image = nullptr;
  std::function<bool()> restore{};
  std::function<void()> redraw{};
  std::function<void(std::int32_t result)> failed{};  // a library operation failed
  ProgressFn progress{};                              // a long operation's progress
};

// One run of a previewing dialog.
class PreviewSession {
 public:
  // Takes the own copy of the image when the spec asks for one.
  PreviewSession(const PreviewSpec& spec, PreviewTarget target);

  const PreviewSpec& spec() const { return spec_; }
  std::int32_t model() const { return model_; }
  const PreviewValues& values() const { return values_; }
  bool okEnabled() const { return okEnabled_; }
  // The sliders of the current model.
  const std::vector<SliderSpec>& sliders() const { return spec_.models[static_cast<std::size_t>(model_)].sliders; }

  // Another model: its start values, OK disabled; the view keeps its last preview.
  void SetModel(std::int32_t model);
  // New slider values (clamped to the ranges). False when nothing changed; otherwise the
  // committed image comes back, the kernel runs with every value and the view is redrawn.
  bool Change(const PreviewValues& values);
  // The current values on the committed image, and a redraw (the preview as a dialog opens).
  bool Preview() { return Apply(); }
  // The committed image inverted, and a redraw; OK still applies the values to the committed image.
  bool PreviewInverted();
  // OK: the committed image, the final values, one redraw. Cancel: the committed image and a
  // redraw. True when OK's kernel changed the image.
  bool Finish(bool ok);
  // The image the previews start from: the own copy, or the view's image before the first preview.
  const image::PackedDib& Original() const { return copy_ ? copy_ : *target_.image; }
  // The undo name of the current values.
  wxString UndoName() const { return spec_.undoName(model_, values_); }

 private:
  void Restore();
  bool Apply();

  const PreviewSpec& spec_;
  PreviewTarget target_;
  image::PackedDib copy_;
  std::int32_t model_ = 0;
  PreviewValues values_;
  bool okEnabled_ = false;
};

// The frame of a previewing command: accept rule, KeepOriginalImage, the dialog (run by
// `runDialog`, true for OK), then the session finishes (the committed image back; on OK the
// final values once more) and OK records one undo entry and reports the change, unless the
// kernel changed nothing (values back at their start, an image the kernel cannot take).
// The view's restore is the history's current image. True when an entry was recorded.
bool RunPreviewCommand(CommandTarget& target, std::int32_t id, const std::function<void()>& redraw,
                       const std::function<bool(PreviewSession&)>& runDialog);

}  // namespace lumavist::processing
