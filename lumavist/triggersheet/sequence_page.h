// The sequence page of the trigger options sheet: the kind of the live session's trigger
// sequence and its steps (exposure, gain, delay per row; row 0 stands for the camera's values
// when a run starts). Apply keeps the steps for the session and, per camera model, in the
// profile, and programs the camera's sequencer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/panel.h>

#include "capture/trigger_sequence.h"
#include "triggersheet/sequence_library.h"

class wxChoice;
class wxListCtrl;
class wxMenu;
class wxSpinButton;
class wxTextCtrl;

namespace vondra {
class ICam;
}
namespace lumavist::settings {
class Profile;
}

namespace lumavist::triggersheet {

// How a cell's new value is asked for (the exposure, gain and delay dialogs); nullopt: cancelled.
struct SequenceCellEditors {
  std::function<std::optional<std::uint32_t>(std::uint32_t minimum, std::uint32_t maximum, std::uint32_t current)>
      exposure, gain;
  std::function<std::optional<std::uint32_t>()> delay;
};

struct SequencePageSetup {
  vondra::ICam* camera = nullptr;
  capture::LiveTriggerSequence* sequence = nullptr;  // required: the live session's
  bool sequencerSupported = false;
  const settings::Profile* profile = nullptr;
  wxString modelName;  // the camera model's display name: its stored sequence's value name
  // The trigger group shows the step count after Apply.
  std::function<void(std::uint32_t)> showSequenceCount;
  SequenceCellEditors editors;  // empty members: the dialogs
};

// The texts of a delay cell: empty for 0, "250ms", "2s", "2s250ms".
wxString DelayText(std::uint32_t milliseconds);

class CSequencePage final : public wxPanel {
 public:
  static constexpr int kIdType = 1143, kIdNumber = 1039, kIdNumberSpin = 1149, kIdPreset = 1092, kIdList = 1136;
  static constexpr int kColumnIndex = 0, kColumnExposure = 1;

  CSequencePage(wxWindow* parent, SequencePageSetup setup);

  bool HasGain() const { return gain_; }
  int DelayColumn() const { return gain_ ? 3 : 2; }
  // The number field entered (Return: with messages) or left (without).
  void OnNumberEntered(bool messages);
  void SetRowCount(std::size_t rows);
  // A double click on a cell.
  void EditCell(long row, int column);
  wxString CellText(long row, int column) const;
  std::size_t Rows() const;
  bool Apply();
  bool IsModified() const { return modified_; }

  // The named sequences the Preset menu offers.
  const std::vector<capture::TriggerSequence>& Library() const { return library_; }
  // The Preset menu: Save..., Management..., a separator, then one item per saved sequence.
  std::unique_ptr<wxMenu> BuildPresetMenu() const;
  void OnPresetCommand(int id);
  // The rows as a new named sequence of the library (nothing with 32 saved).
  void SaveSequenceAs();
  // The manager over the stored library; after its OK the library is read again.
  void ManageSequences();
  // The steps of `sequence` as the rows; the type stays.
  void ShowSequence(const capture::TriggerSequence& sequence);

 private:
  void SetRowTexts(long row);
  // The rows as steps, checked; nullopt after a message (or with fewer rows than the number).
  std::optional<std::vector<capture::SequenceStep>> CollectSteps(bool allowEmpty);
  bool Refuse(int focusId, const char* key);
  void ReadLibrary();

  SequencePageSetup setup_;
  bool gain_ = false;
  wxChoice* type_ = nullptr;
  wxTextCtrl* number_ = nullptr;
  wxSpinButton* spin_ = nullptr;
  wxListCtrl* list_ = nullptr;
  std::vector<std::uint32_t> exposures_, delays_;
  std::vector<capture::TriggerSequence> library_;
  // A stored library that could not be read is not replaced by Apply, only by a save.
  StoredLibrary stored_ = StoredLibrary::None;
  bool modified_ = false;
};

}  // namespace lumavist::triggersheet
