// Recording the simulated UVC camera through the engine: SER and AVI files whose pictures
// are the camera's, limits, a disk that fills up, a stop while the writer lags behind,
// refused starts, and the AVI files of time-lapse runs.
#include <gtest/gtest.h>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "api/handles.h"
#include "engine_fixture.h"
#include "record/record_file.h"
#include "platform/registry.h"
#include "record/record_options.h"
#include "record/recorder.h"
#include "testsupport/scoped_env.h"
#include "sim/sim_uvc.h"

namespace ravek::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
template <typename T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Where the simulated camera's moving block starts in a top row, or -1 when the row is
// not the scene with one 16-pixel white block.
int BlockStart(const std::uint8_t* row, int width) {
  int start = -1;
  for (int x = 0; x < width; ++x) {
    std::uint8_t scene[3];
    sim::SceneBgr(x, 0, scene);
    const std::uint8_t* p = row + 3 * x;
    const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
    if (white && start < 0) start = x;
    if (!white && std::memcmp(p, scene, 3) != 0) return -1;
    if (start >= 0 && x >= start + 16 && white) return -1;
  }
  return start;
}

// Checks each picture of a BGR SER against the scene: rows below the block exactly, and
// the block advancing 4 pixels a frame (no frame of the camera skipped in the file).
void ExpectSceneFrames(const std::vector<std::uint8_t>& file, int width, int height, std::uint32_t frames) {
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
  int previous = -1;
  for (std::uint32_t f = 0; f < frames; ++f) {
    const std::uint8_t* picture = file.data() + record::kSerHeaderBytes + f * frameBytes;
    for (int y = sim::kMovingBlockRows; y < height; y += 7) {
      for (int x = 0; x < width; x += 5) {
        std::uint8_t scene[3];
        sim::SceneBgr(x, y, scene);
        ASSERT_EQ(0, std::memcmp(picture + (static_cast<std::size_t>(y) * width + x) * 3, scene, 3))
            << "frame " << f << " at " << x << "," << y;
      }
    }
    const int block = BlockStart(picture, width);
    ASSERT_GE(block, 0) << "frame " << f;
    if (previous >= 0) {
      EXPECT_EQ((previous + 4) % (width - 16), block) << "frame " << f;
    }
    previous = block;
  }
}

// Decodes every picture of a video file to top-down BGR.
std::vector<std::vector<std::uint8_t>> DecodeVideo(const fs::path& path, int* width, int* height) {
  std::vector<std::vector<std::uint8_t>> pictures;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return pictures;
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
  decoder->thread_count = 1;  // every packet in, every picture out, in step
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      *width = frame->width;
      *height = frame->height;
      std::vector<std::uint8_t> bgr(static_cast<std::size_t>(frame->width) * frame->height * 3);
      SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                       nullptr);
      std::uint8_t* out[1] = {bgr.data()};
      const int stride[1] = {frame->width * 3};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, stride);
      sws_freeContext(sws);
      pictures.push_back(std::move(bgr));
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
  return pictures;
}

// The times, in seconds, of the pictures the container holds (packets of its video stream),
// in file order.
std::vector<double> PictureTimes(const fs::path& path) {
  std::vector<double> times;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return times;
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream)
      times.push_back(static_cast<double>(packet->pts) * av_q2d(format->streams[stream]->time_base));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return times;
}
std::size_t CountPictures(const fs::path& path) { return PictureTimes(path).size(); }

// Mean absolute difference to the scene below the block rows.
double SceneDifference(const std::vector<std::uint8_t>& bgr, int width, int height) {
  double sum = 0;
  std::size_t n = 0;
  for (int y = sim::kMovingBlockRows; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t scene[3];
      sim::SceneBgr(x, y, scene);
      for (int c = 0; c < 3; ++c, ++n) sum += std::abs(int(bgr[(static_cast<std::size_t>(y) * width + x) * 3 + c]) - scene[c]);
    }
  }
  return n ? sum / static_cast<double>(n) : 1e9;
}

class RecordTest : public EngineTest {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_ERROR);
    EngineTest::SetUp();
    dir_ = fs::temp_directory_path() / ("ravek_record_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    record::SetTestAppend(nullptr);
    sim::DetachAll();
    if (!std::getenv("RAVEK_KEEP_RECORDINGS")) fs::remove_all(dir_);
    EngineTest::TearDown();
  }
  RavekCapture* OpenStarted(sim::SimUvcConfig config) {
    const std::string id = sim::Attach(std::move(config));
    RavekDeviceEntry* list = ravek_enum_device();
    RavekCapture* capture = nullptr;
    for (RavekDeviceEntry* e = list; e->id; ++e)
      if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) capture = ravek_device(frame_, view_, -1, e);
    ravek_free_dsvi(list);
    EXPECT_NE(nullptr, capture);
    EXPECT_GE(ravek_start(capture, 4, 4, 0), 0);
    EXPECT_TRUE(PumpUntil([&] { return ravek_fsource(capture) != 0; }));
    return capture;
  }
  static sim::SimUvcConfig Camera(std::int32_t w, std::int32_t h, std::uint32_t fps) {
    sim::SimUvcConfig c;
    c.sizes = {{w, h}};
    c.fps = fps;
    return c;
  }
  HRESULT Record(const fs::path& path, std::int32_t seconds, std::int32_t frames) {
    const std::u16string p = platform_path(path);
    return ravek_capture_astro(capture_, p.c_str(), seconds, frames);
  }
  static std::u16string platform_path(const fs::path& path) {
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());
  }
  bool WaitEnded() {
    return PumpUntil([&] { return !ViewMessages(kMsgCaptureState).empty(); }, std::chrono::seconds(60));
  }

  fs::path dir_;
  RavekCapture* capture_ = nullptr;
};

