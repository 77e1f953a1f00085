/*
 * Shows the table of file types as a list with a check box per row, opens the options dialog of a
 * type, and asks what to do when a format would drop measurement data. The page works on its own
 * copy of the flags: clicks change flags_ and the row's image, and only Apply writes them back to
 * the caller's table. Mouse events are turned into a row and a column first, then passed to the
 * public On... methods, which can also be called directly.
 */
#include "saving/file_format_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "quessel/format_options_dialog.h"
#include "ui/dpi.h"
#include "ui/list_ctrl_ex.h"
#include "ui/ui_text.h"

namespace lumavist::saving {

namespace {

enum : int { kIdList = 1080, kIdOptions = 1087, kIdStatic = 1141, kIdDontRemind = 1059, kIdReselect = 1092 };
// Counted from zero, so this is the fourth column appended in the constructor; the two must stay
// in step.
constexpr int kBrowseColumn = 3;

wxString FromChar16(const char16_t* s) {
  wxString w;
  for (; s && *s; ++s) w += static_cast<wchar_t>(*s);
  return w;
}

// The real dialogs, each in defaults mode for 12 bits.
class DefaultOptionsRunner final : public FileTypeOptionsRunner {
 public:
  // The environment is copied, but the profile is only pointed to and must outlive the runner.
  DefaultOptionsRunner(const SaveDialogEnvironment& env, const settings::Profile* engine) : env_(env), engine_(engine) {}
  void Open(wxWindow* parent, const wxString& extension) override {
    const wxString e = extension.Lower();
    if (env_.astronomy && e == "ser") {
      // Without an engine profile there is nothing to edit, so the request ends without a dialog.
      if (!engine_) return;
      SerOptionsDialog dlg(parent, *engine_);
      dlg.ShowModal();
    } else if (env_.astronomy && (e == "fit" || e == "fits")) {
      FitsOptionsDialog dlg(parent, env_, true, 12);
      dlg.ShowModal();
    } else if (!env_.astronomy && e == "raw") {
      RawOptionsDialog dlg(parent, env_, true, 12);
      dlg.ShowModal();
    } else {
      IoptValue12 value{};
      iopt_Dlg(&value, FormatIdOfTableExtension(e, env_.astronomy), parent, 1);
    }
  }

