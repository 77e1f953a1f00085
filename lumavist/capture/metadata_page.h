// The "Metadata" page of the preferences and its two dialogs: the page lists the fields of
// the program's metadata model (and, in the astronomy edition, the user's FITS keywords
// and an add row) with a check box per field; a click in the enable column switches a
// field, a double click edits a value or adds a keyword, Delete removes a keyword. The
// page changes the model at once; Apply writes both profile values.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <wx/listctrl.h>
#include <wx/panel.h>

#include "capture/metadata_entry.h"
#include "capture/metadata_model.h"
#include "settings/profile.h"
#include "ui/list_ctrl_ex.h"
#include "ui/themed_dialog.h"

class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace lumavist::capture {

// Control ids of the page and the dialogs.
inline constexpr int kIdMetadataList = 1136;
inline constexpr int kIdMetadataDescription = 1141;
inline constexpr int kIdEditValue = 1039;
inline constexpr int kIdFitsKeyword = 1039;
inline constexpr int kIdFitsType = 1143;
inline constexpr int kIdFitsValue = 1041;

// The edit dialog: one value checked by its type and range on OK.
class CEditDlg : public ui::ThemedDialog {
 public:
  CEditDlg(wxWindow* parent, const wxString& value, const char* type, const char* minimum, const char* maximum);
  wxString Value() const;
  wxTextCtrl* Edit() const { return edit_; }
  // The OK check: true closes the dialog; false has shown the message and focused the edit.
  bool Accept();

 private:
  void OnOk(wxCommandEvent& event);
  wxTextCtrl* edit_ = nullptr;
  const char* type_;
  const char* minimum_;
  const char* maximum_;
};

// What the add dialog gives back.
struct FitsKeywordEntry {
  wxString keyword;
  wxString value;
  const char* type = "str";
};

// The add dialog: a new FITS keyword with its type and value.
class CFitsAddDlg : public ui::ThemedDialog {
 public:
  CFitsAddDlg(wxWindow* parent, const MetadataModel& model);
  FitsKeywordEntry Entry() const { return entry_; }
  wxTextCtrl* KeywordEdit() const { return keyword_; }
  wxChoice* TypeList() const { return type_; }
  wxTextCtrl* ValueEdit() const { return value_; }
  bool Accept();

 private:
  void OnOk(wxCommandEvent& event);
  const MetadataModel& model_;
  wxTextCtrl* keyword_ = nullptr;
  wxChoice* type_ = nullptr;
  wxTextCtrl* value_ = nullptr;
  FitsKeywordEntry entry_;
};

// How the page runs its dialogs; tests put their own answers in.
class MetadataDialogRunner {
 public:
  virtual ~MetadataDialogRunner() = default;
  // The new value after OK, nullopt after Cancel.
  virtual std::optional<wxString> Edit(wxWindow* parent, const wxString& value, const char* type,
                                       const char* minimum, const char* maximum) = 0;
  virtual std::optional<FitsKeywordEntry> Add(wxWindow* parent, const MetadataModel& model) = 0;
};
// Shows the dialogs modally.
class ModalMetadataDialogs final : public MetadataDialogRunner {
 public:
  std::optional<wxString> Edit(wxWindow* parent, const wxString& value, const char* type, const char* minimum,
                               const char* maximum) override;
  std::optional<FitsKeywordEntry> Add(wxWindow* parent, const MetadataModel& model) override;
};

class CMetadataPage;

// The page's report list: rows from the page, texts and check boxes drawn on demand.
class MetadataList : public ui::CListCtrlEx {
 public:
  MetadataList(CMetadataPage* page, wxWindow* parent);

 protected:
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemColumnImage(long item, long column) const override;
  int OnGetItemImage(long item) const override;

 private:
  CMetadataPage* page_;
};

class CMetadataPage : public wxPanel {
 public:
  CMetadataPage(wxWindow* parent, MetadataModel& model, const settings::Profile& profile);

  // Model changes since the last Apply.
  bool IsModified() const { return modified_; }
  // Writes "save" and "save2"; false when the profile refused either.
  bool Apply();

  MetadataList* List() const { return list_; }
  const std::vector<MetadataRow>& Rows() const { return rows_; }
  const std::vector<MetadataColumnSpec>& Columns() const { return columns_; }
  const MetadataModel& Model() const { return model_; }
  wxString CellText(long item, long column) const;
  // Image index of the enable column's check box: 1 ticked, 0 clear, -1 none.
  int CellImage(long item, long column) const;
  void SetDialogRunner(MetadataDialogRunner* runner) { runner_ = runner; }

  // The list's reactions, by row and column.
  void OnListClick(long item, std::optional<MetadataColumn> column);
  void OnListDblClick(long item, std::optional<MetadataColumn> column);
  void OnListKeyDown(int keyCode);
  // The column under a point of the list's item area (nullopt outside every column).
  std::optional<MetadataColumn> ColumnAt(long item, const wxPoint& areaPoint) const;

 private:
  void FillList();
  void SizeColumns();
  void RefreshRow(long item);
  void OnItemAreaDown(wxMouseEvent& event);
  void OnActivated(wxListEvent& event);
  void OnKeyDown(wxListEvent& event);
  void OnSize(wxSizeEvent& event);

  MetadataModel& model_;
  const settings::Profile& profile_;
  std::vector<MetadataRow> rows_;
  std::vector<MetadataColumnSpec> columns_;
  MetadataList* list_ = nullptr;
  wxStaticText* description_ = nullptr;
  std::unique_ptr<wxImageList> checks_;
  ModalMetadataDialogs modal_;
  MetadataDialogRunner* runner_ = &modal_;
  std::optional<MetadataColumn> lastClickColumn_;
  bool modified_ = false;
};

}  // namespace lumavist::capture
