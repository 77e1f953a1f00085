// The command channel and discovery against a simulated camera on loopback: real sockets,
// the real manager thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gige/gige_adapters.h"
#include "gige/gige_manager.h"
#include "gige/gige_stream.h"
#include "sim/sim_gige_camera.h"
#include "vondra/vondra.h"

namespace vondra::gige {
namespace {

using namespace std::chrono_literals;

std::vector<GigeAdapter> PseudoAdapter(const sim::SimGigeCamera& cam, std::uint32_t ifindex = 7) {
  GigeAdapter a;
  a.local = cam.AdapterAddress();
  a.mac = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(ifindex)};
  a.ifindex = ifindex;
  a.mtu = cam.AdapterMtu();
  a.speed = 1000;
  a.description = "loopback pseudo adapter";
  a.broadcast = cam.Address();
  return {a};
}

template <class F>
bool WaitFor(F&& done, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Fixture {
  explicit Fixture(sim::SimGigeOptions o = {}, ChannelSettings settings = {}) : camera(o) {
    manager = std::make_unique<GMngr>([this] { return PseudoAdapter(camera); }, settings, [this] { ++hotPlugs; });
  }
  std::shared_ptr<GCam> Discovered() {
    std::shared_ptr<GCam> cam;
    WaitFor([&] { return (cam = manager->Find("~" + camera.Record().sid)) != nullptr; });
    return cam;
  }
  sim::SimGigeCamera camera;
  std::atomic<int> hotPlugs{0};
  std::unique_ptr<GMngr> manager;
};

TEST(GigeChannel, DiscoveryListsTheCameraWithItsIdForms) {
  Fixture f;
  ASSERT_TRUE(f.camera.Running());
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  EXPECT_GE(f.hotPlugs.load(), 1);
  EXPECT_EQ(f.manager->Find("sn:GS0001"), cam);
  EXPECT_EQ(f.manager->Find("ip:" + cam->Record().ip), cam);
  EXPECT_EQ(f.manager->Find("mac:GS0001"), cam);
  EXPECT_EQ(f.manager->Find("sn:nothing"), nullptr);
  std::vector<DeviceEntry> list;
  f.manager->EnumCameras(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(std::u16string(list[0].id), u"~GS0001");
  EXPECT_EQ(std::u16string(list[0].displayname), u"GigE-Simulated-Camera");
  EXPECT_NE(list[0].model, nullptr);
  EXPECT_EQ(cam->DataSize(), 1408u);
}

TEST(GigeChannel, OpenPutGetAndBusyRules) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  EXPECT_NE(cam->Session(), 0);
  EXPECT_EQ(f.camera.Session(), cam->Session());
  EXPECT_EQ(cam->open(nullptr, nullptr), E_DEVICEBUSY);  // a second open keeps the first session
  auto put = MakeGCmd(code::kExpoTime);
  put->value[0] = 12345;
  EXPECT_EQ(cam->put(put, true), 0);
  EXPECT_EQ(f.camera.Param(code::kExpoTime), 12345u);
  std::vector<std::uint8_t> out;
  const std::uint32_t v[4] = {};
  EXPECT_EQ(cam->get(code::kExpoTime, v, out, 4), 0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(Get32(out.data()), 12345u);
  // An unknown code answers 'r' with its status, returned unchanged.
  EXPECT_EQ(cam->get(0x7777, v, out, 4), E_NOTIMPL);
  cam->close();
  EXPECT_EQ(cam->Session(), 0);
  EXPECT_TRUE(WaitFor([&] { return f.camera.Session() == 0; }));
  cam->close();  // closing a closed camera does nothing
}

TEST(GigeChannel, BusyCameraRefusesTheOpenOnce) {
  sim::SimGigeOptions o;
  o.busy = true;
  Fixture f(o);
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  EXPECT_EQ(cam->open(nullptr, nullptr), E_DEVICEBUSY);
  EXPECT_EQ(cam->Session(), 0);
  EXPECT_EQ(f.camera.CountPara(code::kOpen), 1u);  // not sent again
}

TEST(GigeChannel, SilentCameraTimesOutAfterFourSends) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  f.camera.SetMuted(true);
  const std::size_t before = f.camera.CountPara(code::kExpoTime);
  auto quick = MakeGCmd(code::kExpoTime);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(cam->put(quick, false), 0);  // returns at once
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10ms);
  auto waited = MakeGCmd(code::kExpoGain);
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(cam->put(waited, true), RPC_E_TIMEOUT);
  const auto took = std::chrono::steady_clock::now() - t1;
  EXPECT_GE(took, 70ms);
  EXPECT_LT(took, 400ms);
  std::this_thread::sleep_for(100ms);
  (void)before;
  EXPECT_EQ(f.camera.CountPara(code::kExpoGain), 0u);  // muted: the camera logged nothing
  f.camera.SetMuted(false);
  std::this_thread::sleep_for(50ms);
}

TEST(GigeChannel, SupersedingPutsLeaveOnlyTheNewest) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  f.camera.SetMuted(true);
  auto blocker = MakeGCmd(code::kPause);  // stays in flight while muted
  cam->put(blocker, false);
  std::this_thread::sleep_for(5ms);
  for (std::uint32_t v : {1u, 2u, 3u}) {
    auto c = MakeGCmd(code::kExpoTime);
    c->value[0] = v;
    cam->put(c, false);
  }
  f.camera.SetMuted(false);
  ASSERT_TRUE(WaitFor([&] { return f.camera.Param(code::kExpoTime) == 3; }));
  std::this_thread::sleep_for(100ms);
  std::size_t sent = 0;
  for (const auto& r : f.camera.Requests())
    if (r.para == code::kExpoTime) {
      ++sent;
      EXPECT_EQ(r.value[0], 3u);
    }
  EXPECT_GE(sent, 1u);
}

