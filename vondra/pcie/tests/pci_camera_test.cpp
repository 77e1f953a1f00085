// A camera behind a simulated PCIe frame grabber end to end: the camera object streams the
// board's frames through its pull delivery, its controls land in the camera's registers,
// a board that stalls or vanishes ends the stream with its events, and the board stays one
// camera object's from open to close. The boards run on a clock the test moves: a frame
// comes when the test lets the board's time reach it, so what a case counts does not depend
// on when a host thread gets its turn on a busy machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "api/library.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "pcie/pci_impl.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "sim/sim_pcie_board.h"
#include "testsupport/wait.h"
#include "vondra/options.h"

namespace vondra::pcie {
namespace {

using sim::SimPciBoard;
using sim::SimPciDriver;
using sim::SimPciOptions;

struct Events {
  std::mutex m;
  std::vector<unsigned> codes;
  static void Event(unsigned code, void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> g(e->m);
    e->codes.push_back(code);
  }
  int Count(unsigned code) {
    std::lock_guard<std::mutex> g(m);
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
};

// The boards' time, moved by the test only. It stands at 0 until the test moves it, so a
// stream started before that starts at 0: frame k is due k frame periods later.
class BoardTime {
 public:
  explicit BoardTime(unsigned fps) : fps_(fps) {}
  platform::Clock* Clock() { return &clock_; }
  // Time runs on until frame `frame` (counted from the stream's first, 0) is due: `frame` + 1
  // frames in all have come since the start.
  void To(std::uint64_t frame) {
    const std::uint64_t periodNs = fps_ ? 1000000000ull / fps_ : 0;
    const std::uint64_t due = (frame * periodNs + 999999) / 1000000;
    if (due > clock_.TickCount64()) clock_.Advance(due - clock_.TickCount64());
  }
  void AdvanceMs(std::uint64_t ms) { clock_.Advance(ms); }

 private:
  const unsigned fps_;
  platform::VirtualClock clock_;
};

class PciCameraTest : public ::testing::Test {
 protected:
  void Make(const SimPciOptions& options) {
    time_ = std::make_unique<BoardTime>(options.fps);
    driver_ = std::make_shared<SimPciDriver>(1, options, time_->Clock());
    manager_ = std::make_unique<PciManager>(driver_, HotPlugCallable{}, std::chrono::milliseconds(10));
    id_ = "|" + PciParsePath(driver_->Boards()[0]);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return manager_->Find(id_) != nullptr; }));
  }
  void TearDown() override {
    for (BaseImpl* c : cams_) c->close();
    manager_.reset();
  }
  BaseImpl* Open() {
    BaseImpl* c = OpenPciCamera(*manager_, platform::Utf8ToUtf16(id_).c_str(), u"", ProcessLibrary());
    if (c) cams_.push_back(c);
    return c;
  }
  void Close(BaseImpl* c) {
    c->close();
    cams_.erase(std::find(cams_.begin(), cams_.end(), c));
  }
  HRESULT StartPull(BaseImpl* c) {
    return c->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Events::Event, nullptr, &events_, nullptr,
                    0);
  }
  SimPciBoard& Board() { return driver_->Board(0); }
  bool BoardFree() {
    PciBase& b = *manager_->Find(id_)->board;
    if (!b.available.try_acquire()) return false;
    b.available.release();
    return true;
  }

  // Lets the board hand out up to `total` frames, never more than `burst` at once and only once
  // the host has taken every frame let out before: a host that keeps up, however late its
  // thread runs.
  void KeepUp(std::uint64_t burst, std::uint64_t total = ~0ull) {
    if (Board().Delivered() < letOut_ || letOut_ >= total) return;
    letOut_ = std::min(letOut_ + burst, total);
    time_->To(letOut_ - 1);
  }

  std::unique_ptr<BoardTime> time_;  // outlives the driver, whose boards read it
  std::uint64_t letOut_ = 1;          // frames due so far (the first is due at the start)
  std::shared_ptr<SimPciDriver> driver_;
  std::unique_ptr<PciManager> manager_;
  std::string id_;
  std::vector<BaseImpl*> cams_;
  Events events_;
};

