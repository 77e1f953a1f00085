// Producer loading and refusal, discovery scans, descriptions fetched through ports, and
// feature access through the simulated producer.
#include "gentl/cti_manager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <fstream>
#include <stdexcept>

#include "gentl/tests/sim_gentl.h"
#include "base/trace.h"
#include "platform/wintypes.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using gentl_test::SimGenTL;
namespace fs = std::filesystem;

// The process id in the name keeps test programs running at once apart. The removal clears what an
// earlier run with the same id left behind, which also means that a second call with the same tag
// in one process wipes the first folder. The caller deletes the folder when done.
fs::path TempDir(const char* tag) {
  const fs::path d = fs::temp_directory_path() / (std::string("vondra_cti_") + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Member order matters: members are destroyed in reverse, so the manager goes first, while the
// simulator and the counter its callback increments still exist. The callback captures this, so an
// instance must stay where it is once Start has run.
struct Scanned {
  SimGenTL sim;
  int hotPlugs = 0;
  std::unique_ptr<CtiManager> manager;
  // Kept apart from construction so that a test can set up the simulator first; init() already
  // depends on settings such as the interface list. The final false leaves scanning to the test,
  // so each scan() result and the hot-plug count can be checked in step, with a plain int as
  // counter.
  void Start(const std::string& path = VONDRA_SIM_GENTL) {
    manager = std::make_unique<CtiManager>(std::vector<fs::path>{path}, [this] { ++hotPlugs; }, false);
    manager->init();
  }
  std::vector<DeviceEntry> List() {
    std::vector<DeviceEntry> list;
    manager->enumerate(list);
    return list;
  }
};

TEST(CtiManager, LoadsTheProducerAndListsItsCameraAfterTheFirstScan) {
  Scanned s;
  ASSERT_TRUE(s.sim.Loaded());
  s.Start();
  ASSERT_EQ(s.manager->producers().size(), 1u);
  EXPECT_TRUE(s.List().empty());  // nothing before the first scan
  EXPECT_TRUE(s.manager->scan());
  EXPECT_EQ(s.hotPlugs, 1);
  const auto list = s.List();
  ASSERT_EQ(list.size(), 1u);
  // The number in an id is the producer's index, not the interface's: a camera on a second
  // interface of the same producer also starts with ^0^, as the test with CL0 shows.
  EXPECT_EQ(std::u16string(list[0].id), u"^0^DEV0");
  EXPECT_EQ(std::u16string(list[0].displayname), u"SimCam");
  ASSERT_NE(list[0].model, nullptr);

  const auto cam = s.manager->find("^0^DEV0");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->DeviceId(), "DEV0");
  EXPECT_EQ(cam->cameraXml->deviceid, "DEV0");
  EXPECT_EQ(cam->cameraXml->fpga, "1.2.03040506");
  EXPECT_EQ(cam->cameraXml->node("Width")->address, 0x108u);  // through its pValue
  EXPECT_EQ(cam->model->resolutions[0].width, 320u);
  EXPECT_EQ(cam->model->resolutions[0].height, 240u);
  EXPECT_STREQ(cam->model->classCode, "SimCam");

  // The return value tells whether the scan altered the set of cameras, and the callback follows
  // it: a scan without a change returns false and leaves the count at 1.
  EXPECT_FALSE(s.manager->scan());  // nothing changed
  EXPECT_EQ(s.hotPlugs, 1);
  // Three near misses: an id without a device part, a producer index past the single one loaded,
  // and a device name the producer does not list. Each gives null rather than the closest camera.
  EXPECT_EQ(s.manager->find("^0"), nullptr);
  EXPECT_EQ(s.manager->find("^1^DEV0"), nullptr);
  EXPECT_EQ(s.manager->find("^0^DEV9"), nullptr);
}

// The hot-plug thread: a host callback that throws loses that notice only; the thread is
// still there to tell the next change.
TEST(CtiManager, AHotPlugCallbackThatThrowsLeavesTheWatchRunning) {
  SimGenTL sim;
  ASSERT_TRUE(sim.Loaded());
  // Atomic because the callback runs on the manager's thread while the test polls. Declared before
  // the manager, so it is destroyed after it and the captured reference stays good for the
  // manager's whole life.
  std::atomic<int> calls{0};
  CtiManager manager(std::vector<fs::path>{VONDRA_SIM_GENTL}, [&calls] {
    ++calls;
    throw std::runtime_error("host fault");
  }, true);
  // Waiting for the first notice before changing the device list keeps the two changes apart. If
  // DEV1 were added earlier, one scan could report both cameras together and the count would stop
  // at 1 even with a healthy thread.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return calls.load() >= 1; }));
  sim.Set("devices.IF0", "DEV0,DEV1");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return calls.load() >= 2; })) << "the watch ended with the throw";
}