TEST(GigeChannel, EventsAreAcknowledgedAndRaisedOnceNotificationsStored) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  std::mutex lock;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> events;
  ASSERT_EQ(cam->open(nullptr,
                      [&](std::uint32_t c, std::uint32_t n, const std::uint8_t* d) {
                        std::lock_guard<std::mutex> g(lock);
                        events.push_back({c, std::vector<std::uint8_t>(d, d + n)});
                      }),
            0);
  f.camera.SendEvent(0x1234, {1, 2, 3});
  f.camera.SendEvent(0x1234, {1, 2, 3}, true);  // the same sequence again
  ASSERT_TRUE(WaitFor([&] { return f.camera.EventAcks() >= 2; }));
  f.camera.SendNotify(4131, 250);
  std::uint32_t temp = 0;
  ASSERT_TRUE(WaitFor([&] { return cam->Notified(4131, temp); }));
  EXPECT_EQ(temp, 250u);
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 0x1234u);
  EXPECT_EQ(events[0].second, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(GigeChannel, BlockWritesSplitAndSessionIdsSkipZero) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  std::vector<std::uint8_t> data(2500, 0x5A);
  EXPECT_EQ(cam->putBlock(code::kEepromWrite, data.data(), data.size()), 0);
  EXPECT_EQ(cam->putBlock(code::kEnumWrite, data.data(), data.size()), 0);
  ASSERT_TRUE(WaitFor([&] { return f.camera.CountPara(code::kEepromWrite) == 3 && f.camera.CountPara(code::kEnumWrite) == 1; }));
  std::vector<std::uint32_t> indices, counts;
  for (const auto& r : f.camera.Requests()) {
    if (r.para == code::kEepromWrite) {
      indices.push_back(r.value[0]);
      counts.push_back(r.value[1]);
      EXPECT_EQ(r.bytes, kDataPacketBytes);
    }
    if (r.para == code::kEnumWrite) {
      EXPECT_EQ(r.bytes, kDataPacketBytes);
    }
  }
  EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{3, 3, 3}));
  for (int i = 0; i < 300; ++i) EXPECT_NE(f.manager->newSession(), 0);
}

TEST(GigeChannel, NeverOpenedSilentCameraVanishesOpenOneStays) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  cam.reset();
  f.camera.SetGone(true);
  EXPECT_TRUE(WaitFor([&] { return f.manager->CameraCount() == 0; }, 5000ms));
  f.camera.SetGone(false);
  cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  f.camera.SetGone(true);
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(f.manager->CameraCount(), 1u);
  f.camera.SetGone(false);
}

