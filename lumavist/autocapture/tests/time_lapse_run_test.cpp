// Time-lapse runs on a virtual clock: a run takes exactly its planned pictures at its
// interval, counts refused steps, ends on a failed grab, numbers its pictures, and opens
// and closes its AVI file; capture-all steps from an engine thread race the timer safely.
#include "autocapture/time_lapse_run.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace lumavist::autocapture {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A step timer on a virtual clock: Advance() fires every tick that falls due.
class VirtualTimer final : public StepTimer {
 public:
  // The first tick falls due one full period after the start, not at once. The period must be
  // above zero, or Advance() would not move past a due time while the timer runs.
  void Start(milliseconds period) override {
    period_ = period;
    next_ = now_ + period;
    running_ = true;
    ++starts_;
  }
  void Stop() override { running_ = false; }
  // Moves the clock on by `span`, calling `tick` at each due time.
  template <typename Tick>
  void Advance(milliseconds span, Tick tick) {
    const milliseconds end = now_ + span;
    // The running flag is tested again after each tick, so a tick that stops the timer is the last
    // one even when more would fall due in the span.
    while (running_ && next_ <= end) {
      // The clock is set to the due time before the tick, so a sink that reads Now() records the
      // exact moment of the step. The next due time is also set first, so a Start() from inside
      // the tick would not be overwritten.
      now_ = next_;
      next_ += period_;
      tick();
    }
    // The clock reaches the end of the span even if the timer stopped on the way.
    now_ = end;
  }
  milliseconds Now() const { return now_; }
  bool Running() const { return running_; }
  int Starts() const { return starts_; }

 private:
  milliseconds now_{0}, next_{0}, period_{0};
  bool running_ = false;
  int starts_ = 0;
};

// Records each picture with the clock's time and its sequence number.
class RecordingSink final : public TimeLapseSink {
 public:
  // Without a clock the pictures are all stamped with 0, which suits tests that look just at
  // counts and numbers.
  explicit RecordingSink(const VirtualTimer* clock = nullptr) : clock_(clock) {}
  bool CanQueue(bool avi) override {
    // The call is recorded before the lookup, so the list's size is the 1-based number of this
    // call.
    gateAsked.push_back(avi);
    return refuse.count(static_cast<int>(gateAsked.size())) == 0;
  }
  bool GrabAndQueue(bool avi, std::uint32_t sequence) override {
    // Failed grabs are counted too but leave no picture, so grabs can be higher than the number of
    // pictures.
    ++grabs;
    if (failGrab.count(grabs)) return false;
    pictures.push_back({clock_ ? clock_->Now() : milliseconds{0}, sequence, avi});
    return true;
  }
  struct Picture {
    milliseconds at;
    std::uint32_t sequence;
    bool avi;
  };
  std::vector<Picture> pictures;
  std::vector<bool> gateAsked;
  std::set<int> refuse;    // gate calls (1-based) that say no
  std::set<int> failGrab;  // grabs (1-based) that fail
  int grabs = 0;

 private:
  const VirtualTimer* clock_;
};

// Drives a controller and logs its hook calls in order. The hooks hold pointers to this object's
// timer and trace, so a copied or moved Harness would still act on the first one. The members the
// hooks use are declared before the controller and so outlive it.
struct Harness {
  VirtualTimer timer;
  std::vector<std::string> trace;
  bool aviOpens = true;
  AviOpenRequest opened;
  TimeLapseController controller{TimeLapseHooks{
      &timer,
      [this](bool on) { trace.push_back(on ? "frames on" : "frames off"); },
      [this](const AviOpenRequest& r) {
        trace.push_back("avi open");
        opened = r;
        return aviOpens;
      },
      [this] { trace.push_back("avi end"); },
      [this](bool on) { trace.push_back(on ? "bit on" : "bit off"); },
  }};
  // Ticks that reach the controller, with the outcomes.
  std::map<StepOutcome, int> outcomes;
  void Run(TimeLapseSink& sink, milliseconds span) {
    // Each due tick is one step on the window's thread with no still pending.
    timer.Advance(span, [&] { ++outcomes[controller.Step(sink, false)]; });
  }
};

TimeLapsePlan TimerPlan(std::int32_t count, seconds interval) {
  TimeLapsePlan plan;
  plan.count = count;
  plan.interval = interval;
  return plan;
}

TEST(TimeLapseStart, OnlyWhenNothingElseHoldsTheWindow) {
  EXPECT_TRUE(CanStartTimeLapse({}));
  for (int blocker = 0; blocker < 4; ++blocker) {
    // The nested conditional yields the chosen member itself, so the assignment sets exactly one
    // blocker; each must be enough on its own to refuse the start.
    TimeLapseStartFacts f;
    (blocker == 0 ? f.running : blocker == 1 ? f.stillPending : blocker == 2 ? f.batchRecording : f.aviWriterOpen) = true;
    EXPECT_FALSE(CanStartTimeLapse(f)) << blocker;
  }
}

