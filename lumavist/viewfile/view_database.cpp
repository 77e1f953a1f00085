/*
 * Moves a view's image into database records by way of a temporary file. SaveToTempForDatabase
 * writes the file, loads it back into a blob and removes it; both the insert and the save-over
 * path start there and reach the database only once it succeeds. The view's key and modified flags
 * change only after the database accepts the data, so a failed attempt leaves the view still
 * marked as modified.
 */
#include "viewfile/view_database.h"

#include <filesystem>
#include <system_error>

#include "image/private_temp.h"
#include "settings/auto_naming.h"

namespace lumavist::viewfile {
namespace {

// A dot directly after the slash, or at the very start, begins a hidden name and not an extension:
// "/a/b.tif" has slash 2 and dot 4 and gives ".tif", while "/a/.tif" has dot 3 and gives nothing.
wxString ExtensionWithDot(const wxString& path) {
  const int slash = path.Find('/', true);
  const int dot = path.Find('.', true);
  return dot != wxNOT_FOUND && dot > slash + 1 ? path.Mid(static_cast<std::size_t>(dot)) : wxString();
}

wxString FileNameOf(const wxString& path) {
  const int slash = path.Find('/', true);
  return slash == wxNOT_FOUND ? path : path.Mid(static_cast<std::size_t>(slash) + 1);
}

// Reads the flags before resetting them, so the caller can learn whether anything changed.
bool ClearBothFlags(ViewFile& file) {
  const bool changed = file.imageModified || file.measurementsModified;
  file.imageModified = false;
  file.measurementsModified = false;
  return changed;
}

}  // namespace

std::optional<wxString> MakeTempPath() {
  const std::optional<std::filesystem::path> folder = image::PrivateTempFolder();
  if (!folder) return std::nullopt;
  return wxString::FromUTF8((*folder / database::NewBlobId().utf8_string()).string());
}

bool SaveToTempForDatabase(ViewFile& file, image::PackedDib& image, const image::ImageInfo& info,
                           const SaveSettings& settings, SaveServices& services, database::DbBlob& record) {
  if (!image) return false;
  std::optional<wxString> temp = MakeTempPath();
  if (!temp) return false;
  const std::uint32_t blobSize = settings.microscope ? ViewBlobSize(file) : 0;
  // The view's own format; an untitled image is written as a still is (the Quick Save
  // type, or one that keeps its measurements). The path written is the path read back
  // and removed.
  const wxString own = file.hasFile && !file.isUrl ? ExtensionWithDot(file.path) : wxString();
  if (!own.empty()) *temp += own;
  else if (StillExtension(services.Formats(), settings, blobSize).empty()) *temp += ".tif";
  // Works on a copy, so the caller's info keeps its own save options and blob pointer.
  image::ImageInfo options = info;
  options.save.tftCompress = static_cast<std::uint32_t>(file.tftKind);
  options.save.tftQuality = 100;
  options.save.furtherOption = 1;
  options.options.formatId = 0;
  if (blobSize != 0) {
    // Borrowed from the view, not copied: file.blob must not be resized until WriteImageFile has
    // returned.
    options.options.blob = file.blob.data();
    options.options.blobSize = blobSize;
  } else {
    options.options.blob = nullptr;
    options.options.blobSize = 0;
  }
  wxString path;
  const WriteResult result =
      WriteImageFile(*temp, image, options, settings, services, {.hasFile = false, .still = true}, &path);
  if (!ImageWritten(result)) return false;
  const std::filesystem::path written(path.fn_str().data());
  const bool loaded = database::DbLoadFileBlob(record, written);
  // The error code overload keeps a failed removal from throwing or changing the result, and the
  // file goes whether or not it loaded.
  std::error_code ignored;
  std::filesystem::remove(written, ignored);
  if (loaded && file.hasFile && !file.isUrl) record.fileName = FileNameOf(file.path);
  return loaded;
}

bool InsertViewIntoDatabase(ViewFile& file, image::PackedDib& image, const image::ImageInfo& info,
                            const SaveSettings& settings, SaveServices& services, ViewDatabase& database) {
  return InsertViewsIntoDatabase({{&file, &image, &info}}, settings, services, database);
}

bool InsertViewsIntoDatabase(const std::vector<DatabaseSource>& views, const SaveSettings& settings,
                             SaveServices& services, ViewDatabase& database) {
  if (views.empty()) return false;
  // Every image is prepared before anything is stored: one that cannot be written stores none.
  std::vector<database::DbBlob> records(views.size());
  // records[i] belongs to views[i]; the ids are handed back by the same index below. The three
  // pointers of each source are dereferenced unchecked and must be set.
  for (std::size_t i = 0; i < views.size(); ++i)
    if (!SaveToTempForDatabase(*views[i].file, *views[i].image, *views[i].info, settings, services, records[i]))
      return false;
  if (!database.Insert(records)) return false;
  for (std::size_t i = 0; i < views.size(); ++i) {
    views[i].file->databaseKey = records[i].identifier;
    ClearBothFlags(*views[i].file);
  }
  return true;
}

bool SaveViewToDatabase(ViewFile& file, image::PackedDib& image, const image::ImageInfo& info,
                        const SaveSettings& settings, SaveServices& services, ViewDatabase& database) {
  database::DbBlob record;
  if (!SaveToTempForDatabase(file, image, info, settings, services, record)) return false;
  // UpdateImage finds the stored blob by this id, so it must be set before the call.
  record.identifier = file.databaseKey;
  if (!database.UpdateImage(record)) return false;
  ClearBothFlags(file);
  return true;
}

bool SetDatabaseKey(ViewFile& file, const wxString& key) {
  // A view backed by a file keeps its key and flags untouched.
  if (file.hasFile) return false;
  file.databaseKey = key;
  return ClearBothFlags(file);
}

}  // namespace lumavist::viewfile
