/*
 * Checks what saving a view does to the disk and to the view's own state. A test builds a view in
 * memory, queues the answers of the dialog, the reminder or the replace question in
 * ScriptedSaveServices, and then calls SaveView, SaveViewAs, QuickSaveView, WriteImageFile or
 * SaveViewImageForBatch. The answers must be queued before the call, because the save takes them
 * while it runs; a Save As dialog with nothing queued counts as cancelled. Afterwards the test
 * looks at the requests and failures the services recorded, at the view's flags and path, and at
 * the file itself, often by reading it back through the open path. Small rule functions are tested
 * directly with tables of cases.
 */
#include "viewfile/view_save.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <quessel/quessel.h>

#include "saving/fits_file.h"
#include "test_images.h"
#include "viewfile/view_open.h"

namespace lumavist::viewfile {
// Named apart: the tests of one program share a unity batch.
namespace view_save_test {
namespace {

using namespace viewfile_test;

// Opening needs a services object even for local files. Downloads yield nothing here, and Text
// hands back the key itself, so no test depends on translated wording; FITS files still go through
// the real reader.
class NoDownloads final : public OpenServices {
 public:
  std::optional<std::vector<std::uint8_t>> Download(const wxString&) override { return std::nullopt; }
  wxString Text(const char* key) const override { return key; }
  PackedDib ReadFits(const std::filesystem::path& path) override { return saving::ReadFitsImage(path, nullptr); }
};

// The services object lives only for this call, so the result has to be usable without it. The
// `microscope` argument picks the edition whose reading rules apply.
OpenedImage Reopen(const wxString& path, bool microscope = true) {
  NoDownloads services;
  return ReadViewImage(path, microscope, services);
}

// A view that shows `image` from `path` as the open path leaves it.
struct View {
  ViewFile file;
  PackedDib image;
  image::ImageInfo info;
};

// hasFile follows from the path alone: any non-empty path sets it, even a title such as "0001"
// that names no file. Tests of untitled views therefore clear hasFile after this call. Nothing is
// written here, so a path given to ViewOf need not exist on disk. The info member keeps its
// defaults.
View ViewOf(PackedDib image, const wxString& path) {
  View v;
  v.image = std::move(image);
  v.file.path = path;
  v.file.hasFile = !path.empty();
  v.file.openedFromFile = true;
  return v;
}

struct RoundTripCase {
  const char* extension;
  // The largest difference allowed between a saved byte and the byte read back.
  int maxChannelError;  // 0: lossless
  // True if the blob survives saving in this format. It also decides whether the second save of
  // the test goes through the dialog.
  bool keepsBlob;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// open -> modify -> save -> reopen, for every format the library writes.
TEST_P(RoundTripTest, SavedPixelsAndBlobComeBack) {
  const RoundTripCase c = GetParam();
  TempFolder folder;
  const wxString path = folder / (std::string("picture.") + c.extension).c_str();
  ScriptedSaveServices services;
  const SaveSettings settings{.microscope = true, .remindSaveNotSft = true};

  // The first file, written by Save As from an untitled view.
  View first = ViewOf(ColourScene(), "");
  // "0001" serves as the title of an untitled view. It is the cleared hasFile, not the name, that
  // makes SaveView ask for a path.
  first.file.path = "0001";
  first.file.hasFile = false;
  first.file.imageModified = true;
  services.dialogChoices.push_back(SaveAsChoice{path, 0});
  ASSERT_TRUE(SaveView(first.file, first.image, first.info, settings, services)) << services.failures.size();

  OpenedImage opened = Reopen(path);
  // Stop here if the first save cannot be read back, since the edit below needs a real image.
  ASSERT_TRUE(opened.ok) << opened.failureText;
  View view = ViewOf(std::move(opened.image), path);
  TakeOpenedFile(view.file, path, opened);
  // The edit: one pixel changed, measurements attached.
  view.image.Pixels()[0] = 0x11;
  view.image.Pixels()[1] = 0x22;
  view.image.Pixels()[2] = 0x33;
  view.file.imageModified = true;
  view.file.blob = SampleBlob();
  view.file.measurementsModified = true;
  view.file.layerCount = 1;
  // Copied before the save, so that the reopened file is compared with the edited pixels even if
  // saving were to touch the image in memory.
  const std::vector<std::uint8_t> expected = Rows(view.image);
  // Save writes in place when the format keeps the blob; otherwise it asks where (the same
  // file here) and the reminder is answered Continue.
  if (!c.keepsBlob) services.dialogChoices.push_back(SaveAsChoice{path, 0});
  services.reminderAnswers.push_back(ReminderAnswer::Continue);
  // For a format that keeps the blob no dialog choice is left in the queue. If SaveView asked
  // anyway, the dialog would count as cancelled and this would fail, so success also shows that
  // the file was written in place.
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, settings, services));
  EXPECT_FALSE(view.file.imageModified);
  // For BMP and WebP the pixels are saved but the measurements are not, so imageModified is
  // cleared while measurementsModified stays set and the view still counts as having unsaved
  // measurements.
  EXPECT_EQ(view.file.measurementsModified, !c.keepsBlob) << "the flag stays set when the format drops the blob";
  EXPECT_EQ(view.file.path, path);
  EXPECT_TRUE(services.failures.empty());