TEST(TimeLapsePlans, AstronomyTakesTheAutoCaptureSettings) {
  settings::AutoastroSettings s;
  s.all = false;
  s.timesOn = true;
  s.times = 40;
  s.interval = 15;
  TimeLapseOptions o;
  TimeLapsePlan plan = AstronomyPlan(s, o);
  EXPECT_EQ(plan.count, 40);
  EXPECT_EQ(plan.interval, seconds(15));
  EXPECT_FALSE(plan.captureAll);
  EXPECT_FALSE(plan.avi);
  // Making the plan also writes the settings back into the options, so that both agree.
  EXPECT_EQ(o.interval, 15);
  // Count switch off: until stopped.
  s.timesOn = false;
  s.all = true;
  // The stored count of 40 is still there; the switch being off makes the plan ignore it.
  plan = AstronomyPlan(s, o);
  EXPECT_EQ(plan.count, kNoLimit);
  EXPECT_TRUE(plan.captureAll);
  EXPECT_TRUE(o.captureAll);
}

TEST(TimeLapsePlans, MicroscopeAviGetsQualityAndGreyByTheCamera) {
  struct Case {
    bool mjpg, library, mono;
    std::int32_t quality;
    bool grey;
  };
  // Quality is passed on just with mjpg and is -1 otherwise. Grey needs both a library camera and
  // mono: the third row is mono without library and stays in colour.
  const Case cases[] = {
      {true, true, true, 70, true},     {true, true, false, 70, false}, {true, false, true, 70, false},
      {false, true, true, -1, true},    {false, false, false, -1, false},
  };
  for (const Case& c : cases) {
    TimeLapseOptions o;
    o.avi = true;
    o.mjpg = c.mjpg;
    o.quality = 70;
    o.frameRate = 12;
    o.path = "/tmp/run.avi";
    const TimeLapsePlan plan = MicroscopePlan(o, {c.library, c.mono, 640, 480});
    EXPECT_TRUE(plan.avi);
    EXPECT_EQ(plan.aviOpen.quality, c.quality) << c.mjpg;
    EXPECT_EQ(plan.aviOpen.grey, c.grey) << c.library << c.mono;
    EXPECT_EQ(plan.aviOpen.frameRate, 12);
    EXPECT_EQ(plan.aviOpen.width, 640);
    EXPECT_EQ(plan.aviOpen.height, 480);
    EXPECT_EQ(plan.aviOpen.path, std::filesystem::path("/tmp/run.avi"));
  }
  TimeLapseOptions o;
  o.limit = false;
  o.count = 50;
  // The limit switch wins over the count of 50, and the call overwrites the count in the options
  // as well.
  EXPECT_EQ(MicroscopePlan(o, {}).count, kNoLimit);
  EXPECT_EQ(o.count, kNoLimit);
}

TEST(TimeLapseTimer, ARunTakesExactlyThePlannedPicturesAtItsInterval) {
  Harness h;
  RecordingSink sink(&h.timer);
  ASSERT_TRUE(h.controller.Start(TimerPlan(10, seconds(6)), {}));
  EXPECT_TRUE(h.timer.Running());
  // The span is far longer than the 10 * 6 = 60 s needed, so a run that did not end by itself
  // would take extra pictures.
  h.Run(sink, seconds(1000));
  ASSERT_EQ(sink.pictures.size(), 10u);
  for (std::size_t i = 0; i < sink.pictures.size(); ++i)
    EXPECT_EQ(sink.pictures[i].at, seconds(6 * (i + 1))) << i;
  // The tenth step ends the run and stops its timer: no eleventh tick comes.
  EXPECT_FALSE(h.controller.Run().Running());
  EXPECT_FALSE(h.timer.Running());
  // The last step takes its picture too but reports Finished, which leaves nine Taken for ten
  // pictures.
  EXPECT_EQ(h.outcomes[StepOutcome::Taken], 9);
  EXPECT_EQ(h.outcomes[StepOutcome::Finished], 1);
  EXPECT_EQ(h.controller.Run().Done(), 10u);
  EXPECT_EQ(h.trace, (std::vector<std::string>{"bit on", "bit off"}));
}