TEST(CtiManager, DescriptionsComePlainZippedOrFromAFile) {
  // Each pass builds its own simulator and manager, so the scan is a first scan for that kind of
  // address and must report a change. The streamed url names the failing case.
  for (const char* url : {"local", "zip", "file"}) {
    Scanned s;
    s.sim.Set("url", url);
    s.Start();
    EXPECT_TRUE(s.manager->scan()) << url;
    EXPECT_EQ(s.List().size(), 1u) << url;
  }
  // A web address gives no description: the device stays a placeholder, swept by every
  // scan, and each scan reports a change.
  Scanned s;
  s.sim.Set("url", "web");
  s.Start();
  EXPECT_TRUE(s.manager->scan());
  EXPECT_TRUE(s.manager->scan());
  EXPECT_TRUE(s.List().empty());
  EXPECT_EQ(s.manager->producers()[0]->MapSize(), 0u);
}

TEST(CtiManager, DevicesThatLeaveAreDroppedAtTheNextScanUnlessOpen) {
  Scanned s;
  // The comma-separated entries become IF0, IF1 and so on by position, so here IF0 is of type
  // Custom and IF1 of type CL. The devices.IFn settings then fill each interface separately.
  s.sim.Set("interfaces", "Custom,CL");
  s.sim.Set("devices.IF0", "DEV0,DEV1");
  s.sim.Set("devices.IF1", "CL0");
  s.Start();
  EXPECT_TRUE(s.manager->scan());
  // Cameras of one model share one model record.
  {
    const auto three = s.List();
    ASSERT_EQ(three.size(), 3u);
    // These compare addresses, not contents: the sharing holds across interfaces too, since the
    // three cameras come from both IF0 and IF1.
    EXPECT_EQ(three[0].model, three[1].model);
    EXPECT_EQ(three[1].model, three[2].model);
  }

  s.sim.Set("devices.IF0", "DEV0");
  s.sim.Set("devices.IF1", "CL0,CL1");
  EXPECT_TRUE(s.manager->scan());
  const auto list = s.List();
  ASSERT_EQ(list.size(), 2u);  // DEV1 gone; CL1 never found: a CL interface is scanned once
  // CL0 comes first although its interface is the second one: the expected order follows the ids,
  // where C sorts before D, and not the order of the interfaces.
  EXPECT_EQ(std::u16string(list[0].id), u"^0^CL0");
  EXPECT_EQ(std::u16string(list[1].id), u"^0^DEV0");

  // An open camera's interface is not refreshed: its camera stays although unplugged.
  CtiInterface* iface = s.manager->find("^0^DEV0")->iface;
  // Taking the interface's semaphore without waiting puts it in the state of an open camera, with
  // no need to open one. While it is held, scan() passes over IF0, so emptying its device list
  // below goes unnoticed and the scan reports no change.
  ASSERT_TRUE(iface->open.TakeFor(0));
  s.sim.Set("devices.IF0", "");
  EXPECT_FALSE(s.manager->scan());
  EXPECT_EQ(s.List().size(), 2u);
  // Closing it gives the interface back; the next scan refreshes the interface and drops it.
  s.manager->producers()[0]->release("^0^DEV0");
  // One means free: TakeFor brought the count to zero and release put it back. The release alone
  // does not remove the unplugged camera, which can still be found until the next scan.
  EXPECT_EQ(iface->open.Count(), 1);
  EXPECT_NE(s.manager->find("^0^DEV0"), nullptr);
  EXPECT_TRUE(s.manager->scan());
  EXPECT_EQ(s.manager->find("^0^DEV0"), nullptr);
}

