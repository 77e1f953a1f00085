// The Target page of the astronomy preferences: the list of sky objects offered in the
// main tool bar's target box, edited as a working copy (add, remove, move, import and
// export .tgt files) and made the program's list on Apply, which also writes the user's
// .tgt file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <wx/panel.h>
#include <wx/string.h>

#include "preferences/preference_page.h"

class wxButton;
class wxListView;

namespace lumavist::preferences {

inline constexpr int kIdTargetList = 1136, kIdTargetAdd = 1175, kIdTargetRemove = 1343, kIdTargetUp = 1346,
                     kIdTargetDown = 1350, kIdTargetImport = 1334, kIdTargetExport = 1329;

using TargetList = std::vector<wxString>;

// Where the program's list lives and what follows a change of it.
struct TargetListHome {
  TargetList* list = nullptr;   // required: the program's list
  std::filesystem::path file;   // the user's .tgt file; empty when there is none
  std::function<void()> refill;  // the tool bar's target box
};

// Makes `names` the program's list unless it equals it (then nothing happens): the file is
// written and the box refilled. A write that failed gives its errno; the list in memory is
// the new one all the same and the old file stays whole.
struct TargetListChange {
  bool changed = false;
  int writeError = 0;
};
TargetListChange SetTargetList(const TargetListHome& home, const TargetList& names);

// The page's questions: a new name, a file to import, a file to export to (nullopt: cancelled).
struct TargetPageUi {
  std::function<std::optional<wxString>(wxWindow*)> askName;
  std::function<std::optional<std::filesystem::path>(wxWindow*)> askImport;
  std::function<std::optional<std::filesystem::path>(wxWindow*)> askExport;
};
// The program's dialogs: the name dialog and the file dialogs for .tgt files.
TargetPageUi StandardTargetPageUi();

class CTargetPage : public wxPanel, public PreferencePage {
 public:
  CTargetPage(wxWindow* parent, TargetListHome home, TargetPageUi ui = StandardTargetPageUi());
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }

  const TargetList& Working() const { return working_; }
  wxListView* List() const { return list_; }
  void OnAdd();
  void OnRemove();
  void OnMove(bool up);
  void OnImport();
  void OnExport();

 private:
  void FillList(int selection);
  void UpdateButtons();
  int SingleSelection() const;

  TargetListHome home_;
  TargetPageUi ui_;
  TargetList working_;
  wxListView* list_ = nullptr;
  wxButton* remove_ = nullptr;
  wxButton* up_ = nullptr;
  wxButton* down_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
