// Focus stacking of open images and of picture files: the open 24-bit images (the thumbnail
// window's choice of them, or the browser's files) go through the wizard, are fused under the
// progress dialog, and the result opens in a new image window (message 2028); a failure is
// shown as the job's result (message 1933).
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

// What the wizard and the run know of an open 24-bit image.
compose::edf::OfferedImage OfferedImageOf(const view::ImageViewWindow& window) {
  const image::PackedDib& picture = window.Image();
  const image::BitmapInfoHeader h = picture.Header();
  compose::edf::OfferedImage entry;
  entry.title = window.DisplayName();
  entry.pixels = picture.Pixels();
  entry.width = h.biWidth;
  entry.height = h.biHeight;
  entry.resolution = window.Resolution();
  entry.identity = &picture;
  std::memcpy(entry.header.data(), picture.data(), entry.header.size());
  return entry;
}

// Runs the fusion of `run` under the progress dialog; its result opens in a new window.
void RunEdf(CMainFrame* frame, compose::EdfEngine& engine, compose::EdfRun run) {
  compose::CEDFProgessDlg progress(frame, engine, std::move(run), OutcomeToFrame(frame));
  progress.CentreOnParent();
  progress.ShowModal();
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
  RunEdf(this, context_.compose.edf, std::move(run));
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
    compose::edf::OfferedImage entry = OfferedImageOf(*window);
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
  RunEdf(this, context_.compose.edf, std::move(run));
}

void CMainFrame::RunEdfOverViews(const std::vector<view::ImageViewWindow*>& views) {
  if (!context_.profile || views.size() < 2) return;
  compose::EdfRun run;
  run.source = compose::EdfSource::Thumbnails;
  for (const view::ImageViewWindow* window : views) {
    // The fusion reads 24-bit rows of the first image's size.
    if (!window || !window->HasImage() || window->Image().Header().biBitCount != 24) return;
    run.images.push_back(OfferedImageOf(*window));
    if (run.images.back().width != run.images.front().width || run.images.back().height != run.images.front().height)
      return;
  }
  // The images' resolution when they share one, else none.
  run.resolution = run.images.front().resolution;
  for (const compose::edf::OfferedImage& image : run.images)
    if (image.resolution != run.resolution) run.resolution = 0;
  compose::CEdfPropertySheet sheet(this, *context_.profile, compose::EdfSource::Thumbnails);
  if (!sheet.Run()) return;
  run.mode = sheet.ModeWord();
  run.params = sheet.Parameters();
  RunEdf(this, context_.compose.edf, std::move(run));
}

}  // namespace lumavist::mainframe
