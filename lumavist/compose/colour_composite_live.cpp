// The live variant of the colour composite dialog: channels captured one by one from a
// live window, a worker that recomputes as frames arrive, and the camera's exposure kept
// per channel so a preset can drive a capture series.
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "camerapane/exposure_logic.h"
#include "compose/colour_composite_dialog.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "undo/undo_pane_window.h"

namespace lumavist::compose {

// Builds the live dialog in a fixed order: engine, worker, notice, window, controls and, last, the
// frame hook, so frames start to arrive once there is a filled list to show them. Returns null on
// failure. Before the window exists the object is deleted directly; once it exists, it goes
// through Destroy().
CDialogColorComposite* CDialogColorComposite::CreateLive(wxWindow* owner, CompositeSetup setup,
                                                         LiveCompositeSetup live) {
  if (!live.capture || live.width <= 0 || live.height <= 0) return nullptr;
  auto* dialog = new CDialogColorComposite(owner, std::move(setup));
  dialog->live_ = std::make_unique<LiveComposite>();
  dialog->liveSetup_ = std::move(live);
  // The stored option is read just where the camera has exposure settings; elsewhere the member
  // keeps its default of true.
  if (dialog->liveSetup_.exposureSettings && dialog->setup_.profile)
    dialog->exposureOption_ = dialog->setup_.profile->GetInt("ColorComposite", "expo", 1) != 0;
  // The worker only posts; the dialog joins it before it goes, and wx drops events still
  // queued for a deleted window.
  const bool started = dialog->live_->Start(dialog->liveSetup_.width, dialog->liveSetup_.height, [dialog](int what) {
    // This lambda hands over a heap event through QueueEvent, which may be called from another
    // thread and takes ownership of the event. The worker itself touches no control.
    auto* event = new wxThreadEvent(wxEVT_THREAD, kMsgLiveComposite);
    event->SetInt(what);
    dialog->QueueEvent(event);
  });
  if (!started) {
    delete dialog;
    return nullptr;
  }
  // The notice points into the engine instead of copying the picture, so whoever reads the image
  // needs the lock passed beside it.
  dialog->notice_.image = &dialog->live_->Composite().output;
  dialog->notice_.lock = &dialog->live_->Lock();
  if (!dialog->Create(owner, wxID_ANY, "Color Composite", wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)) {
    delete dialog;
    return nullptr;
  }
  dialog->SetName("IDD_COLOR_COMPOSITE");
  dialog->BuildControls();
  lorvan_dialog(dialog, "IDD_COLOR_COMPOSITE");
  dialog->FillLists();
  dialog->UpdateControls();
  if (ravek_frame_pre(dialog->liveSetup_.capture, 1, LiveComposite::FrameHook, dialog->live_.get()) < 0) {
    dialog->Destroy();
    return nullptr;
  }
  return dialog;
}

// For the image variant the returned lock holds no mutex, so callers can use one code path for
// both variants.
std::unique_lock<std::mutex> CDialogColorComposite::LiveLock() {
  return live_ ? std::unique_lock<std::mutex>(live_->Lock()) : std::unique_lock<std::mutex>();
}

// Takes the hook off before stopping the engine, since the hook was registered with a pointer to
// that engine. Clearing the capture makes a second call skip the unhooking. live_ must not be null
// here.
void CDialogColorComposite::StopLive() {
  if (liveSetup_.capture) ravek_frame_pre(liveSetup_.capture, 0, LiveComposite::FrameHook, nullptr);
  liveSetup_.capture = nullptr;
  live_->Stop();
}

// Handles the worker's messages on the user-interface thread. Failures end here without a notice
// to the main window; a best fit refreshes the controls; a recompute goes on to the notice.
void CDialogColorComposite::OnLiveMessage(int what) {
  if (destroyed_ || !live_) return;
  if (what == kLiveOutOfMemory || what == kLiveFailed) {
    // Said once until a recompute succeeds again, not once per frame.
    if (liveFailureShown_) return;
    liveFailureShown_ = true;
    ui::ShowMessageBox(this, ui::UiText(what == kLiveOutOfMemory ? "ids_memory" : "ids_errgeneric"),
                       wxOK | wxICON_EXCLAMATION);
    return;
  }
  if (what == kLiveRecomputed) liveFailureShown_ = false;
  // The first frame for a waiting channel makes Add available.
  if (!add_->IsEnabled() && live_->PendingIndex() && live_->HaveFrame()) UpdateControls();
  if (what == kLiveBestFitDone) {
    UpdateControls();
    return;
  }
  // However many recomputes finished meanwhile, the main window is told once.
  if (live_->TakeFinished() <= 0) return;
  {
    // The lock covers just the copy of the resolution and is released before notify, because the
    // notice carries this same mutex and a std::mutex must not be locked twice by one thread.
    std::lock_guard lock(live_->Lock());
    notice_.resolution = C().resolution;
  }
  if (setup_.notify) setup_.notify(notice_, kNoticeChanged);
}

// Rebuilds the rows from the channels. The selection is remembered as a channel index before the
// rows are deleted, and -1 (none) matches no row afterwards.
void CDialogColorComposite::FillLiveList() {
  const int selectedBefore = SelectedChannel();
  list_->DeleteAllItems();
  const wxSize swatch = FromDIP(wxSize(20, 12));
  auto* images = new wxImageList(swatch.x, swatch.y, false);
  const std::optional<std::size_t> pending = live_->PendingIndex();
  const std::vector<CompositeChannel>& channels = C().channels;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const CompositeChannel& c = channels[i];
    const long row = list_->InsertItem(static_cast<long>(i), wxString());
    // The item data holds the channel index; DragData reads it to get from a row back to its
    // channel.
    list_->SetItemData(row, static_cast<long>(i));
    list_->CheckItem(row, c.visible);
    if (c.background)
      list_->SetItem(row, 1, ui::UiText("ids_background"));
    else
      list_->SetItem(row, 1, wxString(), images->Add(SwatchBitmap(c.colour)));
    // Captured, the one the live picture stands in for, or waiting behind it.
    list_->SetItem(row, 2, c.captured ? ui::UiText("ids_yes") : (pending == i ? wxString("*") : wxString()));
    if (static_cast<int>(i) == selectedBefore) list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  // AssignImageList hands the image list to the control, which deletes it; SetImageList would
  // leave that to this code.
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
}

// The engine first switches to the channel that is next in line. The camera is written to just
// when the option is on, the live source supports exposure and the channel holds usable settings;
// otherwise it stays as it is.
void CDialogColorComposite::SelectPendingChannel() {
  if (!live_) return;
  const std::optional<std::size_t> index = live_->SelectPendingChannel();
  if (!index || !exposureOption_ || !liveSetup_.exposureSettings || !liveSetup_.writeExposure) return;
  const CompositeChannel& c = C().channels[*index];
  if (HasExposureSettings(c)) liveSetup_.writeExposure({c.exposureTime, c.gain, c.autoExposure});
}

// Captures the current frame into the pending channel, then moves on to the next one. Reading,
// capturing and selecting must stay in this order: selecting may write the next channel's exposure
// to the camera, which would falsify the reading for this one.
void CDialogColorComposite::OnLiveAdd() {
  const std::optional<std::size_t> pending = live_->PendingIndex();
  if (!pending) return;
  std::optional<CameraExposure> exposure;
  if (liveSetup_.exposureSettings) {
    // What is not read keeps the channel's values; a failed reading leaves none usable.
    const CompositeChannel& c = C().channels[*pending];
    // Starts from the channel's own values because the reader fills in just what it could read.
    // With automatic exposure on, a channel gain of 5 stays 5 while the automatic flag is updated.
    CameraExposure read{c.exposureTime, c.gain, c.autoExposure};
    exposure = liveSetup_.readExposure && liveSetup_.readExposure(read) ? read : CameraExposure{};
  }
  // A null pointer means the source has no exposure settings, which differs from the default
  // CameraExposure passed after a failed reading.
  if (!live_->Capture(exposure ? &*exposure : nullptr)) return;
  SelectPendingChannel();
  FillLists();
  Changed();
}

// Runs the add form on a copy of the pending channel, so Cancel changes nothing. With no channel
// waiting, the form starts from a white default channel.
void CDialogColorComposite::OnLiveDye() {
  const std::optional<std::size_t> pending = live_->PendingIndex();
  CompositeChannel shown;
  if (pending) shown = C().channels[*pending];
  shown.colour = pending ? shown.colour : kWhite;
  // Keeps at most one background: it is offered when this channel already is the background or
  // when no channel is.
  const bool backgroundAllowed = (pending && shown.background) || !C().HasBackground();
  const std::optional<AddAnswer> answer = askAdd(shown, backgroundAllowed);
  if (!answer) return;
  // The permission is applied again to the answer, so a form that returns background regardless
  // cannot set a second one.
  live_->SetPendingDye(answer->colour, answer->dyeName, answer->background && backgroundAllowed);
  FillLists();
  Changed();
}

// The two single commands need a selected row, the two for all do not. An unknown id returns
// before any refresh.
void CDialogColorComposite::OnLiveItemCommand(int id) {
  const int index = SelectedChannel();
  switch (id) {
    case kCmdDeleteItem:
      if (index < 0) return;
      live_->DeleteItem(static_cast<std::size_t>(index));
      break;
    case kCmdDeleteImage:
      if (index < 0) return;
      live_->DeleteImage(static_cast<std::size_t>(index));
      break;
    case kCmdDeleteAllImages: live_->DeleteAllImages(); break;
    case kCmdDeleteAllItems: live_->DeleteAllItems(); break;
    default: return;
  }
  // A deletion can change which channel is waiting, so the tint and exposure are set anew before
  // the list is drawn.
  SelectPendingChannel();
  FillLists();
  Changed();
}

// Saves the choice under the key CreateLive reads. Nothing is sent to the camera here; the new
// value counts from the next SelectPendingChannel.
void CDialogColorComposite::ToggleExposureOption() {
  if (!live_ || !liveSetup_.exposureSettings) return;
  exposureOption_ = !exposureOption_;
  if (setup_.profile) setup_.profile->WriteInt("ColorComposite", "expo", exposureOption_ ? 1 : 0);
}

wxString CDialogColorComposite::LiveItemTip(const CompositeChannel& c, const wxString& dye) const {
  // Red is in the lowest byte, so 0x0000FF reads as 255, 0, 0.
  const wxString head = wxString::Format("%s: %d, %d, %d", ui::UiText("ids_color"), c.colour & 0xFF,
                                         (c.colour >> 8) & 0xFF, (c.colour >> 16) & 0xFF);
  const wxString dyePart = dye.empty() ? wxString() : wxString::Format("; %s: %s", ui::UiText("ids_dye"), dye);
  // With neither dye nor exposure settings the tip is empty, even though the colour is known.
  if (!HasExposureSettings(c)) return dye.empty() ? wxString() : head + dyePart;
  if (c.autoExposure) return head + dyePart + "; " + ui::UiText("ids_autoe");
  return head + dyePart +
         wxString::Format("; %s: %s; %s: %u", ui::UiText("ids_expti"), camerapane::FormatExposureTime(c.exposureTime),
                          ui::UiText("ids_gain"), c.gain);
}

// The row is checked before its item data is used; the captured block is then turned into a
// complete bitmap file in memory.
std::vector<std::uint8_t> CDialogColorComposite::DragData(long row) const {
  if (!live_ || row < 0 || row >= list_->GetItemCount()) return {};
  const CompositeChannel& c = C().channels[static_cast<std::size_t>(list_->GetItemData(row))];
  // The captured frame is the user-interface thread's own: no lock needed to read it.
  return c.captured ? undo::BmpFileOfBlock(*c.captured) : std::vector<std::uint8_t>{};
}

void CDialogColorComposite::OnLiveBeginDrag(long row) {
  const std::vector<std::uint8_t> bmp = DragData(row);
  if (bmp.empty()) return;
  wxCustomDataObject data(wxDataFormat("image/bmp"));
  data.SetData(bmp.size(), bmp.data());
  wxDropSource source(data, list_);
  // DoDragDrop returns when the drag has ended, so the local data object lives long enough.
  source.DoDragDrop(wxDrag_CopyOnly);
}

}  // namespace lumavist::compose
