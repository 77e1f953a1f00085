// A broadcast: the listening socket, the players connected to it, and the one thread that
// accepts them, reads their requests, encodes the newest offered picture once (only while
// someone watches) and sends each player its own transport stream. The engine thread only hands pictures over: it
// never waits for the network. A picture offered before the last one was encoded replaces
// it (counted as skipped); a player whose unsent bytes pass its limit is cut off (counted as
// dropped), so a slow player costs only itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broadcast/listen_socket.h"
#include "core/frame.h"
#include "platform/wintypes.h"

namespace ravek::broadcast {

struct ServerSetup {
  std::string address;  // empty: every interface
  std::int32_t port = 0;
  std::int32_t frameRate = 30;       // the encoder's estimate
  std::size_t maxPlayers = 16;       // more are answered 503
  std::size_t playerBacklogBytes = 8u << 20;
  std::chrono::milliseconds requestTimeout{5000};  // for the request head
  // Runs on the server's thread, once, when the broadcast ends by itself (its encoder or
  // socket failed); not after Stop.
  std::function<void(HRESULT)> ended;
};

class BroadcastServer {
 public:
  struct Counts {
    std::uint64_t offered = 0;        // pictures handed over
    std::uint64_t encoded = 0;
    std::uint64_t skipped = 0;        // replaced by a newer one before they were encoded
    std::uint64_t playersServed = 0;  // players that got the stream's head
    std::uint64_t playersNow = 0;
    std::uint64_t playersDropped = 0; // cut off because they fell behind
    std::uint64_t bytesSent = 0;
  };

  // Listens as `setup` says and starts the thread; null with `*result` the cause when the
  // socket cannot listen there (see ListenSocket::Open).
  static std::unique_ptr<BroadcastServer> Open(ServerSetup setup, HRESULT* result);
  ~BroadcastServer();
  BroadcastServer(const BroadcastServer&) = delete;
  BroadcastServer& operator=(const BroadcastServer&) = delete;

  // Engine thread: the newest picture to send. Never blocks on the network.
  void Offer(const FramePtr& frame);
  // Closes the socket and every player; returns when the thread has ended.
  void Stop();
  // False once stopped or ended by itself.
  bool Running() const;
  Counts counts() const;
  // "http://<host>:<port>/".
  std::string Url() const;
  // The moment the stream's time stamps count from (milliseconds after it, by the time the
  // picture was offered).
  std::chrono::steady_clock::time_point Epoch() const { return epoch_; }
  // The codec of the stream once its first picture was encoded for a player ("h264" or
  // "mpeg4"); empty before.
  std::string Codec() const;

 private:
  struct Player;
  explicit BroadcastServer(ServerSetup setup);
  void Run();
  void Accept();
  void Serve(Player& player, short events);
  void Flush(Player& player);
  void EncodeAndSend(const FramePtr& frame, std::chrono::steady_clock::time_point offered);
  void Close(Player& player);
  void End(HRESULT why);

  ServerSetup setup_;
  ListenSocket listen_;
  int wake_ = -1;  // eventfd
  std::chrono::steady_clock::time_point epoch_;
  std::thread thread_;

  mutable std::mutex mutex_;
  bool stopping_ = false;
  bool running_ = true;
  FramePtr pending_;
  std::chrono::steady_clock::time_point pendingAt_;
  Counts counts_;
  std::string codec_;

  // The server thread's own.
  std::vector<std::unique_ptr<Player>> players_;
  struct EncoderState;
  std::unique_ptr<EncoderState> encoder_;
  std::int64_t lastPts_ = -1;
  bool keyWanted_ = false;
};

}  // namespace ravek::broadcast
