// The engine's diagnosis: what it was started with, what devices it sees, and the state
// and counters of a session, as lines of text for the diagnostic dialog and for a user to
// copy into a report.
#pragma once

#include <string>
#include <vector>

namespace ravek {

class Session;

// `session` may be null: the engine and its devices only.
std::vector<std::string> DiagnosticReport(Session* session);

}  // namespace ravek
