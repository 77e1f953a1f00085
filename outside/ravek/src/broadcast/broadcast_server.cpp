/*
 * Runs one thread that polls a wake-up eventfd, the listening socket and the players' sockets, and
 * turns offered pictures into a stream for each player. Offer leaves the newest picture in a
 * single slot and wakes the thread, which takes it out, serves requests, encodes once and appends
 * the packets to the players' backlogs. Flush sends what a socket takes and leaves the rest for a
 * later poll. The players and the encoder belong to that thread alone; the mutex guards the slot,
 * the counts, the codec name and the two state flags.
 */
#include "broadcast/broadcast_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "broadcast/http_request.h"
#include "broadcast/stream_encoder.h"

namespace ravek::broadcast {
namespace {

using Clock = std::chrono::steady_clock;
// How often the thread looks at request deadlines while nothing else happens.
constexpr int kPollMs = 200;

}  // namespace

// A player goes from Request to WaitingKey to Streaming, or from Request to Closing when it is
// refused. An fd of -1 marks it closed; Run erases it at the end of the pass, so the list does not
// shrink while it is walked.
struct BroadcastServer::Player {
  enum class State { Request, WaitingKey, Streaming, Closing };
  int fd = -1;
  State state = State::Request;
  Clock::time_point deadline;
  std::string request;
  std::string backlog;  // bytes not yet sent
  std::size_t sent = 0; // of the backlog
  std::unique_ptr<TsMuxer> muxer;
  bool served = false;  // counted among the players served
};

struct BroadcastServer::EncoderState {
  std::unique_ptr<StreamEncoder> encoder;
  std::vector<PacketPtr> packets;
};

// The thread starts last, once the socket listens and the eventfd exists. On failure the
// half-built server is destroyed here without a thread, and `ended` is not called.
std::unique_ptr<BroadcastServer> BroadcastServer::Open(ServerSetup setup, HRESULT* result) {
  std::unique_ptr<BroadcastServer> server(new BroadcastServer(std::move(setup)));
  HRESULT hr = server->listen_.Open(server->setup_.address, server->setup_.port);
  if (SUCCEEDED(hr) && server->wake_ < 0) hr = E_FAIL;
  if (result) *result = hr;
  if (FAILED(hr)) return nullptr;
  server->thread_ = std::thread([s = server.get()] { s->Run(); });
  return server;
}

BroadcastServer::BroadcastServer(ServerSetup setup)
    : setup_(std::move(setup)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), epoch_(Clock::now()) {}

BroadcastServer::~BroadcastServer() {
  Stop();
  // Only after Stop has joined the thread, which polls and reads this descriptor.
  if (wake_ >= 0) ::close(wake_);
}

void BroadcastServer::Offer(const FramePtr& frame) {
  if (!frame) return;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    ++counts_.offered;
    if (pending_) ++counts_.skipped;
    pending_ = frame;
    pendingAt_ = Clock::now();
  }
  const std::uint64_t one = 1;
  // An eventfd adds up its writes, so several offers can end in one wake-up. A write refused
  // because the counter is full loses nothing: the counter is nonzero and the poll wakes anyway.
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void BroadcastServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  // Joined without holding the mutex, which Run needs to reach its end. A thread that ended by
  // itself is joined here too, and a later Stop finds nothing to join.
  if (thread_.joinable()) thread_.join();
  // The port is free again once Stop returns.
  listen_ = ListenSocket();
  std::lock_guard lock(mutex_);
  running_ = false;
  pending_.reset();
}

bool BroadcastServer::Running() const {
  std::lock_guard lock(mutex_);
  return running_ && !stopping_;
}

BroadcastServer::Counts BroadcastServer::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::string BroadcastServer::Url() const {
  return std::string("http://").append(listen_.host()).append(":").append(std::to_string(listen_.port())).append("/");
}

std::string BroadcastServer::Codec() const {
  std::lock_guard lock(mutex_);
  return codec_;
}

