/*
 * Describes eight previewing enhancement filters as slider-dialog specs and runs one of them under
 * the undo rules. The specs are built once, on the first lookup, and each ties its sliders to a
 * quex call that changes the image in place and returns a result code. A run goes in a fixed
 * order: find the spec, check the accept rule, keep the original through the undo history, let a
 * session preview while the dialog is open, finish the session, record one entry. A run that stops
 * early records no entry.
 */
#include "processing/enhance_dialogs.h"

#include <algorithm>
#include <vector>

#include "pixoran/pixoran.h"

namespace lumavist::processing {
namespace {

// The id must be in the command table, because the undo name dereferences the lookup unchecked.
// The sliders go into one unnamed model, which a spec with several models replaces afterwards.
PreviewSpec Spec(std::int32_t id, const char* caption, std::vector<SliderSpec> sliders,
                 std::function<std::int32_t(image::PackedDib&, std::int32_t, const PreviewValues&)> op) {
  PreviewSpec s;
  s.id = id;
  s.caption = caption;
  s.models = {{"", std::move(sliders)}};
  s.operation = std::move(op);
  s.undoName = [id](std::int32_t, const PreviewValues&) { return EnhanceUndoName(*FindEnhanceCommand(id)); };
  s.okAtStart = true;
  s.previewAtOpen = true;
  return s;
}

std::vector<PreviewSpec> MakeSpecs() {
  std::vector<PreviewSpec> specs;
  specs.push_back(Spec(kCmdNonLocalMeans, "Non Local Means",
                       {{"Strength:", 1, 20, 5, 1}, {"Template Window:", 1, 28, 7, 1}, {"Search Window:", 5, 84, 21, 4}},
                       [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
                         // Strength 1 shows the unfiltered image.
                         if (v[0] == 1) return std::int32_t{0};
                         // One slider feeds both float parameters. The windows go through
                         // OddWindow, so a slider at 20 filters with 21.
                         const auto h = static_cast<float>(v[0]);
                         return quex_nlm(i.data(), h, h, OddWindow(v[1]), OddWindow(v[2]));
                       }));
  specs.back().defaultsButton = true;
  // The slow two open first and preview from a timer.
  specs.back().previewAtOpen = false;
  specs.back().previewAfterMs = 200;
  {
    // The plain operation stays empty because longOperation does the work and also receives the
    // progress callback.
    PreviewSpec s = Spec(kCmdBm3d, "BM3D",
                         {{"Strength:", 1, 4, 1, 1}, {"Template Window:", 1, 16, 4, 1}, {"Search Window:", 4, 64, 16, 4}},
                         {});
    s.longOperation = [](image::PackedDib& i, std::int32_t, const PreviewValues& v, const ProgressFn& progress) {
      // Strength 1 shows the unfiltered image.
      if (v[0] == 1) return std::int32_t{0};
      // The block comes first because the search window is raised above it: template 16 gives
      // block 32, so search 16 becomes 33, while template 4 gives 8 and leaves 16 alone.
      const std::int32_t block = Bm3dBlockSize(v[1]);
      // Captures nothing, so it converts to a plain function pointer; the ProgressFn travels
      // through the context argument. It returns 1 when the callback answers false, and 0 when it
      // answers true or none was given.
      const auto tell = [](void* context, std::int32_t percent) -> std::int32_t {
        const auto& p = *static_cast<const ProgressFn*>(context);
        return p && !p(percent) ? 1 : 0;
      };
      return quex_bm3d_progress(i.data(), static_cast<float>(v[0]), block, Bm3dSearchWindow(v[2], block), tell,
                                const_cast<ProgressFn*>(&progress));
    };
    s.defaultsButton = true;
    s.previewAtOpen = false;
    s.previewAfterMs = 200;
    specs.push_back(std::move(s));
  }
  specs.push_back(Spec(kCmdBilateral, "Bilateral Filter", {{"Value domain:", 1, 10, 5, 1}, {"Space domain:", 1, 100, 20, 10}},
                       [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
                         return quex_bilateral(i.data(), v[0], v[1]);
                       }));
  specs.push_back(Spec(kCmdHistogramEqualization, "Histogram Equalization", {{"Strength:", 1, 200, 10, 20}},
                       [](image::PackedDib& i, std::int32_t, const PreviewValues& v) { return quex_clahe(i.data(), v[0]); }));
  specs.push_back(Spec(kCmdUnsharpMask, "UnSharp Mask",
                       {{"Radius:", 1, 5, 1, 1}, {"Threshold:", 1, 255, 5, 16}, {"Amount:", 1, 255, 1, 16}},
                       [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
                         return quex_unsharp_mask(i.data(), v[0], v[1], v[2]);
                       }));
  // The slider runs against the library's parameter: 1 passes 100, 50 passes 51 and 100 passes 1.
  specs.push_back(Spec(kCmdLocalColorCorrection, "Local Color Correction", {{"Strength:", 1, 100, 50, 10}},
                       [](image::PackedDib& i, std::int32_t, const PreviewValues& v) { return quex_llc(i.data(), 101 - v[0]); }));
  {
    // Starts in the one-model form, whose sliders are then copied into both filter kinds. The
    // chosen model index reaches the library as 1 for the first and 2 for the second.
    PreviewSpec s = Spec(kCmdEdgePreservingSmooth, "Edge Preserving Smooth",
                         {{"Spatial Sigma:", 0, 200, 60, 20}, {"Range Sigma:", 0, 100, 40, 10}},
                         [](image::PackedDib& i, std::int32_t model, const PreviewValues& v) {
                           return quex_edgepreservingsmooth(i.data(), model == 0 ? 1 : 2, v[0], v[1]);
                         });
    // The filter kind is a choice of its own; choosing it does not preview, OK uses it.
    s.models = {{"Recursive", s.models[0].sliders}, {"Normalized Convolution", s.models[0].sliders}};
    s.modelCaption = "Filter";
    specs.push_back(std::move(s));
  }
  specs.push_back(Spec(kCmdDetailEnhance, "Detail Enhance", {{"Spatial Sigma:", 0, 200, 60, 20}, {"Range Sigma:", 0, 100, 40, 10}},
                       [](image::PackedDib& i, std::int32_t, const PreviewValues& v) {
                         return quex_detailenhance(i.data(), v[0], v[1]);
                       }));
  return specs;
}

}  // namespace

std::int32_t OddWindow(std::int32_t v) {
  if (v < 1) return 1;
  return v % 2 == 0 ? v + 1 : v;
}

// The loop test is <=, so a template equal to a power of two moves on to the next one: 4 runs
// through 2, 4 and 8.
std::int32_t Bm3dBlockSize(std::int32_t templateWindow) {
  std::int32_t block = 2;
  while (block <= templateWindow) block *= 2;
  return block;
}

std::int32_t Bm3dSearchWindow(std::int32_t search, std::int32_t block) { return search > block ? search : block + 1; }

const PreviewSpec* FindEnhanceSpec(std::int32_t id) {
  // Not changed after the first call builds it, so the pointers handed out stay valid for later
  // callers.
  static const std::vector<PreviewSpec> specs = MakeSpecs();
  const auto it = std::find_if(specs.begin(), specs.end(), [id](const PreviewSpec& s) { return s.id == id; });
  return it == specs.end() ? nullptr : &*it;
}

EnhanceOutcome RunEnhanceDialogCommand(CommandTarget& target, const EnhanceCommand& command,
                                       const std::function<void()>& redraw,
                                       const std::function<void(std::int32_t)>& failed,
                                       const std::function<bool(PreviewSession&)>& runDialog,
                                       const ProgressFn& progress) {
  const PreviewSpec* spec = FindEnhanceSpec(command.id);
  // Nothing has been touched yet, so a command without a spec or a dialog simply reports NotRun.
  if (!spec || !runDialog) return {};
  switch (Accepts(command.accept, target.image)) {
    case Acceptance::RefusedSilently: return {EnhanceOutcome::RefusedSilently, 0};
    case Acceptance::RefusedWithMessage: return {EnhanceOutcome::RefusedWithMessage, 0};
    case Acceptance::Accepted: break;
  }
  // Has to succeed before a preview changes pixels, since previews start again from the history's
  // image. A failure here carries result 0; outOfMemory is what tells the user.
  if (!BeginImageChange(target.undo, target.owner, target.image)) {
    if (target.outOfMemory) target.outOfMemory();
    return {EnhanceOutcome::Failed, 0};
  }
  undo::UndoHistories& undo = target.undo;
  const undo::UndoOwner owner = target.owner;
  // Declared ahead of the session because the session's failure callback writes it by reference.
  std::int32_t lastFailure = 0;
  PreviewSession session(*spec, {&target.image, [&undo, owner] { return undo.RestoreUndoImage(owner); }, redraw,
                                 [&](std::int32_t r) {
                                   lastFailure = r;
                                   if (failed) failed(r);
                                 },
                                 progress});
  if (spec->previewAtOpen) session.Preview();
  const bool ok = runDialog(session);
  // Forgets failures of earlier previews, which `failed` has already heard, so the outcome carries
  // just what Finish runs into.
  lastFailure = 0;
  // Called for Cancel as well, so that the session can settle the image either way; the answer is
  // looked at afterwards.
  const bool applied = session.Finish(ok);
  if (!ok) return {EnhanceOutcome::NotRun, 0};
  if (!applied) return {EnhanceOutcome::Failed, lastFailure};
  // Comes after Finish, when the image holds the final pixels, and before `edited`, so that a
  // listener finds the entry in place.
  target.undo.AddUndoEntry(target.owner, session.UndoName(), &target.image, undo::UndoEntryType::Image, 0);
  if (target.edited) target.edited();
  return {EnhanceOutcome::Done, 0};
}

}  // namespace lumavist::processing
