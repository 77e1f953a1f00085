// The main frame as the window tests make it, and the loop they run for it. Run under Xvfb.
#pragma once

#include <chrono>
#include <filesystem>

#include "context/app_context.h"
#include "mainframe/main_frame.h"
#include "shell/shell_message.h"
#include "testsupport/wx_pump.h"

namespace lumavist::mainframe {

// The edition's names, no engine, the program's file in the test's `folder`.
inline MainFrameSetup TestFrameSetup(AppContext& context, const std::filesystem::path& folder) {
  MainFrameSetup s;
  s.company = "Varnoth";
  s.application = "Lumavist";
  s.version = "1.0.1.20240101";
  s.language = "en";
  s.context = &context;
  s.startEngine = false;
  s.executable = folder / "bin" / "lumavist";
  return s;
}

// A round of the loop runs the shell's messages first, then pending and idle events.
inline testsupport::PumpOptions FrameLoop() {
  using namespace std::chrono_literals;
  return {.rounds = 10, .idle = true, .nap = 5ms, .also = [] { shell::ShellMessageRouter::Queue().Pump(); }};
}

}  // namespace lumavist::mainframe