TEST(TimeLapseTimer, StepsAfterTheEndDoNothing) {
  Harness h;
  RecordingSink sink;
  TimeLapsePlan plan = TimerPlan(2, seconds(1));
  ASSERT_TRUE(h.controller.Start(plan, {}));
  EXPECT_EQ(h.controller.Step(sink, false), StepOutcome::Taken);
  EXPECT_EQ(h.controller.Step(sink, false), StepOutcome::Finished);
  // After the end a step on the window's thread gives Idle and asks for no picture.
  EXPECT_EQ(h.controller.Step(sink, false), StepOutcome::Idle);
  EXPECT_EQ(sink.pictures.size(), 2u);
  // A still under way holds a step back without using it.
  ASSERT_TRUE(h.controller.Start(plan, {}));
  EXPECT_EQ(h.controller.Step(sink, true), StepOutcome::Idle);
  // The second start has reset the count to 2, and the held-back step has not used any of it.
  EXPECT_EQ(h.controller.Run().Remaining(), 2);
}

TEST(TimeLapseTimer, RefusedStepsAreCountedAndUseUpTheCount) {
  Harness h;
  RecordingSink sink(&h.timer);
  // Steps 3 and 4 are refused at the gate. They count as done and as dropped, so six steps give
  // four pictures, and the run is not made longer to replace them.
  sink.refuse = {3, 4};
  ASSERT_TRUE(h.controller.Start(TimerPlan(6, seconds(2)), {}));
  h.Run(sink, seconds(100));
  EXPECT_EQ(sink.pictures.size(), 4u);
  EXPECT_EQ(h.controller.Run().Dropped(), 2);
  EXPECT_EQ(h.controller.Run().Done(), 6u);
  EXPECT_EQ(h.outcomes[StepOutcome::Dropped], 2);
  EXPECT_FALSE(h.controller.Run().Running());
  // The save queue was asked each time (no AVI).
  EXPECT_EQ(sink.gateAsked, std::vector<bool>(6, false));
}

TEST(TimeLapseTimer, AFailedGrabEndsTheRunAtOnce) {
  Harness h;
  RecordingSink sink(&h.timer);
  // The third grab falls at 15 s. A failed grab ends the run, where a refused gate just costs one
  // step.
  sink.failGrab = {3};
  ASSERT_TRUE(h.controller.Start(TimerPlan(10, seconds(5)), {}));
  h.Run(sink, seconds(100));
  EXPECT_EQ(sink.pictures.size(), 2u);
  EXPECT_EQ(h.outcomes[StepOutcome::Failed], 1);
  EXPECT_FALSE(h.controller.Run().Running());
  EXPECT_FALSE(h.timer.Running());
  EXPECT_EQ(h.timer.Now(), seconds(100));
}

TEST(TimeLapseTimer, WithoutALimitTheRunGoesOnUntilStopped) {
  Harness h;
  RecordingSink sink;
  ASSERT_TRUE(h.controller.Start(TimerPlan(kNoLimit, seconds(1)), {}));
  // A tick due exactly at the end of the span is still fired, so 5000 s at one second give 5000
  // steps.
  h.Run(sink, seconds(5000));
  EXPECT_EQ(sink.pictures.size(), 5000u);
  EXPECT_TRUE(h.controller.Run().Running());
  EXPECT_EQ(h.controller.Run().Done(), 5000u);
  h.controller.Stop();
  EXPECT_FALSE(h.controller.Run().Running());
  EXPECT_FALSE(h.timer.Running());
}