  OpenedImage again = Reopen(path);
  ASSERT_TRUE(again.ok) << again.failureText;
  ASSERT_EQ(again.image.Header().biWidth, 37);
  ASSERT_EQ(again.image.Header().biHeight, 23);
  ASSERT_EQ(again.image.Header().biBitCount, 24);
  const std::vector<std::uint8_t> got = Rows(again.image);
  // The loop below indexes both vectors with one counter, so their sizes must agree first.
  ASSERT_EQ(got.size(), expected.size());
  int worst = 0;
  // Keeps the largest difference over all bytes. A byte saved as 200 and read back as 170 gives
  // 30, which passes the JPEG limit of 40 but fails a lossless format, whose limit is 0.
  for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
  EXPECT_LE(worst, c.maxChannelError);
  if (c.keepsBlob) EXPECT_EQ(again.blob, SampleBlob());
  else EXPECT_TRUE(again.blob.empty());
  // No temporary file is left beside the picture.
  std::size_t entries = 0;
  // directory_iterator also lists names that begin with a dot, so a hidden temporary would raise
  // the count above 1.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// The last argument names each instance after its extension, so a failure shows the format instead
// of an index. The names must be unique and made of letters, digits or underscores, which holds
// for these extensions.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest,
                         ::testing::Values(RoundTripCase{"png", 0, true}, RoundTripCase{"tif", 0, true},
                                           RoundTripCase{"bmp", 0, false}, RoundTripCase{"webp", 0, false},
                                           // JPEG loses some of each sample; its blob rides along.
                                           RoundTripCase{"jpg", 40, true}),
                         [](const auto& info) { return std::string(info.param.extension); });

// A grey file opened, edited and saved in place stays a grey file: one channel, the edit in it.
TEST(GreyRoundTripTest, AnEditedGreyFileIsSavedBackGrey) {
  // Reuses RoundTripCase, but only the extension and the error limit are read; no blob is attached
  // in this test. The formats share one test body, so a failed ASSERT also ends the run for those
  // after it.
  for (const RoundTripCase c : {RoundTripCase{"png", 0, true}, RoundTripCase{"tif", 0, true},
                                RoundTripCase{"bmp", 0, false}, RoundTripCase{"jpg", 3, true}}) {
    SCOPED_TRACE(c.extension);
    TempFolder folder;
    const wxString path = folder / (std::string("grey.") + c.extension).c_str();
    QuesselOptions save{};
    // The starting file is written by the library directly, not by SaveView, so it is grey
    // whatever the save path does. The temporary pixel vector lives until the end of the full
    // expression, which covers the call.
    ASSERT_EQ(Quessel_Save(path.utf8_string().c_str(), GreyScene().data(), &save), 1);
    OpenedImage opened = Reopen(path, false);
    ASSERT_TRUE(opened.ok) << opened.failureText;
    ASSERT_EQ(opened.image.Header().biBitCount, 8);
    View view = ViewOf(std::move(opened.image), path);
    TakeOpenedFile(view.file, path, opened);
    // ViewOf leaves info at its defaults, so what the open found out about the file has to be
    // handed over here before the save can use it.
    view.info = opened.info;
    // Writes 250, 249 and so on down to 243 into the first eight bytes of the buffer; with 8 bits
    // per pixel each byte is one pixel.
    for (int i = 0; i < 8; ++i) view.image.Pixels()[i] = static_cast<std::uint8_t>(250 - i);
    view.file.imageModified = true;
    // Takes whole stored rows, padding included if the stride has any. The 23 is the scene's
    // height and must change with it. The comparison below uses the same offsets in the reopened
    // image, so both images need the same stride.
    const std::vector<std::uint8_t> expected(view.image.Pixels(), view.image.Pixels() + view.image.Stride() * 23);
    ScriptedSaveServices services;
    ASSERT_TRUE(SaveView(view.file, view.image, view.info, SaveSettings{}, services));
    EXPECT_TRUE(services.failures.empty());
    OpenedImage again = Reopen(path, false);
    ASSERT_TRUE(again.ok) << again.failureText;
    ASSERT_EQ(again.image.Header().biBitCount, 8);
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::abs(int(again.image.Pixels()[i]) - int(expected[i])));
    EXPECT_LE(worst, c.maxChannelError) << "the edit was saved, nothing else changed";
  }
}

struct DpiCase {
  const char* extension;
  std::int32_t kept;  // the DPI the reopened file gives; 0 when the format has no place for it
};

class DpiRoundTripTest : public ::testing::TestWithParam<DpiCase> {};

// open -> DPI changed (both header fields, as the DPI command sets them) -> Save -> reopen.
TEST_P(DpiRoundTripTest, SaveKeepsTheViewsDpi) {
  const DpiCase c = GetParam();
  TempFolder folder;
  const wxString path = folder / (std::string("picture.") + c.extension).c_str();
  ScriptedSaveServices services;
  const SaveSettings settings{.microscope = true, .remindSaveNotSft = true};
  View first = ViewOf(ColourScene(), "");
  first.file.path = "0001";
  first.file.hasFile = false;
  first.file.imageModified = true;
  // Used by the first save only. The save after the DPI change finds no choice queued, so it has
  // to write in place. This holds for BMP and WebP too, because no measurements are attached that
  // these formats would drop.
  services.dialogChoices.push_back(SaveAsChoice{path, 0});
  ASSERT_TRUE(SaveView(first.file, first.image, first.info, settings, services));

  OpenedImage opened = Reopen(path);
  ASSERT_TRUE(opened.ok) << opened.failureText;
  // A starting value of 0 makes the later check meaningful: a 300 read back can only come from the
  // change made below.
  EXPECT_EQ(opened.image.Header().biXPelsPerMeter, 0) << "the scene starts without a resolution";
  View view = ViewOf(std::move(opened.image), path);
  TakeOpenedFile(view.file, path, opened);
  image::BitmapInfoHeader h = view.image.Header();
  // In spite of their names the fields hold dots per inch here: 300 is set and 300 is expected
  // back. In pixels per metre the same resolution would be about 11811. The header is edited as a
  // copy, so it takes effect only with SetHeader.
  h.biXPelsPerMeter = h.biYPelsPerMeter = 300;
  view.image.SetHeader(h);
  view.file.imageModified = true;
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, settings, services));
  EXPECT_TRUE(services.failures.empty());

  OpenedImage again = Reopen(path);
  ASSERT_TRUE(again.ok) << again.failureText;
  // WebP expects 0, not 300: the save itself succeeds and the resolution is dropped without a
  // failure message.
  EXPECT_EQ(again.image.Header().biXPelsPerMeter, c.kept);
  EXPECT_EQ(again.image.Header().biYPelsPerMeter, c.kept);
}

