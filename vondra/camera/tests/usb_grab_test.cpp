// UsbGrabFrame against a scripted transport: the block plan of each frame layout, the
// re-synchronisation on a bad block, and the failure table (stop, time-outs, device gone,
// error budget, drain).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "api/library.h"
#include "device/cusb.h"
#include "device/usb_grab.h"
#include "platform/clock.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using namespace std::chrono_literals;

// What one submitted read does.
struct Step {
  // Hold and Never both leave the read in flight, but AbortPipe completes a Hold read with
  // ERROR_OPERATION_ABORTED and passes over a Never read, which ends only through ReleaseNever.
  enum Kind { Data, Error, Hold, Never } kind = Data;
  std::uint32_t bytes = 0;  // Data: bytes delivered
  DWORD error = 0;          // Error: completion error
};
Step Bytes(std::uint32_t n) { return {Step::Data, n, 0}; }
Step Fails(DWORD e) { return {Step::Error, 0, e}; }
Step Held() { return {Step::Hold, 0, 0}; }
Step NeverEnds() { return {Step::Never, 0, 0}; }

// A transport whose bulk reads follow a script. Data reads carry a running byte
// counter, so an assembled frame must read 0, 1, 2, ... (mod 256) from its first byte
// over the bytes that were meant to be in it.
class ScriptedTransport final : public UsbTransport {
 public:
  // Steps are appended to whatever is still queued, so a test that scripts several calls on one
  // device must know that the earlier steps were used up.
  void Script(std::vector<Step> steps) {
    std::lock_guard<std::mutex> lock(m_);
    for (const Step& s : steps) script_.push_back(s);
  }
  std::vector<std::uint32_t> Sizes() {
    std::lock_guard<std::mutex> lock(m_);
    return sizes_;
  }
  std::size_t Pending() {
    std::lock_guard<std::mutex> lock(m_);
    return held_.size() + never_.size();
  }
  // Completes the held reads with data of a full size (as a camera that goes on).
  void ReleaseHeld(std::uint32_t bytes) {
    // The list is swapped out under the lock and completed outside it: Fill locks m_ itself, and a
    // std::mutex locked twice by one thread would hang.
    std::vector<std::pair<UsbOverlapped*, std::uint8_t*>> held;
    {
      std::lock_guard<std::mutex> lock(m_);
      held.swap(held_);
    }
    for (auto& [ov, buffer] : held) {
      Fill(buffer, bytes);
      ov->Complete(ERROR_SUCCESS, bytes);
    }
  }
  void ReleaseNever() {
    std::vector<std::pair<UsbOverlapped*, std::uint8_t*>> never;
    {
      std::lock_guard<std::mutex> lock(m_);
      never.swap(never_);
    }
    for (auto& [ov, buffer] : never) ov->Complete(ERROR_OPERATION_ABORTED, 0);
  }

  DWORD GetDeviceDescriptor(UsbDeviceDescriptor&) override { return ERROR_SUCCESS; }
  void SetControlTimeout(std::uint32_t) override {}
  DWORD ControlTransfer(const UsbSetupPacket&, std::uint8_t*, std::uint32_t& transferred) override {
    transferred = 0;
    return ERROR_SUCCESS;
  }
  // The result is reported through the overlapped object alone, so the return value is
  // ERROR_IO_PENDING even when a Data or Error step has already completed the read before this
  // call returns.
  DWORD SubmitRead(std::uint8_t, std::uint8_t* buffer, std::uint32_t size, UsbOverlapped& ov) override {
    // With an empty script a read is held, so a grab that submits more reads than were scripted
    // shows up in Pending instead of receiving invented data.
    Step step = Held();
    {
      std::lock_guard<std::mutex> lock(m_);
      sizes_.push_back(size);
      if (!script_.empty()) {
        step = script_.front();
        script_.pop_front();
      }
      if (step.kind == Step::Hold) held_.emplace_back(&ov, buffer);
      if (step.kind == Step::Never) never_.emplace_back(&ov, buffer);
    }
    if (step.kind == Step::Data) {
      // Fill moves the running counter even for a block the grab will refuse, which is how a test
      // can tell from the first byte where a restarted frame began.
      Fill(buffer, step.bytes);
      ov.Complete(ERROR_SUCCESS, step.bytes);
    } else if (step.kind == Step::Error) {
      ov.Complete(step.error, 0);
    }
    return ERROR_IO_PENDING;
  }
  // Only held reads end here, and never_ is left alone to imitate a driver that ignores a cancel.
  // The completions run after the lock is released.
  DWORD AbortPipe(std::uint8_t) override {
    std::vector<std::pair<UsbOverlapped*, std::uint8_t*>> held;
    {
      std::lock_guard<std::mutex> lock(m_);
      held.swap(held_);
      ++aborts;
    }
    for (auto& [ov, buffer] : held) ov->Complete(ERROR_OPERATION_ABORTED, 0);
    return ERROR_SUCCESS;
  }
  DWORD ResetPipe(std::uint8_t) override { return resetError; }
  DWORD WritePipe(std::uint8_t, const std::uint8_t*, std::uint32_t, std::uint32_t& written) override {
    written = 0;
    return ERROR_GEN_FAILURE;
  }
  bool IsGone() const override { return gone; }

