// The "save changes?" prompt shown once for several modified images, and the boxes the
// closing code shows, over the closing protocol's prompter.
#pragma once

#include <optional>

#include <wx/dialog.h>

#include "closing/save_prompt.h"

namespace lumavist::mainframe {

// Buttons of the prompt and the answers they keep.
inline constexpr int kPromptYes = 1304, kPromptNo = 1305, kPromptCancel = 1307, kPromptYesToAll = 1309,
                     kPromptNoToAll = 1311, kPromptBatchSave = 1312;

class CPromptSaveDlg : public wxDialog {
 public:
  explicit CPromptSaveDlg(wxWindow* parent);
  // The button's answer when the dialog ended with OK; nothing after Esc or the close box.
  std::optional<view::SaveAnswer> Answer() const { return answer_; }

 private:
  std::optional<view::SaveAnswer> answer_;
};

// The prompter of the program: message boxes and the prompt above. Batch saving needs the
// batch-save dialog, which does not exist yet: its button stays disabled.
class WxSavePrompter final : public closing::SavePrompter {
 public:
  WxSavePrompter(wxWindow* parent, wxString caption) : parent_(parent), caption_(std::move(caption)) {}
  view::BoxAnswer AskAboutView(view::PromptSaveView& view, const char* key) override;
  std::optional<view::SaveAnswer> RunPromptSaveDialog() override;
  void BatchSaveViews(const std::vector<view::PromptSaveView*>& views) override;

 private:
  wxWindow* parent_;
  wxString caption_;
};

}  // namespace lumavist::mainframe
