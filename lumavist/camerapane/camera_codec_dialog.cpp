/*
 * Fills one drop-down from either of two sources and passes the choice to the live window through
 * the pane's setLiveCodec callback. For a network camera the value passed is the entry's index;
 * for a capture-engine camera it is the four-character code found at that index in codes_.
 * RefreshFromCamera must therefore fill the list before a selection, Defaults or a camera
 * notification can be matched to an entry. Choosing a pixel format ends by reading back what the
 * live stream reports, so the list shows the format in force.
 */
#include "camerapane/camera_codec_dialog.h"

#include <algorithm>
#include <array>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "ravek/ravek.h"

namespace lumavist::camerapane {
namespace {

constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERACODEC">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,70</size>
    <object class="wxChoice" name="1143"><pos>8,8</pos><size>204,-1</size></object>
    <object class="wxButton" name="1352"><pos>60,40</pos><size>100,26</size><label>Defaults</label></object>
  </object>)";

}  // namespace

// A null table or a count of zero or less gives an empty result, so a failed capability read needs
// no separate check.
std::vector<std::uint32_t> DistinctCodecs(const RavekCapability* records, std::int32_t count) {
  std::vector<std::uint32_t> codes;
  for (std::int32_t i = 0; records && i < count; ++i)
    if (std::find(codes.begin(), codes.end(), records[i].fourcc) == codes.end()) codes.push_back(records[i].fourcc);
  return codes;
}

// Works from the low byte up: 0x32595559 gives 0x59, 0x55, 0x59, 0x32, shown as "YUY2". Zero bytes
// inside a non-zero code are still appended, unlike in NetworkCodecText.
wxString PixelCodecText(std::uint32_t code) {
  if (code == 0) return "RGB";
  wxString s;
  for (int i = 0; i < 4; ++i) s += wxUniChar(static_cast<unsigned char>(code >> (8 * i)));
  return s;
}

// Shorter names are padded with zero bytes at the high end: 0x00636261 gives "abc". A code of 0
// gives an empty string.
wxString NetworkCodecText(std::uint32_t code) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> (8 * i));
    if (c == '\0') break;
    bytes += c;
  }
  return wxString::From8BitData(bytes.data(), bytes.size());
}

CCameraCodecDlg::CCameraCodecDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_codec.xrc", kTemplates);
  AddAnchor(kIdList, kAnchorStretch);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

bool CCameraCodecDlg::Network() const {
  return context_.kind == kKindNetwork && context_.camera &&
         !access::IsParameterUnsupported(context_.netInfo, access::kParaCodec);
}

bool CCameraCodecDlg::PixelCodecs() const {
  return context_.kind == kKindUvc && (context_.familyFlags & (access::kFamilyQuib | access::kFamilyCodec));
}

void CCameraCodecDlg::OnDialogCreated() {
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelection(); }, kIdList);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// The codes are copied out before the records are freed, so the returned vector does not depend on
// the library's memory.
std::vector<std::uint32_t> CCameraCodecDlg::ReadPixelCodecs() const {
  if (!context_.captureHandle) return {};
  RavekCapability* records = nullptr;
  const std::int32_t n = ravek_get_capability(context_.captureHandle, &records);
  std::vector<std::uint32_t> codes = DistinctCodecs(records, n);
  ravek_free_capability(records);
  return codes;
}

// E_UNEXPECTED means there is no pane or no callback, and nothing was sent. For a network camera
// the argument is a list index, otherwise a four-character code.
HRESULT CCameraCodecDlg::SetLiveCodec(std::int32_t codec) const {
  if (!pane_ || !pane_->Environment().setLiveCodec) return E_UNEXPECTED;
  return pane_->Environment().setLiveCodec(codec);
}

// The code is looked up in codes_, so that vector must match the list. When the live stream
// reports nothing, or a code that is not listed, the present selection stays.
void CCameraCodecDlg::SelectLiveCode() {
  wxChoice* list = Choice(kIdList);
  std::uint32_t code = 0;
  if (!list || !pane_ || !pane_->Environment().liveCodecCode || !pane_->Environment().liveCodecCode(&code)) return;
  const auto at = std::find(codes_.begin(), codes_.end(), code);
  if (at != codes_.end()) list->SetSelection(static_cast<int>(at - codes_.begin()));
}

