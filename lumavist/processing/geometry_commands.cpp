/*
 * Runs the rotate and image size commands on the view's image and holds the number rules behind
 * the size dialog. Both commands take the same path: check that the command accepts the image,
 * keep the original, settle the choice, run the step through Changed, then Commit. Each refusal,
 * cancel or failure returns false before Commit, so the undo entry and the two view callbacks
 * follow only a picture that did change. ScaleForm keeps both sides as typed text and judges them
 * in Check, when OK is pressed.
 */
#include "processing/geometry_commands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/registry.h"
#include "processing/image_kernels.h"
#include "processing/resample_kernels.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// The stored DWORD is taken as signed, so 0x80000000 and above turn negative and read as 0. With a
// top of 4, a stored 9 reads as 4.
std::int32_t ReadClamped(std::string_view pddllKey, const char* sub, const char* name, std::int32_t top) {
  const std::string key = std::string(pddllKey) + "\\" + sub;
  const auto v = platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser, key, name);
  if (!v) return 0;
  const auto value = static_cast<std::int32_t>(*v);
  return value < 0 ? 0 : std::min(value, top);
}

// The value is written unclamped; the limits are applied when it is read back.
void Write(std::string_view pddllKey, const char* sub, const char* name, std::int32_t value) {
  const std::string key = std::string(pddllKey) + "\\" + sub;
  platform::RegistryStore::CreateKey(platform::RegRoot::CurrentUser, key);
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key, name,
                                    platform::RegValue::Dword(static_cast<std::uint32_t>(value)));
}

