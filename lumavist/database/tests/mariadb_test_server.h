// A throw-away MariaDB server for the tests: started on first use on a private socket in a
// temporary folder (no networking), stopped and removed when the program ends.
#pragma once

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/db_sql.h"
#include "database/image_database.h"

// Runs one MariaDB server as a child process and hands out connection settings for it. The first
// call to Get checks that the programs and the ODBC driver are there, fills a data folder, spawns
// the server and polls its socket until a connection opens; later calls return the same result, a
// failure included. Settings and NewDatabase need a server obtained from Get, since they build on
// the folder that Start made. The destructor stops the child through pid_ and then deletes the
// folder.
extern char** environ;

namespace lumavist::database::testing {

class MariaDbServer {
 public:
  static constexpr const char* kDriver = "MariaDB Unicode";

  // The one server of the program; null when it is not installed (installed false) or did not
  // start (installed true); why says which.
  static MariaDbServer* Get(bool& installed, std::string& why) {
    // These statics are set once, by the first call, and copied out on later ones. The two plain
    // ones stand before server because its initializer writes to them.
    static std::string reason;
    static bool present = false;
    static std::unique_ptr<MariaDbServer> server = [] {
      present = Installed(reason);
      auto s = std::unique_ptr<MariaDbServer>(new MariaDbServer);
      return present && s->Start(reason) ? std::move(s) : nullptr;
    }();
    installed = present;
    why = reason;
    return server.get();
  }
  ~MariaDbServer() {
    // Start puts pid_ back to -1 when the spawn fails or the child has already been collected. The
    // test matters because kill with -1 would signal every process the user may reach.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // A bounded wait: a server that does not stop is killed.
      for (int i = 0; i < 300 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Signal 0 sends nothing and only asks whether the process exists. The loop above gives up
      // after 300 rounds of 100 ms, about 30 s.
      if (::kill(pid_, 0) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  DbConnectionSettings Settings(const std::string& database) const {
    DbConnectionSettings s;
    s.driver = kDriver;
    // The host field carries the path of the socket, as the server listens on no network port.
    s.host = (folder_ / "sock").string();
    s.user = "root";
    s.database = database;
    return s;
  }
  // A new empty database, made through the program's own CREATE DATABASE.
  std::string NewDatabase(std::string& error) {
    // The counter goes up before the attempt, so names run images1, images2 and so on, and the
    // name of a failed attempt is not used again.
    const std::string name = "images" + std::to_string(++databases_);
    auto server = ImageDatabase::Open(Settings("mysql"), false, error);
    if (!server || !server->CreateDatabase(name, error)) return {};
    return name;
  }

 private:
  MariaDbServer() = default;
  static bool Installed(std::string& reason) {
    for (const char* program : {"/usr/sbin/mariadbd", "/usr/bin/mariadb-install-db"})
      if (!std::filesystem::exists(program)) {
        reason = std::string("the MariaDB server is not installed (no ") + program + ")";
        return false;
      }
    const std::vector<std::string> drivers = ListOdbcDrivers();
    if (std::find(drivers.begin(), drivers.end(), kDriver) == drivers.end()) {
      reason = "the MariaDB ODBC driver is not installed (no \"MariaDB Unicode\" driver)";
      return false;
    }
    return true;
  }
  // Both programs get this name through --user; mariadbd refuses to run as root unless it is told
  // to.
  static std::string UserName() {
    const passwd* me = ::getpwuid(::geteuid());
    return me ? me->pw_name : "root";
  }
  bool Start(std::string& reason) {
    char pattern[] = "/tmp/lumavist-maria-XXXXXX";
    // mkdtemp writes the folder's real name over the X characters, so pattern has to be a writable
    // array.
    if (!::mkdtemp(pattern)) {
      reason = "no temporary folder for the MariaDB server";
      return false;
    }
    folder_ = pattern;
    const std::string data = (folder_ / "data").string(), user = UserName();
    const std::string install = "/usr/bin/mariadb-install-db --no-defaults --datadir='" + data + "' --user='" + user +
                                "' --auth-root-authentication-method=normal --skip-test-db >'" +
                                (folder_ / "install.log").string() + "' 2>&1";
    if (std::system(install.c_str()) != 0) {
      reason = "mariadb-install-db failed: see " + (folder_ / "install.log").string();
      return false;
    }
    // The strings must stay alive and unmoved while argv points into them, so nothing is added to
    // args after this. --no-defaults has to come first and keeps the machine's own configuration
    // files out.
    std::vector<std::string> args = {"/usr/sbin/mariadbd",
                                     "--no-defaults",
                                     "--datadir=" + data,
                                     "--socket=" + (folder_ / "sock").string(),
                                     "--pid-file=" + (folder_ / "server.pid").string(),
                                     "--log-error=" + (folder_ / "server.log").string(),
                                     "--user=" + user,
                                     "--skip-networking",
                                     "--skip-log-bin",
                                     "--innodb-buffer-pool-size=16M"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      // A failed spawn leaves the pid unspecified, so it is reset before the destructor looks at
      // it.
      pid_ = -1;
      reason = "mariadbd could not be started";
      return false;
    }
    // Bounded: a server that does not answer in 60 s fails the MariaDB cases with its log's name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      // waitpid returns the pid once the child has ended. That collects the child and frees its
      // number for other processes, so pid_ is cleared.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        reason = "mariadbd stopped at start: see " + (folder_ / "server.log").string();
        return false;
      }
      std::string error;
      // The socket file alone does not prove that the server answers, so a real connection is
      // opened to the system database that the install step created.
      if (std::filesystem::exists(folder_ / "sock") && ImageDatabase::Open(Settings("mysql"), true, error)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    reason = "mariadbd did not answer in 60 s: see " + (folder_ / "server.log").string();
    return false;
  }
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int databases_ = 0;
};

}  // namespace lumavist::database::testing
