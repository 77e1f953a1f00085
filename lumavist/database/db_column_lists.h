// The dialogs of a column's value list: the values offered when a record is inserted or
// a cell edited (and whether only they may be entered), and one value of that list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "database/db_types.h"
#include "ui/name_dialogs.h"

class wxCheckBox;
class wxListBox;
class wxTextCtrl;

namespace lumavist::database {

// The longest value a list keeps, in characters.
inline constexpr std::size_t kDbListValueMax = 259;

// A value typed for the value list of a column of `kind`: trimmed, cut to 259 characters,
// a whole number in the kind's range for integer columns (written without sign or leading
// zeros of its own), a number for floating point and decimal columns, any text for text
// columns, without "$$" (the stored list's escape of ";"), and not in `values` yet (exact
// comparison). The value to append, or nothing with
// `error` saying why in plain words.
std::optional<std::string> CheckListValue(DbColumnKind kind, const std::string& typed,
                                          const std::vector<std::string>& values, std::string& error);

// One value of a value list. OK takes it when CheckListValue does; otherwise the reason is
// shown, the focus goes back to the edit and the dialog stays open.
class DbValueNameDialog : public ui::CNameDlg {
 public:
  DbValueNameDialog(wxWindow* parent, DbColumnKind kind, const std::vector<std::string>& values);
  wxTextCtrl* Edit() const { return edit_; }
  // OK's check; false keeps the dialog open.
  bool TakeValue();
  const std::string& Value() const { return value_; }

 private:
  DbColumnKind kind_;
  const std::vector<std::string>& values_;
  wxTextCtrl* edit_ = nullptr;
  std::string value_;
};

// A column's value list: the values in order, Add..., Delete and "Enum type" (only the
// listed values may be entered). The caller's `values` follow every Add and Delete;
// `enumerated` is written on OK only. OK is disabled while "Enum type" is checked and the
// list is empty.
class DbValueDialog : public wxDialog {
 public:
  // Runs the one-value dialog (unset: modally); its answer, wxID_OK to take the value.
  using ValueRunner = std::function<int(DbValueNameDialog&)>;
  DbValueDialog(wxWindow* parent, DbColumnKind kind, std::vector<std::string>& values, bool& enumerated);
  bool AddValue(const ValueRunner& run = {});
  // Removes the selected line and its value; false when none is selected.
  bool DeleteSelected();
  // OK's work: the state of "Enum type" into the caller's flag.
  void Accept();
  void UpdateOk();
  wxListBox* List() const { return list_; }
  wxCheckBox* EnumType() const { return enumType_; }

 private:
  DbColumnKind kind_;
  std::vector<std::string>& values_;
  bool& enumerated_;
  wxListBox* list_ = nullptr;
  wxCheckBox* enumType_ = nullptr;
};

// "Define..." of the column dialog: the value dialog for a column of `kind` over the
// list and flag of `column`; on OK both are written back, on Cancel nothing changes.
// `run` answers the dialog (unset: modally). True when the list was taken.
bool DefineColumnValues(wxWindow* parent, DbColumnKind kind, DbColumn& column,
                        const std::function<int(DbValueDialog&)>& run = {});

}  // namespace lumavist::database
