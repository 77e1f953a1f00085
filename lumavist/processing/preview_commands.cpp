/*
 * Keeps a table of previewing adjustments and carries one run from command id to undo entry.
 * RunPreviewCommand looks up the spec, has the history keep the image, and gives the dialog a
 * PreviewSession. The session holds the model and slider values; a change of values puts the
 * committed image back, runs the spec's kernel in place on the view's image and redraws. Because
 * previews alter the view's own image, Finish has to follow the dialog on Cancel as well as on OK.
 */
#include "processing/preview_commands.h"

#include <algorithm>
#include <array>

#include "processing/adjust_kernels.h"
#include "processing/image_commands.h"
#include "processing/image_kernels.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// Three sliders that start at 0 and reach equally far both ways: ra = 100 gives -100 to 100, with
// ta as the tick spacing.
std::vector<SliderSpec> Symmetric(const char* a, const char* b, const char* c, std::int32_t ra, std::int32_t rb,
                                  std::int32_t rc, std::int32_t ta, std::int32_t tb, std::int32_t tc) {
  return {{a, -ra, ra, 0, ta}, {b, -rb, rb, 0, tb}, {c, -rc, rc, 0, tc}};
}

std::vector<PreviewSpec> MakeSpecs() {
  std::vector<PreviewSpec> specs;
  {
    PreviewSpec s;
    s.id = kCmdBrightnessContrast;
    s.caption = "Adjust Brightness/Contrast";
    s.models = {{"", {{"Brightness", -150, 150, 0, 10}, {"Contrast", -200, 200, 0, 10}}}};
    s.kernel = [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
      // Both kernels run before their results are joined; inside a single || a brightness change
      // would skip the contrast.
      const bool b = DibBrightness(i, v[0]);
      const bool c = DibContrast(i, v[1]);
      return b || c;
    };
    s.undoName = [](std::int32_t, const PreviewValues&) { return ui::UiText("ids_pdbcadj"); };
    specs.push_back(std::move(s));
  }
  {
    PreviewSpec s;
    s.id = kCmdGamma;
    s.caption = "Gamma Adjustment";
    s.models = {{"", {{"Gamma", 1, 30, 10, 1, true}}}};
    // The slider counts tenths: 1 to 30 means gamma 0.1 to 3.0, and the start value 10 means 1.0.
    s.kernel = [](image::PackedDib& i, std::int32_t, const PreviewValues& v) { return DibGamma(i, v[0] / 10.0); };
    s.undoName = [](std::int32_t, const PreviewValues& v) {
      return wxString::Format("%s: %.1f", ui::UiText("ids_pdgammaadj"), v[0] / 10.0);
    };
    s.redrawOnlyOnChange = true;
    specs.push_back(std::move(s));
  }
  {
    PreviewSpec s;
    s.id = kCmdAdjustHms;
    s.caption = "Hightlight/Midtone/Shadow";
    s.models = {{"", Symmetric("HL", "M", "S", 100, 100, 100, 10, 10, 10)}};
    s.kernel = [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
      return DibAdjustHms(i, v[0], v[1], v[2]);
    };
    s.undoName = [](std::int32_t, const PreviewValues&) { return ui::UiText("ids_pdhmsadj"); };
    specs.push_back(std::move(s));
  }
  {
    PreviewSpec s;
    s.id = kCmdAdjustColor;
    s.caption = "Adjust Color";
    // The position in this list is cast to ColourModel in the kernel, so the order here has to
    // match that enumeration.
    s.models = {{"RGB", Symmetric("R", "G", "B", 100, 100, 100, 10, 10, 10)},
                {"CMYK", Symmetric("C", "M", "Y", 100, 100, 100, 10, 10, 10)},
                {"HSI", Symmetric("H", "S", "I", 180, 275, 442, 20, 20, 20)},
                {"HLS", Symmetric("H", "L", "S", 180, 100, 100, 20, 10, 10)}};
    s.kernel = [](image::PackedDib& i, std::int32_t model, const PreviewValues& v) {
      // Three zeros report no change, so OK at the start values records no undo entry.
      if (v[0] == 0 && v[1] == 0 && v[2] == 0) return false;
      return DibAdjustColor(i, static_cast<ColourModel>(model), v[0], v[1], v[2]);
    };
    s.undoName = [](std::int32_t, const PreviewValues&) { return ui::UiText("ids_pdcoloradj"); };
    specs.push_back(std::move(s));
  }
  {
    PreviewSpec s;
    s.id = kCmdRange;
    s.caption = "Range";
    s.models = {{"", {{"Low", 0, 255, 0, 16}, {"High", 0, 255, 255, 16}}}};
    s.kernel = [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
      // The sliders may cross: Low 200 with High 50 runs as 50 to 200.
      std::int32_t low = std::min(v[0], v[1]), high = std::max(v[0], v[1]);
      return DibRange(i, low, high);
    };
    s.undoName = [](std::int32_t, const PreviewValues& v) {
      // The levels as the kernel used them: ordered, equal levels one apart.
      const std::int32_t low = std::min(v[0], v[1]);
      // With both sliders at 80 the undo text shows 80 81.
      const std::int32_t high = std::max(v[0], v[1]) == low ? low + 1 : std::max(v[0], v[1]);
      return wxString::Format("%s: %d %d", ui::UiText("ids_pdrange"), low, high);
    };
    s.bestFit = [](const image::PackedDib& image) {
      image::PackedDib copy = image::PackedDib::CopyOf(image.data(), image.size());
      std::int32_t low = 0, high = 255;
      // DibAutoRange gets a copy because the image is const here. A failure gives an empty list,
      // which the dialog ignores because its size does not match the sliders.
      if (!copy || !DibAutoRange(copy, low, high)) return PreviewValues{};
      return PreviewValues{low, std::min(high, 255)};
    };
    s.invert = [](image::PackedDib& i) { return DibInvert(i); };
    s.ownCopy = true;
    s.okAtStart = true;
    specs.push_back(std::move(s));
  }
  {
    PreviewSpec s;
    s.id = kCmdBinary;
    s.caption = "Threshold";
    s.models = {{"", {{"Level", 0, 255, 255, 16}}}};
    s.kernel = [](image::PackedDib& i, std::int32_t, const PreviewValues& v) { return DibBinarize(i, v[0]); };
    s.undoName = [](std::int32_t, const PreviewValues& v) {
      return wxString::Format("%s: %d", ui::UiText("ids_pdbinary"), v[0]);
    };
    s.bestFit = [](const image::PackedDib& image) { return PreviewValues{DibBestFitThreshold(image)}; };
    s.ownCopy = true;
    s.okAtStart = true;
    s.bestFitAtOpen = true;
    specs.push_back(std::move(s));
  }
  return specs;
}

