// The progress dialog of a focus-stacking run: it posts the engine job when it is first
// shown, follows its progress, and hands the fused image or the failure to its caller.
// Every way out (Cancel, the close box, the end of the job) cancels the job and waits for
// the engine first, so no engine callback ever reaches a dialog that is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include <wx/dialog.h>

#include "compose/edf_engine.h"
#include "compose/edf_settings.h"
#include "compose/edf_wizard.h"
#include "image/packed_dib.h"

class wxGauge;
class wxThreadEvent;

namespace lumavist::compose {

// What a run fuses and how.
struct EdfRun {
  EdfSource source = EdfSource::OpenImages;
  std::int32_t mode = 0;  // the job's mode word
  edf::Params params{};
  std::vector<edf::OfferedImage> images;       // open images (all of one size), in order
  std::vector<std::filesystem::path> paths;    // files
  EdfFileOpener open;                          // reads the files
  double resolution = 0;                       // handed to the result: pixels per metre, 0 for none
};

// Where the outcome goes (user-interface thread). The failure names a file for -8 and -9, and
// gives the reason for -12 when the registration's module is missing.
struct EdfRunOutcome {
  std::function<void(image::PackedDib result, double resolution)> result;
  std::function<void(std::int32_t code, const wxString& path)> failure;
};

class CEDFProgessDlg final : public wxDialog {
 public:
  static constexpr int kMsgEngineEvent = 2030;
  static constexpr int kIdCancel = 1216, kIdProgress = 1169;

  CEDFProgessDlg(wxWindow* parent, EdfEngine& engine, EdfRun run, EdfRunOutcome outcome);
  ~CEDFProgessDlg() override;

  // Cancel: the job is cancelled and waited for, then the dialog ends.
  void Cancel();
  int Position() const;
  // True once the engine took the job.
  bool Posted() const { return posted_; }

 private:
  void Start();
  void Refused();
  void OnEngineEvent(wxThreadEvent& event);
  void* EngineCallback(void* first, std::uint32_t width, std::uint32_t height, std::int32_t code);
  void End(int result);

  EdfEngine& engine_;
  EdfRun run_;
  EdfRunOutcome outcome_;
  wxGauge* gauge_ = nullptr;
  image::PackedDib output_;  // images runs: the result, until it is handed over
  std::mutex blockMutex_;
  void* block_ = nullptr;  // files runs: the result block the engine asked for, until handed over
  std::size_t blockSize_ = 0;
  bool started_ = false;
  bool posted_ = false;
  bool ended_ = false;
};

}  // namespace lumavist::compose
