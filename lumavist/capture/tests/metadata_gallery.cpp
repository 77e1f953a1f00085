// The metadata page in a frame of its own, for a look under a display:
//   lumavist_metadata_gallery [--micro]
// The model starts from the vocabulary with two FITS keywords of the user; the dialogs
// are the real ones. Nothing is written: the page's Apply is not called.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "capture/metadata_page.h"
#include "lorvan/lorvan.h"

// Named, not anonymous: the toolkit's wxIMPLEMENT_APP defines wxGetApp(), unused here, which
// would have internal linkage with an app class of an anonymous namespace.
namespace metadata_gallery {

class GalleryApp : public wxApp {
 public:
  bool OnInit() override {
    bool astronomy = true;
    for (int i = 1; i < argc; ++i) {
      if (argv[i] == "--micro") astronomy = false;
    }
    lorvan_init(LORVAN_FOLDER, "en");
    model_ = std::make_unique<lumavist::capture::MetadataModel>(astronomy);
    model_->BuildFields();
    if (astronomy) {
      model_->AddFitsKeyword("FOCUS", "1200", "int", true);
      model_->AddFitsKeyword("SEEING", "2.5", "real", false);
    }
    model_->FindFieldForEdit("copyright")->value = "(c) Observatory";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Metadata", wxDefaultPosition, wxSize(900, 560));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new lumavist::capture::CMetadataPage(frame, *model_, profile_), 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    return true;
  }

 private:
  std::unique_ptr<lumavist::capture::MetadataModel> model_;
  lumavist::settings::Profile profile_{"Software\\Varnoth\\MetadataGallery\\MetadataGallery"};
};

}  // namespace metadata_gallery

wxIMPLEMENT_APP(metadata_gallery::GalleryApp);
