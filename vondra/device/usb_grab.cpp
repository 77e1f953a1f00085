// `CUsb::UsbGrabFrame`: one frame from the bulk IN pipe, with up to SlotCount reads of
// BlockSize bytes in flight. Each completed read is checked against the frame plan; a
// read of the wrong length restarts the frame with the reads still in flight as its
// first blocks (the stream then finds the next frame boundary by itself), transport
// errors are recovered within the device's error budget, and no call returns while a
// read it started could still write into the slot buffers, except after the 5 s drain.
// A stop (the stop event) cancels the reads in flight; the frame is discarded anyway.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/dll_config.h"
#include "base/log.h"
#include "device/cusb.h"
#include "device/front_buffer.h"
#include "device/usb_grab.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

static_assert(kGrabSlots == kMaxSlots);

void Calc2630(GrabPlan& plan) {
  const std::uint32_t block = plan.BlockSize ? plan.BlockSize : 1;
  const std::uint32_t r = plan.FrameSize % block;
  const std::uint32_t c = plan.FrameSize / block;
  plan.Copied = 0;
  plan.LastBytes = r;
  if (r == 0) {
    plan.Kind = kGrabKindExact;
    plan.BlockCount = c + 1;
    VONDRA_LOG_VERBOSE("%s: a, blocknum = %u", "Calc2630", plan.BlockCount);
  } else if (r % kBridgeTailUnit != 0) {
    plan.Kind = kGrabKindTail;
    plan.BlockCount = c + 2;
    VONDRA_LOG_VERBOSE("%s: c, blocknum = %u", "Calc2630", plan.BlockCount);
  } else {
    plan.Kind = kGrabKindWholeTail;
    plan.BlockCount = c + 1;
    VONDRA_LOG_VERBOSE("%s: b, blocknum = %u", "Calc2630", plan.BlockCount);
  }
}

namespace {

// The bridge's check of one read (see Calc2630 for the layouts).
bool AcceptBridgeBlock(GrabPlan& plan, const std::uint8_t* source, std::uint32_t read) {
  const std::uint32_t n = plan.Done + 1;
  std::uint32_t expected;
  if (plan.Kind & (kGrabKindTail | kGrabKindMoved)) {
    expected = n == plan.BlockCount - 1 ? plan.LastBytes : n == plan.BlockCount ? 0 : plan.BlockSize;
  } else {
    expected = n == plan.BlockCount ? plan.LastBytes : plan.BlockSize;
  }
  // Never past the frame, whatever the layout says.
  const std::uint32_t room = plan.FrameSize - std::min(plan.Copied, plan.FrameSize);
  if (read == expected && read <= room) {
    if (read) std::memcpy(plan.Dest + plan.Copied, source, read);
    plan.Copied += read;
    ++plan.Done;
    VONDRA_LOG_VERBOSE("%s: ok, read = %u, length = %u, return = %u", "OnGrabPacket", n, expected, read);
    return true;
  }
  const bool endBlock = (plan.Kind & kGrabKindWholeTail) ? n == plan.BlockCount : n + 1 == plan.BlockCount;
  if (endBlock && read < expected && expected <= read + kBridgeShortTailMax && read <= room) {
    ++plan.Done;
    plan.Kind |= kGrabKindMoved;
    if (plan.Kind & kGrabKindWholeTail) {
      plan.BlockCount += 2;
      VONDRA_LOG_VERBOSE("%s: blocknum + 2 = %u", "OnGrabPacket", plan.BlockCount);
    } else {
      plan.BlockCount += 1;
      VONDRA_LOG_VERBOSE("%s: blocknum + 1 = %u", "OnGrabPacket", plan.BlockCount);
    }
    plan.LastBytes = expected - read;
    if (read) std::memcpy(plan.Dest + plan.Copied, source, read);
    plan.Copied += read;
    VONDRA_LOG_VERBOSE("%s: ok, read = %u, length = %u, return = %u, lastbytes = %u", "OnGrabPacket", n, expected,
                       read, plan.LastBytes);
    return true;
  }
  VONDRA_LOG_ERROR("%s: bad, read = %u, length = %u, return = %u", "OnGrabPacket", n, expected, read);
  return false;
}

}  // namespace

bool CUsb::OnGrabPacket(GrabPlan& plan, std::uint32_t slot) {
  const std::uint32_t read = plan.Lengths[slot];
  const std::uint8_t* source = SlotBuffers[slot];
  if (C2630Mode) return AcceptBridgeBlock(plan, source, read);
  const std::uint32_t n = plan.Done + 1;
  const std::uint32_t expected = n == plan.BlockCount ? plan.LastBytes : plan.BlockSize;
  if (read != expected) {
    VONDRA_LOG_ERROR("%s: bad, read = %u, length = %u, return = %u", "OnGrabPacket", n, expected, read);
    return false;
  }
  if (read) std::memcpy(plan.Dest + std::size_t{plan.Done} * plan.BlockSize, source, read);
  ++plan.Done;
  VONDRA_LOG_VERBOSE("%s: ok, read = %u, length = %u, return = %u", "OnGrabPacket", n, expected, read);
  return true;
}