// A writer that throws (a codec's own fault, memory that ran out) ends the recording with a
// failure, told once, instead of ending the program from the recording's thread.
TEST(RecorderFailure, AWriterThatThrowsEndsTheRecordingWithAFailure) {
  enum class Throws { WriteOutOfMemory, WriteOther, Close };
  struct ThrowingFile : record::RecordFile {
    Throws throws;
    int writes = 0;
    explicit ThrowingFile(Throws t) : throws(t) {}
    HRESULT Write(const Plane&, std::uint64_t) override {
      if (++writes == 2 && throws == Throws::WriteOutOfMemory) throw std::bad_alloc();
      if (writes == 2 && throws == Throws::WriteOther) throw std::runtime_error("codec fault");
      return S_OK;
    }
    HRESULT Close() override {
      if (throws == Throws::Close) throw 7;
      return S_OK;
    }
    std::uint64_t BytesWritten() const override { return 0; }
  };
  struct Case {
    Throws throws;
    HRESULT ended;
    std::uint64_t written;
  };
  for (const Case c : {Case{Throws::WriteOutOfMemory, E_OUTOFMEMORY, 1}, Case{Throws::WriteOther, E_FAIL, 1},
                       Case{Throws::Close, E_FAIL, 3}}) {
    SCOPED_TRACE(static_cast<int>(c.throws));
    std::atomic<int> told{0};
    std::atomic<HRESULT> why{S_OK};
    record::Recorder recorder({}, std::make_unique<ThrowingFile>(c.throws), [&](HRESULT hr) {
      why = hr;
      ++told;
    });
    for (std::uint32_t i = 0; i < 3; ++i) {
      auto frame = std::make_shared<Frame>();
      frame->picture = Plane(PixelKind::Grey8, 4, 4);
      frame->timestampUs = i * 1000u;
      recorder.Offer(frame);
    }
    recorder.Stop(true);
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(why.load(), c.ended);
    EXPECT_EQ(recorder.counts().written, c.written);
  }
}

TEST_F(RecordTest, TenSecondSerHoldsEveryDeliveredFrameOfTheScene) {
  constexpr int kW = 160, kH = 120;
  capture_ = OpenStarted(Camera(kW, kH, 30));
  const fs::path path = dir_ / "ten.ser";
  ASSERT_EQ(S_OK, Record(path, 10, 0));
  EXPECT_TRUE(ravek_fcapturing(capture_));
  EXPECT_EQ(10, ravek_get_timelimit(capture_));
  EXPECT_EQ(0, ravek_get_framelimit(capture_));
  ASSERT_TRUE(WaitEnded());
  EXPECT_FALSE(ravek_fcapturing(capture_));
  const auto ended = ViewMessages(kMsgCaptureState);
  ASSERT_EQ(1u, ended.size());
  EXPECT_EQ(1u, ended[0].wParam);
  EXPECT_EQ(S_OK, static_cast<HRESULT>(ended[0].lParam));

  auto session = FindSession(capture_);
  const record::Recorder::Counts counts = session->LastRecording()->counts();
  const auto bytes = ReadAll(path);
  ASSERT_GE(bytes.size(), record::kSerHeaderBytes);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "LUCAM-RECORDER", 14));
  EXPECT_EQ(record::kSerBgr, At<std::int32_t>(bytes, record::kSerColourIdAt));
  EXPECT_EQ(kW, At<std::int32_t>(bytes, record::kSerWidthAt));
  EXPECT_EQ(kH, At<std::int32_t>(bytes, record::kSerHeightAt));
  EXPECT_EQ(8, At<std::int32_t>(bytes, record::kSerDepthAt));
  const auto frames = At<std::uint32_t>(bytes, record::kSerFrameCountAt);
  EXPECT_EQ(counts.offered - counts.dropped, frames);
  EXPECT_EQ(counts.written, frames);
  EXPECT_EQ(static_cast<std::int32_t>(frames), ravek_get_framecount(capture_));
  // Ten seconds of a 30-frame camera, by its own clock: 300 pictures, the 301st at 10 s.
  EXPECT_EQ(300u, frames);
  const std::size_t frameBytes = static_cast<std::size_t>(kW) * kH * 3;
  ASSERT_EQ(record::kSerHeaderBytes + frames * frameBytes + frames * 8u, bytes.size());
  EXPECT_EQ(0u, counts.dropped);
  ExpectSceneFrames(bytes, kW, kH, frames);
  // The trailer: UTC times in 100-ns ticks, rising, spanning less than the limit.
  const std::size_t trailer = record::kSerHeaderBytes + frames * frameBytes;
  const auto first = At<std::int64_t>(bytes, trailer), last = At<std::int64_t>(bytes, trailer + (frames - 1) * 8u);
  EXPECT_GT(last, first);
  EXPECT_LT(last - first, 10 * 10'000'000LL);
  EXPECT_EQ(At<std::int64_t>(bytes, record::kSerDateUtcAt), first);
  char16_t recorded[260];
  ASSERT_TRUE(ravek_filepath(capture_, recorded));
  EXPECT_EQ(platform_path(path), std::u16string(recorded));
  EXPECT_EQ(static_cast<std::uint32_t>(bytes.size() / 1024), ravek_filesize(capture_));
}

