// The list of background downloads, shown when the main window closes while some are
// still running or paused, and the window-side hooks over the plain download list.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <vector>

#include "update/download_list.h"

class wxListCtrl;
class wxThreadEvent;
class wxToolBar;

namespace lumavist::update {

class JobMailbox;

// The catalog text of one of the dialog's keys.
wxString DownloadText(const char* key);

class CDownloadDlg : public wxDialog {
 public:
  static constexpr int kTemplateId = 180;
  static constexpr int kListId = 1136;
  static constexpr int kCmdCancel = 31519;
  static constexpr int kCmdPause = 31520;
  static constexpr int kCmdDelete = 31521;
  static constexpr int kMsgAskPending = 2024;
  static constexpr int kMsgIdle = 2025;

  // `ask_close` puts the pending-downloads question; empty: a Yes/No message box.
  CDownloadDlg(wxWindow* parent, std::vector<DownloadInfo> entries, std::function<bool()> ask_close = {});
  ~CDownloadDlg() override;

  // Cleared when the user agreed to close the program.
  bool keep_running() const { return keep_running_; }
  wxListCtrl* list() const { return list_; }

 private:
  void fill_list();
  void ask_pending();

  std::vector<DownloadInfo> entries_;
  std::function<bool()> ask_close_;
  wxListCtrl* list_ = nullptr;
  wxToolBar* tools_ = nullptr;
  bool keep_running_ = true;
  std::shared_ptr<JobMailbox> mailbox_;
};

// ConfirmPendingDownloads with the list dialog as the question.
bool ConfirmPendingDownloads(wxWindow* parent);

}  // namespace lumavist::update
