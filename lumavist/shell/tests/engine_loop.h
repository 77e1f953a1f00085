// The event loop of a window test beside the capture engine: the shell's messages and the
// engine's (`engine`, the test's stand-in for the main window's queue) run first in each
// round, and an idle pass comes before each yield, where windows closed with Destroy go.
#pragma once

#include "platform/message_sink.h"
#include "shell/shell_message.h"
#include "testsupport/wx_pump.h"

namespace lumavist::shell {

inline testsupport::PumpOptions EngineLoop(platform::MessageQueue& engine) {
  return {.idle = true, .also = [&engine] {
            ShellMessageRouter::Queue().Pump();
            engine.Pump();
          }};
}

}  // namespace lumavist::shell
