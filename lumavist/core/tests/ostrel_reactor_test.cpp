/*
 * Exercises the reference count, the reactor's queue and shutdown, and the log's line layout, with
 * real threads. Recording tasks write to a Journal both when they run and when they are destroyed,
 * so one ordered list shows what ran and when its last reference went. Gate holds the reactor
 * thread inside a task while a test fills the queue behind it. Flush posts a last task and waits
 * for it, which relies on tasks running in posting order.
 */
#include "core/ostrel_reactor/ostrel_reactor.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ostrel_log.h"
#include "platform/clock.h"

namespace lumavist::core {
namespace {

using namespace std::chrono_literals;

// Shared record of what ran, in which order and on which thread.
struct Journal {
  std::mutex m;
  std::vector<std::string> entries;
  void add(std::string s) {
    std::lock_guard g(m);
    entries.push_back(std::move(s));
  }
  // Returns a copy made under the lock, so a test can compare it while the reactor thread may
  // still be adding entries.
  std::vector<std::string> snapshot() {
    std::lock_guard g(m);
    return entries;
  }
};

// Leaves its name when run and "~" plus the name when destroyed, so a task dropped unrun shows
// only the second. It keeps a reference to the journal, which must outlive every such task,
// including those the reactor's destructor drops.
class RecordingTask : public ostrel_task {
 public:
  RecordingTask(Journal& j, std::string name) : journal_(j), name_(std::move(name)) {}
  ~RecordingTask() override { journal_.add("~" + name_); }
  void run() override { journal_.add(name_); }

