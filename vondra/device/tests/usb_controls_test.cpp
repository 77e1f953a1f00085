// Queries and settings by name on the simulated camera, and the multi-region helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "api/library.h"
#include "device/cusb.h"
#include "usb_test_support.h"

namespace vondra {
namespace {

using test::Req;
using test::Requests;
using ::testing::ElementsAre;

// Checks a camera's settings and queries by name, and the region helpers, against a simulated USB
// device. A test attaches a persona, opens a CUsb on its path through the fixture and calls it. It
// then compares the returned code and value with what the device saw, either its request log or
// its registers and tables. A Req holds the request number, true for a read or false for a write,
// the value and the index. The RoiRect tests at the end are plain computations and need no device.
class ControlsTest : public test::UsbSimTest {
 protected:
  template <class T = CUsb>
  std::unique_ptr<T> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model) {
    // The camera gets the address of resolution_, so the fixture must outlive it. A camera held in
    // a test body's local variable satisfies this.
    auto cam = std::make_unique<T>(ProcessLibrary().Host(), &resolution_, 1, model, nullptr, dev->Path().c_str(), 2, 0);
    // ASSERT_EQ returns without a value and would not compile in a function that returns a
    // pointer, so a failed open is recorded here and the test goes on.
    EXPECT_EQ(cam->bOpenUSB(true, false), S_OK);
    cam->OpenState = S_OK;
    // Drops the traffic of opening, so that a test can compare the whole log with its own
    // requests.
    dev->ClearLog();
    return cam;
  }
  std::uint8_t resolution_ = 0;
};

TEST_F(ControlsTest, IdentityQueries) {
  sim::Persona p = Persona("usb");
  p.bcdDevice = 0x0123;
  auto dev = Attach(p);
  auto cam = Opened(dev, ModelFor(0x6130));
  std::uint16_t id = 0;
  EXPECT_EQ(cam->QueryByName("pid", &id), S_OK);
  EXPECT_EQ(id, sim::kStandInColourProductId);
  EXPECT_EQ(cam->QueryByName("vid", &id), S_OK);
  EXPECT_EQ(id, 0x0547);
  EXPECT_EQ(cam->QueryByName("revision", nullptr), 0x0123);  // the revision itself, not S_OK
  EXPECT_EQ(cam->QueryByName("bootloader", nullptr), 0);
  EXPECT_EQ(cam->QueryByName("usb32", nullptr), 0);
  // "pid" delivers its answer through the pointer and refuses null, while "revision", "bootloader"
  // and "usb32" answer in the return value and accept null.
  EXPECT_EQ(cam->QueryByName("pid", nullptr), E_POINTER);
  EXPECT_EQ(cam->QueryByName("nonesuch", &id), E_NOTIMPL);
  EXPECT_EQ(cam->PutByName("nonesuch", nullptr, 0), E_NOTIMPL);
  // None of the queries so far, nor the unknown setting, sent a request to the device.
  EXPECT_TRUE(dev->Log().empty());

  // The flag goes on a local copy, which leaves the model that ModelFor returned unchanged.
  CameraModel usb32 = *ModelFor(0x6130);
  usb32.flags |= model_flag::kUsb32Over30;
  cam->Model = &usb32;
  EXPECT_EQ(cam->QueryByName("usb32", nullptr), 1);

  auto boot = Attach("usb-bootloader");
  CUsb loader(ProcessLibrary().Host(), nullptr, boot->Path().c_str());
  ASSERT_EQ(loader.NewHandle(), S_OK);
  EXPECT_EQ(loader.QueryByName("bootloader", nullptr), 1);
}

TEST_F(ControlsTest, VersionTextsAreTerminatedInsideSixteenBytes) {
  sim::Persona p = Persona("usb");
  p.firmwareVersion = "3.1.5";
  p.hardwareVersion = "0123456789ABCDEF";  // fills all 16 bytes
  auto dev = Attach(p);
  auto cam = Opened(dev, ModelFor(0x6130));
  char text[16];
  // The fill makes a missing terminator visible: in zeroed memory the text would seem to end
  // correctly by itself.
  std::memset(text, 'z', sizeof(text));
  ASSERT_EQ(cam->QueryByName("fwversion", text), S_OK);
  EXPECT_STREQ(text, "3.1.5");
  ASSERT_EQ(cam->QueryByName("hwversion", text), S_OK);
  // Fifteen characters are kept and the sixteenth byte holds the terminator, so the final F is
  // lost.
  EXPECT_EQ(std::string(text), "0123456789ABCDE");
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x1E, true, 0, 0}, Req{0x1F, true, 0, 0}));
  // Takes 16 bytes off the reply, as many as the buffer holds. The query must then fail and not
  // report an empty version as success.
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0x1E, .shortBy = 16});
  EXPECT_EQ(cam->QueryByName("fwversion", text), E_FAIL);
}

