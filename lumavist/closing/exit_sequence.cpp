/*
 * Fixes the order of the exit steps and removes the private temporary folder after checking its
 * owner and permissions.
 */
#include "closing/exit_sequence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace lumavist::closing {

void RunExitSteps(ExitSteps& steps, bool microscope) {
  steps.StopWorkerQueues();
  if (microscope) steps.WriteMeasurementFiles();
  steps.StopBrowser();
  steps.CloseImageOptions();
  steps.WriteProfile();
  steps.StopCaptureEngine();
  if (microscope) steps.WriteMagnificationFile();
  steps.WriteRecentFiles();
  steps.StopEnginesAndDownloads();
  steps.ForgetMainFrame();
  steps.RemoveTemporaryFolder();
}

bool RemovePrivateFolder(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& keep) {
  if (folder.empty() || !folder.is_absolute() || folder == folder.root_path()) return false;
  struct stat st {};
  // lstat looks at the path itself, so a link to a folder fails the directory test.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return false;
  std::error_code ec;
  bool ok = true;
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // Paths are compared as written, so `keep` must spell the folder the same way as `folder`
    // does.
    if (std::find(keep.begin(), keep.end(), entry.path()) != keep.end()) {
      kept = true;
      continue;
    }
    // remove_all removes links themselves and never descends through them.
    std::error_code removeError;
    std::filesystem::remove_all(entry.path(), removeError);
    ok = ok && !removeError;
  }
  // Set when the folder could not be opened for listing; the loop then had no entries.
  if (ec) return false;
  // A kept entry leaves the folder in place, and that still counts as success.
  if (!kept) std::filesystem::remove(folder, ec);
  return ok && !ec;
}

}  // namespace lumavist::closing
