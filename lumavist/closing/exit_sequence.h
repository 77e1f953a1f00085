// The end of a run, after the event loop: worker queues stopped and joined first, the
// settings the shell owns written back, then the outside libraries, engines, tasks and
// downloads shut down in order, and the program's private temporary folder removed.
// The steps are an interface so the order is plain logic; the program's own steps are
// in app_exit.h.
#pragma once

#include <filesystem>
#include <vector>

namespace lumavist::closing {

class ExitSteps {
 public:
  virtual ~ExitSteps() = default;
  // Clears the queues' running flag, wakes and joins their workers: a worker finishes
  // the job it is doing, queued jobs are dropped.
  virtual void StopWorkerQueues() = 0;
  // Microscope edition: the length-unit file and the measurement style defaults.
  virtual void WriteMeasurementFiles() = 0;
  // The folder browser's thumbnail worker and its settings.
  virtual void StopBrowser() = 0;
  virtual void CloseImageOptions() = 0;
  // The shell's settings back to the profile.
  virtual void WriteProfile() = 0;
  // The capture engine (its sessions first) and its marker store.
  virtual void StopCaptureEngine() = 0;
  // Microscope edition: the magnification table file.
  virtual void WriteMagnificationFile() = 0;
  // The recent-file list, emptied first when the user asked for that.
  virtual void WriteRecentFiles() = 0;
  // The focus-stacking engine, the update component, drawing and the download list.
  virtual void StopEnginesAndDownloads() = 0;
  virtual void ForgetMainFrame() = 0;
  virtual void RemoveTemporaryFolder() = 0;
};

// Runs the steps in order; the edition steps only in the microscope edition.
void RunExitSteps(ExitSteps& steps, bool microscope);

// Removes what is inside `folder` but the paths in `keep`, then the folder itself when
// nothing is left. Only a real folder (not a link) of this user that others cannot reach
// is touched; links inside are removed, never followed. False when the folder was
// refused or something could not be removed.
bool RemovePrivateFolder(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep = {});

}  // namespace lumavist::closing