// A camera that takes a new name answers discovery with it: the manager renames it in
// place, tells the host, and finds it by the new name.
TEST(GigeChannel, RenamedCameraIsRefreshed) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  const int before = f.hotPlugs.load();
  const char name[] = "bench-left";
  ASSERT_EQ(cam->putBlock(code::kName, reinterpret_cast<const std::uint8_t*>(name), sizeof name - 1, 40), 0);
  ASSERT_TRUE(WaitFor([&] { return f.manager->Find("name:bench-left") == cam; }));
  // The host is told after the rename, outside the manager's mutex: a check between the two
  // would find the old count.
  ASSERT_TRUE(WaitFor([&] { return f.hotPlugs.load() > before; })) << "the host was not told of the new name";
  std::vector<DeviceEntry> list;
  f.manager->EnumCameras(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(std::u16string(list[0].displayname), u"bench-left");
  // Later replies with the same name change nothing.
  const int after = f.hotPlugs.load();
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(f.hotPlugs.load(), after);
}

// Another component of the host posts the "every camera gone" semaphore: the open camera
// gets event 0x81 once, however often it is posted.
TEST(GigeChannel, AllGoneSemaphoreReportsTheOpenCameraOnce) {
  sim::SimGigeCamera camera{sim::SimGigeOptions{}};
  ChannelSettings settings;
  settings.allGoneName = "/vondra-gige-test-" + std::to_string(::getpid());
  GMngr manager([&] { return PseudoAdapter(camera); }, settings, [] {});
  std::shared_ptr<GCam> cam;
  ASSERT_TRUE(WaitFor([&] { return (cam = manager.Find("~GS0001")) != nullptr; }));
  std::atomic<int> gone{0};
  ASSERT_EQ(cam->open(nullptr, [&](std::uint32_t c, std::uint32_t, const std::uint8_t*) { gone += c == 0x81; }), 0);
  sem_t* signal = ::sem_open(settings.allGoneName.c_str(), 0);
  ASSERT_NE(signal, SEM_FAILED);
  ::sem_post(signal);
  EXPECT_TRUE(WaitFor([&] { return gone.load() == 1; }));
  ::sem_post(signal);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(gone.load(), 1);
  ::sem_close(signal);
  ::sem_unlink(settings.allGoneName.c_str());
  cam->close();
}

// Adapters that come and go while the manager runs: a new one is scanned and its camera
// found; a vanished one loses its socket, its camera times out, and the record goes.
TEST(GigeAdapters, AddressChangesAddAndDropAdapters) {
  sim::SimGigeCamera camera{sim::SimGigeOptions{}};
  std::mutex lock;
  std::vector<GigeAdapter> present;
  GMngr manager(
      [&] {
        std::lock_guard<std::mutex> g(lock);
        return present;
      },
      ChannelSettings{}, [] {});
  EXPECT_EQ(manager.AdapterCount(), 0u);
  {
    std::lock_guard<std::mutex> g(lock);
    present = PseudoAdapter(camera);
  }
  manager.NotifyAddressChange();
  ASSERT_TRUE(WaitFor([&] { return manager.Find("~GS0001") != nullptr; }));
  EXPECT_EQ(manager.AdapterCount(), 1u);
  {
    std::lock_guard<std::mutex> g(lock);
    present.clear();
  }
  manager.NotifyAddressChange();
  EXPECT_TRUE(WaitFor([&] { return manager.CameraCount() == 0 && manager.AdapterCount() == 0; }, 5000ms));
  // Back again: found again without a restart.
  {
    std::lock_guard<std::mutex> g(lock);
    present = PseudoAdapter(camera);
  }
  manager.NotifyAddressChange();
  EXPECT_TRUE(WaitFor([&] { return manager.Find("~GS0001") != nullptr; }));
}

TEST(GigeChannel, QueryByName) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  char small[4];
  EXPECT_EQ(cam->QueryByName("hostip", sizeof small, small), E_LENGTHMISMATCH);
  char ip[32];
  EXPECT_EQ(cam->QueryByName("hostip", sizeof ip, ip), static_cast<HRESULT>(cam->Adapter().IpText().size() + 1));
  EXPECT_EQ(std::string(ip), cam->Adapter().IpText());
  EXPECT_EQ(cam->QueryByName("gvsplost", 4, ip), E_UNEXPECTED);
  EXPECT_EQ(cam->QueryByName("other", 4, ip), E_INVALIDARG);
}

