// Capture handles: every session the engine handed out and not yet freed. Calls with a
// handle that was never given or is freed already find nothing and answer a failure.
#pragma once

#include <memory>

#include "core/session.h"
#include "ravek/ravek.h"

namespace ravek {

RavekCapture* AddSession(std::shared_ptr<Session> session);
std::shared_ptr<Session> FindSession(RavekCapture* handle);
// Takes the session out of the table; null when unknown.
std::shared_ptr<Session> RemoveSession(RavekCapture* handle);
// Stops and frees every session (engine shut-down).
void FreeAllSessions();

}  // namespace ravek
