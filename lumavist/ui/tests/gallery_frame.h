// A window that shows every shared control, with a chooser of the style, for a look under
// each style (the gallery program) and for the window tests.
#pragma once

#include <memory>

#include <wx/choice.h>
#include <wx/frame.h>

#include "ui/list_ctrl_ex.h"
#include "ui/panes.h"
#include "ui/ui_style.h"

namespace ui_gallery {

class GalleryFrame : public wxFrame {
 public:
  // `store` receives the style the chooser picks (may be null).
  GalleryFrame(wxWindow* parent, lumavist::ui::UiStyleStore* store);
  ~GalleryFrame() override;

  // Applies a style as the chooser does.
  void ChooseStyle(int style);
  wxChoice* StyleChooser() const { return chooser_; }
  lumavist::ui::CDockingManagerEx& Docking() { return docking_; }

 private:
  lumavist::ui::UiStyleStore* store_;
  lumavist::ui::CDockingManagerEx docking_;
  wxChoice* chooser_ = nullptr;
  std::unique_ptr<lumavist::ui::IListCtrlEx> tips_;
};

// The SVG resource the gallery shows.
inline constexpr int kGallerySvgId = 4101;

}  // namespace ui_gallery