TEST_F(PciCameraTest, StreamsTheBoardsFramesInOrderWithNoneLost) {
  SimPciOptions o;
  o.fps = 30;
  Make(o);
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  auto* device = dynamic_cast<PciImpl*>(cam);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_RAW, 1), S_OK);
  ASSERT_EQ(StartPull(cam), S_OK);
  std::vector<std::uint8_t> image(320 * 240);
  VondraFrameInfo info{};
  int pulled = 0, wrong = 0, backwards = 0;
  int last = -1;
  const bool enough = testsupport::WaitUntil([&] {
    KeepUp(4);  // a few frames wait in the ring now and then
    if (cam->pull_image_wait(200, image.data(), 8, 0, &info) != S_OK) return false;
    EXPECT_EQ(info.v4.width, 320u);
    EXPECT_EQ(info.v4.height, 240u);
    // The board's pattern: x + y + frame number, in 8 bits.
    const std::uint8_t frame = image[0];
    for (std::uint32_t y = 0; y < 240; ++y)
      for (std::uint32_t x = 0; x < 320; ++x)
        if (image[y * 320 + x] != static_cast<std::uint8_t>(x + y + frame)) ++wrong;
    if (last >= 0 && static_cast<std::uint8_t>(frame - last) >= 128) ++backwards;
    last = frame;
    return ++pulled >= 20;
  });
  ASSERT_TRUE(enough) << pulled << " pulled, " << Board().Delivered() << " frames handed out";
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(backwards, 0);
  // A flush empties the board's ring and runs the camera's Flush command.
  EXPECT_EQ(device->Flush(), S_OK);
  EXPECT_EQ(Board().Flushes(), 1u);
  cam->stop();
  // Every frame the board handed out reached the camera object or was counted as dropped (a test
  // that pulls late leaves no front buffer free), and the ring never overran.
  EXPECT_GE(Board().Delivered(), 20u);
  EXPECT_EQ(device->FrameCount() + device->MissedCount(), Board().Delivered());
  EXPECT_GE(device->FrameCount(), 20u);
  EXPECT_EQ(Board().Overruns(), 0u);
  // The link mode (tap geometry and configuration of the description, 8 bits) and the
  // board's start and stop commands.
  const std::array<std::uint8_t, 12> mode = {4, 2, 8, 1, 2, 3, 4, 0, 0, 0, 0, 0};
  EXPECT_EQ(Board().ModeBody(), mode);
  EXPECT_EQ(Board().Commands(), (std::vector<std::uint8_t>{14, 12}));
  EXPECT_FALSE(Board().Streaming());
}

