// Focus stacking of open images and of picture files: the open 24-bit images (or the
// browser's files) go through the wizard, are fused under the progress dialog, and the
// result opens in a new image window (message 2028); a failure is shown as the job's result
// (message 1933).
#include <cstring>

#include "compose/edf_files.h"
#include "compose/edf_progress_dialog.h"
#include "compose/edf_wizard.h"
#include "context/app_context.h"
#include "mainframe/frame_payloads.h"
#include "mainframe/main_frame.h"
#include "shell_message.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

namespace {

// Where a run's outcome goes: the result to a new image window (2028), a failure to the
// job-result box (1933, naming the file of -8 and -9).
compose::EdfRunOutcome OutcomeToFrame(wxEvtHandler* frame) {
  compose::EdfRunOutcome outcome;
  outcome.result = [frame](image::PackedDib result, double resolution) {
    shell::QueueOwnedMessage(frame, shell::kMsgOpenImageBuffer, 0,
                             std::make_unique<PackedImagePayload>(PackedImageBuffer{std::move(result), resolution}));
  };
  outcome.failure = [frame](std::int32_t code, const wxString& path) {
    shell::QueueOwnedMessage(frame, shell::kMsgJobResult, static_cast<WPARAM>(code), std::make_unique<PathPayload>(path));
  };
  return outcome;
}

}  // namespace

void CMainFrame::RunEdfOverFiles(std::vector<std::filesystem::path> files) {
  if (!context_.profile || files.size() < 2) return;
  compose::CEdfPropertySheet sheet(this, *context_.profile, compose::EdfSource::Files);
  if (!sheet.Run()) return;
  compose::EdfRun run;
  run.source = compose::EdfSource::Files;
  run.mode = sheet.ModeWord();
  run.params = sheet.Parameters();
  run.paths = std::move(files);
  run.open = compose::LibraryEdfOpener();
  compose::CEDFProgessDlg progress(this, context_.compose.edf, std::move(run), OutcomeToFrame(this));
  progress.CentreOnParent();
  progress.ShowModal();
}

void CMainFrame::RunEdfOverOpenImages() {
  if (!context_.profile) return;
  std::size_t qualifying = 0;
  std::vector<compose::edf::OfferedImage> offered;
  for (view::ScopeView* v : context_.view.views.All()) {
    auto* window = dynamic_cast<view::ImageViewWindow*>(v);
    if (!window || window->IsLiveKind() || !window->HasImage()) continue;
    const image::PackedDib& picture = window->Image();
    const image::BitmapInfoHeader h = picture.Header();
    if (h.biBitCount != 24) continue;
    ++qualifying;
    compose::edf::OfferedImage entry;
    entry.title = window->DisplayName();
    entry.pixels = picture.Pixels();
    entry.width = h.biWidth;
    entry.height = h.biHeight;
    entry.resolution = window->Resolution();
    entry.identity = &picture;
    std::memcpy(entry.header.data(), picture.data(), entry.header.size());
    // An untitled image is counted, not offered.
    if (!entry.title.empty()) offered.push_back(std::move(entry));
  }
  if (qualifying < 2) return;

  compose::CEdfPropertySheet sheet(this, *context_.profile, compose::EdfSource::OpenImages, std::move(offered));
  if (!sheet.Run()) return;
  compose::EdfRun run;
  run.source = compose::EdfSource::OpenImages;
  run.mode = sheet.ModeWord();
  run.params = sheet.Parameters();
  run.images = sheet.ChosenImages();
  run.resolution = sheet.SharedResolution();
  if (run.images.size() < 2) return;
  compose::CEDFProgessDlg progress(this, context_.compose.edf, std::move(run), OutcomeToFrame(this));
  progress.CentreOnParent();
  progress.ShowModal();
}

}  // namespace lumavist::mainframe
