// The lists of the trigger group: the video and still resolutions, the capture formats and
// the trigger sources, filled from the camera and applied when one changes.
#include <wx/choice.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/capture_format_list.h"
#include "camerapane/preview_rules.h"
#include "camerapane/trigger_dialog.h"
#include "camerapane/live_messages.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

using capture::TriggerRun;

namespace {

constexpr std::uint64_t kModelFlagIsp = 0x40000;

wxString SizeText(int width, int height) {
  return wxString::Format("%d %s %d", width, lorvan_string("ids_mul"), height);
}

}  // namespace

// A negative result is a failure, so null stands both for no camera and for a camera without the
// still interface. Callers release only a non-null result.
vondra::IStillImage* CCameraTriggerDlg::StillOf(vondra::ICam* cam) {
  void* still = nullptr;
  if (!cam || cam->QueryInterface(vondra::IID_IStillImage, &still) < 0) return nullptr;
  return static_cast<vondra::IStillImage*>(still);
}

// While filling_ is up OnTriggerSourceChange returns at once, so rebuilding the list can neither
// change the mode nor write the profile.
void CCameraTriggerDlg::FillTriggerSources() {
  if (!source_) return;
  filling_ = true;
  source_->Clear();
  for (std::string_view key : TriggerSourceKeys(IoLines())) source_->Append(lorvan_string(std::string(key)));
  const settings::Profile* p = Profile();
  const std::string setting(TriggerSourceSetting(IoLines()));
  // The stored index is clamped for the present I/O lines, since the profile may hold one that
  // this list lacks. Without a profile the first source is asked for.
  source_->SetSelection(ClampTriggerSource(p ? p->GetInt("CameraTrigger", setting, 0) : 0, IoLines()));
  source_->Enable((context_.ModelFlags() & kModelTriggerExternal) != 0);
  filling_ = false;
}

void CCameraTriggerDlg::FillResolutions() {
  vondra::ICam* cam = Camera();
  filling_ = true;
  if (resolution_) resolution_->Clear();
  if (still_) still_->Clear();
  if (cam) {
    const int n = cam->get_ResolutionNumber();
    for (int i = 0; i < n; ++i) {
      int w = 0, h = 0;
      if (cam->get_Resolution(static_cast<unsigned>(i), &w, &h) < 0) continue;
      if (resolution_) resolution_->Append(SizeText(w, h));
      if (still_) still_->Append(SizeText(w, h));
    }
    unsigned index = 0;
    // The camera's index is used only when the list has such an entry; otherwise nothing is
    // selected.
    if (resolution_ && cam->get_eSize(&index) >= 0 && index < resolution_->GetCount())
      resolution_->SetSelection(static_cast<int>(index));
    if (still_)
      if (vondra::IStillImage* still = StillOf(cam)) {
        unsigned s = 0;
        if (still->get_eStillSize(&s) >= 0 && s < still_->GetCount()) still_->SetSelection(static_cast<int>(s));
        // Balances the reference taken by StillOf, whether or not the size could be read.
        still->Release();
      }
  }
  filling_ = false;
  // Usable when it holds sizes, and not while a run takes frames.
  const bool idle = S().run == TriggerRun::Idle;
  if (resolution_) resolution_->Enable(!resolution_->IsEmpty() && idle);
  if (still_) still_->Enable(!still_->IsEmpty() && idle);
  // Comes after filling_ is lowered, as FillCaptureFormats raises and restores the flag itself. It
  // also runs without a camera.
  FillCaptureFormats();
}

// Does not set the size itself: it posts the chosen index to the live window, with 1 for the still
// list and 0 for the video list.
void CCameraTriggerDlg::OnResolutionChange(bool still) {
  vondra::ICam* cam = Camera();
  wxChoice* list = still ? still_ : resolution_;
  if (filling_ || !cam || !list) return;
  const int selected = list->GetSelection();
  if (selected < 0) return;
  unsigned current = 0;
  bool known = false;
  if (still) {
    if (vondra::IStillImage* s = StillOf(cam)) {
      known = s->get_eStillSize(&current) >= 0;
      s->Release();
    }
  } else {
    known = cam->get_eSize(&current) >= 0;
  }
  // Choosing the size already in use does nothing. If the camera could not report its size,
  // `known` is false and the choice goes through.
  if (known && static_cast<int>(current) == selected) return;
  // Both exposures are put again before the message is posted, so the live window handles the new
  // size with them already in place.
  ReapplyModeTimes();
  if (pane_) pane_->PostToLiveWindow(frames::kMsgLiveResolutionChosen, selected, still ? 1 : 0);
}

void CCameraTriggerDlg::FillCaptureFormats() {
  if (!format_list_) return;
  const bool was = filling_;
  filling_ = true;
  format_list_->Clear();
  formatData_.clear();
  // Without a capture session the list is left empty and disabled, and format_ keeps its value for
  // the next fill.
  if (!context_.captureHandle) {
    format_list_->Enable(false);
    filling_ = was;
    return;
  }
  format_list_->Enable(true);
  const settings::Profile* p = Profile();
  // format_ goes in as the wanted format and takes the one the fill settles on, which is then
  // passed to the engine. With no profile CaptureRGB48 counts as on, like its default of 1.
  format_ = FillCaptureFormatList(*format_list_, formatData_, Camera(), format_,
                                  !p || p->GetInt("Settings", "CaptureRGB48", 1) != 0);
  ravek_put_capture(context_.captureHandle, format_);
  if (pane_ && pane_->Environment().captureFormatChanged) pane_->Environment().captureFormatChanged();
  filling_ = was;
}

void CCameraTriggerDlg::OnCaptureFormatChange() {
  if (filling_ || !format_list_) return;
  const int i = format_list_->GetSelection();
  // formatData_ runs parallel to the list entries; no selection, or an index beyond it, gives
  // format 0.
  const std::int32_t chosen = i >= 0 && static_cast<std::size_t>(i) < formatData_.size() ? formatData_[i] : 0;
  if (chosen >= 3) {
    format_ = 0;
    return;
  }
  format_ = chosen;
  if (context_.kind == kKindLibrary && context_.captureHandle) ravek_put_capture(context_.captureHandle, format_);
  if (const settings::Profile* p = Profile()) p->WriteInt("CameraTrigger", "eCapture", format_);
  if (pane_ && pane_->Environment().captureFormatChanged) pane_->Environment().captureFormatChanged();
}

// Two separate grounds give true. The first, raw capture with the engine's ISP on, is tested
// before the others and so holds in trigger mode and for single-resolution groups too.
bool CCameraTriggerDlg::IsStillGrabNeeded() const {
  vondra::ICam* cam = Camera();
  if (cam && format_ == kCaptureRaw && (context_.ModelFlags() & kModelFlagIsp) && cam->query_Value("supportenisp") > 0 &&
      context_.captureHandle && ravek_en_isp(context_.captureHandle))
    return true;
  // From here on only a difference in size counts, which needs a separate still list, video mode
  // and a capture session.
  if (single_ || state_->Triggered() || !context_.captureHandle) return false;
  std::int32_t sw = 0, sh = 0, vw = 0, vh = 0;
  if (!ravek_still_size(context_.captureHandle, &sw, &sh) || !ravek_video_size(context_.captureHandle, &vw, &vh))
    return false;
  // A still size of 0 x 0 counts as none set. For example, 4000 x 3000 stills over 2000 x 1500
  // video give true, equal sizes false.
  return (sw != 0 || sh != 0) && (sw != vw || sh != vh);
}

}  // namespace lumavist::camerapane
