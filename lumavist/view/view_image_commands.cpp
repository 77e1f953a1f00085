// The Image, Process and Enhance commands on the image view's picture: each runs through the
// processing library on the view as a command target, with its dialog and undo entry.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include <wx/progdlg.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "processing/color_quantize.h"
#include "processing/curve_dialog.h"
#include "processing/depth_classes.h"
#include "processing/enhance_commands.h"
#include "processing/enhance_dialogs.h"
#include "processing/filter_sheet_dialog.h"
#include "processing/geometry_dialogs.h"
#include "processing/image_commands.h"
#include "processing/preview_dialog.h"
#include "processing/pseudo_color_dialog.h"
#include "processing/quantize_dialog.h"
#include "settings/user_folders.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::view {

// A count, shown or set aside by the history, describes the pixels of the old picture, so either
// kind ends here. The cached display copies go before the new size is applied, so that nothing of
// the old layout is painted.
void ImageViewWindow::ImageLayoutChanged() {
  if (segmentation_ || segmentationAside_) ClearSegmentation();
  DropCachedCopies();
  ApplyDisplaySize();
  Refresh();
}

// For a change that is final, as opposed to a preview, which goes through RedrawAfterPreview and
// leaves the modified mark and the count alone.
void ImageViewWindow::ImageEdited() {
  if (segmentation_ || segmentationAside_) ClearSegmentation();
  DropCachedCopies();
  SetImageModified(true);
  // The measurement set is handed the edited picture. The ascom edition is left out, as in
  // CropCommand.
  if (measurements_ && !context_.edition.switches.ascom) measurements_->SetImage(&image_);
  Refresh(false);
  StatusChanged();
  RefreshProfileIfShown();
  // The histogram pane follows the view whose history the undo pane shows; an edit in another view
  // leaves it as it is.
  if (context_.undo.ShownOwner() == this) UpdateHistogramPane(true);
}

// Answers for the menu and also guards the dialog runners below, which call it first: a command
// asked for while it is disabled returns false before a dialog opens. An unknown id is disabled.
bool ImageViewWindow::ImageCommandEnabled(std::int32_t id) const {
  const processing::ImageCommand* command = processing::FindImageCommand(id);
  if (!command) return false;
  // Only the commands this view runs itself answer enabled; the dialogs and routines
  // of the others are not here yet.
  const bool built = command->runs == processing::Runner::Kernel || id == processing::kCmdExtractColor ||
                     id == processing::kCmdFilterColor || id == processing::kCmdPseudoColor ||
                     id == processing::kCmdCurve || id == processing::kCmdRotateArbitrary ||
                     id == processing::kCmdImageSize || id == processing::kCmdColorQuantize ||
                     id == processing::kCmdFilter ||
                     processing::FindPreviewSpec(id);
  if (!built) return false;
  const bool lines = !grid_.Lines().empty();
  // The facts are gathered afresh at each call from the picture, the right to edit, the selection
  // and the grid, so the answer holds for this moment only.
  return processing::CommandEnabled(
      *command, processing::FactsOf(image_, CanEditImage(), mouse_.roi.has_value(),
                                    static_cast<std::int32_t>(grid_.Mode()), lines));
}

// Shared by ChangeImage and the command target, so a step that runs out of memory shows the same
// warning whichever way it was started.
void ImageViewWindow::StepOutOfMemory() { ui::ShowMessageBox(this, ui::UiText("ids_memory"), wxOK | wxICON_WARNING); }

// Runs one step on the picture and returns true only when it was done. Running out of memory shows
// a message, any other outcome ends silently. The undo entry and the redraw are left to the
// caller; CropCommand adds both.
bool ImageViewWindow::ChangeImage(const std::function<bool(image::PackedDib&)>& step) {
  const processing::StepOutcome outcome = processing::ChangePicture(image_, step);
  if (outcome == processing::StepOutcome::OutOfMemory) StepOutOfMemory();
  return outcome == processing::StepOutcome::Done;
}

