// The four USB accessories opened through the ordinary camera paths on simulated
// devices: identity checks, the focus adapter's action table, motion, temperature and
// stored block, and the filter wheel's moves through options 72 and 73.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/camera_open.h"
#include "api/library.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "device/accessories/filter_wheel.h"
#include "device/accessories/focus_adapter.h"
#include "device/accessories/thermistor.h"
#include "device/eeprom_cfg.h"
#include "device/tests/usb_test_support.h"
#include "sim/sim_accessories.h"
#include "vondra/vondra.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace accessory_devices_test {
namespace {

// The open result expected when the chip id register keeps giving a wrong value until the wait
// runs out.
constexpr HRESULT kIdTimeout = static_cast<HRESULT>(0x8007001F);

class AccessoryTest : public test::UsbSimTest {
 protected:
  // The trace flags are shared by the whole process and one test below sets a bit in them, so each
  // test begins from zero.
  AccessoryTest() { TraceFlags.store(0); }
  ~AccessoryTest() override {
    // Runs before the base fixture is torn down, so cameras left open by a test, including one
    // that stopped at a failed ASSERT, close while their simulated devices still exist.
    for (BaseImpl* cam : open_) CloseCamera(cam);
  }

  // Opened as the open exports do, so the exports take the handle.
  BaseImpl* Open(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    // A camera whose identity check failed still comes back as an object with the failure in
    // OpenResult, so tests look at both the pointer and that result.
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    if (cam) {
      open_.push_back(cam);
      ProcessLibrary().Cameras().Add(cam);
    }
    return cam;
  }
  void Close(BaseImpl* cam) {
    // Taken off the list first, so the destructor does not close it a second time.
    std::erase(open_, cam);
    CloseCamera(cam);
  }
  // Stores a configuration block in the device's EEPROM as the accessory would.
  void StoreBlock(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint8_t version,
                  const std::vector<std::uint8_t>& bytes, std::uint32_t max) {
    // Uses a handle of its own and gives it back before the camera opens. Clearing the log
    // afterwards keeps these setup transfers out of what a test later compares. A failed ASSERT
    // leaves only this helper, not the calling test.
    CUsb writer(ProcessLibrary().Host(), nullptr, dev->Path().c_str());
    ASSERT_EQ(writer.NewHandle(), S_OK);
    ASSERT_EQ(SaveEEPROMCfg(writer, version, bytes.data(), static_cast<std::uint32_t>(bytes.size()), max), S_OK);
    writer.DelHandle();
    dev->ClearLog();
  }
  // The raw memory image of the struct, field order and padding included, which is the form the
  // adapter's stored block is read in.
  static std::vector<std::uint8_t> BlockBytes(const FocusAdapterBlock& b) {
    std::vector<std::uint8_t> out(sizeof b);
    std::memcpy(out.data(), &b, sizeof b);
    return out;
  }
  // 16-bit accessory register writes (request 0x0D), as (register, value).
  static std::vector<std::pair<std::uint16_t, std::uint16_t>> Writes(const std::vector<sim::RequestRecord>& log) {
    // Keeps the order of the log, so comparing the result checks the sequence of the writes as
    // well as their values.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    for (const auto& r : log)
      if (r.request == 0x0D) out.emplace_back(r.plainIndex, r.plainValue);
    return out;
  }
  static std::size_t FpgaReads(const std::vector<sim::RequestRecord>& log, std::uint16_t reg) {
    std::size_t n = 0;
    for (const auto& r : log) n += (r.request == 0x0C && r.index == reg) ? 1 : 0;
    return n;
  }

  std::vector<BaseImpl*> open_;
};

// ---- every kind ----------------------------------------------------------------------------------

TEST_F(AccessoryTest, EveryAccessoryOpensAnswersAndCloses) {
  struct Case {
    const char* persona;
    const char* fpga;  // the version text, or null when the accessory has none
  };
  // The first three personas have a version text to compare; a null marks the two for which the
  // version is not asked.
  for (const Case& c : {Case{"usb-led", "1.2"}, Case{"usb-fwupdater", "1.3"}, Case{"usb-bootloader", "0.0"},
                        Case{"usb-aaf", nullptr}, Case{"usb-filterwheel", nullptr}}) {
    SCOPED_TRACE(c.persona);
    auto dev = Attach(c.persona);
    BaseImpl* cam = Open(dev);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    EXPECT_TRUE(dev->IsOpen());
    // Accessories send no frames: start does nothing and says so.
    EXPECT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              S_FALSE);
    char text[64] = {};
    if (c.fpga) {
      EXPECT_EQ(cam->get_FpgaVersion(text), S_OK);
      EXPECT_STREQ(text, c.fpga);
    }
    Close(cam);
    EXPECT_FALSE(dev->IsOpen());
  }
  // With all five closed, a handle still counted here would have been leaked by one of the
  // accessory kinds.
  EXPECT_EQ(ProcessLibrary().UsbHandles().Size(), 0u);
}

