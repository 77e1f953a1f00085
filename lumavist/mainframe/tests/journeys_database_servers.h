// The private database servers of the database journey, started in a source of their own:
// the ODBC headers they need do not mix with the program's Windows types.
#pragma once

#include <optional>
#include <string>

namespace lumavist::mainframe {

// Where a started server is reached: the connection fields as the program's dialogs take
// them, and how its own client reaches it.
struct JourneyServer {
  std::string driver;
  std::string host;  // the Server field
  std::string user;
  std::string socket;  // the client's socket (PostgreSQL: its folder)
  std::string port;    // PostgreSQL only
};

// The throw-away PostgreSQL and MariaDB servers of the test program; nothing when the server
// is not installed or did not start (`why` says which; `installed` tells them apart).
std::optional<JourneyServer> PostgresJourneyServer(std::string& why);
std::optional<JourneyServer> MariaDbJourneyServer(bool& installed, std::string& why);

}  // namespace lumavist::mainframe