namespace {

// The working state of one UsbGrabFrame call.
struct GrabCall {
  GrabCall(CUsb& device, platform::Event* stopEvent, std::uint32_t slowGrabMs)
      : usb(device), stop(stopEvent), slowMs(slowGrabMs), order(device.GrabOrder) {
    order.clear();
  }
  CUsb& usb;
  platform::Event* stop;
  std::uint32_t slowMs;  // pause before each read; 0xFFFFFFFF: none
  GrabPlan plan;
  std::uint32_t timeout = 0;
  std::uint32_t retryLimit = 0;
  std::uint32_t retries = 0;
  bool noPacket = false;
  std::array<bool, kMaxSlots> busy{};
  // Slots in submission order, one per block of this attempt; the device's list, whose
  // storage stays from frame to frame.
  std::vector<std::uint32_t>& order;

  void LogWait(DWORD error, int line) const {
    VONDRA_LOG_ERROR("%s: errno = %u, line = %d, blocksize = %u, framesize = %u, timeout = %u, blocknum = %u",
                     "UsbGrabFrame", static_cast<unsigned>(error), line, plan.BlockSize, plan.FrameSize, timeout,
                     plan.BlockCount);
  }

  std::vector<platform::Event*> BusyEvents() const {
    std::vector<platform::Event*> events;
    for (std::uint32_t i = 0; i < usb.SlotCount; ++i)
      if (busy[i]) events.push_back(usb.SlotEvents[i].get());
    return events;
  }

  // Waits at most 5 s for every read still in flight; a read that will not finish
  // makes the call a failure.
  int Finish(int result) {
    std::vector<platform::Event*> events = BusyEvents();
    if (events.empty()) return result;
    if (platform::WaitForEvents(std::span<platform::Event* const>(events.data(), events.size()), true,
                                kGrabDrainMs) == platform::kWaitTimeout) {
      VONDRA_LOG_ERROR("%s: drain timeout, %u", "UsbGrabFrame", static_cast<unsigned>(events.size()));
      return kGrabFailed;
    }
    busy.fill(false);
    return result;
  }

  // Waits out the reads in flight; the frame is given up (0).
  int Cancel() {
    bool aborted = false;
    for (;;) {
      std::vector<std::uint32_t> slots;
      std::vector<platform::Event*> events{stop};
      for (std::uint32_t i = 0; i < usb.SlotCount; ++i) {
        if (!busy[i]) continue;
        slots.push_back(i);
        events.push_back(usb.SlotEvents[i].get());
      }
      if (slots.empty()) return kGrabNone;
      if (timeout > kGrabDrainMs && !aborted) {
        usb.AbortPipe();
        aborted = true;
      }
      const std::uint32_t w =
          platform::WaitForEvents(std::span<platform::Event* const>(events.data(), events.size()), false, timeout);
      if (w == platform::kWaitObject0) {
        // Stopping or parking: the reads are cancelled rather than waited for, so a camera
        // that has stopped sending cannot hold the stop for the 5 s drain and fail it.
        usb.AbortPipe();
        return Finish(kGrabNone);
      }
      if (w > platform::kWaitObject0 && w < platform::kWaitObject0 + events.size()) {
        busy[slots[w - platform::kWaitObject0 - 1]] = false;
        continue;
      }
      usb.AbortPipe();
      return Finish(kGrabFailed);
    }
  }

  // A read failed to start or completed with `error`.
  int TransportError(DWORD error, int line) {
    LogWait(error, line);
    if (error == ERROR_OPERATION_ABORTED) return Cancel();
    if (usb.IsDeviceGone(error)) {
      usb.AbortPipe();
      return Finish(kGrabGone);
    }
    if (usb.ErrorBudget-- <= 0) {
      usb.AbortPipe();
      return Finish(kGrabFailed);
    }
    usb.AbortPipe();
    platform::SleepMs(20);
    if (usb.ResetPipe() && (error == 22 || error == ERROR_GEN_FAILURE)) return Finish(kGrabGone);
    platform::SleepMs(50);
    if (usb.IsDeviceGone(error)) return Finish(kGrabGone);
    return Cancel();
  }

  // Starts reads in free slots until the attempt has one per block. 0, or the result
  // of a read that could not be started.
  std::optional<int> Submit() {
    for (std::uint32_t i = 0; i < usb.SlotCount && order.size() < plan.BlockCount; ++i) {
      if (busy[i]) continue;
      UsbOverlapped& ov = usb.SlotReads[i];
      platform::Event* event = usb.SlotEvents[i].get();
      event->Reset();
      ov.event = event;
      ov.done.store(false);
      if (slowMs != 0xFFFFFFFFu) platform::SleepMs(slowMs);
      if (!usb.Handle || !usb.SlotBuffers[i]) return TransportError(ERROR_INVALID_HANDLE, 3520);
      const DWORD r = usb.Handle->SubmitRead(static_cast<std::uint8_t>(usb.BulkEndpoint | 0x80), usb.SlotBuffers[i],
                                             usb.BlockSize, ov);
      // A read may also complete at once; its result is then in the record already.
      if (r != ERROR_IO_PENDING && r != ERROR_SUCCESS) return TransportError(r, 3520);
      busy[i] = true;
      order.push_back(i);
    }
    return std::nullopt;
  }