TEST(GigeAdapters, OnlyPhysicalEthernetAdaptersThatAreUpAreUsed) {
  AdapterFacts good;
  good.up = good.hasIpv4 = good.physical = true;
  good.arpType = 1;
  good.mtu = 1500;
  good.macBytes = 6;
  struct Case {
    const char* what;
    void (*change)(AdapterFacts&);
    bool wifi;
    bool usable;
  };
  const Case cases[] = {
      {"ethernet", [](AdapterFacts&) {}, false, true},
      {"MTU 1,400", [](AdapterFacts& f) { f.mtu = 1400; }, false, false},
      {"virtual (no device)", [](AdapterFacts& f) { f.physical = false; }, false, false},
      {"down", [](AdapterFacts& f) { f.up = false; }, false, false},
      {"loopback", [](AdapterFacts& f) { f.loopback = true; }, false, false},
      {"wireless, SupportWifi off", [](AdapterFacts& f) { f.wireless = true; }, false, false},
      {"wireless, SupportWifi on", [](AdapterFacts& f) { f.wireless = true; }, true, true},
      {"not Ethernet", [](AdapterFacts& f) { f.arpType = 772; }, false, false},
      {"no 6-byte address", [](AdapterFacts& f) { f.macBytes = 0; }, false, false},
  };
  for (const Case& c : cases) {
    AdapterFacts f = good;
    c.change(f);
    EXPECT_EQ(AdapterUsable(f, c.wifi), c.usable) << c.what;
  }
}

// Late answers: the command is resent with the same sequence number, the camera carries it
// out once and answers each copy, and the first answer completes it. The answer to the last
// copy comes after the host has moved on to the next command, and is told from that
// command's answer by its sequence number. The camera sets the order (each answer held until
// its next request), not the clock: a busy machine changes nothing but the number of copies.
TEST(GigeChannel, LateAcknowledgementsAreMatchedBySequence) {
  ChannelSettings settings;
  settings.retry = 200;  // resent every 15 ms for up to 3 s
  Fixture f({}, settings);
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  auto gain = MakeGCmd(code::kExpoGain);
  gain->value[0] = 55;
  ASSERT_EQ(cam->put(gain, true), 0);
  f.camera.SetAnswersOneRequestLate(true);
  auto put = MakeGCmd(code::kExpoTime);
  put->value[0] = 777;
  EXPECT_EQ(cam->put(put, true), 0);
  EXPECT_EQ(f.camera.Param(code::kExpoTime), 777u);
  // Each get is sent while the answer to the command before it is still on its way: the put's
  // answer (no value) comes first to the first get, the first get's (777) to the second.
  const std::uint32_t v[4] = {};
  for (const auto& [para, want] : {std::pair{code::kExpoTime, 777u}, std::pair{code::kExpoGain, 55u}}) {
    SCOPED_TRACE(para);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(cam->get(para, v, out, 4), 0);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(Get32(out.data()), want);
  }
  f.camera.SetAnswersOneRequestLate(false);
  // Every copy of a command carries its sequence number, and only its copies do.
  std::map<std::pair<char, std::uint32_t>, std::set<std::uint32_t>> seqs;
  std::map<std::pair<char, std::uint32_t>, std::size_t> copies;
  for (const auto& r : f.camera.Requests()) {
    seqs[{r.type, r.para}].insert(r.seq);
    ++copies[{r.type, r.para}];
  }
  const std::pair<char, std::uint32_t> sent[] = {{'P', code::kExpoTime}, {'G', code::kExpoTime}, {'G', code::kExpoGain}};
  std::set<std::uint32_t> all;
  for (const auto& key : sent) {
    EXPECT_GE(copies[key], 2u) << key.first << key.second;  // answered only once resent
    EXPECT_EQ(seqs[key].size(), 1u) << key.first << key.second;
    all.insert(seqs[key].begin(), seqs[key].end());
  }
  EXPECT_EQ(all.size(), 3u);
  cam->close();
}

