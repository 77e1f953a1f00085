// Recordings cut off: a recording process killed mid-way (SIGKILL) and one that runs into
// a file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) leave SER and MP4 files that the
// program's readers (the SER view's reader, the engine's video files) and FFmpeg open with
// every whole picture, each one the picture that was recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "engine_fixture.h"
#include "image/ser_file.h"
#include "record/recorder.h"
#include "testsupport/temp_dir.h"

extern char** environ;

namespace lumavist::capture {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 96, kH = 64;
constexpr std::int32_t kRate = 25;  // of the files: a fragment every 25 pictures
constexpr char kChildPathVariable[] = "CUT_RECORDING_PATH";
constexpr char kChildLimitVariable[] = "CUT_RECORDING_SIZE_LIMIT";
constexpr int kChildEndedDiskFull = 3, kChildEndedOtherwise = 4;

// Picture i: grey level Level(i) everywhere, with a grain on top that moves from picture to
// picture so the pictures do not compress to nothing. The grain averages out, so a decoded
// picture's mean is close to its level.
int Level(std::uint64_t i) { return 40 + static_cast<int>((i * 7) % 176); }
int Grain(std::uint64_t i, int x, int y, int c) {
  return static_cast<int>((static_cast<std::uint64_t>(x) * 73 + static_cast<std::uint64_t>(y) * 151 +
                           static_cast<std::uint64_t>(c) * 47 + i * 29) %
                          41) -
         20;
}
std::uint8_t Sample(std::uint64_t i, int x, int y, int c) {
  return static_cast<std::uint8_t>(std::clamp(Level(i) + Grain(i, x, y, c), 0, 255));
}

ravek::FramePtr Picture(std::uint64_t i) {
  auto frame = std::make_shared<ravek::Frame>();
  frame->picture = ravek::Plane(ravek::PixelKind::Bgr24, kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) frame->picture.Row(y)[3 * x + c] = Sample(i, x, y, c);
  frame->timestampUs = i * 1'000'000u / kRate;
  frame->seq = static_cast<std::uint32_t>(i);
  return frame;
}

// The recording process: pictures into the engine's recorder as a camera would hand them,
// until it is killed or the recording ends by itself. Its exit code says how it ended.
TEST(CutRecordingChild, RecordsUntilStopped) {
  const char* path = std::getenv(kChildPathVariable);
  if (!path) GTEST_SKIP() << "run as the recording process of the tests below";
  // The limit is set here, not before exec: a sanitizer's runtime cannot start under it.
  if (const char* limitText = std::getenv(kChildLimitVariable)) {
    const auto limit = static_cast<rlim_t>(std::strtoull(limitText, nullptr, 10));
    // A write past the limit fails with EFBIG, as on a full disk, instead of killing.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) std::_Exit(kChildEndedOtherwise);
  }
  av_log_set_level(AV_LOG_QUIET);
  ravek::record::RecordSetup setup;
  setup.path = path;
  setup.frameRate = kRate;
  HRESULT created = E_FAIL;
  auto file = ravek::record::CreateRecordFile(setup, Picture(0)->picture, &created);
  if (!file) std::_Exit(kChildEndedOtherwise);
  std::atomic<HRESULT> ended{S_OK};
  std::atomic<bool> done{false};
  ravek::record::Recorder recorder(setup, std::move(file), [&](HRESULT why) {
    ended = why;
    done = true;
  });
  for (std::uint64_t i = 0; recorder.Offer(Picture(i)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::_Exit(ended == RAVEK_E_DISK_FULL ? kChildEndedDiskFull : kChildEndedOtherwise);
}

// Starts this test program again as the recording process, writing `path`; a limit above 0
// is the largest file it may write.
pid_t StartRecordingProcess(const fs::path& path, rlim_t fileSizeLimit) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  // Built in place: GCC 12 warns falsely of the bounds of a concatenation's moved result.
  std::string entry = kChildPathVariable;
  entry += "=";
  entry += path.string();
  environment.push_back(entry);
  if (fileSizeLimit > 0) {
    entry = kChildLimitVariable;
    entry += "=";
    entry += std::to_string(fileSizeLimit);
    environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=CutRecordingChild.RecordsUntilStopped";
  char* argv[] = {self.data(), filter.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of a finished child (-signal when a signal ended it); waits at most a minute.
int Finish(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Every picture FFmpeg decodes from a file, as the mean of its green samples.
std::vector<double> DecodedMeans(const fs::path& path) {
  std::vector<double> means;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return means;
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    avformat_close_input(&format);
    return means;
  }
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
  decoder->thread_count = 1;
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      std::vector<std::uint8_t> bgr(static_cast<std::size_t>(frame->width) * frame->height * 3);
      SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                       nullptr);
      std::uint8_t* out[1] = {bgr.data()};
      const int stride[1] = {frame->width * 3};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, stride);
      sws_freeContext(sws);
      double sum = 0;
      for (std::size_t i = 1; i < bgr.size(); i += 3) sum += bgr[i];
      means.push_back(sum / (bgr.size() / 3.0));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      while (avcodec_send_packet(decoder, packet) == AVERROR(EAGAIN)) take();
      take();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return means;
}

// The mean of picture i's green samples as recorded.
double RecordedMean(std::uint64_t i) {
  double sum = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) sum += Sample(i, x, y, 1);
  return sum / (kW * kH);
}

// FFmpeg's pictures are the recorded ones, in order, from the first on.
void ExpectRecordedPictures(const std::vector<double>& means, double tolerance) {
  for (std::size_t i = 0; i < means.size(); ++i)
    ASSERT_NEAR(RecordedMean(i), means[i], tolerance) << "picture " << i << " of " << means.size();
}

// The SER view's reader: the file opens with `frames` frames, each one exactly the picture
// recorded, the last one included.
void ExpectSerFrames(const fs::path& path, std::uint64_t frames) {
  image::SerFile ser;
  ASSERT_EQ(0, image::SerOpen(path, ser));
  ASSERT_EQ(static_cast<std::int32_t>(frames), +ser.header.frameCount);  // a copy: the header is packed
  for (const std::uint64_t f : {std::uint64_t{0}, frames / 2, frames - 1}) {
    const image::PackedDib picture = image::SerReadFrame(ser, ~static_cast<std::int32_t>(f), nullptr);
    ASSERT_TRUE(picture) << "frame " << f;
    ASSERT_EQ(kW, picture.Header().biWidth);
    const std::size_t stride = picture.Stride();
    for (int y = 0; y < kH; y += 5)
      for (int x = 0; x < kW; x += 3)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(Sample(f, x, y, c), picture.Pixels()[stride * static_cast<std::size_t>(kH - 1 - y) + 3 * x + c])
              << "frame " << f << " at " << x << "," << y;
  }
}

std::int32_t SerHeaderCount(const fs::path& path) {
  image::SerHeader header{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  const bool read = std::fread(&header, sizeof header, 1, f) == 1;
  std::fclose(f);
  return read ? header.frameCount : -1;
}

std::uint64_t SerWholeFramesOnDisk(const fs::path& path) {
  return (fs::file_size(path) - image::kSerHeaderSize) / (static_cast<std::uint64_t>(kW) * kH * 3);
}

// Pictures FFmpeg finds in a file (packets of its video stream).
std::size_t CountPackets(const fs::path& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  std::size_t n = 0;
  while (av_read_frame(format, packet) >= 0) {
    n += packet->stream_index == stream ? 1 : 0;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return n;
}

class CutRecording : public ravek::testing::EngineTest {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_QUIET);
    EngineTest::SetUp();
  }
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    EngineTest::TearDown();
  }
  // The engine's video-file playback, as a video window opens the file: its length, and
  // the pictures it shows played through to the end.
  void ExpectEngineFilePlays(const fs::path& path, std::size_t pictures) {
    const std::string name = path.string();
    capture_ = ravek_file(frame_, view_, -1, std::u16string(name.begin(), name.end()).c_str());
    ASSERT_NE(nullptr, capture_);
    ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
    EXPECT_NEAR(static_cast<double>(pictures) * 1e7 / kRate, static_cast<double>(ravek_get_seek(capture_)),
                2e7 / kRate);
    ASSERT_EQ(S_OK, ravek_put_speed(capture_, 3));
    ASSERT_TRUE(PumpUntil([&] { return ravek_get_state(capture_) == RAVEK_STATE_FILE_ENDED; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(pictures, NewFrames());
    ravek_free(capture_);
    capture_ = nullptr;
  }

  testsupport::TempDir dir_{"cut-recording"};
  RavekCapture* capture_ = nullptr;
};

TEST_F(CutRecording, AKilledRecordingKeepsItsWholePictures) {
  struct Case {
    const char* name;
    bool ser;
  };
  for (const Case c : {Case{"killed.ser", true}, Case{"killed.mp4", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    const pid_t child = StartRecordingProcess(path, 0);
    ASSERT_GT(child, 0);
    // Killed once the file holds three seconds of pictures (three MP4 fragments).
    std::uint64_t before = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (before < 3 * kRate && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!fs::exists(path)) continue;
      before = c.ser ? static_cast<std::uint64_t>(std::max(0, SerHeaderCount(path))) : CountPackets(path);
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(-SIGKILL, Finish(child));
    ASSERT_GE(before, 3u * kRate) << "the recording did not get going";
    if (c.ser) {
      // The header counts the pictures as they land: at most the one being written is
      // missing from the count, and the reader takes every whole one.
      const std::uint64_t whole = SerWholeFramesOnDisk(path);
      const auto counted = static_cast<std::uint64_t>(SerHeaderCount(path));
      EXPECT_GE(counted, before);
      EXPECT_GE(counted + 1, whole);
      EXPECT_LE(counted, whole);
      ExpectSerFrames(path, whole);
      EXPECT_EQ(counted, CountPackets(path)) << "FFmpeg reads the frames the header counts";
      ExpectRecordedPictures(DecodedMeans(path), 0.01);
    } else {
      // Every whole fragment stays: at least what FFmpeg found before the kill.
      const std::vector<double> means = DecodedMeans(path);
      EXPECT_GE(means.size(), before);
      ExpectRecordedPictures(means, 3.0);
      ExpectEngineFilePlays(path, means.size());
    }
  }
}

TEST_F(CutRecording, ARecordingIntoAFullDiskSaysSoAndKeepsItsWholePictures) {
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(kW) * kH * 3;
  struct Case {
    const char* name;
    rlim_t limit;
  };
  // Room for twenty and a half SER frames; for a few seconds of MP4.
  const Case cases[] = {{"full.ser", static_cast<rlim_t>(image::kSerHeaderSize + frameBytes * 41 / 2)},
                        {"full.mp4", 600'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    const pid_t child = StartRecordingProcess(path, c.limit);
    ASSERT_GT(child, 0);
    ASSERT_EQ(kChildEndedDiskFull, Finish(child)) << "the recording ends with \"disk full\"";
    ASSERT_LE(fs::file_size(path), c.limit);
    if (c.limit < 600'000) {
      EXPECT_EQ(image::kSerHeaderSize + 20 * frameBytes, fs::file_size(path));
      EXPECT_EQ(20, SerHeaderCount(path));
      ExpectSerFrames(path, 20);
      EXPECT_EQ(20u, CountPackets(path)) << "FFmpeg";
      ExpectRecordedPictures(DecodedMeans(path), 0.01);
    } else {
      const std::vector<double> means = DecodedMeans(path);
      EXPECT_GE(means.size(), 2u * kRate) << "whole fragments of the recording";
      ExpectRecordedPictures(means, 3.0);
      ExpectEngineFilePlays(path, means.size());
    }
  }
}

}  // namespace
}  // namespace lumavist::capture