  // These are atomic because the test thread sets or reads them while the grab may be running on
  // another thread.
  std::atomic<bool> gone{false};
  std::atomic<DWORD> resetError{ERROR_SUCCESS};
  std::atomic<int> aborts{0};

 private:
  // Bytes are numbered in the order reads are completed, not submitted. A held read therefore gets
  // its numbers when it is released, after those of reads completed meanwhile.
  void Fill(std::uint8_t* buffer, std::uint32_t bytes) {
    std::lock_guard<std::mutex> lock(m_);
    for (std::uint32_t i = 0; i < bytes; ++i) buffer[i] = static_cast<std::uint8_t>(stream_++);
  }
  std::mutex m_;
  std::deque<Step> script_;
  std::vector<std::uint32_t> sizes_;
  std::vector<std::pair<UsbOverlapped*, std::uint8_t*>> held_, never_;
  std::uint32_t stream_ = 0;
};

// A USB device with its slots over a scripted transport; no model, no store.
class GrabDevice {
 public:
  GrabDevice(std::uint32_t blockSize, std::uint32_t slots, bool bridge) : usb_(ProcessLibrary().Host(), nullptr, u"") {
    usb_.BlockSize = blockSize;
    usb_.SlotCount = slots;
    usb_.C2630Mode = bridge ? 1 : 0;
    // One more than the number of slots, so 4 slots give a budget of 5.
    usb_.ErrorBudget = static_cast<std::int32_t>(slots) + 1;
    for (std::uint32_t i = 0; i < slots; ++i) {
      // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to
      // 256. A block of 4096 stays 4096, and one of 4100 would become 4352.
      usb_.SlotBuffers[i] = static_cast<std::uint8_t*>(std::aligned_alloc(256, (blockSize + 255) / 256 * 256));
      usb_.SlotEvents[i] = std::make_unique<platform::Event>(platform::Event::Kind::Manual);
    }
    usb_.Handle = transport_;
  }
  ~GrabDevice() {
    // Reads that never ended still point at the overlapped objects and slot buffers, so they are
    // completed before the handle is dropped and the buffers are freed.
    transport_->ReleaseNever();
    usb_.Handle.reset();
    for (std::uint8_t*& buffer : usb_.SlotBuffers) {
      std::free(buffer);
      // usb_ is destroyed after this body has run, so it must not be left with pointers to freed
      // memory.
      buffer = nullptr;
    }
  }
  CUsb& Usb() { return usb_; }
  ScriptedTransport& Transport() { return *transport_; }

 private:
  // Shared with usb_.Handle, so the transport stays usable in the destructor and by the test after
  // the grab has returned.
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  CUsb usb_;
};

