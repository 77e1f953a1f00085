// The main frame's part in saving: the Save As dialog of the image windows, the context
// of the save workers' jobs and the box of a background save that failed.
#include <algorithm>
#include <thread>

#include "autocapture/capture_outlet.h"
#include "context/app_context.h"
#include "mainframe/main_frame.h"
#include "saving/save_dialogs.h"
#include "saving/view_save_as.h"

namespace lumavist::mainframe {

void CMainFrame::SetUpSaving() {
  const settings::ShellSettings& s = context_.settings;
  saving::RawSettings raw;
  raw.stretch = static_cast<std::uint32_t>(s.rawStretch);
  raw.byteOrder = static_cast<std::uint32_t>(s.rawByteOrder);
  raw.layout = s.rawHeaderLayout;
  // One already given (a test's) stays.
  if (!context_.view.saveAsDialog)
    context_.view.saveAsDialog = std::make_shared<saving::ViewSaveAsDialog>(setup_.astronomy, context_.profile.get(), raw);

  auto jobs = std::make_shared<saving::SaveJobContext>();
  jobs->astronomy = setup_.astronomy;
  jobs->fitsStretch = context_.profile ? std::clamp(context_.profile->GetInt("Settings", "FitsStretch", 1), 0, 1) : 1;
  jobs->timestampFile = context_.profile && context_.profile->GetInt("Timestamp", "Txt", 0) != 0;
  jobs->raw = raw;
  jobs->fits.model = &context_.capture.metadata;
  jobs->fits.programText = saving::FitsProgramText(setup_.application.utf8_string(), setup_.version.utf8_string(), "", "");
  jobs->library.metadata = &context_.capture.metadata;
  jobs->library.captureMono = !context_.profile || context_.profile->GetInt("Settings", "CaptureMono", 1) != 0;
  jobs->reportFailure = saving::UiSaveFailureReporter(this);
  if (!context_.view.imageWriter)
    context_.view.imageWriter =
        std::make_shared<saving::ProgramImageWriter>(setup_.astronomy, context_.profile.get(), jobs->fits);
  settings::NamingEnvironment naming;
  naming.astronomy = setup_.astronomy;
  naming.settings = &context_.settings;
  naming.profile = context_.profile.get();
  naming.formats = &context_.imageFiles.formats;
  naming.applicationName = context_.names.application;
  naming.documentsFolder = settings::DefaultDocumentsFolder();
  // Every background capture (trigger frames and time-lapse pictures) is named by the one
  // saver and written by the save workers; time-lapse AVI frames go to the AVI writer.
  if (context_.profile) {
    captureSaves_ = std::make_shared<saving::CaptureSaver>(naming, jobs, context_.capture.saveQueue,
                                                           std::max(1u, std::thread::hardware_concurrency()));
    captureOutlet_ = std::make_shared<autocapture::QueuedCaptureOutlet>(
        captureSaves_, context_.capture.saveQueue, context_.capture.aviQueue, context_.capture.aviWriter,
        [](const autocapture::AviOpenRequest& r) {
          return capture::EngineAviOpen(r.path, r.width, r.height, r.quality, r.frameRate, r.grey);
        });
  }
  saveJobs_ = std::move(jobs);
}

void CMainFrame::OnSaveFailed(const std::filesystem::path& path) { saving::ShowSaveFailed(this, path); }

}  // namespace lumavist::mainframe