void BroadcastServer::End(HRESULT why) {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    pending_.reset();
  }
  // Called after the lock is released, so the callback can ask for Running() or counts() without a
  // deadlock.
  if (setup_.ended) setup_.ended(why);
}

void BroadcastServer::Run() {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({wake_, POLLIN, 0});
    fds.push_back({listen_.fd(), POLLIN, 0});
    for (const auto& p : players_) {
      short events = POLLIN;
      // POLLOUT is asked for only while bytes wait; an idle socket is nearly always writable and
      // would make poll return at once.
      if (p->sent < p->backlog.size()) events |= POLLOUT;
      fds.push_back({p->fd, events, 0});
    }
    if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) {
      End(E_FAIL);
      break;
    }
    // The wake-up is taken before the picture: one offered meanwhile wakes the next poll.
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
    }
    FramePtr frame;
    Clock::time_point offered;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      frame = std::move(pending_);
      pending_.reset();
      offered = pendingAt_;
    }
    // Players first, so a player whose request just ended starts with this picture.
    for (std::size_t i = 0; i < players_.size(); ++i)
      if (fds[i + 2].revents) Serve(*players_[i], fds[i + 2].revents);
    const Clock::time_point now = Clock::now();
    for (auto& p : players_)
      if (p->state == Player::State::Request && now > p->deadline) Close(*p);
    // New players join after the loop above, which pairs fds[i + 2] with players_[i] and would
    // find no entry for them.
    if (fds[1].revents & POLLIN) Accept();
    // Nobody watching: nothing is encoded (a new player gets a key picture at once).
    const bool watched = std::any_of(players_.begin(), players_.end(), [](const auto& p) {
      return p->fd >= 0 && (p->state == Player::State::WaitingKey || p->state == Player::State::Streaming);
    });
    if (frame && watched) EncodeAndSend(frame, offered);
    std::erase_if(players_, [](const std::unique_ptr<Player>& p) { return p->fd < 0; });
    bool anyRunning;
    {
      std::lock_guard lock(mutex_);
      counts_.playersNow = players_.size();
      anyRunning = running_;
    }
    // EncodeAndSend may have called End; this is where the loop notices.
    if (!anyRunning) break;
  }
  for (auto& p : players_) Close(*p);
  players_.clear();
  std::lock_guard lock(mutex_);
  counts_.playersNow = 0;
}

void BroadcastServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listen_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: all taken; anything else: the next poll tries again
    if (players_.size() >= setup_.maxPlayers) {
      const std::string_view busy = BusyResponse();
      [[maybe_unused]] const ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
      ::close(fd);
      continue;
    }
    auto player = std::make_unique<Player>();
    player->fd = fd;
    player->deadline = Clock::now() + setup_.requestTimeout;
    players_.push_back(std::move(player));
  }
}

void BroadcastServer::Serve(Player& p, short events) {
  if (p.fd < 0) return;
  // Read in any state: after the request the bytes are thrown away, but a read of 0 is how a
  // player's leaving is noticed.
  if (events & POLLIN) {
    char buffer[2048];
    const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      Close(p);  // gone
      return;
    }
    if (n > 0 && p.state == Player::State::Request) {
      // Never more than the head may hold: the rest of a long head is not kept.
      p.request.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kMaxRequestHead - p.request.size()));
      // With 8000 bytes held and 2048 arriving, 192 are kept. Reaching 8192 without an end is
      // judged Bad, so the player leaves Request before the subtraction above could go below zero.
      const RequestVerdict verdict = JudgeRequest(p.request);
      if (verdict != RequestVerdict::Incomplete) {
        p.request.clear();
        p.backlog.append(ResponseHead(verdict));
        p.state = verdict == RequestVerdict::Stream ? Player::State::WaitingKey : Player::State::Closing;
        if (verdict == RequestVerdict::Stream) keyWanted_ = true;
      }
    }
  } else if (events & (POLLHUP | POLLERR)) {
    Close(p);
    return;
  }
  if (events & POLLOUT) Flush(p);
}

