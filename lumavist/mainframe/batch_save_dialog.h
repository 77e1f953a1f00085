// The batch-save dialog: the folder and naming of the new files (sub-folder, name format,
// prefix, file type) and whether their numbers run from a start value. OK stores the
// naming as the automatic naming; it answers the batch save's dialog seam.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include <wx/dialog.h>

class wxProgressDialog;

#include "autocapture/naming_choice.h"
#include "closing/batch_save.h"

namespace lumavist {
struct AppContext;
}
namespace lumavist::autocapture {
class NamingPanel;
}

namespace lumavist::mainframe {

class CBatchSaveDlg : public wxDialog {
 public:
  // The naming controls start from the automatic naming and the edition's section folder.
  // `ownFiles` images of the run are written to their own files, which the dialog says.
  CBatchSaveDlg(wxWindow* parent, AppContext& context, std::size_t ownFiles = 0);
  // The notice about images saved to their own files; null when there are none.
  wxWindow* OwnFilesNotice() const { return ownFilesNotice_; }
  // After OK: the folder, the sequence switch and its start.
  closing::BatchSaveChoice Choice() const { return choice_; }
  autocapture::NamingPanel* Naming() const { return naming_; }

 private:
  void OnOk();

  AppContext& context_;
  std::filesystem::path sectionFolder_;
  autocapture::NamingPanel* naming_ = nullptr;
  wxWindow* ownFilesNotice_ = nullptr;
  closing::BatchSaveChoice choice_;
};

// The dialog of the program.
// Runs of several files show a progress bar whose Cancel stops before the next file.
class WxBatchSaveDialog final : public closing::BatchSaveDialog {
 public:
  WxBatchSaveDialog(wxWindow* parent, AppContext& context);
  ~WxBatchSaveDialog() override;
  std::optional<closing::BatchSaveChoice> Run(std::size_t ownFiles) override;
  bool Progress(std::size_t done, std::size_t total) override;
  // The bar while a run shows one (tests answer it).
  wxProgressDialog* ProgressWindow() const { return progress_.get(); }

 private:
  wxWindow* parent_;
  AppContext& context_;
  std::unique_ptr<wxProgressDialog> progress_;
};

}  // namespace lumavist::mainframe