TEST_F(PciCameraTest, ControlsReachTheCamerasRegisters) {
  Make({});
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  auto* device = dynamic_cast<PciImpl*>(cam);
  ASSERT_NE(device, nullptr);
  char sn[32] = {};
  EXPECT_EQ(cam->get_SerialNumber(sn), S_OK);
  EXPECT_STREQ(sn, "PX0001");
  // The camera object sends exposure and gain to a streaming device.
  ASSERT_EQ(StartPull(cam), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(VONDRA_EVENT_IMAGE) >= 1; }));
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_PRECISE_FRAMERATE, 100), S_OK);  // within 1..200
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Board().Reg32(SimPciBoard::kFrameRate) == 100u; }));
  EXPECT_EQ(cam->put_ExpoTime(5000), S_OK);
  std::uint32_t expo = 0;  // 5000 as the camera object rounds it
  EXPECT_EQ(cam->get_ExpoTime(&expo), S_OK);
  EXPECT_NE(expo, 2000u);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Board().Reg32(SimPciBoard::kExposure) == expo; }))
      << expo << " " << Board().Reg32(SimPciBoard::kExposure);
  EXPECT_EQ(cam->put_ExpoAGain(200), S_OK);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Board().Reg16(SimPciBoard::kGain) == 200u; }));
  struct Case {
    unsigned option;
    int value;
    std::uint32_t reg;
    bool wide;
    std::uint32_t held;
  };
  const Case cases[] = {
      {VONDRA_OPTION_TECTARGET, -150, SimPciBoard::kTecTarget, true, static_cast<std::uint32_t>(-150)},
      {VONDRA_OPTION_TEC, 1, SimPciBoard::kTecEnable, true, 1},
      {VONDRA_OPTION_FAN, 2, SimPciBoard::kFan, false, 2},
  };
  for (const Case& c : cases) {
    const HRESULT hr = cam->putAccessoryOption(c.option, c.value);
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << c.option << ": 0x" << hr;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return (c.wide ? Board().Reg32(c.reg) : Board().Reg16(c.reg)) == c.held; }, std::chrono::seconds(2)))
        << std::hex << c.option;
  }
  cam->stop();
  // The device operations themselves, each one feature write.
  EXPECT_EQ(device->SetBlackLevel(0x10020), S_OK);  // the low 16 bits
  EXPECT_EQ(Board().Reg16(SimPciBoard::kBlackLevel), 0x20u);
  device->TriggerModeFlag() = 2;
  device->KeepSoftwareTriggerAlways(true);
  device->SetTriggerMode(0);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kTriggerMode), 1u);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kSoftwareTriggerAlways), 1u);
  EXPECT_EQ(device->SoftwareTrigger(3), S_OK);
  EXPECT_EQ(Board().Reg16(SimPciBoard::kBurstCounter), 3u);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kSoftwareTrigger), 1u);
  EXPECT_EQ(device->SetConversionGain(1), E_NOTIMPL);  // no ConversionGain in the description
  EXPECT_EQ(device->TLWriteEnum("PixelFormat", "mono16"), E_INVALIDARG);  // entry names match exactly
  EXPECT_EQ(device->TLWriteEnum("PixelFormat", "Mono16"), S_OK);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kPixelFormat), SimPciBoard::kMono16);
  int out = 0;
  EXPECT_EQ(device->IoControl(0, 23, 0, &out), E_INVALIDARG);
  EXPECT_EQ(device->IoControl(1, 13, 0, &out), E_NOTIMPL);  // no TriggerSource
  // Temperature reads back; the no-sensor value is refused.
  std::int16_t t = 0;
  EXPECT_EQ(cam->get_Temperature(&t), S_OK);
  EXPECT_EQ(t, 235);
  Board().SetReg16(SimPciBoard::kTemperature, static_cast<std::uint16_t>(-2732));
  t = 99;
  EXPECT_EQ(device->GetSensorTemperature(&t), E_FAIL);
  EXPECT_EQ(t, 99);
  // A region goes to the camera as offsets and size (rows counted from the sensor's
  // bottom, as the library's images are stored).
  ASSERT_EQ(cam->put_Roi(16, 8, 64, 32), S_OK);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kWidth), 64u);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kHeight), 32u);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kOffsetX), 16u);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kOffsetY), 240u - 8u - 32u);
  // After the close every feature write is refused.
  device->Close();
  const std::uint32_t exposure = Board().Reg32(SimPciBoard::kExposure);
  EXPECT_EQ(device->SetExpoTime(exposure + 100), E_UNEXPECTED);
  EXPECT_EQ(Board().Reg32(SimPciBoard::kExposure), exposure);
  EXPECT_TRUE(BoardFree());
}