TEST_F(AccessoryTest, OnlyTheFocusAdapterAnswersItsOperation) {
  auto led = Attach("usb-led");
  BaseImpl* cam = Open(led);
  ASSERT_NE(cam, nullptr);
  int out = 0;
  // Action 28 is a plain read that the focus adapter answers, so the refusal comes from the kind
  // of device and not from the arguments.
  EXPECT_EQ(cam->AAF(28, 0, &out), E_NOTIMPL);
  EXPECT_EQ(cam->putAccessoryOption(72, 5), E_NOTIMPL);
  EXPECT_EQ(cam->get_Option(73, &out), E_NOTIMPL);
}

// Through the exported entry: the focus adapter's motor moves and its position reads
// back; an ordinary camera and another accessory answer E_NOTIMPL, touch neither the
// result nor the device.
TEST_F(AccessoryTest, TheExportedOperationDrivesTheAdapterMotorOnlyOnTheAdapter) {
  auto aaf = Attach("usb-aaf");
  BaseImpl* adapter = Open(aaf);
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(adapter->OpenResult(), S_OK);
  aaf->ClearLog();
  EXPECT_EQ(Vondra_AAF(adapter, 1, 1500, nullptr), S_OK);
  // The motor starts at 0, so register 3 gets the full distance of 1500. Register 2, the go
  // register, has to be written last, when distance and direction are in place.
  EXPECT_EQ(Writes(aaf->Log()),
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{4, 0}, {3, 1500}, {7, 100}, {6, 0}, {2, 1}}));
  int moving = -1;
  EXPECT_EQ(Vondra_AAF(adapter, 22, 0, &moving), S_OK);
  EXPECT_EQ(moving, 1);
  // Only the simulated clock moves the motor: 1500 steps take 1500 / kAafStepsPerMs milliseconds,
  // after which action 22 reports 0.
  clock_.Advance(1500 / sim::kAafStepsPerMs);
  EXPECT_EQ(Vondra_AAF(adapter, 22, 0, &moving), S_OK);
  EXPECT_EQ(moving, 0);
  EXPECT_EQ(aaf->Register16(1), 1500);  // the motor itself arrived
  int position = -1;
  EXPECT_EQ(Vondra_AAF(adapter, 2, 0, &position), S_OK);
  EXPECT_EQ(position, 1500);

  for (const char* persona : {"usb", "usb-mono", "usb-filterwheel"}) {
    SCOPED_TRACE(persona);
    auto dev = Attach(persona);
    BaseImpl* cam = Open(dev);
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->OpenResult(), S_OK);
    dev->ClearLog();
    // A value no answer gives, so an output written by mistake shows up in the check below.
    int out = -7;
    EXPECT_EQ(Vondra_AAF(cam, 2, 0, &out), E_NOTIMPL);
    EXPECT_EQ(Vondra_AAF(cam, 1, 100, &out), E_NOTIMPL);
    EXPECT_EQ(out, -7);
    EXPECT_TRUE(dev->Log().empty());
    Close(cam);
  }
}

// ---- identity ------------------------------------------------------------------------------------

TEST_F(AccessoryTest, AChipIdThatNeverComesEndsTheOpenAfterTwoSeconds) {
  for (const char* persona : {"usb-led", "usb-fwupdater"}) {
    SCOPED_TRACE(persona);
    sim::Persona p = Persona(persona);
    // The two kinds keep their chip id in different registers. The id is replaced in a copy of the
    // persona, so other tests still see the proper one.
    p.registers16[persona == std::string("usb-led") ? 0xFFFF : 0xFF00] = 0x1234;
    auto dev = Attach(p);
    // Measures simulated sleep, so the test itself takes no real time. The upper limit allows 300
    // ms beyond the two seconds for the other waits of an open.
    const std::uint64_t before = clock_.SleptMs();
    BaseImpl* cam = Open(dev);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), kIdTimeout);
    const std::uint64_t slept = clock_.SleptMs() - before;
    EXPECT_GE(slept, 2000u);
    EXPECT_LT(slept, 2300u);
  }
}

