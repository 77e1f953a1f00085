/*
 * Combines several pictures or video frames into one and passes the finished picture to the
 * caller's `open`. Most commands take the same path: turn away too few inputs, ask in a modal
 * dialog, wrap the engine call in a FlagTask, wait for it in RunTask, then open the result or show
 * a message. HdrImages differs by working directly under a wait cursor. In the stitch jobs a
 * finished picture is opened even after a cancel, and a cancel without a picture ends quietly.
 */
#include "compose/stitch_commands.h"

#include <wx/filename.h>

#include <atomic>

#include <wx/utils.h>

#include "compose/frame_stacker.h"
#include "compose/stitch_dialogs.h"
#include "compose/stitch_engine.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

// Runs `work` under the progress dialog; the engine's cancel flag follows the dialog's
// Cancel at every progress step. True when the user cancelled.
class FlagTask final : public ui::ProgressTask {
 public:
  explicit FlagTask(std::function<void(const std::function<void(int)>&, const std::atomic<std::int32_t>*)> work)
      : work_(std::move(work)) {}
  // The callback reports first and then reads the dialog's state, so a cancel reaches the work at
  // its next report and not before. It refers to `progress`, so the work must not keep it beyond
  // this call.
  void Run(ui::ProgressReporter& progress) override {
    const auto report = [&](int percent) {
      progress.Report(static_cast<unsigned>(percent));
      if (progress.Cancelled()) cancel_.store(1);
    };
    work_(report, &cancel_);
  }

 private:
  std::function<void(const std::function<void(int)>&, const std::atomic<std::int32_t>*)> work_;
  // Goes from 0 to 1 and is never reset, so each job needs a new FlagTask. Being atomic, it may be
  // polled from another thread than the one that reports.
  std::atomic<std::int32_t> cancel_{0};
};

// Turns the answer of RunWithProgress round, so that true means cancelled. The callers' tasks
// write to local variables by reference, which are read right after this returns; the work must
// have ended by then.
bool RunTask(wxWindow* parent, FlagTask& task) { return !ui::RunWithProgress(parent, task); }

// `more` goes on a line of its own below the message; when empty, no line break is added.
void Fail(wxWindow* parent, const char* key, const wxString& more = wxString()) {
  wxString text = ui::UiText(key);
  if (!more.empty()) text.append("\n").append(more);
  ui::ShowMessageBox(parent, text, wxOK | wxICON_ERROR);
}

// A stitch of private copies of `images` under the progress dialog: the open images may
// change while it runs.
void StitchCopies(wxWindow* parent, const StitchSettings& settings, const std::vector<PickEntry>& images,
                  bool captured, double resolution, const OpenResult& open) {
  // Without its module no panorama can be made: said before any copy is taken.
  if (const std::string& why = StitchModuleError(); !why.empty())
    return Fail(parent, "ids_stitchfail", wxString::FromUTF8(why));
  std::vector<image::PackedDib> copies;
  for (const PickEntry& e : images) {
    // A null pointer and an empty picture both give an empty copy, which ends the command before
    // the progress dialog opens.
    image::PackedDib copy = e.image && *e.image ? image::PackedDib::CopyOf(e.image->data(), e.image->size())
                                                : image::PackedDib();
    if (!copy) return Fail(parent, "ids_stitchfail");
    // One picture that is too small stops the whole stitch; it is not left out.
    if (!LargeEnoughToStitch(copy)) return Fail(parent, "ids_stitchtoosmall");
    copies.push_back(std::move(copy));
  }
  image::PackedDib result;
  FlagTask task([&](const std::function<void(int)>& report, const std::atomic<std::int32_t>* cancel) {
    std::vector<const image::PackedDib*> pointers;
    // Addresses are taken only once `copies` is complete, since a growing vector may move its
    // elements and leave earlier pointers dangling.
    for (const image::PackedDib& c : copies) pointers.push_back(&c);
    result = QuexStitch(settings, pointers, report, cancel);
  });
  const bool cancelled = RunTask(parent, task);
  // The result is tested before the cancel: a cancel that comes too late to stop the work still
  // leaves a picture to open.
  if (result)
    open(std::move(result), captured, resolution);
  else if (!cancelled)
    Fail(parent, "ids_stitchfail");
}

}  // namespace

void StitchOpenImages(wxWindow* parent, const settings::Profile& profile, std::vector<PickEntry> candidates,
                      bool captured, double resolution, const OpenResult& open) {
  if (candidates.size() < 2) return;
  StitchSheet sheet(parent, profile, std::move(candidates));
  // Counted again after the sheet, because the user may have picked fewer than two of the
  // candidates.
  if (sheet.ShowModal() != wxID_OK || sheet.Selected().size() < 2) return;
  StitchCopies(parent, sheet.Settings(), sheet.Selected(), captured, resolution, open);
}