TEST_F(PciCameraTest, ABoardThatVanishesMidStreamEndsTheStreamWithTheGoneEvent) {
  SimPciOptions o;
  o.fps = 100;
  o.goneAfter = 15;
  Make(o);
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(StartPull(cam), S_OK);
  // Fourteen frames come at once and wait in the ring (16 slots) for the host, whose pictures
  // reach the camera object.
  time_->To(13);
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return Board().Delivered() == 14 && events_.Count(VONDRA_EVENT_IMAGE) >= 1; }))
      << Board().Delivered() << " frames fetched, " << events_.Count(VONDRA_EVENT_IMAGE) << " image events";
  EXPECT_EQ(events_.Count(VONDRA_EVENT_DISCONNECTED), 0);
  // The fifteenth is the board's last.
  time_->To(14);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(VONDRA_EVENT_DISCONNECTED) >= 1; }))
      << Board().Delivered() << " frames fetched";
  // The board went away after its 15th frame, every one fetched.
  EXPECT_EQ(Board().Delivered(), 15u);
  EXPECT_EQ(Board().Overruns(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cam->stop();
  EXPECT_EQ(events_.Count(VONDRA_EVENT_DISCONNECTED), 1);
  Close(cam);
  EXPECT_TRUE(BoardFree());
}

// The driver layer throws on the stream's thread: the stream ends with the error event
// once, the process goes on and the camera stops and closes as usual.
TEST_F(PciCameraTest, ABoardWhoseReadThrowsEndsTheStreamWithTheErrorEvent) {
  SimPciOptions o;
  o.fps = 100;
  o.throwAfter = 5;
  Make(o);
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(StartPull(cam), S_OK);
  time_->To(4);  // the fifth frame's read is the last that returns
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(VONDRA_EVENT_ERROR) >= 1; }));
  EXPECT_EQ(events_.Count(VONDRA_EVENT_ERROR), 1);
  cam->stop();
  Close(cam);
  EXPECT_TRUE(BoardFree());
}

TEST_F(PciCameraTest, ABoardThatStopsDeliveringGivesTheTimeOutOnce) {
  SimPciOptions o;
  o.fps = 100;
  o.stallAfter = 5;
  o.readTimeoutMs = 100;
  Make(o);
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(StartPull(cam), S_OK);
  time_->To(4);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Board().Delivered() == 5; }));
  EXPECT_EQ(events_.Count(VONDRA_EVENT_NOFRAMETIMEOUT), 0);
  // The board's time runs on in small steps until its reads have timed out four times.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    if (Board().TimeOuts() >= 4) return true;
    time_->AdvanceMs(10);
    return false;
  })) << Board().TimeOuts() << " time-outs";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(VONDRA_EVENT_NOFRAMETIMEOUT) >= 1; }));
  cam->stop();  // ends the read that waits for a frame (the board's time stands still)
  EXPECT_EQ(events_.Count(VONDRA_EVENT_NOFRAMETIMEOUT), 1);
  EXPECT_EQ(Board().Commands().back(), kCmdStreamStop);
}

TEST_F(PciCameraTest, AStreamFileThatCannotBeOpenedFailsTheStart) {
  SimPciOptions o;
  o.noStream = true;
  Make(o);
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(StartPull(cam), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  cam->stop();
  // The board was told to start and, at the engine's end, to stop; no frame was read.
  EXPECT_EQ(Board().Commands(), (std::vector<std::uint8_t>{14, 12}));
  EXPECT_EQ(Board().Delivered(), 0u);
}

TEST_F(PciCameraTest, AReadThatClaimsMoreThanTheBufferIsNoFrame) {
  SimPciOptions o;
  o.fps = 100;
  o.overlong = true;
  Make(o);
  BaseImpl* cam = Open();
  ASSERT_NE(cam, nullptr);
  auto* device = dynamic_cast<PciImpl*>(cam);
  ASSERT_EQ(StartPull(cam), S_OK);
  time_->To(9);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Board().Delivered() >= 10; }));
  cam->stop();
  EXPECT_EQ(device->FrameCount(), 0u);
  EXPECT_EQ(events_.Count(VONDRA_EVENT_IMAGE), 0);
}

// With no free front buffer the engine still takes each frame off the board, so the board's
// ring does not overrun; the frames it could not hand on are counted.
TEST_F(PciCameraTest, FramesWithoutAFreeFrontBufferAreTakenOffTheBoardAndCounted) {
  SimPciOptions o;
  o.fps = 200;
  Make(o);
  const std::shared_ptr<PciCam> cam = manager_->Find(id_);
  Library& library = ProcessLibrary();
  Implcfg store(cam->model->name, u"",
                ImplcfgDefaults::FromLibrary(library.Config(), library.TraceWord(), library.ApplicationName()));
  PciImpl device(cam, cam->model, &store, library.Config());
  int released = 0;
  device.SetFrameHooks([](FrontBuffer*) -> FrontBuffer* { return nullptr; }, [&](FrontBuffer*, bool) { ++released; });
  ASSERT_EQ(device.Open(nullptr), S_OK);
  ASSERT_GE(device.Stream(nullptr, 1), 0);
  // Ten frames at a time wait in the ring (16 slots) until the engine has taken them all.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    KeepUp(10, 40);
    return device.MissedCount() >= 40;
  })) << Board().Delivered() << " frames taken off the board, " << device.MissedCount() << " counted";
  device.StopCamera();
  EXPECT_EQ(device.MissedCount(), Board().Delivered());
  EXPECT_EQ(device.FrameCount(), 0u);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(Board().Overruns(), 0u);
  device.Close();
  EXPECT_TRUE(BoardFree());
}