  int Run() {
    for (;;) {
      if (plan.Done >= plan.BlockCount) return kGrabFrame;
      if (auto failed = Submit()) return *failed;
      if (plan.Done >= order.size()) return Cancel();  // nothing left to wait for
      const std::uint32_t slot = order[plan.Done];
      const std::uint32_t w = platform::WaitForEvents({stop, usb.SlotEvents[slot].get()}, false, timeout);
      if (w == platform::kWaitTimeout) {
        LogWait(platform::kWaitTimeout, 3563);
        usb.AbortPipe();
        platform::SleepMs(20);
        usb.ResetPipe();
        if (noPacket) {
          usb.AbortPipe();
          return Finish(kGrabNoPacket);
        }
        return Cancel();
      }
      if (w == platform::kWaitObject0) return Cancel();
      if (w != platform::kWaitObject0 + 1) {
        usb.AbortPipe();
        return Finish(kGrabFailed);
      }
      UsbOverlapped& ov = usb.SlotReads[slot];
      std::uint32_t bytes = 0;
      const DWORD error = GetOverlappedResult(ov, bytes, false);
      busy[slot] = false;
      if (error != ERROR_SUCCESS) return TransportError(error, 3595);
      usb.ErrorBudget = static_cast<std::int32_t>(usb.SlotCount) + 1;
      if (bytes) ++usb.PacketCount;
      plan.Lengths[slot] = std::min(bytes, plan.BlockSize);
      if (bytes <= plan.BlockSize && usb.OnGrabPacket(plan, slot)) continue;

      ++usb.BadPacketCount;
      if (retries >= retryLimit) {
        VONDRA_LOG_ERROR("%s: retry give up, %d >= %d", "UsbGrabFrame", static_cast<int>(retries),
                         static_cast<int>(retryLimit));
        return Cancel();
      }
      ++usb.RetryCount;
      ++retries;
      VONDRA_LOG_DEBUG("%s: retry = %d", "UsbGrabFrame", static_cast<int>(retries));
      // The reads still in flight become the first blocks of a new attempt.
      order.erase(order.begin(), order.begin() + plan.Done + 1);
      plan.Done = 0;
      plan.Copied = 0;
      if (usb.C2630Mode) {
        Calc2630(plan);
      } else {
        plan.LastBytes = plan.FrameSize % plan.BlockSize;
        plan.BlockCount = plan.FrameSize / plan.BlockSize + 1;
      }
    }
  }
};

}  // namespace

int CUsb::UsbGrabFrame(std::uint8_t* dest, platform::Event* stop, std::uint32_t frameSize, std::uint32_t timeoutMs) {
  if (!dest || !stop || BlockSize == 0 || SlotCount == 0) return kGrabFailed;
  GrabCall call{*this, stop, host_.config.slowUsbGrab};
  call.plan.Dest = dest;
  call.plan.FrameSize = frameSize;
  call.plan.BlockSize = BlockSize;
  const std::uint32_t fields = Model ? Model->fieldCount : 1;
  call.retryLimit = fields * (C2630Mode ? 3 : 1);
  call.timeout = timeoutMs;
  if (const std::uint32_t noPacket = NoPacketTimeout; noPacket != 0 && TriggerModeFlag() == 0) {
    call.timeout = std::min(timeoutMs, noPacket);
    call.noPacket = true;
  }
  if (C2630Mode) {
    Calc2630(call.plan);
  } else {
    call.plan.LastBytes = frameSize % BlockSize;
    call.plan.BlockCount = frameSize / BlockSize + 1;
  }
  VONDRA_LOG_VERBOSE("%s: blocksize = %u, framesize = %u, timeout = %u, blocknum = %u, lastbytes = %u",
                     "UsbGrabFrame", BlockSize, frameSize, call.timeout, call.plan.BlockCount, call.plan.LastBytes);
  return call.Run();
}

int ReadFamilyFrame(CUsb& usb, FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                    std::uint32_t timeoutMs, std::uint32_t trailerBytes) {
  if (width <= 0 || height <= 0) return -1;
  const std::uint64_t bytes =
      FrontBuffer::CalcBytes(frame, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)) +
      trailerBytes;
  const std::uint64_t room = frame.blockSize - static_cast<std::uint64_t>(frame.data - frame.base);
  if (bytes > room || bytes > 0xFFFFFFFFu) {
    VONDRA_LOG_ERROR("%s: frame too large, %llu > %llu", "ReadFrame", static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(room));
    return -1;
  }
  return usb.UsbGrabFrame(frame.data, stop, static_cast<std::uint32_t>(bytes), timeoutMs);
}

}  // namespace vondra
