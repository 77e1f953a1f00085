// The host's PostMessageW: the camera library finds it by name in the process.
#include "platform/message_sink.h"

extern "C" __attribute__((visibility("default"))) BOOL PostMessageW(void* hwnd, UINT msg, WPARAM wParam,
                                                                    LPARAM lParam) {
  return platform::PostToTarget(hwnd, msg, wParam, lParam);
}
