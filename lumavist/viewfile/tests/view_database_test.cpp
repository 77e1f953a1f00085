/*
 * Tests keeping a view's image in the image database, using a real SQLite file through ODBC.
 * InsertViewIntoDatabase writes the image to a temporary file, stores its bytes as a record and
 * gives the view the record's key; SaveView and QuickSaveView later write an edited image back
 * under that key. To check a record, the tests load its bytes, write them to a file and open that
 * with ReadViewImage, comparing pixels and measurements. The fixture gives each test its own
 * database and its own temporary folder.
 */
#include "viewfile/view_database.h"

#include <gtest/gtest.h>

#include <quessel/quessel.h>

#include "database/image_database.h"
#include "image/private_temp.h"
#include "saving/fits_file.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "test_images.h"
#include "viewfile/view_open.h"

namespace lumavist::viewfile {
namespace {

using namespace viewfile_test;

// The stored pictures are opened from local files, so a download is answered as failed.
class NoDownloads final : public OpenServices {
 public:
  std::optional<std::vector<std::uint8_t>> Download(const wxString&) override { return std::nullopt; }
  wxString Text(const char* key) const override { return key; }
  PackedDib ReadFits(const std::filesystem::path& path) override { return saving::ReadFitsImage(path, nullptr); }
};

// The stored bytes opened again as a file named like the record.
OpenedImage OpenStored(const database::DbBlob& blob, const TempFolder& folder, const char* name) {
  WriteBytes(folder.path() / name, blob.data);
  NoDownloads services;
  // The flag selects the microscope edition, the one that reads the measurement blob; without it
  // the blob comparison would find nothing.
  return ReadViewImage(folder / name, true, services);
}

// The database as the view sees it, over a real SQLite database through ODBC.
class SqliteViewDatabase final : public ViewDatabase {
 public:
  explicit SqliteViewDatabase(const std::filesystem::path& file) {
    // Needs an ODBC driver registered under the name SQLite3. A failed connection leaves db null
    // with the reason in error, which the fixture checks before any test uses it.
    db = database::ImageDatabase::Connect("DRIVER=SQLite3;Database=" + file.string(), error);
    if (db) db->CreateTables(error);
  }
  bool Insert(std::vector<database::DbBlob>& blobs) override {
    // Counts attempts, refused ones included, so a test can tell a refused insert from one that
    // was never tried.
    ++inserts;
    // A refusal stops before the database is touched, so no record is made.
    return !refuse && db->InsertImageRecord(blobs, error);
  }
  bool UpdateImage(const database::DbBlob& blob) override { return db->UpdateImageBlob(blob, error); }
  std::unique_ptr<database::ImageDatabase> db;
  std::string error;
  bool refuse = false;
  int inserts = 0;
};

// A folder that cannot be opened counts as empty, because the iterator then starts at its end.
std::size_t FilesIn(const std::filesystem::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

class ViewDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Members are constructed before SetUp runs, so TMPDIR already points to this test's folder
    // when the private folder is asked for.
    privateTemp_ = image::PrivateTempFolder();
    ASSERT_TRUE(privateTemp_);
    database_ = std::make_unique<SqliteViewDatabase>(folder_.path() / "images.db");
    ASSERT_TRUE(database_->db) << database_->error;
  }
  // Each test has its own private temporary folder: tests running at once would otherwise
  // see each other's temporary files in the per-user one.
  testsupport::TempDir tmpRoot_{"view-db-tmp"};
  // The member order matters. This needs the path of tmpRoot_ above it, and folder_ below asks for
  // the system's temporary folder when it is constructed. On the way out the order is reversed, so
  // database_ is closed before folder_ deletes the database file.
  testsupport::ScopedEnv tmpDir_{"TMPDIR", tmpRoot_.path().string()};
  TempFolder folder_;
  std::optional<std::filesystem::path> privateTemp_;
  std::unique_ptr<SqliteViewDatabase> database_;
  ScriptedSaveServices services_;
  const SaveSettings settings_{.microscope = true, .remindSaveNotSft = true, .quickSaveExtension = "tif"};  // as start-up reads it
};

// MakeTempPath gives a name and creates nothing. The 36 characters are the usual text form of a
// UUID, 32 hexadecimal digits and four hyphens.
TEST(TempPathTest, PathsAreFreshUuidsInThePrivateFolder) {
  const std::optional<wxString> a = MakeTempPath(), b = MakeTempPath();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const std::filesystem::path p(a->utf8_string());
  EXPECT_EQ(p.parent_path(), *image::PrivateTempFolder());
  EXPECT_EQ(p.filename().string().size(), 36u);
  EXPECT_FALSE(p.has_extension());
  EXPECT_FALSE(std::filesystem::exists(p));
}

TEST_F(ViewDatabaseTest, AnUntitledInsertStoresTheImageWithItsBlobAndNoFileName) {
  ViewFile file;
  file.path = "0003";
  file.imageModified = true;
  file.measurementsModified = true;
  file.blob = SampleBlob();
  PackedDib image = ColourScene();
  image::ImageInfo info;
  // Counted beforehand so the check holds whatever already lies in the folder: the insert must
  // leave as many files as it found.
  const std::size_t before = FilesIn(*privateTemp_);
  ASSERT_TRUE(InsertViewIntoDatabase(file, image, info, settings_, services_, *database_)) << database_->error;
  EXPECT_EQ(file.databaseKey.length(), 36u);
  EXPECT_FALSE(file.imageModified);
  EXPECT_FALSE(file.measurementsModified);
  // Having a key does not make the view a filed one. hasFile stays false, and that is what lets a
  // later save go to the database.
  EXPECT_FALSE(file.hasFile) << "the view is still untitled";
  EXPECT_EQ(FilesIn(*privateTemp_), before) << "the temporary file is gone";
  const std::optional<database::DbBlob> stored = database_->db->LoadBlob(file.databaseKey, database_->error);
  ASSERT_TRUE(stored) << database_->error;
  EXPECT_TRUE(stored->fileName.empty());
  // The stored bytes are a picture file of the image carrying the measurement blob.
  OpenedImage reopened = OpenStored(*stored, folder_, "stored.tif");
  ASSERT_TRUE(reopened.ok) << reopened.failureText;
  // Compared with a newly made scene, not with image, which was handed to the insert and so could
  // not show a change made there.
  EXPECT_EQ(Rows(reopened.image), Rows(ColourScene()));
  EXPECT_EQ(reopened.blob, SampleBlob());
  std::string error;
  const auto records = database_->db->Records(error);
  ASSERT_EQ(records.size(), 1u);
  // The record refers to its image by the same key the view now holds.
  EXPECT_EQ(records[0].images, file.databaseKey);
}

// The picture's format follows the view's file name, and the record keeps the name without its
// folder. The file at that path never exists here: hasFile alone says that the view is a filed
// one.
TEST_F(ViewDatabaseTest, AFiledInsertKeepsItsFormatAndGivesThePlainFileName) {
  const wxString path = folder_ / "plate 7.png";
  ViewFile file;
  file.path = path;
  file.hasFile = true;
  file.imageModified = true;
  PackedDib image = ColourScene();
  image::ImageInfo info;
  ASSERT_TRUE(InsertViewIntoDatabase(file, image, info, settings_, services_, *database_)) << database_->error;
  const std::optional<database::DbBlob> stored = database_->db->LoadBlob(file.databaseKey, database_->error);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->fileName, "plate 7.png");
  // Checked with ASSERT because the lines below index into the data. Bytes 1 to 3 of a PNG file
  // spell its name.
  ASSERT_GE(stored->data.size(), 8u);
  EXPECT_EQ(stored->data[1], 'P');
  EXPECT_EQ(stored->data[2], 'N');
  EXPECT_EQ(stored->data[3], 'G');
  EXPECT_EQ(file.path, path);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "plate 7.png")) << "the view's own file is not written";
}

