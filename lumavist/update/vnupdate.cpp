/*
 * Checks a manifest on the web for a newer version, downloads its setup and later starts it. init
 * names the application, and update takes over a setup recorded earlier before starting a thread
 * for update_url, which reads the manifest and either confirms that setup for pending or lets
 * download_file fetch another. The registry key carries version, digest, file name and time from
 * one run to the next, and check_exist tests them again before update or execute relies on them.
 * The thread reads the component's fields without a lock, so init, set_environment and release
 * join it before they replace names, versions or settings.
 */
#include "update/vnupdate.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/clock.h"
#include "platform/md5.h"
#include "platform/registry.h"
#include "platform/utf16.h"
#include "update/http_transfer.h"
#include "update/version.h"

extern char** environ;

namespace lumavist::update {
namespace {

using platform::RegistryStore;
using platform::RegRoot;

constexpr const char* kRegistryKeyFormat = "Software\\Varnoth\\vnupdate\\%s";
// Registry text limits, in UTF-16 units without the terminator (520 and 126 bytes with it).
constexpr std::size_t kMaxRegistryText = 259;
constexpr std::size_t kMaxRegistryDigest = 62;
constexpr std::size_t kReadPiece = 32 * 1024;

std::int64_t NowSeconds() {
  const auto now = platform::CurrentClock().Now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

std::optional<std::string> ReadRegistryText(const std::string& key, const char* name, std::size_t max_units) {
  auto text = RegistryStore::GetString(RegRoot::CurrentUser, key, name);
  if (!text || text->find('\0') != std::string::npos) return std::nullopt;
  // The limit counts UTF-16 units, not UTF-8 bytes: a two-byte "é" counts as one, a four-byte
  // emoji as two.
  if (platform::Utf8ToUtf16(*text).size() > max_units) return std::nullopt;
  return text;
}

// A name the component may use as a folder or registry key name.
bool UsableApplicationName(std::string_view name) {
  // A backslash would add a registry key level and a slash a folder level; ".." would lead out of
  // the vnupdate folder, and a NUL would cut the name where registry_key passes it as a C string.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Creates `folder` and missing parents, owner-only.
bool MakeFolders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder && !MakeFolders(folder.parent_path())) return false;
  // EEXIST is accepted because another process may create the folder between the check and mkdir;
  // is_directory then turns down a plain file of that name.
  if (::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST) return std::filesystem::is_directory(folder, ec);
  return false;
}

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path("/");
}

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs, else ~/Documents.
std::filesystem::path DocumentsFolder() {
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env == '/') return env;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      (config && *config == '/' ? std::filesystem::path(config) : HomeFolder() / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    // The size test turns down a line that ends right after the opening quote, where the length
    // computed below would wrap.
    if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    // For "$HOME/Docs" substr(5) leaves "/Docs". relative_path drops the slash, since joining an
    // absolute path would replace the home folder instead of extending it.
    if (value.rfind("$HOME", 0) == 0) return HomeFolder() / std::filesystem::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return value;
  }
  return HomeFolder() / "Documents";
}

