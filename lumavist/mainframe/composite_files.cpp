// The colour composite of picture files (the folder browser's Color Composite): each file is
// shown in an image window (an open one is brought to the front, the others are read by the
// image library into new windows), then those windows' images become the composite's
// channels in the order the files were selected.
#include <algorithm>
#include <filesystem>

#include <wx/msgdlg.h>

#include "context/app_context.h"
#include "mainframe/main_frame.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

bool CMainFrame::ColourCompositeOverFiles(const std::vector<browse::CompositeFile>& files) {
  std::vector<std::pair<std::uint32_t, view::ImageViewWindow*>> views;
  for (const browse::CompositeFile& file : files) {
    if (file.path.empty()) return false;
    const wxString path = wxString::FromUTF8(file.path.string());
    view::ScopeView* shown = context_.view.views.FindByPath(path);
    if (shown) {
      shown->ActivateFrame();
    } else {
      std::error_code ec;
      if (!std::filesystem::exists(file.path, ec)) {
        // Windows opened for the files before it stay open.
        ui::ShowMessageBox(this, wxString::Format("%s\n%s", ui::UiText("ids_filenofound"), path),
                           wxOK | wxICON_INFORMATION, context_.names.application);
        return false;
      }
      OpenDocument(path);
      shown = context_.view.views.FindByPath(path);
    }
    auto* window = dynamic_cast<view::ImageViewWindow*>(shown);
    if (!window) return false;  // no window could be made for it
    views.emplace_back(file.selectOrder, window);
  }
  std::stable_sort(views.begin(), views.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<view::ImageViewWindow*> ordered;
  for (const auto& [order, window] : views) ordered.push_back(window);
  return view::ImageViewWindow::OpenImageComposite(context_, this, ordered);
}

}  // namespace lumavist::mainframe