// The same ten seconds to AVI: the container holds every picture the recorder did not
// drop, each one the camera's scene, upright.
TEST_F(RecordTest, TenSecondAviHoldsEveryDeliveredFrameOfTheScene) {
  constexpr int kW = 160, kH = 120;
  capture_ = OpenStarted(Camera(kW, kH, 30));
  const fs::path path = dir_ / "ten.avi";
  ASSERT_EQ(S_OK, Record(path, 10, 0));
  ASSERT_TRUE(WaitEnded());
  EXPECT_FALSE(ravek_fcapturing(capture_));
  const auto ended = ViewMessages(kMsgCaptureState);
  ASSERT_EQ(1u, ended.size());
  EXPECT_EQ(S_OK, static_cast<HRESULT>(ended[0].lParam));
  const record::Recorder::Counts counts = FindSession(capture_)->LastRecording()->counts();
  EXPECT_EQ(0u, counts.dropped);
  EXPECT_EQ(counts.offered - counts.dropped, counts.written);
  EXPECT_NEAR(300.0, static_cast<double>(counts.written), 3.0);
  EXPECT_EQ(counts.written, CountPictures(path));
  EXPECT_EQ(static_cast<std::int32_t>(counts.written), ravek_get_framecount(capture_));
  int w = 0, h = 0;
  const auto pictures = DecodeVideo(path, &w, &h);
  ASSERT_EQ(counts.written, pictures.size());
  EXPECT_EQ(kW, w);
  EXPECT_EQ(kH, h);
  for (const auto& p : pictures) EXPECT_LT(SceneDifference(p, w, h), 6.0);
}

TEST_F(RecordTest, VideoRecordingsStopAtTheirFrameLimitWithTheCamerasPictures) {
  constexpr int kW = 96, kH = 64;
  struct Case {
    const char* name;
    double tolerance;  // mean difference to the scene
  };
  for (const Case c : {Case{"limit.avi", 6.0}, Case{"limit.mp4", 12.0}}) {
    capture_ = OpenStarted(Camera(kW, kH, 0));
    const fs::path path = dir_ / c.name;
    ASSERT_EQ(S_OK, Record(path, 0, 40)) << c.name;
    ASSERT_TRUE(WaitEnded()) << c.name;
    EXPECT_FALSE(ravek_fcapturing(capture_));
    const auto counts = FindSession(capture_)->LastRecording()->counts();
    EXPECT_EQ(40u, counts.written) << c.name;
    EXPECT_EQ(counts.offered - counts.dropped, counts.written) << c.name;
    EXPECT_EQ(40u, CountPictures(path)) << c.name;
    int w = 0, h = 0;
    const auto pictures = DecodeVideo(path, &w, &h);
    ASSERT_FALSE(pictures.empty()) << c.name;
    EXPECT_EQ(kW, w);
    EXPECT_EQ(kH, h);
    // Upright and close to the scene (the block rows are at the top).
    for (const auto& p : pictures) EXPECT_LT(SceneDifference(p, w, h), c.tolerance) << c.name;
    ravek_free(capture_);
    capture_ = nullptr;
    viewMessages_.clear();
  }
}

TEST_F(RecordTest, GreyCameraRecordsAMonoSer) {
  sim::SimUvcConfig camera = Camera(64, 48, 0);
  camera.grey = true;
  capture_ = OpenStarted(camera);
  ASSERT_EQ(S_OK, Record(dir_ / "mono.ser", 0, 5));
  ASSERT_TRUE(WaitEnded());
  const auto bytes = ReadAll(dir_ / "mono.ser");
  EXPECT_EQ(record::kSerMono, At<std::int32_t>(bytes, record::kSerColourIdAt));
  EXPECT_EQ(5, At<std::int32_t>(bytes, record::kSerFrameCountAt));
  ASSERT_EQ(record::kSerHeaderBytes + 5 * (64u * 48u + 8u), bytes.size());
  // Below the block rows the grey scene: the camera's weighting of the colour scene.
  std::uint8_t bgr[3];
  sim::SceneBgr(10, 30, bgr);
  const auto grey = static_cast<std::uint8_t>((29u * bgr[0] + 150u * bgr[1] + 77u * bgr[2] + 128u) >> 8);
  EXPECT_EQ(grey, bytes[record::kSerHeaderBytes + 30 * 64 + 10]);
}

