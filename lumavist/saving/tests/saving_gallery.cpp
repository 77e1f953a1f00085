// The Save As dialog, the option dialogs and the file-format page in windows of their own,
// for a look under a display: saving_gallery saveas|fits|raw|ser|tft|filefmt [folder].
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstring>

#include "lorvan/lorvan.h"
#include "saving/file_format_page.h"
#include "saving/save_dialogs.h"

// Named, not anonymous: the toolkit's wxIMPLEMENT_APP defines wxGetApp(), unused here, which
// would have internal linkage with an app class of an anonymous namespace.
namespace saving_gallery {

// Picks one dialog or page by the first command-line argument, shows it with sample settings and
// prints the outcome of a dialog. Everything happens in OnInit: the modal dialogs run there and it
// then returns false, which ends the program without a main loop, while the file-format page
// returns true so that its window stays open. The environment handed to the dialogs points at
// other members of the application object, which outlive them.
class GalleryApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc < 2) return false;
    lorvan_init(LORVAN_FOLDER, "en");
    const wxString what = argv[1];
    // Without a second argument the dialog starts in the current folder.
    const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2].utf8_string()) : std::filesystem::current_path();
    env_.astronomy = true;
    env_.profile = &profile_;
    env_.currentRaw = &raw_;
    int answer = 0;
    if (what == "saveas") {
      lumavist::saving::SaveAsRequest request;
      request.bitsPerChannel = 12;
      request.initialName = "M42 stack.jpg";
      request.folder = folder;
      request.filter = "BMP (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png|TIFF (*.tif;*.tiff)|*.tif;*.tiff|"
                       "FITS (*.fit;*.fits)|*.fit;*.fits";
      lumavist::saving::SaveAsDialog dlg(nullptr, request, env_);
      answer = dlg.ShowModal();
      std::printf("answer %d path %s format %u stretch %u\n", answer, dlg.Result().path.c_str(), dlg.Result().formatId,
                  dlg.Result().fitsStretch);
    } else if (what == "fits") {
      lumavist::saving::FitsOptionsDialog dlg(nullptr, env_, true, 12);
      answer = dlg.ShowModal();
    } else if (what == "raw") {
      lumavist::saving::RawOptionsDialog dlg(nullptr, env_, false, 12);
      answer = dlg.ShowModal();
    } else if (what == "tft") {
      lumavist::saving::TftOptionsDialog dlg(nullptr, 2, 85);
      answer = dlg.ShowModal();
      std::printf("kind %u quality %u\n", dlg.Compression(), dlg.Quality());
    } else if (what == "ser") {
      lumavist::saving::SerOptionsDialog dlg(nullptr, engine_);
      answer = dlg.ShowModal();
    } else if (what == "filefmt") {
      // Allocated with new and not deleted here: wxWidgets destroys a top-level frame itself once
      // it is closed, and its child windows with it.
      auto* frame = new wxFrame(nullptr, wxID_ANY, "File", wxDefaultPosition, wxSize(480, 360));
      // Kept in a member because the page goes on living after OnInit has returned.
      table_ = {{"ser", "SER", "SER", 1}, {"fits", "FITS", "FITS", 1}, {"fit", "FITS", "FITS", 1},
                {"bmp", "Windows bitmap", "BMP", 1}, {"jpg", "JPEG picture", "JPEG", 1}, {"png", "Portable network graphics", "PNG", 0}};
      new lumavist::saving::FileFormatPage(frame, table_, env_, &engine_);
      frame->Show();
      return true;
    }
    // An unknown word matches no branch and ends up here too, with the answer still 0.
    std::printf("dialog answer %d\n", answer);
    std::fflush(stdout);
    return false;
  }

 private:
  lumavist::settings::Profile profile_{"Software\\Varnoth\\Gallery\\Gallery"};
  lumavist::settings::Profile engine_{"Software\\Varnoth\\Gallery"};
  lumavist::saving::RawSettings raw_;
  // Holds pointers to profile_ and raw_; being declared after them, it is destroyed before them.
  lumavist::saving::SaveDialogEnvironment env_;
  std::vector<lumavist::settings::FileTypeEntry> table_;
};

}  // namespace saving_gallery

wxIMPLEMENT_APP(saving_gallery::GalleryApp);
