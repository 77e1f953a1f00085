// Keeps the screen awake while a live session previews or records: an inhibit held with
// the desktop's screen saver on the session bus (org.freedesktop.ScreenSaver), given
// back when the session stops or the object goes. Without a session bus (or a screen
// saver on it) nothing is held and every call answers false; nothing is started to find one.
#pragma once

#include <cstdint>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace lumavist::frames {

class KeepAwake {
 public:
  // `address`: a bus address; empty takes DBUS_SESSION_BUS_ADDRESS.
  explicit KeepAwake(std::string address = {});
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // One tick of the keep-awake timer. Active: the inhibit is taken (once) and, with
  // `userActivity` (the "ScreenSaver" setting), the screen saver is told of user activity
  // as a small mouse move would. Not active: the inhibit is given back. Answers whether
  // the bus took the request.
  bool Tick(bool active, bool userActivity);
  void Release();
  bool Holding() const { return cookie_ != 0; }

 private:
  bool Connect();
  // A call on the screen saver; `reply` takes its answer (null: none wanted).
  bool Call(const char* method, void* parameters, void** reply);

  std::string address_;
  GDBusConnection* bus_ = nullptr;
  bool triedConnect_ = false;
  std::uint32_t cookie_ = 0;
};

}  // namespace lumavist::frames