// Virtual time that also knows whether a thread is waiting on it, so a test moves time only
// while the grab waits: on a loaded machine the grab's thread may not run for a long stretch,
// and time moved then would count as the grab's own waiting.
class WaitAwareClock final : public platform::Clock {
 public:
  explicit WaitAwareClock(std::uint64_t startMs) : inner_(startMs) {}
  std::uint32_t TickCount() override { return inner_.TickCount(); }
  std::uint64_t TickCount64() override { return inner_.TickCount64(); }
  std::chrono::system_clock::time_point Now() override { return inner_.Now(); }
  void Sleep(std::uint32_t ms) override { inner_.Sleep(ms); }
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint32_t ms,
               const std::function<bool()>& ready) override {
    // The count is raised around the whole inner wait, so SomeoneWaits can be polled from the test
    // thread without taking the waiter's lock.
    ++waiting_;
    const bool done = inner_.WaitFor(lock, cv, ms, ready);
    --waiting_;
    return done;
  }
  void Advance(std::uint64_t ms) { inner_.Advance(ms); }
  bool SomeoneWaits() const { return waiting_.load() > 0; }

 private:
  platform::VirtualClock inner_;
  std::atomic<int> waiting_{0};
};

class UsbGrabTest : public ::testing::Test {
 protected:
  // Runs the grab on its own thread, moving virtual time while it waits, until it returns.
  int GrabAdvancing(CUsb& usb, std::uint8_t* dest, std::uint32_t size, std::uint32_t timeout) {
    // The real 1 ms poll paces the loop, and each pass that finds a waiter adds 100 virtual ms. A
    // time-out of 500 thus needs about five such passes, however slow the machine is.
    auto result = std::async(std::launch::async, [&] { return usb.UsbGrabFrame(dest, &stop_, size, timeout); });
    while (result.wait_for(1ms) != std::future_status::ready)
      if (clock_.SomeoneWaits()) clock_.Advance(100);
    return result.get();
  }

  // Declared before scoped_, so the clock outlives its installation: members are destroyed in
  // reverse order, and scoped_ goes first.
  WaitAwareClock clock_{1000};
  platform::ScopedClock scoped_{clock_};
  // A manual event stays set once set. Each test has its own fixture, so a stop in one test cannot
  // reach the next.
  platform::Event stop_{platform::Event::Kind::Manual};
};

// The expected value wraps at 256 like the stream itself: with first = 4000 the frame must begin
// with 160, since 4000 = 15 * 256 + 160.
bool Counts(const std::vector<std::uint8_t>& frame, std::uint32_t size, std::uint32_t first = 0) {
  for (std::uint32_t i = 0; i < size; ++i)
    if (frame[i] != static_cast<std::uint8_t>(first + i)) return false;
  return true;
}

struct PlanCase {
  const char* name;
  std::uint32_t frame;
  std::uint32_t block;
  bool bridge;
  // The sizes add up to the frame, for example 4096 + 4096 + 1808 = 10000, and a closing 0 stands
  // for a zero-length read that carries no pixels.
  std::vector<std::uint32_t> reads;  // what the camera delivers, read by read
  std::uint32_t kind;                // Calc2630 kind (bridge cases), else 0
};

