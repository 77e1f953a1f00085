/*
 * Streams video from V4L2 capture nodes and turns each buffer into a grey or BGR picture for a
 * FrameSink. ListDevices and Open check that a node can capture and stream; the source Open
 * returns then probes pixel formats and sizes, and holds the chosen format and size for the next
 * stream. Start claims the device and opens the stream, after which one thread polls, converts,
 * delivers and requeues buffers until Stop or an error ends it. Choosing another size or format
 * during a stream closes and reopens it under the same claim. The choices are shared under a
 * mutex, while the stream's own fields change only when no capture thread runs.
 */
#include "v4l2/v4l2_source.h"

#include "controls/v4l2_controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/device_claim.h"
#include "core/picture_ops.h"
#include "media/media_module.h"

namespace ravek::v4l2 {
namespace {

// Repeats a call that a signal interrupted, so callers see only real results and errno values.
int Ioctl(int fd, unsigned long request, void* arg) {
  int rc;
  do {
    rc = ioctl(fd, request, arg);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// ENOENT counts as gone along with ENODEV and ENXIO, because the node itself disappears from /dev
// when a camera is unplugged.
HRESULT FromErrno(int err) {
  switch (err) {
    case EBUSY: return RAVEK_E_BUSY;
    case ENODEV:
    case ENOENT:
    case ENXIO: return RAVEK_E_DEVICE_GONE;
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    default: return HRESULT_FROM_WIN32(static_cast<DWORD>(err));
  }
}

bool IsCaptureDevice(int fd, std::string* name) {
  v4l2_capability cap{};
  if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return false;
  // capabilities covers the whole physical device, device_caps just this node. A webcam's metadata
  // node can report video capture in the first but not in the second, so the node's own value is
  // used when the driver supplies it.
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  // The length is bounded by the array, so a card name that fills it without a terminator is not
  // read past its end.
  if (name) *name = std::string(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  return true;
}

// Pixel formats the engine converts, best first.
constexpr std::uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_BGR24,
                                      V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_MJPEG};

// One camera node. Its constructor probes the device once, so the format and size lists stay as
// they were then. The sink is kept as a bare pointer and must outlive the stream. Stop joins the
// capture thread, so it must not be called from a sink callback on that thread.
class V4l2Source final : public Source {
 public:
  explicit V4l2Source(std::string path) : path_(std::move(path)) { Probe(); }
  ~V4l2Source() override { Stop(); }

  HRESULT Start(FrameSink* sink, const StartOptions& options) override {
    Stop();
    // The Stop above has already dropped this source's earlier claim, so a second Start does not
    // meet its own claim here.
    claim_ = DeviceClaim::Take("v4l2:" + path_);
    if (!claim_) return RAVEK_E_BUSY;
    sink_ = sink;
    // A request for 1 buffer becomes 2 and one for 100 becomes 32; the driver may still grant
    // another number.
    bufferCount_ = std::clamp(options.bufferCount, 2, 32);
    const HRESULT hr = OpenStream();
    if (FAILED(hr)) {
      CloseStream();
      claim_.reset();
    }
    return hr;
  }

  void Stop() override {
    CloseStream();
    claim_.reset();
  }

  std::shared_ptr<ControlDevice> Controls() override {
    std::lock_guard lock(controlsMutex_);
    // Opened at the first request and then shared. A null result is not remembered, so the next
    // call tries again.
    if (!controls_) controls_ = OpenControls(path_);
    return controls_;
  }
  Size VideoSize() const override {
    std::lock_guard lock(mutex_);
    return size_;
  }
  std::vector<RavekCapability> Capabilities() const override {
    std::lock_guard lock(mutex_);
    return caps_;
  }
  HRESULT SelectSize(std::int32_t index, bool still) override {
    if (still) return E_NOTIMPL;  // no still path: stills are live frames
    {
      std::lock_guard lock(mutex_);
      // The index runs over the sizes of all formats, so choosing an entry can change the pixel
      // format too. With two YUYV sizes followed by two MJPEG sizes, index 2 selects MJPEG at its
      // first size.
      if (index < 0 || static_cast<std::size_t>(index) >= caps_.size()) return E_INVALIDARG;
      const RavekCapability& c = caps_[static_cast<std::size_t>(index)];
      sizeIndex_ = index;
      size_ = {c.width, c.height};
      format_ = c.fourcc;
    }
    // The lock must be released by now: OpenStream takes the same non-recursive mutex.
    return Restart();
  }
  // One of the device's pixel formats, by its code; the size stays when the format has it,
  // else the format's first size is taken.
  HRESULT PutCodec(std::int32_t codec) override {
    {
      std::lock_guard lock(mutex_);
      const auto code = static_cast<std::uint32_t>(codec);
      if (std::find(formats_.begin(), formats_.end(), code) == formats_.end()) return E_INVALIDARG;
      if (code == format_) return S_OK;
      format_ = code;
      const auto same = std::find_if(caps_.begin(), caps_.end(), [&](const RavekCapability& c) {
        return c.fourcc == code && c.width == size_.width && c.height == size_.height;
      });
      const auto first = std::find_if(caps_.begin(), caps_.end(), [&](const RavekCapability& c) { return c.fourcc == code; });
      const auto pick = same != caps_.end() ? same : first;
      // Going from MJPEG at 1280x720 to a YUYV list of 640x480 and 320x240 takes 640x480. If the
      // format listed no sizes, the old size stays and the driver adjusts it when the stream
      // opens.
      if (pick != caps_.end()) {
        sizeIndex_ = static_cast<std::int32_t>(pick - caps_.begin());
        size_ = {pick->width, pick->height};
      }
    }
    return Restart();
  }
  std::uint32_t Fourcc() const override {
    std::lock_guard lock(mutex_);
    return format_;
  }

 private:
  // Formats and sizes of the device as it is now.
  void Probe() {
    const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    std::vector<std::uint32_t> offered;
    // The driver ends the list by failing the call; the bound of 64 ends it for a driver that
    // never does.
    for (desc.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0 && desc.index < 64; ++desc.index)
      offered.push_back(desc.pixelformat);
    close(fd);
    std::lock_guard lock(mutex_);
    formats_.clear();
    // Walking kFormats rather than the device's list gives our order of preference: a device
    // offering MJPEG, then YUYV, starts with YUYV. Formats that cannot be converted are dropped.
    for (std::uint32_t f : kFormats)
      if (std::find(offered.begin(), offered.end(), f) != offered.end()) formats_.push_back(f);
    format_ = formats_.empty() ? 0 : formats_.front();
    lockedListSizes();
  }

  // The sizes of every pixel format the engine converts, format by format.
  void lockedListSizes() {
    caps_.clear();
    const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    for (std::uint32_t format : formats_) ListSizesOf(fd, format);
    close(fd);
    sizeIndex_ = 0;
    const auto first = std::find_if(caps_.begin(), caps_.end(), [&](const RavekCapability& c) { return c.fourcc == format_; });
    if (first != caps_.end()) sizeIndex_ = static_cast<std::int32_t>(first - caps_.begin());
    size_ = first == caps_.end() ? Size{} : Size{first->width, first->height};
  }

  void ListSizesOf(int fd, std::uint32_t format) {
    v4l2_frmsizeenum fs{};
    fs.pixel_format = format;
    for (fs.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0 && fs.index < 64; ++fs.index) {
      RavekCapability c{};
      c.fourcc = format;
      // Describes the converted picture, not the wire format: YUYV uses 16 bits per pixel on the
      // wire but is listed as 24.
      c.bitCount = format == V4L2_PIX_FMT_GREY ? 8 : 24;
      if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        c.width = static_cast<std::int32_t>(fs.discrete.width);
        c.height = static_cast<std::int32_t>(fs.discrete.height);
      } else {
        // A stepwise or continuous range is a single entry, so its largest size stands for it and
        // the loop ends below.
        c.width = static_cast<std::int32_t>(fs.stepwise.max_width);
        c.height = static_cast<std::int32_t>(fs.stepwise.max_height);
      }
      caps_.push_back(c);
      if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }

  // Can return midway with the node open, buffers mapped or streaming on. Start and Restart
  // therefore call CloseStream after a failure, which undoes whatever had been reached.
  HRESULT OpenStream() {
    fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return FromErrno(errno);
    if (!IsCaptureDevice(fd_, nullptr)) return RAVEK_E_DEVICE_GONE;
    std::uint32_t format;
    Size size;
    {
      std::lock_guard lock(mutex_);
      format = format_;
      size = size_;
    }
    if (!format) return RAVEK_E_UNSUPPORTED_STREAM;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = format;
    f.fmt.pix.width = static_cast<std::uint32_t>(size.width);
    f.fmt.pix.height = static_cast<std::uint32_t>(size.height);
    f.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(fd_, VIDIOC_S_FMT, &f) < 0) return FromErrno(errno);
    // S_FMT may succeed with another format or size than the one asked for. A different size is
    // accepted and stored below, but a different format is refused, since the capture thread
    // converts by the format requested.
    if (f.fmt.pix.pixelformat != format || f.fmt.pix.width == 0 || f.fmt.pix.height == 0) return RAVEK_E_UNSUPPORTED_STREAM;
    width_ = static_cast<std::int32_t>(f.fmt.pix.width);
    height_ = static_cast<std::int32_t>(f.fmt.pix.height);
    bytesPerLine_ = f.fmt.pix.bytesperline;
    {
      std::lock_guard lock(mutex_);
      size_ = {width_, height_};
    }
    v4l2_requestbuffers req{};
    req.count = static_cast<std::uint32_t>(bufferCount_);
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &req) < 0) return FromErrno(errno);
    if (req.count < 2) return E_OUTOFMEMORY;
    // Goes by the granted count, not the requested one. Each mapping is recorded before its buffer
    // is queued, so CloseStream can unmap it if queuing fails.
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return FromErrno(errno);
      void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
      if (p == MAP_FAILED) return FromErrno(errno);
      buffers_.push_back({p, b.length});
      if (Ioctl(fd_, VIDIOC_QBUF, &b) < 0) return FromErrno(errno);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) return FromErrno(errno);
    streaming_ = true;
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return FromErrno(errno);
    std::unique_ptr<media::JpegDecoder> jpeg;
    if (format == V4L2_PIX_FMT_MJPEG && !(jpeg = media::NewJpegDecoder())) return RAVEK_E_MODULE_MISSING;
    // Started last, because the thread reads the descriptors, buffers and dimensions without a
    // lock. The decoder moves into the thread, so each stream has its own.
    thread_ = std::thread([this, format, decoder = std::move(jpeg)]() mutable {
      RunStream(sink_, [&] { Run(format, decoder.get()); });
    });
    return S_OK;
  }

