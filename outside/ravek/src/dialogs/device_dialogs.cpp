// The device's property page (its V4L2 controls, applied as they move) and format page
// (the sizes it offers, applied with OK).
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "api/handles.h"
#include "controls/control_page.h"

namespace ravek {
namespace {

// Null when there is no application object or no top window; the dialog then opens without a
// parent.
wxWindow* Parent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Control windows are named by their V4L2 id, so a page can be driven by name.
wxString NameOf(std::uint32_t id) { return wxString::Format("control_%u", id); }

// Every change goes to the device at once, so there is no Cancel and closing the page keeps what
// was set. A device without rows answers E_NOTIMPL before any window is made.
HRESULT PropertyPage(const std::shared_ptr<ControlDevice>& device) {
  const std::vector<ControlRow> rows = ControlRows(*device);
  if (rows.empty()) return E_NOTIMPL;
  wxDialog dialog(Parent(), wxID_ANY, "Device Properties", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                  "ravek_properties");
  auto* grid = new wxFlexGridSizer(2, 6, 10);
  grid->AddGrowableCol(1);
  // One entry per row, each reading its control back from the device, so the Default button can
  // update the page without knowing which rows are boxes and which are sliders.
  std::vector<std::function<void()>> refreshers;
  for (const ControlRow& r : rows) {
    // The result of Get is not checked here; starting from the default gives the field a defined
    // value in any case.
    std::int32_t value = r.info.defaultValue;
    device->Get(r.id, &value);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(r.label)), 0, wxALIGN_CENTER_VERTICAL);
    if (r.onOff) {
      auto* box = new wxCheckBox(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, NameOf(r.id));
      box->SetValue(value != 0);
      // Each handler holds its own copy of the device pointer and the id, which ties it to its
      // row's control.
      box->Bind(wxEVT_CHECKBOX, [device, id = r.id](wxCommandEvent& e) { device->Set(id, e.IsChecked() ? 1 : 0); });
      grid->Add(box);
      refreshers.push_back([device, box, id = r.id] {
        std::int32_t v = 0;
        // SetValue on a wxCheckBox sends no event, so a refresh does not write the value back to
        // the device.
        if (SUCCEEDED(device->Get(id, &v))) box->SetValue(v != 0);
      });
    } else {
      auto* slider = new wxSlider(&dialog, wxID_ANY, value, r.info.minimum, r.info.maximum, wxDefaultPosition,
                                  wxSize(240, -1), wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, NameOf(r.id));
      // A value off the control's steps is refused by the device: the slider snaps back.
      slider->Bind(wxEVT_SLIDER, [device, slider, id = r.id](wxCommandEvent&) {
        // For example, with steps of 10 and the control at 50, a drag to 53 fails and the slider
        // returns to the 50 that Get reads. If Get fails as well, the slider stays where it was
        // dragged.
        if (FAILED(device->Set(id, slider->GetValue()))) {
          std::int32_t v = 0;
          if (SUCCEEDED(device->Get(id, &v))) slider->SetValue(v);
        }
      });
      grid->Add(slider, 1, wxEXPAND);
      refreshers.push_back([device, slider, id = r.id] {
        std::int32_t v = 0;
        if (SUCCEEDED(device->Get(id, &v))) slider->SetValue(v);
      });
    }
  }
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 1, wxEXPAND | wxALL, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* defaults = new wxButton(&dialog, wxID_ANY, "&Default", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "default");
  // The device is reset first because the refreshers read from it; the other way round the page
  // would show the old values. The references stay valid since the handler runs only within
  // ShowModal.
  defaults->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    ResetToDefaults(*device, rows);
    for (auto& refresh : refreshers) refresh();
  });
  buttons->Add(defaults, 0, wxRIGHT, 8);
  // wxDialog ends the modal loop itself for a wxID_OK button, so no handler is bound.
  buttons->Add(new wxButton(&dialog, wxID_OK, "Close"));
  box->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  dialog.SetSizerAndFit(box);
  dialog.ShowModal();
  return S_OK;
}

// A row's position in the list is the index of its capability and is passed on as such to
// ravek_put_esize, so the list must stay unsorted and complete.
HRESULT FormatPage(RavekCapture* capture, Session& session) {
  const std::vector<RavekCapability> caps = session.source().Capabilities();
  if (caps.empty()) return E_NOTIMPL;
  wxDialog dialog(Parent(), wxID_ANY, "Video Format", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                  "ravek_format");
  auto* list = new wxListBox(&dialog, wxID_ANY, wxDefaultPosition, wxSize(280, 160), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "sizes");
  const Size now = session.source().VideoSize();
  for (std::size_t i = 0; i < caps.size(); ++i) {
    list->Append(wxString::FromUTF8(CapabilityText(caps[i])));
    // Only the first match is selected. With 1920x1080, 1280x720 and again 1280x720 on offer and
    // 1280x720 running, row 1 is marked. Without a match no row is marked, and OK without a choice
    // answers S_FALSE.
    if (caps[i].width == now.width && caps[i].height == now.height && list->GetSelection() == wxNOT_FOUND)
      list->SetSelection(static_cast<int>(i));
  }
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(new wxStaticText(&dialog, wxID_ANY, "&Size:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
  box->Add(list, 1, wxEXPAND | wxALL, 12);
  box->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  dialog.SetSizerAndFit(box);
  if (dialog.ShowModal() != wxID_OK) return S_FALSE;
  const int chosen = list->GetSelection();
  if (chosen == wxNOT_FOUND) return S_FALSE;
  return ravek_put_esize(capture, chosen, 0);
}

}  // namespace
}  // namespace ravek

extern "C" {

// Page 0 is the properties and page 1 the format; other numbers are refused. The pointer in `s` is
// held until the page closes, so the session outlives the modal loop.
HRESULT ravek_dialog(RavekCapture* capture, std::int32_t page) {
  auto s = ravek::FindSession(capture);
  if (!s || (page != 0 && page != 1)) return E_INVALIDARG;
  if (page == 1) return ravek::FormatPage(capture, *s);
  // A source without controls gives the same E_NOTIMPL as a device whose list of rows is empty.
  auto controls = s->source().Controls();
  return controls ? ravek::PropertyPage(controls) : E_NOTIMPL;
}

}  // extern "C"
