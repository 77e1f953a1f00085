/*
 * Saves an image view to a file or back to its database, and keeps the view's modified flags and
 * path in step with what was written. Outside the database route, every save works on a copy of
 * the view's ImageInfo, with the measurement blob put in for the microscope setting and cleared
 * otherwise. WriteImageFile then decides whether the blob can go in, asks when it would be lost,
 * and writes through ReplaceFile and the services' ImageWriter. Its WriteResult decides which
 * ViewFile flags are cleared, so that step must follow the write.
 */
#include "viewfile/view_save.h"

#include <quessel/quessel.h>

#include <algorithm>
#include <cstring>

#include "image/quessel_files.h"
#include "settings/auto_naming.h"
#include "viewfile/safe_write.h"
#include "viewfile/view_database.h"

namespace lumavist::viewfile {
namespace {

std::filesystem::path FsPath(const wxString& path) { return std::filesystem::path(path.fn_str().data()); }

// The dot must lie after the last slash, so a dotted folder is not taken for an extension:
// "/a.b/pic" gives an empty string, "/a.b/pic.png" gives "png". Without a slash Find returns -1
// and any dot counts.
wxString Extension(const wxString& path) {
  const int slash = path.Find('/', true);
  const int dot = path.Find('.', true);
  return dot != wxNOT_FOUND && dot > slash ? path.Mid(static_cast<std::size_t>(dot) + 1) : wxString();
}

wxString FileName(const wxString& path) {
  const int slash = path.Find('/', true);
  return slash == wxNOT_FOUND ? path : path.Mid(static_cast<std::size_t>(slash) + 1);
}

// Palette images carry their palette size in the header when written.
void CompletePaletteCount(image::PackedDib& image) {
  image::BitmapInfoHeader h = image.Header();
  // In a DIB header a zero biClrUsed stands for the full palette of the bit depth, so the count is
  // made explicit here, as palette bytes over four-byte entries. Deeper images and a count already
  // set are left alone.
  if (h.biClrUsed == 0 && h.biBitCount >= 1 && h.biBitCount <= 8) {
    h.biClrUsed = image::PaletteBytes(h.biBitCount) / 4;
    image.SetHeader(h);
  }
}

void ClearBlob(image::ImageInfo& info) {
  info.options.blob = nullptr;
  info.options.blobSize = 0;
}

void PutBlob(image::ImageInfo& info, ViewFile& file) {
  if (file.blob.empty()) {
    ClearBlob(info);
  } else {
    // The options only borrow the bytes, so file.blob must not be resized or replaced while this
    // info is in use.
    info.options.blob = file.blob.data();
    info.options.blobSize = static_cast<std::uint32_t>(file.blob.size());
  }
}

bool Write(const wxString& path, image::PackedDib& image, QuesselOptions& options, const image::SaveExtras& extras,
           SaveServices& services, std::string& error) {
  const std::filesystem::path target = FsPath(path);
  return ReplaceFile(
      target,
      [&](const std::filesystem::path& temp, std::string& why) {
        // The writer gets both paths because the bytes go to temp while the format may have to be
        // read from the name of target.
        return services.Writer().Write(temp, target, image, options, extras, why);
      },
      error);
}

void ShowWriteFailure(const wxString& path, const std::string& error, SaveServices& services, bool still) {
  // The path goes where the translation puts it (after it when the text has no place).
  wxString text = services.Text(still ? "ids_savefilefail3" : "ids_savefilefail2");
  if (!still && text.Replace("%s", path, false) == 0) text += " " + path;
  if (!error.empty()) text += "\r\n" + wxString::FromUTF8(error);
  services.ShowFailure(text);
}

// Clears what a write stored; true when a flag changed.
bool ClearWrittenFlags(ViewFile& file, WriteResult result) {
  bool changed = false;
  if (ImageWritten(result) && file.imageModified) {
    file.imageModified = false;
    changed = true;
  }
  // The flags are cleared separately: an Image result leaves measurementsModified set, because the
  // measurements did not reach the file.
  if (BlobWritten(result) && file.measurementsModified) {
    file.measurementsModified = false;
    changed = true;
  }
  return changed;
}

std::uint32_t BitDepth(const image::PackedDib& image) {
  const std::uint32_t bits = image.Header().biBitCount;
  if (image.Header().biCompression != image::kBiRgb && image.Header().biCompression != image::kBiBitfields) return bits;
  // Above 32 bits an uncompressed image is taken as three samples per pixel, so 48 gives 16 and 96
  // gives 32 bits per sample; at 32 bits or less the answer is 8.
  return bits > 32 ? bits / 3 : 8;
}

}  // namespace

bool QuesselWriter::Write(const std::filesystem::path& path, const std::filesystem::path& target,
                          const image::PackedDib& image, QuesselOptions& options, const image::SaveExtras&,
                          std::string& error) {
  // The library works on a copy, so the format filled in here does not reach the caller's options.
  // The error text must come from the same copy, the record the library was given.
  QuesselOptions copy = options;
  if (copy.formatId == 0) copy.formatId = Quessel_GetExtFmt(target.c_str());
  if (Quessel_Save(path.c_str(), image.data(), &copy) != 0) return true;
  error = image::QuesselErrorText(copy).utf8_string();
  return false;
}

void PutOptionValue(QuesselOptions& options, const std::uint8_t (&value)[12]) {
  std::memcpy(&options.optionWord, value, 4);
  options.optionBytes[0] = value[4];
  options.optionBytes[1] = value[5];
  std::memcpy(options.optionBytesHigh, value + 6, 4);
}

std::uint32_t ViewBlobSize(const ViewFile& file) { return static_cast<std::uint32_t>(file.blob.size()); }

bool PathCanHoldBlob(const settings::ImageFormatLibrary& formats, const wxString& path, std::uint32_t size) {
  return size == 0 || settings::FormatCanHoldLayers(formats, path, size);
}

wxString StillExtension(const settings::ImageFormatLibrary& formats, const SaveSettings& settings,
                        std::uint32_t blobSize) {
  const wxString quick = settings.quickSaveExtension.Lower();
  if (quick.empty()) return {};
  // With autoBmp set, BMP stands even when it cannot keep the blob, and WriteImageFile then deals
  // with the loss. A setting of "BMP" gives ".bmp" in that case; otherwise the format is tested
  // first.
  if (blobSize != 0 && !(quick == "bmp" && settings.autoBmp) &&
      !settings::FormatCanHoldLayers(formats, "." + quick, blobSize))
    return DefaultLayerExtension(formats, settings, blobSize, false);
  return "." + quick;
}

WriteResult WriteImageFile(const wxString& givenPath, image::PackedDib& image, image::ImageInfo& options,
                           const SaveSettings& settings, SaveServices& services, WriteFlags flags,
                           wxString* written) {
  CompletePaletteCount(image);
  std::string error;
  const std::uint32_t blobSize = options.options.blob ? options.options.blobSize : 0;
  wxString path = givenPath;
  // Completed before the format is tested, since the extension decides whether the blob fits.
  // Without a blob, "shot" and the quick type "png" give "shot.png".
  if (flags.still && !flags.hasFile && Extension(path).empty()) path += StillExtension(services.Formats(), settings, blobSize);
  if (written) *written = path;
  if (blobSize != 0) {
    if (PathCanHoldBlob(services.Formats(), path, blobSize)) {
      if (Write(path, image, options.options, options.save, services, error)) return WriteResult::ImageAndBlob;
      ShowWriteFailure(path, error, services, flags.still);
      return WriteResult::Failed;
    }
    // With the reminder switched off, or answered Continue, control falls through to the write
    // without the blob. Reselect and Cancel return before anything is written.
    if (settings.remindSaveNotSft) {
      switch (services.RemindMeasurementsLost(path, blobSize)) {
        case ReminderAnswer::Reselect: return WriteResult::Reselect;
        case ReminderAnswer::Cancel: return WriteResult::Cancelled;
        case ReminderAnswer::Continue: break;
      }
    }
  }
  // This format keeps no measurements: the picture alone.
  QuesselOptions plain = options.options;
  plain.blob = nullptr;
  plain.blobSize = 0;
  if (Write(path, image, plain, options.save, services, error)) return WriteResult::Image;
  ShowWriteFailure(path, error, services, flags.still);
  return WriteResult::Failed;
}

wxString DefaultLayerExtension(const settings::ImageFormatLibrary& formats, const SaveSettings& settings,
                               std::uint32_t blobSize, bool fromSettings) {
  const auto keeps = [&](const wxString& extension) {
    return !extension.empty() && settings::FormatCanHoldLayers(formats, "." + extension, blobSize);
  };
  const wxString candidate = fromSettings ? settings.rememberedExtension : settings.quickSaveExtension;
  // With fromSettings the remembered type comes first; otherwise this test and the next look at
  // the same type. The blob's size is part of the test, so a type that suits a small blob can be
  // passed over for a large one.
  if (keeps(candidate)) return "." + candidate;
  if (keeps(settings.quickSaveExtension)) return "." + settings.quickSaveExtension;
  if (!settings.microscope) return ".png";
  // JPEG keeps only small blobs: a larger one would be dropped without a word.
  return keeps("jpg") ? ".jpg" : ".tif";
}

bool SaveView(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
              SaveServices& services, ViewDatabase* database) {
  if (!image) return true;
  // The database key is tested before the path, so with an open connection such a view goes back
  // to its database even if it also has a file.
  if (database && !file.databaseKey.empty())
    return SaveViewToDatabase(file, image, info, settings, services, *database);
  if (file.path.empty() || !file.hasFile || file.isUrl) return SaveViewAs(file, image, info, settings, services);
  const std::uint32_t blobSize = settings.microscope ? ViewBlobSize(file) : 0;
  // Because of this test WriteImageFile finds no blob to lose when called below, so it cannot
  // answer Reselect or Cancelled here.
  if (settings.microscope && !PathCanHoldBlob(services.Formats(), file.path, blobSize))
    return SaveViewAs(file, image, info, settings, services);
  image::ImageInfo copy = info;
  copy.save.tftCompress = static_cast<std::uint32_t>(file.tftKind);
  copy.save.tftQuality = 100;
  copy.save.furtherOption = 1;
  if (settings.microscope) PutBlob(copy, file);
  else ClearBlob(copy);
  // The format follows the path, whatever the opened file was.
  copy.options.formatId = 0;
  const WriteResult result = WriteImageFile(file.path, image, copy, settings, services, {.hasFile = file.hasFile});
  ClearWrittenFlags(file, result);
  return ImageWritten(result);
}

bool SaveViewAs(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
                SaveServices& services) {
  if (!image) return true;
  // Only a Reselect answer goes round again; a failed write or a cancel ends with false. The copy
  // is taken inside the loop so that the format and options of a rejected choice do not carry over
  // into the next one.
  for (;;) {
    image::ImageInfo copy = info;
    if (settings.microscope) PutBlob(copy, file);
    else ClearBlob(copy);
    const std::uint32_t blobSize = copy.options.blob ? copy.options.blobSize : 0;
    SaveAsRequest request;
    request.blobSize = blobSize;
    request.bitDepth = BitDepth(image);
    request.image = &image;
    wxString start = file.isUrl ? TitleName(file) : FileName(file.path);
    if (!settings.microscope && (Extension(start).IsSameAs("fit", false) || Extension(start).IsSameAs("fits", false)))
      start.clear();
    // The proposed name must not lead straight to the reminder. If BMP cannot keep the blob and
    // the remembered type "tif" can, "cell.bmp" is offered as "cell.tif" with "tif" as the default
    // extension.
    if (blobSize != 0 && !start.empty() && !PathCanHoldBlob(services.Formats(), start, blobSize)) {
      const wxString ext = DefaultLayerExtension(services.Formats(), settings, blobSize, true);
      const int dot = start.Find('.', true);
      start = (dot == wxNOT_FOUND ? start : start.Left(static_cast<std::size_t>(dot))) + ext;
      request.defaultExtension = ext.Mid(1);
    }
    request.initialName = start;
    if (file.hasFile && !file.isUrl) {
      const int slash = file.path.Find('/', true);
      if (slash > 0) request.initialFolder = file.path.Left(static_cast<std::size_t>(slash));
    }
    const std::optional<SaveAsChoice> choice = services.RunSaveAsDialog(request);
    if (!choice || choice->path.empty()) return false;
    copy.options.formatId = choice->formatId;
    if (choice->hasOptions) {
      PutOptionValue(copy.options, choice->option);
      copy.save = choice->extras;
    }
    // WriteImageFile may add an extension to a still's path, so the view and the recent-file list
    // take the path from here and not from the choice.
    wxString written;
    const WriteResult result = WriteImageFile(choice->path, image, copy, settings, services,
                                              {.hasFile = file.hasFile, .still = file.stillGrab}, &written);
    if (result == WriteResult::Reselect) continue;
    if (!ImageWritten(result)) return false;
    ClearWrittenFlags(file, result);
    // The window now shows the new file, so a later Save cannot write the user's edits over the
    // original that Save As was chosen to keep; a copy written without the measurements the
    // window holds leaves the window on its own file, which keeps them.
    if (!file.hasFile || blobSize == 0 || BlobWritten(result)) {
      file.path = written;
      file.hasFile = true;
      file.isUrl = false;
      // Save writes a TFT file again in the kind it was given.
      if (written.Lower().EndsWith(".tft"))
        file.tftKind = static_cast<image::TftKind>(std::min<std::uint32_t>(copy.save.tftCompress, 2));
    }
    services.AddRecentFile(written);
    return true;
  }
}

bool CanQuickSave(const ViewFile& file, bool hasImage, bool astronomy, const settings::ImageFormatLibrary& formats) {
  if (!hasImage) return false;
  // For astronomy with a file, only a changed image enables Quick Save; changed measurements do
  // not count.
  if (file.hasFile && astronomy) return file.imageModified;
  if (file.hasFile && !astronomy && !PathCanHoldBlob(formats, file.path, ViewBlobSize(file)) && file.layerCount > 0)
    return false;
  return file.imageModified || MeasurementsCountModified(file, !astronomy);
}

bool QuickSaveView(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
                   SaveServices& services, ViewDatabase* database) {
  if (!image) return false;
  if (!file.hasFile && database && !file.databaseKey.empty())
    return SaveView(file, image, info, settings, services, database);
  // Only the microscope setting writes in place. Otherwise a view with a file still gets a new one
  // from QuickSavePath, as does a view whose format cannot keep its blob.
  if (settings.microscope && file.hasFile && !file.isUrl &&
      PathCanHoldBlob(services.Formats(), file.path, ViewBlobSize(file)))
    return SaveView(file, image, info, settings, services);
  std::optional<wxString> path = services.QuickSavePath(file, image);
  if (!path) {
    services.ShowFailure(services.Text("ids_savefilefail3"));
    return false;
  }
  if (!services.ConfirmQuickSaveName(*path)) return false;
  return SaveViewToNewPath(file, image, info, settings, services, *path);
}

bool SaveViewToNewPath(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
                       SaveServices& services, const wxString& path) {
  if (!image) return false;
  image::ImageInfo copy = info;
  if (settings.microscope) PutBlob(copy, file);
  else ClearBlob(copy);
  copy.options.formatId = 0;
  // hasFile is passed as true even for a view without a file, which switches off the extension
  // completion. The image therefore goes to exactly this path, which can be stored below, and the
  // still flag only picks the failure text.
  const WriteResult result =
      WriteImageFile(path, image, copy, settings, services, {.hasFile = true, .still = file.stillGrab});
  if (!ImageWritten(result)) return false;
  ClearWrittenFlags(file, result);
  if (!file.hasFile) {
    file.path = path;
    file.hasFile = true;
    file.isUrl = false;
  }
  services.AddRecentFile(path);
  return true;
}

bool SaveViewImageForBatch(ViewFile& file, image::PackedDib& image, image::ImageInfo& info,
                           const SaveSettings& settings, SaveServices& services) {
  if (!image || !file.hasFile || file.isUrl || file.path.empty()) return false;
  image::ImageInfo copy = info;
  copy.save.tftCompress = static_cast<std::uint32_t>(file.tftKind);
  copy.save.tftQuality = 100;
  if (settings.microscope) PutBlob(copy, file);
  else ClearBlob(copy);
  copy.options.formatId = 0;
  wxString path = file.path;
  const std::uint32_t blobSize = copy.options.blob ? copy.options.blobSize : 0;
  if (blobSize != 0 && !PathCanHoldBlob(services.Formats(), path, blobSize)) {
    const wxString ext = DefaultLayerExtension(services.Formats(), settings, blobSize, false);
    const int slash = path.Find('/', true);
    const int dot = path.Find('.', true);
    // The slash test keeps a dotted folder whole: "/a.b/cell.bmp" is cut to "/a.b/cell", while
    // "/a.b/cell" is not cut at all before the extension is added.
    if (dot != wxNOT_FOUND && dot > slash) path.Truncate(static_cast<std::size_t>(dot));
    path += ext;
    std::error_code ec;
    // Asked only when the extension changed, since another file may hold that name; the view's own
    // path is written without a question.
    if (std::filesystem::exists(FsPath(path), ec) && !services.ConfirmReplace(path)) return false;
  }
  const WriteResult result = WriteImageFile(path, image, copy, settings, services);
  if (!ImageWritten(result)) return false;
  ClearWrittenFlags(file, result);
  if (path != file.path) services.AddRecentFile(path);
  return true;
}

wxString JoinQuickSaveName(const wxString& folder, const wxString& name, const wxString& extension) {
  wxString path = folder.empty() || folder.EndsWith("/") ? folder + name : folder + "/" + name;
  const wxString bare = extension.StartsWith(".") ? extension.Mid(1) : extension;
  if (bare.empty()) return path;
  // The comparison ignores case, so "a.PNG" with ".png" is returned as it is. A name ending in a
  // dot, "a.", gets no second one and becomes "a.png".
  if (path.Lower().EndsWith("." + bare.Lower())) return path;
  if (!path.EndsWith(".")) path += ".";
  return path + bare;
}

}  // namespace lumavist::viewfile
