#include "gige/gige_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/frame_bytes.h"
#include "base/log.h"
#include "base/worker_guard.h"
#include "vondra/vondra.h"

namespace vondra::gige {

namespace {

constexpr unsigned kBatch = 64;

int StreamSocket(std::uint32_t local, std::uint32_t peer, std::uint16_t port, bool broadcast) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    VONDRA_LOG_ERROR("%s: errno = %u", "socknew", static_cast<unsigned>(errno));
    return -1;
  }
  const int one = 1;
  if (broadcast) ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(peer);
  to.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    VONDRA_LOG_ERROR("%s: errno = %u", "sockconn", static_cast<unsigned>(errno));
    ::close(s);
    return -1;
  }
  return s;
}

}  // namespace

std::uint64_t GEng::FrameBytes(std::uint64_t imageBytes, std::uint32_t extraBytes) {
  return imageBytes + std::max<std::uint32_t>(extraBytes, 8192);
}

std::uint32_t GEng::MaxNumFor(std::uint64_t frameBytes, std::uint32_t dataSize) {
  return static_cast<std::uint32_t>((frameBytes / dataSize + 35) & ~std::uint64_t{31});
}

std::uint32_t GEng::ForwardLostNumber(std::int32_t setting, std::uint32_t maxnum) {
  if (setting < 0) return static_cast<std::uint32_t>(-static_cast<std::int64_t>(setting));
  if (setting == 0) return maxnum / 100;
  return maxnum / static_cast<std::uint32_t>(setting);
}

std::uint32_t GEng::ReceiveBufferBytes(std::uint64_t flags, std::uint32_t l) {
  constexpr std::uint32_t MiB = 1u << 20;
  auto pick = [&](std::uint32_t top) {
    if (l >= 1000 && l < 2000) return 8 * MiB;
    if (l >= 2000 && l < 5000) return std::min(top, 12 * MiB);
    if (l >= 5000 && l < 10000) return std::min(top, 16 * MiB);
    return top;
  };
  if (flags & (1ull << 46)) return pick(24 * MiB);
  if (flags & (1ull << 47)) return pick(16 * MiB);
  if (flags & (1ull << 48)) return pick(12 * MiB);
  return 8 * MiB;
}