// Built on the first call and not altered afterwards, so the pointers from FindPreviewSpec and the
// reference a session holds stay valid.
const std::vector<PreviewSpec>& Specs() {
  static const std::vector<PreviewSpec> specs = MakeSpecs();
  return specs;
}

}  // namespace

const PreviewSpec* FindPreviewSpec(std::int32_t id) {
  const auto& specs = Specs();
  const auto it = std::find_if(specs.begin(), specs.end(), [id](const PreviewSpec& s) { return s.id == id; });
  return it == specs.end() ? nullptr : &*it;
}

PreviewSession::PreviewSession(const PreviewSpec& spec, PreviewTarget target) : spec_(spec), target_(std::move(target)) {
  // The copy is taken here, before a preview can touch the image; Restore and Original() rely on
  // that.
  if (spec_.ownCopy && target_.image && *target_.image)
    copy_ = image::PackedDib::CopyOf(target_.image->data(), target_.image->size());
  SetModel(0);
  okEnabled_ = spec_.okAtStart;
}

// An index outside the spec's models is ignored. values_ gets one entry per slider of the new
// model, the size that Change pads or cuts its input to.
void PreviewSession::SetModel(std::int32_t model) {
  if (model < 0 || static_cast<std::size_t>(model) >= spec_.models.size()) return;
  model_ = model;
  values_.clear();
  for (const SliderSpec& s : sliders()) values_.push_back(s.start);
  okEnabled_ = spec_.okAtStart;
}

