// Dyeing of a view: still images tinted once with an undo entry; live views tinted frame by
// frame through the capture engine's hook while the dye is on.
#include "compose/colour_composite_dialog.h"
#include "compose/select_colour_dialog.h"
#include "context/app_context.h"
#include "processing/depth_classes.h"
#include "processing/dye_kernels.h"
#include "processing/image_commands.h"
#include "settings/profile.h"
#include "view/image_view_window.h"

namespace lumavist::view {
namespace {

// The colour selection over the dye table, starting at the stored colour and dye name; the
// chosen colour and the name of its dye are stored. None on Cancel.
std::optional<std::int32_t> ChooseDyeColour(wxWindow* parent, const AppContext& context) {
  const settings::Profile* profile = context.profile.get();
  const std::int32_t stored = profile ? profile->GetInt("Settings", "DyeColor", 255) : 255;
  const wxString storedName = profile ? profile->GetString("Settings", "DyeName") : wxString();
  const auto chosen = compose::ChooseDyeColour(parent, static_cast<std::uint32_t>(stored) & 0xFFFFFF, storedName,
                                               context.compose.dyeTableUser, context.compose.dyeTableDefault);
  if (!chosen) return std::nullopt;
  if (profile) {
    profile->WriteInt("Settings", "DyeColor", chosen->colour);
    profile->WriteString("Settings", "DyeName", chosen->name);
  }
  return static_cast<std::int32_t>(chosen->colour);
}

}  // namespace

bool ImageViewWindow::DyeCommandEnabled() const {
  if (IsLiveKind()) {
    // The live composite tints the picture itself meanwhile.
    const auto* composite = dynamic_cast<const compose::CDialogColorComposite*>(
        context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
    if (!capture_ || (composite && composite->IsLive())) return false;
    return dye_.load() != processing::kNoDye || ravek_fsource(capture_);
  }
  return CanEditImage() && !compositeLock_;
}

bool ImageViewWindow::RunDyeCommand(std::optional<std::int32_t> colour) {
  if (!DyeCommandEnabled()) return false;
  if (IsLiveKind()) {
    if (dye_.load() != processing::kNoDye) {
      StopLiveDye();
      return true;
    }
    if (!colour) colour = ChooseDyeColour(this, context_);
    if (!colour) return false;
    dye_.store(*colour & 0xFFFFFF);
    if (ravek_frame_pre(capture_, 1, processing::DyeFrameHook, &dye_) < 0) {
      dye_.store(processing::kNoDye);
      return false;
    }
    return true;
  }
  // 16-bit grey has nothing to tint: the command ends before asking.
  if (processing::IsDeepGreyBits(image_.Header().biBitCount)) return false;
  if (!colour) colour = ChooseDyeColour(this, context_);
  if (!colour) return false;
  processing::KeepOriginalImage(context_.undo, this);
  if (!ChangeImage([&colour](image::PackedDib& picture) { return processing::DibDye(picture, *colour); })) return false;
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
