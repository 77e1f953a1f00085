// The inside of an image window: the view with a horizontal ruler along the top and a
// vertical ruler along the left, laid out by the page, which passes the view's zoom, image
// origin and pointer on to the rulers and answers the zoom and grid commands. A document
// window (an MDI child) holds one page.
//
// Commands of the page: zoom, grid modes, divide, grid presets, resolution, DPI and the
// mouse modes Track and Image Select.
#pragma once

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/panel.h>

#include "image/packed_dib.h"
#include "view/view_commands.h"
#include "view/image_view_window.h"
#include "view/scope_ruler.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::view {

inline constexpr std::int32_t kCmdResolution = 30866, kCmdDpi = 31517;
inline constexpr std::int32_t kCmdCalibrate = 31002;

class ImagePage final : public wxPanel {
 public:
  // `kind`: the view kind; live kinds show the capture attached to the view.
  ImagePage(wxWindow* parent, AppContext& context, image::PackedDib document, const wxString& path,
            ViewKind kind = ViewKind::Image);

  ImageViewWindow* View() const { return view_; }
  ScopeRuler* HorizontalRuler() const { return horizontal_; }
  ScopeRuler* VerticalRuler() const { return vertical_; }
  std::int32_t RulerThickness() const { return thickness_; }
  // The rulers take the view's resolution and the current unit again.
  void UpdateRulerCalibration();

 private:
  void BindCommands();
  void BindGridCommands();
  void BindImageCommands();
  void BindPixelCommands();
  void BindMeasureCommands();
  void BindLayerCommands();
  void LayoutChildren();
  void OnResolution();
  void OnDpi();
  void OnDivide();
  void OnSavePreset();
  void OnFrameActivate(wxActivateEvent& event);

  AppContext& context_;
  std::int32_t thickness_;
  ImageViewWindow* view_ = nullptr;
  ScopeRuler* horizontal_ = nullptr;
  ScopeRuler* vertical_ = nullptr;
};

// Sets a new page's zoom to what fits the client area of the main frame `parent`.
void FitNewImagePage(ImagePage& page, wxAuiMDIParentFrame* parent, AppContext& context);

// Opens a picture in a new document window of `parent` at the zoom that fits the parent's
// client area; returns its view, or null when no window could be made.
ImageViewWindow* OpenImageWindow(wxAuiMDIParentFrame* parent, AppContext& context, image::PackedDib image,
                                 const wxString& path);

}  // namespace lumavist::view