TEST_F(ControlsTest, McuVersionOnCooledNewProtocolModels) {
  auto dev = Attach("usb-mono");
  auto cam = Opened(dev, ModelFor(0x101A));
  // The low byte of each register is printed first. 0x0203 gives 3.2, 0x1805 gives 5 and 0x18 = 24
  // for the year 2024, and 0x0C1F gives 31 and then 12, which makes "3.2.5.20243112".
  dev->SetRegister16(0xFD00, 0x0203);
  dev->SetRegister16(0xFB00, 0x1805);
  dev->SetRegister16(0xF900, 0x0C1F);
  char text[32] = {};
  ASSERT_EQ(cam->QueryByName("mcuversion", text), S_OK);
  EXPECT_STREQ(text, "3.2.5.20243112");
  // A write of 1 to 0x4F00 has to go out before the version registers are read.
  EXPECT_EQ(Requests(dev->Log()).front(), (Req{0x0B, false, 1, 0x4F00}));

  for (std::uint16_t reg : {0xFD00, 0xFB00, 0xF900}) dev->SetRegister16(reg, 0x9999);
  EXPECT_EQ(cam->QueryByName("mcuversion", text), E_NOTIMPL);

  // Models without fan or cooler, and legacy devices, have none.
  auto colour = Attach("usb");
  auto plain = Opened(colour, ModelFor(0x6130));
  EXPECT_EQ(plain->QueryByName("mcuversion", text), E_NOTIMPL);
  EXPECT_TRUE(colour->Log().empty());
}

class OemCam : public CUsb {
 public:
  using CUsb::CUsb;
  // Adds the capability bit without which "oemid" answers E_NOTIMPL, as the plain camera below
  // shows.
  std::uint32_t GetCaps() override { return CUsb::GetCaps() | 0x80000; }
};

TEST_F(ControlsTest, OemIdNeedsItsCapabilityAndAValue) {
  auto dev = Attach("usb");
  auto plain = Opened(dev, ModelFor(0x6130));
  std::uint32_t id = 0;
  EXPECT_EQ(plain->QueryByName("oemid", &id), E_NOTIMPL);
  // Destroys the first camera before a second one opens the same device.
  plain.reset();
  auto cam = Opened<OemCam>(dev, ModelFor(0x6130));
  dev->SetRegister16(0xF700, 0x1234);
  // The register at 0xF700 is the high half of the id and 0xF500 the low half. 0x9999 in the low
  // half alone is an ordinary value; with both halves at 0x9999 there is no id.
  dev->SetRegister16(0xF500, 0x9999);
  ASSERT_EQ(cam->QueryByName("oemid", &id), S_OK);
  EXPECT_EQ(id, 0x12349999u);
  dev->SetRegister16(0xF700, 0x9999);
  EXPECT_EQ(cam->QueryByName("oemid", &id), E_NOTIMPL);
}

TEST_F(ControlsTest, BootLoaderSwitchByName) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, ModelFor(0x6130));
  EXPECT_EQ(cam->PutByName("bootloader", nullptr, 0), S_OK);
  EXPECT_TRUE(dev->BootLoaderRequested());
}

// The first three fields go into the store; enabled is the value IspInit must then write to
// 0xF200.
struct IspCase {
  std::int32_t mode;
  bool rawOn, raw2;
  std::uint16_t enabled;
};

class IspInitTest : public ControlsTest, public ::testing::WithParamInterface<IspCase> {};

TEST_P(IspInitTest, TheStoreDecidesWhetherTheProcessorRuns) {
  auto dev = Attach("usb-isp");
  auto store = Store();
  store->ispMode = GetParam().mode;
  store->rawOn = GetParam().rawOn;
  store->raw2 = GetParam().raw2;
  // Built by hand because Opened passes no store. The camera takes a raw pointer, so store is
  // declared first and destroyed last.
  CUsb cam(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x132B), store.get(), dev->Path().c_str(), 2, 0);
  ASSERT_EQ(cam.bOpenUSB(true, false), S_OK);
  dev->ClearLog();
  ASSERT_EQ(cam.IspInit(2, 1), S_OK);
  // The order counts as well as the values. The first argument, 2, arrives at 0xF400, and the last
  // three writes are the same whether the processor is enabled or not.
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0B, false, GetParam().enabled, 0xF200}, Req{0x0B, false, 1, 0xFA00},
                                                Req{0x0B, false, 2, 0xF400}, Req{0x0B, false, 1, 0xF600}));
}