TEST_F(AccessoryTest, TheSkipChecksTraceBitEndsTheIdentityLoopAfterOneRead) {
  TraceFlags.store(kTraceSkipChecks);
  sim::Persona p = Persona("usb-led");
  p.registers16[0xFFFF] = 0x1234;
  auto dev = Attach(p);
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  // The wrong id is read once and then accepted, which shows that the bit skips the verdict and
  // the repeats but not the read itself.
  EXPECT_EQ(FpgaReads(dev->Log(), 0xFFFF), 1u);
}

TEST_F(AccessoryTest, TheLedReadsItsChipIdWithTheFpgaReadAndABadStatusCountsAsNoId) {
  auto dev = Attach("usb-led");
  // The first two answers come short (no status byte): they count as chip id 0.
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0x0C, .times = 2, .shortBy = 2});
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  // Two short answers and one good one make three reads of the id register. The register checked
  // next is read once, since the fault has been used up by then.
  EXPECT_EQ(FpgaReads(dev->Log(), 0xFFFF), 3u);
  EXPECT_EQ(FpgaReads(dev->Log(), 0xFEFF), 1u);
}

TEST_F(AccessoryTest, TheBootLoaderOpensWithoutReadingARegister) {
  auto dev = Attach("usb-bootloader");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  // Neither kind of register read may appear anywhere in the log of the open.
  for (const auto& r : dev->Log()) EXPECT_TRUE(r.request != 0x0A && r.request != 0x0C) << int(r.request);
}

// ---- focus adapter -------------------------------------------------------------------------------

TEST_F(AccessoryTest, FocusAdapterOpenWritesItsSettingsAndTheStoredPosition) {
  auto dev = Attach("usb-aaf");
  FocusAdapterBlock stored;
  stored.position = 1234;
  stored.reverse = 1;
  stored.maxPosition = 40000;
  StoreBlock(dev, 2, BlockBytes(stored), 128);
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(cam->OpenResult(), S_OK);
  // The last three pairs come from the stored block: reverse flag to 0x10, largest position to 8,
  // position to 0xFF00. The comparison covers the order too, so moving a write within the open
  // fails here.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> want = {
      {5, 0x50}, {9, 0x14}, {0xFF01, 0}, {0x10, 1}, {8, 40000}, {0xFF00, 1234}};
  EXPECT_EQ(Writes(dev->Log()), want);
  int position = 0;
  // The stored position is back without any motor move, because the open wrote it into the device.
  EXPECT_EQ(cam->AAF(2, 0, &position), S_OK);
  EXPECT_EQ(position, 1234);
}

TEST_F(AccessoryTest, FocusAdapterBlockIsClampedOnLoadAndIgnoredWhenOldOrShort) {
  FocusAdapterBlock wild;
  wild.maxPosition = 70000;
  wild.param15 = 300;
  wild.param11 = 9000;
  wild.param7 = 3;
  struct Case {
    std::uint8_t version;
    std::vector<std::uint8_t> bytes;
    int maxPosition, param15, param11;
  };
  // One of the ways a block is rejected: at 31 bytes it is too short, so none of its values is
  // used although the version is right.
  std::vector<std::uint8_t> shortBlock = BlockBytes(wild);
  shortBlock.resize(31);
  // The first case clamps 70000 to 65000, 300 to 255 and 9000 to 5000. The other two reject the
  // whole block, for its version or its length, and show the defaults 60000, 0 and 1000.
  for (const Case& c : {Case{2, BlockBytes(wild), 65000, 255, 5000}, Case{1, BlockBytes(wild), 60000, 0, 1000},
                        Case{2, shortBlock, 60000, 0, 1000}}) {
    // Length times ten plus version gives each case its own number; the short block of version 2
    // shows as 312.
    SCOPED_TRACE(c.bytes.size() * 10 + c.version);
    // Each case needs a fresh adapter, as the EEPROM of the one before still holds its block.
    bus_.DetachAll();
    auto dev = Attach("usb-aaf");
    StoreBlock(dev, c.version, c.bytes, 128);
    BaseImpl* cam = Open(dev);
    ASSERT_NE(cam, nullptr);
    int out = -1;
    EXPECT_EQ(cam->AAF(28, 0, &out), S_OK);
    EXPECT_EQ(out, c.maxPosition);
    EXPECT_EQ(cam->AAF(16, 0, &out), S_OK);
    EXPECT_EQ(out, c.param15);
    EXPECT_EQ(cam->AAF(12, 0, &out), S_OK);
    EXPECT_EQ(out, c.param11);
    // An out-of-range param7 of 3 reads as 0 in the accepted block too, the same as the default,
    // so one expectation serves all three cases.
    EXPECT_EQ(cam->AAF(8, 0, &out), S_OK);
    EXPECT_EQ(out, 0);
    Close(cam);
  }
}

