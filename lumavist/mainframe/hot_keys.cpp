/*
 * Resolves an accelerator's command id to a hot key through one fixed table, then the hot key to
 * an action, which depends on the live frame being active.
 */
#include "mainframe/hot_keys.h"

#include <wx/defs.h>

namespace lumavist::mainframe {

const std::array<HotKeyEntry, 3>& HotKeyTable() {
  static const std::array<HotKeyEntry, 3> table = {{
      {HotKey::Capture, 32760, WXK_F8},
      {HotKey::ActivateLive, 32761, WXK_F6},
      {HotKey::QuickSave, 32762, WXK_F4},
  }};
  return table;
}

std::optional<HotKey> HotKeyOfCommand(int command) {
  for (const HotKeyEntry& e : HotKeyTable())
    if (e.command == command) return e.key;
  return std::nullopt;
}

HotKeyAction HotKeyActionFor(HotKey key, bool liveFrameActive) {
  if (!liveFrameActive) return HotKeyAction::Nothing;
  switch (key) {
    case HotKey::Capture:
      return HotKeyAction::CaptureStill;
    case HotKey::ActivateLive:
      return HotKeyAction::ActivateLiveWindow;
    case HotKey::QuickSave:
      return HotKeyAction::QuickSave;
  }
  // Reached only by a value outside the enumerators, since each one returns inside the switch.
  return HotKeyAction::Nothing;
}

}  // namespace lumavist::mainframe