// A frame hook over a grey camera gets colour rows of the grey values and what it leaves
// is shown (a tint of a monochrome camera is seen), while a recording started and running
// under the hook stays mono, with the untinted grey pictures.
TEST_F(RecordTest, GreyCameraUnderAFrameHookShowsColourButRecordsGrey) {
  sim::SimUvcConfig camera = Camera(64, 48, 0);
  camera.grey = true;
  capture_ = OpenStarted(camera);
  struct Seen {
    std::atomic<int> calls{0}, unequal{0};
  };
  static Seen seen;
  seen.calls = seen.unequal = 0;
  // Checks blue = green = red, then keeps only the red (the picture becomes pure red).
  auto hook = [](void* context, std::uint8_t* rows, std::int32_t w, std::int32_t h, std::int32_t bits) {
    auto* s = static_cast<Seen*>(context);
    for (std::int32_t i = 0; i < w * h; ++i, rows += 3) {
      if (rows[0] != rows[1] || rows[1] != rows[2]) ++s->unequal;
      rows[0] = rows[1] = 0;
    }
    if (bits == 8) ++s->calls;
  };
  ASSERT_EQ(S_OK, ravek_frame_pre(capture_, 1, hook, &seen));
  ASSERT_TRUE(PumpUntil([&] { return seen.calls.load() >= 3; }));
  ASSERT_EQ(S_OK, Record(dir_ / "mono.ser", 0, 5));
  ASSERT_TRUE(WaitEnded());
  std::vector<std::uint8_t> dib(40 + 64 * 3 * 48);
  RavekGrabInfo info{};
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, dib.size() - 40, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  ASSERT_EQ(S_OK, ravek_frame_pre(capture_, 0, hook, nullptr));
  EXPECT_EQ(0, seen.unequal.load());
  // The shown picture is the hook's: no blue or green anywhere, red where the scene is lit.
  std::size_t red = 0;
  for (std::size_t i = 40; i + 2 < dib.size(); i += 3) {
    ASSERT_EQ(0, dib[i]);
    ASSERT_EQ(0, dib[i + 1]);
    red += dib[i + 2] != 0;
  }
  EXPECT_GT(red, 0u);
  const auto bytes = ReadAll(dir_ / "mono.ser");
  EXPECT_EQ(record::kSerMono, At<std::int32_t>(bytes, record::kSerColourIdAt));
  EXPECT_EQ(5, At<std::int32_t>(bytes, record::kSerFrameCountAt));
  ASSERT_EQ(record::kSerHeaderBytes + 5 * (64u * 48u + 8u), bytes.size());
  std::uint8_t bgr[3];
  sim::SceneBgr(10, 30, bgr);
  const auto grey = static_cast<std::uint8_t>((29u * bgr[0] + 150u * bgr[1] + 77u * bgr[2] + 128u) >> 8);
  EXPECT_EQ(grey, bytes[record::kSerHeaderBytes + 30 * 64 + 10]);
}

TEST_F(RecordTest, FullDiskEndsTheRecordingAndLeavesTheWholeFramesReadable) {
  constexpr int kW = 64, kH = 48;
  constexpr std::size_t frameBytes = kW * kH * 3;
  // A disk with room for the header and five and a half pictures.
  auto room = std::make_shared<std::map<int, std::size_t>>();
  constexpr std::size_t capacity = record::kSerHeaderBytes + frameBytes * 11 / 2;
  record::SetTestAppend([room](int fd, const void* bytes, std::size_t count) -> long {
    std::size_t& used = (*room)[fd];
    if (used >= capacity) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t take = std::min(count, capacity - used);
    const long done = ::write(fd, bytes, take);
    if (done > 0) used += static_cast<std::size_t>(done);
    return done;
  });
  capture_ = OpenStarted(Camera(kW, kH, 0));
  const fs::path path = dir_ / "full.ser";
  ASSERT_EQ(S_OK, Record(path, 0, 0));
  ASSERT_TRUE(WaitEnded());
  const auto ended = ViewMessages(kMsgCaptureState);
  ASSERT_EQ(1u, ended.size());
  EXPECT_EQ(1u, ended[0].wParam);
  EXPECT_EQ(RAVEK_E_DISK_FULL, static_cast<HRESULT>(ended[0].lParam));
  EXPECT_FALSE(ravek_fcapturing(capture_));
  const auto bytes = ReadAll(path);
  ASSERT_EQ(record::kSerHeaderBytes + 5 * frameBytes, bytes.size());
  EXPECT_EQ(5, At<std::int32_t>(bytes, record::kSerFrameCountAt));
  EXPECT_EQ(5, ravek_get_framecount(capture_));
  ExpectSceneFrames(bytes, kW, kH, 5);
}

TEST_F(RecordTest, StopWhileTheWriterLagsWritesEveryQueuedFrame) {
  constexpr int kW = 64, kH = 48;
  // A slow disk: every picture takes 15 ms, while the camera makes them much faster.
  record::SetTestAppend([](int fd, const void* bytes, std::size_t count) -> long {
    if (count >= kW * kH * 3) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return ::write(fd, bytes, count);
  });
  capture_ = OpenStarted(Camera(kW, kH, 0));
  const fs::path path = dir_ / "lag.ser";
  ASSERT_EQ(S_OK, Record(path, 0, 0));
  auto session = FindSession(capture_);
  ASSERT_TRUE(PumpUntil([&] {
    const auto c = session->LastRecording()->counts();
    return c.offered - c.dropped >= c.written + 10;  // ten or more pictures wait for the disk
  }));
  EXPECT_EQ(S_OK, ravek_stop_capture(capture_));
  EXPECT_FALSE(ravek_fcapturing(capture_));
  const auto counts = session->LastRecording()->counts();
  EXPECT_EQ(counts.offered - counts.dropped, counts.written);
  const auto bytes = ReadAll(path);
  const auto frames = At<std::uint32_t>(bytes, record::kSerFrameCountAt);
  EXPECT_EQ(counts.written, frames);
  EXPECT_EQ(record::kSerHeaderBytes + frames * (kW * kH * 3u + 8u), bytes.size());
  ExpectSceneFrames(bytes, kW, kH, frames);
  // The program asked for the stop: no capture-state message.
  queue_.PumpFor(50);
  EXPECT_TRUE(ViewMessages(kMsgCaptureState).empty());
  EXPECT_EQ(S_FALSE, ravek_stop_capture(capture_));
}

