// The dialogs that define user object types, columns, statistic rows and Lua measurements,
// and the manager of the Lua measurements. Each edits a working copy; the caller puts it in
// place through the edits of measure/definition_edits.h after OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "measure/definition_edits.h"
#include "measure/kind_names.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxListCtrl;
class wxTextCtrl;

namespace lumavist::measure {

class MeasureState;

// Display name of a kind in the dialogs' language.
wxString KindText(KindNames& names, std::int32_t kind);
// The names a new column or row may not take: the 27 built-in column titles.
std::vector<std::string> BuiltinColumnTitles();

// One new object type: a name and at least two member kinds.
class AddObjectTypeDialog final : public wxDialog {
 public:
  AddObjectTypeDialog(wxWindow* parent, const MeasureDefinitions& applied, KindNames& names);
  // Appends a member kind (what "Add..." does after the kind is picked).
  void AddKind(std::int32_t kind);
  void DeleteSelectedKind();
  // OK: false (and a message) when the name is taken by a kind or an applied type.
  bool Accept();
  ObjectType Result() const;
  wxTextCtrl* NameField() const { return name_; }
  wxButton* OkButton() const { return ok_; }

 private:
  void Update();
  const MeasureDefinitions& applied_;
  KindNames& names_;
  std::vector<std::int32_t> kinds_;
  wxTextCtrl* name_ = nullptr;
  wxListBox* list_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* ok_ = nullptr;
};

// "Custom Object...": the object types with their member kinds.
class ObjectTypesDialog final : public wxDialog {
 public:
  ObjectTypesDialog(wxWindow* parent, const MeasureDefinitions& applied, KindNames& names);
  std::vector<ObjectType>& Working() { return working_; }
  void Append(ObjectType type);
  void DeleteSelected();
  // Renames the selected type after the name checks; false with a message when refused.
  bool RenameSelected(const std::string& name);
  wxListCtrl* List() const { return list_; }

 private:
  void Fill();
  const MeasureDefinitions& applied_;
  KindNames& names_;
  std::vector<ObjectType> working_;
  wxListCtrl* list_ = nullptr;
};

// "Custom Column..." and "Custom Row...": a list of names, added, renamed and deleted.
class NameListDialog final : public wxDialog {
 public:
  // `names` of the working copy; `title` of the dialog.
  NameListDialog(wxWindow* parent, const wxString& title, std::vector<std::string> names);
  const std::vector<std::string>& Names() const { return names_; }
  // Positions in `Names()` of the records the dialog started with (-1 for an added one).
  const std::vector<int>& Origins() const { return origins_; }
  // Name checks (trimmed, cut, not taken by another entry or a built-in column title);
  // false with "ids_errsamename" or "ids_errnullname".
  bool Add(const std::string& name);
  bool RenameSelected(const std::string& name);
  void DeleteSelected();
  wxListBox* List() const { return list_; }

 private:
  bool Check(std::string& name, int except);
  std::vector<std::string> names_;
  std::vector<int> origins_;
  wxListBox* list_ = nullptr;
};

// One Lua measurement: the column it fills, what it is drawn for, its value type and its
// script (typed in or loaded from a file). OK checks the script.
class LuaMeasureDialog final : public wxDialog {
 public:
  LuaMeasureDialog(wxWindow* parent, const MeasureDefinitions& defs, const std::vector<UserMeasure>& working,
                   KindNames& names, const UserMeasure* editing);
  // Selects the column at `position` of the column list; the value type follows.
  void SelectColumn(int position);
  void SelectObject(int position);
  void SetCode(const wxString& code);
  // Runs the checks; false with the message shown when refused.
  bool Accept();
  const LuaMeasureDraft& Draft() const { return draft_; }
  wxChoice* Columns() const { return column_; }
  wxChoice* Objects() const { return object_; }
  wxChoice* Types() const { return type_; }

 private:
  void Collect();
  const std::vector<UserMeasure>& working_;
  std::string editing_;
  LuaMeasureDraft draft_;
  std::vector<std::pair<std::int32_t, std::string>> columns_;  // id (0: user) and guid
  struct ObjectChoice {
    std::int32_t kind;
    std::string objectType, rowType;
  };
  std::vector<ObjectChoice> objects_;
  wxChoice* column_ = nullptr;
  wxChoice* object_ = nullptr;
  wxChoice* type_ = nullptr;
  wxTextCtrl* code_ = nullptr;
  wxButton* ok_ = nullptr;
};

// The Lua manager: lists the measurements, adds, edits, deletes, and tests one against the
// selected objects of the current image.
class LuaManagerDialog final : public wxDialog {
 public:
  LuaManagerDialog(wxWindow* parent, MeasureState& state, KindNames& names);
  std::vector<UserMeasure>& Working() { return working_; }
  void Append(UserMeasure m);
  void ReplaceSelected(UserMeasure m);
  // Asks, then deletes the selected measurement; false when nothing was deleted.
  bool DeleteSelected();
  // The selected measurement run on the current image's selected objects: the value, the
  // script's error, or what is missing.
  wxString TestSelected();
  wxListCtrl* List() const { return list_; }

 private:
  void AddRow(const UserMeasure& m, long at);
  long Selection() const;
  MeasureState& state_;
  KindNames& names_;
  std::vector<UserMeasure> working_;
  wxListCtrl* list_ = nullptr;
};

}  // namespace lumavist::measure