 private:
  Journal& journal_;
  std::string name_;
};

// Runs a function; signals when done.
class FunctionTask : public ostrel_task {
 public:
  explicit FunctionTask(std::function<void()> f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  std::function<void()> f_;
};

ostrel_task_ptr Task(std::function<void()> f) { return ostrel_make<FunctionTask>(std::move(f)); }

// Blocks the reactor thread until released, so tests can shape the queue behind it.
struct Gate {
  std::promise<void> entered;
  std::promise<void> open;
  // Call once per gate, since a promise hands out its future only once. The future is shared
  // because std::function needs a callable that can be copied. The usual order is to post this
  // task, wait for entered, post the work to be held back, then set open.
  ostrel_task_ptr task() {
    auto f = open.get_future().share();
    return Task([this, f] {
      entered.set_value();
      f.wait();
    });
  }
};

// Waits for everything posted before it to have run.
void Flush(ostrel_reactor& r) {
  // Must be called from outside the reactor thread, which would otherwise be waiting for itself.
  std::promise<void> done;
  ASSERT_EQ(r.post_task(Task([&] { done.set_value(); }), false), 0);
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(OstrelSmartptr, CountsAreSharedAcrossVirtualBasesAndLastDropDestroys) {
  struct Probe : ostrel_task {
    explicit Probe(bool& gone) : gone_(gone) {}
    ~Probe() override { gone_ = true; }
    void run() override {}
    bool& gone_;
  };
  // Two task bases over one virtual count.
  struct Second : virtual ostrel_smartptr_mtbase {};
  // Reaches the count through both bases. Virtual inheritance makes that one count, so pointers to
  // either base keep the same object alive.
  struct Both : Probe, Second {
    using Probe::Probe;
  };
  bool gone = false;
  ostrel_smartptr<Both> both(new Both(gone));
  ostrel_task_ptr as_task = both;
  ostrel_smartptr<Second> as_second = both;
  // One reference each for both, as_task and as_second.
  EXPECT_EQ(both->ref_count(), 3);
  ostrel_task_ptr moved = std::move(as_task);
  EXPECT_FALSE(as_task);
  // A move hands the reference over without touching the count, so it is still 3.
  EXPECT_EQ(both->ref_count(), 3);
  both.reset();
  moved.reset();
  EXPECT_FALSE(gone);
  // The last drop goes through a pointer to Second, and the virtual destructor still reaches
  // Probe.
  as_second.reset();
  EXPECT_TRUE(gone);
}

TEST(OstrelReactor, OneWakeupPerEmptyToNonEmptyTransition) {
  ostrel_reactor reactor;
  Journal j;
  // Not started yet: the queue fills with nobody draining it.
  EXPECT_EQ(reactor.post_task(ostrel_make<RecordingTask>(j, "a"), false), 0);
  // The first post finds the queue empty and writes a wake-up; the second finds one task waiting
  // and writes none.
  EXPECT_EQ(reactor.wakeups_sent(), 1u);
  EXPECT_EQ(reactor.post_task(ostrel_make<RecordingTask>(j, "b"), false), 0);
  EXPECT_EQ(reactor.wakeups_sent(), 1u);
  EXPECT_EQ(reactor.queued_count(), 2u);

  ASSERT_TRUE(reactor.start());
  Flush(reactor);  // drained: the flush task found the queue non-empty or empty, either way it ran
  const auto after_flush = reactor.wakeups_sent();
  // Still 1 when the flush task joined tasks that were waiting, 2 when the thread had already
  // emptied the queue.
  EXPECT_LE(after_flush, 2u);
  EXPECT_EQ(reactor.post_task(ostrel_make<RecordingTask>(j, "c"), false), 0);
  // The flush task was taken off the queue before it ran, so "c" is sure to meet an empty queue
  // and cause exactly one more wake-up.
  EXPECT_EQ(reactor.wakeups_sent(), after_flush + 1);
  Flush(reactor);
  // Each task's last reference was the queue's, dropped right after its run.
  EXPECT_EQ(j.snapshot(), (std::vector<std::string>{"a", "~a", "b", "~b", "c", "~c"}));
}

// A task that throws is logged and the reactor runs the tasks behind it (the exception
// leaving the reactor's thread ended the program).
TEST(OstrelReactor, ATaskThatThrowsIsSkippedAndTheNextOnesRun) {
  ostrel_reactor reactor;
  Journal j;
  ASSERT_TRUE(reactor.start());
  // The two throws take different handlers in run_queue: this one is caught as std::exception, the
  // plain int by the catch-all.
  ASSERT_EQ(reactor.post_task(Task([] { throw std::runtime_error("task fault"); }), false), 0);
  ASSERT_EQ(reactor.post_task(Task([] { throw 7; }), false), 0);
  ASSERT_EQ(reactor.post_task(ostrel_make<RecordingTask>(j, "after"), false), 0);
  Flush(reactor);
  EXPECT_EQ(j.snapshot(), (std::vector<std::string>{"after", "~after"}));
}

TEST(OstrelReactor, TasksFromManyThreadsRunInEachPostersOrder) {
  ostrel_reactor reactor;
  ASSERT_TRUE(reactor.start());
  constexpr int kThreads = 4, kEach = 500;
  std::mutex m;
  // One list per poster, because order is promised only among the posts of a single thread; how
  // the four threads interleave is left open.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<int> global;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(reactor.post_task(Task([&, t, i] {
                                      std::lock_guard g(m);
                                      seen[t].push_back(i);
                                      global.push_back(t);
                                    }),
                                    false),
                  0);
      }
    });
  }
  for (auto& p : posters) p.join();
  // The posters are joined first, so the flush task stands behind all 2,000 others. Its promise
  // also makes the unlocked reads below come after the last write.
  Flush(reactor);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t{kEach});
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "poster " << t;
  }
  EXPECT_EQ(global.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(reactor.queued_count(), 0u);
}

