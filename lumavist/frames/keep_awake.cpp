/*
 * Holds a screen-saver inhibit through blocking D-Bus calls. Tick takes it when active and gives
 * it back otherwise; the non-zero cookie from the reply both marks it as held and identifies it
 * when it is returned. The connection is opened by the first call and kept until destruction.
 */
#include "frames/keep_awake.h"

#include <cstdlib>

#include <gio/gio.h>

namespace lumavist::frames {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kTimeoutMs = 1000;

}  // namespace

KeepAwake::KeepAwake(std::string address) : address_(std::move(address)) {}

KeepAwake::~KeepAwake() {
  // Giving the inhibit back needs the connection, so this comes before the unref.
  Release();
  if (bus_) g_object_unref(bus_);
}

bool KeepAwake::Connect() {
  if (bus_) return true;
  if (triedConnect_) return false;
  // Set before anything can fail, so a missing address or a failed connection is final for this
  // object and later ticks do not try again.
  triedConnect_ = true;
  std::string address = address_;
  if (address.empty()) {
    // Only a bus that is already there: no daemon is launched to find one.
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!env || !*env) return false;
    address = env;
  }
  GError* error = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error) g_error_free(error);
  if (bus_) g_dbus_connection_set_exit_on_close(bus_, FALSE);
  return bus_ != nullptr;
}

bool KeepAwake::Call(const char* method, void* parameters, void** reply) {
  auto* args = static_cast<GVariant*>(parameters);
  if (!Connect()) {
    // The arguments arrive with a floating reference that the D-Bus call would have consumed;
    // without that call they must be sunk and dropped here or they leak.
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return false;
  }
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_sync(bus_, kService, kPath, kService, method, args, nullptr,
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, &error);
  if (error) g_error_free(error);
  if (!result) return false;
  if (reply)
    *reply = result;
  else
    g_variant_unref(result);
  return true;
}

bool KeepAwake::Tick(bool active, bool userActivity) {
  if (!active) {
    const bool held = Holding();
    Release();
    return held;
  }
  bool ok = true;
  if (!Holding()) {
    void* reply = nullptr;
    ok = Call("Inhibit", g_variant_new("(ss)", "lumavist", "Live camera picture"), &reply);
    if (ok) {
      guint32 cookie = 0;
      g_variant_get(static_cast<GVariant*>(reply), "(u)", &cookie);
      g_variant_unref(static_cast<GVariant*>(reply));
      cookie_ = cookie;
      // A zero cookie leaves Holding() false, so it counts as a failure and the next active tick
      // asks again.
      ok = cookie != 0;
    }
  }
  // The call stands left of && so that it goes out even when the inhibit failed.
  if (userActivity) ok = Call("SimulateUserActivity", nullptr, nullptr) && ok;
  return ok;
}

void KeepAwake::Release() {
  if (!Holding()) return;
  Call("UnInhibit", g_variant_new("(u)", cookie_), nullptr);
  // Cleared whatever the bus answered, so a failed return is not repeated.
  cookie_ = 0;
}

}  // namespace lumavist::frames