TEST_F(AccessoryTest, FocusAdapterActionTable) {
  auto dev = Attach("usb-aaf");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  struct Case {
    int action, value;
    bool withOut;
    HRESULT hr;
    int out;  // checked when withOut and the answer is S_OK
  };
  // The rows run in order on one camera and build on each other. Writing 100 with action 9 gives
  // S_FALSE because that is already the value; 700 is then stored and read back by action 10.
  // Action 13 turns 9 into 1, so a following 1 changes nothing. Positions above 50000 are refused
  // at the end only because action 27 lowered the limit to that. Inserting or moving a row can
  // change later answers.
  const Case cases[] = {
      {7, 5, true, E_INVALIDARG, 0},   {7, 0, true, S_FALSE, 0},       {8, 0, true, S_OK, 0},
      {8, 0, false, S_FALSE, 0},       {9, 1001, true, E_INVALIDARG, 0}, {9, -1, true, E_INVALIDARG, 0},
      {9, 100, true, S_FALSE, 0},      {9, 700, true, S_OK, 0},        {10, 0, true, S_OK, 700},
      {11, 5001, true, E_INVALIDARG, 0}, {11, 5000, true, S_OK, 0},    {12, 0, true, S_OK, 5000},
      {13, 9, true, S_OK, 0},          {13, 1, true, S_FALSE, 0},      {14, 0, true, S_OK, 1},
      {15, 256, true, E_INVALIDARG, 0}, {15, 255, true, S_OK, 0},      {16, 0, true, S_OK, 255},
      {27, 65001, true, E_INVALIDARG, 0}, {27, 60000, true, S_FALSE, 0}, {27, 50000, true, S_OK, 0},
      {28, 0, true, S_OK, 50000},      {6, 0, true, S_OK, 0},          {6, 0, false, S_FALSE, 0},
      {253, 27, true, S_OK, 0},        {254, 27, true, S_OK, 65000},   {255, 28, true, S_OK, 60000},
      {254, 11, true, S_OK, 5000},     {255, 12, true, S_OK, 1000},    {254, 10, true, S_OK, 1000},
      {255, 9, true, S_OK, 100},       {254, 15, true, S_OK, 255},     {255, 16, true, S_OK, 0},
      {254, 7, true, S_OK, 0},         {254, 5, true, S_OK, 0},        {255, 14, true, S_OK, 0},
      {253, 17, true, E_INVALIDARG, 0}, {254, 9, false, S_FALSE, 0},   {22, 0, false, S_FALSE, 0},
      {3, 50001, true, E_INVALIDARG, 0}, {3, -5, true, E_INVALIDARG, 0}, {1, 50001, true, E_INVALIDARG, 0},
      {1, -1, true, E_INVALIDARG, 0},  {4, 0, true, E_INVALIDARG, 0},  {300, 0, true, E_INVALIDARG, 0},
      {20, 0, false, E_POINTER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << " value " << c.value);
    int out = -7;
    EXPECT_EQ(cam->AAF(c.action, c.value, c.withOut ? &out : nullptr), c.hr);
    // The listed actions store a value and have no result to compare; their effect is checked by
    // the reading action that follows them.
    if (c.withOut && c.hr == S_OK && c.action != 9 && c.action != 11 && c.action != 13 && c.action != 15 &&
        c.action != 27) {
      EXPECT_EQ(out, c.out);
    }
  }
  // Action 27 also told the device.
  EXPECT_EQ(dev->Register16(8), 50000);
}

