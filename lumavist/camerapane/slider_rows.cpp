/*
 * Builds the controls of a slider row as XRC text and afterwards finds them again by window id.
 * The numeric names in the layout become those ids, so the ids given to SliderRowXrc are the ones
 * the other functions take. A control that the dialog lacks is skipped.
 */
#include "camerapane/slider_rows.h"

#include <algorithm>

#include <wx/slider.h>
#include <wx/window.h>

namespace lumavist::camerapane {

wxString SliderRowXrc(int label, int text, int slider, const char* caption, int y) {
  // The slider goes 18 pixels below the texts: a row at y = 10 has its slider at 28.
  return wxString::Format(
      R"(<object class="wxStaticText" name="%d"><pos>8,%d</pos><size>120,-1</size><label>%s</label></object>
    <object class="wxStaticText" name="%d"><pos>170,%d</pos><size>42,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxSlider" name="%d"><pos>4,%d</pos><size>212,-1</size><min>0</min><max>1</max></object>
    )",
      label, y, caption, text, y, slider, y + 18);
}

void SetRowRange(wxWindow* dialog, int slider, std::int32_t minimum, std::int32_t maximum) {
  if (auto* s = dynamic_cast<wxSlider*>(dialog->FindWindow(slider))) s->SetRange(minimum, std::max(maximum, minimum + 1));
}

void ShowSliderRow(wxWindow* dialog, int slider, int text, std::int32_t position, const wxString& shown) {
  // SetValue sends no slider event, so showing a camera value does not write it back.
  if (auto* s = dynamic_cast<wxSlider*>(dialog->FindWindow(slider))) s->SetValue(position);
  if (wxWindow* t = dialog->FindWindow(text)) t->SetLabel(shown);
}

void ShowSliderRow(wxWindow* dialog, int slider, int text, std::int32_t position) {
  ShowSliderRow(dialog, slider, text, position, wxString::Format("%d", position));
}

std::int32_t SliderPosition(const wxWindow* dialog, int slider) {
  const auto* s = dynamic_cast<const wxSlider*>(dialog->FindWindow(slider));
  return s ? s->GetValue() : 0;
}

void EnableControl(wxWindow* dialog, int id, bool on) {
  if (wxWindow* w = dialog->FindWindow(id)) w->Enable(on);
}

}  // namespace lumavist::camerapane
