// The program's Save As dialog behind the image view's seam: the list of types that can
// hold the picture, the dialog itself, and its choices handed back to the view's save.
#pragma once

#include <memory>
#include <optional>

#include "saving/save_dialogs.h"
#include "viewfile/view_save.h"

namespace lumavist::saving {

// The filter of a view's Save As: every library format from id 0 to 19 (16 left out in
// the astronomy edition) that can store `image` with a blob of `blobSize` bytes, as
// "name (patterns)"; then "FITS (*.fit;*.fits)" in the astronomy edition, or in the
// microscope edition "RAW (*.raw)" for a raw picture and "TFT (*.tft)" for any other; else an entry of every supported pattern
// ("ids_allsupported"); last all files.
wxString ViewSaveAsFilter(const image::PackedDib* image, std::uint32_t blobSize, bool astronomy);

class ViewSaveAsDialog final : public viewfile::SaveAsDialog {
 public:
  // `raw`: the application's current RAW layout; `runner` null: the modal dialog.
  ViewSaveAsDialog(bool astronomy, const settings::Profile* profile, const RawSettings& raw,
                   std::shared_ptr<SaveAsDialogRunner> runner = nullptr);
  std::optional<viewfile::SaveAsChoice> Run(void* parent, const viewfile::SaveAsRequest& request) override;

 private:
  bool astronomy_;
  const settings::Profile* profile_;
  RawSettings raw_;
  std::shared_ptr<SaveAsDialogRunner> runner_;
};

// A TFT file of the kind and JPEG quality of the save extras, with the option record's blob.
bool WriteTft(const std::filesystem::path& path, const image::PackedDib& image, const QuesselOptions& options,
              const image::SaveExtras& extras, std::string& error);

// The writer of the views' saves: in the microscope edition "*.tft" goes to the TFT
// writer; in the astronomy edition "*.fit" and "*.fits" go to the
// FITS writers (uncompressed; the stretch chosen in Save As, else Settings/FitsStretch;
// the capture facts and keep-grey byte of the option record), everything else to the
// image-file library through `SaveImageFile`.
class ProgramImageWriter final : public viewfile::ImageWriter {
 public:
  ProgramImageWriter(bool astronomy, const settings::Profile* profile, FitsKeywordSource fits)
      : astronomy_(astronomy), profile_(profile), fits_(std::move(fits)) {}
  bool Write(const std::filesystem::path& path, const std::filesystem::path& target, const image::PackedDib& image,
             QuesselOptions& options, const image::SaveExtras& extras, std::string& error) override;

 private:
  bool astronomy_;
  const settings::Profile* profile_;
  FitsKeywordSource fits_;
};

}  // namespace lumavist::saving
