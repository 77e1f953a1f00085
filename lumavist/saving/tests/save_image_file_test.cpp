// The common image write: the wait-cursor threshold, the capture time kept only with the
// metadata's "timestamp" field on, the grey switch cleared by "CaptureMono" 0, and the
// file read back.
#include "saving/save_image_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "saving/save_job.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

// Each saving test builds a small picture in memory, passes it to SaveImageFile or ExecuteSaveJob
// together with an environment or context, and judges the return value, the options, the cursor
// calls or the file on disk. SaveImageFile returns 0 for failure and non-zero for success. The
// save alters the options it is given, so they are set afresh before a call and read after it. The
// two routes, direct and by job, are held to the same expectations.
image::PackedDib Picture(std::int32_t width, std::int32_t height) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(h);
  for (std::int32_t x = 0; x < width; ++x) {  // the first stored row: channels that differ
    // Three bytes a pixel in stored order; if the outer channels were swapped on the way to disk
    // and back, the first byte would read 160 instead of 10.
    dib.Pixels()[3 * x] = 10;
    dib.Pixels()[3 * x + 1] = 80;
    dib.Pixels()[3 * x + 2] = 160;
  }
  return dib;
}

TEST(SaveImageFile, WaitCursorAboveFiveMebipixels) {
  EXPECT_EQ(kWaitCursorPixels, 5242880);
  EXPECT_FALSE(NeedsWaitCursor(2048, 2560));  // exactly the limit
  // One row more gives 2048 * 2561 = 5244928, which is 2048 pixels above the limit; the comparison
  // is a strict "greater than".
  EXPECT_TRUE(NeedsWaitCursor(2048, 2561));
  EXPECT_TRUE(NeedsWaitCursor(2048, -2561));  // a top-down image counts by its size
  EXPECT_FALSE(NeedsWaitCursor(2048, -2560));
  // A width of 0 makes the product 0, however large the height.
  EXPECT_FALSE(NeedsWaitCursor(0, 100000000));
}

TEST(SaveImageFile, OptionsFollowTheMetadataAndTheGreySetting) {
  testsupport::TempDir folder("save-image-file");
  capture::MetadataModel metadata(true);
  metadata.BuildFields();
  struct Row {
    const char* what;
    bool haveMetadata, timestampOn, captureMono;
    std::uint64_t timeAfter;
    std::uint8_t monoAfter;
  };
  const Row rows[] = {
      {"no metadata: no capture time", false, false, true, 0, 1},
      {"timestamp field off: no capture time", true, false, true, 0, 1},
      {"timestamp field on: the time stays", true, true, true, 1234567, 1},
      {"CaptureMono 0 clears the grey switch", true, true, false, 1234567, 0},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share one metadata model, so each sets the switch again and does not depend on the
    // row before it.
    if (capture::MetadataField* f = metadata.FindFieldForEdit("timestamp")) f->enabled = r.timestampOn;
    SaveImageEnvironment env;
    env.metadata = r.haveMetadata ? &metadata : nullptr;
    env.captureMono = r.captureMono;
    // Fresh options for each row, because the save may zero the time or the grey switch; left-over
    // values would spoil the next row.
    QuesselOptions options{};
    options.timeStamp = 1234567;
    options.keepMono = 1;
    const std::filesystem::path file = folder / ("f" + std::to_string(n++) + ".png");
    EXPECT_NE(SaveImageFile(file, Picture(5, 3), &options, false, env), 0);
    // Packed fields: compared through copies, never bound to references.
    const auto timeStamp = options.timeStamp;
    const auto keepMono = options.keepMono;
    EXPECT_EQ(timeStamp, r.timeAfter);
    EXPECT_EQ(keepMono, r.monoAfter);
    QuesselOptions read{};
    void* block = Quessel_Open(file.c_str(), &read);
    ASSERT_NE(block, nullptr);
    // The block is copied before Quessel_Free releases it, so the checks below read memory the
    // test owns.
    image::PackedDib back = image::PackedDib::CopyOf(block, Quessel_BlockSize(block));
    Quessel_Free(block);
    EXPECT_EQ(back.Header().biWidth, 5);
    EXPECT_EQ(back.Pixels()[0], 10);
    EXPECT_EQ(back.Pixels()[1], 80);
    EXPECT_EQ(back.Pixels()[2], 160);
  }
}

TEST(SaveImageFile, NoImageWritesNothingAndTheCursorFollowsTheSwitch) {
  testsupport::TempDir folder("save-image-file");
  std::vector<bool> cursor;
  SaveImageEnvironment env;
  // Records every call in order, so {true, false} proves one switch on followed by one switch off.
  env.waitCursor = [&](bool on) { cursor.push_back(on); };
  EXPECT_EQ(SaveImageFile(folder / "none.png", image::PackedDib(), nullptr, true, env), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "none.png"));
  EXPECT_TRUE(cursor.empty());
  EXPECT_NE(SaveImageFile(folder / "small.png", Picture(4, 4), nullptr, true, env), 0);
  EXPECT_TRUE(cursor.empty()) << "a small image shows no wait cursor";
  // 2048 x 2561 is the smallest height over the limit at this width, so the false argument alone
  // keeps the cursor away here.
  EXPECT_NE(SaveImageFile(folder / "big.bmp", Picture(2048, 2561), nullptr, false, env), 0);
  EXPECT_TRUE(cursor.empty()) << "without the switch no cursor";
  EXPECT_NE(SaveImageFile(folder / "big2.bmp", Picture(2048, 2561), nullptr, true, env), 0);
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
  // A failed write ends the cursor too.
  cursor.clear();
  // The folder "missing" does not exist, so the write fails after the picture has already passed
  // the size threshold.
  EXPECT_EQ(SaveImageFile(folder / "missing" / "big.bmp", Picture(2048, 2561), nullptr, true, env), 0);
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

// Queued captures are written by the same rule: the capture time survives only with the
// metadata's "timestamp" field on, and the grey switch follows "CaptureMono".
TEST(SaveImageFile, QueuedCapturesFollowTheSameRule) {
  testsupport::TempDir folder("save-job-rule");
  capture::MetadataModel metadata(true);
  metadata.BuildFields();
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "timestamp on" : "timestamp off");
    if (capture::MetadataField* f = metadata.FindFieldForEdit("timestamp")) f->enabled = on;
    SaveJobContext context;
    context.library.metadata = &metadata;
    // Off in both passes, so keepMono goes from 1 to 0 whatever the timestamp field says.
    context.library.captureMono = false;
    SaveJobData job;
    job.picture = Picture(6, 2);
    // The time is set in the job's metadata but checked in its options: running the job carries it
    // over, or leaves 0 there when the field is off.
    job.metadata.timeStamp = 987654321;
    job.options.keepMono = 1;
    job.path = folder / (on ? "on.png" : "off.png");
    ASSERT_TRUE(ExecuteSaveJob(job, context));
    EXPECT_TRUE(std::filesystem::exists(job.path));
    const auto timeStamp = job.options.timeStamp;
    const auto keepMono = job.options.keepMono;
    EXPECT_EQ(timeStamp, on ? 987654321u : 0u);
    EXPECT_EQ(keepMono, 0);
  }
}

}  // namespace
}  // namespace lumavist::saving
