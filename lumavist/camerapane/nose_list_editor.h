// The objective list editor: the turret's brand, drive and serial port, the number of
// positions, and each objective's name and calibration, on a working copy of the
// application's list that OK hands back. Modeless; at most one is open.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/weakref.h>

#include "settings/camera_accessories.h"
#include "camerapane/nose_brands.h"

class wxChoice;
class wxComboBox;
class wxListCtrl;
class wxSpinButton;
class wxTextCtrl;
class wxButton;

namespace lumavist::camerapane {

struct NoseEditorServices {
  wxString companyName;
  wxString languageCode;
  int decimals = 2;  // of the resolution column
  std::vector<wxString> ports;
  // A name the magnification table already has.
  std::function<bool(const wxString&)> magnificationExists;
  // An active live frame exists (Calibrate needs one).
  std::function<bool()> liveFrame;
  // Calibrates objective `row` of the editor's working copy on the live view.
  std::function<void(class CNoseDlg& editor, std::size_t row)> calibrate;
  // OK: the edited list (the editor is gone by then).
  std::function<void(settings::NoseList edited)> apply;
  // The editor's window is gone (OK, Cancel or closed).
  std::function<void()> closed;
};

class CNoseDlg final : public wxDialog {
 public:
  static constexpr int kIdVendor = 1143, kIdType = 1152, kIdPort = 1147, kIdSlots = 1039, kIdSpin = 1149,
                       kIdRename = 1092, kIdCalibrate = 1101, kIdList = 1136;
  CNoseDlg(wxWindow* parent, const settings::NoseList& application, NoseEditorServices services);
  ~CNoseDlg() override;

  settings::NoseList& Working() { return working_; }
  wxListCtrl* List() const { return list_; }
  wxChoice* Vendor() const { return vendor_; }
  wxChoice* Type() const { return type_; }
  wxComboBox* Port() const { return port_; }
  wxTextCtrl* Slots() const { return slots_; }

  void OnSlotCountChange();
  void OnListItemChanged();
  // Renames the selected row (the name dialog runs modally; tests replace it).
  void OnRename();
  void OnCalibrate();
  // A calibration of row `row` finished: the working copy takes it, the row shows it.
  void StoreCalibration(std::size_t row, double pixelsPerMetre, const wxString& unit);
  void OnOk();
  // The selected row, when exactly one is selected.
  std::optional<std::size_t> SelectedRow() const;
  // The editor calls nothing back from here on.
  void DetachServices() { services_ = {}; }

 private:
  void FillRow(long row);
  settings::NoseList working_;
  NoseEditorServices services_;
  std::vector<NoseBrandChoice> brands_;
  bool initialised_ = false;
  wxChoice* vendor_ = nullptr;
  wxChoice* type_ = nullptr;
  wxComboBox* port_ = nullptr;
  wxTextCtrl* slots_ = nullptr;
  wxSpinButton* spin_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxButton* rename_ = nullptr;
  wxButton* calibrate_ = nullptr;
};

// The name of one objective: trimmed, cut to 127 characters, unique within the list and
// not a name of the magnification table ("ids_calibratedlgmagnificationexists" otherwise).
// The new name, or none when it is refused (the dialog stays open).
std::optional<wxString> CheckObjectiveName(const settings::NoseList& list, std::size_t row, const wxString& typed,
                                           const std::function<bool(const wxString&)>& magnificationExists,
                                           wxString* refusal);

// Runs the name dialog of a row: `accept` answers each OK with the name to store, or none
// (it has shown why) to keep the dialog open. The stored name, or none when cancelled; tests
// replace the dialog.
using NoseNameAccept = std::function<std::optional<wxString>(const wxString& typed)>;
using NoseNameRunner =
    std::function<std::optional<wxString>(wxWindow* parent, const wxString& current, const NoseNameAccept& accept)>;
class ScopedNoseNameHook {
 public:
  explicit ScopedNoseNameHook(NoseNameRunner runner);
  ~ScopedNoseNameHook();
  ScopedNoseNameHook(const ScopedNoseNameHook&) = delete;
  ScopedNoseNameHook& operator=(const ScopedNoseNameHook&) = delete;

 private:
  NoseNameRunner previous_;
};

// The prefix search of the port box (case-insensitive); -1 when no item begins with `text`.
int FindPortPrefix(const std::vector<wxString>& items, const wxString& text);

}  // namespace lumavist::camerapane