 private:
  SaveDialogEnvironment env_;
  const settings::Profile* engine_;
};

}  // namespace

std::uint32_t FormatIdOfTableExtension(const wxString& extension, bool astronomy) {
  return FormatIdOfExtension(extension, astronomy);
}

// The edition's own types are answered first and must match the branches of
// DefaultOptionsRunner::Open; for the others the image library is asked, and id 0 means no
// options. "SER" gives true in the astronomy edition, while elsewhere the library decides.
bool TypeHasOptions(const wxString& extension, bool astronomy) {
  const wxString e = extension.Lower();
  if (astronomy && (e == "ser" || e == "fit" || e == "fits")) return true;
  if (!astronomy && e == "raw") return true;
  const std::uint32_t id = FormatIdOfTableExtension(e, astronomy);
  return id != 0 && iopt_bDlg(id) != 0;
}

// An unknown id or a format without the layer flag gives false whatever the size. For JPEG a blob
// of exactly the limit still fits.
bool FormatCanHoldLayers(std::uint32_t formatId, std::size_t blobSize) {
  const QuesselFmtInfo* info = Quessel_GetFmtInfo(formatId);
  if (!info || (info->flags & kQuesselFlagLayerBlob) == 0) return false;
  return formatId != kQuesselJpeg || blobSize <= kQuesselJpegBlobLimit;
}

wxString LayerFormatsText(std::size_t blobSize) {
  wxString text;
  for (std::uint32_t id = 0; id < 20; ++id) {
    const QuesselFmtInfo* info = Quessel_GetFmtInfo(id);
    // Skips ids without an entry, and ids for which the lookup answers with an entry of another
    // id.
    if (!info || info->id != id || !FormatCanHoldLayers(id, blobSize)) continue;
    wxString patterns;
    // The table ends at a null extension. A format listed with tif and tiff gives "*.tif;*.tiff".
    for (const QuesselExtFmt* f = Quessel_ExtFmt(); f && f->extension; ++f) {
      if (f->id != id) continue;
      if (!patterns.empty()) patterns += ";";
      patterns += "*." + FromChar16(f->extension);
    }
    text += "\r\n    " + wxString::Format("%s (%s)", FromChar16(info->name), patterns);
  }
  return text;
}

// ---- the page ----

FileFormatPage::FileFormatPage(wxWindow* parent, std::vector<settings::FileTypeEntry>& table,
                               const SaveDialogEnvironment& env, const settings::Profile* engineProfile)
    : wxPanel(parent), table_(table), env_(env), engineProfile_(engineProfile) {
  list_ = new ui::CListCtrlEx(this, kIdList, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_filefmtcol0"), wxLIST_FORMAT_LEFT, 90);
  list_->AppendColumn(ui::UiText("ids_format"), wxLIST_FORMAT_LEFT, 180);
  list_->AppendColumn(ui::UiText("ids_filefmtcol2"), wxLIST_FORMAT_LEFT, 80);
  list_->AppendColumn(ui::UiText("ids_browse"), wxLIST_FORMAT_CENTRE, ui::ScaleX(48));
  checks_ = ui::CheckBoxImages(list_);
  list_->SetImageList(checks_.get(), wxIMAGE_LIST_SMALL);
  for (std::size_t i = 0; i < table_.size(); ++i) {
    // Types without an extension get no row, so row numbers and table indexes can differ: with
    // jpg, an empty one and png, rows_ holds 0 and 2, and row 1 stands for table entry 2.
    if (table_[i].extension.empty()) continue;
    const long row = static_cast<long>(rows_.size());
    rows_.push_back(i);
    flags_.push_back(table_[i].enabled);
    list_->InsertItem(row, table_[i].extension, -1);
    list_->SetItem(row, 1, table_[i].description);
    list_->SetItem(row, 2, table_[i].name);
    ShowFlag(row);
  }
  options_ = new wxButton(this, kIdOptions, ui::UiText("ids_options"));
  options_->Disable();
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  top->Add(options_, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(top);

  wxWindow* area = list_->ItemArea();
  area->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    event.Skip();  // the list still selects
    int flags = 0;
    const long row = list_->HitTest(event.GetPosition(), flags);
    if (row >= 0) OnRowClick(row, ColumnAt(row, event.GetPosition()));
  });
  area->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
    int flags = 0;
    const long row = list_->HitTest(event.GetPosition(), flags);
    if (row < 0) {
      event.Skip();
      return;
    }
    OnRowDoubleClick(row, ColumnAt(row, event.GetPosition()));
  });
  // Both events are needed, as the button depends on how many rows are selected, not just on the
  // latest one.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { SelectionChanged(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { SelectionChanged(); });
  options_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (list_->GetSelectedItemCount() == 1) OpenOptions(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
  });
}