TEST_F(UsbGrabTest, EachLayoutReadsItsBlocksAndAssemblesTheFrame) {
  const std::vector<PlanCase> cases = {
      {"exact multiple ends with a zero-length read", 8192, 4096, false, {4096, 4096, 0}, 0},
      {"short last block", 10000, 4096, false, {4096, 4096, 1808}, 0},
      {"1280 x 1024 in 256 KiB blocks", 1280 * 1024, 262144, false, {262144, 262144, 262144, 262144, 262144, 0}, 0},
      {"bridge: exact multiple", 131072, 65536, true, {65536, 65536, 0}, kGrabKindExact},
      {"bridge: tail of whole 16 KiB units ends the frame", 81920, 65536, true, {65536, 16384}, kGrabKindWholeTail},
      {"bridge: other tail, then zero length", 70000, 65536, true, {65536, 4464, 0}, kGrabKindTail},
      {"bridge: whole-unit tail 16 short, the rest follows", 81920, 65536, true, {65536, 16368, 16, 0},
       kGrabKindWholeTail},
      {"bridge: other tail 32 short", 70000, 65536, true, {65536, 4432, 32, 0}, kGrabKindTail},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The kind is checked on a separate plan first, so a wrong classification is reported as such
    // and not only as a badly assembled frame.
    if (c.bridge) {
      GrabPlan plan;
      plan.FrameSize = c.frame;
      plan.BlockSize = c.block;
      Calc2630(plan);
      EXPECT_EQ(plan.Kind, c.kind);
    }
    // Four slots are fewer than the six reads of the 256 KiB case, so that case also covers the
    // reuse of slots within one frame.
    GrabDevice dev(c.block, 4, c.bridge);
    std::vector<Step> steps;
    for (std::uint32_t n : c.reads) steps.push_back(Bytes(n));
    dev.Transport().Script(steps);
    // The 64 extra bytes hold a marker. A grab that copied a block too far would overwrite the
    // first of them instead of running off the vector.
    std::vector<std::uint8_t> frame(c.frame + 64, 0xEE);
    EXPECT_EQ(dev.Usb().UsbGrabFrame(frame.data(), &stop_, c.frame, 3000), kGrabFrame);
    EXPECT_TRUE(Counts(frame, c.frame));
    EXPECT_EQ(frame[c.frame], 0xEE) << "nothing past the frame";
    // Exactly one read per block, each of the block size.
    const std::vector<std::uint32_t> sizes = dev.Transport().Sizes();
    EXPECT_EQ(sizes.size(), c.reads.size());
    // The grab asks for a full block even where less is expected. The short last block of 1808
    // bytes is a short delivery, not a smaller request.
    for (std::uint32_t s : sizes) EXPECT_EQ(s, c.block);
    EXPECT_EQ(dev.Transport().Pending(), 0u);
    EXPECT_EQ(dev.Usb().BadPacketCount, 0u);
  }
}

TEST_F(UsbGrabTest, ABadBlockRestartsTheFrameWithTheReadsInFlight) {
  // The first read is short: the two after it become the frame's first blocks.
  GrabDevice dev(4096, 4, false);
  // The 4000 refused bytes use up counter values 0 to 3999, so the frame built from the next two
  // blocks starts at 4000. The final 0 closes it, as 8192 is an exact multiple of 4096.
  dev.Transport().Script({Bytes(4000), Bytes(4096), Bytes(4096), Bytes(0)});
  std::vector<std::uint8_t> frame(8192);
  EXPECT_EQ(dev.Usb().UsbGrabFrame(frame.data(), &stop_, 8192, 3000), kGrabFrame);
  EXPECT_TRUE(Counts(frame, 8192, 4000));
  EXPECT_EQ(dev.Usb().BadPacketCount, 1u);
  EXPECT_EQ(dev.Usb().RetryCount, 1u);
}

TEST_F(UsbGrabTest, RetriesBeyondTheLimitGiveNoFrame) {
  // One retry for a plain device (field count 1); the second bad block gives up.
  GrabDevice dev(4096, 4, false);
  // The block of 100 uses the one retry, the full block after it starts a new frame, and the block
  // of 200 spoils that one too.
  dev.Transport().Script({Bytes(100), Bytes(4096), Bytes(200), Bytes(4096)});
  std::vector<std::uint8_t> frame(8192);
  EXPECT_EQ(dev.Usb().UsbGrabFrame(frame.data(), &stop_, 8192, 3000), kGrabNone);
  EXPECT_EQ(dev.Usb().BadPacketCount, 2u);
  EXPECT_EQ(dev.Usb().RetryCount, 1u);
  EXPECT_EQ(dev.Transport().Pending(), 0u) << "no read left in flight";
}

TEST_F(UsbGrabTest, ABridgeTailShortByMoreThan32IsABadBlock) {
  GrabDevice dev(65536, 4, true);
  // 33 short is refused; the reads after it start the frame again.
  dev.Transport().Script({Bytes(65536), Bytes(16351), Bytes(65536), Bytes(16384)});
  std::vector<std::uint8_t> frame(81920);
  EXPECT_EQ(dev.Usb().UsbGrabFrame(frame.data(), &stop_, 81920, 3000), kGrabFrame);
  EXPECT_TRUE(Counts(frame, 81920, 65536 + 16351));
  EXPECT_EQ(dev.Usb().BadPacketCount, 1u);
}

