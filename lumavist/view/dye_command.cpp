// Dyeing of a view: still images tinted once with an undo entry; live views tinted frame by
// frame through the capture engine's hook while the dye is on.
#include <wx/colordlg.h>

#include "context/app_context.h"
#include "processing/depth_classes.h"
#include "processing/dye_kernels.h"
#include "processing/image_commands.h"
#include "settings/profile.h"
#include "view/image_view_window.h"

namespace lumavist::view {
namespace {

// The colour dialog on the stored dye colour; the chosen colour is stored. None on Cancel.
std::optional<std::int32_t> ChooseDyeColour(wxWindow* parent, const settings::Profile* profile) {
  const std::int32_t stored = profile ? profile->GetInt("Settings", "DyeColor", 255) : 255;
  wxColourData data;
  data.SetColour(wxColour(processing::DyeRed(stored), processing::DyeGreen(stored), processing::DyeBlue(stored)));
  wxColourDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const wxColour c = dialog.GetColourData().GetColour();
  return static_cast<std::int32_t>(c.Red() | c.Green() << 8 | c.Blue() << 16);
}

}  // namespace

bool ImageViewWindow::DyeCommandEnabled() const {
  if (IsLiveKind()) return capture_ != nullptr && (dye_.load() != processing::kNoDye || ravek_fsource(capture_));
  return CanEditImage() && !compositeLock_;
}

bool ImageViewWindow::RunDyeCommand(std::optional<std::int32_t> colour) {
  if (!DyeCommandEnabled()) return false;
  if (IsLiveKind()) {
    if (dye_.load() != processing::kNoDye) {
      StopLiveDye();
      return true;
    }
    if (!colour) colour = ChooseDyeColour(this, context_.profile.get());
    if (!colour) return false;
    if (context_.profile) context_.profile->WriteInt("Settings", "DyeColor", static_cast<std::uint32_t>(*colour));
    dye_.store(*colour & 0xFFFFFF);
    if (ravek_frame_pre(capture_, 1, processing::DyeFrameHook, &dye_) < 0) {
      dye_.store(processing::kNoDye);
      return false;
    }
    return true;
  }
  // 16-bit grey has nothing to tint: the command ends before asking.
  if (processing::IsDeepGreyBits(image_.Header().biBitCount)) return false;
  if (!colour) colour = ChooseDyeColour(this, context_.profile.get());
  if (!colour) return false;
  if (context_.profile) context_.profile->WriteInt("Settings", "DyeColor", static_cast<std::uint32_t>(*colour));
  processing::KeepOriginalImage(context_.undo, this);
  if (!processing::DibDye(image_, *colour)) return false;
  context_.undo.AddUndoEntry(this, processing::DyeUndoName(*colour), &image_, undo::UndoEntryType::Image, 0);
  ImageEdited();
  return true;
}

void ImageViewWindow::StopLiveDye() {
  if (dye_.load() == processing::kNoDye) return;
  // The colour first: a frame in flight reads no dye; the removal returns once the hook is idle.
  dye_.store(processing::kNoDye);
  if (capture_) ravek_frame_pre(capture_, 0, processing::DyeFrameHook, nullptr);
}

}  // namespace lumavist::view
