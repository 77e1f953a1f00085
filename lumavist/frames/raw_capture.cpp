// A RAW capture of the live window, saved at once: the name asked for, then FITS in the
// astronomy edition, DNG through the image-file library or the program's RAW file.
#include <filesystem>

#include "capture/capture_metadata.h"
#include "context/app_context.h"
#include "frames/video_frame.h"
#include "image/image_info.h"
#include "saving/raw_block.h"
#include "saving/save_job.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "viewfile/view_save.h"

namespace lumavist::frames {

bool CVideoFrame::SaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata) {
  std::uint32_t fourcc = 0, bits = 0;
  if (!camera_ || !camera_->RawFormat(fourcc, bits)) return false;
  const image::PackedDib block = saving::RawBlockFromGrab(grab, fourcc, bits > 8 ? bits : 0);
  if (!block || !context_.view.saveAsDialog) return false;
  const bool astronomy = context_.edition.switches.ascom;
  viewfile::SaveAsRequest request;
  request.image = &block;
  request.bitDepth = bits > 8 ? 16 : 8;
  request.defaultExtension = astronomy ? "fit" : "dng";
  const std::optional<viewfile::SaveAsChoice> choice = context_.view.saveAsDialog->Run(this, request);
  if (!choice || choice->path.empty()) return false;
  const std::filesystem::path path(choice->path.utf8_string());
  bool written = false;
  if (astronomy) {
    saving::FitsKeywordSource fits;
    fits.model = &context_.capture.metadata;
    const int stretch = choice->extras.fitsChosen ? static_cast<int>(choice->extras.fitsStretch)
                        : context_.profile ? context_.profile->GetInt("Settings", "FitsStretch", 1)
                                           : 1;
    written = saving::WriteCaptureFits(block, metadata, fits, 0, stretch, path) == 0;
  } else {
    saving::RawSettings raw;
    raw.stretch = static_cast<std::uint32_t>(context_.settings.rawStretch);
    raw.byteOrder = static_cast<std::uint32_t>(context_.settings.rawByteOrder);
    raw.layout = context_.settings.rawHeaderLayout;
    QuesselOptions options{};
    if (choice->hasOptions) viewfile::PutOptionValue(options, choice->option);
    options.formatId = choice->formatId;
    saving::SaveImageEnvironment library;
    library.metadata = &context_.capture.metadata;
    library.captureMono = !context_.profile || context_.profile->GetInt("Settings", "CaptureMono", 1) != 0;
    written = saving::SaveRawOrDng(block, metadata, options, raw, path, library);
  }
  if (!written) ui::ShowMessageBox(this, ui::UiText("ids_savefilefail3"), wxICON_ERROR | wxOK);
  return written;
}

}  // namespace lumavist::frames