GEng::GEng(const EngineSetup& setup, FrameCallback frames, EventCallback events)
    : setup_(setup),
      frames_(std::move(frames)),
      events_(std::move(events)),
      waitPercent_(setup.waitPercent),
      loss_(setup.loss) {
  packetSize_ = setup_.headerBytes + setup_.dataSize;
  gsize_ = packetSize_ + 64;
  start_ = BuildStartPacket(setup_.session, setup_.resolution, setup_.pixelFormat, setup_.dataSize, setup_.roi,
                            setup_.extra);
  stream_ = StreamSocket(setup_.adapterAddress, setup_.cameraAddress, setup_.streamPort, false);
  if (stream_ >= 0) broadcast_ = StreamSocket(setup_.adapterAddress, setup_.broadcastAddress, setup_.streamPort, true);
  const std::uint64_t frame = FrameBytes(ImageBytes(setup_.width, setup_.height, setup_.pixelFormat), setup_.extraBytes);
  maxnum_ = MaxNumFor(frame, setup_.dataSize);
  forwardLostNum_ = ForwardLostNumber(setup_.forwardLostNum, maxnum_);
  VONDRA_LOG_DEBUG("%s: gsize = %u, maxnum = %u, mem = %u, forwadlostnum = %u", "GEng", gsize_, maxnum_,
                   maxnum_ * gsize_ * 4, forwardLostNum_);
  if (stream_ >= 0) {
    const int want = static_cast<int>(ReceiveBufferBytes(setup_.modelFlags, setup_.adapterSpeed));
    if (::setsockopt(stream_, SOL_SOCKET, SO_RCVBUF, &want, sizeof want) != 0)
      VONDRA_LOG_ERROR("%s: errno = %u", "socksetopt", static_cast<unsigned>(errno));
    int got = 0;
    socklen_t len = sizeof got;
    ::getsockopt(stream_, SOL_SOCKET, SO_RCVBUF, &got, &len);
    VONDRA_LOG_DEBUG("%s: recvBufSize = %dM (granted %d bytes)", "GEng", want >> 20, got);
  }
  try {
    ReserveFrameBytes(pool_, std::size_t{maxnum_} * 4 * gsize_);
    pool_.resize(std::size_t{maxnum_} * 4 * gsize_);
    bufs_.resize(std::size_t{maxnum_} * 4);
    for (Basket& b : baskets_) b.packets.assign(maxnum_, nullptr);
    delivery_.reserve(maxnum_);
  } catch (const std::bad_alloc&) {
    VONDRA_LOG_ERROR("%s: out of memory, size = %u", "GEng", maxnum_ * gsize_ * 4);
    hr_ = E_OUTOFMEMORY;
    return;
  }
  const std::uint32_t skip = setup_.headerBytes == 18 ? 2 : 0;
  for (std::size_t i = 0; i < bufs_.size(); ++i) {
    PacketBuf& b = bufs_[i];
    b.datagram = pool_.data() + i * gsize_;
    b.header = b.datagram + skip;
    b.payload = b.datagram + setup_.headerBytes;
    Put(&b);
  }
  dice_.seed(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  thread_ = std::thread([this] { (void)RunWorker("loop", [this] { Loop(); }); });
}

GEng::~GEng() {
  VONDRA_LOG_DEBUG("%s: %s", "~GEng", setup_.name.c_str());
  eloop_ = 0;
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
  VONDRA_LOG_DEBUG(
      "%s: %s, totalframe = %u, recv = %llu, backwardlost = %llu, forwardlost = %llu, ack = %u, drop = %u, discard = %u, "
      "duplicated = %llu, beind = %llu",
      "~GEng", setup_.name.c_str(), totalFrames_.load(), static_cast<unsigned long long>(received_.load()),
      static_cast<unsigned long long>(backwardLost_.load()), static_cast<unsigned long long>(forwardLost_.load()),
      acks_.load(), drops_.load(), discarded_.load(), static_cast<unsigned long long>(duplicated_.load()),
      static_cast<unsigned long long>(behind_.load()));
  if (stream_ >= 0) ::close(stream_);
  if (broadcast_ >= 0) ::close(broadcast_);
}

void GEng::SetOption(std::uint32_t c, std::uint32_t value) {
  switch (c) {
    case 0x40000001:
      waitPercent_ = value;
      VONDRA_LOG_DEBUG("%s: wait percent = %d", "put", static_cast<int>(value));
      break;
    case 0x40000002:
      flush_ = true;
      VONDRA_LOG_DEBUG("%s: flush", "put");
      break;
    case 0x40000003:
      pause_ = value != 0;
      VONDRA_LOG_DEBUG("%s: pause = %d", "put", value != 0 ? 1 : 0);
      break;
    case 0x40000004:
      loss_ = static_cast<std::uint16_t>(value);
      VONDRA_LOG_DEBUG("%s: lost = %d", "put", static_cast<int>(static_cast<std::uint16_t>(value)));
      break;
    default:
      break;
  }
}

bool GEng::interrupt_grab(bool enter) {
  if (std::this_thread::get_id() == threadId_) {
    VONDRA_LOG_DEBUG("%s: ignore, wrong thread", "interrupt_grab");
    return false;
  }
  if (enter) {
    std::int32_t expected = 3;
    if (!eloop_.compare_exchange_strong(expected, 1)) return false;
    while (eloop_.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return eloop_.load() == 2;
  }
  std::int32_t expected = 2;
  eloop_.compare_exchange_strong(expected, 3);
  return true;
}

void GEng::Stat(StreamStat& s) const {
  s.received = received_;
  s.forwardLost = forwardLost_;
  s.backwardLost = backwardLost_;
  s.totalFrames = totalFrames_;
  s.discarded = discarded_;
  s.acks = acks_;
  s.drops = drops_;
  s.duplicated = duplicated_;
  s.behind = behind_;
}

std::uint32_t GEng::Tick() const {
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() / 100000);
}

void GEng::Put(PacketBuf* b) {
  b->next = free_;
  free_ = b;
}

PacketBuf* GEng::Get() {
  PacketBuf* b = free_;
  if (b) free_ = b->next;
  return b;
}

void GEng::SendStream(std::span<const std::uint8_t> bytes) {
  if (stream_ < 0) return;
  std::uint8_t buf[kMaxDatagram] = {};
  const std::size_t n = std::min(bytes.size(), kMaxDatagram);
  std::memcpy(buf, bytes.data(), n);
  if (::send(stream_, buf, std::max(n, kMinDatagram), 0) <= 0)
    VONDRA_LOG_ERROR("%s: errno = %u, len = %u", "socksend", static_cast<unsigned>(errno), static_cast<unsigned>(n));
}

void GEng::SendBroadcast(std::span<const std::uint8_t> bytes) {
  const int s = broadcast_ >= 0 ? broadcast_ : stream_;
  if (s < 0) return;
  if (::send(s, bytes.data(), bytes.size(), 0) <= 0)
    VONDRA_LOG_ERROR("%s: errno = %u, len = %u", "socksend", static_cast<unsigned>(errno),
                     static_cast<unsigned>(bytes.size()));
}

void GEng::Fatal(std::uint32_t reason) {
  if (fatal_.exchange(true)) return;
  VONDRA_LOG_ERROR("%s: %u", "fatal", reason);
  eloop_ = 0;
  if (events_) events_(0x80000000u | reason);
}

void GEng::Loop() {
  threadId_ = std::this_thread::get_id();
  VONDRA_LOG_DEBUG("%s: send start pkt", "loop");
  SendStream(start_);
  // A throw ends the stream as a failed grab does: the camera hears the error event.
  if (FAILED(RunWorker("loopsock", [this] { LoopSock(); })) && !fatal_.exchange(true)) {
    eloop_ = 0;
    if (events_) (void)RunWorker("loopsock", [this] { events_(VONDRA_EVENT_ERROR); });
  }
  VONDRA_LOG_DEBUG("%s: send stop pkt", "loop");
  const auto stop = BuildStopPacket(setup_.session);
  SendStream(stop);
}

void GEng::LoopSock() {
  VONDRA_LOG_DEBUG("%s: <--", "loopsock");
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  PacketBuf* taken[kBatch];
  while (eloop_.load() != 0) {
    if (flush_.exchange(false)) {
      VONDRA_LOG_DEBUG("%s: flush", "loopsock");
      for (Basket& b : baskets_)
        if (b.fno) DropBasket(b);
      ackedFno_ = 0;
      SendBroadcast(BuildStreamAck(setup_.session, 0));
    }
    std::int32_t interrupting = 1;
    if (eloop_.compare_exchange_strong(interrupting, 2) || eloop_.load() == 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (pause_)
      for (Basket& b : baskets_)
        if (b.fno) DropBasket(b);
    unsigned n = 0;
    while (n < kBatch) {
      PacketBuf* b = Get();
      if (!b) break;
      taken[n] = b;
      iov[n] = {b->datagram, packetSize_};
      msgs[n] = {};
      msgs[n].msg_hdr.msg_iov = &iov[n];
      msgs[n].msg_hdr.msg_iovlen = 1;
      ++n;
    }
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const int got = stream_ >= 0 ? ::recvmmsg(stream_, msgs, n, MSG_DONTWAIT, nullptr) : -1;
    ++recvCalls_;
    const int err = got < 0 ? (stream_ >= 0 ? errno : EBADF) : 0;
    const unsigned used = got > 0 ? static_cast<unsigned>(got) : 0;
    for (unsigned i = used; i < n; ++i) Put(taken[n - 1 - (i - used)]);  // unused buffers back
    // (the unused ones are the last n - used; put them back in any order)
    for (unsigned i = 0; i < used; ++i)
      Take(taken[i], msgs[i].msg_len, (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0);
    if (got < 0) {
      if (err == EAGAIN || err == EWOULDBLOCK) {
        // Camera 'A' ticks drive the forward-lost requests; on silence poll 5 ms, and
        // while nothing ever came, send the start packet again.
        pollfd fd{stream_, POLLIN, 0};
        if (::poll(&fd, 1, 5) > 0 || received_.load() > 0) continue;
        VONDRA_LOG_VERBOSE("%s: send start pkt", "nopkt");
        SendStream(start_);
        continue;
      }
      VONDRA_LOG_ERROR("%s: errno = %u", "nopkt", static_cast<unsigned>(err));
      Fatal(1);
    }
    if (fatal_) break;
  }
  VONDRA_LOG_DEBUG("%s: -->, recvnum = %llu, recvpkt = %llu", "loopsock", static_cast<unsigned long long>(recvCalls_),
                   static_cast<unsigned long long>(received_.load()));
}

void GEng::Take(PacketBuf* b, std::size_t length, bool truncated) {
  if (truncated) {
    // A datagram larger than a packet: the camera sends jumbo frames the host cannot take.
    ++oversized_;
    Put(b);
    const std::uint64_t total = oversized_ + received_.load();
    if (oversized_ % 100 == 1)
      VONDRA_LOG_DEBUG("%s: errcode = %u, maybe jumbo frame, emsgsize = %llu, packet = %llu", "nopkt", 90u,
                       static_cast<unsigned long long>(oversized_), static_cast<unsigned long long>(received_.load()));
    else if (total > 100 && oversized_ * 100 / total > 10)
      Fatal(2);
    return;
  }
  ++received_;
  const std::uint32_t threshold = static_cast<std::uint32_t>(loss_.load()) * 65535u;
  if (threshold && (dice_() & 0xFFFF) * 10000u < threshold) {
    ++discarded_;
    Put(b);
    return;
  }
  if (CheckPacket(b, length)) return;
  if (AckPacket(b, length)) return;
  ++discarded_;
  Put(b);
}

bool GEng::CheckPacket(PacketBuf* b, std::size_t length) {
  const auto h = ParseDataHeader({b->datagram, length}, setup_.headerBytes, maxnum_);
  if (!h) return false;
  if (pause_) {
    ++discarded_;
    Put(b);
    return true;
  }
  if (h->fno <= lastDelivered_) {
    ++behind_;
    Put(b);
    return true;
  }
  b->length = static_cast<std::uint32_t>(length - setup_.headerBytes);
  Basket* basket = nullptr;
  for (Basket& k : baskets_)
    if (k.fno == h->fno) basket = &k;
  if (basket) {
    if (basket->tot != h->tot) {  // a packet that disagrees with its frame's count
      ++discarded_;
      Put(b);
      return true;
    }
    if (basket->packets[h->pno]) {
      ++duplicated_;
      Put(b);
      return true;
    }
    basket->packets[h->pno] = b;
    ++basket->num;
    if (basket->num < basket->tot) {
      if (h->pno >= 2 && !basket->packets[h->pno - 1]) {
        std::uint32_t first = h->pno - 1;
        while (first > 0 && !basket->packets[first - 1]) --first;
        if (countLost_) {
          backwardLost_ += h->pno - first;
          basket->backwardLost += h->pno - first;
        }
        SendBroadcast(BuildLostRequest(setup_.session, h->fno, first, h->pno - 1));
      }
      if (forwardLostNum_ && basket->num % forwardLostNum_ == 0) basket->lastTick = Tick();
    } else if (CheckFrame(*basket)) {
      ScanFrame(*basket);
      DropOlder();
      DeliverReady();
    }
    return true;
  }
  auto takeFree = [&]() -> Basket* {
    for (Basket& k : baskets_)
      if (k.fno == 0) return &k;
    return nullptr;
  };
  basket = takeFree();
  if (!basket && h->fno > 4) {
    VONDRA_LOG_DEBUG("%s: overflow packet, fno = %u, pno = %u", "datapkt", h->fno, h->pno);
    if (DropLess(h->fno - 4)) basket = takeFree();
    // Delivery may have freed a basket, or even passed this frame.
    if (h->fno <= lastDelivered_) {
      ++behind_;
      Put(b);
      return true;
    }
  }
  if (!basket) {
    VONDRA_LOG_DEBUG("%s: basket full, fno = %u, pno = %u", "datapkt", h->fno, h->pno);
    ++discarded_;
    Put(b);
    return true;
  }
  basket->fno = h->fno;
  basket->backwardLost = 0;
  basket->lastTick = Tick();
  basket->packets[h->pno] = b;
  basket->num = 1;
  basket->tot = h->tot;
  if (basket->num >= basket->tot && CheckFrame(*basket)) {
    ScanFrame(*basket);
    DropOlder();
    DeliverReady();
  }
  return true;
}

bool GEng::AckPacket(PacketBuf* b, std::size_t length) {
  if (length < 8) return false;
  const std::uint8_t* p = b->datagram;
  if (p[0] != kMagic0 || p[1] != kMagic1) {
    ++discarded_;
  } else if (p[3] == 'A') {
    ++acks_;
    const std::uint32_t fno = Get32(p + 4);
    const std::uint32_t now = Tick();
    if (now - lastLostTick_ >= setup_.forwardLostTicks) {
      std::uint32_t asked = 0;
      for (Basket& k : baskets_)
        if (k.fno && k.fno <= fno && k.num < k.tot && now - k.lastTick > 10) asked += ForwardLost(k);
      if (asked) lastLostTick_ = now;
    }
  } else if (p[3] == 'D') {
    ++drops_;
    const std::uint32_t fno = Get32(p + 4);
    VONDRA_LOG_DEBUG("%s: drop packet, fno = %u", "ackpkt", fno);
    DropLess(fno);
  }
  Put(b);
  SendBroadcast(BuildStreamAck(setup_.session, ackedFno_));
  return true;
}

bool GEng::CheckFrame(const Basket& b) const {
  if (b.num < b.tot) return false;
  const std::uint32_t w = waitPercent_.load();
  if (w == 0) return true;
  for (const Basket& k : baskets_) {
    if (&k == &b || k.fno == 0 || k.fno >= b.fno) continue;
    if (k.num + static_cast<std::uint64_t>(k.tot) * w / 100 >= k.tot) {
      VONDRA_LOG_VERBOSE("%s: wait frame, fno = %u, wait = %u", "check_frame", b.fno, k.fno);
      return false;
    }
  }
  return true;
}

void GEng::ScanFrame(Basket& b) {
  lastDelivered_ = b.fno;
  ++totalFrames_;
  VONDRA_LOG_VERBOSE("%s: fno = %u, num = %u, total = %u", "scan_frame", b.fno, b.num, totalFrames_.load());
  if (frames_) frames_(b.packets.data(), b.num);
  for (std::uint32_t i = 0; i < b.tot; ++i)
    if (b.packets[i]) Put(std::exchange(b.packets[i], nullptr));
  ackedFno_ = b.fno;
  SendBroadcast(BuildStreamAck(setup_.session, ackedFno_));
  b.fno = b.num = b.tot = 0;
}

void GEng::DropBasket(Basket& b) {
  VONDRA_LOG_DEBUG("%s: fno = %u, num = %u, tot = %u, backwardlost = %u", "drop_basket", b.fno, b.num, b.tot,
                   b.backwardLost);
  for (std::uint32_t i = 0; i < b.tot; ++i)
    if (b.packets[i]) Put(std::exchange(b.packets[i], nullptr));
  b.fno = b.num = b.tot = 0;
}

void GEng::DropOlder() {
  for (Basket& k : baskets_)
    if (k.fno && k.fno < lastDelivered_) DropBasket(k);
}

bool GEng::DropLess(std::uint32_t limit) {
  VONDRA_LOG_DEBUG("%s: fno = %u", "drop_less", limit);
  bool any = false;
  for (Basket& k : baskets_)
    if (k.fno && k.fno <= limit) {
      DropBasket(k);
      any = true;
    }
  if (any) DeliverReady();
  return any;
}

void GEng::DeliverReady() {
  for (;;) {
    Basket* best = nullptr;
    for (Basket& k : baskets_)
      if (k.fno && (!best || k.fno < best->fno) && CheckFrame(k)) best = &k;
    if (!best) return;
    ScanFrame(*best);
    DropOlder();
  }
}

std::uint32_t GEng::ForwardLost(Basket& b) {
  std::uint32_t asked = 0;
  for (std::uint32_t p = 0; p < b.tot;) {
    if (b.packets[p]) {
      ++p;
      continue;
    }
    std::uint32_t last = p;
    while (last + 1 < b.tot && !b.packets[last + 1]) ++last;
    if (countLost_) forwardLost_ += last - p + 1;
    SendBroadcast(BuildLostRequest(setup_.session, b.fno, p, last));
    asked += last - p + 1;
    p = last + 1;
  }
  b.lastTick = Tick();
  if (asked) VONDRA_LOG_VERBOSE("%s: fno = %u, lost = %u", "forward_lost", b.fno, asked);
  return asked;
}

}  // namespace vondra::gige