TEST_F(AccessoryTest, FocusAdapterMovesWithItsDirectionAndReverseFlag) {
  auto dev = Attach("usb-aaf");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  int out = 0;

  // At the target already: only the go register is cleared.
  dev->ClearLog();
  EXPECT_EQ(cam->AAF(1, 0, nullptr), S_OK);
  EXPECT_EQ(Writes(dev->Log()), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{2, 0}}));

  dev->ClearLog();
  // From position 0 to 500 the distance equals the target; the move back further down shows that
  // register 3 takes the distance and not the position.
  EXPECT_EQ(cam->AAF(1, 500, nullptr), S_OK);
  EXPECT_EQ(Writes(dev->Log()),
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{4, 0}, {3, 500}, {7, 100}, {6, 0}, {2, 1}}));
  EXPECT_EQ(cam->AAF(22, 0, &out), S_OK);
  EXPECT_EQ(out, 1);  // moving
  // Exactly the time 500 steps need, so the motor has just arrived when it is asked again.
  clock_.Advance(500 / sim::kAafStepsPerMs);
  EXPECT_EQ(cam->AAF(22, 0, &out), S_OK);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(cam->AAF(2, 0, &out), S_OK);
  EXPECT_EQ(out, 500);

  // Back down with the reverse flag: the direction bit is turned, the motor still
  // reaches the target because the device turns it back.
  ASSERT_EQ(cam->AAF(5, 1, nullptr), S_OK);
  EXPECT_EQ(cam->AAF(13, 1, nullptr), S_OK);
  dev->ClearLog();
  // From 500 to 200 the distance is 300, and the direction register now holds 1 where the first
  // move wrote 0.
  EXPECT_EQ(cam->AAF(1, 200, nullptr), S_OK);
  EXPECT_EQ(Writes(dev->Log()),
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{4, 0}, {3, 300}, {7, 100}, {6, 1}, {2, 1}}));
  // Stopped half way.
  clock_.Advance(100 / sim::kAafStepsPerMs);
  dev->ClearLog();
  // A stop clears the distance and the go register. The motor had made 100 of its 300 steps from
  // 500, so the position reads 400.
  EXPECT_EQ(cam->AAF(23, 0, nullptr), S_OK);
  EXPECT_EQ(Writes(dev->Log()), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{3, 0}, {2, 0}}));
  EXPECT_EQ(cam->AAF(2, 0, &out), S_OK);
  EXPECT_EQ(out, 400);

  // Action 3 resets the counter.
  EXPECT_EQ(cam->AAF(3, 42, nullptr), S_OK);
  EXPECT_EQ(cam->AAF(2, 0, &out), S_OK);
  EXPECT_EQ(out, 42);
}

TEST_F(AccessoryTest, FocusAdapterTemperatureIsCachedForTwoSecondsAndFallsBackToTheDigitalSensor) {
  auto dev = Attach("usb-aaf");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  int t = 0;
  dev->ClearLog();
  EXPECT_EQ(cam->AAF(20, 0, &t), S_OK);
  // Temperatures are given in tenths of a degree, so 250 is 25.0.
  EXPECT_EQ(t, 250);  // 10 kilo-ohm
  // The digital reading sits in the upper 11 bits, in eighths of a degree and two's complement:
  // 2048 - 80 stands for -80, and -80 / 8 is -10.0.
  dev->SetRegister16(9, static_cast<std::uint16_t>((2048 - 80) << 5));  // -10.0 on the digital sensor
  dev->SetRegister16(0, 0);                                             // no thermistor
  // At exactly 2000 ms the cached value still counts; the extra millisecond further down is what
  // makes it stale. The changed registers therefore do not show yet.
  clock_.Advance(2000);
  EXPECT_EQ(cam->AAF(20, 0, &t), S_OK);
  EXPECT_EQ(t, 250);  // still the cached reading
  EXPECT_EQ(FpgaReads(dev->Log(), 0), 1u);
  clock_.Advance(1);
  EXPECT_EQ(cam->AAF(20, 0, &t), S_OK);
  EXPECT_EQ(t, -100);
  // The single read is the one from the first temperature; the second went to the digital sensor
  // alone.
  EXPECT_EQ(FpgaReads(dev->Log(), 0x10), 1u);  // the thermistor is not read without one fitted
  // A thermistor count of 4075 or more means an open thermistor: the digital sensor again.
  dev->SetRegister16(0, 1);
  dev->SetRegister16(0x10, 4080);
  // Multiplication binds tighter than the shift, so this is 288 << 5, and 288 / 8 gives 36.0.
  dev->SetRegister16(9, 36 * 8 << 5);  // 36.0
  clock_.Advance(2001);
  EXPECT_EQ(cam->AAF(20, 0, &t), S_OK);
  EXPECT_EQ(t, 360);
}