// The members, and checks_ with them, are destroyed before the base class deletes the child
// windows. The list must let go of the images first, or it would outlive them while still pointing
// to them.
FileFormatPage::~FileFormatPage() { list_->SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void FileFormatPage::ShowFlag(long row) {
  list_->SetItem(row, kBrowseColumn, wxString(), flags_[static_cast<std::size_t>(row)] != 0 ? 1 : 0);
}

// The point is relative to the item area, so it goes through screen coordinates to the list's own.
// Columns are then walked from the row's left edge: with widths 90, 180 and 80 and an edge at 0, x
// = 100 is column 1 and x = 350 starts column 3. Points outside the columns give -1.
int FileFormatPage::ColumnAt(long row, const wxPoint& areaPoint) const {
  wxRect rect;
  if (!list_->GetItemRect(row, rect)) return -1;
  const wxPoint p = list_->ScreenToClient(list_->ItemArea()->ClientToScreen(areaPoint));
  int x = rect.x;
  for (int c = 0; c < list_->GetColumnCount(); ++c) {
    const int w = list_->GetColumnWidth(c);
    if (p.x >= x && p.x < x + w) return c;
    x += w;
  }
  return -1;
}

void FileFormatPage::OnRowClick(long row, int column) {
  if (row < 0 || static_cast<std::size_t>(row) >= flags_.size() || column != kBrowseColumn) return;
  auto& flag = flags_[static_cast<std::size_t>(row)];
  flag = flag != 0 ? 0 : 1;
  ShowFlag(row);
  // Toggling a box twice restores the flag but leaves the page modified until Apply.
  modified_ = true;
}

void FileFormatPage::OnRowDoubleClick(long row, int column) {
  // A double click on the check box is ignored here, because its first press has already toggled
  // the flag through OnRowClick.
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || column == kBrowseColumn) return;
  if (TypeHasOptions(table_[rows_[static_cast<std::size_t>(row)]].extension, env_.astronomy)) OpenOptions(row);
}

void FileFormatPage::SelectionChanged() {
  // With no row or several rows selected this is -1, which disables the button and keeps rows_
  // from being indexed.
  const long row = list_->GetSelectedItemCount() == 1 ? list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
  options_->Enable(row >= 0 && TypeHasOptions(table_[rows_[static_cast<std::size_t>(row)]].extension, env_.astronomy));
}

void FileFormatPage::OpenOptions(long row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  // The default runner is made only on first use, so one set earlier through SetOptionsRunner
  // takes its place. That one is not owned and must live as long as the page may call it.
  if (!runner_) {
    ownRunner_ = std::make_unique<DefaultOptionsRunner>(env_, engineProfile_);
    runner_ = ownRunner_.get();
  }
  runner_->Open(this, table_[rows_[static_cast<std::size_t>(row)]].extension);
}

void FileFormatPage::Apply() {
  // rows_ leads each flag back to its table entry; entries without a row keep their value.
  for (std::size_t r = 0; r < rows_.size(); ++r) table_[rows_[r]].enabled = flags_[r];
  modified_ = false;
}

// ---- the reminder ----

LayerLossDialog::LayerLossDialog(wxWindow* parent, std::size_t blobSize, const settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_saveas")), profile_(profile) {
  text_ = new wxStaticText(this, kIdStatic, ui::UiText("ids_sftformats") + LayerFormatsText(blobSize));
  dontRemind_ = new wxCheckBox(this, kIdDontRemind, "Don't remind later.");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, "Continue"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, kIdReselect, "Reselect"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(text_, 0, wxALL, 10);
  top->Add(dontRemind_, 0, wxLEFT | wxRIGHT, 10);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizerAndFit(top);
  dontRemind_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    // Starts at 1 to match the unticked box, so the first tick stores 0. The value is written even
    // if the dialog is then cancelled; without a profile nothing is stored.
    remind_ = remind_ != 0 ? 0 : 1;
    if (profile_) profile_->WriteInt("Settings", "RemindSaveNotSft", static_cast<std::uint32_t>(remind_));
  });
  const auto end = [this](int choice) {
    choice_ = choice;
    if (IsModal()) {
      // Reselect also ends as wxID_CANCEL, so a caller has to read Choice() to tell it from
      // Cancel.
      EndModal(choice == kContinue ? wxID_OK : wxID_CANCEL);
    } else {
      Hide();
    }
  };
  Bind(wxEVT_BUTTON, [end](wxCommandEvent&) { end(kContinue); }, wxID_OK);
  Bind(wxEVT_BUTTON, [end](wxCommandEvent&) { end(kCancel); }, wxID_CANCEL);
  Bind(wxEVT_BUTTON, [end](wxCommandEvent&) { end(kReselect); }, kIdReselect);
}

}  // namespace lumavist::saving