// Two failures, one in the database and one while writing the temporary file. Both must leave the
// view marked as modified and without a key, or closing it would lose the edit without a question.
TEST_F(ViewDatabaseTest, AFailedInsertKeepsTheKeyAndTheFlags) {
  ViewFile file;
  file.path = "0001";
  file.imageModified = true;
  PackedDib image = ColourScene();
  image::ImageInfo info;
  database_->refuse = true;
  EXPECT_FALSE(InsertViewIntoDatabase(file, image, info, settings_, services_, *database_));
  EXPECT_EQ(database_->inserts, 1);
  EXPECT_TRUE(file.databaseKey.empty());
  EXPECT_TRUE(file.imageModified);
  // A temporary file that cannot be written: the insert is not attempted.
  services_.writer = nullptr;
  class FailingWriter final : public ImageWriter {
   public:
    bool Write(const std::filesystem::path&, const std::filesystem::path&, const PackedDib&, QuesselOptions&,
               const image::SaveExtras&, std::string& error) override {
      error = "disk full";
      return false;
    }
  } failing;
  services_.writer = &failing;
  database_->refuse = false;
  EXPECT_FALSE(InsertViewIntoDatabase(file, image, info, settings_, services_, *database_));
  // Still 1 from the refused attempt above; an insert tried in spite of the failed write would
  // make it 2.
  EXPECT_EQ(database_->inserts, 1);
  EXPECT_EQ(services_.failures.size(), 1u);
  EXPECT_TRUE(file.imageModified);
}

