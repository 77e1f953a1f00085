// A player of network streams for tests and benchmarks: FFmpeg reads the address as any
// player would, and each decoded picture comes out as top-down BGR with its time stamp and
// the moment it was decoded.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace ravek::testing {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
  std::int64_t ptsMs = 0;  // the stream's time stamp in milliseconds
  std::chrono::steady_clock::time_point decodedAt;
  // The picture's pixel (x, y) as blue, green, red.
  const std::uint8_t* At(int x, int y) const {
    return bgr.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

class StreamReader {
 public:
  StreamReader() = default;
  ~StreamReader();
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Connects to an http address and learns its video stream; false on failure or time-out.
  bool Open(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The next picture; nothing when the stream ended, failed or the time-out passed.
  std::optional<DecodedPicture> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::string codec() const;

 private:
  static int Interrupt(void* self);
  std::optional<DecodedPicture> Take();

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace ravek::testing