TEST(OstrelReactor, InlinePostRunsAtOnceOnlyOnTheReactorThread) {
  ostrel_reactor reactor;
  ASSERT_TRUE(reactor.start());
  Journal j;
  std::promise<void> done;
  // Starts at a value the check does not expect, so the 0 below proves that the task stored it.
  std::size_t queued_after_inline = 99;
  reactor.post_task(Task([&] {
                      j.add("outer-begin");
                      // Runs inside this call without entering the queue, hence "inline" comes
                      // before "outer-end". The outer task has already left the queue, so the
                      // count read next is 0.
                      reactor.post_task(Task([&] { j.add("inline"); }), true);
                      queued_after_inline = reactor.queued_count();
                      // Without allow_inline even the reactor thread has to queue, so this runs
                      // only after the outer task returns.
                      reactor.post_task(Task([&] { j.add("queued"); }), false);
                      j.add("outer-end");
                      done.set_value();
                    }),
                    false);
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  Flush(reactor);
  EXPECT_EQ(j.snapshot(), (std::vector<std::string>{"outer-begin", "inline", "outer-end", "queued"}));
  EXPECT_EQ(queued_after_inline, 0u);

  // From another thread allow_inline changes nothing: the task runs later, on the reactor.
  std::promise<std::uint32_t> ran_on;
  Gate gate;
  reactor.post_task(gate.task(), false);
  gate.entered.get_future().wait();
  EXPECT_EQ(reactor.post_task(Task([&] { ran_on.set_value(static_cast<std::uint32_t>(::gettid())); }), true), 0);
  // The gate task was taken off the queue before it signalled entered, so only the new task is
  // counted, and it cannot start until the gate opens.
  EXPECT_EQ(reactor.queued_count(), 1u);
  gate.open.set_value();
  EXPECT_EQ(ran_on.get_future().get(), reactor.thread_id());
  EXPECT_NE(reactor.thread_id(), static_cast<std::uint32_t>(::gettid()));
}

TEST(OstrelReactor, LastReferenceDroppedByTheReactorDestroysTaskThere) {
  struct Tracked : ostrel_task {
    explicit Tracked(std::promise<std::uint32_t>& p) : died_on(p) {}
    ~Tracked() override { died_on.set_value(static_cast<std::uint32_t>(::gettid())); }
    void run() override {}
    std::promise<std::uint32_t>& died_on;
  };
  ostrel_reactor reactor;
  std::promise<std::uint32_t> died_on;
  {
    auto task = ostrel_make<Tracked>(died_on);
    // Posted before the thread starts, so nothing can drop the queue's reference while the count
    // is checked.
    ASSERT_EQ(reactor.post_task(task, false), 0);
    EXPECT_EQ(task->ref_count(), 2);  // the poster's and the queue's
  }  // the poster drops its reference before the reactor even starts
  ASSERT_TRUE(reactor.start());
  auto f = died_on.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), reactor.thread_id());
}

TEST(OstrelReactor, TerminateTaskEndsTheThreadAndDropsWhatFollowsUnrun) {
  Journal j;
  auto reactor = std::make_unique<ostrel_reactor>();
  ASSERT_TRUE(reactor->start());
  Gate gate;
  reactor->post_task(gate.task(), false);
  gate.entered.get_future().wait();
  reactor->post_task(ostrel_make<RecordingTask>(j, "before"), false);
  // Runs on the reactor thread and only sets the stop flag; run_queue tests that flag before it
  // takes the next task, so "after" stays in the queue.
  reactor->post_task(ostrel_make<reactor_terminate_task>(reactor.get()), false);
  auto after = ostrel_make<RecordingTask>(j, "after");
  reactor->post_task(after, false);
  gate.open.set_value();
  // The thread empties its queue before it ends, so the count below is settled only after the
  // join.
  reactor->join();

  // "after" was dropped by the reactor, not run; only our reference is left.
  EXPECT_EQ(after->ref_count(), 1);
  EXPECT_EQ(j.snapshot(), (std::vector<std::string>{"before", "~before"}));
  // A reactor that has ended refuses new work instead of holding it forever.
  auto late = ostrel_make<RecordingTask>(j, "late");
  EXPECT_EQ(reactor->post_task(late, false), -1);
  EXPECT_EQ(late->ref_count(), 1);
  after.reset();
  late.reset();
  // Nothing is queued any more, so destroying the reactor adds no entry; the last two come from
  // the resets above, in that order.
  reactor.reset();
  EXPECT_EQ(j.snapshot(), (std::vector<std::string>{"before", "~before", "~after", "~late"}));
}

