// The start-up peer of the program: a bare wxWidgets MDI parent frame with a menu bar, at the
// program's title, shown and then left running until it is killed (bench/start_times.py
// measures the time until it is mapped and its resident memory).
#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/menu.h>

// Named, not anonymous: the toolkit's wxIMPLEMENT_APP defines wxGetApp(), unused here, which
// would have internal linkage with an app class of an anonymous namespace.
namespace bare_mdi_frame {

class BareApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "Lumavist", wxDefaultPosition, wxSize(1280, 800));
    auto* menus = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(wxID_EXIT);
    menus->Append(file, "&File");
    frame->SetMenuBar(menus);
    frame->Show();
    return true;
  }
};

}  // namespace bare_mdi_frame

wxIMPLEMENT_APP(bare_mdi_frame::BareApp);