TEST_F(RecordTest, SessionStopEndsTheRecordingWithTheMessage) {
  capture_ = OpenStarted(Camera(64, 48, 0));
  ASSERT_EQ(S_OK, Record(dir_ / "cut.ser", 0, 0));
  ravek_stop(capture_, 0);
  EXPECT_FALSE(ravek_fcapturing(capture_));
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(S_OK, static_cast<HRESULT>(ViewMessages(kMsgCaptureState)[0].lParam));
  const auto bytes = ReadAll(dir_ / "cut.ser");
  const auto frames = At<std::uint32_t>(bytes, record::kSerFrameCountAt);
  EXPECT_EQ(record::kSerHeaderBytes + frames * (64u * 48u * 3u + 8u), bytes.size());
}

// With the store's "capture with marker and watermark" on, every recorded picture carries
// the marker line, the watermark blended by its alpha and the text block; with it off the
// file holds the camera's pictures alone. The AVI is MJPEG: areas are compared in means.
TEST_F(RecordTest, RecordedPicturesCarryTheOverlaysWhenTheStoreSaysSo) {
  constexpr int kW = 160, kH = 120;
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", (dir_ / "registry").string());
  ASSERT_EQ(S_OK, marker_init(RAVEK_HKEY_CURRENT_USER, u"Varnoth", u"Lumavist"));
  struct Finish {
    ~Finish() { marker_fini(); }
  } finish;
  // A 16 × 16 watermark of (50, 60, 70) premultiplied by alpha 128.
  constexpr std::uint8_t kWater[4] = {50, 60, 70, 128};
  std::vector<std::uint8_t> water(40 + 16 * 16 * 4);
  const std::int32_t header[5] = {40, 16, 16, 0, 0};
  std::memcpy(water.data(), header, sizeof header);
  const std::uint16_t planes = 1, bits = 32;
  std::memcpy(water.data() + 12, &planes, 2);
  std::memcpy(water.data() + 14, &bits, 2);
  for (std::size_t i = 40; i < water.size(); i += 4) std::memcpy(water.data() + i, kWater, 4);

  for (const bool after : {true, false}) {
    SCOPED_TRACE(after ? "capture after" : "plain");
    ASSERT_EQ(S_OK, marker_set_captureafter(after ? TRUE : FALSE));
    capture_ = OpenStarted(Camera(kW, kH, 0));
    MarkerGeo geo{};
    geo.shape = RAVEK_MARKER_CROSS;  // a full-width line through the middle row (60)
    geo.colour = 0x00FF00;
    geo.size1 = 100;
    geo.size2 = 1;
    ASSERT_EQ(S_OK, ravek_put_markergeo(capture_, &geo));
    const RavekWatermarkSource source{nullptr, water.data()};
    ASSERT_EQ(S_OK, ravek_set_water(capture_, &source, kW, kH, 0));
    ravek_water_move(capture_, -56, 20);  // centred on (24, 80): x 16..31, y 72..87
    MarkerText text{};
    text.position = 3;  // left bottom: the date's row is y 96..111, on a black box
    text.fontSize = 3;
    text.background = 1;
    text.dateType = 3;
    text.dateColour = 0xFFFFFF;
    ASSERT_EQ(S_OK, ravek_put_markertxt(capture_, &text));

    const fs::path path = dir_ / (after ? "marked.avi" : "plain.avi");
    ASSERT_EQ(S_OK, Record(path, 0, 10));
    ASSERT_TRUE(WaitEnded());
    int w = 0, h = 0;
    const auto pictures = DecodeVideo(path, &w, &h);
    ASSERT_EQ(10u, pictures.size());
    ASSERT_EQ(kW, w);
    ASSERT_EQ(kH, h);
    for (const auto& p : pictures) {
      auto at = [&](int x, int y, int c) { return int(p[(static_cast<std::size_t>(y) * kW + x) * 3 + c]); };
      auto scene = [](int x, int y, int c) {
        std::uint8_t s[3];
        sim::SceneBgr(x, y, s);
        return int(s[c]);
      };
      // The line: how much greener row 60 is than the scene.
      double lineGreen = 0;
      for (int x = 0; x < kW; ++x) lineGreen += (at(x, 60, 1) - scene(x, 60, 1)) / double(kW);
      // The watermark's inside against the blend rule and against the scene.
      double toBlend = 0, toScene = 0;
      int n = 0;
      for (int y = 74; y < 86; ++y)
        for (int x = 18; x < 30; ++x)
          for (int c = 0; c < 3; ++c, ++n) {
            const int blended = kWater[c] + (scene(x, y, c) * (255 - kWater[3]) + 127) / 255;
            toBlend += std::abs(at(x, y, c) - blended);
            toScene += std::abs(at(x, y, c) - scene(x, y, c));
          }
      toBlend /= n;
      toScene /= n;
      // The text block: dark box and bright strokes.
      int dark = 0, bright = 0;
      for (int y = 96; y < 112; ++y)
        for (int x = 8; x < 100; ++x) {
          const int sum = at(x, y, 0) + at(x, y, 1) + at(x, y, 2);
          dark += sum < 30;
          bright += sum > 600;
        }
      if (after) {
        EXPECT_GT(lineGreen, 15);
        EXPECT_LT(toBlend, 6);
        EXPECT_GT(toScene, 20);
        EXPECT_GT(dark, 500);
        EXPECT_GT(bright, 100);  // the scene alone has about 50 there
      } else {
        EXPECT_LT(std::abs(lineGreen), 6);
        EXPECT_LT(toScene, 12);
        EXPECT_LT(dark, 50);
        EXPECT_LT(bright, 100);
      }
    }
    ravek_free(capture_);
    capture_ = nullptr;
    viewMessages_.clear();
  }
}