// A camera that answers late outlasts the default 15 ms x 4 sends and the caller's 75 ms
// wait: without a word of its own no command reaches it (its stream never starts); when its
// parameter ranges carry a command time-out (here the host's bound of a second), each
// command waits that long per send and is carried out. The lateness is far from either
// limit (425 ms past the give-up, 900 ms within the time-out); a copy sent after a full
// time-out is still allowed, as a machine short of cores may hold the answer that long, but
// never one sooner. The open is answered at once but may itself take longer than 75 ms
// there, so it is sent for up to 3 s.
TEST(GigeChannel, ACameraThatAnswersLateIsReachedThroughItsOwnTimeOut) {
  struct Case {
    std::uint32_t advertisedMs;
    std::uint32_t lateMs;
    HRESULT put;
  };
  for (const Case c : {Case{0, 500, RPC_E_TIMEOUT}, Case{1000, 100, 0}}) {
    SCOPED_TRACE(c.advertisedMs);
    sim::SimGigeOptions o;
    o.lateAckMs = c.lateMs;
    o.commandTimeoutMs = c.advertisedMs;
    Fixture f(o);
    auto cam = f.Discovered();
    ASSERT_TRUE(cam);
    f.manager->SetRetryLimit(200);
    ASSERT_EQ(cam->open(nullptr, nullptr), 0);
    f.manager->SetRetryLimit(ChannelSettings{}.retry);
    auto put = MakeGCmd(code::kExpoTime);
    put->value[0] = 4321;
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(cam->put(put, true), c.put);
    const auto spent = std::chrono::steady_clock::now() - sent;
    if (c.put == 0) {
      EXPECT_EQ(cam->QueueTimeout(), c.advertisedMs);
      EXPECT_EQ(f.camera.Param(code::kExpoTime), 4321u);
      std::size_t copies = 0;
      for (const auto& r : f.camera.Requests()) copies += r.para == code::kExpoTime;
      EXPECT_GE(copies, 1u);
      // Once when the answer came within the time-out, as it does unless the machine stalls.
      EXPECT_LE(copies, 1 + static_cast<std::size_t>(spent / std::chrono::milliseconds(c.advertisedMs)))
          << "sent again before the camera's time-out, in "
          << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms";
    }
    cam->close();
  }
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Discovery answers from anyone, each for a camera with a new serial (here from the real
// camera's own address, where the host's checks cannot tell them apart): the list stays
// within its bound, no socket is made for a camera nobody opened, and the real camera stays
// listed and opens. Each burst is bigger than the list and smaller than what the adapter
// socket's default receive buffer holds (about 160 answers of this size): a flood faster than
// the host reads fills that buffer, and the kernel then drops the real camera's answers with
// the forged ones until it ages out, which on a busy machine says nothing about the list.
TEST(GigeChannel, AFloodOfForgedAnswersKeepsTheListBoundedAndTheRealCameraListed) {
  constexpr std::uint32_t kBurst = 100, kBursts = 3;
  static_assert(kBurst > GMngr::kMaxCameras);
  sim::SimGigeOptions o;
  o.forgedPerRequest = kBurst;
  // The open comes while the last burst may still be read: the camera's own time-out (1 s a
  // send) keeps a host starved of CPU within the open's wait.
  o.commandTimeoutMs = 1000;
  Fixture f(o);
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  const std::size_t before = OpenDescriptors();
  // Watched while the flood runs (one burst per broadcast, one broadcast a second): the list
  // fills and never passes its bound. The host reads the first burst long before the
  // camera has sent the third.
  std::size_t most = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        most = std::max(most, f.manager->CameraCount());
        return f.camera.Forged() >= kBurst * kBursts && most >= GMngr::kMaxCameras;
      },
      30s))
      << "forged answers sent " << f.camera.Forged() << ", most cameras listed " << most;
  EXPECT_EQ(most, GMngr::kMaxCameras);  // filled, and never past the bound
  EXPECT_LE(f.manager->CameraCount(), GMngr::kMaxCameras);
  EXPECT_LE(OpenDescriptors(), before);
  EXPECT_EQ(f.manager->Find("~" + f.camera.Record().sid), cam);
  EXPECT_EQ(cam->open(nullptr, nullptr), 0);
  cam->close();
}