// An unsigned number as the dialog reads it; none for anything else.
std::optional<std::uint32_t> Unsigned(const wxString& text) {
  // Where unsigned long has 64 bits, 4294967296 still converts, so the upper limit needs its own
  // test.
  unsigned long v = 0;
  if (text.empty() || !text.ToULong(&v) || v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// The step through ChangePicture; no memory for its picture is told.
bool Changed(CommandTarget& target, const std::function<bool(image::PackedDib&)>& step) {
  // Only the lack of memory reaches the user from here; another outcome that is not Done is a
  // plain false.
  const StepOutcome outcome = ChangePicture(target.image, step);
  if (outcome == StepOutcome::OutOfMemory && target.outOfMemory) target.outOfMemory();
  return outcome == StepOutcome::Done;
}

// Call it after the step has succeeded: the entry is given the image as it stands now, already
// changed.
void Commit(CommandTarget& target, const wxString& name) {
  target.undo.AddUndoEntry(target.owner, name, &target.image, undo::UndoEntryType::Image, 0);
  if (target.layoutChanged) target.layoutChanged();
  if (target.edited) target.edited();
}

}  // namespace

// The tops, 1 and 4, are the last entries of the dialogs' choice lists, so a value read here
// selects an existing entry.
std::int32_t ReadRotateQuality(std::string_view key) { return ReadClamped(key, "Rotate", "Quality", 1); }
void WriteRotateQuality(std::string_view key, std::int32_t q) { Write(key, "Rotate", "Quality", q); }
std::int32_t ReadScaleMethod(std::string_view key) { return ReadClamped(key, "ImageScale", "Method", 4); }
void WriteScaleMethod(std::string_view key, std::int32_t m) { Write(key, "ImageScale", "Method", m); }

bool RunRotateCommand(CommandTarget& target, std::int32_t angle, std::string_view pddllKey,
                      const std::function<bool(RotateChoice&)>& ask) {
  const ImageCommand* command = FindImageCommand(kCmdRotateArbitrary);
  if (!command || !CommandAccepts(command->accept, target.image)) return false;
  // This comes before the dialog as well, so it has already run when the user cancels.
  KeepOriginalImage(target.undo, target.owner);
  if (angle == 90 || angle == 180 || angle == 270) {
    if (!Changed(target, [angle](image::PackedDib& picture) { return DibRotate(picture, angle, 3); })) return false;
    Commit(target, wxString::Format("%s: %d%s", ui::UiText("ids_rotate"), angle, ui::UiText("ids_anglesym1")));
    return true;
  }
  RotateChoice choice;
  choice.quality = ReadRotateQuality(pddllKey);
  if (!ask || !ask(choice)) return false;
  // Stored as soon as the dialog is accepted, so the choice is kept even if the rotation below
  // fails.
  WriteRotateQuality(pddllKey, choice.quality);
  if (choice.quality != 0 && choice.quality != 1) return false;
  // The direction becomes the sign: 30 counter-clockwise gives -30. The undo text keeps the typed
  // angle and puts the direction into words.
  const float degrees = static_cast<float>(choice.direction * choice.angle);
  if (!Changed(target, [degrees, &choice](image::PackedDib& picture) {
        return DibRotateAngle(picture, degrees, choice.quality);
      }))
    return false;
  Commit(target, wxString::Format("%s: %.2f%s", ui::UiText(choice.direction < 0 ? "ids_pdrotateccw" : "ids_pdrotatecw"),
                                  choice.angle, ui::UiText("ids_anglesym1")));
  return true;
}

// The ratio is height per width, 0.75 for 400 x 300; a width of 0 or less gets 1.0 instead of a
// division by zero.
ScaleForm::ScaleForm(std::int32_t width, std::int32_t height, std::int32_t m)
    : method(m), initialWidth_(width), initialHeight_(height),
      ratio_(width > 0 ? static_cast<double>(height) / width : 1.0) {
  Reset();
}

// Restores only the two sides; the constrain switch and the method stay as chosen.
void ScaleForm::Reset() {
  width_ = wxString::Format("%u", static_cast<unsigned>(initialWidth_));
  height_ = wxString::Format("%u", static_cast<unsigned>(initialHeight_));
  ok_ = false;
}

// A side that is no number also enables OK, so that pressing it lets Check name the bad field.
void ScaleForm::Follow() {
  const auto w = Unsigned(width_), h = Unsigned(height_);
  ok_ = (w && static_cast<std::int64_t>(*w) != initialWidth_) || (h && static_cast<std::int64_t>(*h) != initialHeight_) ||
        (!w || !h);
}

// The text is kept even when it is no number; the height then stays. At ratio 0.75 a width of 101
// gives 75.75, cut to 75.
void ScaleForm::TypeWidth(const wxString& text) {
  width_ = text;
  if (const auto w = Unsigned(text); w && constrain_)
    height_ = wxString::Format("%u", static_cast<unsigned>(std::trunc(*w * ratio_)));
  Follow();
}

// Cutting makes the two directions differ: at ratio 0.75 a height of 100 gives width 133, while
// typing 133 gives height 99.
void ScaleForm::TypeHeight(const wxString& text) {
  height_ = text;
  if (const auto h = Unsigned(text); h && constrain_)
    width_ = wxString::Format("%u", static_cast<unsigned>(std::trunc(*h / ratio_)));
  Follow();
}

// Switching on lets the width lead and enables OK without comparing sizes; switching off leaves
// texts and OK alone.
void ScaleForm::SetConstrain(bool on) {
  constrain_ = on;
  if (!on) return;
  if (const auto w = Unsigned(width_)) height_ = wxString::Format("%u", static_cast<unsigned>(std::trunc(*w * ratio_)));
  ok_ = true;
}

// The height is tested first, so with both sides bad the verdict names 0. Width and height stay 0
// whenever a field is named.
ScaleForm::Verdict ScaleForm::Check() const {
  Verdict v;
  const auto good = [](const std::optional<std::uint32_t>& n) { return n && *n != 0 && *n < 65535; };
  const auto h = Unsigned(height_), w = Unsigned(width_);
  if (!good(h)) v.badField = 0;
  else if (!good(w)) v.badField = 1;
  else v.width = static_cast<std::int32_t>(*w), v.height = static_cast<std::int32_t>(*h);
  return v;
}

bool RunImageSizeCommand(CommandTarget& target, std::string_view pddllKey, const std::function<bool(ScaleForm&)>& ask) {
  const ImageCommand* command = FindImageCommand(kCmdImageSize);
  if (!command || !ask || !CommandAccepts(command->accept, target.image)) return false;
  KeepOriginalImage(target.undo, target.owner);
  const image::BitmapInfoHeader h = target.image.Header();
  // A DIB stored top-down has a negative height, hence the absolute value.
  ScaleForm form(h.biWidth, std::abs(h.biHeight), ReadScaleMethod(pddllKey));
  if (!ask(form)) return false;
  const ScaleForm::Verdict v = form.Check();
  // This asks whether a field is named at all; the number itself may be 0, the height.
  if (v.badField) return false;
  // The form's own number is stored, not the -1 made below, which would read back as 0.
  WriteScaleMethod(pddllKey, form.method);
  const std::int32_t method = form.method == 0 ? -1 : form.method;
  if (!Changed(target, [&v, method](image::PackedDib& picture) { return DibResample(picture, v.width, v.height, method); }))
    return false;
  Commit(target, wxString::Format("%s: %d %s %d", ui::UiText("ids_pdimagescale"), v.width, ui::UiText("ids_mul"),
                                  v.height));
  return true;
}

}  // namespace lumavist::processing