TEST_F(PciCameraTest, TheBoardIsOneCameraObjectsFromOpenToClose) {
  Make({});
  BaseImpl* first = Open();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(BoardFree());
  const auto before = std::chrono::steady_clock::now();
  BaseImpl* second = Open();
  ASSERT_NE(second, nullptr);  // the object exists; its open failed and stays recorded
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2900));
  EXPECT_EQ(StartPull(second), E_DEVICEBUSY);
  Close(second);
  EXPECT_FALSE(BoardFree()) << "the busy object's close leaves the first one's board alone";
  // While held, the board is not polled: the camera stays even when it stops answering.
  const std::uint64_t reads = Board().Reads();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(Board().Reads(), reads);
  Close(first);
  EXPECT_TRUE(BoardFree());
}

std::size_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

TEST_F(PciCameraTest, OpenAndClose500TimesLeavesNothingBehind) {
  Make({});
  const auto cycle = [&] {
    BaseImpl* cam = Open();
    ASSERT_NE(cam, nullptr);
    Close(cam);
  };
  for (int i = 0; i < 20; ++i) cycle();  // settle allocator pools and first-use state
  const std::size_t before = ResidentKiB();
  for (int i = 0; i < 500; ++i) cycle();
  const std::size_t after = ResidentKiB();
#ifndef SUITE_TESTS_UNDER_SANITIZER
  // Sanitized builds hold freed blocks in quarantine (their leak checker covers this case).
  EXPECT_LT(after, before + 4096) << before << " KiB before, " << after << " KiB after";
#else
  static_cast<void>(after);
#endif
  EXPECT_TRUE(BoardFree());
  EXPECT_EQ(manager_->Find(id_).use_count(), 2);  // the manager's and this one
}

TEST(PciRing, FramesTheHostDoesNotFetchInTimeOverrunTheRingAndAreCounted) {
  SimPciOptions o;
  o.fps = 200;
  o.ringSlots = 4;
  BoardTime time(o.fps);
  SimPciDriver driver(1, o, time.Clock());
  HRESULT error = S_OK;
  auto registers = driver.Open(driver.Boards()[0] + kRegisterFile, &error);
  auto stream = driver.Open(driver.Boards()[0] + kStreamFile, &error);
  ASSERT_TRUE(registers && stream);
  static constexpr std::uint8_t kBody[12] = {};
  const std::vector<std::uint8_t> start = BoardFrame(kCmdStreamStart, kBody);
  ASSERT_EQ(registers->Write(start.data(), 28, kCommandWindow), 28);
  std::vector<std::uint8_t> frame(320 * 240);
  ASSERT_EQ(stream->Read(frame.data(), static_cast<std::uint32_t>(frame.size()), 0), 320 * 240);
  EXPECT_EQ(frame[0], 0);
  // Frames 1 to 20 come while the host does not read: the ring keeps the last four.
  time.To(20);
  ASSERT_EQ(stream->Read(frame.data(), static_cast<std::uint32_t>(frame.size()), 0), 320 * 240);
  EXPECT_EQ(driver.Board(0).Overruns(), 16u);
  EXPECT_EQ(frame[0], 17) << "the oldest frame still in the ring comes next";
  // A short buffer takes the frame's first bytes.
  EXPECT_EQ(stream->Read(frame.data(), 100, 0), 100);
  // Cancel ends a read waiting for a frame at once, and every later one.
  stream->Cancel();
  EXPECT_EQ(stream->Read(frame.data(), 100, 0), HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED));
}

}  // namespace
}  // namespace vondra::pcie