TEST(CtiManager, ProducersThatCannotServeAreRefused) {
  {
    Scanned s;
    s.Start("/nonexistent/folder/none.cti");
    EXPECT_TRUE(s.manager->producers().empty());
  }
  {
    // The simulator inside Scanned belongs to the default library, so a second one bound to this
    // other library is needed to ask whether that one was initialised.
    SimGenTL nourl(VONDRA_SIM_GENTL_NOURL);
    Scanned s;
    s.Start(VONDRA_SIM_GENTL_NOURL);
    EXPECT_TRUE(s.manager->producers().empty());  // lacks GCGetPortURLInfo
    EXPECT_EQ(nourl.Query("gc_init"), 0);         // never initialised
  }
  {
    Scanned s;
    // The failing index counts from zero: with three interfaces, 0 and 1 open and 2 is refused.
    // One failure is enough to refuse the whole producer, and the queries below check that
    // everything done before it was undone, down to the library's initialisation.
    s.sim.Set("interfaces", "Custom,Custom,Custom");
    s.sim.Set("fail_open_interface", "2");
    s.Start();
    EXPECT_TRUE(s.manager->producers().empty());
    EXPECT_EQ(s.sim.Query("if_opens"), 2);
    EXPECT_EQ(s.sim.Query("if_closes"), 2);  // the two opened are closed again
    EXPECT_EQ(s.sim.Query("tl_open"), 0);
    EXPECT_EQ(s.sim.Query("gc_init"), 0);
  }
  {
    Scanned s;
    // A producer that loads but offers no interface is refused as well, and the zero shows that
    // the library was closed again.
    s.sim.Set("interfaces", "");
    s.Start();
    EXPECT_TRUE(s.manager->producers().empty());
    EXPECT_EQ(s.sim.Query("gc_init"), 0);
  }
}

