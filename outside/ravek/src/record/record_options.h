// The engine's own recording options, kept under its profile key
// (HKCU\Software\<company>\<application>\ravek) and edited by its three option dialogs:
// the MP4 encoder and bit rate ("Option..."), the names of quick recordings ("File Name
// Options...") and their folder ("Directory Options...").
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/wintypes.h"
#include "record/record_file.h"

namespace ravek::record {

// File types of a quick recording.
enum class QuickFileType : std::int32_t { Mp4 = 0, Avi = 1, Ser = 2 };

struct RecordOptions {
  Mp4Options mp4;
  std::string prefix;                     // before the time stamp; UTF-8
  QuickFileType fileType = QuickFileType::Mp4;
  std::filesystem::path folder;           // empty: the user's video folder
};

// Value names under the engine's key.
inline constexpr const char* kValueMp4Codec = "Mp4Codec";
inline constexpr const char* kValueMp4Bitrate = "Mp4Bitrate";
inline constexpr const char* kValueQuickPrefix = "QuickPrefix";
inline constexpr const char* kValueQuickFileType = "QuickFileType";
inline constexpr const char* kValueQuickFolder = "QuickFolder";

// The engine's profile key, from the start record; empty before ravek_init.
std::string EngineProfileKey();

// Stored values, each out-of-range one read as its default; defaults without a key.
RecordOptions LoadRecordOptions(const std::string& key);
HRESULT SaveRecordOptions(const std::string& key, const RecordOptions& options);

// A prefix that can stand in a file name: no character of \ / : * ? " < > | and no
// control character, at most 64 bytes.
bool ValidQuickPrefix(const std::string& prefix);

// The user's video folder ($XDG_VIDEOS_DIR, else ~/Videos, else the working folder).
std::filesystem::path VideoFolder();
// Where quick recordings go: the chosen folder, else the video folder.
std::filesystem::path QuickRecordFolder(const RecordOptions& options);

// The next quick recording: folder / prefix + "YYYYMMDD-HHMMSS" + extension, with "(n)"
// before the extension while that name is taken.
std::filesystem::path QuickRecordPath(const RecordOptions& options, const std::tm& local,
                                      const std::function<bool(const std::filesystem::path&)>& exists);

// What a microscope recording asks the user before it starts: the record wizard (the
// file's folder, name and type) when it is not a quick recording, else the rename dialog
// when the program's rename switch is on. The engine's dialogs answer the chosen path, or
// nothing when the user cancelled; `dontAskAgain` is set when the rename dialog's "don't
// show" box was ticked. Without dialogs (no user interface) the proposed path is taken.
enum class RecordAsk { Wizard, Rename };
using RecordAskHook = std::function<std::optional<std::filesystem::path>(RecordAsk, const std::filesystem::path& proposed,
                                                                          bool* dontAskAgain)>;
void SetRecordAskHook(RecordAskHook hook);
RecordAskHook GetRecordAskHook();

// The path a chosen name gets in `folder`: the name with the extension, "(n)" before the
// extension while that path is taken.
std::filesystem::path FreeRecordPath(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& extension,
                                     const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace ravek::record