TEST_F(UsbGrabTest, TheStopEventEndsTheGrabOnlyAfterEveryReadInFlightIsOver) {
  GrabDevice dev(4096, 4, false);
  // A frame of 8192 takes three reads of 4096. The first is delivered and the other two stay in
  // flight, beyond the reach of AbortPipe.
  dev.Transport().Script({Bytes(4096), NeverEnds(), NeverEnds()});
  std::vector<std::uint8_t> frame(8192);
  auto result = std::async(std::launch::async, [&] { return dev.Usb().UsbGrabFrame(frame.data(), &stop_, 8192, 3000); });
  // The wait also ends if the grab returns early, so a wrong result fails at once. Pending is then
  // checked again to tell the two outcomes apart.
  const bool inFlight = testsupport::WaitUntil([&] {
    return dev.Transport().Pending() >= 2 || result.wait_for(0ms) == std::future_status::ready;
  }) && dev.Transport().Pending() >= 2;
  stop_.Set();
  if (!inFlight) {
    // A future from std::async joins its thread when destroyed, so leaving the test with reads
    // still open could block for good.
    dev.Transport().ReleaseNever();
    FAIL() << "the grab never had two reads in flight";
  }
  // The 50 ms are real time. Nobody advances the virtual clock here, so a time-out inside the grab
  // cannot be what ends it.
  EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout) << "returned with reads in flight";
  dev.Transport().ReleaseNever();
  EXPECT_EQ(result.get(), kGrabNone);
  EXPECT_GE(dev.Transport().aborts.load(), 1) << "a stop cancels the reads";
}

TEST_F(UsbGrabTest, ATimeOutGivesNoFrameAndResetsThePipe) {
  GrabDevice dev(4096, 4, false);
  dev.Transport().Script({Bytes(4096), Held(), Held()});
  std::vector<std::uint8_t> frame(8192);
  EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 500), kGrabNone);
  // Nothing in this test releases held reads, so an empty list shows that the time-out itself
  // cancelled them through AbortPipe.
  EXPECT_EQ(dev.Transport().Pending(), 0u);
  EXPECT_GE(dev.Transport().aborts.load(), 1);
}

TEST_F(UsbGrabTest, TheNoPacketTimeOutEndsAPartialFrameWithMinus3OutsideTriggerMode) {
  GrabDevice dev(4096, 4, false);
  // Shorter than the 3000 passed to the grab, so the virtual time used tells which of the two
  // limits applied.
  dev.Usb().NoPacketTimeout = 200;
  dev.Transport().Script({Bytes(4096), Held(), Held()});
  std::vector<std::uint8_t> frame(8192);
  const std::uint64_t before = clock_.TickCount64();
  EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 3000), kGrabNoPacket);
  EXPECT_LT(clock_.TickCount64() - before, 3000u) << "the shorter time-out is used";
}

TEST_F(UsbGrabTest, InTriggerModeTheGivenTimeOutIsUsedUnchanged) {
  GrabDevice dev(4096, 4, false);
  dev.Usb().NoPacketTimeout = 200;
  dev.Usb().TriggerModeFlag() = 1;
  // Only the first read waits, like a camera before its trigger. The others may complete before
  // it, so the byte order in the frame is not checked here.
  dev.Transport().Script({Held(), Bytes(4096), Bytes(0)});
  std::vector<std::uint8_t> frame(8192);
  auto result = std::async(std::launch::async,
                           [&] { return dev.Usb().UsbGrabFrame(frame.data(), &stop_, 8192, platform::kInfinite); });
  if (!testsupport::WaitUntil([&] {
        return dev.Transport().Pending() >= 1 || result.wait_for(0ms) == std::future_status::ready;
      })) {
    // The held read is released before leaving, as the future's destructor waits for the grab to
    // finish.
    dev.Transport().ReleaseHeld(4096);
    FAIL() << "the grab never read";
  }
  // 60000 ms is far beyond the no-packet time-out of 200, so a grab that applied it in trigger
  // mode would have returned by now.
  clock_.Advance(60000);
  EXPECT_EQ(result.wait_for(30ms), std::future_status::timeout) << "a trigger may take any time";
  dev.Transport().ReleaseHeld(4096);
  EXPECT_EQ(result.get(), kGrabFrame);
}