TEST(Thermistor, TheGivenPointsHoldAndTheCurveFalls) {
  const auto& table = ThermistorTable();
  const std::pair<int, double> given[] = {{-30, 175.2876}, {0, 32.7421}, {20, 12.5005}, {25, 10.0},
                                          {30, 8.0512},    {50, 3.5893}, {80, 1.2471}};
  // The table has one entry per degree from -30 up, so 0 degrees is at index 30 and 80 degrees at
  // index 110.
  for (const auto& [c, r] : given) EXPECT_DOUBLE_EQ(table[static_cast<std::size_t>(c + 30)], r) << c;
  // Strictly falling values give each resistance one place in the table, which the lookup from
  // resistance to temperature depends on.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) EXPECT_GT(table[i], table[i + 1]) << i;
  // R = 10 c / (4095 - c): c = 2047 is just under 10 kilo-ohm.
  EXPECT_EQ(static_cast<int>(ThermistorCelsius(2047) * 10), 250);
  // 10 * 4094 / 1 is 40940 kilo-ohm, far over the 175.2876 of the first entry, so the result stays
  // at the cold end.
  EXPECT_EQ(ThermistorCelsius(4094), -30.0);  // above the table's top
  // 10 / 4094 is about 0.002 kilo-ohm, under the 1.2471 of the last entry, so the result stays at
  // the hot end.
  EXPECT_EQ(ThermistorCelsius(1), 80.0);      // below its bottom
  // 200 eighths of a degree are 25.0.
  EXPECT_DOUBLE_EQ(DigitalSensorCelsius(200 << 5), 25.0);
  // All 11 bits set is -1 in two's complement, one eighth of a degree below zero.
  EXPECT_DOUBLE_EQ(DigitalSensorCelsius(static_cast<std::uint16_t>(0x7FF << 5)), -0.125);
  // Only the sign bit set is the lowest value, -1024 eighths.
  EXPECT_DOUBLE_EQ(DigitalSensorCelsius(static_cast<std::uint16_t>(0x400 << 5)), -128.0);
}

TEST_F(AccessoryTest, FocusAdapterStoresItsBlockAtCloseOnlyWhenItChanged) {
  auto dev = Attach("usb-aaf");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  Close(cam);
  // Request 0xEE would be the write of the block; an open and close without a change must not
  // cause one.
  for (const auto& r : dev->Log()) EXPECT_NE(r.request, 0xEE);

  cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(cam->AAF(9, 640, nullptr), S_OK);
  Close(cam);
  // The first object is gone, so the 640 read below can only come from the block stored at its
  // close.
  cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  int out = 0;
  EXPECT_EQ(cam->AAF(10, 0, &out), S_OK);
  EXPECT_EQ(out, 640);
  Close(cam);
}

// ---- filter wheel --------------------------------------------------------------------------------

TEST_F(AccessoryTest, FilterWheelTakesOnlyAStoredCountOfAWheelThatExists) {
  struct Case {
    std::uint8_t stored;
    int count;
    bool countWritten;
  };
  // Counts 5 and 8 are accepted and written to the wheel; 6 and 9 name no existing wheel, so the
  // count falls back to 7 and register 4 is left alone.
  for (const Case& c : {Case{6, 7, false}, Case{5, 5, true}, Case{8, 8, true}, Case{9, 7, false}}) {
    SCOPED_TRACE(int(c.stored));
    bus_.DetachAll();
    auto dev = Attach("usb-filterwheel");
    StoreBlock(dev, 1, {c.stored, 0, 0, 0}, 192);
    BaseImpl* cam = Open(dev);
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->OpenResult(), S_OK);
    int count = 0;
    EXPECT_EQ(cam->get_Option(72, &count), S_OK);
    EXPECT_EQ(count, c.count);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> want;
    if (c.countWritten) want.emplace_back(4, c.stored);
    // These writes follow in each case; the pair to register 1 is the same one a reset through
    // option 73 sends.
    want.insert(want.end(), {{6, kFilterWheelSetup}, {1, 1}, {1, 1}});
    EXPECT_EQ(Writes(dev->Log()), want);
    Close(cam);
  }
}