TEST_F(ViewDatabaseTest, SaveWritesAnEditedImageBackIntoItsBlob) {
  ViewFile file;
  file.path = "0002";
  PackedDib image = ColourScene();
  image::ImageInfo info;
  ASSERT_TRUE(InsertViewIntoDatabase(file, image, info, settings_, services_, *database_));
  const wxString key = file.databaseKey;
  // Edit: another picture.
  image = ColourScene(19, 11);
  file.imageModified = true;
  // With a key, no file and a connection, Save updates the existing blob: the key stays and the
  // record count remains 1.
  ASSERT_TRUE(SaveView(file, image, info, settings_, services_, database_.get())) << database_->error;
  EXPECT_FALSE(file.imageModified);
  EXPECT_EQ(file.databaseKey, key);
  EXPECT_TRUE(services_.dialogRequests.empty()) << "no Save As for a database image";
  // Reads the record back through the unchanged key, which shows that the new bytes took the place
  // of the old ones.
  OpenedImage reopened = OpenStored(*database_->db->LoadBlob(key, database_->error), folder_, "back.tif");
  ASSERT_TRUE(reopened.ok);
  EXPECT_EQ(Rows(reopened.image), Rows(ColourScene(19, 11)));
  std::string error;
  EXPECT_EQ(database_->db->Records(error).size(), 1u) << "no new record";
  // Without the connection Save asks for a file as for any untitled image.
  file.imageModified = true;
  // No dialog choice is scripted, so Save As is cancelled and Save returns false. The image stays
  // modified, which leaves the Quick Save below something to save.
  EXPECT_FALSE(SaveView(file, image, info, settings_, services_, nullptr));
  EXPECT_EQ(services_.dialogRequests.size(), 1u);
  // Quick Save of the untitled database image saves it into the database too.
  EXPECT_TRUE(QuickSaveView(file, image, info, settings_, services_, database_.get()));
  EXPECT_FALSE(file.imageModified);
}

// The result says whether a modified flag was cleared, not whether the key was taken. The second
// key is stored and still gives false, since the flags were clear by then. A filed view refuses
// the key and keeps its flags.
TEST(DatabaseKeyTest, OnlyImagesWithoutAFileTakeAKey) {
  ViewFile filed;
  filed.path = "/data/a.png";
  filed.hasFile = true;
  filed.imageModified = true;
  EXPECT_FALSE(SetDatabaseKey(filed, "k1"));
  EXPECT_TRUE(filed.databaseKey.empty());
  EXPECT_TRUE(filed.imageModified);

  ViewFile untitled;
  untitled.path = "0001";
  untitled.imageModified = true;
  untitled.measurementsModified = true;
  EXPECT_TRUE(SetDatabaseKey(untitled, "k2"));
  EXPECT_EQ(untitled.databaseKey, "k2");
  EXPECT_FALSE(untitled.imageModified);
  EXPECT_FALSE(untitled.measurementsModified);
  EXPECT_FALSE(SetDatabaseKey(untitled, "k3")) << "no flag changed";
  EXPECT_EQ(untitled.databaseKey, "k3");
}

}  // namespace
}  // namespace lumavist::viewfile