TEST_F(UsbGrabTest, TransportFailuresFollowTheFailureTable) {
  {
    SCOPED_TRACE("device gone");
    GrabDevice dev(4096, 4, false);
    dev.Transport().gone = true;
    dev.Transport().Script({Bytes(4096), Fails(ERROR_GEN_FAILURE), Held()});
    std::vector<std::uint8_t> frame(8192);
    EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 3000), kGrabGone);
    EXPECT_EQ(dev.Usb().DeviceGone, 1);
  }
  {
    SCOPED_TRACE("pipe dead after reset");
    GrabDevice dev(4096, 4, false);
    // The transport does not report itself gone here. The failing reset alone has to lead to
    // kGrabGone.
    dev.Transport().resetError = ERROR_GEN_FAILURE;
    dev.Transport().Script({Fails(ERROR_GEN_FAILURE), Held(), Held()});
    std::vector<std::uint8_t> frame(8192);
    EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 3000), kGrabGone);
  }
  {
    SCOPED_TRACE("cancelled read");
    GrabDevice dev(4096, 4, false);
    dev.Transport().Script({Fails(ERROR_OPERATION_ABORTED), Held(), Held()});
    std::vector<std::uint8_t> frame(8192);
    auto result = std::async(std::launch::async, [&] { return dev.Usb().UsbGrabFrame(frame.data(), &stop_, 8192, 3000); });
    while (dev.Transport().Pending() < 2 && result.wait_for(0ms) != std::future_status::ready)
      std::this_thread::sleep_for(1ms);
    // Full blocks arrive after the cancelled read, yet the result must be no frame. Virtual time
    // stands still throughout, so a time-out cannot explain that result.
    dev.Transport().ReleaseHeld(4096);
    EXPECT_EQ(result.get(), kGrabNone);
  }
  {
    SCOPED_TRACE("error budget");
    // With a single slot one read is in flight at a time, so each call meets exactly the one
    // failure scripted for it.
    GrabDevice dev(4096, 1, false);
    dev.Usb().ErrorBudget = 2;
    std::vector<std::uint8_t> frame(8192);
    for (int call = 0; call < 2; ++call) {
      dev.Transport().Script({Fails(ERROR_SEM_TIMEOUT)});
      EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 3000), kGrabNone) << call;
    }
    // The two calls above used up the budget of 2, so the same error now gives kGrabFailed instead
    // of kGrabNone.
    dev.Transport().Script({Fails(ERROR_SEM_TIMEOUT)});
    EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 3000), kGrabFailed);
    // A good read restores the budget.
    dev.Transport().Script({Bytes(4096), Bytes(4096), Bytes(0)});
    EXPECT_EQ(dev.Usb().UsbGrabFrame(frame.data(), &stop_, 8192, 3000), kGrabFrame);
    EXPECT_EQ(dev.Usb().ErrorBudget, 2);
  }
  {
    SCOPED_TRACE("reads that never end after an abort");
    GrabDevice dev(4096, 4, false);
    dev.Usb().NoPacketTimeout = 100;
    // The no-packet time-out of 100 ends the wait for data, but the abort does not end these
    // reads, so the grab goes on to wait out its drain limit. The device's destructor releases
    // them later.
    dev.Transport().Script({Bytes(4096), NeverEnds(), NeverEnds()});
    std::vector<std::uint8_t> frame(8192);
    const std::uint64_t before = clock_.TickCount64();
    EXPECT_EQ(GrabAdvancing(dev.Usb(), frame.data(), 8192, 3000), kGrabFailed);
    EXPECT_GE(clock_.TickCount64() - before, kGrabDrainMs) << "the drain waited its 5 s";
  }
}

}  // namespace
}  // namespace vondra