TEST_F(RecordTest, StartsThatCannotRecordAreRefused) {
  capture_ = OpenStarted(Camera(64, 48, 0));
  EXPECT_EQ(E_INVALIDARG, ravek_capture_astro(capture_, nullptr, 0, 0));
  EXPECT_EQ(E_INVALIDARG, ravek_capture_astro(capture_, u"", 0, 0));
  EXPECT_EQ(E_INVALIDARG, ravek_capture_astro(reinterpret_cast<RavekCapture*>(0x10), u"/tmp/x.ser", 0, 0));
  EXPECT_TRUE(FAILED(Record(dir_ / "no" / "such" / "folder.ser", 0, 0)));
  EXPECT_FALSE(ravek_fcapturing(capture_));
  char16_t none[260];
  EXPECT_FALSE(ravek_filepath(capture_, none));
  ASSERT_EQ(S_OK, Record(dir_ / "one.ser", 0, 0));
  EXPECT_EQ(E_UNEXPECTED, Record(dir_ / "two.ser", 0, 0));
  EXPECT_FALSE(fs::exists(dir_ / "two.ser"));
  EXPECT_EQ(S_OK, ravek_stop_capture(capture_));
  ravek_stop(capture_, 0);
  EXPECT_EQ(E_UNEXPECTED, Record(dir_ / "stopped.ser", 0, 0));
}

// Bottom-up padded BGR rows of the scene, as a grab hands them to the AVI writer.
std::vector<std::uint8_t> SceneRows(int w, int h) {
  const std::size_t row = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
  std::vector<std::uint8_t> rows(row * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sim::SceneBgr(x, y, &rows[row * (h - 1 - y) + 3 * x]);
  return rows;
}

TEST_F(RecordTest, AviFilesOfTimeLapseRunsHoldTheWrittenPicturesUpright) {
  struct Case {
    const char* name;
    std::int32_t quality;
    std::int32_t grey;
    double tolerance;
  };
  const Case cases[] = {{"mjpg.avi", 90, 0, 10.0}, {"raw.avi", -1, 0, 0.0}, {"grey.avi", 75, 1, -1}};
  constexpr int kW = 50, kH = 40;  // rows of 150 bytes: padded to 152
  const auto rows = SceneRows(kW, kH);
  for (const Case& c : cases) {
    const std::u16string path = platform_path(dir_ / c.name);
    RavekAvi* avi = ravek_avi_open(path.c_str(), kW, kH, c.quality, 5, c.grey);
    ASSERT_NE(nullptr, avi) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(S_OK, ravek_avi_write(avi, rows.data())) << c.name;
    EXPECT_EQ(S_OK, ravek_avi_close(avi)) << c.name;
    EXPECT_EQ(E_INVALIDARG, ravek_avi_write(avi, rows.data())) << "closed handle " << c.name;
    int w = 0, h = 0;
    const auto pictures = DecodeVideo(dir_ / c.name, &w, &h);
    ASSERT_EQ(3u, pictures.size()) << c.name;
    if (c.tolerance >= 0) {
      EXPECT_LE(SceneDifference(pictures[0], w, h), c.tolerance) << c.name;
      // Upside down would be far off: the rows were handed over bottom-up.
      std::vector<std::uint8_t> flipped(pictures[0].size());
      for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(y) * w * 3], &pictures[0][static_cast<std::size_t>(h - 1 - y) * w * 3], w * 3u);
      EXPECT_GT(SceneDifference(flipped, w, h), 30.0) << c.name;
    } else {
      // Grey: one plane, so the three channels agree everywhere.
      const auto& p = pictures[0];
      for (std::size_t i = 0; i < p.size(); i += 3) ASSERT_TRUE(std::abs(p[i] - p[i + 1]) <= 2 && std::abs(p[i] - p[i + 2]) <= 2);
    }
  }
}

TEST_F(RecordTest, AviOpenRefusesWhatItCannotWrite) {
  const std::u16string path = platform_path(dir_ / "bad.avi");
  struct Case {
    std::int32_t w, h, quality, rate;
  };
  const Case cases[] = {{0, 10, 90, 5}, {10, -1, 90, 5}, {10, 10, 24, 5}, {10, 10, 101, 5}, {10, 10, 90, 0}, {10, 10, 90, 31}};
  for (const Case& c : cases)
    EXPECT_EQ(nullptr, ravek_avi_open(path.c_str(), c.w, c.h, c.quality, c.rate, 0)) << c.w << " " << c.quality;
  EXPECT_EQ(nullptr, ravek_avi_open(nullptr, 10, 10, 90, 5, 0));
  EXPECT_EQ(nullptr, ravek_avi_open(platform_path(dir_ / "no" / "x.avi").c_str(), 10, 10, 90, 5, 0));
  // A file that exists is left alone by a refused open.
  std::ofstream(dir_ / "keep.avi") << "mine";
  EXPECT_EQ(nullptr, ravek_avi_open(platform_path(dir_ / "keep.avi").c_str(), 0, 10, 90, 5, 0));
  EXPECT_EQ(4u, fs::file_size(dir_ / "keep.avi"));
  EXPECT_EQ(E_INVALIDARG, ravek_avi_close(reinterpret_cast<RavekAvi*>(0x20)));
}

