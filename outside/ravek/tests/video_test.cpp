// Video files through the engine: a small video made here with FFmpeg's encoder plays,
// seeks in 100-ns units, steps, changes speed (and the engine's frame-rate value), pauses
// and ends; missing, damaged and
// foreign files, and a stream nobody serves, fail with their own results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine_fixture.h"
#include "record/record_file.h"
#include "testsupport/temp_dir.h"
#include "video_maker.h"

namespace ravek::testing {
namespace {

constexpr std::int64_t kFrame = 400'000;  // 25 frames a second in 100-ns units

class VideoTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    VideoSpec spec;  // 50 frames of 64 x 48, a key frame every 10
    std::string error;
    path_ = (dir_ / "grey.avi").string();
    ASSERT_TRUE(MakeVideo(path_, spec, &error)) << error;
  }
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    EngineTest::TearDown();
  }
  RavekCapture* OpenFile(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    return ravek_file(frame_, view_, -1, wide.c_str());
  }
  // The frame index the shown picture stands for (from its grey level).
  int ShownFrame() {
    std::vector<std::uint8_t> dib(40 + 64 * 3 * 48);
    RavekGrabInfo info{};
    if (!ravek_grab(capture_, dib.data(), &info, 64 * 3 * 48, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0)) return -1;
    // Green of a middle pixel, back from full range to the video's limited-range luma.
    const int green = dib[40 + 64 * 3 * 24 + 96 + 1];
    return FrameOfLevel(static_cast<int>(std::lround(green * 219.0 / 255.0 + 16)));
  }

  testsupport::TempDir dir_{"ravek-video"};
  std::string path_;
  RavekCapture* capture_ = nullptr;
};

TEST_F(VideoTest, PlaysToTheEndAtItsPaceAndRestartsFromThere) {
  capture_ = OpenFile(path_);
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(0, ravek_get_seek(capture_));  // nothing known before the start
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  EXPECT_EQ(50 * kFrame, ravek_get_seek(capture_));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(64, w);
  EXPECT_EQ(48, h);
  ASSERT_TRUE(ravek_put_speed(capture_, 3) == S_OK);  // eight times as fast: 250 ms
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return ravek_get_state(capture_) == RAVEK_STATE_FILE_ENDED; }));
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_EQ(50u, NewFrames());
  EXPECT_EQ(50, Hook().calls.load());
  EXPECT_EQ(49 * kFrame, ravek_get_pos(capture_));
  EXPECT_EQ(49, ShownFrame());
  const auto ended = ViewMessages(kMsgCameraEvent);
  ASSERT_EQ(1u, ended.size());
  EXPECT_EQ(static_cast<WPARAM>(-1), ended[0].wParam);
  EXPECT_EQ(0, ended[0].lParam);
  // State 3 resumes like a frozen file: from the start.
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_RUNNING));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 55; }));
  EXPECT_LT(ravek_get_pos(capture_), 49 * kFrame);
}

// The engine's frame-rate value paces every file in percent of its own rate, and a new
// value takes hold while a file plays.
TEST_F(VideoTest, TheEnginesFrameRateValuePacesFiles) {
  EXPECT_EQ(100u, ravek_get_framerate());
  EXPECT_EQ(E_INVALIDARG, ravek_set_framerate(0));
  EXPECT_EQ(E_INVALIDARG, ravek_set_framerate(10001));
  EXPECT_EQ(100u, ravek_get_framerate());
  capture_ = OpenFile(path_);
  ASSERT_NE(nullptr, capture_);
  // A tenth of the pace: a frame every 400 ms.
  ASSERT_EQ(S_OK, ravek_set_framerate(10));
  EXPECT_EQ(10u, ravek_get_framerate());
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 1; }));
  const auto slow = std::chrono::steady_clock::now();
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_LE(NewFrames(), 3u) << "the file played at its own pace";
  // Eight times the pace: the rest of the two-second file in about a quarter of a second.
  ASSERT_EQ(S_OK, ravek_set_framerate(800));
  const auto fast = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return ravek_get_state(capture_) == RAVEK_STATE_FILE_ENDED; }));
  EXPECT_LT(std::chrono::steady_clock::now() - fast, std::chrono::milliseconds(1500));
  EXPECT_GE(std::chrono::steady_clock::now() - slow, std::chrono::milliseconds(200));
  EXPECT_EQ(50u, NewFrames());
  ASSERT_EQ(S_OK, ravek_set_framerate(100));
}

