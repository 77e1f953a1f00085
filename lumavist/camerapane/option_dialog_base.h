// A base for the camera dialogs that front camera-library options: the camera object of a
// camera-library camera, option support, reads and writes, and the control lookups.
#pragma once

#include <cstdint>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "camerapane/camera_dialogs.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

class COptionDlgBase : public CCameraBaseDlg {
 public:
  using CCameraBaseDlg::CCameraBaseDlg;
  // Each dialog's own layout, whatever translation it shares.
  wxString LayoutName() const override { return wxString("LAYOUT_") + GetTemplateName() + "_" + LayoutSuffix(); }
  virtual const char* LayoutSuffix() const = 0;

 protected:
  // The camera object of a camera-library camera, or null.
  vondra::ICam* Cam() const {
    return context_.kind == kKindLibrary && context_.camera ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  }
  // ... that also has a capture handle.
  vondra::ICam* LiveCam() const { return context_.captureHandle ? Cam() : nullptr; }
  // An option is supported unless a read without a value answers E_NOTIMPL.
  bool Supported(std::uint32_t code) const {
    vondra::ICam* c = Cam();
    return c && c->get_Option(code, nullptr) != E_NOTIMPL;
  }
  // `value` goes in as the option's in-value (lane queries) and comes back on success.
  bool Read(std::uint32_t code, int& value) const {
    vondra::ICam* c = Cam();
    int v = value;
    if (!c || c->get_Option(code, &v) < 0) return false;
    value = v;
    return true;
  }
  void Write(std::uint32_t code, int value) const {
    if (vondra::ICam* c = Cam()) c->putAccessoryOption(code, value);
  }
  int QueryValue(const char* name) const {
    vondra::ICam* c = Cam();
    return c ? c->query_Value(name) : 0;
  }
  wxSlider* Slider(int id) const { return dynamic_cast<wxSlider*>(FindWindow(id)); }
  wxChoice* Choice(int id) const { return dynamic_cast<wxChoice*>(FindWindow(id)); }
  wxCheckBox* Check(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }
  void SetText(int id, const wxString& text) const {
    if (wxWindow* w = FindWindow(id)) w->SetLabel(text);
  }
  wxString Text(int id) const {
    const wxWindow* w = FindWindow(id);
    return w ? w->GetLabel() : wxString();
  }
  void EnableControl(int id, bool on) const {
    if (wxWindow* w = FindWindow(id)) w->Enable(on);
  }
  // Every scroll of slider `id` (any scroll code).
  template <typename F>
  void OnScroll(int id, F f) {
    Bind(wxEVT_SLIDER, [f](wxCommandEvent&) { f(); }, id);
  }
};

}  // namespace lumavist::camerapane
