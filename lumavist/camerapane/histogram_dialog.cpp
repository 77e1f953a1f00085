// The live histogram group: the camera's histogram in a graph, and its level range set by
// hand, by dragging the graph's markers, once automatically or continuously by the camera.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/group_messages.h"
#include "camerapane/histogram_graph.h"
#include "camerapane/histogram_rules.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

namespace {

// Shows the camera's histogram and keeps one level range, range_, in step between the graph's
// markers, the number fields and the camera. Edits change range_, go to the camera through
// ApplyLevelRange and back to the fields through ShowLevelRange; changes made by the camera come
// in through FollowCameraRange. Histogram data arrives on camera threads, is parked in handoff_
// and reaches the graph by a queued message, so the callbacks touch no control. Library cameras
// and quib cameras each have their own calls; with neither, RefreshFromCamera disables the
// controls.
constexpr int kIdGraph = 1060, kIdMode = 1053, kIdChannel = 1106, kIdScale = 1072, kIdLow = 1039, kIdLowSpin = 1149,
              kIdHigh = 1041, kIdHighSpin = 1167;

// Dialogs that may still receive callbacks from the camera's threads: a callback reaches a
// dialog only while it is listed, and a dialog leaves the list before it is destroyed.
std::mutex& LiveMutex() {
  // A function-local static is built on first use, and C++ makes that safe even when two threads
  // arrive together.
  static std::mutex m;
  return m;
}
std::set<const void*>& LiveDialogs() {
  static std::set<const void*> s;
  return s;
}

// Callbacks get the dialog as a void pointer taken from this class, so they must cast back to
// exactly this class: with several bases, a pointer to another base could hold a different
// address.
class CCameraHistogramDlg final : public CCameraBaseDlg,
                                  public IHistogramGraph,
                                  public CameraMessageTarget,
                                  public CameraEventTarget {
 public:
  explicit CCameraHistogramDlg(const CameraPaneContext& c) : CCameraBaseDlg(c) {
    AddAnchor(kIdGraph, kAnchorStretch);
    for (int id : {kIdMode, kIdChannel, kIdScale}) AddAnchor(id, kAnchorHalfStretch);
    // The two labels stay at the left of their rows (the toolkit's up-down control is wide).
    for (int id : {kIdLow, kIdLowSpin, kIdHigh, kIdHighSpin}) AddAnchor(id, kAnchorRight);
    std::lock_guard<std::mutex> lock(LiveMutex());
    // The pointer is only compared until it is found in the set, so a late callback with an old
    // address is turned away without being dereferenced.
    LiveDialogs().insert(this);
  }
  ~CCameraHistogramDlg() override {
    // The pane may be gone already (its children go last), so the camera is not asked here:
    // detaching stopped the callbacks, and leaving the list turns away any still under way.
    std::lock_guard<std::mutex> lock(LiveMutex());
    // The destructor body runs before the members are destroyed. Taking the mutex here waits for a
    // callback in progress, so handoff_ is still whole while that callback uses it.
    LiveDialogs().erase(this);
  }
  wxString GetTemplateName() const override { return "IDD_CAMERAHISTOGRAM"; }

  void PrepareControls() override {
    // The graph is created in code and gets this dialog as its IHistogramGraph, through which it
    // reads and sets the level range.
    graph_ = new HistogramGraph(this, kIdGraph, wxPoint(4, 4), wxSize(212, 124), *this);
    mode_ = dynamic_cast<wxComboBox*>(FindWindow(kIdMode));
    channel_ = dynamic_cast<wxChoice*>(FindWindow(kIdChannel));
    scale_ = dynamic_cast<wxChoice*>(FindWindow(kIdScale));
    low_ = dynamic_cast<wxTextCtrl*>(FindWindow(kIdLow));
    high_ = dynamic_cast<wxTextCtrl*>(FindWindow(kIdHigh));
    for (int id : {kIdLowSpin, kIdHighSpin})
      if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(id))) spin->SetRange(0, 255);
    for (wxTextCtrl* edit : {low_, high_})
      if (edit) edit->SetMaxLength(3);
    if (scale_) {
      scale_->Append(lorvan_string("ids_linear"));
      scale_->Append(lorvan_string("ids_log"));
      // The stored type is the entry's position in the list: 0 is linear, and any other value is
      // shown as logarithmic. ScaleChosen writes the same numbers back.
      const std::int32_t type = Profile() ? Profile()->GetInt("CameraHistogram", "Type", 0) : 0;
      graph_->SetLinear(type == 0);
      scale_->SetSelection(type != 0 ? 1 : 0);
    }
  }

  void OnDialogCreated() override {
    // wxWidgets sends this event only for text controls created with wxTE_PROCESS_ENTER. Typed
    // digits take effect on Enter, not while they are being typed.
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { LevelEdited(true); }, kIdLow);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { LevelEdited(false); }, kIdHigh);
    Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { SpinEdited(true, e.GetPosition()); }, kIdLowSpin);
    Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { SpinEdited(false, e.GetPosition()); }, kIdHighSpin);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ChannelChosen(); }, kIdChannel);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ScaleChosen(); }, kIdScale);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ModeChosen(); }, kIdMode);
    Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent&) { ModeClosedUp(); }, kIdMode);
  }

  void ResetCamera() override { StopCallbacks(); }

  // The three drop-downs share the graph's width in thirds: each stretching by half of
  // the change would run them into one another.
  void Relayout() override {
    CCameraBaseDlg::Relayout();
    wxWindow* row[] = {mode_, channel_, scale_};
    if (!graph_ || !mode_ || !channel_ || !scale_) return;
    const wxRect g = graph_->GetRect();
    const auto first = AnchorRectOf(kIdMode), second = AnchorRectOf(kIdChannel);
    // The gap is taken from the template positions of the first two lists, at least 1 pixel, so it
    // does not drift as the pane is resized.
    const int gap = first && second ? std::max(second->left - first->right, 1) : 2;
    const int each = std::max((g.width - 2 * gap) / 3, 0);
    for (int i = 0; i < 3; ++i) {
      const int x = g.x + i * (each + gap);
      // The last list takes what the division leaves over, so the row ends flush with the graph.
      // With a graph at x 4, width 212 and gap 2, each is 208 / 3 = 69, the lists start at 4, 75
      // and 146, and the last is 216 - 146 = 70 wide.
      const int width = i == 2 ? g.GetRight() + 1 - x : each;
      row[i]->SetSize(x, row[i]->GetPosition().y, std::max(width, 0), row[i]->GetSize().y);
    }
  }

  void RefreshFromCamera() override {
    const bool library = Library() != nullptr, quib = Quib();
    for (int id : {kIdGraph, kIdMode, kIdChannel, kIdScale, kIdLow, kIdLowSpin, kIdHigh, kIdHighSpin})
      if (wxWindow* w = FindWindow(id)) w->Enable(library || quib);
    // A one-time adjustment still awaited belongs to the earlier state, so its completion must not
    // unlock the fields later.
    autoOncePending_ = false;
    if (library) {
      FillModes(HardwareRange());
      // The camera is remembered with the registration so that StopCallbacks can tell whether it
      // is still the current one.
      chromeCamera_ = Library();
      chromeCamera_->put_ChromeCallback(&CCameraHistogramDlg::ChromeChanged, this);
    } else if (quib) {
      FillModes(false);
      if (mode_) mode_->SetSelection(1);
      ResetGraph(ravek_get_chrome(Handle()) != 0);
      EnableLevelEdit(true);
    } else {
      if (graph_) {
        graph_->SetMarkersEnabled(false);
        graph_->Refresh(false);
      }
      return;
    }
    // Registers for histogram data at once, if the group is expanded, instead of waiting for the
    // next periodic call.
    OnPeriodicUpdate();
    OnSettingsReloaded(0);
  }

  void OnSettingsReloaded(std::uint8_t) override {
    if (vondra::ICam* cam = Library()) {
      // Only cameras with a hardware range report a mode. The others are shown as manual, with the
      // fields open for editing.
      if (HardwareRange()) {
        std::uint16_t mode = 0;
        VondraRect roi{};
        std::array<std::uint16_t, 4> low{}, high{};
        cam->get_LevelRangeV2(&mode, &roi, low.data(), high.data());
        if (mode_) mode_->SetSelection(ModeEntryForLevelMode(mode));
        EnableLevelEdit(mode == kLevelModeManual);
      } else {
        if (mode_) mode_->SetSelection(1);
        EnableLevelEdit(true);
      }
      // This must come before ShowLevelRange, because it selects the graph's channel and the shown
      // levels depend on that channel.
      ResetGraph(LibraryMono());
      // Reading into a local keeps the last known range when the camera refuses the call.
      LevelRange read;
      if (ReadLevelRange(read)) {
        range_ = read;
        ShowLevelRange();
      }
    } else if (Quib()) {
      range_ = LevelRange{};
      ShowLevelRange();
    }
  }

  void OnPeriodicUpdate() override {
    // Data is requested only while the group is open. Each call sets the state afresh, so
    // collapsing the group ends the delivery at the next update.
    const bool expanded = Expanded();
    if (vondra::ICam* cam = Library()) {
      vondra::IInternal* internal = nullptr;
      if (cam->QueryInterface(vondra::IID_IInternal, reinterpret_cast<void**>(&internal)) >= 0 && internal) {
        // Refused while the camera does not stream; the next update registers again.
        if (internal->GetHistogramMode(&CCameraHistogramDlg::HistogramArrived, this, expanded ? 3 : 0) >= 0)
          histogramCamera_ = expanded ? cam : nullptr;
        // Balances the reference that a successful QueryInterface hands out.
        internal->Release();
      }
    } else if (Quib()) {
      ravek_hist_quib(Handle(), expanded ? &CCameraHistogramDlg::HistogramArrived : nullptr, this);
      histogramHandle_ = expanded ? Handle() : nullptr;
    }
  }

  void OnStateMask(bool, std::uint32_t bits) override {
    // A change of recording state or image size triggers a new registration without waiting for
    // the periodic update.
    if ((Library() || Quib()) && (bits & (kStateRecording | kStateSizeChanged))) OnPeriodicUpdate();
  }

  void OnCameraMessage(unsigned msg, std::intptr_t wParam) override {
    if (msg == kMsgHistogramReady) {
      HistogramArrays h;
      // The message carries just a buffer index; Take fetches the data for it, and the graph is
      // left alone when there is none.
      if (handoff_.Take(static_cast<int>(wParam), h) && graph_) graph_->SetHistogram(h);
    } else if (msg == kMsgColourModeChanged) {
      if (Library()) ResetGraph(LibraryMono());
      else if (Quib()) ResetGraph(ravek_get_chrome(Handle()) != 0);
      else return;
      // ResetGraph has put the graph back on its default channel, so the numbers must be shown
      // again for that channel.
      ShowLevelRange();
    }
  }
  void OnCameraEvent(std::intptr_t) override { FollowCameraRange(); }
  void OnDeviceNotice(std::uint32_t bit) override {
    if ((bit & 0x4) && Quib()) FollowCameraRange();
  }

  // IHistogramGraph.
  void GetLevelRange(LevelRange& out) const override { out = range_; }
  // Called by the graph with a complete range, which replaces range_ as it is, without the
  // per-channel rules that Edit applies.
  void SetLevelRange(const LevelRange& r) override {
    range_ = r;
    ShowLevelRange();
    ApplyLevelRange(range_, false);
  }

 private:
  const settings::Profile* Profile() const { return pane_ ? pane_->Profile() : nullptr; }
  vondra::ICam* Library() const {
    return context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  }
  RavekCapture* Handle() const { return context_.captureHandle; }
  bool Quib() const {
    return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyQuib) && Handle();
  }
  bool HardwareRange() const { return (context_.ModelFlags() & VONDRA_FLAG_LEVELRANGE_HARDWARE) != 0; }
  // True only if the histogram slot holds this very dialog and its group is open. A negative index
  // means that there is no such group in the pane.
  bool Expanded() const {
    if (!pane_) return false;
    const int index = pane_->SlotIndex(GroupSlot::Histogram);
    return index >= 0 && pane_->GroupDialog(index) == this && !pane_->Tasks()->IsGroupCollapsed(index);
  }
  bool LibraryMono() const {
    vondra::ICam* cam = Library();
    // Without the colour-mode capability the camera is not asked and counts as mono.
    if (!cam || !context_.capabilities.Has(kColorMode)) return true;
    int mono = 0;
    cam->get_Chrome(&mono);
    return mono != 0;
  }

  // Callbacks of the camera's threads.
  static void HistogramArrived(const float* l, const float* r, const float* g, const float* b, void* ctx) {
    // The lock is held until the message is queued, so the dialog cannot be destroyed between the
    // lookup and its use.
    std::lock_guard<std::mutex> lock(LiveMutex());
    if (!LiveDialogs().count(ctx)) return;
    auto* self = static_cast<CCameraHistogramDlg*>(ctx);
    const int index = self->handoff_.Offer(l, r, g, b);
    // A negative index means that the handoff did not accept the data, so nothing is posted for
    // it.
    if (index >= 0) PostCameraMessage(self, kMsgHistogramReady, index);
  }
  static void ChromeChanged(void* ctx) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    if (LiveDialogs().count(ctx)) PostCameraMessage(static_cast<CCameraHistogramDlg*>(ctx), kMsgColourModeChanged);
  }
  // Forgets each registration after ending it, so a second call does nothing.
  void StopCallbacks() {
    // Only the camera they were registered with is asked; a camera that went away took them along.
    if (chromeCamera_ && chromeCamera_ == Library()) chromeCamera_->put_ChromeCallback(nullptr, nullptr);
    chromeCamera_ = nullptr;
    if (histogramCamera_ && histogramCamera_ == Library()) {
      vondra::IInternal* internal = nullptr;
      if (histogramCamera_->QueryInterface(vondra::IID_IInternal, reinterpret_cast<void**>(&internal)) >= 0 &&
          internal) {
        internal->GetHistogramMode(nullptr, nullptr, 0);
        internal->Release();
      }
    }
    histogramCamera_ = nullptr;
    if (histogramHandle_ && histogramHandle_ == Handle()) ravek_hist_quib(histogramHandle_, nullptr, nullptr);
    histogramHandle_ = nullptr;
  }

  void FillModes(bool continuous) {
    if (!mode_) return;
    mode_->Clear();
    // The order is fixed by ModeChosen and ModeClosedUp, which act on positions: 0 disabled, 1
    // manual, 2 once, 3 continuous. The last exists only for a hardware range.
    for (const char* key : {"ids_dis", "ids_mau", "ids_once"}) mode_->Append(lorvan_string(key));
    if (continuous) mode_->Append(lorvan_string("ids_cont"));
  }
  void ResetGraph(bool mono) {
    mono_ = mono;
    if (!graph_) return;
    graph_->SetMono(mono);
    // The channel is set before FillChannelList runs, since that selects the entry matching the
    // graph's channel.
    graph_->SetChannel(mono ? kChannelGrey : kChannelRgb);
    graph_->ClearHistogram();
    graph_->SetCurvesShown(true);
    FillChannelList();
  }
  void FillChannelList() {
    if (!channel_ || !graph_) return;
    channel_->Clear();
    if (mono_) {
      channel_->Append(lorvan_string("ids_gray"));
    } else {
      // The order must agree with EntryForChannel and ChannelForEntry, which convert between list
      // positions and channels.
      for (const char* key : {"ids_blue", "ids_green", "ids_red", "ids_rgb"}) channel_->Append(lorvan_string(key));
    }
    channel_->SetSelection(EntryForChannel(mono_, graph_->Channel()));
  }
  void EnableLevelEdit(bool on) {
    for (int id : {kIdLow, kIdLowSpin, kIdHigh, kIdHighSpin})
      if (wxWindow* w = FindWindow(id)) w->Enable(on);
    if (graph_) graph_->SetMarkersEnabled(on);
  }
  static void SetUIntIfChanged(wxTextCtrl* edit, unsigned value) {
    if (!edit) return;
    const wxString text = wxString::Format("%u", value);
    // ChangeValue sends no text event, unlike SetValue, and skipping equal text leaves the caret
    // where the user put it.
    if (edit->GetValue().empty() || edit->GetValue() != text) edit->ChangeValue(text);
  }
  void ShowLevelRange() {
    const auto [low, high] = ShownLevels(range_, graph_ ? graph_->Channel() : kChannelRgb);
    SetUIntIfChanged(low_, low);
    SetUIntIfChanged(high_, high);
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdLowSpin))) spin->SetValue(low);
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdHighSpin))) spin->SetValue(high);
  }
  // Returns false when there is no supported camera or the library refuses the call; callers then
  // keep their own range.
  bool ReadLevelRange(LevelRange& out) const {
    if (vondra::ICam* cam = Library()) {
      if (HardwareRange()) {
        std::uint16_t mode = 0;
        VondraRect roi{};
        return cam->get_LevelRangeV2(&mode, &roi, out.low.data(), out.high.data()) >= 0;
      }
      return cam->get_LevelRange(out.low.data(), out.high.data()) >= 0;
    }
    if (Quib()) {
      std::int32_t low = 0, high = 0;
      // A quib camera holds each end of the range as one 32-bit number, which UnpackLevels splits
      // into the separate levels; PackLevels does the reverse when writing.
      ravek_get_quib(Handle(), access::quib::kLevelRangeLow, &low);
      ravek_get_quib(Handle(), access::quib::kLevelRangeHigh, &high);
      out.low = UnpackLevels(low);
      out.high = UnpackLevels(high);
      return true;
    }
    return false;
  }
  // The disable flag matters only for a hardware range, which has a mode of its own. Elsewhere the
  // caller switches the range off by the values it passes.
  void ApplyLevelRange(const LevelRange& r, bool disable) {
    if (vondra::ICam* cam = Library()) {
      if (HardwareRange())
        cam->put_LevelRangeV2(disable ? kLevelModeDisabled : kLevelModeManual, nullptr, r.low.data(), r.high.data());
      else
        cam->put_LevelRange(r.low.data(), r.high.data());
    } else if (Quib()) {
      ravek_put_quib(Handle(), access::quib::kLevelRangeLow, PackLevels(r.low));
      ravek_put_quib(Handle(), access::quib::kLevelRangeHigh, PackLevels(r.high));
    }
  }
  void FollowCameraRange() {
    LevelRange read;
    if (!ReadLevelRange(read)) return;
    // An unchanged range is not drawn again, so repeated notices cost only the read.
    if (!(read == range_)) {
      range_ = read;
      ShowLevelRange();
      if (graph_) graph_->Refresh(false);
    }
    // The camera has finished the one-time adjustment, so the fields locked by ModeClosedUp open
    // again, even if the range came out the same.
    if (autoOncePending_) {
      autoOncePending_ = false;
      EnableLevelEdit(true);
    }
  }

  void LevelEdited(bool low) {
    if (!(Library() || Quib())) return;
    wxTextCtrl* edit = low ? low_ : high_;
    if (!edit) return;
    const auto v = ParseLevel(edit->GetValue().utf8_string().c_str());
    // Text that ParseLevel rejects changes neither range_ nor the camera, and stays in the field.
    if (!v) return;
    Edit(low, *v);
  }
  void SpinEdited(bool low, int position) {
    if (!(Library() || Quib())) return;
    Edit(low, static_cast<std::uint16_t>(std::clamp(position, 0, 255)));
  }
  void Edit(bool low, std::uint16_t v) {
    // The copy is compared after the edit, so the graph is repainted only if the range really
    // changed.
    const LevelRange before = range_;
    const int channel = graph_ ? graph_->Channel() : kChannelRgb;
    if (low) ApplyLowLevel(range_, channel, v);
    else ApplyHighLevel(range_, channel, v);
    ApplyLevelRange(range_, false);
    // Shows the range as stored, which may differ from the value entered if the level rules
    // adjusted it.
    ShowLevelRange();
    if (!(before == range_) && graph_) graph_->Refresh(false);
  }
  void ChannelChosen() {
    if (!graph_ || !channel_) return;
    if ((Library() || Quib()) && channel_->GetSelection() >= 0)
      graph_->SetChannel(ChannelForEntry(mono_, channel_->GetSelection()));
    ShowLevelRange();
    graph_->Refresh(false);
  }
  void ScaleChosen() {
    if (!scale_ || !graph_) return;
    const int entry = scale_->GetSelection();
    if (entry < 0) return;
    if (Profile()) Profile()->WriteInt("CameraHistogram", "Type", static_cast<std::uint32_t>(entry));
    graph_->SetLinear(entry == 0);
    graph_->Refresh(false);
  }
  void ModeChosen() {
    if (!mode_) return;
    switch (mode_->GetSelection()) {
      case 0: {
        EnableLevelEdit(false);
        // Sends a default range instead of range_, so choosing manual later can send the user's
        // levels again.
        ApplyLevelRange(LevelRange{}, true);  // the stored range and the edits keep theirs
        break;
      }
      case 1:
        EnableLevelEdit(true);
        ApplyLevelRange(range_, false);
        break;
      case 3:
        EnableLevelEdit(false);
        if (vondra::ICam* cam = Library(); cam && HardwareRange())
          cam->put_LevelRangeV2(kLevelModeContinuous, nullptr, nullptr, nullptr);
        break;
      default: break;  // "once" acts when the list closes, so choosing it again repeats it
    }
  }
  void ModeClosedUp() {
    // The list also closes after other choices or none, so only the "once" entry goes on.
    if (!mode_ || mode_->GetSelection() != 2) return;
    vondra::ICam* cam = Library();
    if (cam && HardwareRange()) {
      cam->put_LevelRangeV2(kLevelModeOnce, nullptr, nullptr, nullptr);
      // The result is not read here: the hardware adjusts on its own, and FollowCameraRange
      // collects the new range when the camera reports it.
      autoOncePending_ = true;
      EnableLevelEdit(false);
      return;
    }
    if (cam) cam->LevelRangeAuto();
    else if (Quib()) ravek_put_quib(Handle(), access::quib::kLevelRangeOnce, 0);
    else return;
    LevelRange read;
    // Without a hardware range the new levels are read straight back, so nothing stays pending and
    // editing opens at once.
    if (ReadLevelRange(read)) {
      range_ = read;
      ShowLevelRange();
    }
    if (graph_) graph_->Refresh(false);
    EnableLevelEdit(true);
  }

  HistogramGraph* graph_ = nullptr;
  wxComboBox* mode_ = nullptr;
  wxChoice* channel_ = nullptr;
  wxChoice* scale_ = nullptr;
  wxTextCtrl* low_ = nullptr;
  wxTextCtrl* high_ = nullptr;
  bool mono_ = false;
  bool autoOncePending_ = false;
  // The range as last edited or read, for all channels. Disabling the range in the mode list
  // leaves it untouched.
  LevelRange range_;
  HistogramHandoff handoff_;
  // These three only record where callbacks were registered and own nothing. StopCallbacks
  // compares them with the current camera before using them.
  vondra::ICam* chromeCamera_ = nullptr;
  vondra::ICam* histogramCamera_ = nullptr;
  RavekCapture* histogramHandle_ = nullptr;
};

}  // namespace

void RegisterHistogramDialog(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Histogram, [](const CameraPaneContext& c) -> CCameraBaseDlg* {
    // The layout must be loaded before the dialog looks up its template; loading it for each new
    // dialog is harmless because repeated calls have no further effect.
    LoadSettingsDialogTemplates();
    return new CCameraHistogramDlg(c);
  });
}

}  // namespace lumavist::camerapane
