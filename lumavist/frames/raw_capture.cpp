// A RAW capture of the live window, saved at once: the name asked for (or, for a quick
// save, made in the quick-save folder), then FITS in the astronomy edition, DNG through the
// image-file library or the program's RAW file.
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
#include "saving/view_file_windows.h"
#include "viewfile/view_save.h"

namespace lumavist::frames {
namespace {

// The raw block written to `path`: FITS in the astronomy edition (the stretch of a Save
// As choice, else the stored one), else DNG or RAW by the name.
bool WriteRawBlock(AppContext& context, const image::PackedDib& block, const capture::CaptureMetadata& metadata,
                   const std::filesystem::path& path, const viewfile::SaveAsChoice* choice) {
  if (context.edition.switches.ascom) {
    saving::FitsKeywordSource fits;
    fits.model = &context.capture.metadata;
    const int stretch = choice && choice->extras.fitsChosen ? static_cast<int>(choice->extras.fitsStretch)
                        : context.profile ? context.profile->GetInt("Settings", "FitsStretch", 1)
                                          : 1;
    return saving::WriteCaptureFits(block, metadata, fits, 0, stretch, path) == 0;
  }
  saving::RawSettings raw;
  raw.stretch = static_cast<std::uint32_t>(context.settings.rawStretch);
  raw.byteOrder = static_cast<std::uint32_t>(context.settings.rawByteOrder);
  raw.layout = context.settings.rawHeaderLayout;
  QuesselOptions options{};
  if (choice) {
    if (choice->hasOptions) viewfile::PutOptionValue(options, choice->option);
    options.formatId = choice->formatId;
  }
  saving::SaveImageEnvironment library;
  library.metadata = &context.capture.metadata;
  library.captureMono = !context.profile || context.profile->GetInt("Settings", "CaptureMono", 1) != 0;
  return saving::SaveRawOrDng(block, metadata, options, raw, path, library);
}

}  // namespace

bool CVideoFrame::SaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata) {
  std::uint32_t fourcc = 0, bits = 0;
  if (!camera_ || !camera_->RawFormat(fourcc, bits)) return false;
  const image::PackedDib block = saving::RawBlockFromGrab(grab, fourcc, bits > 8 ? bits : 0);
  if (!block || !context_.view.saveAsDialog) return false;
  const bool astronomy = context_.edition.switches.ascom;
  viewfile::SaveAsRequest request;
  request.image = &block;
  request.bitDepth = bits > 8 ? 16 : 8;
  // The RAW type chosen last time, else the RAW capture type.
  wxString remembered = context_.profile ? context_.profile->GetString("titleext", "rawsave") : wxString();
  remembered = remembered.BeforeFirst(' ');
  request.defaultExtension = astronomy              ? wxString("fit")
                             : !remembered.empty()  ? remembered
                             : !context_.settings.rawExtension.empty() ? context_.settings.rawExtension.BeforeFirst(' ')
                                                    : wxString("dng");
  const std::optional<viewfile::SaveAsChoice> choice = context_.view.saveAsDialog->Run(this, request);
  if (!choice || choice->path.empty()) return false;
  const bool written = WriteRawBlock(context_, block, metadata, std::filesystem::path(choice->path.utf8_string()), &*choice);
  if (!written) ui::ShowMessageBox(this, ui::UiText("ids_savefilefail3"), wxICON_ERROR | wxOK);
  return written;
}

std::optional<wxString> CVideoFrame::QuickSaveRawCapture(const image::PackedDib& grab,
                                                         const capture::CaptureMetadata& metadata) {
  std::uint32_t fourcc = 0, bits = 0;
  if (!camera_ || !camera_->RawFormat(fourcc, bits)) return std::nullopt;
  const image::PackedDib block = saving::RawBlockFromGrab(grab, fourcc, bits > 8 ? bits : 0);
  if (!block) return std::nullopt;
  viewfile::WindowSaveServices services(this, context_);
  std::optional<wxString> path = services.RawQuickSavePath();
  if (!path || !services.ConfirmQuickSaveName(*path)) return std::nullopt;
  if (!WriteRawBlock(context_, block, metadata, std::filesystem::path(path->utf8_string()), nullptr)) {
    ui::ShowMessageBox(this, ui::UiText("ids_savefilefail3"), wxICON_ERROR | wxOK);
    return std::nullopt;
  }
  return path;
}

}  // namespace lumavist::frames
