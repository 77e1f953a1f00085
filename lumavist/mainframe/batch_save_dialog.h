// The batch-save dialog: the folder and naming of the new files (sub-folder, name format,
// prefix, file type) and whether their numbers run from a start value. OK stores the
// naming as the automatic naming; it answers the batch save's dialog seam.
#pragma once

#include <filesystem>
#include <optional>

#include <wx/dialog.h>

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
  CBatchSaveDlg(wxWindow* parent, AppContext& context);
  // After OK: the folder, the sequence switch and its start.
  closing::BatchSaveChoice Choice() const { return choice_; }
  autocapture::NamingPanel* Naming() const { return naming_; }

 private:
  void OnOk();

  AppContext& context_;
  std::filesystem::path sectionFolder_;
  autocapture::NamingPanel* naming_ = nullptr;
  closing::BatchSaveChoice choice_;
};

// The dialog of the program.
class WxBatchSaveDialog final : public closing::BatchSaveDialog {
 public:
  WxBatchSaveDialog(wxWindow* parent, AppContext& context) : parent_(parent), context_(context) {}
  std::optional<closing::BatchSaveChoice> Run() override;

 private:
  wxWindow* parent_;
  AppContext& context_;
};

}  // namespace lumavist::mainframe
