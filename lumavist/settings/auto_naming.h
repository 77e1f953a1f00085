// Automatic file names of quick saves, captures, batch saves and queued save jobs: the
// save folder with its date subfolder, the name prefix, a time stamp or running number,
// an extension that keeps measurement layers and deep colour where the format allows,
// and a name made unique against existing files and names already handed out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>

#include <wx/string.h>

#include "settings/image_formats.h"
#include "settings/profile.h"
#include "settings/startup_settings.h"

namespace lumavist::settings {

// Broken-down local time with milliseconds.
struct LocalTime {
  std::int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime ToLocalTime(std::chrono::system_clock::time_point t);
// Now, from the clock seam.
LocalTime LocalNow();

// Patterns 0..5: YYMMDDhhmmss, YYYYMMDDhhmmss, YY-MM-DD-hh-mm-ss, YYYY-MM-DD-hh-mm-ss,
// YYYYMMDDhhmmssfff, YYYY-MM-DD-hh-mm-ss-fff (also for any other pattern).
wxString FormatTimeStamp(std::int32_t pattern, const LocalTime& time);
wxString FormatTimeStamp(std::int32_t pattern);

// "(n)" inserted before the last dot of the file name ("a.jpg" -> "a(1).jpg"); a name
// without a dot gets it appended ("a" -> "a(1)"). Dots in folder names do not count.
wxString MakeNumberedName(const wxString& path, std::int32_t n);

// Whether the format of `name`'s extension can carry a measurement blob of `size`
// bytes: it exists, has kFormatFlagLayerBlob, and JPEG only up to kJpegBlobLimit.
bool FormatCanHoldLayerBlob(const ImageFormatLibrary& formats, const wxString& name, std::uint32_t size);
// The same, and always true for "*.tft".
bool FormatCanHoldLayers(const ImageFormatLibrary& formats, const wxString& name, std::uint32_t size);
// A dot and `autoExtension` when that format can hold the blob, else ".png" (astronomy)
// or ".jpg" (microscope).
wxString LayerCapableExtension(const ImageFormatLibrary& formats, bool astronomy, const wxString& autoExtension,
                               std::uint32_t size);

// A profile section's save folder ("Auto", "Autoastro", "Record", "QuickSave"): its Path
// value, else the documents folder with the application name, else the current folder.
struct SectionFolder {
  wxString path;
  bool usable = false;  // exists or was created (always true without `create`)
};
SectionFolder GetSectionFolder(const Profile& profile, const wxString& section, bool create,
                               const wxString& applicationName, const std::filesystem::path& documentsFolder);
// The user's documents folder (XDG), empty when it cannot be told.
std::filesystem::path DefaultDocumentsFolder();

// Microscope date subfolders: 0 none, 1 "YYYYMMDD", any other "YYYY/MM/DD".
wxString AppendDateSubfolder(const wxString& folder, std::uint32_t mode, const LocalTime& now);
// Astronomy and recording subfolders 0..7: none, target, YYYYMMDD, YYYY/MM/DD, target
// then either date form, either date form then target. The target "NA" means none.
wxString AppendSubfolderPattern(const wxString& folder, std::uint32_t mode, const wxString& target,
                                const LocalTime& now);

// Longest path handed out (the program's path buffers hold 260 characters).
inline constexpr std::size_t kMaxAutoSavePathLength = 259;

struct AutoSaveRequest {
  wxString folder;                  // empty: the section folder
  wxString name;                    // empty: time stamp or number
  std::optional<LocalTime> time;    // empty: now
  std::uint32_t layerBlobSize = 0;  // measurement blob to be stored with the image
  bool raw = false;                 // RAW capture
  bool deep = false;                // more than 8 bits per colour
  std::uint32_t number = 0;         // name format 6: 0 takes the running counter
  bool queued = false;              // written later by a save worker
};

struct AutoSavePath {
  wxString path;
  std::uint32_t formatId = 0;
};

struct NamingEnvironment {
  bool astronomy = false;
  const ShellSettings* settings = nullptr;  // naming, extensions, subfolders, target
  const Profile* profile = nullptr;
  const ImageFormatLibrary* formats = nullptr;
  wxString applicationName;
  std::filesystem::path documentsFolder;
};

class AutoSaveNamer {
 public:
  explicit AutoSaveNamer(NamingEnvironment env) : env_(std::move(env)) {}

  // The full path of the next automatic save, creating its folder; fills the format id
  // and the format's default options into `options` (the save-options record). Empty
  // when the path would be longer than kMaxAutoSavePathLength.
  std::optional<AutoSavePath> MakeAutoSavePath(const AutoSaveRequest& request, std::span<std::uint8_t> options);

  // Last number of name format 6 handed out (0 before the first).
  std::uint32_t RunningCounter() const { return counter_; }

 private:
  wxString UniquePath(const wxString& path, bool queued);

  NamingEnvironment env_;
  std::uint32_t counter_ = 0;  // user-interface thread only
  // Names of queued saves exist only once their job is written: remember the last base
  // path and its numbering so two jobs never get the same name.
  std::mutex lastMutex_;
  wxString lastBase_;
  std::uint32_t lastCounter_ = 1;
};

}  // namespace lumavist::settings
