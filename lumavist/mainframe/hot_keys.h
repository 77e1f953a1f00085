// The three hot keys of the live window, Ctrl+Alt+Shift with F8, F6 and F4. Global hot
// keys do not exist on this desktop: they are accelerators of the main frame, each with
// a command id of its own.
#pragma once

#include <array>
#include <optional>

namespace lumavist::mainframe {

enum class HotKey { Capture = 0, ActivateLive = 1, QuickSave = 2 };

struct HotKeyEntry {
  HotKey key;
  int command;  // the accelerator's command id
  int keyCode;  // wx key code, with Ctrl+Alt+Shift
};

const std::array<HotKeyEntry, 3>& HotKeyTable();

// The hot key of an accelerator command id, or nothing.
std::optional<HotKey> HotKeyOfCommand(int command);

// What a hot key does: nothing without an active live frame.
enum class HotKeyAction { Nothing, CaptureStill, ActivateLiveWindow, QuickSave };
HotKeyAction HotKeyActionFor(HotKey key, bool liveFrameActive);

}  // namespace lumavist::mainframe
