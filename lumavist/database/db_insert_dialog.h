// The values of a new record's user columns, asked before the record is stored: one
// property per column of the record table after its id, time and images, started from
// the column's kind (dates at the current date and time, booleans true), each checked on
// OK as the column's type requires.
#pragma once

#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/dialog.h>

#include "database/image_database.h"

class wxPropertyGrid;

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

class DbInsertDialog : public wxDialog {
 public:
  DbInsertDialog(wxWindow* parent, std::vector<DbColumn> columns, const wxDateTime& now = wxDateTime::Now());
  wxPropertyGrid* Grid() const { return grid_; }
  // The values of OK, one per column in table order.
  const std::vector<std::string>& Values() const { return values_; }
  // OK's check: false (the message shown, the offending property selected) keeps the
  // dialog open.
  bool TakeValues();

 private:
  std::vector<DbColumn> columns_;
  std::vector<std::string> values_;
  wxPropertyGrid* grid_ = nullptr;
};

}  // namespace lumavist::database