// A pipe or a folder named like a producer is refused unopened; a pipe used to hold the
// loader thread in dlopen and the library's unload with it.
TEST(CtiManager, APipeOrAFolderNamedLikeAProducerIsRefused) {
  const fs::path dir = TempDir("not-a-producer");
  ASSERT_EQ(::mkfifo((dir / "pipe.cti").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.cti");
  // Loading runs on another thread so that the test can give up on it. The manager is local to the
  // task, so the future becomes ready only after its destructor has run, and a hang while
  // unloading would be caught too.
  auto loaded = std::async(std::launch::async, [&] {
    CtiManager m({dir / "pipe.cti", dir / "folder.cti"}, {}, false);
    m.init();
    return m.producers().size();
  });
  if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release the loader so that the test ends, then fail.
    const int writer = ::open((dir / "pipe.cti").c_str(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing succeeds only if a reader has the pipe open, and fails at
    // once otherwise, so this cannot hang in turn. Opening it frees a reader blocked in open, and
    // closing it gives that reader end of file.
    if (writer >= 0) ::close(writer);
    loaded.wait();
    ADD_FAILURE() << "the loader waited on the pipe";
  } else {
    EXPECT_EQ(loaded.get(), 0u);
  }
  fs::remove_all(dir);
}

TEST(CtiManager, AKeptKindProducerStaysLoadedWhenDropped) {
  const fs::path dir = TempDir("kept");
  // The kind is told from the file name, whatever its case, so a renamed copy of the simulator is
  // enough. The copy has its own path, which keeps the library that stays loaded apart from the
  // one the other tests use.
  const fs::path copy = dir / "COAXLINK.CTI";
  fs::copy_file(VONDRA_SIM_GENTL, copy);
  {
    SimGenTL sim(copy.string());
    // No interfaces, so the producer is refused. With the ordinary name the same refusal leaves
    // gc_init at 0; here it must stay at 1.
    sim.Set("interfaces", "");
    {
      CtiManager m({copy}, {}, false);
      m.init();
      EXPECT_TRUE(m.producers().empty());
    }
    EXPECT_EQ(sim.Query("gc_init"), 1);  // not closed
  }
  fs::remove_all(dir);
}

TEST(CtiManager, FeaturesReadAndWriteThroughTheDevicePort) {
  Scanned s;
  s.Start();
  ASSERT_TRUE(s.manager->scan());
  CtiModule& m = *s.manager->producers()[0];
  const auto cam = s.manager->find("^0^DEV0");
  gentl::DEV_HANDLE dev = nullptr, second = nullptr;
  ASSERT_EQ(m.ep.IFOpenDevice(cam->iface->handle, "DEV0", gentl::DEVICE_ACCESS_EXCLUSIVE, &dev), 0);
  // The second exclusive open is refused with the in-use code, -1004, which the conversion turns
  // into a busy device.
  EXPECT_EQ(GenTLToHResult(m.ep.IFOpenDevice(cam->iface->handle, "DEV0", gentl::DEVICE_ACCESS_EXCLUSIVE, &second)),
            E_DEVICEBUSY);
  gentl::PORT_HANDLE port = nullptr;
  ASSERT_EQ(m.ep.DevGetPort(dev, &port), 0);
  const TLXml* x = cam->cameraXml.get();

  // Width has no register of its own: its node took address 0x108 from the element its pValue
  // names. The simulator's register name carries the same address in hex, so the query proves
  // where the write landed, independently of the read that follows.
  EXPECT_EQ(WriteIntegral(m.WritePort(port), x->node("Width"), 200, 0), S_OK);
  EXPECT_EQ(s.sim.Query("reg32.DEV0.108"), 200);
  std::uint32_t v = 0;
  EXPECT_EQ(TLReadIntegral(m.ReadPort(port), x, "Width", &v), S_OK);
  EXPECT_EQ(v, 200u);
  std::int32_t t = 0;
  EXPECT_EQ(TLReadIntegralSigned(m.ReadPort(port), x, "SensorTemperature", &t, 0), S_OK);
  // 235 is stored as the bytes 00 EB. Read in the wrong order they would give 0xEB00, which is
  // -5376 as a signed 16-bit number.
  EXPECT_EQ(t, 235);  // big-endian 2-byte register
  EXPECT_EQ(TLWriteString(m.WritePort(port), x, "bench-2"), S_OK);
  std::string id;
  EXPECT_EQ(TLReadString(m.ReadPort(port), x, "DeviceUserID", id), S_OK);
  EXPECT_EQ(id, "bench-2");

  // The injected error stays in force until it is set back, so each fault is cleared before the
  // next one; otherwise this code would hide the short write tested below.
  s.sim.Set("write_error", "-1010");
  EXPECT_EQ(WriteIntegral(m.WritePort(port), x->node("Width"), 100, 0), E_DEVICENOTANSWERING);
  s.sim.Set("write_error", "0");
  s.sim.Set("write_short", "1");
  EXPECT_EQ(WriteIntegral(m.WritePort(port), x->node("Width"), 100, 0), E_LENGTHMISMATCH);
  s.sim.Set("write_short", "0");
  // A register outside the map.
  TLNode outside = *x->node("Width");
  // Only the copy is changed; the node in the shared camera description keeps its address.
  outside.address = 0x7FFFFFFF;
  EXPECT_EQ(WriteIntegral(m.WritePort(port), &outside, 1, 0), E_INVALIDARG);
  EXPECT_EQ(m.ep.DevClose(dev), 0);
}

TEST(CtiManager, ResultCodesIdsAndProbing) {
  // Zero and positive codes pass through unchanged, as 7 shows, and several errors may share one
  // result. A negative code without a mapping of its own, such as -5000, falls back to E_FAIL.
  const struct {
    std::int32_t code;
    HRESULT hr;
  } table[] = {{0, S_OK},           {7, 7},           {-1001, E_FAIL},          {-1012, E_FAIL},
               {-1018, E_FAIL},     {-1004, E_DEVICEBUSY}, {-1022, E_DEVICEBUSY}, {-1008, E_PENDING},
               {-1014, E_PENDING},  {-1002, E_UNEXPECTED}, {-1003, E_NOTIMPL},   {-1010, E_DEVICENOTANSWERING},
               {-1011, RPC_E_TIMEOUT}, {-1021, E_OUTOFMEMORY}, {-1015, E_INVALIDARG}, {-5000, E_FAIL}};
  for (const auto& c : table) EXPECT_EQ(GenTLToHResult(c.code), c.hr) << c.code;
  EXPECT_EQ(CtiMakeCameraId(2, "DEV0"), "^2^DEV0");
  // Only the low byte of the index is kept: 258 is 256 + 2, so it prints as 2. Indices 256 apart
  // therefore give the same prefix.
  EXPECT_EQ(CtiMakeCameraId(258, "X"), "^2^X");

  const fs::path dir = TempDir("probe");
  // Empty files will do, because the search goes by name and loads nothing. The temporaries close
  // at the end of each statement.
  std::ofstream(dir / "cameralink_gentl.cti");
  std::ofstream(dir / "coaxlink.cti");
  std::ofstream(dir / "other.cti");
  // Empty entries between separators are skipped, while a folder named twice is searched twice, so
  // two known names give four results. Within a folder coaxlink precedes cameralink_gentl, which
  // is not alphabetical, and other.cti is left out.
  const std::string value = ";;" + dir.string() + ";;" + dir.string() + ";";
  setenv("GENICAM_GENTL64_PATH", value.c_str(), 1);
  std::vector<fs::path> list;
  CtiFindProducers(list);
  unsetenv("GENICAM_GENTL64_PATH");
  const std::vector<fs::path> expected = {dir / "coaxlink.cti", dir / "cameralink_gentl.cti", dir / "coaxlink.cti",
                                          dir / "cameralink_gentl.cti"};
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(CtiModule::IsKeptKind("/x/COAXLINK.CTI"));
  EXPECT_TRUE(CtiModule::IsLinkConfig("/x/CameraLink_GenTL.cti"));
  EXPECT_FALSE(CtiModule::IsKeptKind("/x/SimGenTL.cti"));

  // CLProtocolMap.txt: written when missing or empty, left alone otherwise.
  setenv("GENICAM_CLPROTOCOL", dir.c_str(), 1);
  const fs::path map = dir / "CLProtocolMap.txt";
  std::ofstream(map).close();
  CtiWriteClProtocolMap();
  EXPECT_EQ(fs::file_size(map), 45u);
  // The stream is a temporary, so the four bytes are on disk before the next call looks at the
  // file's size.
  std::ofstream(map, std::ios::trunc) << "mine";
  CtiWriteClProtocolMap();
  EXPECT_EQ(fs::file_size(map), 4u);
  unsetenv("GENICAM_CLPROTOCOL");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vondra

namespace vondra {
namespace {

// No GenTL consumer of another origin is packaged for this system, so the simulated
// producer is held to the contract of every entry point the library calls: sizes queried
// with a null buffer, short buffers, bad indices, ids and handles, and the data path.
TEST(ProducerContract, EveryEntryPointTheLibraryCalls) {
  using namespace gentl;
  SimGenTL sim;
  const platform::DynamicLibrary lib(VONDRA_SIM_GENTL);
  CtiEntryPoints ep;
  ASSERT_TRUE(CtiLoadSymbols(ep, lib));
  // The null argument does not matter here: the missing initialisation is reported first.
  EXPECT_EQ(ep.TLOpen(nullptr), GC_ERR_NOT_INITIALIZED);
  ASSERT_EQ(ep.GCInitLib(), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.GCInitLib(), GC_ERR_RESOURCE_IN_USE);
  TL_HANDLE tl = nullptr;
  ASSERT_EQ(ep.TLOpen(&tl), GC_ERR_SUCCESS);
  bool8_t changed = 0;
  ASSERT_EQ(ep.TLUpdateInterfaceList(tl, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
  std::uint32_t count = 0;
  ASSERT_EQ(ep.TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
  EXPECT_EQ(count, 1u);
  std::size_t size = 0;
  EXPECT_EQ(ep.TLGetInterfaceID(tl, 0, nullptr, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(size, 4u);  // "IF0" and its zero
  char small[2];
  // The size is both input and output: capacity going in, bytes used coming out. It must be set
  // again before each call. Here 2 bytes are offered where 4 are needed.
  size = sizeof small;
  EXPECT_EQ(ep.TLGetInterfaceID(tl, 0, small, &size), GC_ERR_BUFFER_TOO_SMALL);
  char text[64];
  size = sizeof text;
  EXPECT_EQ(ep.TLGetInterfaceID(tl, 5, text, &size), GC_ERR_INVALID_INDEX);
  INFO_DATATYPE type = 0;
  size = sizeof text;
  ASSERT_EQ(ep.TLGetInterfaceInfo(tl, "IF0", INTERFACE_INFO_TLTYPE, &type, text, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(type, INFO_DATATYPE_STRING);
  EXPECT_STREQ(text, "Custom");
  IF_HANDLE iface = nullptr;
  EXPECT_EQ(ep.TLOpenInterface(tl, "IFX", &iface), GC_ERR_INVALID_ID);
  ASSERT_EQ(ep.TLOpenInterface(tl, "IF0", &iface), GC_ERR_SUCCESS);
  ASSERT_EQ(ep.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
  ASSERT_EQ(ep.IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
  EXPECT_EQ(count, 1u);
  size = sizeof text;
  ASSERT_EQ(ep.IFGetDeviceID(iface, 0, text, &size), GC_ERR_SUCCESS);
  EXPECT_STREQ(text, "DEV0");
  DEV_HANDLE dev = nullptr, other = nullptr;
  // No one has the device open yet, so this refusal is due to the access value alone. The in-use
  // answer comes only after the successful open below.
  EXPECT_EQ(ep.IFOpenDevice(iface, "DEV0", 3, &other), GC_ERR_ACCESS_DENIED);
  ASSERT_EQ(ep.IFOpenDevice(iface, "DEV0", DEVICE_ACCESS_EXCLUSIVE, &dev), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.IFOpenDevice(iface, "DEV0", DEVICE_ACCESS_EXCLUSIVE, &other), GC_ERR_RESOURCE_IN_USE);
  PORT_HANDLE port = nullptr;
  ASSERT_EQ(ep.DevGetPort(dev, &port), GC_ERR_SUCCESS);
  size = sizeof text;
  ASSERT_EQ(ep.GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, text, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(std::string(text).rfind("local:", 0), 0u);
  std::uint32_t word = 0;
  size = 4;
  EXPECT_EQ(ep.GCReadPort(port, 0x100, &word, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(word, 320u);
  size = 4;
  EXPECT_EQ(ep.GCReadPort(port, 0xFFFFFFF0, &word, &size), GC_ERR_INVALID_ADDRESS);
  size = 4;
  EXPECT_EQ(ep.GCWritePort(port, 0x100, &word, &size), GC_ERR_INVALID_ADDRESS);  // read-only identity

  size = sizeof text;
  EXPECT_EQ(ep.DevGetDataStreamID(dev, 1, text, &size), GC_ERR_INVALID_INDEX);
  size = sizeof text;
  ASSERT_EQ(ep.DevGetDataStreamID(dev, 0, text, &size), GC_ERR_SUCCESS);
  DS_HANDLE ds = nullptr;
  EXPECT_EQ(ep.DevOpenDataStream(dev, "nope", &ds), GC_ERR_INVALID_ID);
  ASSERT_EQ(ep.DevOpenDataStream(dev, text, &ds), GC_ERR_SUCCESS);
  EVENT_HANDLE event = nullptr;
  EXPECT_EQ(ep.GCRegisterEvent(ds, 2, &event), GC_ERR_NOT_IMPLEMENTED);
  ASSERT_EQ(ep.GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
  std::vector<std::uint8_t> block(320 * 240);
  int user = 0;
  BUFFER_HANDLE buffer = nullptr;
  // The address of user serves as a handle the stream has never seen. The same address is then
  // announced as the user pointer and must come back in the event, next to the real buffer handle.
  EXPECT_EQ(ep.DSQueueBuffer(ds, &user), GC_ERR_INVALID_BUFFER);  // never announced
  ASSERT_EQ(ep.DSAnnounceBuffer(ds, block.data(), block.size(), &user, &buffer), GC_ERR_SUCCESS);
  ASSERT_EQ(ep.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.DSQueueBuffer(ds, buffer), GC_ERR_RESOURCE_IN_USE);
  EVENT_NEW_BUFFER_DATA data{};
  size = sizeof data;
  // The buffer is queued but no acquisition runs, so the call waits out its 20 ms. With room for 8
  // bytes it complains about the size instead, since the event data holds two 8-byte pointers.
  EXPECT_EQ(ep.EventGetData(event, &data, &size, 20), GC_ERR_TIMEOUT);  // not started
  size = 8;
  EXPECT_EQ(ep.EventGetData(event, &data, &size, 20), GC_ERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(ep.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
  size = sizeof data;
  ASSERT_EQ(ep.EventGetData(event, &data, &size, 2000), GC_ERR_SUCCESS);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(data.BufferHandle, buffer);
  EXPECT_EQ(data.pUserPointer, &user);
  // Rows are 320 pixels wide, so index 321 is x = 1, y = 1, and 1 + 1 + 0 gives 2.
  EXPECT_EQ(block[321], 2u);  // ramp: x + y + frame 0
  EXPECT_EQ(ep.DSStopAcquisition(ds, ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.GCUnregisterEvent(ds, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
  // Closing goes from child to parent: stream, device, interface, system, library. The repeated
  // closes check that a closed handle is recognised as dead instead of being used again.
  EXPECT_EQ(ep.DSClose(ds), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.DSClose(ds), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(ep.DevClose(dev), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.DevClose(dev), GC_ERR_INVALID_HANDLE);
  size = 4;
  EXPECT_EQ(ep.GCReadPort(port, 0x100, &word, &size), GC_ERR_INVALID_HANDLE);  // the device is closed
  EXPECT_EQ(ep.IFClose(iface), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.IFClose(iface), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(ep.TLClose(tl), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.GCCloseLib(), GC_ERR_SUCCESS);
  EXPECT_EQ(ep.GCCloseLib(), GC_ERR_NOT_INITIALIZED);
}

}  // namespace
}  // namespace vondra
