// The values of a new record's user columns, asked before the record is stored: one
// property per column of the record table after its id, time and images. Each starts from
// the column's default (dates at the current date and time; a default of "~" offers the
// value entered last, kept under "DbDef" in the settings), offers the column's value list
// (only its values when enumerated), and is checked on OK as the column's type requires.
#pragma once

#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/dialog.h>

#include "database/image_database.h"

class wxPropertyGrid;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::database {

// One value as the record takes it: the text stored ("0" and "0.0" for empty numbers,
// "1"/"0" for booleans, "%Y-%m-%d" and "%Y-%m-%d %H:%M:%S" for dates), or the key of the
// message that refuses it ("ids_inputv", "ids_integerinvalid", "ids_intminmax" with the
// bounds of the column's kind).
struct DbValueCheck {
  bool ok = false;
  std::string value;
  const char* errorKey = nullptr;
  long long low = 0, high = 0;
};
DbValueCheck CheckColumnValue(DbColumnKind kind, const wxString& text);

// The text a column's property starts with: "~" the remembered one (`remembered`), other
// defaults themselves; dates and files start otherwise. An enumerated list's first value
// when the start is not one of its values.
wxString InitialColumnText(const DbColumn& column, const wxString& remembered);

class DbInsertDialog : public wxDialog {
 public:
  // `profile` keeps the values entered last; without one nothing is remembered.
  DbInsertDialog(wxWindow* parent, std::vector<DbColumn> columns, const wxDateTime& now = wxDateTime::Now(),
                 const settings::Profile* profile = nullptr);
  wxPropertyGrid* Grid() const { return grid_; }
  // The values of OK, one per column in table order.
  const std::vector<std::string>& Values() const { return values_; }
  // OK's check: false (the message shown, the offending property selected) keeps the
  // dialog open. On success the values of the columns whose default is "~" are remembered.
  bool TakeValues();

 private:
  std::vector<DbColumn> columns_;
  const settings::Profile* profile_ = nullptr;
  std::vector<std::string> values_;
  wxPropertyGrid* grid_ = nullptr;
};

}  // namespace lumavist::database
