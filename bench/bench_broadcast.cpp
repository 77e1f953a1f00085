// A loopback broadcast of the capture engine's simulated camera: an FFmpeg player (one
// decoding thread, as the program's live window reads a broadcast) decodes the stream while
// the camera runs at 30 frames a second.
//   bench_broadcast [seconds a size, default 10]
// Prints for each picture size the frames a second the player decoded against the camera's
// rate, and the delay from the moment the engine had a picture to the moment the player
// had it decoded (median, 95th percentile, largest), with the server's encoded and skipped
// pictures. Compared with: the same pictures encoded and decoded in one thread with no
// network between (the codec's own share of the delay).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "api/handles.h"
#include "broadcast/stream_encoder.h"
#include "platform/message_sink.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "sim/sim_uvc.h"
#include "loopback_port.h"
#include "stream_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The codec alone: encode and decode each scene picture in this thread, milliseconds each.
double CodecMilliseconds(std::int32_t width, std::int32_t height, int pictures) {
  ravek::Plane plane(ravek::PixelKind::Bgr24, width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) ravek::sim::SceneBgr(x, y, plane.Row(y) + 3 * x);
  auto encoder = ravek::broadcast::OpenStreamEncoder(width, height, 30, nullptr);
  if (!encoder) return -1;
  // The encoder's and decoder's names agree ("h264", "mpeg4").
  const AVCodec* codec = avcodec_find_decoder_by_name(encoder->codecName().c_str());
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  decoder->thread_count = 1;
  decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
  avcodec_open2(decoder, codec, nullptr);
  AVFrame* frame = av_frame_alloc();
  std::vector<ravek::broadcast::PacketPtr> packets;
  const auto start = Clock::now();
  for (int i = 0; i < pictures; ++i) {
    // The block of the top rows moves, as the camera's does.
    for (int x = 0; x < 16 && x < width; ++x) plane.Row(0)[3 * ((x + 4 * i) % width)] ^= 0xFF;
    packets.clear();
    encoder->Encode(plane, i * 33, i == 0, packets);
    for (const auto& p : packets) {
      avcodec_send_packet(decoder, p.get());
      while (avcodec_receive_frame(decoder, frame) == 0) av_frame_unref(frame);
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / pictures;
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
  return ms;
}

struct Result {
  double cameraFps = 0, playerFps = 0, median = 0, p95 = 0, largest = 0;
  std::uint64_t encoded = 0, skipped = 0;
  std::string codec;
};

Result Measure(platform::MessageQueue& queue, platform::HWND view, std::int32_t width, std::int32_t height, int seconds) {
  Result r;
  ravek::sim::SimUvcConfig c;
  c.sizes = {{width, height}};
  c.fps = 30;
  const std::string id = ravek::sim::Attach(c);
  const std::u16string wide(id.begin(), id.end());
  const RavekDeviceEntry entry{wide.c_str(), u"Sim", RAVEK_KIND_UVC, 0, {nullptr}};
  RavekCapture* capture = ravek_device(view, view, -1, &entry);
  if (!capture || ravek_start(capture, 4, 4, 0) < 0) return r;
  while (!ravek_fsource(capture)) queue.PumpFor(5);
  const int port = ravek::testing::FreeLoopbackPort();
  if (ravek_serve_broadcast(capture, u"127.0.0.1", port) != S_OK) return r;
  const auto server = ravek::FindSession(capture)->LastBroadcast();
  ravek::testing::StreamReader reader;
  if (reader.Open(std::string("http://127.0.0.1:").append(std::to_string(port)).append("/"))) {
    // The first second settles the connection.
    const auto settle = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < settle && reader.Next()) queue.Pump();
    const auto before = server->counts();
    std::vector<double> delays;
    Clock::time_point first, last;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      const auto picture = reader.Next();
      if (!picture) break;
      queue.Pump();
      const auto had = server->Epoch() + std::chrono::milliseconds(picture->ptsMs);
      delays.push_back(std::chrono::duration<double, std::milli>(picture->decodedAt - had).count());
      if (delays.size() == 1) first = picture->decodedAt;
      last = picture->decodedAt;
    }
    const auto after = server->counts();
    if (delays.size() > 1) r.playerFps = static_cast<double>(delays.size() - 1) / std::chrono::duration<double>(last - first).count();
    r.median = Percentile(delays, 0.5);
    r.p95 = Percentile(delays, 0.95);
    r.largest = Percentile(delays, 1.0);
    r.encoded = after.encoded - before.encoded;
    r.skipped = after.skipped - before.skipped;
    r.cameraFps = ravek::FindSession(capture)->counters().rate;
    r.codec = reader.codec();
  }
  ravek_free(capture);
  ravek::sim::DetachAll();
  queue.Pump();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  av_log_set_level(AV_LOG_QUIET);
  const std::filesystem::path profile =
      std::filesystem::temp_directory_path() / ("bench_broadcast_" + std::to_string(::getpid()));
  std::filesystem::create_directories(profile);
  setenv("VONDRA_HKCU_DIR", profile.c_str(), 1);
  platform::MessageQueue queue;
  platform::HWND view = queue.Register([](UINT, WPARAM, LPARAM) {});
  RavekInitParams p{};
  p.profileRoot = RAVEK_HKEY_CURRENT_USER;
  p.company = u"Varnoth";
  p.application = u"Lumavist";
  p.cameraLibrary = u"";
  p.networkLibrary = u"";
  p.msgCameraEvent = 1128;
  p.msgSizeChanged = 1131;
  p.msgCaptureState = 1126;
  p.msgDarkFieldProgress = 1127;
  p.msgFlatFieldProgress = 1137;
  p.msgFrameShown = 2124;
  p.msgStillReady = 2125;
  p.msgDeviceStatus = 2138;
  p.msgDeviceListChanged = 1164;
  p.uvc = 1;
  p.mainWindow = view;
  p.frameReady = [] {};
  if (ravek_init(&p) != S_OK) return 1;
  std::printf("%-10s %-6s %10s %10s %10s %10s %10s %8s %8s %12s\n", "size", "codec", "camera/s", "player/s",
              "median ms", "p95 ms", "max ms", "encoded", "skipped", "codec ms");
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080}}) {
    const Result r = Measure(queue, view, w, h, seconds);
    const std::string size = std::to_string(w).append("x").append(std::to_string(h));
    std::printf("%-10s %-6s %10.1f %10.1f %10.1f %10.1f %10.1f %8llu %8llu %12.1f\n", size.c_str(), r.codec.c_str(),
                r.cameraFps, r.playerFps, r.median, r.p95, r.largest, static_cast<unsigned long long>(r.encoded),
                static_cast<unsigned long long>(r.skipped), CodecMilliseconds(w, h, 60));
  }
  ravek_fini();
  std::filesystem::remove_all(profile);
  return 0;
}
