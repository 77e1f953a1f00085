// The controls gallery: every shared control under the stored style, with a chooser that
// switches and stores the style.
//   lumavist_ui_gallery [--style N] [--screenshot FILE.png]
// With --screenshot the window is drawn, saved as PNG and the program ends.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "gallery_frame.h"
#include "settings/profile.h"
#include "ui/style_apply.h"

// Named, not anonymous: the toolkit's wxIMPLEMENT_APP defines wxGetApp(), unused here, which
// would have internal linkage with an app class of an anonymous namespace.
namespace ui_gallery_main {

class GalleryApp : public wxApp {
 public:
  GalleryApp() {
    if (!wxGetEnv("LUMAVIST_GTK_DIAGNOSTICS", nullptr)) {
      GTKAllowDiagnosticsControl();
      GTKSuppressDiagnostics();
    }
  }

  bool OnInit() override {
    wxInitAllImageHandlers();
    wxCmdLineParser cmd(argc, argv);
    cmd.AddOption("", "style", "UI style 0..10", wxCMD_LINE_VAL_NUMBER);
    cmd.AddOption("", "screenshot", "save the window as PNG and quit");
    if (cmd.Parse() != 0) return false;
    long style = 0;
    const bool styleGiven = cmd.Found("style", &style);
    cmd.Found("screenshot", &shot_);

    using namespace lumavist::ui;
    store_ = std::make_unique<ProfileUiStyleStore>(profile_);
    InstallUiStyle(styleGiven ? static_cast<int>(style) : StartupUiStyle(*store_, 0, false), DesktopSystemColours());
    frame_ = new ui_gallery::GalleryFrame(nullptr, store_.get());
    frame_->Show();
    if (!shot_.empty()) {
      timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SaveShot(); });
      timer_.StartOnce(1500);
    }
    return true;
  }

  int OnRun() override {
    const int rc = wxApp::OnRun();
    return failed_ ? 1 : rc;
  }

 private:
  void SaveShot() {
    frame_->Raise();
    frame_->Refresh();
    frame_->Update();
    wxYield();
    const wxRect r = frame_->GetScreenRect();
    wxBitmap bmp(r.width, r.height, 24);
    {
      wxMemoryDC mem(bmp);
      wxScreenDC screen;
      mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    failed_ = !bmp.SaveFile(shot_, wxBITMAP_TYPE_PNG);
    frame_->Close(true);
  }

  lumavist::settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
  std::unique_ptr<lumavist::ui::UiStyleStore> store_;
  ui_gallery::GalleryFrame* frame_ = nullptr;
  wxString shot_;
  wxTimer timer_;
  bool failed_ = false;
};

}  // namespace ui_gallery_main

wxIMPLEMENT_APP(ui_gallery_main::GalleryApp);
