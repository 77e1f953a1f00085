// A throw-away PostgreSQL server for the tests and the bench: started on first use on a
// private socket folder and port (no TCP), stopped and removed when the program ends. The
// server refuses to run as root, so under root it runs as "nobody".
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/db_odbc.h"
#include "database/image_database.h"

namespace lumavist::database::testing {

class PostgresServer {
 public:
  // The one server of the program; null when the server programs are not installed.
  static PostgresServer* Get(std::string& why) {
    static std::string reason;
    static std::unique_ptr<PostgresServer> server = [] {
      auto s = std::unique_ptr<PostgresServer>(new PostgresServer);
      return s->Start(reason) ? std::move(s) : nullptr;
    }();
    why = reason;
    return server.get();
  }
  ~PostgresServer() {
    if (!bin_.empty()) Run(Quoted(bin_ / "pg_ctl") + " -D " + Quoted(folder_ / "data") + " -m immediate stop");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  DbConnectionSettings Settings(const std::string& database) const {
    DbConnectionSettings s;
    s.driver = "PostgreSQL Unicode";
    s.host = folder_.string() + ":" + std::to_string(port_);
    s.database = database;
    return s;
  }
  // Restarts the server on the same socket and port, cutting every connection, as an
  // administrator's restart does; true when it answers again.
  bool Restart() { return Run(PgCtl() + " -m fast -w -t 30 restart") == 0; }
  // Stops the server, and starts it again.
  bool Stop() { return Run(PgCtl() + " -m fast -w -t 30 stop") == 0; }
  bool StartAgain() {
    return Run(PgCtl() + " -o \"" + options_ + "\" -l " + Quoted(folder_ / "server.log") + " -w -t 30 start") == 0;
  }
  // Runs one statement as the server's superuser (roles for the tests).
  bool Execute(const std::string& sql, std::string& error) {
    auto server = ImageDatabase::Open(Settings("postgres"), true, error);
    if (!server) return false;
    odbc::Statement statement(static_cast<SQLHDBC>(server->NativeConnection()));
    return statement.ExecuteDirect(sql, error);
  }
  // A new empty database, made through the program's own CREATE DATABASE.
  std::string NewDatabase(std::string& error) {
    const std::string name = "images" + std::to_string(++databases_);
    auto server = ImageDatabase::Open(Settings("postgres"), false, error);
    if (!server || !server->CreateDatabase(name, error)) return {};
    return name;
  }

 private:
  PostgresServer() = default;
  static std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
  std::string PgCtl() const { return Quoted(bin_ / "pg_ctl") + " -D " + Quoted(folder_ / "data"); }
  // Runs as an unprivileged user when the tests run as root (the server refuses root).
  int Run(const std::string& command) const {
    const std::string prefix = ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    return std::system((prefix + command + " >>" + Quoted(folder_ / "commands.log") + " 2>&1").c_str());
  }
  bool Start(std::string& reason) {
    for (const char* root : {"/usr/lib/postgresql"}) {
      std::error_code ec;
      for (const auto& version : std::filesystem::directory_iterator(root, ec))
        if (std::filesystem::exists(version.path() / "bin" / "postgres") && version.path() / "bin" > bin_)
          bin_ = version.path() / "bin";
    }
    if (bin_.empty()) {
      reason = "the PostgreSQL server is not installed (no /usr/lib/postgresql/*/bin/postgres)";
      return false;
    }
    reason = "the PostgreSQL server did not start";
    char pattern[] = "/tmp/lumavist-pg-XXXXXX";
    if (!::mkdtemp(pattern)) return false;
    folder_ = pattern;
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
    }
    if (Run(Quoted(bin_ / "initdb") + " -D " + Quoted(folder_ / "data") +
            " -U postgres -A trust -E UTF8 --locale=C --no-sync") != 0)
      return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
      port_ = 20000 + static_cast<int>((::getpid() * 7 + attempt * 131) % 30000);
      options_ = "-k " + folder_.string() + " -p " + std::to_string(port_) +
                 " -c listen_addresses='' -c fsync=off -c max_connections=40";
      if (StartAgain()) return true;
    }
    return false;
  }
  std::filesystem::path bin_;
  std::filesystem::path folder_;
  std::string options_;
  int port_ = 0;
  int databases_ = 0;
};

// The server stopped for a scope: started again when the scope ends, so a test that fails
// half-way leaves it running for the next.
class StoppedServer {
 public:
  explicit StoppedServer(PostgresServer& server) : server_(server), stopped_(server.Stop()) {}
  ~StoppedServer() { Start(); }
  StoppedServer(const StoppedServer&) = delete;
  StoppedServer& operator=(const StoppedServer&) = delete;
  bool Stopped() const { return stopped_; }
  // Starts it again now; true when it runs.
  bool Start() {
    if (stopped_ && server_.StartAgain()) stopped_ = false;
    return !stopped_;
  }

 private:
  PostgresServer& server_;
  bool stopped_;
};

}  // namespace lumavist::database::testing