INSTANTIATE_TEST_SUITE_P(Formats, DpiRoundTripTest,
                         ::testing::Values(DpiCase{"png", 300}, DpiCase{"tif", 300}, DpiCase{"jpg", 300},
                                           DpiCase{"bmp", 300}, DpiCase{"webp", 0}),
                         [](const auto& info) { return std::string(info.param.extension); });

// A writer that fails the way a full disk does: part of the bytes, then an error.
class FullDiskWriter final : public ImageWriter {
 public:
  // Really puts 100 bytes at the path it is given before it reports the error. Without them, the
  // checks that no partial file remains would pass even if the save code never cleaned up.
  bool Write(const std::filesystem::path& path, const std::filesystem::path&, const PackedDib&, QuesselOptions&,
             const image::SaveExtras&, std::string& error) override {
    WriteBytes(path, std::vector<std::uint8_t>(100, 0xEE));
    error = "No space left on device";
    return false;
  }
};

TEST(FailedSaveTest, AFailingWriterKeepsTheOldFileAndReportsTheError) {
  TempFolder folder;
  const wxString path = folder / "kept.png";
  ScriptedSaveServices services;
  const SaveSettings settings{.microscope = true};
  View view = ViewOf(ColourScene(), path);
  ASSERT_TRUE(SaveViewAs(view.file, view.image, view.info, settings, services) == false);  // no choice: cancelled
  view.file.imageModified = true;
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, settings, services));
  // The bytes of the good save, to be compared after the failed one.
  const std::vector<std::uint8_t> before = FileBytes(path.utf8_string());
  ASSERT_FALSE(before.empty());

  FullDiskWriter full;
  // The services keep only a pointer to the writer, so `full` has to stay alive for every save
  // that follows.
  services.writer = &full;
  // Changes a pixel so that a new file would differ from the old one. With unchanged pixels, a
  // replaced file could have the same bytes and the comparison below would prove nothing.
  view.image.Pixels()[5] ^= 0xFF;
  view.file.imageModified = true;
  EXPECT_FALSE(SaveView(view.file, view.image, view.info, settings, services));
  EXPECT_EQ(FileBytes(path.utf8_string()), before);
  EXPECT_TRUE(view.file.imageModified) << "the flags stay set after a failed write";
  ASSERT_EQ(services.failures.size(), 1u);
  // The text is a first line with the path, then CR LF, then the writer's error unchanged.
  EXPECT_EQ(services.failures[0], "Cannot save " + path + "\r\nNo space left on device");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "the half-written file is removed";
}

