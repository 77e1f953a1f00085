// One blob of the image database in memory (an image file's bytes on their way into or
// out of the database), the reading of a whole file into one, and the ids blobs are
// stored under.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <wx/string.h>

namespace lumavist::database {

struct DbBlob {
  std::vector<std::uint8_t> data;
  wxString identifier;  // the blob id once stored; empty before
  wxString fileName;    // the file name without its folder, possibly empty
};

// A file stored in a record is held whole in memory, and the database takes no longer
// value than this (SQLite's own default limit); a larger one is refused before it is read.
inline constexpr std::size_t kMaxDbFileBytes = 1'000'000'000;

// Reads the whole file at `path` into `record.data`; false (data empty) when it is no
// regular file, is larger than kMaxDbFileBytes, or cannot be read.
bool DbLoadFileBlob(DbBlob& record, const std::filesystem::path& path);

// A new blob id: the text form of a random UUID (version 4), 36 lower-case characters
// without braces.
wxString NewBlobId();

}  // namespace lumavist::database
