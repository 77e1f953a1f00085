/*
 * Reads and writes the recording options in the registry and turns them into the folder and file
 * name of a quick recording. Loading judges each value alone and falls back to its default, while
 * saving refuses the whole set if one checked value is out of range. The path functions take the
 * time and the existence test from the caller, so they read no clock and probe no file themselves.
 * The dialog hook at the end is shared by the whole process and is copied in and out under a
 * mutex.
 */
#include "record/record_options.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "ravek/engine_start.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace ravek::record {

using platform::RegistryStore;
using platform::RegRoot;
using platform::RegValue;

std::string EngineProfileKey() {
  // Both names are needed to form the key. The empty result is a signal: LoadRecordOptions then
  // answers defaults and SaveRecordOptions E_UNEXPECTED.
  const auto start = CurrentStart();
  if (!start || start->company.empty() || start->application.empty()) return {};
  return "Software\\" + platform::Utf16ToUtf8(start->company) + "\\" + platform::Utf16ToUtf8(start->application) +
         "\\ravek";
}

bool ValidQuickPrefix(const std::string& prefix) {
  // Bytes, not letters: 33 two-byte UTF-8 letters make 66 and are refused.
  if (prefix.size() > 64) return false;
  for (const char c : prefix) {
    // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    for (const char bad : std::string_view("\\/:*?\"<>|"))
      if (c == bad) return false;
  }
  return true;
}

RecordOptions LoadRecordOptions(const std::string& key) {
  RecordOptions o;
  if (key.empty()) return o;
  if (const auto codec = RegistryStore::GetDword(RegRoot::CurrentUser, key, kValueMp4Codec); codec && *codec <= 1)
    o.mp4.codec = static_cast<std::int32_t>(*codec);
  // 0 lies outside the 10..400 range but is valid, as it selects constant quality. A stored 5 is
  // skipped and leaves the default.
  if (const auto rate = RegistryStore::GetDword(RegRoot::CurrentUser, key, kValueMp4Bitrate);
      rate && (*rate == 0 || (*rate >= kMp4BitrateMin && *rate <= kMp4BitrateMax)))
    o.mp4.bitratePercent = static_cast<std::int32_t>(*rate);
  if (const auto prefix = RegistryStore::GetString(RegRoot::CurrentUser, key, kValueQuickPrefix);
      prefix && ValidQuickPrefix(*prefix))
    o.prefix = *prefix;
  if (const auto type = RegistryStore::GetDword(RegRoot::CurrentUser, key, kValueQuickFileType); type && *type <= 2)
    o.fileType = static_cast<QuickFileType>(*type);
  // A relative folder is ignored, since it would move with the working directory.
  if (const auto folder = RegistryStore::GetString(RegRoot::CurrentUser, key, kValueQuickFolder);
      folder && !folder->empty() && std::filesystem::path(*folder).is_absolute())
    o.folder = *folder;
  return o;
}

HRESULT SaveRecordOptions(const std::string& key, const RecordOptions& o) {
  if (key.empty()) return E_UNEXPECTED;
  if (o.mp4.codec < 0 || o.mp4.codec > 1 || !ValidQuickPrefix(o.prefix) ||
      (o.mp4.bitratePercent != 0 && (o.mp4.bitratePercent < kMp4BitrateMin || o.mp4.bitratePercent > kMp4BitrateMax)) ||
      (!o.folder.empty() && !o.folder.is_absolute()))
    return E_INVALIDARG;
  const std::vector<std::pair<std::string, RegValue>> values = {
      {kValueMp4Codec, RegValue::Dword(static_cast<std::uint32_t>(o.mp4.codec))},
      {kValueMp4Bitrate, RegValue::Dword(static_cast<std::uint32_t>(o.mp4.bitratePercent))},
      {kValueQuickPrefix, RegValue::String(o.prefix)},
      {kValueQuickFileType, RegValue::Dword(static_cast<std::uint32_t>(o.fileType))},
      {kValueQuickFolder, RegValue::String(o.folder.string())},
  };
  // All values go in one call, after the checks, so a refused set leaves the registry untouched.
  const auto status = RegistryStore::SetValues(RegRoot::CurrentUser, key, values);
  return status == 0 ? S_OK : HRESULT_FROM_WIN32(status);
}

std::filesystem::path VideoFolder() {
  // A variable that is set but empty counts as unset and falls through to the next choice.
  if (const char* videos = std::getenv("XDG_VIDEOS_DIR"); videos && *videos) return videos;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / "Videos";
  return std::filesystem::current_path();
}

std::filesystem::path QuickRecordFolder(const RecordOptions& options) {
  return options.folder.empty() ? VideoFolder() : options.folder;
}

std::filesystem::path FreeRecordPath(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& extension,
                                     const std::function<bool(const std::filesystem::path&)>& exists) {
  std::filesystem::path path = folder / (stem + extension);
  // Each try is rebuilt from the stem, so suffixes do not pile up: with "a.avi" and "a(1).avi"
  // taken the answer is "a(2).avi". An empty `exists` function accepts the first name. Nothing is
  // created here, so the name is not reserved.
  for (int n = 1; exists && exists(path); ++n) path = folder / (stem + "(" + std::to_string(n) + ")" + extension);
  return path;
}

std::filesystem::path QuickRecordPath(const RecordOptions& options, const std::tm& local,
                                      const std::function<bool(const std::filesystem::path&)>& exists) {
  char stamp[32];
  // The stamp takes 15 characters and a terminator. Two recordings within one second get the same
  // stamp and differ by the "(n)" suffix.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // This also decides the format, because CreateRecordFile picks the writer by extension.
  const char* extension =
      options.fileType == QuickFileType::Avi ? ".avi" : options.fileType == QuickFileType::Ser ? ".ser" : ".mp4";
  return FreeRecordPath(QuickRecordFolder(options), options.prefix + stamp, extension, exists);
}

namespace {
std::mutex g_askMutex;
RecordAskHook& AskHook() {
  static RecordAskHook hook;
  return hook;
}
}  // namespace

void SetRecordAskHook(RecordAskHook hook) {
  std::lock_guard lock(g_askMutex);
  AskHook() = std::move(hook);
}

// Hands out a copy, so the caller runs the dialog without holding the mutex and the hook can be
// replaced meanwhile.
RecordAskHook GetRecordAskHook() {
  std::lock_guard lock(g_askMutex);
  return AskHook();
}

}  // namespace ravek::record