// The codec of a video file's first stream.
AVCodecID CodecOf(const fs::path& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return AV_CODEC_ID_NONE;
  AVCodecID id = AV_CODEC_ID_NONE;
  if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) id = format->streams[0]->codecpar->codec_id;
  avformat_close_input(&format);
  return id;
}

// The engine's recording options: stored under its key, read back with bad values as their
// defaults, and used by quick recordings (folder, prefix, file type) and by every MP4 file
// (encoder, bit rate).
TEST_F(RecordTest, RecordOptionsAreStoredAndNameAndEncodeTheRecordings) {
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", (dir_ / "registry").string());
  const std::string key = record::EngineProfileKey();
  ASSERT_EQ(key, "Software\\Varnoth\\Lumavist\\ravek");
  EXPECT_EQ(record::LoadRecordOptions(key).mp4, record::Mp4Options{});
  EXPECT_EQ(record::LoadRecordOptions(key).fileType, record::QuickFileType::Mp4);

  record::RecordOptions o;
  o.mp4 = {1, 50};
  o.prefix = "run-";
  o.fileType = record::QuickFileType::Ser;
  o.folder = dir_ / "quick";
  ASSERT_EQ(S_OK, record::SaveRecordOptions(key, o));
  const record::RecordOptions back = record::LoadRecordOptions(key);
  EXPECT_EQ(back.mp4, o.mp4);
  EXPECT_EQ(back.prefix, "run-");
  EXPECT_EQ(back.fileType, record::QuickFileType::Ser);
  EXPECT_EQ(back.folder, o.folder);
  // Entries that could not name a file or pick an encoder are refused whole.
  for (const auto& bad : {std::string("a/b"), std::string("x:y"), std::string(65, 'p'), std::string("\t")}) {
    record::RecordOptions b = o;
    b.prefix = bad;
    EXPECT_EQ(E_INVALIDARG, record::SaveRecordOptions(key, b)) << bad;
  }
  record::RecordOptions relative = o;
  relative.folder = "videos";
  EXPECT_EQ(E_INVALIDARG, record::SaveRecordOptions(key, relative));
  record::RecordOptions rate = o;
  rate.mp4.bitratePercent = 9;
  EXPECT_EQ(E_INVALIDARG, record::SaveRecordOptions(key, rate));
  // Values written by hand outside their ranges read as the defaults.
  using platform::RegistryStore;
  using platform::RegRoot;
  using platform::RegValue;
  ASSERT_EQ(0u, RegistryStore::SetValues(RegRoot::CurrentUser, key,
                                         {{record::kValueMp4Codec, RegValue::Dword(7)},
                                          {record::kValueMp4Bitrate, RegValue::Dword(401)},
                                          {record::kValueQuickPrefix, RegValue::String("a|b")},
                                          {record::kValueQuickFileType, RegValue::Dword(3)},
                                          {record::kValueQuickFolder, RegValue::String("relative")}}));
  const record::RecordOptions defaults = record::LoadRecordOptions(key);
  EXPECT_EQ(defaults.mp4, record::Mp4Options{});
  EXPECT_EQ(defaults.prefix, "");
  EXPECT_EQ(defaults.fileType, record::QuickFileType::Mp4);
  EXPECT_TRUE(defaults.folder.empty());

  // Names: prefix, the local time stamp, "(n)" while taken, the file type's extension.
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 10;
  when.tm_min = 11;
  when.tm_sec = 12;
  int asked = 0;
  EXPECT_EQ(record::QuickRecordPath(o, when, [&](const fs::path&) { return ++asked <= 2; }),
            o.folder / "run-20260314-101112(2).ser");
  o.fileType = record::QuickFileType::Avi;
  EXPECT_EQ(record::QuickRecordPath(o, when, {}), o.folder / "run-20260314-101112.avi");

  // A quick recording goes to the chosen folder under the chosen name and type.
  o.fileType = record::QuickFileType::Ser;
  ASSERT_EQ(S_OK, record::SaveRecordOptions(key, o));
  char16_t folder[260] = {};
  ASSERT_TRUE(ravek_record_dir(nullptr, folder));
  EXPECT_EQ(platform_path(o.folder), std::u16string(folder));
  capture_ = OpenStarted(Camera(64, 48, 0));
  ASSERT_GE(ravek_capture_micro(capture_, 1, nullptr), 0);
  ASSERT_TRUE(PumpUntil([&] { return ravek_get_framecount(capture_) >= 5; }));
  ASSERT_EQ(S_OK, ravek_stop_capture(capture_));
  char16_t recorded[260];
  ASSERT_TRUE(ravek_filepath(capture_, recorded));
  const fs::path quick(std::string(recorded, recorded + std::char_traits<char16_t>::length(recorded)));
  EXPECT_EQ(quick.parent_path(), o.folder);
  EXPECT_TRUE(quick.filename().string().starts_with("run-")) << quick;
  EXPECT_EQ(quick.extension(), ".ser");
  const auto bytes = ReadAll(quick);
  ASSERT_GE(bytes.size(), record::kSerHeaderBytes);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "LUCAM-RECORDER", 14));
  EXPECT_EQ(ravek_get_framecount(capture_), At<std::int32_t>(bytes, record::kSerFrameCountAt));
  ravek_free(capture_);
  capture_ = nullptr;

  // MP4: the stored encoder, and a bit rate that sets the file's size.
  std::map<std::int32_t, std::uintmax_t> sizes;
  for (const record::Mp4Options mp4 : {record::Mp4Options{1, 10}, record::Mp4Options{1, 400}, record::Mp4Options{0, 0}}) {
    o.mp4 = mp4;
    ASSERT_EQ(S_OK, record::SaveRecordOptions(key, o));
    capture_ = OpenStarted(Camera(160, 120, 0));
    const fs::path path = dir_ / ("rate" + std::to_string(mp4.codec) + "_" + std::to_string(mp4.bitratePercent) + ".mp4");
    viewMessages_.clear();
    ASSERT_EQ(S_OK, Record(path, 0, 60));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(60u, CountPictures(path));
    const AVCodecID codec = CodecOf(path);
    if (mp4.codec == 1) {
      EXPECT_EQ(codec, AV_CODEC_ID_MPEG4);
      sizes[mp4.bitratePercent] = fs::file_size(path);
    } else {
      EXPECT_TRUE(codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG4) << codec;
    }
    ravek_free(capture_);
    capture_ = nullptr;
  }
  // The synthetic scene needs less than the high rate allows, so the ratio stays well
  // below 40; the starved low rate still shows.
  EXPECT_GT(sizes[400], sizes[10] * 3 / 2) << sizes[10] << " " << sizes[400];
}

