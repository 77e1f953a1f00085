// Connection strings, statement texts and the schema, built alone and run on SQLite and
// on a real PostgreSQL server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "database/db_odbc.h"
#include "database/db_sql.h"
#include "database/tests/db_test_servers.h"

namespace lumavist::database {
namespace {

TEST(DbSqlTest, DriversGiveTheirKindAndDefaultUser) {
  // The kind is found from a part of the driver text, whatever version number stands in it: the
  // MariaDB driver counts as MySql, and a text that fits no kind gives Unknown with an empty user
  // name.
  const struct {
    const char* driver;
    DbKind kind;
    const char* user;
  } cases[] = {{"ODBC Driver 18 for SQL Server", DbKind::SqlServer, "sa"},
               {"MariaDB ODBC 3.1 Driver", DbKind::MySql, "root"},
               {"PostgreSQL Unicode", DbKind::PostgreSql, "postgres"},
               {"Oracle in instantclient", DbKind::Oracle, "system"},
               {"IBM DB2 ODBC", DbKind::Db2, "db2admin"},
               {"SQLite3", DbKind::Sqlite, ""},
               {"Something else", DbKind::Unknown, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    EXPECT_EQ(DbKindFromDriver(c.driver), c.kind);
    EXPECT_EQ(DefaultDbUser(c.kind), c.user);
  }
}

TEST(DbSqlTest, ConnectionStringsPerKindAndHostForm) {
  // Builds one string for the database DIMAGE. With db false the string is for the server alone. A
  // refused setting has no string, which value_or turns into a text that a failed comparison can
  // print.
  const auto build = [](const char* driver, const char* host, const char* user, const char* password, bool db) {
    DbConnectionSettings s;
    s.driver = driver;
    s.host = host;
    s.user = user;
    s.password = password;
    s.database = "DIMAGE";
    return BuildConnectionString(s, db).value_or("(refused)");
  };
  // "db.lab:3307" is parted into server and port, and an empty user becomes the kind's default,
  // root.
  EXPECT_EQ(build("MariaDB", "db.lab:3307", "", "pw", true),
            "DRIVER={MariaDB};SERVER=db.lab;PORT=3307;UID=root;PWD={pw};DYNAMIC_CURSOR=1;DATABASE=DIMAGE");
  EXPECT_EQ(build("MariaDB Unicode", "/tmp/x/sock", "", "", true),
            "DRIVER={MariaDB Unicode};SERVER=localhost;SOCKET=/tmp/x/sock;UID=root;DYNAMIC_CURSOR=1;DATABASE=DIMAGE")
      << "a path is a local server's socket";
  // Empty parts differ: SERVER stays as an empty field, the password field is left out, and
  // without a database there is no DATABASE field either.
  EXPECT_EQ(build("MariaDB", "", "", "", false), "DRIVER={MariaDB};SERVER=;UID=root;DYNAMIC_CURSOR=1");
  EXPECT_EQ(build("PostgreSQL Unicode", "db.lab", "me", "", true),
            "DRIVER={PostgreSQL Unicode};SERVER=db.lab;UID=me;DATABASE=DIMAGE");
  // The server alone is reached through its maintenance database.
  EXPECT_EQ(build("PostgreSQL Unicode", "a:b:c", "me", "", false),
            "DRIVER={PostgreSQL Unicode};SERVER=a:b:c;UID=me;DATABASE=postgres");
  // A port is split off when one host name stands before a single colon. Here nothing stands
  // before it, and "a:b:c" has two colons, so both are passed on whole.
  EXPECT_EQ(build("PostgreSQL Unicode", ":5432", "me", "", false),
            "DRIVER={PostgreSQL Unicode};SERVER=:5432;UID=me;DATABASE=postgres");
  EXPECT_EQ(build("Other", "h", "", "", true), "DRIVER={Other};SERVER=h;DATABASE=DIMAGE");
  // In this string Oracle takes server and database joined in Dbq and has no SERVER or DATABASE
  // field.
  EXPECT_EQ(build("Oracle 19", "ora", "", "pw", true), "DRIVER={Oracle 19};Dbq=ora/DIMAGE;UID=system;PWD={pw};FWC=T");
  // SQLite has no server: the database setting is the file, and nothing else is added.
  EXPECT_EQ(build("SQLite3", "", "", "", true), "DRIVER={SQLite3};Database=DIMAGE");
  // A password keeps its ";" and "}" inside braces; other fields cannot add settings.
  EXPECT_EQ(build("PostgreSQL Unicode", "h", "u", "a;b}c", false),
            "DRIVER={PostgreSQL Unicode};SERVER=h;UID=u;PWD={a;b}}c};DATABASE=postgres");
  // Outside braces a ";" would begin a new setting, so this host, like the user with "}" below,
  // gets no string at all.
  EXPECT_EQ(build("PostgreSQL Unicode", "h;UID=x", "u", "", true), "(refused)");
  EXPECT_EQ(build("PostgreSQL Unicode", "h", "u}", "", true), "(refused)");
}

// Values stay bound parameters; dates are read with an explicit pattern, as a plain cast
// follows the session's date settings on SQL Server and Oracle, and MySQL's CAST knows no INT.
TEST(DbSqlTest, ValueMarkersPerKind) {
  using K = DbColumnKind;
  struct Case {
    DbKind db;
    K kind;
    const char* marker;
  };
  // MySQL and SQLite bind their numbers as a plain "?", while SQL Server, Oracle and PostgreSQL
  // wrap them in a cast. Text and File values are bound plain too; a file column holds text, as
  // its VARCHAR(256) type in the schema test shows.
  const Case cases[] = {
      {DbKind::SqlServer, K::Timestamp, "CONVERT(DATETIME, ?, 20)"},
      {DbKind::SqlServer, K::Date, "CONVERT(DATE, ?, 20)"},
      {DbKind::SqlServer, K::Int32, "CAST(? AS INT)"},
      {DbKind::MySql, K::Timestamp, "STR_TO_DATE(?, '%Y-%m-%d %H:%i:%s')"},
      {DbKind::MySql, K::Date, "STR_TO_DATE(?, '%Y-%m-%d')"},
      {DbKind::MySql, K::Int32, "?"},
      {DbKind::MySql, K::SmallInt, "?"},
      {DbKind::MySql, K::Decimal, "?"},
      {DbKind::MySql, K::Bool, "?"},
      {DbKind::Oracle, K::Timestamp, "TO_DATE(?, 'YYYY-MM-DD HH24:MI:SS')"},
      {DbKind::Oracle, K::Date, "TO_DATE(?, 'YYYY-MM-DD')"},
      {DbKind::Oracle, K::BigInt, "CAST(? AS NUMBER(19,0))"},
      {DbKind::PostgreSql, K::Timestamp, "CAST(? AS TIMESTAMP)"},
      {DbKind::PostgreSql, K::Date, "TO_DATE(?, 'YYYY-MM-DD')"},
      {DbKind::PostgreSql, K::Int32, "CAST(? AS INTEGER)"},
      {DbKind::Sqlite, K::Timestamp, "?"},
      {DbKind::Sqlite, K::Int32, "?"},
      {DbKind::Oracle, K::Text, "?"},
      {DbKind::SqlServer, K::File, "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValueMarker(c.kind, c.db), c.marker) << static_cast<int>(c.db) << " " << static_cast<int>(c.kind);
}

// Doubling the closing quote keeps it part of the name: "a]b" becomes [a]]b], which the server
// reads as one name.
TEST(DbSqlTest, NamesAreQuotedPerKindWithTheQuoteDoubled) {
  EXPECT_EQ(QuoteColumnName("Sample", DbKind::SqlServer), "[Sample]");
  EXPECT_EQ(QuoteColumnName("a]b", DbKind::SqlServer), "[a]]b]");
  EXPECT_EQ(QuoteColumnName("Sample", DbKind::MySql), "`Sample`");
  EXPECT_EQ(QuoteColumnName("a\"b", DbKind::PostgreSql), "\"a\"\"b\"");
  EXPECT_EQ(QuoteColumnName("Sample", DbKind::Sqlite), "\"Sample\"");
  // Oracle gets the name without quotes and so folds it to upper case, which fits the upper-case
  // index name two lines down.
  EXPECT_EQ(QuoteColumnName("Sample", DbKind::Oracle), "Sample");
  EXPECT_EQ(MakeIndexName("Sample", DbKind::PostgreSql), "indexsample");
  EXPECT_EQ(MakeIndexName("Sample", DbKind::Oracle), "INDEXSAMPLE");
  EXPECT_EQ(MakeIndexName("Sample", DbKind::MySql), "INDEXSample");
  // An identifier may not be empty, start with a digit or hold blanks, quotes, semicolons or
  // accented letters. A leading digit is refused for database names too.
  for (const char* bad : {"", "1abc", "a b", "a\"b", "a;b", "DROP TABLE x", "é"}) EXPECT_FALSE(IsValidDbIdentifier(bad)) << bad;
  // The underscore is allowed here, although CheckColumnDefinition refuses it in a new column's
  // id.
  EXPECT_TRUE(IsValidDbIdentifier("Sample_2"));
  EXPECT_FALSE(IsValidDatabaseName("my-db"));
  EXPECT_FALSE(IsValidDatabaseName("2images"));
  EXPECT_TRUE(IsValidDatabaseName("DIMAGE"));
}

// Whether a column has an index, asked of each kind's catalogue with bound names. No
// MySQL server runs here: its query is checked as text.
TEST(DbSqlTest, IndexQueriesPerKindTakeTheirNamesAsParameters) {
  struct Case {
    DbKind kind;
    const char* query;
    std::vector<std::string> params;
  };
  // MySQL is asked by schema and column name. The other kinds are asked by index name, in the
  // spelling the index was created with, such as lower case on PostgreSQL, or the catalogue would
  // not find it.
  const Case cases[] = {
      {DbKind::SqlServer, "SELECT COUNT(*) FROM sys.indexes WHERE name = ? AND object_id = OBJECT_ID('TBMAINZY')",
       {"INDEXSample"}},
      {DbKind::MySql,
       "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? AND UPPER(TABLE_NAME) = "
       "'TBMAINZY' AND COLUMN_NAME = ?",
       {"DIMAGE", "Sample"}},
      {DbKind::PostgreSql, "SELECT COUNT(*) FROM pg_indexes WHERE tablename = 'tbmainzy' AND indexname = ?",
       {"indexsample"}},
      {DbKind::Oracle, "SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = ?", {"INDEXSAMPLE"}},
      {DbKind::Sqlite, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {"INDEXSample"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(IndexCountQuery(c.kind), c.query);
    EXPECT_EQ(IndexCountParams(c.kind, "DIMAGE", "Sample"), c.params);
  }
  EXPECT_EQ(IndexCountQuery(DbKind::Db2), "") << "DB2: no query, every column reads as not indexed";
  // A hostile database name stays a value.
  EXPECT_EQ(IndexCountParams(DbKind::MySql, "x' OR '1'='1", "Sample").front(), "x' OR '1'='1");
}

TEST(DbSqlTest, SchemaStatementsPerKind) {
  std::vector<DbColumn> user(3);
  user[0].name = "Sample";
  user[0].indexed = true;
  user[1].name = "Weight";
  user[1].kind = DbColumnKind::Decimal;
  user[1].scale = 3;
  user[2].name = "Scan";
  user[2].kind = DbColumnKind::File;
  user[2].indexed = true;  // a file column has no index
  const auto pg = SchemaStatements(user, DbKind::PostgreSql);
  ASSERT_TRUE(pg);
  // Six statements: the sequence, the record table, the indexes on CTIME and "Sample", a fifth one
  // that is not compared here, and the blob table. "Scan" adds none although it asks for an index.
  ASSERT_EQ(pg->size(), 6u);
  EXPECT_EQ((*pg)[0], "CREATE SEQUENCE SMAINXL INCREMENT BY 1 MINVALUE 1 NO MAXVALUE START WITH 1");
  // The scale 3 shows up in DECIMAL(38, 3). User columns follow the three built-in ones in their
  // given order, quoted so that PostgreSQL keeps their capitals.
  EXPECT_EQ((*pg)[1],
            "CREATE TABLE TBMAINZY (CID INTEGER PRIMARY KEY, CTIME TIMESTAMP, CIMAGE VARCHAR(8000), \"Sample\" "
            "VARCHAR(8000), \"Weight\" DECIMAL(38, 3), \"Scan\" VARCHAR(256))");
  EXPECT_EQ((*pg)[2], "CREATE INDEX indexctime ON TBMAINZY (CTIME)");
  EXPECT_EQ((*pg)[3], "CREATE INDEX \"indexsample\" ON TBMAINZY (\"Sample\")");
  EXPECT_EQ((*pg)[5], "CREATE TABLE TBIMGTX (CID VARCHAR(256) PRIMARY KEY, CFNAME VARCHAR(256), CVAL BYTEA)");
  const auto ss = SchemaStatements({}, DbKind::SqlServer);
  ASSERT_TRUE(ss);
  EXPECT_EQ((*ss)[0], "CREATE TABLE TBMAINZY (CID INT IDENTITY(1, 1) PRIMARY KEY, CTIME DATETIME, CIMAGE NVARCHAR(4000))");
  // DB2 has no schema statements, and the one bad name below refuses the whole list, so no part of
  // such a schema is built.
  EXPECT_FALSE(SchemaStatements({}, DbKind::Db2));
  user[0].name = "bad name";
  EXPECT_FALSE(SchemaStatements(user, DbKind::Sqlite));
  EXPECT_EQ(SqlTypeName(DbColumnKind::Bool, DbKind::Oracle), "NUMBER(1,0)");
  EXPECT_EQ(SqlTypeName(DbColumnKind::Float, DbKind::Oracle), "BINARY_DOUBLE");
  EXPECT_EQ(SqlTypeName(DbColumnKind::Text, DbKind::MySql), "NVARCHAR(768)");
  EXPECT_EQ(SqlTypeName(DbColumnKind::Timestamp, DbKind::Unknown), "DATETIME");
}

TEST(DbSqlTest, ValuesAreCheckedForTheirColumn) {
  // What an empty text means depends on the kind: "0" for SmallInt, "0.0" for Decimal, still empty
  // for Date. The Int32 is trimmed while text keeps its blanks, and a whole number with more text
  // behind it is refused.
  const struct {
    DbColumnKind kind;
    const char* text;
    const char* stored;  // nullptr: refused
  } cases[] = {{DbColumnKind::SmallInt, "32767", "32767"}, {DbColumnKind::SmallInt, "32768", nullptr},
               {DbColumnKind::SmallInt, "", "0"},          {DbColumnKind::Int32, " 42 ", "42"},
               {DbColumnKind::Int32, "3000000000", nullptr}, {DbColumnKind::BigInt, "3000000000", "3000000000"},
               {DbColumnKind::BigInt, "1; DROP TABLE TBMAINZY", nullptr}, {DbColumnKind::Float, "1.5e3", "1.5e3"},
               {DbColumnKind::Float, "abc", nullptr},      {DbColumnKind::Decimal, "", "0.0"},
               {DbColumnKind::Bool, "yes", "1"},           {DbColumnKind::Bool, "maybe", nullptr},
               {DbColumnKind::Text, " O'Neil ", " O'Neil "}, {DbColumnKind::Date, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto v = CheckedValue(c.kind, c.text, error);
    if (c.stored) {
      EXPECT_EQ(v.value_or("(refused)"), c.stored);
    } else {
      EXPECT_FALSE(v);
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(DbSqlTest, ValueListsSplitAndJoin) {
  EXPECT_EQ(SplitValueList("a;b$$c"), (std::vector<std::string>{"a", "b;c"}));
  EXPECT_EQ(JoinValueList({"a", "b;c"}), "a;b$$c");
  EXPECT_TRUE(SplitValueList("").empty());
}

TEST(DbSqlTest, TheColumnDialogsChecks) {
  // The three built-in columns stand first, as in a real database, so that clashes with them are
  // checked like clashes with "Sample".
  std::vector<DbColumn> columns(4);
  columns[0].name = "CID";
  columns[1].name = "CTIME";
  columns[2].name = "CIMAGE";
  columns[3].name = "Sample";
  columns[3].label = "Sample name";
  // Returns the refusal text, empty when the column is accepted. The list is "a;b" in each case
  // but matters when enumerated is set. The -1 stands for a new column, one that is not in the
  // list yet.
  const auto check = [&](const char* id, const char* label, DbColumnKind kind, const char* def, bool enumerated = false,
                         int scale = 0) {
    DbColumn c;
    c.name = id;
    c.label = label;
    c.kind = kind;
    c.defaultValue = def;
    c.enumerated = enumerated;
    c.valueList = "a;b";
    c.scale = scale;
    return CheckColumnDefinition(c, columns, -1);
  };
  EXPECT_EQ(check("Stain", "", DbColumnKind::Text, "~"), "");
  EXPECT_NE(check("sample", "", DbColumnKind::Text, ""), "") << "an id differing only in case";
  EXPECT_NE(check("Other", "SAMPLE NAME", DbColumnKind::Text, ""), "") << "a display name in use";
  EXPECT_NE(check("1abc", "", DbColumnKind::Text, ""), "");
  EXPECT_NE(check("a_b", "", DbColumnKind::Text, ""), "");
  EXPECT_NE(check("Ctime", "x", DbColumnKind::Text, ""), "");
  EXPECT_NE(check("Small", "", DbColumnKind::SmallInt, "40000").find("-32768 to 32767"), std::string::npos);
  EXPECT_NE(check("Big", "", DbColumnKind::Int32, "3000000000").find("-2147483648 to 2147483647"), std::string::npos);
  EXPECT_NE(check("Dec", "", DbColumnKind::Decimal, "1.5x"), "");
  // The default is empty here, so the refusal comes from the scale: 20 places pass, 21 do not.
  EXPECT_NE(check("Dec", "", DbColumnKind::Decimal, "", false, 21), "");
  EXPECT_EQ(check("Dec", "", DbColumnKind::Decimal, "1.5", false, 20), "");
  // "c" is not in the list "a;b", and an enumerated column may not start with a value it would not
  // accept.
  EXPECT_NE(check("Kind", "", DbColumnKind::Text, "c", true), "");
  EXPECT_EQ(check("Kind", "", DbColumnKind::Text, "b", true), "");
  EXPECT_EQ(AddColumnStatement(columns[3], DbKind::PostgreSql), "ALTER TABLE TBMAINZY ADD \"Sample\" VARCHAR(8000)");
  // SQL Server's DROP INDEX names the table as well; PostgreSQL takes the index name alone, in
  // lower case.
  EXPECT_EQ(DropIndexStatement("Sample", DbKind::SqlServer), "DROP INDEX [INDEXSample] ON TBMAINZY");
  EXPECT_EQ(DropIndexStatement("Sample", DbKind::PostgreSql), "DROP INDEX \"indexsample\"");
}

TEST(DbPasswordTest, StoredScrambledInAFileOnlyTheUserReads) {
  // 62 characters are the longest password that comes back; 63 give the text below in place of
  // hex, and StoreDbPassword then fails as well.
  const std::string p62(62, 'x');
  EXPECT_EQ(UnscramblePasswordFromHex(ScramblePasswordToHex(p62)), p62);
  EXPECT_EQ(ScramblePasswordToHex(std::string(63, 'x')), "length = 128, too long");
  EXPECT_EQ(ScramblePasswordToHex(""), "");
  const std::string secret = "s3cr\xc3\xa9t;'";
  const std::string hex = ScramblePasswordToHex(secret);
  EXPECT_EQ(hex.find("s3cr"), std::string::npos);
  EXPECT_EQ(UnscramblePasswordFromHex(hex), secret);
  EXPECT_NE(UnscramblePasswordFromHex("zz" + hex.substr(2)), secret) << "other characters count as 0";

  // mkdtemp writes the name it made over the X letters, so this must be a writable array; it holds
  // the real path for the cleanup at the end.
  char pattern[] = "/tmp/lumavist-pw-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::filesystem::path file = std::filesystem::path(pattern) / "Db" / "password";
  std::string error;
  // A file left readable by others is narrowed when it is written again.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "old";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(StoreDbPassword(file, secret, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  // The extra brackets round the first iterator keep the line from being read as a function
  // declaration. Reading character by character would also show a trailing line break.
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, hex);
  EXPECT_EQ(LoadDbPassword(file), secret);
  EXPECT_FALSE(StoreDbPassword(file, std::string(63, 'x'), error));
  ASSERT_TRUE(StoreDbPassword(file, "", error));
  EXPECT_FALSE(std::filesystem::exists(file)) << "an empty password leaves no file";
  std::filesystem::remove_all(pattern);
}

using testing::DbKindFixture;

class DbSchemaTest : public DbKindFixture {};

// New: the schema with user columns of every type; a new connection finds the same
// configuration (types, scale, order, indexes, equal widths where none was set).
TEST_P(DbSchemaTest, ANewSchemaReadsBackItsColumnConfiguration) {
  std::vector<DbColumn> user;
  const DbColumnKind kinds[] = {DbColumnKind::Text,  DbColumnKind::SmallInt, DbColumnKind::Int32,
                                DbColumnKind::BigInt, DbColumnKind::Decimal, DbColumnKind::Float,
                                DbColumnKind::Bool,  DbColumnKind::Date,     DbColumnKind::Timestamp,
                                DbColumnKind::File};
  for (const DbColumnKind k : kinds) {
    DbColumn c;
    c.name = "Col" + std::to_string(user.size());
    c.kind = k;
    c.label = "Label 'x' " + std::to_string(user.size());
    c.scale = k == DbColumnKind::Decimal ? 4 : 0;
    // user.size() is read before the push, so it is the number of this column: Col0, Col2, Col4,
    // Col6 and Col8 ask for an index.
    c.indexed = user.size() % 2 == 0;
    c.valueList = k == DbColumnKind::Text ? "a;b$$c" : "";
    c.enumerated = k == DbColumnKind::Text;
    c.defaultValue = k == DbColumnKind::Text ? "~" : "";
    user.push_back(c);
  }
  std::string error;
  ASSERT_TRUE(db_->CreateSchema(user, error)) << error;
  db_ = Reconnect(error);
  ASSERT_TRUE(db_) << error;
  EXPECT_TRUE(db_->CheckSchema(error)) << error;
  const auto columns = db_->UserColumns(error);
  ASSERT_TRUE(columns) << error;
  ASSERT_EQ(columns->size(), user.size());
  for (std::size_t i = 0; i < user.size(); ++i) {
    SCOPED_TRACE(i);
    const DbColumn& c = (*columns)[i];
    EXPECT_EQ(c.kind, user[i].kind);
    EXPECT_EQ(c.label, user[i].label);
    // Places 0 to 2 belong to the built-in columns, so Col0 has order 3.
    EXPECT_EQ(c.order, static_cast<int>(i + 3));
    EXPECT_EQ(c.indexed, user[i].indexed && user[i].kind != DbColumnKind::File);
    // No width was set, so the total of 1000000 is shared by 3 built-in and 10 user columns: 76923
    // by whole-number division.
    EXPECT_EQ(c.width, 1000000 / 13);
    EXPECT_EQ(c.valueList, user[i].valueList);
    EXPECT_EQ(c.enumerated, user[i].enumerated);
    EXPECT_EQ(c.defaultValue, user[i].defaultValue);
  }
  EXPECT_EQ((*columns)[4].scale, 4);
  // The configuration ids: lower case on PostgreSQL.
  odbc::Statement select(static_cast<SQLHDBC>(db_->NativeConnection()));
  ASSERT_TRUE(select.ExecuteDirect("SELECT CID FROM TBCFGPZ WHERE CORD = 3", error)) << error;
  ASSERT_TRUE(select.Fetch(error)) << error;
  EXPECT_EQ(select.Text(1), GetParam() == DbKind::PostgreSql ? "col0" : "Col0");
}

TEST_P(DbSchemaTest, ADatabaseWithoutTheMarkerIsRefused) {
  std::string error;
  EXPECT_FALSE(db_->CheckSchema(error)) << "an empty database";
  // Even without user columns the schema writes the marker row, so the check passes now.
  ASSERT_TRUE(db_->CreateSchema({}, error)) << error;
  EXPECT_TRUE(db_->CheckSchema(error)) << error;
  odbc::Statement change(static_cast<SQLHDBC>(db_->NativeConnection()));
  // The marker is the CVLIST text of the row '@VER', and its comparison heeds upper and lower
  // case.
  ASSERT_TRUE(change.ExecuteDirect("UPDATE TBCFGPZ SET CVLIST = '{C4F30363-DF7B-4727-ADD9-238454D9BB41}' "
                                   "WHERE CID = '@VER'",
                                   error))
      << error;
  EXPECT_FALSE(db_->CheckSchema(error)) << "a marker of another letter case";
  EXPECT_NE(error.find("not made by this program"), std::string::npos) << error;
}

TEST_P(DbSchemaTest, AFailingSchemaLeavesNothing) {
  std::string error;
  odbc::Statement before(static_cast<SQLHDBC>(db_->NativeConnection()));
  // A table of the same name stands in the way of the schema's own TBIMGTX. On PostgreSQL that
  // statement comes after the one for the record table, which has been made by then and must
  // vanish again.
  ASSERT_TRUE(before.ExecuteDirect("CREATE TABLE TBIMGTX (X INTEGER)", error)) << error;
  before.Close();
  EXPECT_FALSE(db_->CreateSchema({}, error));
  EXPECT_FALSE(error.empty());
  odbc::Statement probe(static_cast<SQLHDBC>(db_->NativeConnection()));
  // The query is expected to fail, because the table it counts must not exist.
  EXPECT_FALSE(probe.ExecuteDirect("SELECT COUNT(*) FROM TBMAINZY", error)) << "the record table was rolled back";
}

TEST_P(DbSchemaTest, AnExistingDatabaseIsUsedAgain) {
  if (GetParam() != DbKind::PostgreSql) GTEST_SKIP() << "run on the PostgreSQL server only";
  std::string error;
  // Connects to the server's own postgres database, since a database is created from a connection
  // to the server and not from within the new one.
  auto server = ImageDatabase::Open(server_->Settings("postgres"), false, error);
  ASSERT_TRUE(server) << error;
  EXPECT_TRUE(server->CreateDatabase(database_, error)) << error;
  EXPECT_FALSE(server->CreateDatabase("bad-name", error));
}

// Add, modify, drop and reorder columns on a live database; a new connection sees each change.
TEST_P(DbSchemaTest, ColumnsAreAddedChangedAndDropped) {
  std::string error;
  std::vector<DbColumn> user(1);
  user[0].name = "Sample";
  ASSERT_TRUE(db_->CreateSchema(user, error)) << error;
  DbColumn weight;
  weight.name = "Weight";
  weight.kind = DbColumnKind::Decimal;
  weight.scale = 2;
  weight.indexed = true;
  weight.label = "Weight 'g'";
  // Sample has place 3, so the new columns are added at 4 and 5.
  ASSERT_TRUE(db_->AddColumn(weight, 4, error)) << error;
  DbColumn scan;
  scan.name = "Scan";
  scan.kind = DbColumnKind::File;
  scan.indexed = true;
  ASSERT_TRUE(db_->AddColumn(scan, 5, error)) << error;
  // A fresh connection reads the columns from the database, so a value merely kept in db_ cannot
  // satisfy the checks. It closes at the end of the statement, after the list was returned.
  auto columns = Reconnect(error)->UserColumns(error);
  ASSERT_TRUE(columns && columns->size() == 3) << error;
  EXPECT_EQ((*columns)[1].name, GetParam() == DbKind::PostgreSql ? "Weight" : "Weight");
  EXPECT_EQ((*columns)[1].label, "Weight 'g'");
  EXPECT_EQ((*columns)[1].scale, 2);
  EXPECT_TRUE((*columns)[1].indexed);
  EXPECT_EQ((*columns)[2].kind, DbColumnKind::File);
  EXPECT_FALSE((*columns)[2].indexed) << "a file column has no index";

  // ModifyColumn gets the column as it was and as it should be; the copy changes four fields and
  // keeps name, kind and scale.
  DbColumn changed = (*columns)[1];
  changed.label = "Mass";
  changed.indexed = false;
  changed.visible = false;
  changed.defaultValue = "1.5";
  ASSERT_TRUE(db_->ModifyColumn((*columns)[1], changed, error)) << error;
  std::vector<DbColumn> order = *Reconnect(error)->UserColumns(error);
  EXPECT_EQ(order[1].label, "Mass");
  EXPECT_FALSE(order[1].indexed);
  EXPECT_FALSE(order[1].visible);
  EXPECT_EQ(order[1].defaultValue, "1.5");

  // Swaps the places of the first and last column; Weight keeps 4.
  order[0].order = 5;
  order[2].order = 3;
  ASSERT_TRUE(db_->SaveColumnOrder(order, error)) << error;
  order = *Reconnect(error)->UserColumns(error);
  // UserColumns still lists Sample first: the order is a field to sort by, not the sequence of the
  // list.
  EXPECT_EQ(order[0].order, 5);
  EXPECT_EQ(order[2].order, 3);

  // Drops Sample, so the column labelled Mass moves to the front.
  ASSERT_TRUE(db_->DropColumn(order[0], error)) << error;
  db_ = Reconnect(error);
  columns = db_->UserColumns(error);
  ASSERT_TRUE(columns) << error;
  ASSERT_EQ(columns->size(), 2u);
  EXPECT_EQ((*columns)[0].label, "Mass");
  odbc::Statement rows(static_cast<SQLHDBC>(db_->NativeConnection()));
  ASSERT_TRUE(rows.ExecuteDirect("SELECT COUNT(*) FROM TBCFGPZ", error)) << error;
  ASSERT_TRUE(rows.Fetch(error));
  // Counts 1 + 3 + 2 rows, which shows that dropping a column removes its configuration row too.
  EXPECT_EQ(rows.Text(1), "6") << "marker, three built-ins, two user columns";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DbSchemaTest, ::testing::Values(DbKind::Sqlite, DbKind::PostgreSql, DbKind::MySql),
                         testing::KindName);

}  // namespace
}  // namespace lumavist::database