  // Works from any partly opened state and may be repeated. The order matters: the thread must be
  // joined before the buffers it reads are unmapped, and unmapping comes before the request for
  // zero buffers, which a driver can refuse while mappings remain. The claim is left alone so that
  // Restart keeps it.
  void CloseStream() {
    if (stopFd_ >= 0) {
      // Nothing reads the eventfd, so it stays readable and the thread sees the stop even if it
      // was not yet waiting in poll.
      const std::uint64_t one = 1;
      (void)!write(stopFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (stopFd_ >= 0) close(stopFd_);
    stopFd_ = -1;
    if (fd_ >= 0 && streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
    for (auto& b : buffers_) munmap(b.data, b.length);
    buffers_.clear();
    if (fd_ >= 0) {
      v4l2_requestbuffers req{};
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      Ioctl(fd_, VIDIOC_REQBUFS, &req);
      close(fd_);
    }
    fd_ = -1;
  }

  HRESULT Restart() {
    if (fd_ < 0) return S_OK;  // applied at the next start
    CloseStream();
    const HRESULT hr = OpenStream();
    if (FAILED(hr)) {
      CloseStream();
      // The caller gets the error as a result, and the sink is told as well because its running
      // stream has ended.
      sink_->OnEnded(hr, hr == RAVEK_E_DEVICE_GONE);
    }
    return hr;
  }

  // Body of the capture thread. Sequence numbers and timestamps start afresh with each stream, so
  // they also begin again after a change of size or format.
  void Run(std::uint32_t format, media::JpegDecoder* jpeg) {
    std::uint32_t seq = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      const int rc = poll(fds, 2, 2000);
      if (rc < 0 && errno == EINTR) continue;
      // Checked before the frame, so a camera that always has one ready cannot hold up a stop.
      if (fds[1].revents) return;
      if (rc < 0 || (fds[0].revents & (POLLERR | POLLHUP))) {
        sink_->OnEnded(RAVEK_E_DEVICE_GONE, true);
        return;
      }
      if (rc == 0) continue;  // no frame yet (a slow exposure)
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (Ioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
        if (errno == EAGAIN) continue;
        sink_->OnEnded(FromErrno(errno), errno == ENODEV);
        return;
      }
      // A buffer flagged as damaged or failing conversion yields no frame but still goes back to
      // the driver below; otherwise the queue would slowly run dry. Since seq counts delivered
      // frames, such drops leave no gap in it.
      if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
        auto frame = std::make_shared<Frame>();
        const auto* data = static_cast<const std::uint8_t*>(buffers_[b.index].data);
        const std::size_t used = std::min<std::size_t>(b.bytesused, buffers_[b.index].length);
        if (ConvertInto(format, data, used, jpeg, &frame->picture)) {
          frame->seq = ++seq;
          frame->timestampUs = static_cast<std::uint64_t>(
              std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count());
          sink_->OnFrame(std::move(frame));
        }
      }
      if (Ioctl(fd_, VIDIOC_QBUF, &b) < 0) {
        sink_->OnEnded(FromErrno(errno), errno == ENODEV);
        return;
      }
    }
  }

  // Converts one buffer; false when it is shorter than the picture it should hold.
  bool ConvertInto(std::uint32_t format, const std::uint8_t* data, std::size_t used, media::JpegDecoder* jpeg, Plane* out) {
    if (format == V4L2_PIX_FMT_MJPEG) return jpeg->Decode(data, used, out);
    const bool grey = format == V4L2_PIX_FMT_GREY;
    const std::size_t inBpp = grey ? 1 : (format == V4L2_PIX_FMT_YUYV || format == V4L2_PIX_FMT_UYVY) ? 2 : 3;
    const std::size_t pitch = std::max<std::size_t>(bytesPerLine_, static_cast<std::size_t>(width_) * inBpp);
    // The last row may come without its padding. For YUYV at 640x480 with a pitch of 1344, 1344 *
    // 479 + 1280 = 645056 bytes are enough, not the full 645120.
    if (used < pitch * static_cast<std::size_t>(height_ - 1) + static_cast<std::size_t>(width_) * inBpp) return false;
    *out = Plane(grey ? PixelKind::Grey8 : PixelKind::Bgr24, width_, height_);
    for (std::int32_t y = 0; y < height_; ++y) {
      const std::uint8_t* src = data + pitch * static_cast<std::size_t>(y);
      std::uint8_t* dst = out->Row(y);
      switch (format) {
        case V4L2_PIX_FMT_YUYV: YuyvToBgr(src, dst, width_); break;
        case V4L2_PIX_FMT_UYVY: UyvyToBgr(src, dst, width_); break;
        case V4L2_PIX_FMT_RGB24: RgbToBgr(src, dst, width_); break;
        default: std::memcpy(dst, src, out->Stride()); break;
      }
    }
    return true;
  }

  struct Mapped {
    void* data;
    std::size_t length;
  };

  // From sink_ to bytesPerLine_ no lock is used: these are set while no capture thread runs, so
  // calls that start, stop or reconfigure the source must not overlap.
  const std::string path_;
  std::mutex controlsMutex_;
  std::shared_ptr<ControlDevice> controls_;
  FrameSink* sink_ = nullptr;
  std::unique_ptr<DeviceClaim> claim_;
  int bufferCount_ = 4;
  int fd_ = -1;
  int stopFd_ = -1;
  bool streaming_ = false;
  std::vector<Mapped> buffers_;
  std::thread thread_;
  std::int32_t width_ = 0, height_ = 0;
  std::uint32_t bytesPerLine_ = 0;

  // Guards the fields below, which hold the probed lists and the current choice.
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> formats_;
  std::uint32_t format_ = 0;
  std::vector<RavekCapability> caps_;
  std::int32_t sizeIndex_ = 0;
  Size size_;
};

}  // namespace

