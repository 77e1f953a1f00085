// The diagnostic dialog and the watermark's move and turn dialogs. Each runs modally on
// the user-interface thread over the session's state at the time it opens.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "api/handles.h"
#include "diagnose/report.h"
#include "overlay/overlay.h"

namespace ravek {
namespace {

// Looked up anew for each dialog, as the top window may change or not exist yet; null means no
// parent.
wxWindow* Parent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Offsets and angles as the moves answer them.
std::int32_t LowHalf(std::int64_t packed) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(packed)); }
// The low half carries X and the high half Y. The shift is done unsigned and the sign comes back
// with the last cast: 0xFFFFFFFD00000005 gives X = 5 and Y = -3.
std::int32_t HighHalf(std::int64_t packed) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(packed) >> 32));
}

}  // namespace
}  // namespace ravek

extern "C" {

// The report is taken once, before the dialog opens, and does not follow the session while it is
// shown.
HRESULT ravek_diagnose(RavekCapture* capture, void* /*mainWindow*/) {
  std::shared_ptr<ravek::Session> session;
  // A null capture skips the lookup and leaves `session` empty, which asks for the engine and its
  // devices only. A capture that is given but unknown is an error instead.
  if (capture && !(session = ravek::FindSession(capture))) return E_INVALIDARG;
  wxString text;
  for (const std::string& line : ravek::DiagnosticReport(session.get())) text << wxString::FromUTF8(line) << '\n';

  wxDialog dialog(ravek::Parent(), wxID_ANY, "Diagnose", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "ravek_diagnose");
  auto* box = new wxBoxSizer(wxVERTICAL);
  auto* report = new wxTextCtrl(&dialog, wxID_ANY, text, wxDefaultPosition, wxSize(560, 320),
                                wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL, wxDefaultValidator, "report");
  box->Add(report, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* copy = new wxButton(&dialog, wxID_COPY, "&Copy");
  // Nothing happens if the clipboard cannot be opened. SetData takes ownership of the data object,
  // so it must not be deleted here.
  copy->Bind(wxEVT_BUTTON, [text](wxCommandEvent&) {
    if (wxTheClipboard->Open()) {
      wxTheClipboard->SetData(new wxTextDataObject(text));
      wxTheClipboard->Close();
    }
  });
  buttons->Add(copy, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(&dialog, wxID_OK, "Close"));
  box->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  dialog.SetSizerAndFit(box);
  dialog.ShowModal();
  return S_OK;
}

// ravek_water_move takes a distance and answers the resulting offsets, so a move by 0, 0 serves to
// read them. The dialog itself shows absolute offsets. S_FALSE on Cancel, with nothing moved.
HRESULT ravek_water_movedlg(RavekCapture* capture, void* /*mainWindow*/) {
  if (!ravek::FindSession(capture)) return E_INVALIDARG;
  if (!ravek_water_can(capture)) return E_UNEXPECTED;
  const std::int64_t now = ravek_water_move(capture, 0, 0);
  wxDialog dialog(ravek::Parent(), wxID_ANY, "Move Watermark", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE, "ravek_water_move");
  auto* grid = new wxFlexGridSizer(2, 8, 8);
  // Adds a label and its field as one grid row, so the order of the calls is the order of the
  // rows. The dialog owns both windows.
  auto field = [&](const char* label, const char* name, std::int32_t value) {
    grid->Add(new wxStaticText(&dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* spin = new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                -32767, 32767, value, name);
    grid->Add(spin);
    return spin;
  };
  wxSpinCtrl* x = field("&X (pixels):", "x", ravek::LowHalf(now));
  wxSpinCtrl* y = field("&Y (pixels):", "y", ravek::HighHalf(now));
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxALL, 12);
  box->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  dialog.SetSizerAndFit(box);
  if (dialog.ShowModal() != wxID_OK) return S_FALSE;
  // The session may have moved it meanwhile (keys): move by what is left to the entry.
  const std::int64_t before = ravek_water_move(capture, 0, 0);
  // Opened at X = 10 with 50 entered, while keys have moved the mark to 15: the move is 35 and
  // ends at 50. The distance from the opening position, 40, would end at 55.
  ravek_water_move(capture, x->GetValue() - ravek::LowHalf(before), y->GetValue() - ravek::HighHalf(before));
  return S_OK;
}

// Works as the move dialog does: ravek_water_rotate turns by a difference in thousandths of a
// degree, and a turn by 0 reads the present angle.
HRESULT ravek_water_rotatedlg(RavekCapture* capture, void* /*mainWindow*/) {
  if (!ravek::FindSession(capture)) return E_INVALIDARG;
  if (!ravek_water_can(capture)) return E_UNEXPECTED;
  wxDialog dialog(ravek::Parent(), wxID_ANY, "Rotate Watermark", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE, "ravek_water_rotate");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(&dialog, wxID_ANY, "&Angle (degrees):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  // The range leaves out -180 because it is the same direction as 180. A present angle of 90500 is
  // shown as 90.5.
  auto* angle = new wxSpinCtrlDouble(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, -179.999, 180.0, ravek_water_rotate(capture, 0) / 1000.0, 1.0,
                                     "angle");
  // Three decimals match the engine's thousandths, so no finer entry is possible than can be
  // applied.
  angle->SetDigits(3);
  row->Add(angle);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(row, 0, wxALL, 12);
  box->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  dialog.SetSizerAndFit(box);
  if (dialog.ShowModal() != wxID_OK) return S_FALSE;
  // Rounded, since the product may fall just below a whole number and a plain cast would then lose
  // a thousandth.
  const auto wanted = static_cast<std::int32_t>(std::lround(angle->GetValue() * 1000));
  // The angle is read again so that turns made while the dialog was open count: for 90.5 entered
  // and 30000 present, the turn is 60500.
  ravek_water_rotate(capture, wanted - ravek_water_rotate(capture, 0));
  return S_OK;
}

}  // extern "C"
