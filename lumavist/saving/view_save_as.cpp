/*
 * Offers the formats that can hold the current image and writes the image in the one chosen. The
 * filter text is built first by probing the format library, the dialog adapter turns the user's
 * answer into a choice with options and extras, and the writer later uses these to route the image
 * to the TFT, FITS or general writer. The astronomy flag steers both ends: it adds FITS and
 * removes TFT in the filter, and it does the same in the writer's routing. The last chosen
 * extension is kept in the profile for later saves.
 */
#include "saving/view_save_as.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <wx/utils.h>
#include <wx/window.h>

#include "image/quessel_files.h"
#include "image/tft_file.h"
#include "saving/fits_file.h"
#include "saving/raw_image.h"
#include "saving/save_image_file.h"
#include "ui/ui_text.h"

namespace lumavist::saving {
namespace {

wxString Wide(const char16_t* text) {
  wxString out;
  for (; text && *text; ++text) out += wxUniChar(static_cast<unsigned>(*text));
  return out;
}

// A format id that ViewSaveAsFilter skips when astronomy is on.
constexpr std::uint32_t kAstronomyOnlyLeftOut = 16;

}  // namespace

// Each entry ends with a bar, and the closing entry for all files is always added without one, so
// the text is well formed even when no format qualifies.
wxString ViewSaveAsFilter(const image::PackedDib* image, std::uint32_t blobSize, bool astronomy) {
  wxString filter, all;
  for (std::uint32_t id = 0; id < 20; ++id) {
    if (astronomy && id == kAstronomyOnlyLeftOut) continue;
    const QuesselFmtInfo* info = Quessel_GetFmtInfo(id);
    if (!info) continue;
    QuesselOptions probe{};
    probe.formatId = id;
    probe.blobSize = blobSize;
    // The probe carries the size of the measurement block, so a format can drop out because of
    // that block as well as the pixels. Without an image nothing is probed and every known format
    // is listed.
    if (image && *image && Quessel_CanSave(image->data(), &probe) == 0) continue;
    wxString patterns;
    for (const QuesselExtFmt* e = Quessel_ExtFmt(); e->extension; ++e) {
      if (e->id != id) continue;
      patterns += (patterns.empty() ? "*." : ";*.") + Wide(e->extension);
    }
    if (patterns.empty()) continue;
    filter += wxString::Format("%s (%s)|%s|", Wide(info->name), patterns, patterns);
    all += (all.empty() ? "" : ";") + patterns;
  }
  // Any compression code other than these two marks a raw sensor picture; Write uses the same test
  // for FITS.
  const bool raw = image && *image && image->Header().biCompression != image::kBiRgb &&
                   image->Header().biCompression != image::kBiBitfields;
  if (astronomy) {
    filter += "FITS (*.fit;*.fits)|*.fit;*.fits|";
    all += (all.empty() ? "" : ";") + wxString("*.fit;*.fits");
  }
  if (!astronomy && !raw) {
    // The program's own format that keeps the measurements of any size.
    filter += "TFT (*.tft)|*.tft|";
    all += (all.empty() ? "" : ";") + wxString("*.tft");
  }
  // A raw picture outside astronomy gets a RAW entry in place of the one for all supported files.
  if (!astronomy && raw) {
    filter += "RAW (*.raw)|*.raw|";
  } else if (!all.empty()) {
    filter += wxString::Format("%s (%s)|%s|", ui::UiText("ids_allsupported"), all, all);
  }
  return filter + ui::UiText("ids_allfiles") + " (*.*)|*.*";
}

ViewSaveAsDialog::ViewSaveAsDialog(bool astronomy, const settings::Profile* profile, const RawSettings& raw,
                                   std::shared_ptr<SaveAsDialogRunner> runner)
    : astronomy_(astronomy), profile_(profile), raw_(raw), runner_(std::move(runner)) {}

// Translates the view's request into the dialog's, and the dialog's result back into a choice.
// Cancel and an empty path both give nothing.
std::optional<viewfile::SaveAsChoice> ViewSaveAsDialog::Run(void* parent, const viewfile::SaveAsRequest& request) {
  SaveAsRequest ask;
  ask.bitsPerChannel = static_cast<int>(request.bitDepth);
  ask.initialName = request.initialName;
  if (!request.initialFolder.empty()) ask.folder = std::filesystem::path(request.initialFolder.utf8_string());
  ask.preferredExtension = request.defaultExtension;
  ask.filter = ViewSaveAsFilter(request.image, request.blobSize, astronomy_);
  SaveDialogEnvironment env;
  env.astronomy = astronomy_;
  env.profile = profile_;
  env.currentRaw = &raw_;
  ModalSaveAsDialogRunner modal(env);
  // A runner passed to the constructor replaces the modal dialog, which is then built but not
  // shown.
  SaveAsDialogRunner& runner = runner_ ? *runner_ : modal;
  const std::optional<SaveAsResult> result = runner.Run(static_cast<wxWindow*>(parent), ask);
  if (!result || result->path.empty()) return std::nullopt;
  viewfile::SaveAsChoice choice;
  choice.path = wxString::FromUTF8(result->path.string());
  choice.formatId = result->formatId;
  choice.hasOptions = true;
  // The option record crosses as raw bytes; the count comes from the destination, so both arrays
  // have to keep the same size.
  std::memcpy(choice.option, result->option.bytes, sizeof choice.option);
  choice.extras.tftCompress = result->tftCompress;
  choice.extras.tftQuality = result->tftCompressRatio;
  choice.extras.furtherOption = result->fixedOne;
  choice.extras.fitsStretch = result->fitsStretch;
  // Tells Write that the stretch value was picked here, so even a 0 wins over the stored default.
  choice.extras.fitsChosen = true;
  // The chosen extension is remembered for the next Save As: RAW types apart.
  const wxString extension = wxString::FromUTF8(result->path.extension().string()).Mid(1).Lower();
  // TFT is not remembered, so the earlier extension stays stored. SaveSettingsOf reads the "save"
  // value back; "dng" and "raw" go to "rawsave" and leave it alone.
  if (profile_ && !extension.empty() && extension != "tft") {
    const bool rawType = extension == "dng" || extension == "raw";
    profile_->WriteString("titleext", rawType ? "rawsave" : "save", extension);
  }
  return choice;
}

// The bytes go to `path`, but the format is judged by the extension of `target`, so the two names
// may differ. TFT is tried first, then everything that is not FITS in astronomy, and FITS last. On
// false, `error` holds the text to show.
bool ProgramImageWriter::Write(const std::filesystem::path& path, const std::filesystem::path& target,
                               const image::PackedDib& image, QuesselOptions& options, const image::SaveExtras& extras,
                               std::string& error) {
  const wxString extension = wxString::FromUTF8(target.extension().string()).Lower();
  if (!astronomy_ && (extension == ".tft" || options.formatId == kFormatTft)) return WriteTft(path, image, options, extras, error);
  if (!astronomy_ || (extension != ".fit" && extension != ".fits")) {
    // Worked on as a copy, so the format filled in below does not reach the caller's record; the
    // copy also supplies the error text after a failure.
    QuesselOptions copy = options;
    // Format id 0 means none was chosen, and the target's extension decides.
    if (copy.formatId == 0) copy.formatId = Quessel_GetExtFmt(target.c_str());
    SaveImageEnvironment environment;
    environment.metadata = fits_.model;
    environment.captureMono = !profile_ || profile_->GetInt("Settings", "CaptureMono", 1) != 0;
    environment.waitCursor = [](bool on) { on ? wxBeginBusyCursor() : wxEndBusyCursor(); };
    // Non-zero is success here, while the FITS writers below return 0 for success.
    if (SaveImageFile(path, image, &copy, true, environment) != 0) return true;
    error = image::QuesselErrorText(copy).utf8_string();
    return false;
  }
  // The option record's capture facts become the header values.
  image::ImageInfo info;
  info.options = options;
  image::TakeOpenedCaptureInfo(info);
  capture::CaptureMetadata metadata{};
  image::CopyInfoToSaveOptionsBasic(metadata, &info);
  // A Save As choice holds; other saves take the stored default.
  const int stretch = extras.fitsChosen ? (extras.fitsStretch != 0 ? 1 : 0)
                      : profile_      ? std::clamp(profile_->GetInt("Settings", "FitsStretch", 1), 0, 1)
                                      : 1;
  // A raw sensor picture (a Bayer or mono code) goes to the raw writer; a finished image
  // keeps a single channel when the record's keep-grey byte asks for it.
  int status = kFitsNotImplemented;
  if (image && image.Header().biCompression != image::kBiRgb && image.Header().biCompression != image::kBiBitfields) {
    if (const auto view = ViewRawBlock(image.data(), image.size()))
      status = WriteFitsRaw(path, *view, FitsValuesOf(metadata), fits_, 0, stretch);
  } else {
    status = WriteFitsImage(path, image, FitsValuesOf(metadata), fits_, 0, stretch, options.keepMono != 0);
  }
  if (status == 0) return true;
  error = FitsStatusText(status);
  return false;
}

// Passes the image on with its compression settings and, when there is one, the measurement block
// from the option record.
bool WriteTft(const std::filesystem::path& path, const image::PackedDib& image, const QuesselOptions& options,
              const image::SaveExtras& extras, std::string& error) {
  // Limited to 2 before the cast: a stored 7 becomes 2.
  const auto kind = static_cast<image::TftKind>(std::min<std::uint32_t>(extras.tftCompress, 2));
  std::span<const std::uint8_t> blob;
  // Needs both a pointer and a size, else the span stays empty. It only borrows the block, which
  // must live until the write returns.
  if (options.blob && options.blobSize != 0) blob = {static_cast<const std::uint8_t*>(options.blob), options.blobSize};
  return image::WriteTftFile(path, image, kind, extras.tftQuality, blob, error);
}

}  // namespace lumavist::saving