// Discovery answers that come faster than the manager takes them (here each new camera's
// hot-plug call takes 20 ms, as a host that rebuilds its device list might): the cameras'
// answers are read between them, so an open made meanwhile is answered after a few of them,
// not after the whole burst. The camera's own command time-out (1 s a send) keeps the wait
// from being the question.
TEST(GigeChannel, AnOpenIsAnsweredWhileAFloodOfAnswersIsRead) {
  sim::SimGigeOptions o;
  o.forgedPerRequest = 100;
  o.commandTimeoutMs = 1000;
  sim::SimGigeCamera camera{o};
  std::atomic<int> calls{0};
  GMngr manager([&] { return PseudoAdapter(camera); }, ChannelSettings{}, [&] {
    ++calls;
    std::this_thread::sleep_for(20ms);
  });
  std::shared_ptr<GCam> cam;
  ASSERT_TRUE(WaitFor([&] { return (cam = manager.Find("~GS0001")) != nullptr; }));
  const int before = calls.load();
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  const int during = calls.load() - before;
  // The open sends two commands (the open and the query of its sequence rule), each answered
  // within two passes of reads; a pass more while the caller wakes. The burst lists 63.
  EXPECT_LE(during, static_cast<int>(5 * GMngr::kAdapterReadsPerPass))
      << "the open waited for the discovery answers queued before it";
  cam->close();
}

// Discovery answers count only from where the adapter asked: the one address of a pseudo
// adapter, or the adapter's own subnet.
TEST(GigeChannel, OnlyAnswersFromWhereTheAdapterAskedAreTaken) {
  GigeAdapter lan;
  lan.local = 0xC0A80A05;  // 192.168.10.5/24
  lan.netmask = 0xFFFFFF00;
  EXPECT_TRUE(lan.Asked(0xC0A80A63));   // 192.168.10.99
  EXPECT_FALSE(lan.Asked(0xC0A80B63));  // 192.168.11.99
  EXPECT_FALSE(lan.Asked(0x08080808));
  GigeAdapter unknownMask = lan;
  unknownMask.netmask = 0;
  EXPECT_TRUE(unknownMask.Asked(0x08080808));
  GigeAdapter pseudo;
  pseudo.local = 0x7F000502;
  pseudo.broadcast = 0x7F000501;  // asks one camera only
  EXPECT_TRUE(pseudo.Asked(0x7F000501));
  EXPECT_FALSE(pseudo.Asked(0x7F000502));
  EXPECT_FALSE(pseudo.Asked(0x7F000001));
}

// The host's simulated control-packet loss: at 10,000 every answer is dropped.
TEST(GigeChannel, ControlPacketLossDropsAnswers) {
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  auto loss = MakeGCmd(code::kSetControlLoss);
  loss->value[0] = 10000;
  EXPECT_EQ(cam->put(loss, true), 0);
  EXPECT_EQ(cam->ControlLoss(), 10000);
  auto put = MakeGCmd(code::kExpoGain);
  EXPECT_EQ(cam->put(put, true), RPC_E_TIMEOUT);
  EXPECT_GT(cam->ControlDropped(), 0u);
  auto none = MakeGCmd(code::kSetControlLoss);
  EXPECT_EQ(cam->put(none, true), 0);
  auto again = MakeGCmd(code::kExpoGain);
  EXPECT_EQ(cam->put(again, true), 0);
}

// A second process opening the camera another process holds is refused as busy; the
// session ids the two processes hand out come from one shared counter.
TEST(GigeChannelProcesses, ASecondProcessCannotOpenAnOpenCamera) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not follow a threaded process into fork";
#endif
  Fixture f;
  auto cam = f.Discovered();
  ASSERT_TRUE(cam);
  ASSERT_EQ(cam->open(nullptr, nullptr), 0);
  const std::uint8_t first = cam->Session();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 1;
    {
      GMngr other([&] { return PseudoAdapter(f.camera, 9); }, ChannelSettings{}, nullptr);
      std::shared_ptr<GCam> mine;
      if (WaitFor([&] { return (mine = other.Find("~GS0001")) != nullptr; })) {
        const HRESULT hr = mine->open(nullptr, nullptr);
        if (hr == E_DEVICEBUSY && mine->Session() == 0) code = 0;
        if (other.newSession() == first) code = 2;  // the counter moved on in the other process
      }
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(f.camera.Session(), first);  // the first process keeps its session
  std::vector<std::uint8_t> out;
  const std::uint32_t v[4] = {};
  EXPECT_EQ(cam->get(code::kExpoTime, v, out, 4), 0);
}

}  // namespace
}  // namespace vondra::gige