void BroadcastServer::Flush(Player& p) {
  while (p.fd >= 0 && p.sent < p.backlog.size()) {
    const ssize_t n = ::send(p.fd, p.backlog.data() + p.sent, p.backlog.size() - p.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) break;
      Close(p);
      return;
    }
    p.sent += static_cast<std::size_t>(n);
    std::lock_guard lock(mutex_);
    counts_.bytesSent += static_cast<std::uint64_t>(n);
  }
  if (p.sent == p.backlog.size()) {
    p.backlog.clear();
    p.sent = 0;
    if (p.state == Player::State::Closing) Close(p);
  } else if (p.sent > (1u << 20)) {
    // Sent bytes are cut off only after more than 1 MiB, so the rest is not moved on each send:
    // with 3 MiB held and 2 MiB sent, 1 MiB moves to the front.
    p.backlog.erase(0, p.sent);
    p.sent = 0;
  }
}

void BroadcastServer::Close(Player& p) {
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
  p.muxer.reset();
}

void BroadcastServer::EncodeAndSend(const FramePtr& frame, Clock::time_point offered) {
  const Plane& picture = frame->Recorded();
  // Opened for the first watched picture, at that picture's size; a failure ends the whole
  // broadcast.
  if (!encoder_) {
    auto state = std::make_unique<EncoderState>();
    HRESULT hr = E_FAIL;
    state->encoder = OpenStreamEncoder(picture.width, picture.height, setup_.frameRate, &hr);
    if (!state->encoder) {
      End(FAILED(hr) ? hr : E_FAIL);
      return;
    }
    encoder_ = std::move(state);
    std::lock_guard lock(mutex_);
    codec_ = encoder_->encoder->codecName();
  }
  // Time stamps by the moment the engine had the picture: the players' clock is the camera's.
  std::int64_t pts = std::chrono::duration_cast<std::chrono::milliseconds>(offered - epoch_).count();
  // Time stamps must rise: two pictures offered within millisecond 500 become 500 and 501.
  pts = std::max(pts, lastPts_ + 1);
  lastPts_ = pts;
  std::vector<PacketPtr>& packets = encoder_->packets;
  packets.clear();
  const bool key = keyWanted_;
  // On failure keyWanted_ stays as it was, so a key picture still owed is asked for again with the
  // next one.
  if (FAILED(encoder_->encoder->Encode(picture, pts, key, packets))) {
    // A picture the encoder cannot take (a kind it does not know) is left out.
    return;
  }
  {
    std::lock_guard lock(mutex_);
    ++counts_.encoded;
  }
  std::uint64_t served = 0, dropped = 0;
  for (const PacketPtr& packet : packets) {
    for (auto& p : players_) {
      if (p->fd < 0) continue;
      if (p->state == Player::State::WaitingKey && encoder_->encoder->IsKeyPacket(*packet)) {
        // The muxer writes its stream head into the backlog behind the HTTP head, and this same
        // key packet follows it below.
        p->muxer = encoder_->encoder->OpenMuxer(p->backlog, nullptr);
        if (!p->muxer) {
          Close(*p);
          continue;
        }
        p->state = Player::State::Streaming;
        ++served;
      }
      if (p->state != Player::State::Streaming) continue;
      if (FAILED(p->muxer->Write(*packet, p->backlog))) {
        Close(*p);
        continue;
      }
      // Only unsent bytes count: with the default 8 MiB, a 10 MiB backlog is kept when 3 MiB of it
      // have gone and cut off when only 1 MiB has.
      if (p->backlog.size() - p->sent > setup_.playerBacklogBytes) {
        Close(*p);
        ++dropped;
      }
    }
  }
  keyWanted_ = std::any_of(players_.begin(), players_.end(),
                           [](const auto& p) { return p->fd >= 0 && p->state == Player::State::WaitingKey; });
  for (auto& p : players_) Flush(*p);
  // Taken only after the flushes, since Flush locks the same non-recursive mutex.
  std::lock_guard lock(mutex_);
  counts_.playersServed += served;
  counts_.playersDropped += dropped;
}

}  // namespace ravek::broadcast
