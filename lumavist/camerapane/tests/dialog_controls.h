// A camera dialog's controls by id, and the events the toolkit sends when the user works them,
// for the pane tests with and without live windows.
#pragma once

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace lumavist::camerapane::testing {

template <typename T>
T* ControlOf(wxWindow* dialog, int id) {
  return dialog ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
}
inline wxTextCtrl* EditOf(wxWindow* dialog, int id) { return ControlOf<wxTextCtrl>(dialog, id); }
inline wxRadioButton* RadioOf(wxWindow* dialog, int id) { return ControlOf<wxRadioButton>(dialog, id); }
inline wxSlider* SliderOf(wxWindow* dialog, int id) { return ControlOf<wxSlider>(dialog, id); }
inline wxCheckBox* BoxOf(wxWindow* dialog, int id) { return ControlOf<wxCheckBox>(dialog, id); }
inline wxString TextOf(wxWindow* dialog, int id) {
  wxWindow* w = dialog ? dialog->FindWindow(id) : nullptr;
  return w ? w->GetLabel() : wxString("<missing>");
}
inline bool EnabledOf(wxWindow* dialog, int id) {
  wxWindow* w = dialog ? dialog->FindWindow(id) : nullptr;
  return w && w->IsEnabled();
}

// A click on button `id` of `dialog`, as the toolkit sends it.
inline void PressButton(wxWindow* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
}

// Radio `id` checked by a click.
inline void ClickRadio(wxWindow* dialog, int id) {
  auto* radio = ControlOf<wxRadioButton>(dialog, id);
  ASSERT_NE(radio, nullptr) << id;
  radio->SetValue(true);
  wxCommandEvent e(wxEVT_RADIOBUTTON, id);
  e.SetEventObject(radio);
  e.SetInt(1);
  radio->ProcessWindowEvent(e);
}

// Slider `id` moved to `position`, with the event the toolkit sends after a move.
inline void MoveSlider(wxWindow* dialog, int id, int position) {
  auto* slider = ControlOf<wxSlider>(dialog, id);
  ASSERT_NE(slider, nullptr) << id;
  slider->SetValue(position);
  wxCommandEvent moved(wxEVT_SLIDER, id);
  moved.SetInt(position);
  moved.SetEventObject(slider);
  slider->ProcessWindowEvent(moved);
}

// Entry `entry` of choice `id` picked.
inline void ChooseEntry(wxWindow* dialog, int id, int entry) {
  auto* list = ControlOf<wxChoice>(dialog, id);
  ASSERT_NE(list, nullptr) << id;
  list->SetSelection(entry);
  wxCommandEvent e(wxEVT_CHOICE, id);
  e.SetEventObject(list);
  e.SetInt(entry);
  list->ProcessWindowEvent(e);
}

// Box `id` set to `on`, with the event a click sends.
inline void SetCheckBox(wxWindow* dialog, int id, bool on) {
  auto* box = ControlOf<wxCheckBox>(dialog, id);
  ASSERT_NE(box, nullptr) << id;
  box->SetValue(on);
  wxCommandEvent e(wxEVT_CHECKBOX, id);
  e.SetEventObject(box);
  e.SetInt(on);
  box->ProcessWindowEvent(e);
}

}  // namespace lumavist::camerapane::testing
