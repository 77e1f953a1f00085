#include "view/image_frame.h"

#include <wx/filename.h>
#include <wx/sizer.h>

#include "context/app_context.h"

namespace lumavist::view {

ImagePage::ImagePage(wxWindow* parent, AppContext& context, image::PackedDib document, const wxString& path)
    : wxPanel(parent, wxID_ANY),
      context_(context),
      thickness_(context.view.metrics.rulerThickness) {
  view_ = new ImageViewWindow(this, context, std::move(document), path);
  horizontal_ = new ScopeRuler(this, RulerOrientation::Horizontal, thickness_);
  vertical_ = new ScopeRuler(this, RulerOrientation::Vertical, thickness_);
  // Rulers in the current length unit when the image is calibrated, else in pixels.
  const double resolution = view_->HasImage() ? view_->Image().Header().biXPelsPerMeter : 0.0;
  const measure::LengthUnitTable& units = context.measure.units;
  const double ratio = units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())
                           ? units.units[static_cast<std::size_t>(units.current)].ratio
                           : 0.0;
  horizontal_->SetCalibration(resolution, ratio);
  vertical_->SetCalibration(resolution, ratio);
  ViewEvents& events = view_->Events();
  events.zoomChanged = [this](ZoomFraction z) {
    horizontal_->SetZoom(z);
    vertical_->SetZoom(z);
  };
  events.originChanged = [this](IntPoint origin) {
    horizontal_->SetOrigin(origin.x, origin.y);
    vertical_->SetOrigin(origin.x, origin.y);
  };
  events.pointerMoved = [this](std::optional<IntPoint> p) {
    horizontal_->SetPointer(p ? std::optional<std::int32_t>(p->x + thickness_) : std::nullopt);
    vertical_->SetPointer(p ? std::optional<std::int32_t>(p->y) : std::nullopt);
  };
  horizontal_->SetGridMode(view_->Grid().Mode());
  vertical_->SetGridMode(view_->Grid().Mode());
  BindCommands();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    LayoutChildren();
  });
  LayoutChildren();
}

void ImagePage::BindCommands() {
  // Commands reach the active child first; the view answers them.
  for (std::int32_t id : ZoomCommandIds()) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { view_->SetZoomPercent(*ZoomCommandPercent(id)); }, id);
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      if (id == kCmdActualSize)
        e.Enable(view_->HasImage() && !(view_->Zoom().numerator == view_->Zoom().denominator));
      else if (id == kCmdBestFit)
        e.Enable(view_->HasImage());
    }, id);
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ZoomStep(true); }, kCmdZoomIn);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ZoomStep(false); }, kCmdZoomOut);
  auto setMode = [this](GridMode mode) {
    view_->SetGridMode(mode);
    horizontal_->SetGridMode(mode);
    vertical_->SetGridMode(mode);
  };
  Bind(wxEVT_MENU, [setMode](wxCommandEvent&) { setMode(GridMode::Auto); }, kCmdAutoGrids);
  Bind(wxEVT_MENU, [setMode](wxCommandEvent&) { setMode(GridMode::None); }, kCmdNoGrids);
  Bind(wxEVT_MENU, [setMode](wxCommandEvent&) { setMode(GridMode::Manual); }, kCmdManualGrids);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    view_->Grid().RemoveAll(context_.profile.get());
    view_->Refresh();
    horizontal_->Refresh();
    vertical_->Refresh();
  }, kCmdRemoveAllGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(view_->Grid().Mode() == GridMode::Auto); }, kCmdAutoGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const GridMode m = view_->Grid().Mode();
    e.Check(m != GridMode::Auto && m != GridMode::Manual && m != GridMode::Divided);
  }, kCmdNoGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(view_->Grid().Mode() == GridMode::Manual); },
       kCmdManualGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const GridMode m = view_->Grid().Mode();
    e.Enable((m == GridMode::Manual || m == GridMode::Divided) && !view_->Grid().Lines().empty());
  }, kCmdRemoveAllGrids);
}

void ImagePage::LayoutChildren() {
  const wxSize c = GetClientSize();
  const std::int32_t T = thickness_;
  horizontal_->SetSize(0, 0, c.x, T);
  vertical_->SetSize(0, T, T, std::max(c.y - T, 0));
  view_->SetSize(T, T, std::max(c.x - T, 0), std::max(c.y - T, 0));
}

void FitNewImagePage(ImagePage& page, wxAuiMDIParentFrame* parent, AppContext& context) {
  ImageViewWindow* view = page.View();
  if (!parent || !view->HasImage()) return;
  const image::BitmapInfoHeader h = view->Image().Header();
  // The zoom that fits the client area less a margin and the rulers.
  wxSize area = parent->GetClientWindow() ? parent->GetClientWindow()->GetClientSize() : parent->GetClientSize();
  const std::int32_t margin = 28 * context.startup.dpiX / 96;
  area.x -= margin + page.RulerThickness();
  area.y -= margin + page.RulerThickness();
  view->SetZoom(FitZoomForImage(area.x, area.y, h.biWidth, std::abs(h.biHeight), true));
}

ImageViewWindow* OpenImageWindow(wxAuiMDIParentFrame* parent, AppContext& context, image::PackedDib image,
                                 const wxString& path) {
  if (!parent || !image::IsValidPackedDib(image)) return nullptr;
  auto* frame =
      new wxAuiMDIChildFrame(parent, wxID_ANY, path.empty() ? wxString("Untitled") : wxFileName(path).GetFullName());
  auto* page = new ImagePage(frame, context, std::move(image), path);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Layout();
  FitNewImagePage(*page, parent, context);
  page->View()->SetFocus();
  return page->View();
}

}  // namespace lumavist::view
