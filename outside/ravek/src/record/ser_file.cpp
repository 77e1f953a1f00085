/*
 * Writes a recording as a header, the raw pictures back to back, and a trailer with one 8-byte
 * time per picture. CreateSer makes the file and writes a header that counts no pictures; each
 * Write appends the pixels and then overwrites the count in place, and Close adds the trailer. The
 * first failed Write is remembered: the file is cut back to its whole pictures, and later calls
 * return the same failure without writing.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "ravek/ravek.h"
#include "record/record_file.h"

namespace ravek::record {
namespace {

// Guards testAppend. A SerFile copies the function once when it is built, so a later SetTestAppend
// reaches only files created after it.
std::mutex appendMutex;
AppendBytes testAppend;

AppendBytes CurrentAppend() {
  std::lock_guard lock(appendMutex);
  return testAppend;
}

// Writes all of `count` bytes or fails (errno set).
bool AppendAll(const AppendBytes& append, int fd, const std::uint8_t* bytes, std::size_t count) {
  // A write may take fewer bytes than asked, so the loop goes on from where the last one ended; an
  // interrupted call is simply repeated.
  while (count > 0) {
    const long done = append ? append(fd, bytes, count) : static_cast<long>(::write(fd, bytes, count));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      // A write that takes nothing sets no errno. Naming a full disk here ends the loop and gives
      // the caller a cause to map.
      errno = ENOSPC;
      return false;
    }
    bytes += done;
    count -= static_cast<std::size_t>(done);
  }
  return true;
}

template <typename T>
void Put(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// 100-ns ticks since 0001-01-01 of a system-clock time.
std::int64_t Ticks(std::chrono::system_clock::time_point t) {
  // The ticks from year 1 to 1970. One second after the Unix epoch gives 621,355,968,010,000,000.
  constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000LL;
  return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
}

class SerFile final : public RecordFile {
 public:
  SerFile(int fd, std::int32_t width, std::int32_t height, bool grey)
      : fd_(fd), width_(width), height_(height), grey_(grey), append_(CurrentAppend()) {
    frameBytes_ = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * (grey ? 1u : 3u);
  }
  ~SerFile() override { Close(); }

  HRESULT WriteHeader() {
    // Taken once, so the header's dates and the trailer's times count from the same moment.
    start_ = std::chrono::system_clock::now();
    const std::vector<std::uint8_t> header = Header(0);
    if (!AppendAll(append_, fd_, header.data(), header.size())) return FromErrno(errno);
    return S_OK;
  }

  HRESULT Write(const Plane& picture, std::uint64_t timestampUs) override {
    if (failed_ != S_OK) return failed_;
    if (fd_ < 0) return E_UNEXPECTED;
    const bool grey = picture.kind == PixelKind::Grey8;
    if (picture.width != width_ || picture.height != height_ || grey != grey_ ||
        (!grey && picture.kind != PixelKind::Bgr24))
      return E_INVALIDARG;
    // A failure here can leave part of a picture behind. frames_ is not raised yet, so the cut in
    // Fail removes that part.
    if (!AppendAll(append_, fd_, picture.pixels.data(), picture.pixels.size())) return Fail(FromErrno(errno));
    // With pictures stamped 5,000,000 and 5,033,333 us, the second time lies 33,333 * 10 = 333,330
    // ticks after start_.
    if (frames_ == 0) firstUs_ = timestampUs;
    ++frames_;
    // The header counts every whole picture as it lands, so a killed recording still
    // opens with all of them.
    if (!WriteCount()) return Fail(FromErrno(errno));
    // The camera's own clock from the first picture on, so the times keep its spacing.
    times_.push_back(Ticks(start_) + static_cast<std::int64_t>(timestampUs - firstUs_) * 10);
    return S_OK;
  }

  HRESULT Close() override {
    // The destructor closes too; the negative fd_ makes that second call do nothing.
    if (fd_ < 0) return failed_;
    HRESULT hr = failed_;
    if (hr == S_OK) {
      // The trailer of times first: the header counts only what is whole on disk.
      if (!AppendAll(append_, fd_, reinterpret_cast<const std::uint8_t*>(times_.data()), times_.size() * 8)) {
        hr = FromErrno(errno);
        // Removes a half-written trailer, so the file ends with its last whole picture.
        Cut();
      }
      if (!WriteCount()) hr = FAILED(hr) ? hr : FromErrno(errno);
      if (hr == S_OK) trailerBytes_ = times_.size() * 8;
    }
    ::close(fd_);
    fd_ = -1;
    return hr;
  }

  std::uint64_t BytesWritten() const override { return kSerHeaderBytes + frames_ * frameBytes_ + trailerBytes_; }

 private:
  std::vector<std::uint8_t> Header(std::int32_t count) const {
    std::vector<std::uint8_t> h(kSerHeaderBytes, 0);
    std::memcpy(h.data(), "LUCAM-RECORDER", 14);
    Put<std::int32_t>(&h[kSerColourIdAt], grey_ ? kSerMono : kSerBgr);
    Put<std::int32_t>(&h[22], 0);  // samples little-endian (none wider than a byte here)
    Put<std::int32_t>(&h[kSerWidthAt], width_);
    Put<std::int32_t>(&h[kSerHeightAt], height_);
    Put<std::int32_t>(&h[kSerDepthAt], 8);
    Put<std::int32_t>(&h[kSerFrameCountAt], count);
    const std::int64_t utc = Ticks(start_);
    const std::time_t now = std::chrono::system_clock::to_time_t(start_);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds: one hour east of UTC adds 36,000,000,000 ticks.
    Put<std::int64_t>(&h[kSerDateAt], utc + static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000);
    Put<std::int64_t>(&h[kSerDateUtcAt], utc);
    return h;
  }

  // After a failed write: the file keeps the whole pictures and a header that counts them.
  HRESULT Fail(HRESULT why) {
    failed_ = why;
    Cut();
    WriteCount();
    times_.clear();
    return why;
  }
  void Cut() { (void)::ftruncate(fd_, static_cast<off_t>(kSerHeaderBytes + frames_ * frameBytes_)); }
  bool WriteCount() {
    // pwrite leaves the file position alone, so the next picture is still appended at the end.
    const auto count = static_cast<std::int32_t>(frames_);
    return ::pwrite(fd_, &count, 4, kSerFrameCountAt) == 4;
  }

  int fd_;
  std::int32_t width_, height_;
  bool grey_;
  AppendBytes append_;
  std::uint64_t frameBytes_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t firstUs_ = 0;
  std::uint64_t trailerBytes_ = 0;
  std::vector<std::int64_t> times_;
  std::chrono::system_clock::time_point start_;
  HRESULT failed_ = S_OK;
};

}  // namespace

void SetTestAppend(AppendBytes append) {
  std::lock_guard lock(appendMutex);
  testAppend = std::move(append);
}

// An exhausted quota and the file size limit count as a full disk, since in each case no more can
// be stored.
HRESULT FromErrno(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return RAVEK_E_DISK_FULL;
  if (error == EACCES || error == EPERM || error == EROFS) return E_ACCESSDENIED;
  if (error == ENOENT || error == ENOTDIR) return static_cast<HRESULT>(0x80070003u);  // path not found
  return E_FAIL;
}

std::unique_ptr<RecordFile> CreateSer(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                                      bool grey, HRESULT* result) {
  auto answer = [&](HRESULT hr) {
    if (result) *result = hr;
  };
  if (width <= 0 || height <= 0) {
    answer(E_INVALIDARG);
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    answer(FromErrno(errno));
    return nullptr;
  }
  auto file = std::make_unique<SerFile>(fd, width, height, grey);
  const HRESULT hr = file->WriteHeader();
  answer(hr);
  if (FAILED(hr)) {
    // Closes the descriptor before the file is removed. An older file at this path was already
    // emptied by O_TRUNC.
    file.reset();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return nullptr;
  }
  return file;
}

}  // namespace ravek::record
