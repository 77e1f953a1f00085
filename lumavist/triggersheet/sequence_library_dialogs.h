// The dialogs of the sequence library: the name of a sequence to save (unique in the
// library) and the manager that renames and removes saved sequences.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "capture/trigger_sequence.h"
#include "ui/name_dialogs.h"

class wxListCtrl;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::triggersheet {

// The name entry over a library: OK takes the trimmed name cut to 255 characters, refuses a
// name another entry has ("ids_errsamename") and keeps the dialog open.
class CSequenceNameDlg final : public ui::CNameDlg {
 public:
  CSequenceNameDlg(wxWindow* parent, const wxString& initialName, const std::vector<capture::TriggerSequence>& library);
  // OK pressed: whether the typed name was taken (into `name`).
  bool TryAccept();

 private:
  wxString initial_;
  const std::vector<capture::TriggerSequence>& library_;
};

// The saved sequences, numbered from 1. Rename and Remove act on the one selected row; OK
// stores the list under "Sequencer"/"save", Cancel stores nothing.
class CSequenceManDlg final : public wxDialog {
 public:
  static constexpr int kIdList = 1136, kIdRename = 1340, kIdRemove = 1343;

  CSequenceManDlg(wxWindow* parent, const settings::Profile* profile, std::vector<capture::TriggerSequence> library);

  const std::vector<capture::TriggerSequence>& Library() const { return library_; }
  wxListCtrl* List() const { return list_; }
  void RenameSelected();
  void RemoveSelected();
  // OK: the list stored.
  void Commit();

 private:
  void Fill();
  long Selected() const;
  void UpdateButtons();

  const settings::Profile* profile_;
  std::vector<capture::TriggerSequence> library_;
  wxListCtrl* list_ = nullptr;
};

}  // namespace lumavist::triggersheet
