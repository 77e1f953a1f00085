/*
 * Shows the background downloads in a list and asks whether the program may close while they are
 * pending. The constructor builds the window from a copy of the entries, registers a mailbox with
 * the download manager and queues the question. The answer ends up in keep_running_, which
 * ConfirmPendingDownloads reads after the dialog has closed.
 */
#include "update/ui/download_dialog.h"

#include <wx/artprov.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <cstring>
#include <string>

#include "lorvan/lorvan.h"
#include "update/ui/url_fetch_dialog.h"

namespace lumavist::update {

// A null key is looked up as an empty string, so the catalog call does not receive a null pointer.
wxString DownloadText(const char* key) { return lorvan_string(key ? key : ""); }

CDownloadDlg::CDownloadDlg(wxWindow* parent, std::vector<DownloadInfo> entries, std::function<bool()> ask_close)
    : wxDialog(parent, wxID_ANY, _("Downloads"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      entries_(std::move(entries)),
      ask_close_(std::move(ask_close)) {
  SetName("IDD_DOWNLOAD");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The tool bar sits above the list; the dialog grows by its height.
  tools_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  const wxSize icon = FromDIP(wxSize(16, 16));
  tools_->AddTool(kCmdCancel, DownloadText("ids_cancel"), wxArtProvider::GetBitmapBundle(wxART_CROSS_MARK, wxART_TOOLBAR, icon),
                  DownloadText("ids_cancel"));
  tools_->AddTool(kCmdPause, DownloadText("ids_pause"), wxArtProvider::GetBitmapBundle(wxART_MINUS, wxART_TOOLBAR, icon),
                  DownloadText("ids_pause"));
  tools_->AddTool(kCmdDelete, DownloadText("ids_del"), wxArtProvider::GetBitmapBundle(wxART_DELETE, wxART_TOOLBAR, icon),
                  DownloadText("ids_del"));
  tools_->Realize();
  sizer->Add(tools_, 0, wxEXPAND);

  list_ = new wxListCtrl(this, kListId, wxDefaultPosition, FromDIP(wxSize(600, 220)),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->SetDoubleBuffered(true);
  // The order fixes the column numbers 0 to 4 that fill_list writes to, so both have to change
  // together.
  static constexpr std::pair<const char*, int> kColumns[] = {
      {"ids_index", 40}, {"ids_st", 80}, {"ids_size", 100}, {"ids_file", 180}, {"ids_url", 180}};
  int column = 0;
  for (const auto& [key, width] : kColumns) list_->InsertColumn(column++, DownloadText(key), wxLIST_FORMAT_LEFT, FromDIP(width));
  sizer->Add(list_, 1, wxEXPAND | wxALL, FromDIP(6));
  sizer->Add(CreateStdDialogButtonSizer(wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
  SetSizerAndFit(sizer);
  fill_list();

  // The manager tells its window from the reactor thread, through the event queue.
  mailbox_ = std::make_shared<JobMailbox>(this);
  if (auto& manager = DownloadManagerInstance()) {
    // The callback holds the mailbox and not the dialog, so a notice that arrives after the dialog
    // is gone still has a valid object to land in.
    manager->set_window([mailbox = mailbox_](std::int32_t key) { mailbox->post(key, 0); });
  }
  Bind(EVT_JOB_PROGRESS, [](wxThreadEvent&) {});
  // Deferred to the event loop, because ShowModal has not been called yet and EndModal needs a
  // running modal loop.
  if (keep_running_) CallAfter(&CDownloadDlg::ask_pending);
}

CDownloadDlg::~CDownloadDlg() {
  // Detaching comes first: a notice sent before the manager drops its callback then finds no
  // target, instead of a half-destroyed window.
  mailbox_->detach();
  if (auto& manager = DownloadManagerInstance()) manager->set_window({});
}

void CDownloadDlg::fill_list() {
  list_->DeleteAllItems();
  long row = 0;
  for (const DownloadInfo& entry : entries_) {
    // Rows count from zero but are numbered from one for the user, so row 0 reads "1".
    const long item = list_->InsertItem(row, wxString::Format("%d", static_cast<int>(row + 1)));
    list_->SetItem(item, 1, DownloadText(DownloadStateKey(entry.state)));
    list_->SetItem(item, 2, wxString::FromUTF8(DownloadSizeText(entry)));
    list_->SetItem(item, 3, wxString::FromUTF8(entry.path.string()));
    list_->SetItem(item, 4, wxString::FromUTF8(entry.url));
    ++row;
  }
}

void CDownloadDlg::ask_pending() {
  const bool close = ask_close_ ? ask_close_()
                                : wxMessageBox(DownloadText("ids_dlpending"), GetTitle(), wxYES_NO | wxICON_QUESTION,
                                               this) == wxYES;
  if (!close) return;
  // Reached only on consent. After a No the dialog stays open, and cancelling it later leaves
  // keep_running_ true, so the program goes on.
  keep_running_ = false;
  if (IsModal()) EndModal(wxID_OK);
}

bool ConfirmPendingDownloads(wxWindow* parent) {
  return ConfirmPendingDownloads([parent](const std::vector<DownloadInfo>& entries) {
    CDownloadDlg dialog(parent, entries);
    dialog.ShowModal();
    return !dialog.keep_running();
  });
}

}  // namespace lumavist::update
