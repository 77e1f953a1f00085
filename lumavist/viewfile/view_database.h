// A view's image on its way into the image database: written to a private temporary file
// in its own format (with its measurement blob), read back as one blob, and stored as a
// new record or written over the blob it came from. The database itself is reached
// through a small interface so the rules are plain logic.
#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "database/db_blob.h"
#include "image/image_info.h"
#include "image/packed_dib.h"
#include "viewfile/view_file.h"
#include "viewfile/view_save.h"

namespace lumavist::viewfile {

class ViewDatabase {
 public:
  virtual ~ViewDatabase() = default;
  // Stores the blobs as one new record (ids filled in); false when it failed or the user
  // cancelled (a failure has been shown).
  virtual bool Insert(std::vector<database::DbBlob>& blobs) = 0;
  // Writes the blob over the stored one of the same id; false on failure (shown).
  virtual bool UpdateImage(const database::DbBlob& blob) = 0;
};

// A fresh path in the user's private temporary folder named by a new UUID, without an
// extension; nothing when the folder cannot be used.
std::optional<wxString> MakeTempPath();

// Writes the view's image (with its blob in the microscope edition) to a temporary file
// and reads the file into `record`; the file is removed. The record's file name is the
// view's file name without its folder, empty for an untitled image. False when nothing
// could be written or read.
bool SaveToTempForDatabase(ViewFile& file, image::PackedDib& image, const image::ImageInfo& info,
                           const SaveSettings& settings, SaveServices& services, database::DbBlob& record);

// Insert into Database: a one-record list of the view's image; on success the record's
// id becomes the view's database key and both modified flags are cleared. True on
// success.
bool InsertViewIntoDatabase(ViewFile& file, image::PackedDib& image, const image::ImageInfo& info,
                            const SaveSettings& settings, SaveServices& services, ViewDatabase& database);

// Insert into Database of several views: their images as one record, in order. Nothing
// is stored when any image cannot be written; on success each view gets its image's id
// as its key and both flags are cleared.
struct DatabaseSource {
  ViewFile* file = nullptr;
  image::PackedDib* image = nullptr;
  const image::ImageInfo* info = nullptr;
};
bool InsertViewsIntoDatabase(const std::vector<DatabaseSource>& views, const SaveSettings& settings,
                             SaveServices& services, ViewDatabase& database);

// Save of a view that came from the database: its image written over its blob; the
// flags cleared on success.
bool SaveViewToDatabase(ViewFile& file, image::PackedDib& image, const image::ImageInfo& info,
                        const SaveSettings& settings, SaveServices& services, ViewDatabase& database);

// The key of an image that came from the database: nothing for a view with a file;
// otherwise stored, and both modified flags cleared. True when a flag changed.
bool SetDatabaseKey(ViewFile& file, const wxString& key);

}  // namespace lumavist::viewfile
