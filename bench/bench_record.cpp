// Recording a 20-megapixel camera to SER on tmpfs (/dev/shm) at 30 frames a second: the
// pictures the recording could not keep, and its write rate against a plain sequential
// write of the same bytes to the same folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "record/recorder.h"
#include "sim/sim_uvc.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kWidth = 5472, kHeight = 3648;  // 20 MP
constexpr int kFrames = 90;                            // three seconds at 30 fps

std::shared_ptr<ravek::Frame> ScenePicture() {
  auto frame = std::make_shared<ravek::Frame>();
  frame->picture = ravek::Plane(ravek::PixelKind::Bgr24, kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (std::int32_t x = 0; x < kWidth; ++x) ravek::sim::SceneBgr(x, y, frame->picture.Row(y) + 3 * x);
  return frame;
}

double PlainWriteSeconds(const fs::path& path, const ravek::Plane& picture, int frames) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int i = 0; i < frames; ++i) {
    std::size_t done = 0;
    while (done < picture.pixels.size()) {
      const ssize_t n = ::write(fd, picture.pixels.data() + done, picture.pixels.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove(path);
  return seconds;
}

void BM_RecordSer20MpAt30Fps(benchmark::State& state) {
  const fs::path folder = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path path = folder / ("bench_record_" + std::to_string(::getpid()) + ".ser");
  const auto picture = ScenePicture();
  double dropped = 0, written = 0, lagSeconds = 0;
  for (auto _ : state) {
    ravek::record::RecordSetup setup;
    setup.path = path;
    HRESULT hr = S_OK;
    auto file = ravek::record::CreateRecordFile(setup, picture->picture, &hr);
    if (!file) {
      state.SkipWithError("cannot create the file");
      return;
    }
    ravek::record::Recorder recorder(setup, std::move(file), nullptr);
    // The camera: one picture every 1/30 s by its clock, handed over as the engine does.
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(33'333LL * i));
      auto frame = std::make_shared<ravek::Frame>();
      frame->picture.kind = picture->picture.kind;
      frame->timestampUs = static_cast<std::uint64_t>(33'333LL * i);
      // Shares the pixels' storage cost only once: each frame is a copy, as a camera's would be.
      frame->picture = picture->picture;
      recorder.Offer(frame);
    }
    const auto last = Clock::now();
    recorder.Stop(false);
    // How long the writer still needed after the camera's last picture (0 when it kept up).
    lagSeconds += std::chrono::duration<double>(Clock::now() - last).count();
    const auto counts = recorder.counts();
    dropped += static_cast<double>(counts.dropped);
    written += static_cast<double>(counts.written);
    fs::remove(path);
  }
  state.counters["dropped"] = dropped;
  state.counters["written"] = written;
  state.counters["lag_ms"] = lagSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordSer20MpAt30Fps)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The writer alone, as fast as it goes: its throughput against the plain write.
void BM_SerWriterThroughput(benchmark::State& state) {
  const fs::path folder = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path path = folder / ("bench_ser_" + std::to_string(::getpid()) + ".ser");
  const auto picture = ScenePicture();
  double serSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    HRESULT hr = S_OK;
    auto file = ravek::record::CreateSer(path, kWidth, kHeight, false, &hr);
    for (int i = 0; i < 30; ++i) file->Write(picture->picture, static_cast<std::uint64_t>(i) * 33'333u);
    file->Close();
    serSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(path);
    plainSeconds += PlainWriteSeconds(path, picture->picture, 30);
  }
  const double bytes = static_cast<double>(picture->picture.pixels.size()) * 30 * state.iterations();
  state.counters["ser_GBps"] = bytes / serSeconds / 1e9;
  state.counters["plain_GBps"] = bytes / plainSeconds / 1e9;
  state.counters["ser_over_plain"] = plainSeconds / serSeconds;
}
BENCHMARK(BM_SerWriterThroughput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
