// The databases the image database tests run on: a fresh SQLite file, or a fresh
// database on the throw-away PostgreSQL (pg_test_server.h) or MariaDB (mariadb_test_server.h) server.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/image_database.h"
#include "database/tests/mariadb_test_server.h"
#include "database/tests/pg_test_server.h"

namespace lumavist::database::testing {

// A connected, empty database of the kind named by the test's parameter.
class DbKindFixture : public ::testing::TestWithParam<DbKind> {
 protected:
  // Leaves `db_` open on an empty database, or ends early with the test skipped or failed. Both
  // endings return only from this function, so a derived SetUp has to check for them before it
  // uses `db_`.
  void SetUp() override {
    std::string error;
    if (GetParam() == DbKind::PostgreSql) {
      std::string why;
      server_ = PostgresServer::Get(why);
      if (!server_) GTEST_SKIP() << "PostgreSQL cases skipped: " << why << " (install the postgresql package)";
      database_ = server_->NewDatabase(error);
      ASSERT_FALSE(database_.empty()) << error;
    } else if (GetParam() == DbKind::MySql) {
      bool installed = false;
      std::string why;
      maria_ = MariaDbServer::Get(installed, why);
      // A server that is not installed skips the test; one that is installed but cannot be had
      // fails it.
      if (!installed) GTEST_SKIP() << "MariaDB cases skipped: " << why << " (install mariadb-server and odbc-mariadb)";
      ASSERT_TRUE(maria_) << why;
      database_ = maria_->NewDatabase(error);
      ASSERT_FALSE(database_.empty()) << error;
    } else {
      // mkdtemp writes the chosen name over the X's, so this must be a writable array.
      char pattern[] = "/tmp/lumavist-db-XXXXXX";
      ASSERT_TRUE(::mkdtemp(pattern));
      folder_ = pattern;
      database_ = (folder_ / "images.sqlite").string();
    }
    // Reconnect reads `database_` and the server pointers through Settings, so it comes after the
    // branches.
    db_ = Reconnect(error);
    ASSERT_TRUE(db_) << error;
  }
  void TearDown() override {
    // The connection closes before its file is removed. `folder_` is empty for the server kinds.
    db_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  DbConnectionSettings Settings() const {
    if (server_) return server_->Settings(database_);
    if (maria_) return maria_->Settings(database_);
    DbConnectionSettings s;
    s.driver = "SQLite3";
    s.database = database_;
    return s;
  }
  std::unique_ptr<ImageDatabase> Reconnect(std::string& error) const { return ImageDatabase::Open(Settings(), true, error); }

  PostgresServer* server_ = nullptr;
  MariaDbServer* maria_ = nullptr;
  std::filesystem::path folder_;
  std::string database_;
  std::unique_ptr<ImageDatabase> db_;
};

// GoogleTest allows only letters, digits and underscores in these name suffixes.
inline std::string KindName(const ::testing::TestParamInfo<DbKind>& info) {
  return info.param == DbKind::PostgreSql ? "PostgreSql" : info.param == DbKind::MySql ? "MariaDb" : "Sqlite";
}

}  // namespace lumavist::database::testing
