// Where every frame of a stream went. The grab side counts what it read; the pipeline
// side ends each grabbed frame in exactly one of the outcomes below, so once a stream has
// stopped, grabbed == Accounted(): no frame is lost without a count. Reset at every start.
#pragma once

#include <atomic>
#include <cstdint>

namespace vondra {

struct StreamStats {
  // ---- grab side ----
  std::uint64_t grabbed = 0;        // whole frames queued as ready
  std::uint32_t grabOk = 0;         // grab steps that brought a frame
  std::uint32_t grabRetry = 0;      // grab steps that brought none (time-out, cancel, resync given up)
  std::uint32_t grabError = 0;      // grab steps that failed
  std::uint32_t noPacketTimeouts = 0;  // transfers that stopped partway (event 0x85)
  std::uint32_t sequenceGap = 0;    // the last jump of the device's sequence numbers
  std::uint32_t frontOverflow = 0;  // episodes without a free front buffer
  // ---- what became of the grabbed frames ----
  std::uint64_t delivered = 0;        // handed to a push callback, or queued for a pull
  std::uint64_t droppedRealTime = 0;  // replaced by a newer ready frame (real-time option)
  std::uint64_t droppedLimiter = 0;   // refused by the frame-rate limiter
  std::uint64_t droppedNoOutput = 0;  // push mode with no image to fill, or the loop was interrupted
  std::uint64_t flushed = 0;          // released unprocessed: pause, still grab, stop, end of stream
  std::uint32_t backOverflow = 0;     // episodes without a free back buffer (pull mode)
  // ---- pull mode: what became of the queued images ----
  std::uint64_t pulled = 0;
  std::uint64_t replaced = 0;  // dropped for a newer image before a pull (negative real-time option)
  std::uint64_t unpulled = 0;  // still queued when the stream stopped

  std::uint64_t Accounted() const { return delivered + droppedRealTime + droppedLimiter + droppedNoOutput + flushed; }
};

// The live counters behind StreamStats, written by the camera's threads.
struct StreamCounters {
  std::atomic<std::uint64_t> grabbed{0};
  std::atomic<std::uint32_t> grabOk{0}, grabRetry{0}, grabError{0}, noPacketTimeouts{0}, sequenceGap{0};
  std::atomic<std::uint32_t> frontOverflow{0}, backOverflow{0};
  std::atomic<std::uint64_t> delivered{0}, droppedRealTime{0}, droppedLimiter{0}, droppedNoOutput{0}, flushed{0};
  std::atomic<std::uint64_t> pulled{0}, replaced{0}, unpulled{0};

  void Reset() {
    for (auto* c : {&grabbed, &delivered, &droppedRealTime, &droppedLimiter, &droppedNoOutput, &flushed, &pulled,
                    &replaced, &unpulled})
      c->store(0);
    for (auto* c : {&grabOk, &grabRetry, &grabError, &noPacketTimeouts, &sequenceGap, &frontOverflow, &backOverflow})
      c->store(0);
  }
  StreamStats Snapshot() const {
    StreamStats s;
    s.grabbed = grabbed;
    s.grabOk = grabOk;
    s.grabRetry = grabRetry;
    s.grabError = grabError;
    s.noPacketTimeouts = noPacketTimeouts;
    s.sequenceGap = sequenceGap;
    s.frontOverflow = frontOverflow;
    s.delivered = delivered;
    s.droppedRealTime = droppedRealTime;
    s.droppedLimiter = droppedLimiter;
    s.droppedNoOutput = droppedNoOutput;
    s.flushed = flushed;
    s.backOverflow = backOverflow;
    s.pulled = pulled;
    s.replaced = replaced;
    s.unpulled = unpulled;
    return s;
  }
};

}  // namespace vondra
