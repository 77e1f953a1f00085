// The program's end-of-run steps over its context.
#pragma once

#include <filesystem>
#include <vector>

#include "closing/exit_sequence.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::closing {

class AppExitSteps final : public ExitSteps {
 public:
  // `temporaryFolder` is removed last (empty: nothing is removed) but for the files in
  // `keep` (the instance lock may share it).
  AppExitSteps(AppContext& context, std::filesystem::path temporaryFolder, std::vector<std::filesystem::path> keep = {})
      : context_(context), temporaryFolder_(std::move(temporaryFolder)), keep_(std::move(keep)) {}

  void StopWorkerQueues() override;
  void WriteMeasurementFiles() override;
  void StopBrowser() override;
  void CloseImageOptions() override;
  void WriteProfile() override;
  void StopCaptureEngine() override;
  void WriteMagnificationFile() override;
  void WriteRecentFiles() override;
  void StopEnginesAndDownloads() override;
  void ForgetMainFrame() override;
  void RemoveTemporaryFolder() override;

 private:
  AppContext& context_;
  std::filesystem::path temporaryFolder_;
  std::vector<std::filesystem::path> keep_;
};

// Runs the end-of-run steps once per context; false when they already ran.
bool RunAppExit(AppContext& context, ExitSteps& steps);

}  // namespace lumavist::closing
