// The toolkit's own warnings and criticals (GLib, GObject, GDK, GTK) while a test runs its
// steps: each is kept, and still printed, so that a test can fail on a call the toolkit
// rejected (a wrong cast, a failed check) that wx itself lets pass. GLib is loaded with wx;
// its entry points are looked up rather than linked.
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

namespace lumavist::mainframe {

class ToolkitMessages {
 public:
  ToolkitMessages() {
    setDefault_ = reinterpret_cast<SetDefault>(dlsym(RTLD_DEFAULT, "g_log_set_default_handler"));
    if (setDefault_) previous_ = setDefault_(&ToolkitMessages::Handle, this);
  }
  ~ToolkitMessages() {
    if (setDefault_) setDefault_(previous_, previousData_);
  }
  ToolkitMessages(const ToolkitMessages&) = delete;
  ToolkitMessages& operator=(const ToolkitMessages&) = delete;

  // False when GLib's log could not be watched (not a GTK build).
  bool Watching() const { return setDefault_ != nullptr; }
  // "domain: message" of every warning, critical and error so far.
  std::vector<std::string> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // GLib's GLogFunc; the level is its GLogLevelFlags.
  using LogFunc = void (*)(const char* domain, int level, const char* message, void* data);
  using SetDefault = LogFunc (*)(LogFunc, void*);
  static constexpr int kErrorWarningCritical = (1 << 2) | (1 << 3) | (1 << 4);

  static void Handle(const char* domain, int level, const char* message, void* data) {
    auto* self = static_cast<ToolkitMessages*>(data);
    if (level & kErrorWarningCritical) {
      std::lock_guard lock(self->mutex_);  // GLib logs from any thread
      self->seen_.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
    }
    if (self->previous_) self->previous_(domain, level, message, self->previousData_);
  }

  SetDefault setDefault_ = nullptr;
  LogFunc previous_ = nullptr;
  void* previousData_ = nullptr;  // GLib does not say what the handler before had; its own takes none
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

}  // namespace lumavist::mainframe