bool Spawn(const std::vector<std::string>& argv_text) {
  std::vector<char*> argv;
  for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and searches PATH for a name without a slash,
  // such as xdg-open. True only says the process was started, not that the setup succeeded.
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The setup runs on its own; a thread reaps it so it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace

UpdateEnvironment DefaultUpdateEnvironment() {
  UpdateEnvironment env;
  const char* data = std::getenv("XDG_DATA_HOME");
  env.app_data_folder = data && *data == '/' ? std::filesystem::path(data) : HomeFolder() / ".local" / "share";
  env.documents_folder = DocumentsFolder();
  return env;
}

bool LaunchSetup(const std::filesystem::path& setup) {
  char head[4] = {};
  {
    std::ifstream in(setup, std::ios::binary);
    if (!in) return false;
    in.read(head, sizeof head);
  }
  const bool program = std::memcmp(head, "\x7f" "ELF", 4) == 0 || std::memcmp(head, "#!", 2) == 0;
  if (!program) return Spawn({"xdg-open", setup.string()});
  if (::chmod(setup.c_str(), S_IRWXU) != 0) return false;
  return Spawn({setup.string()});
}

std::optional<Md5Bytes> FileMd5(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  platform::MD5Context context;
  platform::MD5Init(&context);
  std::vector<char> piece(kReadPiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last piece usually comes up short and sets the stream's fail state, so gcount decides
    // what is hashed: a 40 KiB file gives 32 KiB, then 8 KiB.
    const auto got = in.gcount();
    if (got > 0) platform::MD5Update(&context, piece.data(), static_cast<std::uint32_t>(got));
  }
  // The loop ends on end of file and on a read error alike; bad() tells them apart, and a digest
  // of half a file must not be returned.
  if (in.bad()) return std::nullopt;
  Md5Bytes digest{};
  platform::MD5Final(digest.data(), &context);
  return digest;
}

UpdateComponent::UpdateComponent(UpdateEnvironment environment) : env_(std::move(environment)) {}

UpdateComponent::~UpdateComponent() { release(); }

void UpdateComponent::set_environment(UpdateEnvironment environment) {
  // The check thread reads env_, so a running check is waited for, not cancelled.
  wait_for_check();
  env_ = std::move(environment);
}

std::string UpdateComponent::registry_key() const { return platform::Format(kRegistryKeyFormat, application_.c_str()); }

std::filesystem::path UpdateComponent::download_folder() const {
  return env_.app_data_folder / "vnupdate" / application_;
}

bool UpdateComponent::make_download_folder() const { return MakeFolders(download_folder()); }

bool UpdateComponent::file_matches(const std::filesystem::path& path, const Md5Bytes& digest) const {
  const auto actual = FileMd5(path);
  return actual && *actual == digest;
}

void UpdateComponent::init(std::string_view application, std::string_view version) {
  // The old check must end first: it reads application_ and current_version_, and could set ready_
  // after the reset below.
  wait_for_check();
  {
    std::lock_guard guard(pending_lock_);
    pending_ = PendingUpdate{};
  }
  ready_ = false;
  existing_version_.clear();
  // An unusable name leaves the component uninitialised, and update and execute then return early.
  initialised_ = UsableApplicationName(application);
  application_ = initialised_ ? std::string(application) : std::string();
  current_version_ = version;
  if (initialised_) log_.open(env_.documents_folder / application_ / "vnupdate.log");
  const std::string shown(application);
  log_.write(692, "%s: %s, %s", "vnupdate_init", shown.c_str(), current_version_.c_str());
}

void UpdateComponent::update(const char* manifest_address) {
  log_.write(657, "%s: %s", "vnupdate_update", manifest_address ? manifest_address : "(null)");
  if (!manifest_address || manifest_address[0] == '0' || !initialised_) return;
  if (check_running_) return;  // one check at a time; its thread reads the state below
  // A finished thread stays joinable, and assigning a new one over it would call std::terminate.
  if (check_thread_.joinable()) check_thread_.join();

  std::string version;
  std::filesystem::path setup;
  // This runs before the thread starts, so update_url finds existing_version_ in place and can
  // compare it with the manifest. A record stored here reaches pending only once ready_ is set.
  if (check_exist(&version, &setup) == 1) {
    existing_version_ = version;
    const std::u16string version16 = platform::Utf8ToUtf16(version);
    const std::u16string path16 = platform::Utf8ToUtf16(setup.string());
    std::lock_guard guard(pending_lock_);
    pending_ = PendingUpdate{};
    // Only a record that fits whole: a cut path would name another file.
    if (version16.size() < std::size(pending_.version) && path16.size() < std::size(pending_.setup_path)) {
      platform::CopyToField(pending_.version, version16);
      platform::CopyToField(pending_.setup_path, path16);
    }
  }
  cancel_ = false;
  // Set before the thread exists: set afterwards, it could overwrite the false of a check that had
  // already ended, and later calls would return early.
  check_running_ = true;
  std::string address(manifest_address);
  check_thread_ = std::thread([this, address = std::move(address)] {
    // A check that throws ends like one that found nothing, with the reason in the log:
    // leaving this thread, it would end the program.
    try {
      try {
        update_url(address);
      } catch (const std::exception& e) {
        log_.write(404, "%s: error, %s", "update_url", e.what());
      } catch (...) {
        log_.write(404, "%s: error", "update_url");
      }
    } catch (...) {
      // Not even the log could be written.
    }
    check_running_ = false;
  });
}

void UpdateComponent::wait_for_check() {
  if (check_thread_.joinable()) check_thread_.join();
}

void UpdateComponent::release() {
  // Set before the join, because the transfers hold the address of cancel_ and can stop early. The
  // log closes after it, since the thread still writes there.
  cancel_ = true;
  wait_for_check();
  log_.close();
  initialised_ = false;
  application_.clear();
  current_version_.clear();
  existing_version_.clear();
}

void UpdateComponent::pending(PendingUpdate* out) const {
  if (!out) return;
  *out = PendingUpdate{};
  // ready_ becomes true only in update_url, once the manifest offers nothing newer than the
  // recorded setup; until then the caller gets an empty record.
  if (!ready_) return;
  std::lock_guard guard(pending_lock_);
  *out = pending_;
}

bool UpdateComponent::execute() {
  std::string version;
  std::filesystem::path setup;
  // The record is tested again here, digest included, because the file may have changed since
  // update; nothing starts without a confirm_install that agrees.
  if (!initialised_ || check_exist(&version, &setup) != 1) return false;
  if (!env_.confirm_install || !env_.confirm_install(version, setup)) return false;
  log_.write(641, "%s: begin to execute, %s", "vnupdate_execute", setup.c_str());
  const bool started = env_.launch ? env_.launch(setup) : LaunchSetup(setup);
  if (!started) return false;
  log_.write(646, "%s: execute ok, %s", "vnupdate_execute", setup.c_str());
  // Deleted only after a successful start: a setup that did not start can be tried again with the
  // same record.
  RegistryStore::DeleteKey(RegRoot::CurrentUser, registry_key());
  return true;
}

int UpdateComponent::check_exist(std::string* version_out, std::filesystem::path* setup_out) {
  const std::string key = registry_key();
  const bool opened = initialised_ && RegistryStore::KeyExists(RegRoot::CurrentUser, key);
  bool taken_over = false;
  std::string version;
  std::filesystem::path path;
  if (opened) {
    const auto reg_version = ReadRegistryText(key, "version", kMaxRegistryText);
    const auto reg_md5 = ReadRegistryText(key, "md5", kMaxRegistryDigest);
    const auto reg_setup = ReadRegistryText(key, "setup", kMaxRegistryText);
    const auto reg_time = RegistryStore::GetDword(RegRoot::CurrentUser, key, "time");
    // All four values must be there and the digest must have its 32 characters; this also guards
    // the read of *reg_time below.
    const bool complete = reg_version && reg_md5 && reg_md5->size() == 32 && reg_setup && reg_time;
    // A time in the future passes: only an old record is stale.
    const bool fresh = complete && static_cast<std::int64_t>(static_cast<std::uint32_t>(NowSeconds())) -
                                           static_cast<std::int64_t>(*reg_time) <
                                       kRecordLifetimeSeconds;
    // The age is a signed 64-bit difference, so a record stamped 600 seconds ahead has age -600
    // and passes, where unsigned arithmetic would make it huge and stale.
    if (fresh) {
      log_.write(581, "%s: open registry ok, version = %s, md5 = %s, setup = %s", "check_exist", reg_version->c_str(),
                 reg_md5->c_str(), reg_setup->c_str());
      // The record names a file of the download folder; anything else is not ours to touch.
      const auto name = SetupFileName(*reg_setup);
      // Equality means the recorded name carried no path, so the hashing and the removal below
      // stay inside the download folder.
      if (name && *name == *reg_setup && make_download_folder()) {
        path = download_folder() / *name;
        const auto digest = ParseMd5Hex(*reg_md5);
        if (digest && file_matches(path, *digest)) {
          taken_over = true;
          version = *reg_version;
        } else {
          log_.write(593, "%s: check md5 failed, %s", "check_exist", path.c_str());
          std::error_code ec;
          std::filesystem::remove(path, ec);
        }
      } else {
        log_.write(593, "%s: check md5 failed, %s", "check_exist", reg_setup->c_str());
      }
    }
  }
  if (taken_over) {
    // A sound record that is not newer, say 4.12 with 4.12 running, gives -1 but is neither
    // deleted nor offered.
    if (!version_less(current_version_, version)) return -1;  // the record stays
    log_.write(619, "%s: ok, %s", "check_exist", path.c_str());
    if (version_out) *version_out = version;
    if (setup_out) *setup_out = path;
    return 1;
  }
  if (opened) RegistryStore::DeleteKey(RegRoot::CurrentUser, key);
  log_.write(606, "%s: clear all", "check_exist");
  return -1;
}

void UpdateComponent::update_url(const std::string& address) {
  log_.write(390, "%s: url = %s, curversion = %s", "update_url", address.c_str(), current_version_.c_str());
  const auto base = BaseAddress(address);
  if (!base) {
    log_.write(404, "%s: error", "update_url");
    return;
  }
  const auto text = get_http_file(address);
  if (!text) return;
  const Manifest manifest = ParseManifest(*text);
  if (manifest.status == Manifest::Status::NotXml) {
    log_.write(425, "%s: failed to load xml", "update_url");
    return;
  }
  if (manifest.status == Manifest::Status::NoVersionElement) {
    log_.write(518, "%s: error, wholesetup = %s, newver = %s", "update_url", "", "");
    return;
  }
  const ManifestSetup& root = manifest.root;
  if (!RootIsValid(root)) {
    log_.write(468, "%s: error, newver = %s, wholesetup = %s", "update_url", root.ver.c_str(), root.setup.c_str());
    return;
  }
  if (!version_less(current_version_, root.ver)) {
    log_.write(473, "%s: need not, curversion = %s, newVer = %s", "update_url", current_version_.c_str(),
               root.ver.c_str());
    return;
  }
  const auto update_setup = SelectUpdateSetup(manifest, current_version_);
  // Say 4.12 runs and 4.13 is recorded: a manifest with 4.13 makes the recorded setup ready
  // without a download, one with 4.14 drops the record and fetches the new setup.
  if (!existing_version_.empty()) {
    if (!version_less(existing_version_, root.ver)) {
      ready_ = true;
      log_.write(527, "%s: need not, existversion = %s, newver = %s", "update_url", existing_version_.c_str(),
                 root.ver.c_str());
      return;
    }
    RegistryStore::DeleteKey(RegRoot::CurrentUser, registry_key());  // superseded
  }
  // A setup chosen for the running version goes first; without one, or with an empty name, the
  // whole setup from the root element is taken.
  if (update_setup && !update_setup->setup.empty()) {
    log_.write(549, "%s: update setup, setup = %s, newver = %s", "update_url", update_setup->setup.c_str(),
               root.ver.c_str());
    download_file(update_setup->setup, root.ver, update_setup->md5, *base);
  } else {
    log_.write(544, "%s: whole setup, setup = %s, newver = %s", "update_url", root.setup.c_str(), root.ver.c_str());
    download_file(root.setup, root.ver, root.md5, *base);
  }
}

void UpdateComponent::download_file(const std::string& setup, const std::string& new_version,
                                    const std::string& digest_text, const std::string& base) {
  // Parsed before anything is fetched: without a readable digest the download could not be
  // checked.
  const auto digest = ParseMd5Hex(digest_text);
  if (!digest) return;
  // The server's name may carry a path; only its last component names the local file.
  const auto name = SetupFileName(setup);
  if (!name) {
    log_.write(301, "%s: bad setup name, %s", "download_file", setup.c_str());
    return;
  }
  if (!make_download_folder()) return;
  const std::filesystem::path path = download_folder() / *name;
  if (!http_download_file(base + setup, path)) return;
  // The digest is taken from the file on disk, and the record is written only after it matches, so
  // a recorded setup has passed this test once.
  if (!file_matches(path, *digest)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    log_.write(307, "%s: bad md5", "download_file");
    return;
  }
  const std::string key = registry_key();
  const auto now = static_cast<std::uint32_t>(NowSeconds());
  // The chain stops at the first failure. In a new key a value is then absent, and check_exist
  // takes over nothing that lacks one of the four.
  const bool written =
      RegistryStore::CreateKey(RegRoot::CurrentUser, key) == 0 &&
      RegistryStore::SetValue(RegRoot::CurrentUser, key, "version", platform::RegValue::String(new_version)) == 0 &&
      RegistryStore::SetValue(RegRoot::CurrentUser, key, "md5", platform::RegValue::String(digest_text)) == 0 &&
      RegistryStore::SetValue(RegRoot::CurrentUser, key, "setup", platform::RegValue::String(*name)) == 0 &&
      RegistryStore::SetValue(RegRoot::CurrentUser, key, "time", platform::RegValue::Dword(now)) == 0;
  if (!written) {
    log_.write(316, "%s: failed to create registry", "download_file");
    return;
  }
  // ready_ is left alone here: the next call of update takes the record over and compares it with
  // the manifest again.
  log_.write(324, "%s: finished", "download_file");
}

std::optional<std::string> UpdateComponent::get_http_file(const std::string& url) {
  TransferOptions options;
  options.policy = env_.policy;
  options.cancel = &cancel_;
  std::string error;
  auto text = FetchWhole(url, env_.max_manifest_bytes, options, &error);
  if (text) log_.write(75, "%s: ok, url = %s", "get_http_file", url.c_str());
  else log_.write(78, "%s: failed, url = %s, %s", "get_http_file", url.c_str(), error.c_str());
  return text;
}

bool UpdateComponent::http_download_file(const std::string& url, const std::filesystem::path& path) {
  TransferOptions options;
  options.policy = env_.policy;
  options.cancel = &cancel_;
  std::string error;
  const bool ok = DownloadFile(url, path, options, &error);
  if (ok) log_.write(151, "%s: ok, file = %s, url = %s", "http_download_file", path.c_str(), url.c_str());
  else
    log_.write(155, "%s: failed, file = %s, url = %s, %s", "http_download_file", path.c_str(), url.c_str(),
               error.c_str());
  return ok;
}

UpdateComponent& vnupdate_component() {
  // Built on first use; its destructor calls release at exit, which joins a check still running.
  static UpdateComponent component;
  return component;
}

void vnupdate_init(std::string_view application, std::string_view version) {
  vnupdate_component().init(application, version);
}
void vnupdate_update(const char* manifest_address) { vnupdate_component().update(manifest_address); }
bool vnupdate_execute() { return vnupdate_component().execute(); }
void vnupdate_pending(PendingUpdate* out) { vnupdate_component().pending(out); }
void vnupdate_release() { vnupdate_component().release(); }

}  // namespace lumavist::update