std::vector<Device> ListDevices() {
  std::vector<Device> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("video")) continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Nodes that cannot be opened, for lack of permission for instance, are left out of the list.
    if (fd < 0) continue;
    std::string card;
    if (IsCaptureDevice(fd, &card)) out.push_back({entry.path().string(), card.empty() ? name : card});
    close(fd);
  }
  // Compares paths as text, so /dev/video10 comes before /dev/video2.
  std::sort(out.begin(), out.end(), [](const Device& a, const Device& b) { return a.path < b.path; });
  return out;
}

std::unique_ptr<Source> Open(const std::string& path) {
  // Only a video node of /dev: the id comes from the caller.
  constexpr std::string_view kPrefix = "/dev/video";
  // Accepts /dev/video0 but refuses /dev/video, /dev/video1/../sda and /dev/videoX, as at least
  // one digit and nothing else may follow the prefix.
  if (!path.starts_with(kPrefix) || path.size() == kPrefix.size() ||
      !std::all_of(path.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), path.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return nullptr;
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const bool capture = IsCaptureDevice(fd, nullptr);
  // This descriptor served just for the check; the source opens the node again to probe and to
  // stream.
  close(fd);
  return capture ? std::make_unique<V4l2Source>(path) : nullptr;
}

}  // namespace ravek::v4l2