// A save killed while writing leaves its hidden temporary of the picture's size; the next
// save of that picture removes it, but not one another save is writing now (fresh or
// locked), nor the temporaries of other pictures.
TEST(SaveTest, ASaveRemovesTheStaleTemporariesOfItsPicture) {
  TempFolder folder;
  const auto dir = std::filesystem::path(folder.path());
  // Creates a file and sets its access and modification times back by ageSeconds. The times must
  // be set after fclose: the text is buffered, and writing it out at the close would set the
  // modification time to now again.
  const auto put = [&](const char* name, long ageSeconds) {
    const auto p = dir / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs("half a picture", f);
    std::fclose(f);
    const timespec when[2] = {{std::time(nullptr) - ageSeconds, 0}, {std::time(nullptr) - ageSeconds, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), when, 0), 0);
    return p;
  };
  // A temporary is named with a dot, the picture's stem, a six-character tag and the picture's
  // extension. The five files differ from a removable one in one respect each: age, lock, stem or
  // a trailing ".bak". Only the first should go. The ages of 5 and 3600 seconds lie on either side
  // of the limit for a stale file.
  const auto stale = put(".kept.a1B2c3.png", 3600);
  const auto fresh = put(".kept.Zz9yX8.png", 5);
  const auto locked = put(".kept.L0cked.png", 3600);
  const auto other = put(".other.a1B2c3.png", 3600);
  const auto notOurs = put(".kept.a1B2c3.png.bak", 3600);
  // A flock lock belongs to the open file description, not to the process. The save opens the file
  // anew, so it meets this lock as a foreign one although both run in the same process. The
  // descriptor must stay open until the save is done, since closing it releases the lock.
  const int lockFd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lockFd, 0);
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);

  ScriptedSaveServices services;
  const SaveSettings settings{.microscope = true};
  View view = ViewOf(ColourScene(), folder / "kept.png");
  view.file.imageModified = true;
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, settings, services));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh)) << "another save may be writing it";
  EXPECT_TRUE(std::filesystem::exists(locked)) << "its writer holds it";
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(notOurs));
  ::close(lockFd);
}

// A camera still (or a database copy) of a view without a file: a path without an
// extension gets the Quick Save type, or one that keeps the blob ("bmp" stays when
// "Auto"/"BMP" offers it); a path with one, or a view with a file, is written as given.
TEST(SaveTest, AStillOfAViewWithoutAFileGetsItsExtension) {
  struct Case {
    const char* quick;
    bool autoBmp;
    std::uint32_t blobSize;
    const char* name;
    WriteFlags flags;
    const char* written;
  };
  // With "jpg" as Quick Save type a blob of 100 bytes gives shot.jpg, but 70000 bytes exceed what
  // JPEG takes and give shot.tif. "bmp" without autoBmp cannot keep the blob, so the small one
  // goes to shot.jpg. The last two rows show that both flags matter: with hasFile set or still
  // cleared, "shot" stays without an extension.
  const Case cases[] = {
      {"png", false, 0, "shot", {.hasFile = false, .still = true}, "shot.png"},
      {"jpg", false, 100, "shot", {.hasFile = false, .still = true}, "shot.jpg"},
      {"jpg", false, 70000, "shot", {.hasFile = false, .still = true}, "shot.tif"},  // too large for JPEG
      {"bmp", false, 100, "shot", {.hasFile = false, .still = true}, "shot.jpg"},
      {"bmp", true, 100, "shot", {.hasFile = false, .still = true}, "shot.bmp"},
      {"png", false, 0, "shot.tif", {.hasFile = false, .still = true}, "shot.tif"},
      {"png", false, 0, "shot", {.hasFile = true, .still = true}, "shot"},
      {"png", false, 0, "shot", {.hasFile = false, .still = false}, "shot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quick) + " " + c.name + " blob " + std::to_string(c.blobSize));
    TempFolder folder;
    ScriptedSaveServices services;
    services.reminderAnswers.push_back(ReminderAnswer::Continue);
    const SaveSettings settings{.microscope = true, .quickSaveExtension = c.quick, .autoBmp = c.autoBmp};
    PackedDib image = ColourScene();
    image::ImageInfo info;
    std::vector<std::uint8_t> blob(c.blobSize, 0x42);
    // The options only point to the bytes, so `blob` must outlive WriteImageFile. An empty vector
    // is passed as a null pointer with size 0.
    info.options.blob = blob.empty() ? nullptr : blob.data();
    info.options.blobSize = c.blobSize;
    wxString written;
    // `written` receives the path after any extension was added. It is filled in for a failed
    // write as well, as the rows that stay "shot" show.
    const WriteResult result = WriteImageFile(folder / c.name, image, info, settings, services, c.flags, &written);
    EXPECT_EQ(written, folder / c.written);
    // A path that names no format cannot be written; every completed one is.
    EXPECT_EQ(ImageWritten(result), wxString(c.written).Contains("."));
    // The result and the disk must agree in both directions: a reported success leaves a file, and
    // a failure leaves none under that name.
    EXPECT_EQ(std::filesystem::exists(written.utf8_string()), ImageWritten(result));
  }
}

// The failure box of a still has no path ("ids_savefilefail3"); of any other write it
// names the file; both carry the writer's reason.
TEST(FailedSaveTest, AStillsFailureTextIsTheStillText) {
  TempFolder folder;
  ScriptedSaveServices services;
  FullDiskWriter full;
  services.writer = &full;
  const SaveSettings settings{.microscope = true, .quickSaveExtension = "png"};
  // Same writer, path and image in both rounds; only the still flag changes, so it alone accounts
  // for the different text.
  for (const bool still : {true, false}) {
    PackedDib image = ColourScene();
    image::ImageInfo info;
    services.failures.clear();
    const WriteResult result =
        WriteImageFile(folder / "shot.png", image, info, settings, services, {.hasFile = false, .still = still});
    EXPECT_EQ(result, WriteResult::Failed);
    ASSERT_EQ(services.failures.size(), 1u);
    EXPECT_EQ(services.failures[0], (still ? wxString("ids_savefilefail3") : "Cannot save " + (folder / "shot.png")) +
                                        "\r\nNo space left on device");
  }
  // A still view's Save As and Quick Save show it too.
  View view = ViewOf(ColourScene(), "");
  // The empty path given to ViewOf has already left hasFile false, so these flags mark the view as
  // a grabbed still that was never saved.
  view.file.stillGrab = true;
  view.file.captureFlag = true;
  view.file.imageModified = true;
  services.failures.clear();
  services.dialogChoices.push_back(SaveAsChoice{folder / "still", 0});
  EXPECT_FALSE(SaveViewAs(view.file, view.image, view.info, settings, services));
  services.quickSavePath = folder / "quick.png";
  EXPECT_FALSE(QuickSaveView(view.file, view.image, view.info, settings, services));
  // One message for each of the two saves: neither may fail silently or report twice.
  ASSERT_EQ(services.failures.size(), 2u);
  for (const wxString& text : services.failures) EXPECT_TRUE(text.StartsWith("ids_savefilefail3\r\n")) << text;
}

TEST(FailedSaveTest, AFolderThatTakesNoNewFileKeepsTheOldFile) {
  TempFolder folder;
  const wxString path = folder / "kept.png";
  ScriptedSaveServices services;
  const SaveSettings settings{.microscope = false};
  View view = ViewOf(ColourScene(), path);
  view.file.imageModified = true;
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, settings, services));
  const std::vector<std::uint8_t> before = FileBytes(path.utf8_string());
  // Mode 0555 forbids new entries in the folder, while the picture itself stays writable. A save
  // that fell back to overwriting the old file in place would succeed here and change its bytes,
  // which the checks below would catch.
  ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
  // Root may write whatever the mode says, so the failure cannot be provoked for such a user. The
  // mode is put back before the skip, because GTEST_SKIP leaves the function at once and the
  // folder could not be emptied otherwise.
  if (access(folder.path().c_str(), W_OK) == 0) {
    chmod(folder.path().c_str(), 0755);
    GTEST_SKIP() << "this user writes into read-only folders";
  }
  view.image.Pixels()[5] ^= 0xFF;
  view.file.imageModified = true;
  EXPECT_FALSE(SaveView(view.file, view.image, view.info, settings, services));
  // Restored before the checks, since a failed ASSERT would return and leave the folder read-only.
  chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(FileBytes(path.utf8_string()), before);
  EXPECT_TRUE(view.file.imageModified);
  ASSERT_EQ(services.failures.size(), 1u);
  // Only the beginning is compared; the reason after the line break is left open.
  EXPECT_TRUE(services.failures[0].StartsWith("Cannot save " + path + "\r\n")) << services.failures[0];
}