TEST_F(AccessoryTest, FilterWheelMovesAndReportsArrival) {
  auto dev = Attach("usb-filterwheel");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  int position = 0;
  clock_.Advance(sim::kWheelMsPerSlot);  // the reset at open has finished
  EXPECT_EQ(cam->get_Option(73, &position), S_OK);
  EXPECT_EQ(position, 0);

  dev->ClearLog();
  // The value carries two parts: the low byte is the slot, 3, which goes to register 2, and the
  // next byte, 1, goes to register 3 ahead of it.
  EXPECT_EQ(cam->putAccessoryOption(73, 0x103), S_OK);
  EXPECT_EQ(Writes(dev->Log()), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{3, 1}, {2, 3}}));
  EXPECT_EQ(cam->get_Option(73, &position), S_OK);
  EXPECT_EQ(position, -1);  // moving
  // Three slots from 0 to 3, each taking kWheelMsPerSlot.
  clock_.Advance(3 * sim::kWheelMsPerSlot);
  EXPECT_EQ(cam->get_Option(73, &position), S_OK);
  EXPECT_EQ(position, 3);

  dev->ClearLog();
  // Slot 3 is the one last commanded, so there is nothing to do, even though the upper byte
  // differs from the earlier call.
  EXPECT_EQ(cam->putAccessoryOption(73, 3), S_FALSE);
  EXPECT_EQ(cam->putAccessoryOption(73, 7), E_INVALIDARG);  // slot = count
  EXPECT_TRUE(Writes(dev->Log()).empty());
  // -1 is not a slot but asks for a reset, which leaves the wheel at slot 0.
  EXPECT_EQ(cam->putAccessoryOption(73, -1), S_OK);
  EXPECT_EQ(Writes(dev->Log()), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{1, 1}, {1, 1}}));
  EXPECT_EQ(cam->putAccessoryOption(73, 0), S_FALSE);  // reset commands slot 0
  EXPECT_EQ(cam->get_Option(73, nullptr), E_POINTER);
  EXPECT_EQ(cam->putAccessoryOption(74, 0), E_NOTIMPL);
}

TEST_F(AccessoryTest, FilterWheelSlotCountIsStoredAndWritten) {
  auto dev = Attach("usb-filterwheel");
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  dev->ClearLog();
  EXPECT_EQ(cam->putAccessoryOption(72, 5), S_OK);
  EXPECT_EQ(Writes(dev->Log()), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{4, 5}}));
  // With five slots the valid ones are 0 to 4, so the new count limits moves at once, before any
  // reopen.
  EXPECT_EQ(cam->putAccessoryOption(73, 5), E_INVALIDARG);
  Close(cam);
  cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  int count = 0;
  EXPECT_EQ(cam->get_Option(72, &count), S_OK);
  // The new camera object learns the count from the device, where the first one had stored it.
  EXPECT_EQ(count, 5);
}

TEST_F(AccessoryTest, FilterWheelPositionAnswers) {
  // A wheel whose position register holds what the test puts there.
  sim::Persona p = Persona("usb-filterwheel");
  // Without its model the simulated wheel does not move or answer by itself, so register 1 keeps
  // the value each case sets.
  p.registerModel.reset();
  auto dev = Attach(p);
  BaseImpl* cam = Open(dev);
  ASSERT_NE(cam, nullptr);
  // The commanded slot matters below: a position is reported only when the register agrees with
  // it.
  ASSERT_EQ(cam->putAccessoryOption(73, 2), S_OK);
  struct Case {
    std::uint16_t reg;
    int position;
  };
  // The slot is in the high byte: 0x0200 and 0x02FF both read as 2 whatever the low byte holds.
  // 0x0500 names slot 5 while 2 was commanded, so it counts as not arrived, and 0xFFFF gives -1 as
  // well.
  for (const Case& c : {Case{0x0200, 2}, Case{0xFFFF, -1}, Case{0x0500, -1}, Case{0x02FF, 2}}) {
    dev->SetRegister16(1, c.reg);
    int position = 99;
    EXPECT_EQ(cam->get_Option(73, &position), S_OK) << c.reg;
    EXPECT_EQ(position, c.position) << c.reg;
  }
  // No status byte in the answer: a failure, not a position.
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0x0C, .shortBy = 2});
  int position = 99;
  EXPECT_EQ(cam->get_Option(73, &position), E_FAIL);
  // A failed read leaves the caller's value alone.
  EXPECT_EQ(position, 99);
}

}  // namespace
}  // namespace accessory_devices_test
}  // namespace vondra
