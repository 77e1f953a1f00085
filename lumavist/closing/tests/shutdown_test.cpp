// The end of a run with work in flight: a simulated camera streaming, an update download
// held mid-transfer by a local server, a download-list entry and a save worker busy with
// a slow job. The steps must return promptly, join every thread they started, finish the
// save in progress but not the queued one, and write the profile once.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "closing/app_exit.h"
#include "context/app_context.h"
#include "engine_fixture.h"
#include "sim_device.h"
#include "loopback_http_server.h"
#include "platform/md5.h"
#include "sim/sim_uvc.h"
#include "testsupport/wait.h"
#include "update/download_list.h"
#include "update/vnupdate.h"

namespace lumavist::closing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t ThreadCount() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Waits (bounded) for the thread count to settle at `expected`: threads that were joined
// may take a moment to leave /proc.
bool ThreadsBackTo(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ThreadCount() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A save that lasts until `done` holds (bounded), so the test, not the machine's speed,
// decides what is still in progress when the program ends.
class SlowSave final : public capture::SaveJob {
 public:
  SlowSave(std::atomic<int>& started, std::atomic<int>& finished, std::function<bool()> done)
      : started_(started), finished_(finished), done_(std::move(done)) {}
  void Run() override {
    ++started_;
    if (done_) testsupport::WaitUntil(done_);
    ++finished_;
  }

 private:
  std::atomic<int>& started_;
  std::atomic<int>& finished_;
  std::function<bool()> done_;
};

class Shutdown : public ravek::testing::EngineTest {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("closing_shutdown_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    ::setenv("VONDRA_HKCU_DIR", (root_ / "registry").c_str(), 1);
    // A sanitizer may start a helper thread of its own with the first thread: let it.
    std::thread([] {}).join();
    baseline_ = ThreadCount();
    EngineTest::SetUp();
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    context_.edition.switches.ascom = true;  // no edition files to write
    context_.settings.naming.prefix = "run";
    context_.settings.naming.fileNameFormat = 3;
    context_.settings.imageExtension = "png";
    context_.settings.fileTypes = {{"png", "", "", 1}, {"fit", "", "", 0}, {"", "", "", 1}, {"tif", "", "", 0}};
  }
  void TearDown() override {
    ravek::sim::DetachAll();
    EngineTest::TearDown();
    ::unsetenv("VONDRA_HKCU_DIR");
    fs::remove_all(root_);
  }

  // Runs the steps on a thread of its own so a hang fails the test instead of blocking it.
  bool ExitWithin(std::chrono::seconds limit, bool& ran) {
    AppExitSteps steps(context_, root_ / "tmp");
    auto done = std::async(std::launch::async, [&] { return RunAppExit(context_, steps); });
    if (done.wait_for(limit) != std::future_status::ready) return false;
    ran = done.get();
    return true;
  }

  fs::path root_;
  std::size_t baseline_ = 0;
  AppContext context_;
};

TEST_F(Shutdown, WorkInFlightEndsAndEveryThreadIsJoined) {
  // A camera streaming.
  ravek::sim::SimUvcConfig camera;
  camera.sizes = {{64, 48}};
  camera.fps = 100;
  RavekCapture* capture = ravek::testing::OpenSimCamera(frame_, view_, camera);
  ASSERT_NE(nullptr, capture);
  ASSERT_EQ(S_OK, ravek_start(capture, 4, 3, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 3; }));

  // An update download the server holds half-way.
  testing_http::LoopbackHttpServer server;
  const std::string setup(400'000, 'x');
  const std::string md5 = platform::Md5Hex(
      platform::Md5Of({reinterpret_cast<const std::uint8_t*>(setup.data()), setup.size()}));
  testing_http::Route manifest;
  manifest.body = "<?xml version=\"1.0\"?>\n<version ver=\"9.0.0\" md5=\"" + md5 + "\" setup=\"s.run\"></version>";
  server.set("/m.xml", manifest);
  testing_http::Route held;
  held.body = setup;
  held.hold_after = 32 * 1024;
  server.set("/s.run", held);
  update::UpdateEnvironment env;
  env.app_data_folder = root_ / "data";
  env.documents_folder = root_ / "docs";
  update::vnupdate_component().set_environment(env);
  update::vnupdate_init("Lumavist", "1.0.0");
  update::vnupdate_update(server.url("/m.xml").c_str());
  ASSERT_TRUE(server.wait_for_requests("/s.run", 1));

  // A download-list entry still downloading.
  auto& manager = update::DownloadManagerInstance();
  manager = core::ostrel_make<update::DownloadManager>();
  update::DownloadEntry download;
  download.info.key = 1;
  download.info.url = server.url("/s.run");
  download.info.path = root_ / "part.bin";
  download.file = std::fopen(download.info.path.c_str(), "wb");
  manager->add(std::move(download));

  // A save worker in the middle of a slow job, another job queued behind it.
  std::atomic<int> started{0}, finished{0};
  capture::SaveQueue& saves = context_.capture.saveQueue;
  saves.AddWorker(std::thread([&saves] {
    while (auto job = saves.WaitPop()) (*job)->Run();
  }));
  // The first lasts until the end of the program stops the queue.
  ASSERT_TRUE(saves.Push(std::make_unique<SlowSave>(started, finished, [&saves] { return !saves.Running(); })));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return started > 0; })) << "the save worker took no job";
  ASSERT_TRUE(saves.Push(std::make_unique<SlowSave>(started, finished, nullptr)));

  // The private temporary folder with something in it.
  fs::create_directories(root_ / "tmp");
  fs::permissions(root_ / "tmp", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(root_ / "tmp" / "left.bin") << "x";

  EXPECT_GT(ThreadCount(), baseline_ + 3);
  bool ran = false;
  ASSERT_TRUE(ExitWithin(20s, ran)) << "shutdown hangs";
  EXPECT_TRUE(ran);

  EXPECT_EQ(finished.load(), 1);  // the job in progress finished, the queued one was dropped
  EXPECT_EQ(started.load(), 1);
  EXPECT_FALSE(saves.Running());
  EXPECT_FALSE(update::DownloadManagerInstance());
  EXPECT_FALSE(fs::exists(root_ / "part.bin"));
  EXPECT_FALSE(fs::exists(root_ / "data" / "vnupdate" / "Lumavist" / "s.run"));
  EXPECT_FALSE(fs::exists(root_ / "tmp"));
  EXPECT_EQ(nullptr, context_.mainFrame);
  server.release();
  // The engine's, the update check's, the download reactor's and the save worker's
  // threads are all gone; only the test's own server and message helpers remain.
  EXPECT_TRUE(ThreadsBackTo(baseline_ + 1)) << ThreadCount() << " threads, " << baseline_ << " before";

  // The profile holds the shell's settings.
  const settings::Profile& p = *context_.profile;
  EXPECT_EQ(p.GetString("titleext", "title"), "run");
  EXPECT_EQ(p.GetString("titleext", "ext"), "png");
  EXPECT_EQ(p.GetString("titleext", "raw", "none"), "none");
  EXPECT_EQ(p.GetInt("Auto", "filenameFormat", -1), 3);
  EXPECT_EQ(p.GetInt("filefmt", "png", -1), 1);
  EXPECT_EQ(p.GetInt("filefmt", "fit", -1), 0);
  EXPECT_EQ(p.GetInt("filefmt", "tif", -1), -1);  // past the table's first empty entry

  // However else the program ends afterwards (a signal, a second exit), nothing is
  // written again.
  context_.settings.naming.prefix = "changed";
  ASSERT_TRUE(ExitWithin(20s, ran));
  EXPECT_FALSE(ran);
  EXPECT_EQ(p.GetString("titleext", "title"), "run");
}

}  // namespace
}  // namespace lumavist::closing