// Mode 1 enables the processor even with rawOn set, and -1 disables it. Mode 0 follows the raw
// settings: rawOn without raw2 disables it, and raw2 enables it again.
INSTANTIATE_TEST_SUITE_P(Modes, IspInitTest,
                         ::testing::Values(IspCase{1, true, false, 1}, IspCase{-1, false, false, 0},
                                           IspCase{0, false, false, 1}, IspCase{0, true, false, 0},
                                           IspCase{0, true, true, 1}, IspCase{7, false, false, 1}));

TEST_F(ControlsTest, IspSwitchesForMatrixAndWhiteBalance) {
  auto dev = Attach("usb-isp");
  auto cam = Opened(dev, ModelFor(0x132B));
  EXPECT_EQ(cam->IspEnMatrix(), S_OK);
  EXPECT_EQ(cam->IspEnWB(), S_OK);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0B, false, 1, 0xF800}, Req{0x0B, false, 1, 0xFC00}));
}

TEST_F(ControlsTest, ShortGammaTablesAreNotReadPastTheirEnd) {
  auto dev = Attach("usb-isp");
  auto cam = Opened(dev, ModelFor(0x132B));
  std::vector<std::uint16_t> gamma(256, 0x1234);  // 8 bits: 256 entries, one transfer of 1,024
  ASSERT_EQ(cam->IspSetGamma(gamma.data(), 8), S_OK);
  const auto block = dev->Table(0x2200);
  ASSERT_EQ(block.size(), 2048u);
  // 256 entries of two bytes fill bytes 0 to 511, low byte first, so this is the last entry. What
  // follows must be zeros and not memory from behind the vector.
  EXPECT_EQ(block[510], 0x34);
  EXPECT_EQ(block[511], 0x12);
  EXPECT_EQ(block[512], 0);
  EXPECT_EQ(block[2047], 0);
}

TEST_F(ControlsTest, HdrSlopeSaturatesAtTheRegisterWidth) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, ModelFor(0x6130));
  ASSERT_EQ(cam->SetHdrKb(100, 9), S_OK);
  EXPECT_EQ(dev->Register16(0x1F0C), 128);
  // 65535 x 1.28 is about 83884; cut to 16 bits it would wrap to 18348, a gentler slope than the
  // one asked for.
  ASSERT_EQ(cam->SetHdrKb(65535, 9), S_OK);  // x 1.28 does not fit 16 bits
  EXPECT_EQ(dev->Register16(0x1F0C), 65535);
  EXPECT_EQ(dev->Register16(0x1F0D), 9);
}

// ---------------------------------------------------------------- multi-region helpers

struct CombineCase {
  const char* what;
  std::vector<RoiRect> list;
  std::int32_t offsetAlign, sizeAlign;
  HRESULT result;
  RoiRect combined;
};

class CombineRoiTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineRoiTest, Combines) {
  const CombineCase& c = GetParam();
  // No expected result contains -1, so a write to out on a failing path would show.
  RoiRect out{-1, -1, -1, -1};
  EXPECT_EQ(RoiRect::CombineRoiN(c.list.data(), static_cast<std::uint32_t>(c.list.size()), c.offsetAlign,
                                 c.offsetAlign, c.sizeAlign, c.sizeAlign, out),
            c.result)
      << c.what;
  const RoiRect expected = c.result == S_OK ? c.combined : RoiRect{-1, -1, -1, -1};  // untouched on failure
  EXPECT_EQ(out, expected) << c.what;
}