void StitchImagesWithSheet(wxWindow* parent, const settings::Profile& profile, const std::vector<PickEntry>& images,
                           bool captured, double resolution, const OpenResult& open) {
  if (images.empty()) return;
  // The sheet gets no candidates and supplies only the settings; the images go straight to
  // StitchCopies.
  StitchSheet sheet(parent, profile, {});
  if (sheet.ShowModal() != wxID_OK) return;
  StitchCopies(parent, sheet.Settings(), images, captured, resolution, open);
}

// Merges the open images themselves, without private copies, as the merge is finished before this
// call returns. Nothing can be cancelled here, so an empty result is reported as a failure.
void HdrImages(wxWindow* parent, const std::vector<PickEntry>& images, const OpenResult& open) {
  std::vector<const image::PackedDib*> pointers;
  for (const PickEntry& e : images) pointers.push_back(e.image);
  image::PackedDib result;
  if (pointers.size() >= 2) {
    // The cursor lasts until the end of this block, so it is back to normal before `open` or the
    // message box runs.
    wxBusyCursor wait;
    result = QuexHdr(pointers);
  }
  // A result needs at least two images, so front() is valid here.
  if (result)
    open(std::move(result), false, images.front().resolution);
  else
    Fail(parent, "ids_hdrfail");
}

void HdrOpenImages(wxWindow* parent, std::vector<PickEntry> candidates, const OpenResult& open) {
  if (candidates.size() < 2) return;
  HdrDialog dialog(parent, std::move(candidates));
  if (dialog.ShowModal() != wxID_OK || dialog.Selected().size() < 2) return;
  HdrImages(parent, dialog.Selected(), open);
}

void StitchFilesWithSheet(wxWindow* parent, const settings::Profile& profile,
                          std::vector<std::filesystem::path> files, PictureOpener opener, const OpenResult& open) {
  if (files.size() < 2) return;
  StitchSheet sheet(parent, profile, {});
  if (sheet.ShowModal() != wxID_OK) return;
  // The files are handed to the engine only after OK, so leaving the sheet with Cancel costs no
  // reading.
  const StitchSettings settings = sheet.Settings();
  image::PackedDib result;
  FlagTask task([&](const std::function<void(int)>& report, const std::atomic<std::int32_t>* cancel) {
    result = StitchFiles(files, settings, opener, report, cancel);
  });
  const bool cancelled = RunTask(parent, task);
  // Pictures made from files count as no capture and carry 0, meaning no resolution.
  if (result)
    open(std::move(result), false, 0);
  else if (!cancelled)
    Fail(parent, "ids_stitchfail");
}

void HdrFilesJob(wxWindow* parent, std::vector<std::filesystem::path> files, PictureOpener opener,
                 const OpenResult& open) {
  if (files.size() < 2) return;
  HdrFilesOutcome outcome;
  FlagTask task([&](const std::function<void(int)>& report, const std::atomic<std::int32_t>* cancel) {
    outcome = HdrFiles(files, opener, report, cancel);
  });
  const bool cancelled = RunTask(parent, task);
  // The two input errors are reported even after a cancel, while the general failure at the end
  // stays quiet then. A wrong depth shares the general message; a size mismatch has its own.
  if (outcome.error == HdrFilesError::kSizeMismatch)
    Fail(parent, "ids_imagesizemismatch");
  else if (outcome.error == HdrFilesError::kNot24Bit)
    Fail(parent, "ids_hdrfail");
  else if (outcome.result)
    open(std::move(outcome.result), false, 0);
  else if (!cancelled)
    Fail(parent, "ids_hdrfail");
}

void StackVideoFile(wxWindow* parent, const wxString& path, const OpenResult& open, image::DeBayerV2Fn deBayer) {
  StackVideoOutcome outcome;
  // The extension alone picks the reader, in upper or lower case: "a.SER" goes to StackSerFile,
  // and any other name to StackVideo, which does not get `deBayer`.
  const bool ser = wxFileName(path).GetExt().Lower() == "ser";
  FlagTask task([&](const std::function<void(int)>& report, const std::atomic<std::int32_t>* cancel) {
    outcome = ser ? StackSerFile(path.utf8_string(), deBayer, report, cancel) : StackVideo(path.utf8_string(), report, cancel);
  });
  const bool cancelled = RunTask(parent, task);
  // A result is opened whatever else was noted; the messages below appear only if the user did not
  // cancel.
  if (outcome.result) {
    open(std::move(outcome.result), false, 0);
  } else if (!cancelled && outcome.error == StackVideoError::kCannotStart) {
    ui::ShowMessageBox(parent, ui::UiText("ids_videofilestartfail") + "\n" + path, wxOK | wxICON_EXCLAMATION);
  } else if (!cancelled && outcome.error == StackVideoError::kTooFewFrames) {
    ui::ShowMessageBox(parent, ui::UiText("ids_stackingfail"), wxOK | wxICON_EXCLAMATION);
  }
}

}  // namespace lumavist::compose
