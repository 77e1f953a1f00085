/*
 * Asks each test server for its connection settings and repacks them as plain strings, so callers
 * need none of the database headers.
 */
#include "journeys_database_servers.h"

#include "database/tests/mariadb_test_server.h"
#include "database/tests/pg_test_server.h"

namespace lumavist::mainframe {

std::optional<JourneyServer> PostgresJourneyServer(std::string& why) {
  database::testing::PostgresServer* server = database::testing::PostgresServer::Get(why);
  if (!server) return std::nullopt;
  const database::DbConnectionSettings s = server->Settings("");
  // The last colon parts folder from port, so "/tmp/pg:5433" gives "/tmp/pg" and "5433" even if
  // the folder holds colons.
  const std::size_t colon = s.host.rfind(':');
  return JourneyServer{s.driver, s.host, s.user, s.host.substr(0, colon), s.host.substr(colon + 1)};
}

std::optional<JourneyServer> MariaDbJourneyServer(bool& installed, std::string& why) {
  database::testing::MariaDbServer* server = database::testing::MariaDbServer::Get(installed, why);
  if (!server) return std::nullopt;
  const database::DbConnectionSettings s = server->Settings("");
  // The host is passed on whole as the socket; the port stays empty.
  return JourneyServer{s.driver, s.host, s.user, s.host, {}};
}

}  // namespace lumavist::mainframe