TEST_F(VideoTest, SeeksInHundredNanosecondUnitsStepsAndPauses) {
  capture_ = OpenFile(path_);
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  EXPECT_EQ(RAVEK_STATE_FROZEN, ravek_get_state(capture_));
  // Frame 27 lies between key frames 20 and 30; a time inside a frame shows that frame.
  const struct {
    std::int64_t at;
    int frame;
  } table[] = {{27 * kFrame, 27}, {27 * kFrame + kFrame / 2, 27}, {0, 0}, {13 * kFrame - 1, 12}, {49 * kFrame, 49}};
  for (const auto& row : table) {
    ASSERT_EQ(S_OK, ravek_put_pos(capture_, row.at)) << row.at;
    EXPECT_EQ(row.frame * kFrame, ravek_get_pos(capture_)) << row.at;
    EXPECT_EQ(row.frame, ShownFrame()) << row.at;
  }
  ASSERT_EQ(S_OK, ravek_put_pos(capture_, 10 * kFrame));
  const auto shown = NewFrames();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(S_OK, ravek_step(capture_));
    EXPECT_EQ((10 + i) * kFrame, ravek_get_pos(capture_));
    EXPECT_EQ(10 + i, ShownFrame());
  }
  EXPECT_EQ(RAVEK_STATE_FROZEN, ravek_update_state(capture_, 2));
  EXPECT_TRUE(PumpUntil([&] { return NewFrames() == shown + 3; }));
  // Paused: nothing moves.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(13 * kFrame, ravek_get_pos(capture_));
  EXPECT_EQ(shown + 3, NewFrames());

  // A step from playing pauses there.
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_RUNNING));
  ASSERT_EQ(S_OK, ravek_step(capture_));
  EXPECT_EQ(RAVEK_STATE_FROZEN, ravek_update_state(capture_, 2));
  const std::int64_t at = ravek_get_pos(capture_);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(at, ravek_get_pos(capture_));
}

TEST_F(VideoTest, SpeedStaysWithinItsLimitsAndSetsThePace) {
  capture_ = OpenFile(path_);
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  EXPECT_EQ(0, ravek_get_speed(capture_));
  EXPECT_EQ(E_INVALIDARG, ravek_put_speed(capture_, 5));
  EXPECT_EQ(E_INVALIDARG, ravek_put_speed(capture_, -5));
  ASSERT_EQ(S_OK, ravek_put_speed(capture_, -2));  // a quarter: 10 ms a frame become 160
  EXPECT_EQ(-2, ravek_get_speed(capture_));
  ASSERT_EQ(S_OK, ravek_put_pos(capture_, 0));
  const std::size_t before = NewFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::size_t slow = NewFrames() - before;
  EXPECT_LE(slow, 5u);  // about 2.5 frames at a quarter speed, 10 at normal

  // Frame-rate control on: the hook paces the file, so every frame comes at once.
  ASSERT_EQ(S_OK, ravek_control_framerate(capture_, 1));
  ASSERT_TRUE(PumpUntil([&] { return ravek_get_state(capture_) == RAVEK_STATE_FILE_ENDED; },
                        std::chrono::milliseconds(3000)));
  EXPECT_EQ(static_cast<std::size_t>(Hook().calls.load()), NewFrames());
}