// Gives the processing library what it needs to run a command on this view, with the view itself
// as the owner of the undo entries. The callbacks hold a bare pointer to the view, so the target
// must not outlive it. Their order matters: layout change, then edit, then out of memory, and
// since all three look alike to the compiler, a swap would go unnoticed.
processing::CommandTarget ImageViewWindow::CommandTargetOfView() {
  return {context_.undo, this, image_, [this] { ImageLayoutChanged(); }, [this] { ImageEdited(); },
          [this] { StepOutOfMemory(); }};
}

// A previewing dialog changed the picture: the cached display copies are stale.
void ImageViewWindow::RedrawAfterPreview() {
  DropCachedCopies();
  Refresh(false);
  // Refresh only queues a repaint; Update carries it out at once, so the preview is on screen
  // before the dialog goes on.
  Update();
}

// The common path for commands that need no dialog: RunImageCommand and RunChannelCommand both end
// here with a kernel and the name of the undo entry. An unknown id or a picture that may not be
// edited returns false before anything is touched.
bool ImageViewWindow::RunFramedCommand(std::int32_t id, const wxString& undoName,
                                       const std::function<bool(image::PackedDib&)>& kernel) {
  const processing::ImageCommand* command = processing::FindImageCommand(id);
  if (!command || !CanEditImage()) return false;
  processing::CommandTarget target = CommandTargetOfView();
  return processing::RunKernelCommand(target, *command, undoName, kernel);
}

// Crop goes its own way because it needs the selection and has to move the origin and the
// measurements along. The other ids run through the kernel that DirectKernel finds for them, and
// an id without one returns false.
bool ImageViewWindow::RunImageCommand(std::int32_t id) {
  if (id == processing::kCmdCrop) return CropCommand();
  const auto kernel = processing::DirectKernel(
      id, processing::ProcessingKey(context_.names.company, context_.names.application));
  if (!kernel) return false;
  return RunFramedCommand(id, processing::UndoNameOf(id), kernel);
}

// Extract and filter share this path and differ in the kernel called. The undo name is built with
// the channel, and the lambda holds copies of both choices, so it does not depend on the arguments
// staying alive.
bool ImageViewWindow::RunChannelCommand(std::int32_t id, processing::Channel channel) {
  if (id != processing::kCmdExtractColor && id != processing::kCmdFilterColor) return false;
  const bool extract = id == processing::kCmdExtractColor;
  return RunFramedCommand(id, processing::UndoNameOf(id, channel), [extract, channel](image::PackedDib& image) {
    return extract ? processing::DibExtractColor(image, channel) : processing::DibFilterColor(image, channel);
  });
}