// Rectangles are left, top, right, bottom. The extents along the joined axis add up and gaps
// vanish: the stacked heights 40, 20 and 4 give 64, whatever the list order. That axis starts
// again at 0, as the last case shows, while a single rectangle keeps its place even when
// unaligned. Size alignment applies to the joined axis: height 50 passes with 4 side by side, but
// width 100 fails with 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombineRoiTest,
    ::testing::Values(
        CombineCase{"side by side", {{0, 0, 100, 50}, {200, 0, 300, 50}}, 4, 4, S_OK, {0, 0, 200, 50}},
        CombineCase{"stacked", {{8, 0, 72, 40}, {8, 100, 72, 120}, {8, 60, 72, 64}}, 4, 4, S_OK, {8, 0, 72, 64}},
        CombineCase{"one rectangle", {{3, 5, 101, 201}}, 4, 4, S_OK, {3, 5, 101, 201}},
        CombineCase{"overlapping columns", {{0, 0, 100, 50}, {96, 0, 200, 50}}, 4, 4, E_INVALIDARG, {}},
        CombineCase{"unaligned offset", {{0, 0, 100, 50}, {202, 0, 302, 50}}, 4, 4, E_INVALIDARG, {}},
        CombineCase{"unaligned size", {{0, 0, 100, 50}, {200, 0, 304, 50}}, 4, 8, E_INVALIDARG, {}},
        CombineCase{"empty entry", {{0, 0, 100, 50}, {200, 0, 200, 50}}, 1, 1, E_INVALIDARG, {}},
        CombineCase{"a grid overlaps itself", {{0, 0, 100, 50}, {200, 0, 300, 50}, {0, 60, 100, 110}, {200, 60, 300, 110}},
                    4, 4, E_INVALIDARG, {}},
        CombineCase{"alignment 0 allows anything", {{1, 0, 3, 5}, {7, 0, 10, 5}}, 0, 0, S_OK, {0, 0, 5, 5}}));

TEST(CombineRoi, NothingToCombineLeavesTheResult) {
  RoiRect out{1, 2, 3, 4};
  EXPECT_EQ(RoiRect::CombineRoiN(nullptr, 0, 4, 4, 4, 4, out), S_OK);
  EXPECT_EQ(out, (RoiRect{1, 2, 3, 4}));
}

TEST(SplitRoiGrid, AGridGivesItsColumnsAndRows) {
  // Listed row by row. A column result carries just left and right and a row result just top and
  // bottom, with the other two fields 0.
  const std::vector<RoiRect> grid = {{0, 0, 100, 50},    {200, 0, 300, 50},    {400, 0, 420, 50},
                                     {0, 80, 100, 90},   {200, 80, 300, 90},   {400, 80, 420, 90}};
  std::vector<RoiRect> columns, rows;
  ASSERT_EQ(RoiRect::SplitRoiGrid(grid.data(), 6, columns, rows), S_OK);
  EXPECT_THAT(columns, ElementsAre(RoiRect{0, 0, 100, 0}, RoiRect{200, 0, 300, 0}, RoiRect{400, 0, 420, 0}));
  EXPECT_THAT(rows, ElementsAre(RoiRect{0, 0, 0, 50}, RoiRect{0, 80, 0, 90}));

  const std::vector<RoiRect> twoByTwo = {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}, {20, 20, 30, 30}};
  // The vectors still hold three columns and two rows from the first call; the sizes below show
  // that results are replaced, not appended.
  ASSERT_EQ(RoiRect::SplitRoiGrid(twoByTwo.data(), 4, columns, rows), S_OK);
  EXPECT_EQ(columns.size(), 2u);
  EXPECT_EQ(rows.size(), 2u);
  // Unlike CombineRoiN, which leaves its result alone when given nothing, this empties both
  // vectors.
  EXPECT_EQ(RoiRect::SplitRoiGrid(nullptr, 0, columns, rows), S_OK);
  EXPECT_TRUE(columns.empty() && rows.empty());
}

TEST(SplitRoiGrid, EntriesThatBreakTheGridAreRefused) {
  std::vector<RoiRect> columns, rows;
  // Three entries cannot fill rows of two.
  const std::vector<RoiRect> ragged = {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}};
  EXPECT_EQ(RoiRect::SplitRoiGrid(ragged.data(), 3, columns, rows), E_INVALIDARG);
  // The second row already must repeat the first row's columns and share its own top.
  const std::vector<RoiRect> shifted = {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}, {24, 20, 34, 30}};
  EXPECT_EQ(RoiRect::SplitRoiGrid(shifted.data(), 4, columns, rows), E_INVALIDARG);
  // The last entry has the right columns but starts at 22 where its row starts at 20.
  const std::vector<RoiRect> uneven = {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}, {20, 22, 30, 30}};
  EXPECT_EQ(RoiRect::SplitRoiGrid(uneven.data(), 4, columns, rows), E_INVALIDARG);
  EXPECT_TRUE(columns.empty() && rows.empty());
}

}  // namespace
}  // namespace vondra