// A recording killed at any moment keeps what reached its file: the MP4 on disk (copied as
// it stands, the writer never closed) holds pictures after the first few, and loses at most
// half a second of them later on.
TEST_F(RecordTest, AKilledMp4KeepsItsPicturesFromTheFirstFew) {
  constexpr int kRate = 25;
  for (const record::Mp4Options mp4 : {record::Mp4Options{0, 0}, record::Mp4Options{1, 0}}) {
    const fs::path path = dir_ / ("killed" + std::to_string(mp4.codec) + ".mp4");
    const fs::path copy = dir_ / ("copy" + std::to_string(mp4.codec) + ".mp4");
    HRESULT result = E_FAIL;
    auto file = record::CreateVideo(path, record::VideoKind::Mp4, 160, 120, kRate, 90, false, &result, mp4);
    ASSERT_TRUE(file) << std::hex << result;
    Plane picture(PixelKind::Bgr24, 160, 120);
    std::size_t firstKept = 0, keptAtEnd = 0;
    constexpr std::size_t kWritten = 3 * kRate;
    for (std::size_t n = 1; n <= kWritten; ++n) {
      for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7 + n * 5);
      ASSERT_EQ(S_OK, file->Write(picture, n * 40000));
      fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
      const std::size_t kept = CountPictures(copy);
      if (kept > 0 && firstKept == 0) firstKept = n;
      keptAtEnd = kept;
    }
    EXPECT_GT(firstKept, 0u) << "codec " << mp4.codec;
    EXPECT_LE(firstKept, 8u) << "codec " << mp4.codec << ": a recording killed this early kept nothing";
    EXPECT_GE(keptAtEnd + kRate / 2, kWritten) << "codec " << mp4.codec << ": more than half a second lost";
    EXPECT_EQ(S_OK, file->Close());
    EXPECT_EQ(CountPictures(path), kWritten) << "codec " << mp4.codec;
  }
}

// A camera slower than an MP4 fragment's wall time, or a first picture that comes late,
// leaves a fragment of one picture: it keeps its own time, one frame interval before the
// next, so players show every picture written at the file's rate.
TEST_F(RecordTest, AnMp4FragmentOfOnePictureKeepsItsTime) {
  constexpr int kRate = 20, kWritten = 10;
  constexpr auto kPastFragmentWall = std::chrono::milliseconds(1100);
  for (const record::Mp4Options mp4 : {record::Mp4Options{0, 0}, record::Mp4Options{1, 0}}) {
    const fs::path path = dir_ / ("slow" + std::to_string(mp4.codec) + ".mp4");
    HRESULT result = E_FAIL;
    auto file = record::CreateVideo(path, record::VideoKind::Mp4, 96, 64, kRate, 90, false, &result, mp4);
    ASSERT_TRUE(file) << std::hex << result;
    Plane picture(PixelKind::Bgr24, 96, 64);
    for (int n = 0; n < kWritten; ++n) {
      // The first two pictures come past the wall time: each closes a fragment alone.
      if (n < 2) std::this_thread::sleep_for(kPastFragmentWall);
      for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 3 + n * 40);
      ASSERT_EQ(S_OK, file->Write(picture, static_cast<std::uint64_t>(n) * 50000));
    }
    ASSERT_EQ(S_OK, file->Close());
    const std::vector<double> times = PictureTimes(path);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kWritten)) << "codec " << mp4.codec;
    for (int n = 0; n < kWritten; ++n)
      EXPECT_NEAR(times[n], static_cast<double>(n) / kRate, 0.5 / kRate) << "codec " << mp4.codec << " picture " << n;
    int w = 0, h = 0;
    EXPECT_EQ(DecodeVideo(path, &w, &h).size(), static_cast<std::size_t>(kWritten)) << "codec " << mp4.codec;
  }
}

}  // namespace
}  // namespace ravek::testing