// The caller may pass its own runDialog to drive the session; an empty function opens the real
// dialog with this view as parent. The pseudo colour and curve runners below follow the same
// pattern.
bool ImageViewWindow::RunPreviewCommand(std::int32_t id,
                                        const std::function<bool(processing::PreviewSession&)>& runDialog) {
  if (!ImageCommandEnabled(id)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  // A preview redraws the view over its new pixels (a Binary preview changes the depth).
  const auto redraw = [this] { RedrawAfterPreview(); };
  if (runDialog) return processing::RunPreviewCommand(target, id, redraw, runDialog);
  return processing::RunPreviewCommand(target, id, redraw, [this](processing::PreviewSession& session) {
    return processing::RunPreviewDialog(this, session);
  });
}

// Differs from RunPreviewCommand in its session type and in handing the dialog the context's
// profile.
bool ImageViewWindow::RunPseudoColorCommand(
    const std::function<bool(processing::PseudoColorSession&)>& runDialog) {
  if (!ImageCommandEnabled(processing::kCmdPseudoColor)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const auto redraw = [this] { RedrawAfterPreview(); };
  if (runDialog) return processing::RunPseudoColorCommand(target, redraw, runDialog);
  return processing::RunPseudoColorCommand(target, redraw, [this](processing::PseudoColorSession& session) {
    return processing::RunPseudoColorDialog(this, session, context_.profile.get());
  });
}

bool ImageViewWindow::RunCurveCommand(const std::function<bool(processing::CurveSession&)>& runDialog) {
  if (!ImageCommandEnabled(processing::kCmdCurve)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const auto redraw = [this] { RedrawAfterPreview(); };
  if (runDialog) return processing::RunCurveCommand(target, redraw, runDialog);
  return processing::RunCurveCommand(target, redraw, [this](processing::CurveSession& session) {
    return processing::RunCurveDialog(this, session);
  });
}

// No redraw callback goes along, unlike with the preview runners: the dialog just fills in a
// RotateChoice, or returns false.
bool ImageViewWindow::RunRotateArbitraryCommand(const std::function<bool(processing::RotateChoice&)>& ask) {
  if (!ImageCommandEnabled(processing::kCmdRotateArbitrary)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const std::string key = processing::ProcessingKey(context_.names.company, context_.names.application);
  if (ask) return processing::RunRotateCommand(target, 50, key, ask);
  return processing::RunRotateCommand(target, 50, key, [this](processing::RotateChoice& choice) {
    return processing::RunRotateDialog(this, choice);
  });
}

bool ImageViewWindow::RunImageSizeCommand(const std::function<bool(processing::ScaleForm&)>& ask) {
  if (!ImageCommandEnabled(processing::kCmdImageSize)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  const std::string key = processing::ProcessingKey(context_.names.company, context_.names.application);
  // The resample may take a moment on a large picture.
  std::optional<wxBusyCursor> wait;
  // The busy cursor starts once the dialog has been accepted, so it does not cover the dialog
  // itself. It lives in the outer function, not in the lambda, and so stays until
  // RunImageSizeCommand has returned. A caller's own ask replaces this lambda and gets no busy
  // cursor.
  const auto run = [this, &wait](processing::ScaleForm& form) {
    if (!processing::RunScaleDialog(this, form)) return false;
    wait.emplace();
    return true;
  };
  return processing::RunImageSizeCommand(target, key, ask ? ask : run);
}

bool ImageViewWindow::RunColorQuantizeCommand(const std::function<bool(std::uint32_t& bits)>& ask) {
  if (!ImageCommandEnabled(processing::kCmdColorQuantize)) return false;
  processing::CommandTarget target = CommandTargetOfView();
  std::optional<wxBusyCursor> wait;
  // As with the image size, the cursor turns busy after the dialog is accepted and back when this
  // function returns.
  return processing::RunColorQuantizeCommand(target, ask ? ask : [this, &wait](std::uint32_t& bits) {
    if (!processing::RunQuantizeDialog(this, bits)) return false;
    wait.emplace();
    return true;
  });
}

// The filter sheet works on its own model instead of a library runner, so this method does the
// framing itself: the format check, keeping the original, and the call of ImageEdited at the end.
bool ImageViewWindow::RunFilterCommand(const std::function<bool(processing::FilterSheetModel&)>& runSheet) {
  const processing::ImageCommand* command = processing::FindImageCommand(processing::kCmdFilter);
  if (!ImageCommandEnabled(processing::kCmdFilter) || !processing::CommandAccepts(command->accept, image_)) return false;
  // Has to come before the sheet opens, since the sheet may change the pixels and the original
  // could then no longer be kept.
  processing::KeepOriginalImage(context_.undo, this);
  processing::FilterSheetTarget target = processing::SheetTargetOf(CommandTargetOfView());
  target.redraw = [this] { RedrawAfterPreview(); };
  target.askColorBits = [this](std::uint32_t& bits) { return processing::AskColorBits(this, bits); };
  processing::FilterSheetModel model(std::move(target),
                                     processing::ProcessingKey(context_.names.company, context_.names.application),
                                     settings::UserDataFolderPath(context_.names.company, context_.names.application));
  const bool changed = runSheet ? runSheet(model) : processing::RunFilterSheet(this, model);
  if (!changed) return false;
  // Reached only when the sheet reports a change, so a cancelled sheet neither marks the picture
  // modified nor ends a count.
  ImageEdited();
  return true;
}

// Cuts the picture to the selection. The order is fixed: keep the original, cut, move origin and
// measurements, add the undo entry, then announce the change. Failing before the cut leaves
// picture, origin and measurements as they were.
bool ImageViewWindow::CropCommand() {
  if (!CanEditImage() || !mouse_.roi) return false;
  // A copy, because SetRoi below clears the selection it is read from.
  const FloatRect sel = *mouse_.roi;
  const auto rect = processing::CropRectFromSelection(sel.left, sel.top, sel.right, sel.bottom);
  if (!rect) return false;
  // The selection ends whatever follows.
  SetRoi(std::nullopt);
  if (rect->left < 0 || rect->top < 0) return false;
  processing::KeepOriginalImage(context_.undo, this);
  if (!ChangeImage([&rect](image::PackedDib& picture) { return processing::DibCrop(picture, *rect); })) return false;
  // The new entry carries the summed origin.
  origin_.x += rect->left;
  // The origin adds up over crops: an origin of (10, 20) and a crop at (30, 5) give (40, 25). The
  // history asks the view for its origin through a callback, so the sum must stand before the
  // entry is added.
  origin_.y += rect->top;
  // TranslateAll(dx, dy) moves every object by (-dx, -dy); the entry keeps them moved.
  if (measurements_ && !context_.edition.switches.ascom) measurements_->TranslateAll(rect->left, rect->top);
  // Added after the objects have moved, because the history also reads the measurements through a
  // callback: with a crop at (30, 5), an object at (35, 9) is recorded at (5, 4).
  context_.undo.AddUndoEntry(this, processing::UndoNameOf(processing::kCmdCrop), &image_,
                             undo::UndoEntryType::Image, 0);
  // A crop changes both size and contents. The layout comes first, so the status and histogram
  // updates in ImageEdited meet a view that already has its new size.
  ImageLayoutChanged();
  ImageEdited();
  return true;
}

bool ImageViewWindow::EnhanceCommandEnabled(std::int32_t id) const {
  const processing::EnhanceCommand* command = processing::FindEnhanceCommand(id);
  // The direct operations and the dialogs the processing library has filters for.
  if (!command || (!command->direct && !processing::FindEnhanceSpec(id))) return false;
  if (command->microscopeOnly && context_.edition.switches.ascom) return false;
  // White balance is computed by a function that the capture side supplies; without it the command
  // stays disabled.
  if (id == processing::kCmdWhiteBalance && !context_.capture.awbOnce) return false;
  // Enhance commands get fixed grid facts, 0 and false, where ImageCommandEnabled passes the real
  // ones. Whether the palette is grey is asked separately.
  return processing::EnhanceEnabled(*command,
                                    processing::FactsOf(image_, CanEditImage(), mouse_.roi.has_value(), 0, false),
                                    processing::IsGreyPalette(image_));
}

// Takes one of three paths: a previewing dialog for commands that are not direct, white balance
// from the selection, or a direct operation. It returns true only when the picture was really
// changed, that is for the outcome Done.
bool ImageViewWindow::RunEnhanceCommand(std::int32_t id,
                                        const std::function<bool(processing::PreviewSession&)>& runDialog) {
  const processing::EnhanceCommand* command = processing::FindEnhanceCommand(id);
  if (!command || !CanEditImage()) return false;
  processing::CommandTarget target = CommandTargetOfView();
  processing::EnhanceOutcome outcome;
  if (!command->direct) {
    if (!processing::FindEnhanceSpec(id)) return false;
    const auto redraw = [this] {
      DropCachedCopies();
      Refresh(false);
      Update();
    };
    // ProcessingErrorKey gives null for a result that has no message, and then nothing is shown.
    const auto failed = [this](std::int32_t result) {
      if (const char* key = processing::ProcessingErrorKey(result))
        ui::ShowMessageBox(this, ui::UiText(key), wxOK | wxICON_WARNING);
    };
    const auto dialog = runDialog ? runDialog : [this](processing::PreviewSession& session) {
      return processing::RunPreviewDialog(this, session);
    };
    // A long filter on a large picture shows how far it is and can be stopped; small ones
    // finish before a progress box would be read.
    constexpr std::uint64_t kProgressPixels = 1'000'000;
    const image::BitmapInfoHeader h = image_.Header();
    // A bitmap height may be negative, which marks rows stored from the top, hence the absolute
    // values. The product is taken in 64 bits so that a huge picture cannot overflow it. 1200 x
    // 1000 gives 1,200,000 and gets the box; 1000 x 999 gives 999,000 and does not.
    const bool large = static_cast<std::uint64_t>(std::abs(h.biWidth)) * std::abs(h.biHeight) >= kProgressPixels;
    // The progress function is stored as a std::function, which needs copyable captures, and a
    // unique_ptr is not copyable. The shared_ptr around it also makes all copies of the function
    // use the same box.
    auto box = std::make_shared<std::unique_ptr<wxProgressDialog>>();
    const wxString title = processing::FindEnhanceSpec(id)->caption;
    // Returning false asks the filter to stop. The box is made at the first report, so a filter
    // that never reports shows none, and a new run after a finished or stopped one gets a fresh
    // box.
    const processing::ProgressFn progress = [this, large, box, title](std::int32_t percent) {
      if (!large) return true;
      if (!*box)
        *box = std::make_unique<wxProgressDialog>(title, title, 100, this,
                                                  wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
      // Held at 99 because a wxProgressDialog that reaches its maximum without wxPD_AUTO_HIDE
      // waits for the user to close it. At 100 percent the box is destroyed here instead.
      const bool go = (*box)->Update(std::clamp(percent, 0, 99));
      if (percent >= 100 || !go) box->reset();
      return go;
    };
    outcome = processing::RunEnhanceDialogCommand(target, *command, redraw, failed, dialog, progress);
    if (outcome.kind == processing::EnhanceOutcome::RefusedWithMessage)
      ui::ShowMessageBox(this, ui::UiText("ids_unsupportformat"), wxOK | wxICON_INFORMATION);
    return outcome.kind == processing::EnhanceOutcome::Done;
  }
  if (id == processing::kCmdWhiteBalance) {
    if (!mouse_.roi) return false;
    // The selection is the area the balance is measured from, so the command needs one.
    const FloatRect sel = *mouse_.roi;
    wxBusyCursor wait;
    outcome = processing::RunWhiteBalance(target, context_.capture.awbOnce, sel.left, sel.top, sel.right, sel.bottom);
    return outcome.kind == processing::EnhanceOutcome::Done;
  }
  {
    // The wait cursor while the library works (Deinterlace is quick and shows none).
    std::optional<wxBusyCursor> wait;
    // The enclosing block ends the busy cursor before the outcome is reported, so a message box
    // below opens with the normal cursor.
    if (id != processing::kCmdDeinterlace) wait.emplace();
    outcome = processing::RunEnhanceCommand(target, *command, processing::DirectOperation(id));
  }
  if (outcome.kind == processing::EnhanceOutcome::RefusedWithMessage) {
    ui::ShowMessageBox(this, ui::UiText("ids_unsupportformat"), wxOK | wxICON_INFORMATION);
  } else if (outcome.kind == processing::EnhanceOutcome::Failed) {
    if (const char* key = processing::ProcessingErrorKey(outcome.result))
      ui::ShowMessageBox(this, ui::UiText(key), wxOK | wxICON_WARNING);
  }
  return outcome.kind == processing::EnhanceOutcome::Done;
}

}  // namespace lumavist::view
