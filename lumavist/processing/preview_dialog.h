// The modal slider dialog of the previewing adjustment commands: one slider with a value
// text per value, a model choice for the colour dialog, Best Fit where the command has one.
// Each slider step (not the dragging thumb) previews on the view's image through the session.
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "processing/preview_commands.h"

class wxSlider;
class wxStaticText;
class wxRadioBox;
class wxButton;

namespace lumavist::processing {

class PreviewDialog : public wxDialog {
 public:
  PreviewDialog(wxWindow* parent, PreviewSession& session);

  // As a user would: move slider `index` to `value` and let it go; pick a model; press Best Fit.
  void MoveSlider(std::size_t index, int value);
  void ChooseModel(int model);
  void PressBestFit();
  // Defaults (Non Local Means, BM3D): the start values on the committed image; enabled by
  // the first slider step after the dialog opened or Defaults was pressed.
  void PressDefaults();
  bool DefaultsEnabled() const;
  wxString ValueText(std::size_t index) const;
  wxString SliderLabel(std::size_t index) const;
  bool OkEnabled() const;
  // Whether the first preview still waits for the dialog's timer.
  bool PreviewPending() const { return pending_; }

 private:
  void ShowModel();
  void SliderReleased();
  void TakeValues(const PreviewValues& values);
  void OnButton(wxCommandEvent& event);

  PreviewSession& session_;
  wxRadioBox* models_ = nullptr;
  std::vector<wxStaticText*> labels_;
  std::vector<wxSlider*> sliders_;
  std::vector<wxStaticText*> texts_;
  wxButton* ok_ = nullptr;
  wxButton* defaults_ = nullptr;
  wxTimer timer_{this};
  bool pending_ = false;  // the timer's preview; any preview before it makes it void
};

// Runs the dialog of `session` modally; true on OK. The caller finishes the session.
bool RunPreviewDialog(wxWindow* parent, PreviewSession& session);

}  // namespace lumavist::processing