void CCameraCodecDlg::RefreshFromCamera() {
  wxChoice* list = Choice(kIdList);
  if (!list) return;
  list->Clear();
  // Emptied together with the list, so codes of an earlier fill cannot be matched to new entries;
  // the network branch leaves it empty.
  codes_.clear();
  const NetworkCameraCalls* net = pane_ ? &pane_->Environment().network : nullptr;
  if (Network() && net && net->getCodec) {
    std::array<std::uint32_t, kMaxNetworkCodecs> codes{};
    // The clamp keeps the loop inside the 64-element array whatever count comes back; a negative
    // count becomes an empty list.
    const std::int32_t n = std::clamp(net->getCodec(&context_.netInfo, codes.data()), 0, kMaxNetworkCodecs);
    for (std::int32_t i = 0; i < n; ++i) list->Append(NetworkCodecText(codes[static_cast<std::size_t>(i)]));
    // Starts from the record's default so that a read that writes nothing still leaves a usable
    // index. An index outside 0 to n-1 selects nothing.
    std::int32_t current = context_.netInfo.parameters[access::kParaCodec].defaultValue;
    net->GetPara(context_.camera, access::kParaCodec, &current);
    if (current >= 0 && current < n) list->SetSelection(current);
    EnableControl(kIdList, true);
    EnableControl(kIdDefaults, true);
  } else if (PixelCodecs()) {
    codes_ = ReadPixelCodecs();
    for (std::uint32_t code : codes_) list->Append(PixelCodecText(code));
    SelectLiveCode();
    EnableControl(kIdList, true);
    EnableControl(kIdDefaults, true);
  } else {
    EnableControl(kIdList, false);
    EnableControl(kIdDefaults, false);
  }
}

void CCameraCodecDlg::OnSelection() {
  wxChoice* list = Choice(kIdList);
  if (!list) return;
  const int entry = list->GetSelection();
  if (context_.kind == kKindNetwork && context_.camera) {
    if (entry >= 0) SetLiveCodec(entry);
  } else if (PixelCodecs()) {
    // Read again because the camera's formats may differ from when the list was filled; the bounds
    // test below uses this fresh size.
    codes_ = ReadPixelCodecs();
    const bool live = pane_ && pane_->Environment().liveWindowExists && pane_->Environment().liveWindowExists();
    if (entry < 0 || entry >= static_cast<int>(codes_.size()) || !live) return;
    SetLiveCodec(static_cast<std::int32_t>(codes_[static_cast<std::size_t>(entry)]));
    // Shows the format the stream reports after the switch, so a refused change does not stay
    // selected.
    SelectLiveCode();
  }
}

void CCameraCodecDlg::OnDefaults() {
  wxChoice* list = Choice(kIdList);
  if (!list) return;
  if (Network()) {
    const std::int32_t index = context_.netInfo.parameters[access::kParaCodec].defaultValue;
    // Does nothing when the default is already selected, which spares the live stream a needless
    // switch, or when it lies outside the list: a default of 3 needs at least four entries.
    if (list->GetSelection() == index || index < 0 || index >= static_cast<std::int32_t>(list->GetCount())) return;
    list->SetSelection(index);
    SetLiveCodec(index);
  } else if (PixelCodecs() && list->GetCount() > 0) {
    list->SetSelection(0);
    // SetSelection raises no choice event in wxWidgets, so the handler is called directly to apply
    // the first entry.
    OnSelection();
  }
}

// A value equal to the current selection stops here, so a notification echoing the pane's own
// choice does not switch the stream again. A new value moves the selection and is then passed to
// the live window.
void CCameraCodecDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  wxChoice* list = Choice(kIdList);
  if (id != access::kParaCodec || !list || context_.kind != kKindNetwork || !context_.camera) return;
  if (value < 0 || value >= static_cast<std::int64_t>(list->GetCount()) || list->GetSelection() == value) return;
  list->SetSelection(static_cast<int>(value));
  SetLiveCodec(static_cast<std::int32_t>(value));
}

void RegisterCodecDialog(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Codec, [](const CameraPaneContext& c) { return new CCameraCodecDlg(c); });
}

}  // namespace lumavist::camerapane