TEST(OstrelReactor, TerminateFromAnotherThreadAndDestroyWithQueuedWorkAreClean) {
  Journal j;
  {
    ostrel_reactor reactor;
    ASSERT_TRUE(reactor.start());
    Gate gate;
    reactor.post_task(gate.task(), false);
    gate.entered.get_future().wait();
    reactor.post_task(ostrel_make<RecordingTask>(j, "queued"), false);
    reactor.terminate();  // the running task finishes; nothing after it runs
    // Opened only after terminate has set the stop flag. The other way round, "queued" could run
    // before the thread saw the flag.
    gate.open.set_value();
    reactor.join();
    // The ended thread has been joined, but the reactor stopped accepting work for good when it
    // ended, so it cannot be started again.
    EXPECT_FALSE(reactor.start());
  }
  {
    ostrel_reactor never_started;
    // With no thread to do it, the reactor's destructor drops this task on the test's own thread.
    never_started.post_task(ostrel_make<RecordingTask>(j, "never"), false);
  }
  EXPECT_EQ(j.snapshot(), (std::vector<std::string>{"~queued", "~never"}));

  // An idle reactor thread blocked in its wait ends on destruction.
  ostrel_reactor idle;
  // The wait has no timeout, so the destructor's join returns only because terminate writes a
  // wake-up first. The flush makes sure the thread is up and has worked before that.
  ASSERT_TRUE(idle.start());
  Flush(idle);
}

class OstrelLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("ostrel_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // Copied into a string, as the pointer from getenv may not survive the setenv below.
    old_tz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    // The log belongs to the process, not the fixture, so it would stay open into the next test.
    ostrel_log_close();
    std::filesystem::remove_all(dir_);
    if (old_tz_.empty()) ::unsetenv("TZ");
    else ::setenv("TZ", old_tz_.c_str(), 1);
    ::tzset();
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string old_tz_;
};

TEST_F(OstrelLogTest, NullTaskIsRefusedAndLoggedInTheFixedLineLayout) {
  const auto path = dir_ / "ostrel.log";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the log empties it.
  std::ofstream(path) << "old content\n";
  ASSERT_TRUE(ostrel_log_open(path));

  // 2024-03-05 07:08:09 UTC.
  platform::VirtualClock clock(0, std::chrono::system_clock::time_point{std::chrono::seconds{1709622489}});
  platform::ScopedClock use(clock);
  ostrel_reactor reactor;
  EXPECT_EQ(reactor.post_task(nullptr, false), -1);
  EXPECT_EQ(reactor.queued_count(), 0u);
  EXPECT_EQ(reactor.wakeups_sent(), 0u);

  // post_task logs on its caller's thread, hence this thread's id; the reactor is never started.
  // The 117 is a constant in the reactor's code.
  const std::string expected = "[24-03-05 07:08:09][" + std::to_string(::gettid()) +
                               "] ostrel_reactor(117): assert failed for 'task_ptr != 0'\r\n";
  // Compares the whole file, so it also shows that the old content is gone. The log may still be
  // open, because each line is flushed as it is written.
  EXPECT_EQ(Read(path), expected);
}

TEST_F(OstrelLogTest, LogIsWrittenOnlyWhenTheFileExistsAndSourceIsCutToItsName) {
  const auto missing = dir_ / "absent.log";
  EXPECT_FALSE(ostrel_log_open(missing));
  ostrel_log("x.cpp", 1, "%s", "nothing");
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto when = std::chrono::system_clock::time_point{std::chrono::seconds{0}};
  EXPECT_EQ(ostrel_log_line(when, 7, "C:\\src\\ostrel\\ostrel_reactor.cpp", 91, "terminate"),
            "[70-01-01 00:00:00][7] ostrel_reactor.cpp(91): terminate\r\n");
  EXPECT_EQ(ostrel_log_line(when, 7, "a/b/dl.cpp", 3, "m"), "[70-01-01 00:00:00][7] dl.cpp(3): m\r\n");
  // Messages are cut to 4,095 bytes.
  const std::string line = ostrel_log_line(when, 1, "s", 1, std::string(5000, 'x'));
  // Of the 5,000 bytes 4,095 remain; the 2 are the closing "\r\n", which the cut does not count.
  EXPECT_EQ(line.size(), std::string("[70-01-01 00:00:00][1] s(1): ").size() + 4095 + 2);
}

}  // namespace
}  // namespace lumavist::core
