// The camera object's named device operations reach the device operation each name
// stands for, with the value narrowed as that operation takes it, and readings come back
// as the device gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/cam.h"

namespace vondra {
namespace {

// One call as the camera saw it. Arguments are widened to 64 bits after the operation's own
// parameter type has already cut them down, so a signed -5 and an unsigned 0xFFFFFFFB stay
// different values here.
struct Heard {
  std::string name;
  std::vector<std::int64_t> args;
  // Compares the name and then the whole argument vector, length included, so a ResetSensor call
  // with no arguments does not equal one that was handed a 0.
  friend bool operator==(const Heard&, const Heard&) = default;
};

// Records every call; readings answer fixed values.
class ListeningCam final : public Cam {
 public:
  // Calls in the order they arrived. It is never cleared, so the table tests build a new camera
  // for each row to be able to expect exactly one entry.
  std::vector<Heard> heard;
  // Takes the arguments by value so that the braced lists in the overrides can be moved into the
  // record. Its constant S_OK lets a test see that the operation's result comes back through Put
  // and PutAt.
  HRESULT Hear(const char* name, std::vector<std::int64_t> args) {
    heard.push_back({name, std::move(args)});
    return S_OK;
  }

  // The overrides from here down to Flush answer without recording. A setting sent to one of them
  // by mistake leaves heard empty and fails the size check.
  bool IsOpen() override { return true; }
  HRESULT DeviceReset() override { return S_OK; }
  HRESULT IspEnable(bool) override { return S_OK; }
  std::uint32_t ReadDefectTable(std::vector<std::uint8_t>&) override { return 0; }
  RoiRect AlignRoi(const RoiRect& r) override { return r; }
  HRESULT SetLEDState(std::uint8_t, std::uint8_t, std::uint16_t) override { return S_OK; }
  HRESULT ReadEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return S_OK; }
  HRESULT WriteEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return S_OK; }
  HRESULT GetEEPROMSize() override { return 0; }
  HRESULT IspSetWB(std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT IspSetBB(std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetMatrix(const double[9]) override { return S_OK; }
  HRESULT IspSetAWBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetAERect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetABBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetGamma(const std::uint16_t*, std::uint32_t) override { return S_OK; }
  HRESULT Pause(bool) override { return S_OK; }
  HRESULT Flush() override { return S_OK; }

  // settings
  HRESULT SetTestPattern(std::uint16_t v) override { return Hear("SetTestPattern", {v}); }
  // The parameter is bool, so the conversion happens before the call is recorded: a setting value
  // of 7 is heard as 1.
  HRESULT SetHighFullwell(bool v) override { return Hear("SetHighFullwell", {v}); }
  HRESULT SetTailLight(bool v) override { return Hear("SetTailLight", {v}); }
  HRESULT SetZeroOffset(std::uint32_t v) override { return Hear("SetZeroOffset", {v}); }
  HRESULT SetMechanicalShutter(std::uint32_t v) override { return Hear("SetMechanicalShutter", {v}); }
  HRESULT ResetSensor() override { return Hear("ResetSensor", {}); }
  // Takes two 16-bit gains, while the setting carries both in one 32-bit value, so the split has
  // to happen before this call. The order h, l is kept in the record.
  HRESULT SetHdrGain(std::uint16_t h, std::uint16_t l) override { return Hear("SetHdrGain", {h, l}); }
  HRESULT SetHwDefect(std::uint32_t v) override { return Hear("SetHwDefect", {v}); }
  HRESULT SetFpncHw(std::uint32_t v) override { return Hear("SetFpncHw", {v}); }
  HRESULT SetRealtime(std::uint32_t v) override { return Hear("SetRealtime", {v}); }
  // This is the operation that kBinningParam reaches; the two names do not match, so the table row
  // is what ties them together.
  HRESULT SetParam65(std::uint32_t v) override { return Hear("SetParam65", {v}); }
  HRESULT SetModeSeqTimestamp(std::uint32_t v) override { return Hear("SetModeSeqTimestamp", {v}); }
  HRESULT ResetSeqTimestamp(std::uint32_t v) override { return Hear("ResetSeqTimestamp", {v}); }
  HRESULT SetSequencerMode(std::uint32_t v) override { return Hear("SetSequencerMode", {v}); }
  HRESULT SetSequencerNumber(std::uint32_t v) override { return Hear("SetSequencerNumber", {v}); }
  HRESULT SetSequencerExpoTime(std::uint32_t i, std::uint32_t v) override {
    return Hear("SetSequencerExpoTime", {i, v});
  }
  HRESULT SetSequencerExpoGain(std::uint32_t i, std::uint16_t v) override {
    return Hear("SetSequencerExpoGain", {i, v});
  }
  HRESULT SetTimedTriggerNum(std::uint32_t v) override { return Hear("SetTimedTriggerNum", {v}); }
  HRESULT SetMotorNumber(std::uint32_t v) override { return Hear("SetMotorNumber", {v}); }
  // The position is signed while PutAt takes an unsigned value, so a negative position is recorded
  // as negative only if the bits were reinterpreted as int32 on the way.
  HRESULT SetMotorPos(std::uint32_t m, std::int32_t v) override { return Hear("SetMotorPos", {m, v}); }
  HRESULT SetHwEvent(std::uint16_t e, std::uint32_t v) override { return Hear("SetHwEvent", {e, v}); }
  HRESULT SetHeartbeat(std::uint16_t v) override { return Hear("SetHeartbeat", {v}); }
  HRESULT SetLineLength(std::uint32_t v) override { return Hear("SetLineLength", {v}); }
  HRESULT SetScanDirection(std::uint32_t v) override { return Hear("SetScanDirection", {v}); }
  HRESULT SetExposurePreDelay(std::uint32_t v) override { return Hear("SetExposurePreDelay", {v}); }
  HRESULT SetExposurePostDelay(std::uint32_t v) override { return Hear("SetExposurePostDelay", {v}); }
  HRESULT SetLinePreDelay(std::uint32_t v) override { return Hear("SetLinePreDelay", {v}); }
  HRESULT SetLinePostDelay(std::uint32_t v) override { return Hear("SetLinePostDelay", {v}); }
  HRESULT SetDigitalGain(std::uint32_t v) override { return Hear("SetDigitalGain", {v}); }
  HRESULT SetTecVoltageMax(std::uint32_t v) override { return Hear("SetTecVoltageMax", {v}); }
  HRESULT SetFocusPos(std::int32_t v) override { return Hear("SetFocusPos", {v}); }

  // readings
  HRESULT GetTecVoltage(std::uint32_t* v) override { return *v = 1201, S_OK; }
  // The comma expression stores the reading first and then yields S_OK as the result. The negative
  // 16-bit value checks sign extension: widened as unsigned, it would come back as 65383.
  HRESULT GetSensorTemperature(std::int16_t* v) override { return *v = -153, S_OK; }
  // Above 32767 on purpose of range: passed through a signed 16-bit type, this reading would come
  // back as -5536.
  HRESULT GetHeartbeat(std::uint16_t* v) override { return *v = 60000, S_OK; }
  HRESULT GetPower(std::uint32_t* v) override { return *v = 4500, S_OK; }
  HRESULT GetChamberHT(std::int32_t* v) override { return *v = -7, S_OK; }
  HRESULT GetEnvHT(std::int32_t* v) override { return *v = 0x00400123, S_OK; }
  HRESULT GetUptime(std::uint32_t* v) override { return *v = 86400, S_OK; }
  HRESULT GetDigitalGain(std::uint32_t* v) override { return *v = 3, S_OK; }
  HRESULT GetScanDirection(std::uint32_t* v) override { return *v = 2, S_OK; }
  HRESULT GetSequencerMode(std::uint32_t* v) override { return *v = 1, S_OK; }
  HRESULT GetFocusPos(std::int32_t* v) override { return *v = -42, S_OK; }
  // From here to GetOption134 the operations return their value directly and have no result code,
  // so Get has to write the value out and supply S_OK itself.
  std::uint32_t GetLineLength() override { return 1900; }
  std::uint32_t GetOverclockMax() override { return 12; }
  std::uint32_t GetLevelRangeAlign() override { return 8; }
  std::uint32_t GetStreamHint() override { return 5; }
  // For the two lists Get reports the number of entries and not their contents: {1, 2, 4} reads as
  // 3 through kLaneCount, and the bias list below reads as 4.
  std::vector<std::uint32_t> GetLaneList() override { return {1, 2, 4}; }
  std::vector<std::uint16_t> GetVoltageBiasList() override { return {1, 2, 3, 4}; }
  std::uint32_t GetOption119() override { return 119; }
  // All 32 bits set, which has no positive int32 counterpart; through the signed output of Get it
  // is expected as -1.
  std::uint32_t GetOption129() override { return 0xFFFFFFFFu; }
  std::uint32_t GetOption130() override { return 130; }
  std::uint32_t GetOption131() override { return 131; }
  std::uint32_t GetOption134() override { return 134; }
  // The state of the event travels in the result code, not in an output parameter. GetAt turns
  // S_FALSE into state 1 and S_OK into state 0, and answers S_OK itself in both cases.
  HRESULT GetHwEvent(std::uint16_t event) override { return event == 0x4001 ? S_FALSE : S_OK; }
};

using S = DeviceSetting;

// Runs one row at a time: Put on a new camera, then a check that exactly one operation was heard,
// with the expected name and arguments. A new setting is covered by adding a row and a recording
// override.
TEST(DeviceOps, EachSettingReachesItsDeviceOperationNarrowedAsItTakesIt) {
  struct Case {
    S setting;
    // Kept at the 32-bit width that Put accepts, so that a row can carry bits which the
    // operation's narrower parameter must drop.
    std::uint32_t value;
    Heard expected;
  };
  // The rows with wide values show the narrowing. 0x12345 keeps its low 16 bits, 0x2345, and
  // heartbeat 0x10064 becomes 0x0064, which is 100. HDR gain 0x00640032 splits into the high half
  // 0x64 (100) and the low half 0x32 (50), in that order. Focus position -5 is passed as
  // 0xFFFFFFFB and must arrive as -5 again.
  const Case cases[] = {
      {S::kTestPattern, 0x12345, {"SetTestPattern", {0x2345}}},
      {S::kHighFullwell, 7, {"SetHighFullwell", {1}}},
      {S::kTailLight, 0, {"SetTailLight", {0}}},
      {S::kZeroOffset, 9, {"SetZeroOffset", {9}}},
      {S::kMechanicalShutter, 2, {"SetMechanicalShutter", {2}}},
      {S::kResetSensor, 0, {"ResetSensor", {}}},
      {S::kHdrGain, 0x00640032, {"SetHdrGain", {100, 50}}},
      {S::kHwDefect, 0x0301, {"SetHwDefect", {0x0301}}},
      {S::kFpncHw, 4, {"SetFpncHw", {4}}},
      {S::kRealtime, 1, {"SetRealtime", {1}}},
      {S::kBinningParam, 0x0102, {"SetParam65", {0x0102}}},
      {S::kSeqTimestampMode, 3, {"SetModeSeqTimestamp", {3}}},
      {S::kResetSeqTimestamp, 77, {"ResetSeqTimestamp", {77}}},
      {S::kSequencerMode, 1, {"SetSequencerMode", {1}}},
      {S::kSequencerNumber, 16, {"SetSequencerNumber", {16}}},
      {S::kTimedTriggerNumber, 5, {"SetTimedTriggerNum", {5}}},
      {S::kMotorNumber, 3, {"SetMotorNumber", {3}}},
      {S::kHeartbeat, 0x10064, {"SetHeartbeat", {100}}},
      {S::kLineLength, 2000, {"SetLineLength", {2000}}},
      {S::kScanDirection, 1, {"SetScanDirection", {1}}},
      {S::kExposurePreDelay, 10, {"SetExposurePreDelay", {10}}},
      {S::kExposurePostDelay, 11, {"SetExposurePostDelay", {11}}},
      {S::kLinePreDelay, 12, {"SetLinePreDelay", {12}}},
      {S::kLinePostDelay, 13, {"SetLinePostDelay", {13}}},
      {S::kDigitalGain, 6, {"SetDigitalGain", {6}}},
      {S::kTecVoltageMax, 1400, {"SetTecVoltageMax", {1400}}},
      {S::kFocusPosition, static_cast<std::uint32_t>(-5), {"SetFocusPos", {-5}}},
  };
  for (const Case& c : cases) {
    ListeningCam cam;
    // The camera is used through its DeviceOps interface, where a setting is chosen by its
    // enumerator, so the row tests the path from that enumerator to the recording override.
    DeviceOps& ops = cam;
    EXPECT_EQ(ops.Put(c.setting, c.value), S_OK) << c.expected.name;
    // This has to be an ASSERT, because indexing an empty vector on the next line would be
    // undefined. A size of 2 would mean that one Put caused two device calls.
    ASSERT_EQ(cam.heard.size(), 1u) << c.expected.name;
    EXPECT_EQ(cam.heard[0], c.expected) << c.expected.name;
  }
}

// PutAt hands the index on as the first argument and the value as the second. The reading
// direction is checked afterwards with GetAt on a hardware event.
TEST(DeviceOps, IndexedSettingsCarryTheirIndex) {
  struct Case {
    S setting;
    std::uint32_t index;
    std::uint32_t value;
    Heard expected;
  };
  // Index and value differ in each row, so swapped arguments would be noticed. Gain 0x10190 drops
  // to its low 16 bits, 0x0190, and motor position -300 is passed as 0xFFFFFED4 and arrives as
  // -300.
  const Case cases[] = {
      {S::kSequencerExpoTime, 4, 250000, {"SetSequencerExpoTime", {4, 250000}}},
      {S::kSequencerExpoGain, 5, 0x10190, {"SetSequencerExpoGain", {5, 0x0190}}},
      {S::kMotorPosition, 2, static_cast<std::uint32_t>(-300), {"SetMotorPos", {2, -300}}},
      {S::kHwEvent, 0x4002, 1, {"SetHwEvent", {0x4002, 1}}},
  };
  for (const Case& c : cases) {
    ListeningCam cam;
    DeviceOps& ops = cam;
    EXPECT_EQ(ops.PutAt(c.setting, c.index, c.value), S_OK) << c.expected.name;
    ASSERT_EQ(cam.heard.size(), 1u) << c.expected.name;
    EXPECT_EQ(cam.heard[0], c.expected) << c.expected.name;
  }
  ListeningCam cam;
  // Starts at a value that neither answer uses, so a GetAt that wrote nothing would fail the first
  // check. The second call must then change the 1 back to 0.
  std::int32_t state = -1;
  EXPECT_EQ(cam.GetAt(S::kHwEvent, 0x4001, &state), S_OK);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(cam.GetAt(S::kHwEvent, 0x4000, &state), S_OK);
  EXPECT_EQ(state, 0);
}

// Each reading ends up in one int32 whatever the width and sign of the device's own type, so the
// table mixes 16-bit, 32-bit, signed, unsigned and list-length readings.
TEST(DeviceOps, ReadingsComeBackAsTheDeviceGivesThem) {
  struct Case {
    S setting;
    std::int32_t expected;
  };
  const Case cases[] = {
      {S::kTecVoltage, 1201},     {S::kSensorTemperature, -153}, {S::kHeartbeat, 60000},
      {S::kPower, 4500},          {S::kChamberHT, -7},           {S::kEnvHT, 0x00400123},
      {S::kUptime, 86400},        {S::kDigitalGain, 3},          {S::kScanDirection, 2},
      {S::kSequencerMode, 1},     {S::kFocusPosition, -42},      {S::kLineLength, 1900},
      {S::kOverclockMax, 12},     {S::kLevelRangeAlign, 8},      {S::kStreamHint, 5},
      {S::kLaneCount, 3},         {S::kVoltageBiasCount, 4},     {S::kDeviceValue119, 119},
      {S::kDeviceValue129, -1},   {S::kDeviceValue130, 130},     {S::kDeviceValue131, 131},
      {S::kDeviceValue134, 134},
  };
  for (const Case& c : cases) {
    ListeningCam cam;
    DeviceOps& ops = cam;
    // No row expects 0, so a Get that answers S_OK without writing its output still fails the
    // value check.
    std::int32_t value = 0;
    // The rows hold no name, so a failure is identified by the setting's number.
    EXPECT_EQ(ops.Get(c.setting, &value), S_OK) << static_cast<int>(c.setting);
    EXPECT_EQ(value, c.expected) << static_cast<int>(c.setting);
  }
}

// These two are state held by the camera object itself. They are written through DeviceOps and
// read back both through it and through the camera's own members, to show that both see the same
// value.
TEST(DeviceOps, ThePacketTimeoutAndTriggerModeAreKeptOnTheDevice) {
  ListeningCam cam;
  DeviceOps& ops = cam;
  EXPECT_EQ(ops.Put(S::kNoPacketTimeout, 500), S_OK);
  EXPECT_EQ(cam.NoPacketTimeout.load(), 500u);
  // Read returns the value directly, unlike Get, which fills an output and returns a result code.
  EXPECT_EQ(ops.Read(S::kNoPacketTimeout), 500u);
  ops.KeepTriggerMode(1);
  EXPECT_EQ(cam.TriggerModeFlag(), 1);
  EXPECT_EQ(ops.TriggerMode(), 1);
  // Neither the timeout nor the trigger mode may have caused one of the recorded device
  // operations.
  EXPECT_TRUE(cam.heard.empty());
}

// Support depends on the setting together with the kind of access, so the same setting can work
// through one call and be refused by another.
TEST(DeviceOps, ReadingsAndSettingsAPlainDeviceLacksAnswerNotImplemented) {
  ListeningCam cam;
  DeviceOps& ops = cam;
  // A marker that must survive: a refused Get leaves the caller's output as it was.
  std::int32_t value = 99;
  // A plain device has no cooler target; only USB devices read one.
  EXPECT_EQ(ops.Get(S::kTecTarget, &value), E_NOTIMPL);
  EXPECT_EQ(value, 99);
  // Power can be read, as the 4500 in the readings table shows, but it cannot be set.
  EXPECT_EQ(ops.Put(S::kPower, 1), E_NOTIMPL);
  // The test pattern is accepted by Put but has no indexed form. In the same way, power on the
  // next line has a plain reading but no indexed one.
  EXPECT_EQ(ops.PutAt(S::kTestPattern, 0, 1), E_NOTIMPL);
  EXPECT_EQ(ops.GetAt(S::kPower, 0, &value), E_NOTIMPL);
  EXPECT_TRUE(cam.heard.empty());
  // With no link to report on, the packet counter and the link revision answer -1, which keeps
  // them apart from a real count of 0.
  const DeviceOps::LinkCounters counters = ops.Counters();
  EXPECT_EQ(counters.packets, -1);
  EXPECT_EQ(ops.LinkRevision(), -1);
}

TEST(DeviceOps, ExcludedFormatsAreAskedAtTheGivenResolutionAndTheOwnerIsRestored) {
  // A camera whose excluded formats depend on the resolution that Owner points to, which makes
  // visible what Owner held at the moment of the query.
  class PerResolution final : public Cam {
   public:
    bool IsOpen() override { return true; }
    HRESULT DeviceReset() override { return S_OK; }
    HRESULT IspEnable(bool) override { return S_OK; }
    std::uint32_t ReadDefectTable(std::vector<std::uint8_t>&) override { return 0; }
    RoiRect AlignRoi(const RoiRect& r) override { return r; }
    HRESULT SetLEDState(std::uint8_t, std::uint8_t, std::uint16_t) override { return S_OK; }
    HRESULT ReadEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return S_OK; }
    HRESULT WriteEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return S_OK; }
    HRESULT GetEEPROMSize() override { return 0; }
    HRESULT IspSetWB(std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
    HRESULT IspSetBB(std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    HRESULT IspSetMatrix(const double[9]) override { return S_OK; }
    HRESULT IspSetAWBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    HRESULT IspSetAERect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    HRESULT IspSetABBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    HRESULT IspSetGamma(const std::uint16_t*, std::uint32_t) override { return S_OK; }
    HRESULT Pause(bool) override { return S_OK; }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetRealtime(std::uint32_t) override { return S_OK; }
    HRESULT SetSequencerNumber(std::uint32_t) override { return S_OK; }
    HRESULT GetHwEvent(std::uint16_t) override { return S_OK; }
    HRESULT SetHwEvent(std::uint16_t, std::uint32_t) override { return S_OK; }
    HRESULT SetTestPattern(std::uint16_t) override { return S_OK; }
    // Gives one made-up format, the resolution plus 10, or 0 while Owner is null. Resolution 3
    // therefore answers 13 and resolution 1 answers 11.
    std::vector<std::uint32_t> GetExcludedPixelFormats() override { return {Owner ? *Owner + 10u : 0u}; }
  } cam;
  // Owner points at this local, which stands for the resolution in use; it must stay different
  // from the 3 asked for below, or the two answers would be equal.
  std::uint8_t current = 1;
  cam.Owner = &current;
  EXPECT_EQ(cam.ExcludedPixelFormatsAt(3), std::vector<std::uint32_t>{13});
  // Compares the pointer itself, not the value behind it: Owner must lead to the same variable
  // again, so that later changes to current are still seen.
  EXPECT_EQ(cam.Owner, &current);
  EXPECT_EQ(cam.GetExcludedPixelFormats(), std::vector<std::uint32_t>{11});
}

}  // namespace
}  // namespace vondra