TEST(TimeLapseTimer, CounterNamesRunFromTheSequenceNumber) {
  for (const bool sequence : {true, false}) {
    Harness h;
    RecordingSink sink;
    TimeLapseOptions o;
    o.sequence = sequence;
    o.sequenceNumber = 17;
    // No grab fails here; each picture gets a number.
    sink.failGrab = {};
    ASSERT_TRUE(h.controller.Start(TimerPlan(3, seconds(1)), o));
    h.Run(sink, seconds(10));
    ASSERT_EQ(sink.pictures.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(sink.pictures[i].sequence, sequence ? 17u + i : 0u) << sequence << i;
    // The next number is one past the last one used, 17 + 3 = 20. With the sequence off the
    // pictures get 0 and the start number is not touched.
    EXPECT_EQ(h.controller.Run().NextSequence(), sequence ? 20 : 17);
  }
}

TEST(TimeLapseAvi, AFileThatCannotBeOpenedStartsNothing) {
  Harness h;
  h.aviOpens = false;
  TimeLapsePlan plan = TimerPlan(5, seconds(1));
  plan.avi = true;
  plan.aviOpen.path = "/nowhere/x.avi";
  EXPECT_FALSE(h.controller.Start(plan, {}));
  EXPECT_FALSE(h.controller.Run().Running());
  EXPECT_EQ(h.timer.Starts(), 0);
  // The file is opened before the timer or the window's bit is touched, so a refusal has nothing
  // to undo.
  EXPECT_EQ(h.trace, (std::vector<std::string>{"avi open"}));
}

TEST(TimeLapseAvi, StoppingQueuesTheEndMarkerOnceAndTheCloseIsHarmless) {
  Harness h;
  RecordingSink sink;
  TimeLapsePlan plan = TimerPlan(3, seconds(1));
  plan.avi = true;
  plan.aviOpen.path = "/tmp/x.avi";
  TimeLapseOptions o;
  o.sequence = true;  // never used for AVI frames
  ASSERT_TRUE(h.controller.Start(plan, o));
  EXPECT_EQ(h.opened.path, std::filesystem::path("/tmp/x.avi"));
  h.Run(sink, seconds(10));
  ASSERT_EQ(sink.pictures.size(), 3u);
  for (const auto& p : sink.pictures) {
    EXPECT_TRUE(p.avi);
    EXPECT_EQ(p.sequence, 0u);
  }
  EXPECT_EQ(sink.gateAsked, std::vector<bool>(3, true));
  // The writer's close ends the run again: nothing more happens.
  h.controller.EndRun();
  h.controller.Stop();
  EXPECT_EQ(h.trace, (std::vector<std::string>{"avi open", "bit on", "avi end", "bit off"}));
}

TEST(TimeLapseCaptureAll, EveryFrameStepsAndTheEngineIsSwitched) {
  Harness h;
  RecordingSink sink;
  TimeLapsePlan plan = TimerPlan(4, seconds(1));
  plan.captureAll = true;
  ASSERT_TRUE(h.controller.Start(plan, {}));
  // Frames drive the steps in this mode, so the timer is not started at all; the interval in the
  // plan has no effect.
  EXPECT_EQ(h.timer.Starts(), 0);
  // Steps off the window's thread never stop the run themselves.
  std::vector<StepOutcome> outcomes;
  // The fourth step uses up the count but leaves the run open, so later steps report Finished
  // again, not Idle. Closing it, with its hook calls, is left to Stop() on the window's thread.
  std::thread engine([&] {
    for (int i = 0; i < 6; ++i) outcomes.push_back(h.controller.StepOffThread(sink, false));
  });
  // The outcomes and the sink's pictures are plain vectors without a lock, so they may be read
  // just after the thread has ended.
  engine.join();
  EXPECT_EQ(outcomes, (std::vector<StepOutcome>{StepOutcome::Taken, StepOutcome::Taken, StepOutcome::Taken,
                                                StepOutcome::Finished, StepOutcome::Finished, StepOutcome::Finished}));
  EXPECT_EQ(sink.pictures.size(), 4u);
  h.controller.Stop();
  EXPECT_EQ(h.trace, (std::vector<std::string>{"frames on", "bit on", "frames off", "bit off"}));
}

// Frames from two engine threads and the window's thread at once take the count exactly.
class CountingSink final : public TimeLapseSink {
 public:
  bool CanQueue(bool) override { return true; }
  bool GrabAndQueue(bool, std::uint32_t sequence) override {
    taken.fetch_add(1);
    // Steps arrive on several threads at once and a set is not safe for that; the counter beside
    // it is atomic and needs no lock.
    std::lock_guard lock(mutex);
    sequences.insert(sequence);
    return true;
  }
  std::atomic<int> taken{0};
  std::mutex mutex;
  std::set<std::uint32_t> sequences;
};

TEST(TimeLapseCaptureAll, ConcurrentStepsTakeTheCountExactly) {
  Harness h;
  CountingSink sink;
  TimeLapsePlan plan = TimerPlan(3000, seconds(1));
  plan.captureAll = true;
  TimeLapseOptions o;
  o.sequence = true;
  o.sequenceNumber = 1;
  ASSERT_TRUE(h.controller.Start(plan, o));
  std::atomic<int> reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      // Three threads with 1500 steps each make 4500 attempts for 3000 pictures, so the threads
      // also race over the end of the count.
      for (int i = 0; i < 1500; ++i) {
        h.controller.StepOffThread(sink, false);
        // The status pane reads the counts meanwhile.
        if (h.controller.Run().Done() <= 3000u) reads.fetch_add(1);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sink.taken.load(), 3000);
  // 3000 different numbers with 1 as the lowest and 3000 as the highest mean that each number was
  // given out exactly once; a repeated one would make the set smaller.
  EXPECT_EQ(sink.sequences.size(), 3000u);
  EXPECT_EQ(*sink.sequences.begin(), 1u);
  EXPECT_EQ(*sink.sequences.rbegin(), 3000u);
  // One read follows each step, so 4500 means that Done() did not once go past the planned count
  // while other threads were stepping.
  EXPECT_EQ(reads.load(), 4500);
}

}  // namespace
}  // namespace lumavist::autocapture