bool PreviewSession::Change(const PreviewValues& values) {
  PreviewValues clamped = values;
  // Missing values count as 0 and surplus ones are dropped, then each is clamped: for Gamma, 45
  // becomes 30 and a missing value becomes 1. The comparison comes after this, so a request that
  // clamps to the current values runs nothing.
  clamped.resize(values_.size(), 0);
  for (std::size_t i = 0; i < clamped.size(); ++i) clamped[i] = std::clamp(clamped[i], sliders()[i].min, sliders()[i].max);
  if (clamped == values_) return false;
  values_ = std::move(clamped);
  // OK stays enabled from here until the model is set again, even if the sliders go back to their
  // start.
  okEnabled_ = true;
  Apply();
  return true;
}

void PreviewSession::Restore() {
  if (spec_.ownCopy) {
    // A fresh copy of the saved image replaces the view's block (the kernel may have
    // replaced it by another depth); the view keeps its image when memory runs out.
    if (!copy_) return;
    image::PackedDib fresh = image::PackedDib::CopyOf(copy_.data(), copy_.size());
    if (fresh) *target_.image = std::move(fresh);
    return;
  }
  if (target_.restore) target_.restore();
}

// Restoring first keeps previews from adding up: brightness 10 followed by 20 gives 20, not 30.
bool PreviewSession::Apply() {
  Restore();
  bool changed = false;
  // longOperation wins over operation, and the kernel runs when neither is set. A library result
  // of 0 or more counts as a change; a negative one goes to the target's failed callback.
  if (spec_.operation || spec_.longOperation) {
    const std::int32_t result = spec_.longOperation
                                    ? spec_.longOperation(*target_.image, model_, values_, target_.progress)
                                    : spec_.operation(*target_.image, model_, values_);
    changed = result >= 0;
    if (!changed && target_.failed) target_.failed(result);
  } else {
    changed = spec_.kernel(*target_.image, model_, values_);
  }
  if ((changed || !spec_.redrawOnlyOnChange) && target_.redraw) target_.redraw();
  return changed;
}

// values_ and okEnabled_ stay as they are, so a later Finish(true) drops the inversion and applies
// the slider values.
bool PreviewSession::PreviewInverted() {
  if (!spec_.invert) return false;
  Restore();
  const bool changed = spec_.invert(*target_.image);
  if (target_.redraw) target_.redraw();
  return changed;
}

bool PreviewSession::Finish(bool ok) {
  // Applying again, rather than keeping what is on view, makes the result depend on the values
  // alone, whatever was previewed last.
  if (ok) return Apply();
  Restore();
  if (target_.redraw) target_.redraw();
  return false;
}

bool RunPreviewCommand(CommandTarget& target, std::int32_t id, const std::function<void()>& redraw,
                       const std::function<bool(PreviewSession&)>& runDialog) {
  const PreviewSpec* spec = FindPreviewSpec(id);
  const ImageCommand* command = FindImageCommand(id);
  if (!spec || !command || !runDialog || !CommandAccepts(command->accept, target.image)) return false;
  // This has to come before the session: its restore callback asks the history for the image kept
  // here.
  if (!BeginImageChange(target.undo, target.owner, target.image)) {
    if (target.outOfMemory) target.outOfMemory();
    return false;
  }
  undo::UndoHistories& undo = target.undo;
  const undo::UndoOwner owner = target.owner;
  PreviewSession session(*spec, {&target.image, [&undo, owner] { return undo.RestoreUndoImage(owner); }, redraw, {}});
  const bool ok = runDialog(session);
  // Runs for Cancel too, which puts the committed image back before the early return below.
  const bool changed = session.Finish(ok);
  if (!ok || !changed || !image::IsValidPackedDib(target.image)) return false;
  // The name is read after Finish, so it carries the final values. The entry is added once the
  // image holds the final result.
  target.undo.AddUndoEntry(target.owner, session.UndoName(), &target.image, undo::UndoEntryType::Image, 0);
  if (command->after == After::Layout && target.layoutChanged) target.layoutChanged();
  if (target.edited) target.edited();
  return true;
}

}  // namespace lumavist::processing
