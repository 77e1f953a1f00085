// The "save changes?" prompt shown once for several modified images, and the boxes the
// closing code shows, over the closing protocol's prompter.
#pragma once

#include <optional>

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include "closing/batch_save.h"
#include "closing/save_prompt.h"

namespace lumavist::mainframe {

// Buttons of the prompt and the answers they keep.
inline constexpr int kPromptYes = 1304, kPromptNo = 1305, kPromptCancel = 1307, kPromptYesToAll = 1309,
                     kPromptNoToAll = 1311, kPromptBatchSave = 1312;

class CPromptSaveDlg : public wxDialog {
 public:
  // Batch Save can be chosen only when `batchSave` is set; `names` are the images it asks
  // about, listed under its question.
  explicit CPromptSaveDlg(wxWindow* parent, bool batchSave = true, const wxArrayString& names = {});
  // The button's answer when the dialog ended with OK; nothing after Esc or the close box.
  std::optional<view::SaveAnswer> Answer() const { return answer_; }

 private:
  std::optional<view::SaveAnswer> answer_;
};

// The prompter of the program: message boxes and the prompt above. Without a batch-save
// dialog the prompt's Batch Save button is disabled.
class WxSavePrompter final : public closing::SavePrompter {
 public:
  WxSavePrompter(wxWindow* parent, wxString caption, closing::BatchSaveDialog* batchDialog = nullptr,
                 bool microscope = true)
      : parent_(parent), caption_(std::move(caption)), batchDialog_(batchDialog), microscope_(microscope) {}
  view::BoxAnswer AskAboutView(view::PromptSaveView& view, const char* key) override;
  std::optional<view::SaveAnswer> RunPromptSaveDialog(const std::vector<view::PromptSaveView*>& needing) override;
  void BatchSaveViews(const std::vector<view::PromptSaveView*>& views) override;

 private:
  wxWindow* parent_;
  wxString caption_;
  closing::BatchSaveDialog* batchDialog_;
  bool microscope_;
};

}  // namespace lumavist::mainframe
