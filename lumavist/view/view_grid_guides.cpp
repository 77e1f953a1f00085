// The image view's grid: its mode and presets, merging it into the image, and the guide
// lines dragged from the rulers.
#include "context/app_context.h"
#include "settings/calibration.h"
#include "settings/mul_div.h"
#include "shell/startup_state.h"
#include "ui/ui_text.h"
#include "view/grid_merge.h"
#include "view/grid_overlay.h"
#include "view/image_view_window.h"

namespace lumavist::view {

void ImageViewWindow::SetGridMode(GridMode mode) {
  grid_.SetMode(mode, context_.profile.get());
  NotifyGridChanged();
}

// The callback may be unset, so it is tested before the call. Mode changes, presets and placed
// guides end here, while the steps of a guide drag only repaint the view.
void ImageViewWindow::NotifyGridChanged() {
  Refresh();
  if (events_.gridChanged) events_.gridChanged();
}

// Replaces all lines with this single record. Storing them needs a profile; without one the grid
// still changes on screen.
void ImageViewWindow::SetDividedGrid(const GuideLine& record) {
  grid_.SetMode(GridMode::Divided, context_.profile.get());
  grid_.SetLines({record});
  if (context_.profile) grid_.SaveLines(*context_.profile);
  NotifyGridChanged();
}

// Index 0 and an index outside the table both give 0.0, so the table is never read out of range.
double ImageViewWindow::CurrentUnitRatio() const {
  const measure::LengthUnitTable& units = context_.measure.units;
  return units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())
             ? units.units[static_cast<std::size_t>(units.current)].ratio
             : 0.0;
}

bool ImageViewWindow::CanMergeGrid() const {
  if (!CanEditImage() || !CanMergeGridInto(image_.Header().biBitCount)) return false;
  const GridMode m = grid_.Mode();
  // The automatic grid computes its spacing and needs no stored lines; the other two modes have
  // nothing to draw without at least one.
  return m == GridMode::Auto || ((m == GridMode::Manual || m == GridMode::Divided) && !grid_.Lines().empty());
}

bool ImageViewWindow::MergeGridToImage() {
  if (!CanMergeGrid()) return false;
  // The opening entry keeps the image as it was before the first change.
  context_.undo.FillOpeningSnapshot(this);
  const std::uint32_t colour = context_.settings.gridColour;
  const auto paint = [&](image::PackedDib& picture) {
    if (grid_.Mode() == GridMode::Auto) {
      // The on-screen spacing, taken as image pixels; rows from the top as on the screen.
      return BurnGridOffsets(picture, AutoGridOffsets(ImageSize(), zoom_, resolution_, CurrentUnitRatio(),
                                                      context_.startup.dpiY),
                             colour);
    }
    const double scale = context_.edition.switches.ascom
                             ? 0.0
                             : settings::CurrentCalibrationScale(context_.noseList.View(),
                                                                 context_.measure.magnifications.View(), 1, 1);
    return DrawGridLines(picture, grid_.Lines(), scale, colour);
  };
  // A failed change ends here, before the undo entry and the modified flag, though the opening
  // entry has already been requested.
  if (!ChangeImage(paint)) return false;
  // Added after the change, so the entry is given the image with the grid in it.
  context_.undo.AddUndoEntry(this, ui::UiText("ids_gridm"), &image_, undo::UndoEntryType::Image, 0);
  // Copies made from the earlier pixels no longer match the image, so they go before the repaint.
  DropCachedCopies();
  SetImageModified(true);
  if (measurements_ && !context_.edition.switches.ascom) measurements_->SetImage(&image_);
  Refresh(false);
  return true;
}

const GridPresets& ImageViewWindow::GridPresetsOfProgram() const { return context_.view.gridPresets; }

bool ImageViewWindow::ApplyGridPreset(std::size_t index) {
  const GridPreset* preset = context_.view.gridPresets.At(index);
  // An index without a preset leaves mode, lines and profile as they were.
  if (!preset) return false;
  grid_.SetMode(ModeForPreset(*preset), context_.profile.get());
  grid_.SetLines(preset->lines);
  if (context_.profile) grid_.SaveLines(*context_.profile);
  NotifyGridChanged();
  return true;
}

// Only one coordinate counts: x for a vertical guide, y for a horizontal one. The other is passed
// as 0 and dropped.
std::int32_t ImageViewWindow::ToClient(std::int32_t screen, bool vertical) const {
  const wxPoint p = ScreenToClient(vertical ? wxPoint(screen, 0) : wxPoint(0, screen));
  return vertical ? p.x : p.y;
}

// Positions follow the order of MarkedGuides, the same order GuideAt counts in, so a place in this
// list can serve as its ordinal.
std::vector<std::int32_t> ImageViewWindow::GuideScreenPositions(bool vertical) const {
  std::vector<std::int32_t> out;
  if (!HasPicture()) return out;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  for (std::size_t i : MarkedGuides(grid_.Lines(), vertical, ImageSize())) {
    // Guide positions are scaled by the zoom and then moved by the scrolled image corner: a count
    // of 100 at zoom 2/1 lies 200 pixels from that corner.
    const std::int32_t offset = settings::MulDiv(grid_.Lines()[i].count, zoom_.numerator, zoom_.denominator);
    const wxPoint client = vertical ? wxPoint(r.left - s.x + offset, 0) : wxPoint(0, r.top - s.y + offset);
    const wxPoint screen = ClientToScreen(client);
    out.push_back(vertical ? screen.x : screen.y);
  }
  return out;
}

// Turns an ordinal among the marked guides of one direction into an index into all grid lines; it
// holds only while the lines stay unchanged.
std::optional<std::size_t> ImageViewWindow::GuideAt(std::size_t ordinal, bool vertical) const {
  const auto marked = MarkedGuides(grid_.Lines(), vertical, ImageSize());
  if (ordinal >= marked.size()) return std::nullopt;
  return marked[ordinal];
}

void ImageViewWindow::BeginGuideDrag(std::int32_t screen, bool vertical) {
  if (!HasPicture()) return;
  const IntPoint s = ScrollPosition();
  // The scroll is added so the position is relative to the scrolled content, not to the window.
  guideDrag_ = GuideDrag{ToClient(screen, vertical) + (vertical ? s.x : s.y), vertical};
  Refresh();
}

void ImageViewWindow::TrackGuideDrag(std::int32_t screen, bool vertical) {
  // Without a drag begun on a picture, tracking does nothing.
  if (!guideDrag_) return;
  const IntPoint s = ScrollPosition();
  guideDrag_ = GuideDrag{ToClient(screen, vertical) + (vertical ? s.x : s.y), vertical};
  Refresh();
}

void ImageViewWindow::PlaceGuide(std::int32_t screen, std::optional<std::size_t> index, bool vertical) {
  // The drag ends even when there is no image to place a guide on.
  guideDrag_.reset();
  if (image_) {
    const IntPoint s = ScrollPosition();
    const std::int32_t position = ToClient(screen, vertical) + (vertical ? s.x : s.y);
    // The namespace is needed because the member of the same name hides the free function. Lines
    // are saved only when that function reports true and a profile exists.
    if (view::PlaceGuide(grid_.MutableLines(), index, position, vertical, GetImageRect(), zoom_) && context_.profile)
      grid_.SaveLines(*context_.profile);
  }
  // Runs in every case, so the dragged line also disappears when nothing was placed.
  NotifyGridChanged();
}

}  // namespace lumavist::view