// A path under a plain file: no new file can be made there, for any user.
TEST(FailedSaveTest, APathWhoseFolderIsAFileFailsWithAMessage) {
  TempFolder folder;
  WriteBytes(folder.path() / "plain", {1, 2, 3});
  ScriptedSaveServices services;
  const wxString path = folder / "plain/picture.png";
  View view = ViewOf(ColourScene(), "0001");
  view.file.hasFile = false;
  services.dialogChoices.push_back(SaveAsChoice{path, 0});
  EXPECT_FALSE(SaveViewAs(view.file, view.image, view.info, SaveSettings{}, services));
  // The view takes over the chosen path only once the write has succeeded, so after a failure it
  // is still the untitled "0001".
  EXPECT_EQ(view.file.path, "0001");
  ASSERT_EQ(services.failures.size(), 1u);
  EXPECT_EQ(FileBytes(folder.path() / "plain"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(SaveTest, ReplacingKeepsTheFilesPermissions) {
  TempFolder folder;
  const wxString path = folder / "mode.png";
  ScriptedSaveServices services;
  View view = ViewOf(ColourScene(), path);
  // No modified flag is set on this view, yet SaveView must write the file: the chmod that follows
  // needs it to exist.
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, SaveSettings{}, services));
  // 0640 differs from what a new file would usually get: 0644 with a umask of 022, or 0600 from
  // mkstemp. The second save must therefore carry the mode over from the file it replaces.
  ASSERT_EQ(chmod(path.utf8_string().c_str(), 0640), 0);
  view.file.imageModified = true;
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, SaveSettings{}, services));
  struct stat st {};
  ASSERT_EQ(stat(path.utf8_string().c_str(), &st), 0);
  // The mask removes the file type and keeps the permission, setuid, setgid and sticky bits:
  // 0100640 for a regular file becomes 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SaveTest, UntitledSaveAsksThenTheViewWritesInPlace) {
  TempFolder folder;
  ScriptedSaveServices services;
  View view = ViewOf(ColourScene(), "0001");
  view.file.hasFile = false;
  view.file.imageModified = true;
  const wxString path = folder / "named.tif";
  services.dialogChoices.push_back(SaveAsChoice{path, 0});
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, SaveSettings{}, services));
  EXPECT_EQ(view.file.path, path);
  EXPECT_TRUE(view.file.hasFile);
  EXPECT_EQ(WindowTitle(view.file, false), "named.tif");
  EXPECT_EQ(services.recent, std::vector<wxString>{path});
  ASSERT_EQ(services.dialogRequests.size(), 1u);
  // The dialog proposes the untitled view's title as the file name.
  EXPECT_EQ(services.dialogRequests[0].initialName, "0001");
  // Saved again: no dialog.
  view.file.imageModified = true;
  ASSERT_TRUE(SaveView(view.file, view.image, view.info, SaveSettings{}, services));
  EXPECT_EQ(services.dialogRequests.size(), 1u);
}

