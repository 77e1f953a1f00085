// GenCP on a board's register file and the discovery of boards and cameras, against the
// simulated boards: frame bytes, register round trips, refused answers, the description
// fetch and the manager's hot-plug watch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "api/library.h"
#include "pcie/pci_base.h"
#include "pcie/pci_impl.h"
#include "pcie/pci_manager.h"
#include "platform/utf16.h"
#include "sim/sim_pcie_board.h"
#include "testsupport/wait.h"

namespace vondra::pcie {
namespace {

using sim::SimPciBoard;
using sim::SimPciDriver;
using sim::SimPciOptions;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(PciFrames, GenCpAndBoardFramesHaveTheirExactBytes) {
  // The third and fourth bytes are the complement of the 16-bit sum over bytes 8 to 15: 0x4001 +
  // 0x0800 + 0x000C + 0x0001 = 0x480E, complemented 0xB7F1. The fifth and sixth run the same sum
  // on to the end of the frame, adding 0x01D0 and 0x0008 to reach 0x49E6, complemented 0xB619.
  EXPECT_EQ(ReadMemFrame(0x1D0, 8, 1), Bytes({0x01, 0x00, 0xB7, 0xF1, 0xB6, 0x19, 0x00, 0x00, 0x40, 0x01,
                                             0x08, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x01, 0xD0, 0x00, 0x00, 0x00, 0x08}));
  const std::uint8_t one[4] = {0, 0, 0, 1};
  // The length field 0x000C is 8 address bytes plus 4 data bytes, and the request id 2 follows it.
  EXPECT_EQ(WriteMemFrame(0x10, one, 4, 2), Bytes({0x01, 0x00, 0xB7, 0xEE, 0xB7, 0xDD, 0x00, 0x00, 0x40, 0x01,
                                                   0x08, 0x02, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                                                   0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01}));
  // An odd final byte is summed as the high half of a word with a zero low half.
  const std::uint8_t odd[3] = {0x12, 0x34, 0x56};
  // 27 bytes are 16 of header, 8 of address and 3 of data, so the summed part from byte 8 on is 19
  // bytes long and ends in half a word.
  const std::vector<std::uint8_t> f = WriteMemFrame(0x20, odd, 3, 3);
  ASSERT_EQ(f.size(), 27u);
  std::vector<std::uint8_t> padded(f.begin() + 8, f.end());
  padded.push_back(0);
  EXPECT_EQ(GenCpChecksum(&f[8], f.size() - 8), GenCpChecksum(padded.data(), padded.size()));
  EXPECT_EQ((f[4] << 8) | f[5], GenCpChecksum(&f[8], f.size() - 8));

  std::uint8_t body[12];
  // The body starts uninitialised, so the comparison holds only if all twelve bytes are written,
  // the five trailing zeros included. The 32-bit argument lands big-endian in bytes 3 to 6.
  ModeFrameBody(0x01020304, 2, PixelFormatBits(2), body);
  const std::vector<std::uint8_t> mode = BoardFrame(0, body);
  EXPECT_EQ(std::vector<std::uint8_t>(mode.begin() + 16, mode.end()),
            Bytes({0x04, 0x02, 0x0C, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(mode.begin(), mode.begin() + 16),
            Bytes({0x05, 0x05, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xA0, 0x00, 0x00, 0x0C, 0, 0}));
}

TEST(PciFrames, BoardIdIsThePathWithoutItsTags) {
  EXPECT_EQ(PciParsePath(u"\\\\?\\pci#ven_10ee&dev_9038&subsys_00071172&rev_00#4&1a2b3c00&0&0000#"
                         u"{a8af2540-e35c-458a-b92c-7236b55ec8d9}"),
            "10ee&9038&00071172&00#4&1a2b3c00&0&0000");
  // A path that is 300 characters long and has none of the tags gives an empty id instead of a
  // shortened one.
  EXPECT_EQ(PciParsePath(std::u16string(300, u'x')), "");
}

// A board of the simulated driver, opened as the manager opens it.
struct Board {
  explicit Board(const SimPciOptions& o = {}) : driver(std::make_shared<SimPciDriver>(1, o)) {
    // The register file is opened on the board's path with kRegisterFile appended, and its handle
    // is moved into the PciBase, while the id "b0" is just a label for the tests.
    HRESULT error = S_OK;
    auto file = driver->Open(driver->Boards()[0] + kRegisterFile, &error);
    base = std::make_shared<PciBase>(driver, "b0", std::move(file), driver->Boards()[0]);
  }
  std::shared_ptr<SimPciDriver> driver;
  std::shared_ptr<PciBase> base;
};

TEST(PciPort, RegistersRoundTripThroughGenCp) {
  Board b;
  const std::uint8_t value[4] = {0x00, 0x00, 0x30, 0x39};  // 12345, big-endian
  // WritePort answers S_OK, whereas ReadPort answers the byte count of the whole reply or a
  // negative HRESULT, hence the different checks below.
  EXPECT_EQ(b.base->WritePort(SimPciBoard::kExposure, value, 4), S_OK);
  EXPECT_EQ(b.driver->Board(0).Reg32(SimPciBoard::kExposure), 12345u);
  std::uint8_t back[4] = {};
  EXPECT_EQ(b.base->ReadPort(SimPciBoard::kExposure, back, 4, kPortTimeoutMs), 20);  // header + 4 bytes
  EXPECT_EQ(std::memcmp(back, value, 4), 0);
  // The manifest register holds the table's address.
  std::uint8_t manifest[8] = {};
  EXPECT_GE(b.base->ReadPort(kManifestAddress, manifest, 8, kPortTimeoutMs), 0);
  // Read big-endian like the exposure register, byte 6 of the eight is bits 8 to 15 of the table's
  // address.
  EXPECT_EQ(manifest[6], 0x10);
}

TEST(PciPort, BadAnswersAreRefused) {
  struct Case {
    const char* what;
    SimPciOptions options;
    std::uint32_t address;
    HRESULT expected;
  };
  SimPciOptions wrongAck, badStatus, shortAnswer, absent;
  // An acknowledge with a foreign id does not count as the answer, so this case ends in the same
  // timeout as a camera that is absent, not in a data error.
  wrongAck.wrongAckId = true;
  badStatus.badStatus = true;
  shortAnswer.shortAnswer = true;
  absent.absent = true;
  const Case cases[] = {
      {"acknowledge of another request", wrongAck, SimPciBoard::kExposure, RPC_E_TIMEOUT},
      {"error status in the answer", badStatus, SimPciBoard::kExposure, E_DATAERROR},
      {"answer shorter than asked", shortAnswer, SimPciBoard::kExposure, E_DATAERROR},
      {"address beyond the camera's space", {}, 0x7FFFFFF0, E_DATAERROR},
      {"no camera behind the board", absent, SimPciBoard::kExposure, RPC_E_TIMEOUT},
  };
  for (const Case& c : cases) {
    Board b(c.options);
    // The 0xEE fill shows whether a refused answer touched the caller's buffer.
    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(b.base->ReadPort(c.address, out, 4, 20), c.expected) << c.what;
    EXPECT_EQ(out[0], 0xEE) << c.what << ": nothing copied";
  }
  // Lengths the frame cannot carry never reach the board.
  Board b;
  std::vector<std::uint8_t> big(0x10000);
  EXPECT_EQ(b.base->ReadPort(0, big.data(), kMaxReadMem + 1, 20), E_INVALIDARG);
  // The write's length field is 16 bits wide and includes the 8 address bytes: 0xFFF8 + 8 =
  // 0x10000 no longer fits, which leaves 0xFFF7 as the largest write.
  EXPECT_EQ(b.base->WritePort(0, big.data(), 0xFFF8), E_INVALIDARG);
  EXPECT_EQ(b.driver->Board(0).Reads(), 0u);
}

TEST(PciPort, DescriptionIsReadThroughTheManifestOrNotAtAll) {
  Board good;
  EXPECT_NE(good.base->readxml().find("SimGrabberCam"), std::string::npos);
  SimPciOptions zero, huge, plain;
  zero.xmlSize = 1;
  huge.xmlSize = 2;
  plain.notZip = true;
  // Each fault gives the same empty string, so a caller learns that there is no description but
  // not why.
  for (const SimPciOptions& o : {zero, huge, plain}) {
    Board b(o);
    EXPECT_EQ(b.base->readxml(), "");
  }
}

// ---- discovery ----

struct Counter {
  // Atomic because the manager's watch may count while the test thread polls. The callable keeps a
  // pointer to this object, so a Counter has to be declared before the manager that uses it and
  // thus outlive it.
  std::atomic<int> calls{0};
  HotPlugCallable Callable() {
    return [this] { ++calls; };
  }
};

TEST(PciDiscovery, CamerasAreListedFoundAndWatched) {
  auto driver = std::make_shared<SimPciDriver>(2, SimPciOptions{});
  Counter hotPlug;
  PciManager manager(driver, hotPlug.Callable(), std::chrono::milliseconds(10));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return hotPlug.calls >= 1; }));
  std::vector<DeviceEntry> list;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    // Cleared on each try, so entries from an earlier poll cannot make up the two.
    list.clear();
    manager.EnumCameras(list);
    return list.size() == 2;
  }));
  const std::string id0 = "|" + PciParsePath(driver->Boards()[0]);
  EXPECT_EQ(std::u16string(list[0].id), platform::Utf8ToUtf16(id0));
  EXPECT_EQ(std::u16string(list[0].displayname), u"SimGrabberCam");
  ASSERT_NE(list[0].model, nullptr);
  EXPECT_NE(manager.Find(id0), nullptr);
  EXPECT_EQ(manager.Find(id0.substr(0, id0.size() - 1)), nullptr) << "a prefix of a board id finds nothing";
  EXPECT_EQ(manager.Find("sn:PX0002"), manager.Find("|" + PciParsePath(driver->Boards()[1])));
  EXPECT_EQ(manager.Find("sn:PX000"), nullptr);
  EXPECT_EQ(manager.Find("name:"), nullptr) << "cameras without a user name are not found by name";

  // Silent, then answering again: one call for each change, and the description read anew.
  const int before = hotPlug.calls;
  const std::uint64_t reads = driver->Board(0).Reads();
  driver->Board(0).SetAbsent(true);
  // The loss must be seen before the camera comes back; a shorter silence could fall between two
  // rounds of the watch and cause no call at all.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return manager.Find(id0) == nullptr; }));
  driver->Board(0).SetAbsent(false);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return manager.Find(id0) != nullptr; }));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return hotPlug.calls == before + 2; }));
  EXPECT_GT(driver->Board(0).Reads(), reads + 4);
}

TEST(PciDiscovery, OneEntryPerIdAndCamerasWithoutDescriptionAreNotListed) {
  SimPciOptions same;
  same.sameId = true;
  {
    PciManager manager(std::make_shared<SimPciDriver>(2, same), {}, std::chrono::milliseconds(10));
    // Checked without a wait, so the constructor itself must have listed the boards and dropped
    // the second one with the same id.
    EXPECT_EQ(manager.BoardCount(), 1u);
  }
  SimPciOptions plain;
  plain.notZip = true;
  auto driver = std::make_shared<SimPciDriver>(1, plain);
  PciManager manager(driver, {}, std::chrono::milliseconds(10));
  const std::string id = "|" + PciParsePath(driver->Boards()[0]);
  // Waiting until the camera is found by id makes the empty list below mean "left out" and not
  // "not probed yet". Such a camera is known but has no model, and opening it gives null.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return manager.Find(id) != nullptr; }));
  EXPECT_EQ(manager.Find(id)->model, nullptr);
  std::vector<DeviceEntry> list;
  manager.EnumCameras(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(OpenPciCamera(manager, platform::Utf8ToUtf16(id).c_str(), u"", ProcessLibrary()), nullptr);
}

}  // namespace
}  // namespace vondra::pcie