TEST_F(VideoTest, MissingDamagedAndForeignFilesFailWithTheirResults) {
  testsupport::WriteFile(dir_ / "notes.avi", "this is not a video at all, only some words in a file\n");
  const std::string whole = testsupport::ReadFile(path_);
  testsupport::WriteFile(dir_ / "cut.avi", std::string_view(whole).substr(0, 300));  // a header and nothing else
  std::string damaged = whole;
  for (std::size_t i = 64; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  testsupport::WriteFile(dir_ / "damaged.avi", damaged);

  // Files that are there but may not be read: refused as such, not as missing.
  const bool root = ::geteuid() == 0;  // root reads every file
  testsupport::WriteFile(dir_ / "locked.avi", whole);
  std::filesystem::permissions(dir_ / "locked.avi", std::filesystem::perms::none);
  testsupport::WriteFile(dir_ / "closed" / "inside.avi", whole);
  std::filesystem::permissions(dir_ / "closed", std::filesystem::perms::none);

  struct Row {
    std::string path;
    HRESULT start;
  };
  std::vector<Row> table = {
      {(dir_ / "missing.avi").string(), RAVEK_E_FILE_NOT_FOUND},
      {dir_.path().string(), RAVEK_E_FILE_NOT_FOUND},  // a folder is no file
      {(dir_ / "notes.avi").string(), RAVEK_E_UNKNOWN_FILE_TYPE},
  };
  if (!root) {
    table.push_back({(dir_ / "locked.avi").string(), E_ACCESSDENIED});
    table.push_back({(dir_ / "closed" / "inside.avi").string(), E_ACCESSDENIED});
  }
  for (const auto& row : table) {
    RavekCapture* c = OpenFile(row.path);
    ASSERT_NE(nullptr, c) << row.path;  // whether a file reads is found at the start
    EXPECT_EQ(row.start, ravek_start(c, 4, 3, 0)) << row.path;
    EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(c));
    ravek_free(c);
  }
  std::filesystem::permissions(dir_ / "closed", std::filesystem::perms::owner_all);
  // A cut or scrambled header is a format error, one of those the program reports as such.
  for (const char* name : {"cut.avi", "damaged.avi"}) {
    RavekCapture* c = OpenFile((dir_ / name).string());
    const HRESULT hr = ravek_start(c, 4, 3, 0);
    EXPECT_TRUE(hr == RAVEK_E_INVALID_FILE_FORMAT || hr == RAVEK_E_UNKNOWN_FILE_TYPE || hr == RAVEK_E_UNSUPPORTED_STREAM)
        << name << " 0x" << std::hex << hr;
    ravek_free(c);
  }
  // Damaged pictures behind a sound header play as far as they decode and end; no crash.
  std::string pictures = whole;
  for (std::size_t i = 4096; i < pictures.size(); i += 5) pictures[i] = static_cast<char>(pictures[i] ^ 0xA5);
  testsupport::WriteFile(dir_ / "pictures.avi", pictures);
  RavekCapture* c = OpenFile((dir_ / "pictures.avi").string());
  const HRESULT hr = ravek_start(c, 4, 3, 0);
  if (SUCCEEDED(hr)) {
    EXPECT_TRUE(PumpUntil([&] { return ravek_get_state(c) == RAVEK_STATE_FILE_ENDED; }, std::chrono::milliseconds(5000)));
  } else {
    EXPECT_TRUE(hr == RAVEK_E_INVALID_FILE_FORMAT || hr == RAVEK_E_UNKNOWN_FILE_TYPE) << std::hex << hr;
  }
  ravek_free(c);
  EXPECT_EQ(nullptr, ravek_file(frame_, view_, -1, nullptr));
}

// An MP4 recording killed before its first fragment names no picture: the start says the
// file is empty, not a black video of no frames.
TEST_F(VideoTest, AVideoThatHoldsNoPictureIsSaidToBeEmpty) {
  HRESULT result = E_FAIL;
  const auto killed = dir_ / "killed.mp4";
  auto file = record::CreateVideo(dir_ / "recording.mp4", record::VideoKind::Mp4, 64, 48, 25, 90, false, &result);
  ASSERT_TRUE(file) << std::hex << result;
  std::filesystem::copy_file(dir_ / "recording.mp4", killed);  // as a kill leaves it
  ASSERT_EQ(S_OK, file->Close());
  for (const auto& path : {killed, dir_ / "recording.mp4"}) {
    RavekCapture* c = OpenFile(path.string());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(RAVEK_E_EMPTY_FILE, ravek_start(c, 4, 3, 0)) << path;
    EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(c));
    ravek_free(c);
  }
  // One picture is enough to play.
  file = record::CreateVideo(dir_ / "one.mp4", record::VideoKind::Mp4, 64, 48, 25, 90, false, &result);
  ASSERT_TRUE(file);
  Plane picture(PixelKind::Bgr24, 64, 48);
  ASSERT_EQ(S_OK, file->Write(picture, 0));
  ASSERT_EQ(S_OK, file->Close());
  RavekCapture* c = OpenFile((dir_ / "one.mp4").string());
  EXPECT_EQ(S_OK, ravek_start(c, 4, 3, 0));
  EXPECT_TRUE(PumpUntil([&] { return ravek_get_state(c) == RAVEK_STATE_FILE_ENDED; }, std::chrono::milliseconds(10000)));
  ravek_free(c);
}

TEST_F(VideoTest, AStreamNobodyServesIsUnreachable) {
  const RavekDeviceEntry stream{u"tcp://127.0.0.1:1", u"stream", RAVEK_KIND_NETWORK_STREAM, 0, {nullptr}};
  capture_ = ravek_device(frame_, view_, -1, &stream);
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(RAVEK_E_UNREACHABLE, ravek_start(capture_, 4, 3, 0));
  EXPECT_EQ(0, ravek_get_seek(capture_));
  EXPECT_EQ(E_NOTIMPL, ravek_put_pos(capture_, 0));
}

}  // namespace
}  // namespace ravek::testing