TEST(SaveTest, SaveAsOfAFiledViewMovesTheViewToTheNewFile) {
  TempFolder folder;
  ScriptedSaveServices services;
  const wxString original = folder / "original.png";
  // original.png is only a path in the view and was never written. Its absence at the end shows
  // that Save As wrote to the new name alone.
  View view = ViewOf(ColourScene(), original);
  view.file.imageModified = true;
  services.dialogChoices.push_back(SaveAsChoice{folder / "copy.png", 0});
  ASSERT_TRUE(SaveViewAs(view.file, view.image, view.info, SaveSettings{}, services));
  EXPECT_EQ(view.file.path, folder / "copy.png");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "copy.png"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "original.png"));
  EXPECT_FALSE(view.file.imageModified);
}

// A measured image saved as JPEG with a blob over the JPEG limit: the reminder decides.
TEST(SaveTest, TheReminderReselectsCancelsOrWritesWithoutMeasurements) {
  TempFolder folder;
  const SaveSettings settings{.microscope = true, .remindSaveNotSft = true};
  // `dialogs` counts how often the Save As dialog appears. Reselect opens it again, so {Reselect,
  // Continue} goes dialog, reminder, dialog, reminder, write, and gives 2.
  struct Case {
    std::vector<ReminderAnswer> answers;
    bool written;
    int dialogs;
  };
  const Case cases[] = {
      {{ReminderAnswer::Cancel}, false, 1},
      {{ReminderAnswer::Continue}, true, 1},
      {{ReminderAnswer::Reselect, ReminderAnswer::Continue}, true, 2},
  };
  for (const Case& c : cases) {
    ScriptedSaveServices services;
    View view = ViewOf(ColourScene(), "0001");
    view.file.hasFile = false;
    view.file.blob = SampleBlob(70'000);
    view.file.measurementsModified = true;
    // Each reminder follows one dialog, so one choice is queued for each answer. With fewer, the
    // reselected dialog would count as cancelled.
    for (std::size_t i = 0; i < c.answers.size(); ++i) services.dialogChoices.push_back(SaveAsChoice{folder / "big.jpg", 0});
    services.reminderAnswers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(SaveViewAs(view.file, view.image, view.info, settings, services), c.written);
    EXPECT_EQ(static_cast<int>(services.dialogRequests.size()), c.dialogs);
    EXPECT_EQ(std::filesystem::exists(folder.path() / "big.jpg"), c.written);
    // Holds even where the file was written: Continue saves the pixels only, so the measurements
    // remain unsaved.
    EXPECT_TRUE(view.file.measurementsModified);
    if (c.written) {
      EXPECT_TRUE(Reopen(folder / "big.jpg").blob.empty());
    }
    // The folder is shared by the cases, and a leftover file would spoil the next existence check.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(folder.path() / "big.jpg");
  }
}

TEST(SaveTest, TheDialogStartsWithAnExtensionThatKeepsTheBlob) {
  ScriptedSaveServices services;
  View view = ViewOf(ColourScene(), "/data/shot.bmp");
  view.file.blob = SampleBlob();
  const SaveSettings settings{.microscope = true, .quickSaveExtension = "tif"};
  // No choice is queued, so the dialog is cancelled and nothing is written to "/data". The request
  // is recorded all the same, and its proposals are what this test is about: BMP cannot hold the
  // blob, so shot.bmp is offered as shot.tif.
  EXPECT_FALSE(SaveViewAs(view.file, view.image, view.info, settings, services));
  ASSERT_EQ(services.dialogRequests.size(), 1u);
  EXPECT_EQ(services.dialogRequests[0].initialName, "shot.tif");
  EXPECT_EQ(services.dialogRequests[0].defaultExtension, "tif");
  EXPECT_EQ(services.dialogRequests[0].blobSize, SampleBlob().size());
  EXPECT_EQ(services.dialogRequests[0].initialFolder, "/data");
}

// The extension that keeps a blob: the remembered Save As type or the Quick Save type,
// then the Quick Save type, then the edition's fallback, which for a blob too large for
// JPEG must still keep it.
TEST(SaveTest, TheDefaultLayerExtensionKeepsTheBlob) {
  struct Case {
    const char* what;
    bool microscope;
    const char* quick;
    const char* remembered;
    // If false, the remembered type is passed over even when it could keep the blob: with "png"
    // remembered and "tif" for Quick Save the answer is ".tif".
    bool fromSettings;
    std::uint32_t size;
    const char* expected;
  } cases[] = {
      {"remembered type", true, "tif", "png", true, 1000, ".png"},
      {"Quick Save type when not from the settings", true, "tif", "png", false, 1000, ".tif"},
      {"remembered type that drops blobs", true, "tif", "bmp", true, 1000, ".tif"},
      {"remembered JPEG, blob too large", true, "png", "jpg", true, 70'000, ".png"},
      {"TFT keeps blobs", true, "tft", "", false, 70'000, ".tft"},
      {"nothing usable, small blob", true, "bmp", "webp", true, 1000, ".jpg"},
      {"nothing usable, blob too large for JPEG", true, "bmp", "", true, 70'000, ".tif"},
      {"astronomy fallback", false, "bmp", "", true, 1000, ".png"},
  };
  const ScriptedSaveServices services;
  const settings::ImageFormatLibrary& formats = services.Formats();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SaveSettings s{.microscope = c.microscope, .quickSaveExtension = c.quick, .rememberedExtension = c.remembered};
    // The result carries a leading dot, while the settings hold their extensions without one. For
    // 70,000 bytes with "jpg" remembered and "png" for Quick Save, JPEG is rejected for its size
    // and ".png" is returned.
    EXPECT_EQ(DefaultLayerExtension(formats, s, c.size, c.fromSettings), c.expected);
  }
}

TEST(SaveTest, AstronomySaveAsStartsFitsPathsEmpty) {
  ScriptedSaveServices services;
  // The upper-case extension checks that FITS is recognised regardless of case. The dialog is
  // again cancelled, so the path need not exist.
  View view = ViewOf(ColourScene(), "/sky/m31.FITS");
  EXPECT_FALSE(SaveViewAs(view.file, view.image, view.info, SaveSettings{.microscope = false}, services));
  ASSERT_EQ(services.dialogRequests.size(), 1u);
  EXPECT_EQ(services.dialogRequests[0].initialName, "");
}

TEST(QuickSaveTest, MeasuredJpegInPlaceOrANewFileAboveTheLimit) {
  TempFolder folder;
  const SaveSettings settings{.microscope = true};
  for (const std::size_t blobBody : {std::size_t{1000}, std::size_t{66'000}}) {
    ScriptedSaveServices services;
    const wxString path = folder / "measured.jpg";
    View view = ViewOf(ColourScene(), path);
    view.file.blob = SampleBlob(blobBody);
    view.file.measurementsModified = true;
    view.file.openedFromFile = false;
    // Set in both rounds, though only the blob that is too large should lead to it.
    services.quickSavePath = folder / "quick.tif";
    ASSERT_TRUE(QuickSaveView(view.file, view.image, view.info, settings, services));
    // The bound is 65,000 - 36 = 64,964. A body of 1000 is below it, so measured.jpg is written in
    // place; 66,000 is above it, so the picture goes to quick.tif. Exactly one of the two files
    // may exist after each round.
    const bool fits = blobBody < 65'000 - 36;
    EXPECT_EQ(std::filesystem::exists(folder.path() / "measured.jpg"), fits);
    EXPECT_EQ(std::filesystem::exists(folder.path() / "quick.tif"), !fits);
    EXPECT_EQ(view.file.path, path) << "a view with a file keeps its path";
    std::filesystem::remove(folder.path() / "measured.jpg");
    std::filesystem::remove(folder.path() / "quick.tif");
  }
}

TEST(QuickSaveTest, AnUnusableFolderShowsTheMessageAndWritesNothing) {
  ScriptedSaveServices services;
  View view = ViewOf(ColourScene(), "0003");
  view.file.hasFile = false;
  view.file.imageModified = true;
  services.quickSavePath.reset();
  EXPECT_FALSE(QuickSaveView(view.file, view.image, view.info, SaveSettings{}, services));
  // The message stands alone, without a line break and reason, because no writer was run that
  // could have given one.
  EXPECT_EQ(services.failures, std::vector<wxString>{"ids_savefilefail3"});
  EXPECT_TRUE(view.file.imageModified);
}

TEST(QuickSaveTest, EnableRule) {
  image::QuesselFormats formats;
  ViewFile file;
  EXPECT_FALSE(CanQuickSave(file, false, false, formats));
  EXPECT_FALSE(CanQuickSave(file, true, false, formats)) << "nothing modified";
  file.imageModified = true;
  EXPECT_TRUE(CanQuickSave(file, true, true, formats));
  file.path = "/a/b.bmp";
  file.hasFile = true;
  file.blob = SampleBlob();
  file.layerCount = 1;
  // Refused although imageModified is still set: a changed image does not outweigh measurements
  // that the format would lose.
  EXPECT_FALSE(CanQuickSave(file, true, false, formats)) << "BMP drops the measurements of a set with layers";
  EXPECT_TRUE(CanQuickSave(file, true, true, formats)) << "the astronomy edition saves no measurements";
}

TEST(QuickSaveTest, RenamedNamesGetTheirExtensionOnce) {
  struct Case {
    const char* folder;
    const char* name;
    const char* extension;
    const char* expected;
  };
  // The extension may come with or without its dot. "a." gets no second dot, "/q/" no second
  // slash, and "a.TIF" counts as already having ".tif" and keeps its case. In "a.b" the part after
  // the dot is a different extension, so ".tif" is added.
  const Case cases[] = {
      {"/q", "a.b", ".tif", "/q/a.b.tif"}, {"/q", "a.", ".tif", "/q/a.tif"},  {"/q/", "a", "tif", "/q/a.tif"},
      {"/q", "a.TIF", ".tif", "/q/a.TIF"}, {"/q", "a", "", "/q/a"},           {"/q", "a.tif", "tif", "/q/a.tif"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinQuickSaveName(c.folder, c.name, c.extension), c.expected) << c.name;
}

}  // namespace
}  // namespace view_save_test
}  // namespace lumavist::viewfile

namespace lumavist::viewfile {
namespace view_save_test {
namespace {

using namespace viewfile_test;

TEST(BatchSaveTest, AFormatThatKeepsTheBlobIsWrittenInPlace) {
  TempFolder folder;
  ScriptedSaveServices services;
  const wxString path = folder / "measured.jpg";
  ViewFile file;
  file.path = path;
  file.hasFile = true;
  file.imageModified = true;
  file.measurementsModified = true;
  file.blob = SampleBlob(1000);
  PackedDib image = ColourScene();
  image::ImageInfo info;
  // The Quick Save type is "tif", yet the JPEG is kept, because a blob of 1000 bytes fits into it.
  // The setting matters only when the file's own format cannot hold the blob.
  ASSERT_TRUE(SaveViewImageForBatch(file, image, info, SaveSettings{.microscope = true, .quickSaveExtension = "tif"}, services));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "measured.jpg"));
  EXPECT_FALSE(file.imageModified);
  EXPECT_FALSE(file.measurementsModified);
  EXPECT_TRUE(services.dialogRequests.empty()) << "no dialog in a batch";
  EXPECT_TRUE(services.replaceQuestions.empty());
  EXPECT_EQ(Reopen(path).blob, SampleBlob(1000));
}

TEST(BatchSaveTest, ABlobTooLargeForJpegChangesTheExtensionAndAsksBeforeReplacing) {
  TempFolder folder;
  const wxString path = folder / "measured.jpg";
  const wxString changed = folder / "measured.tif";
  for (const bool existing : {false, true}) {
    for (const bool yes : {false, true}) {
      // Without an existing file no question is asked, so the answer cannot matter and one of the
      // two rounds is enough. Three of the four combinations run.
      if (!existing && yes) continue;
      SCOPED_TRACE(::testing::Message() << "existing " << existing << ", answer " << yes);
      // Every round starts without the target; the next line puts back a three-byte file where the
      // round needs one.
      std::filesystem::remove(folder.path() / "measured.tif");
      if (existing) WriteBytes(folder.path() / "measured.tif", {1, 2, 3});
      ScriptedSaveServices services;
      services.replaceAnswers = {yes};
      ViewFile file;
      file.path = path;
      file.hasFile = true;
      file.imageModified = true;
      file.blob = SampleBlob(70'000);
      PackedDib image = ColourScene();
      image::ImageInfo info;
      const bool written = SaveViewImageForBatch(file, image, info, SaveSettings{.microscope = true, .quickSaveExtension = "tif"}, services);
      // The question must name the changed path, the file that would really be replaced, and not
      // the view's own JPEG.
      EXPECT_EQ(services.replaceQuestions, existing ? std::vector<wxString>{changed} : std::vector<wxString>{});
      EXPECT_EQ(written, !existing || yes);
      EXPECT_EQ(file.path, path) << "the view keeps its own path";
      EXPECT_FALSE(std::filesystem::exists(folder.path() / "measured.jpg"));
      // The changed extension keeps the measurements, so there is nothing to remind the user of.
      EXPECT_EQ(services.reminders, 0);
      if (written) {
        const OpenedImage back = Reopen(changed);
        ASSERT_TRUE(back.ok) << back.failureText;
        EXPECT_EQ(Rows(back.image), Rows(ColourScene()));
        EXPECT_EQ(back.blob, SampleBlob(70'000));
        // Cleared although the picture went to another name than the view's path.
        EXPECT_FALSE(file.imageModified);
      } else {
        // A refusal must leave the existing file exactly as it was and the view still marked as
        // modified.
        EXPECT_EQ(FileBytes(folder.path() / "measured.tif"), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_TRUE(file.imageModified);
      }
    }
  }
}

}  // namespace
}  // namespace view_save_test
}  // namespace lumavist::viewfile
