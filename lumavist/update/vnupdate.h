// The update component (vnupdate): looks for a newer version in a manifest on the web
// server, downloads the matching setup in the background, verifies it by MD5, records it
// under HKEY_CURRENT_USER\Software\Varnoth\vnupdate\<application>, reports it on the next
// run and, after the user confirms, starts it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "update/manifest.h"
#include "update/update_log.h"
#include "update/url_policy.h"

namespace lumavist::update {

// A verified download older than this (56 hours) is forgotten.
inline constexpr std::int64_t kRecordLifetimeSeconds = 201'600;

// What the About box reads: the version of a verified setup and its full path.
struct PendingUpdate {
  char16_t version[32];
  char16_t setup_path[260];
};

struct UpdateEnvironment {
  // Setups go to <app_data_folder>/vnupdate/<application>.
  std::filesystem::path app_data_folder;
  // The log is <documents_folder>/<application>/vnupdate.log, used only when it exists.
  std::filesystem::path documents_folder;
  UrlPolicy policy = UrlPolicy::SecureUpdates;
  std::size_t max_manifest_bytes = std::size_t{1} << 20;
  // Asked before a setup is started; it starts only on true. Unset: it never starts.
  std::function<bool(const std::string& version, const std::filesystem::path& setup)> confirm_install;
  // Starts the setup; true when it started. Unset: LaunchSetup.
  std::function<bool(const std::filesystem::path& setup)> launch;
};

// The user's folders: $XDG_DATA_HOME (else ~/.local/share) and the XDG documents folder.
UpdateEnvironment DefaultUpdateEnvironment();

// Starts a downloaded setup without a shell: a program (ELF or "#!" script) is made
// owner-executable and run; any other file (a package) goes to the desktop's opener.
bool LaunchSetup(const std::filesystem::path& setup);

// MD5 of a file, read in 32 KiB pieces; nullopt when it cannot be read.
std::optional<Md5Bytes> FileMd5(const std::filesystem::path& path);

class UpdateComponent {
 public:
  explicit UpdateComponent(UpdateEnvironment environment = DefaultUpdateEnvironment());
  // Stops a running check (its transfer is cancelled) and waits for it.
  ~UpdateComponent();
  UpdateComponent(const UpdateComponent&) = delete;
  UpdateComponent& operator=(const UpdateComponent&) = delete;

  // Start-up: clears the pending record, opens the log when it exists, keeps the names.
  // An application name that cannot be a folder or registry key name leaves the
  // component off.
  void init(std::string_view application, std::string_view version);
  // One check: a verified earlier download is taken up at once; then a background thread
  // reads the manifest and may download one setup. Null, or an address starting with
  // "0", means no check. Does nothing before init or while a check still runs.
  void update(const char* manifest_address);
  // Starts the verified setup after the user confirms; forgets the record when it started.
  bool execute();
  // Copies the pending record when a verified setup at least as new as the newest
  // announced one is ready; zeroes `out` otherwise.
  void pending(PendingUpdate* out) const;
  // Shutdown: cancels and joins the check, closes the log, forgets the names.
  void release();

  // Waits for the running check to end.
  void wait_for_check();
  // 1 and the version and path of a verified setup newer than the running program; -1
  // otherwise, after deleting a record that is stale, malformed or whose file fails its
  // digest (a failing file is deleted too).
  int check_exist(std::string* version, std::filesystem::path* setup_path);

  std::string registry_key() const;
  std::filesystem::path download_folder() const;
  const UpdateEnvironment& environment() const { return env_; }
  void set_environment(UpdateEnvironment environment);

 private:
  void update_url(const std::string& address);
  void download_file(const std::string& setup, const std::string& new_version, const std::string& digest,
                     const std::string& base);
  std::optional<std::string> get_http_file(const std::string& url);
  bool http_download_file(const std::string& url, const std::filesystem::path& path);
  bool make_download_folder() const;
  bool file_matches(const std::filesystem::path& path, const Md5Bytes& digest) const;

  UpdateEnvironment env_;
  UpdateLog log_;
  bool initialised_ = false;
  std::string application_;
  std::string current_version_;
  std::string existing_version_;
  std::atomic<bool> ready_{false};
  mutable std::mutex pending_lock_;
  PendingUpdate pending_{};

  std::thread check_thread_;
  std::atomic<bool> check_running_{false};
  std::atomic<bool> cancel_{false};
};

// The application's component behind the entry points the rest of the program calls.
UpdateComponent& vnupdate_component();
void vnupdate_init(std::string_view application, std::string_view version);
void vnupdate_update(const char* manifest_address);
bool vnupdate_execute();
void vnupdate_pending(PendingUpdate* out);
void vnupdate_release();

}  // namespace lumavist::update
