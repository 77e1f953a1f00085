// The batch-save dialog: the folder of the new files and whether their numbers run from
// a start value. It answers the batch save's dialog seam.
#pragma once

#include <optional>

#include <wx/dialog.h>

#include "closing/batch_save.h"

class wxCheckBox;
class wxSpinCtrl;
class wxTextCtrl;

namespace lumavist {
struct AppContext;
}

namespace lumavist::mainframe {

inline constexpr int kBatchFolderEdit = 1039, kBatchBrowse = 1040, kBatchSequence = 1059, kBatchStart = 1041;

class CBatchSaveDlg : public wxDialog {
 public:
  // Starts with `folder`, the sequence off and its start at 1.
  CBatchSaveDlg(wxWindow* parent, const wxString& folder);
  // What the controls hold.
  closing::BatchSaveChoice Choice() const;

 private:
  // OK only with a folder that exists or can be made.
  void OnOk();

  wxTextCtrl* folder_ = nullptr;
  wxCheckBox* sequence_ = nullptr;
  wxSpinCtrl* start_ = nullptr;
};

// The dialog over the program's automatic-save folder ("Autoastro" in the astronomy
// edition, "Auto" otherwise).
class WxBatchSaveDialog final : public closing::BatchSaveDialog {
 public:
  WxBatchSaveDialog(wxWindow* parent, AppContext& context) : parent_(parent), context_(context) {}
  std::optional<closing::BatchSaveChoice> Run() override;

 private:
  wxWindow* parent_;
  AppContext& context_;
};

}  // namespace lumavist::mainframe
