/*
 * Carries out the program's exit steps on the shared application context: it stops queues and
 * engines, writes settings and lists, and clears the temporary folder. RunAppExit guards the whole
 * run with a flag in the context and leaves the order to RunExitSteps. Steps whose profile, file
 * path or list is absent do nothing, so a partly set up context can still be shut down.
 */
#include "closing/app_exit.h"

#include "context/app_context.h"
#include "measure/magnification_file.h"
#include "measure/unit_file.h"
#include "ravek/ravek.h"
#include "settings/user_folders.h"
#include "update/download_list.h"
#include "update/vnupdate.h"

namespace lumavist::closing {

void AppExitSteps::StopWorkerQueues() {
  context_.capture.saveQueue.Stop();
  context_.capture.aviQueue.Stop();
}

void AppExitSteps::WriteMeasurementFiles() {
  // The unit file is replaced whole, then the style defaults go in one write (nothing in
  // the astronomy edition, which has neither a unit file nor a settings key).
  measure::MeasureState& m = context_.measure;
  if (!m.unitFile.empty()) measure::WriteUnitFile(m.units, m.angleUnit, m.unitFile);
  measure::SaveStyleDefaults(m);
}

void AppExitSteps::StopBrowser() {
  // The thumbnail workers stopped with the browse window; the settings are the browser's own.
  if (!context_.profile) return;
  const browse::BrowserSettings& b = context_.browser;
  context_.profile->WriteInt("browse", "sortby", static_cast<std::uint32_t>(b.sortBy));
  context_.profile->WriteInt("browse", "sortmode", static_cast<std::uint32_t>(b.sortMode));
  context_.profile->WriteInt("browse", "bLargemode", b.largeMode ? 1 : 0);
}

void AppExitSteps::CloseImageOptions() { context_.imageFiles.options.Close(); }

void AppExitSteps::WriteProfile() {
  if (!context_.profile) return;
  settings::WriteShutdownSettings(*context_.profile, context_.settings);
  // Without a valid current entry the stored `CurNose` is left as it was.
  if (context_.noseList.View().valid)
    context_.profile->WriteInt("Settings", "CurNose", static_cast<std::uint32_t>(context_.noseList.current));
}

void AppExitSteps::StopCaptureEngine() {
  // The engine is shut down while the marker store is still open; the store closes after it.
  ravek_fini();
  context_.capture.markers.Close();
}

void AppExitSteps::WriteMagnificationFile() {
  const measure::MeasureState& m = context_.measure;
  if (!m.magnificationFile.empty()) measure::WriteMagnificationTable(m.magnifications, m.magnificationFile);
}

void AppExitSteps::WriteRecentFiles() {
  if (!context_.recentFiles) return;
  // Clearing has to come before WriteList, or the old entries would be written again. Without a
  // profile the list is written as it stands.
  if (context_.profile) settings::ApplyClearRecentFiles(*context_.recentFiles, *context_.profile);
  context_.recentFiles->WriteList();
}

void AppExitSteps::StopEnginesAndDownloads() {
  context_.compose.edf.Stop();
  update::vnupdate_release();
  view::D2DShutdown();
  update::StopDownloads();
}

void AppExitSteps::ForgetMainFrame() { context_.mainFrame = nullptr; }

void AppExitSteps::RemoveTemporaryFolder() {
  // The result is dropped: a folder that cannot be removed does not hold up the exit.
  if (!temporaryFolder_.empty()) RemovePrivateFolder(temporaryFolder_, keep_);
}

bool RunAppExit(AppContext& context, ExitSteps& steps) {
  if (context.closing.exitDone) return false;
  // Set before the steps run, so a second call made from within a step returns false instead of
  // starting them again.
  context.closing.exitDone = true;
  // The microscope steps run when the `ascom` switch is off.
  RunExitSteps(steps, !context.edition.switches.ascom);
  return true;
}

}  // namespace lumavist::closing
