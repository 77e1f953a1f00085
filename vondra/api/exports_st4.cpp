// The private guide exports over the guide port of the process's library object.
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "api/library.h"
#include "device/guide_port.h"
#include "platform/wintypes.h"

using namespace vondra;

extern "C" {

int DllST4Connect(int connect) {
  return Guarded(__func__, [&]() -> int {
    GuidePort& port = ProcessLibrary().Guide();
    if (!connect) {
      port.Disconnect();
      return 1;
    }
    return port.Connect() ? 1 : 0;
  });
}

int DllST4PlusGuide(unsigned direction, unsigned duration) {
  return Guarded(__func__, [&]() -> int { return ProcessLibrary().Guide().Pulse(direction, duration); });
}

int DllST4PlusGuideState(void) {
  return Guarded(__func__, [&]() -> int { return ProcessLibrary().Guide().Busy() ? 1 : 0; });
}

}  // extern "C"
