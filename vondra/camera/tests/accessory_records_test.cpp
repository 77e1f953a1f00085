// The self-trigger record and the focus adapter's operation on the camera object: the
// model-flag gates, the record handed to the device byte for byte and read back, the
// control layer's checks, and the adapter reached only through the device object.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/tests/camera_test_support.h"
#include "device/iaaf.h"
#include "models/model_table.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace accessory_records_test {
namespace {

namespace mf = model_flag;

// A scripted camera whose device records the self-trigger record it is sent and, as a
// focus adapter would, answers the adapter's operation.
class RecordingCamera final : public test::ScriptedCamera, public IAaf {
 public:
  using ScriptedCamera::ScriptedCamera;
  // Copies the bytes, so a test can compare them after the call has returned. The scripted answer
  // goes back as it is, which lets a test tell the device's result from one made above it.
  HRESULT SetSelfTrigger(const std::uint8_t* record) override {
    sent.assign(record, record + sizeof(VondraSelfTrigger));
    ++sends;
    return deviceAnswer;
  }
  // Folds both arguments into one number, so a swapped or altered argument shows in the result.
  // S_FALSE is returned because a caller that replaced it with S_OK would be noticed.
  HRESULT Run(int action, int value, int* result) override {
    adapterCalls.push_back({action, value});
    if (result) *result = action * 1000 + value;
    return S_FALSE;
  }
  std::vector<std::uint8_t> sent;
  int sends = 0;
  HRESULT deviceAnswer = S_OK;
  std::vector<std::pair<int, int>> adapterCalls;
};

// Works on a copy, so the shared table record keeps its flags. The product id must be in the
// table, as the lookup is dereferenced directly. Flags are only added here; a test that needs one
// off must clear it itself.
CameraModel WithFlags(std::uint64_t add) {
  CameraModel m = *ModelTable().FindByProductId(0x6130);
  m.flags |= add;
  return m;
}

// A record the checks accept, from which the refusal cases each spoil one field. The counts sit on
// both ends of the accepted range, 1 and 1000. Value initialisation leaves the reserved bytes
// zero, which the byte comparison relies on.
VondraSelfTrigger Valid(const CameraModel& m, std::uint32_t expoTime) {
  VondraSelfTrigger r{};
  r.x = 8;
  r.y = 4;
  r.width = 64;
  r.height = 32;
  r.threshold[0] = 100;
  r.threshold[1] = 200;
  r.expoTime = expoTime;
  r.expoGain = m.gainMin;
  r.count[0] = 1;
  r.count[1] = 1000;
  return r;
}

TEST(SelfTrigger, OnlyModelsWithTheFlagTakeTheRecord) {
  CameraModel plain = WithFlags(0);
  plain.flags &= ~mf::kSelfTrigger;
  RecordingCamera camera(&plain, test::NoStore());
  VondraSelfTrigger r{};
  // The zeroed record has a count of 0, which a flagged model refuses with E_INVALIDARG. E_NOTIMPL
  // here therefore shows that the model gate answers before the fields are looked at.
  EXPECT_EQ(camera.put_SelfTrigger(&r), E_NOTIMPL);
  EXPECT_EQ(camera.get_SelfTrigger(&r), E_NOTIMPL);
  EXPECT_EQ(camera.sends, 0);

  CameraModel flagged = WithFlags(mf::kSelfTrigger);
  RecordingCamera withFlag(&flagged, test::NoStore());
  EXPECT_EQ(withFlag.put_SelfTrigger(nullptr), E_POINTER);
  EXPECT_EQ(withFlag.get_SelfTrigger(nullptr), E_POINTER);
}

TEST(SelfTrigger, AcceptedRecordReachesTheDeviceAndReadsBack) {
  CameraModel model = WithFlags(mf::kSelfTrigger);
  RecordingCamera camera(&model, test::NoStore());
  PlBase& layer = camera.Layer();
  ASSERT_LT(layer.expoMin, layer.expoMax);

  VondraSelfTrigger before{};
  // The filler makes the zero check below meaningful: a getter that left the record untouched
  // would fail it.
  std::memset(&before, 0xCC, sizeof before);
  ASSERT_EQ(camera.get_SelfTrigger(&before), S_OK);
  const VondraSelfTrigger zero{};
  EXPECT_EQ(std::memcmp(&before, &zero, sizeof zero), 0);  // nothing stored yet

  VondraSelfTrigger r = Valid(model, layer.expoMin);
  // A failure code, so that the put can be seen to return it unaltered.
  camera.deviceAnswer = static_cast<HRESULT>(0x8007001F);
  EXPECT_EQ(camera.put_SelfTrigger(&r), static_cast<HRESULT>(0x8007001F));  // the device's answer
  ASSERT_EQ(camera.sent.size(), sizeof r);
  // The 36-byte layout: rectangle, thresholds, time, gain, counts, reserved.
  const std::uint8_t want[36] = {8, 0, 0, 0, 4, 0, 0, 0, 64, 0, 0, 0, 32, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0,
                                 static_cast<std::uint8_t>(layer.expoMin), static_cast<std::uint8_t>(layer.expoMin >> 8),
                                 static_cast<std::uint8_t>(layer.expoMin >> 16), static_cast<std::uint8_t>(layer.expoMin >> 24),
                                 static_cast<std::uint8_t>(model.gainMin), static_cast<std::uint8_t>(model.gainMin >> 8),
                                 1, 0, 0xE8, 0x03, 0, 0};
  // Numbers are little-endian: 1000 is 0x03E8 and appears as E8 03. Spelling out the bytes catches
  // a moved field, which comparing two structs of the same type would miss.
  EXPECT_EQ(camera.sent, std::vector<std::uint8_t>(want, want + 36));

  VondraSelfTrigger back{};
  // The record is kept although the device answered with a failure.
  ASSERT_EQ(camera.get_SelfTrigger(&back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  // The same record again changes nothing and is not sent.
  camera.deviceAnswer = S_OK;
  // With the device now set to answer S_OK, S_FALSE can only come from the comparison with the
  // stored record.
  EXPECT_EQ(camera.put_SelfTrigger(&r), S_FALSE);
  EXPECT_EQ(camera.sends, 1);
}

TEST(SelfTrigger, RecordsOutsideTheLimitsAreRefusedAndNotStored) {
  CameraModel model = WithFlags(mf::kSelfTrigger);
  RecordingCamera camera(&model, test::NoStore());
  PlBase& layer = camera.Layer();
  const auto [frameWidth, frameHeight] = layer.FrameSize();
  ASSERT_GT(frameWidth, 0);
  struct Case {
    const char* what;
    void (*change)(VondraSelfTrigger&, std::int32_t w, std::int32_t h, const PlBase&, const CameraModel&);
  };
  // The edge cases overshoot by one: in a frame 1280 wide, x becomes 1280 - 64 + 1 = 1217 and the
  // right edge 1281. The wrapping offset plus 64 is 0x30 in 32 bits, which a plain sum check would
  // accept.
  const Case cases[] = {
      {"rectangle past the right edge", [](VondraSelfTrigger& r, std::int32_t w, std::int32_t, const PlBase&,
                                           const CameraModel&) { r.x = static_cast<std::uint32_t>(w) - r.width + 1; }},
      {"rectangle past the bottom", [](VondraSelfTrigger& r, std::int32_t, std::int32_t h, const PlBase&,
                                       const CameraModel&) { r.y = static_cast<std::uint32_t>(h) - r.height + 1; }},
      {"offset that would wrap", [](VondraSelfTrigger& r, std::int32_t, std::int32_t, const PlBase&,
                                    const CameraModel&) { r.x = 0xFFFFFFF0u; }},
      {"exposure below the minimum", [](VondraSelfTrigger& r, std::int32_t, std::int32_t, const PlBase& l,
                                        const CameraModel&) { r.expoTime = l.expoMin - 1; }},
      {"exposure above the maximum", [](VondraSelfTrigger& r, std::int32_t, std::int32_t, const PlBase& l,
                                        const CameraModel&) { r.expoTime = l.expoMax + 1; }},
      {"gain above the model's", [](VondraSelfTrigger& r, std::int32_t, std::int32_t, const PlBase&,
                                    const CameraModel& m) { r.expoGain = static_cast<std::uint16_t>(m.gainMax + 1); }},
      {"count 0", [](VondraSelfTrigger& r, std::int32_t, std::int32_t, const PlBase&, const CameraModel&) {
         r.count[0] = 0;
       }},
      {"count 1001", [](VondraSelfTrigger& r, std::int32_t, std::int32_t, const PlBase&, const CameraModel&) {
         r.count[1] = 1001;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record each pass, so only the field just changed can cause the refusal.
    VondraSelfTrigger r = Valid(model, layer.expoMin);
    c.change(r, frameWidth, frameHeight, layer, model);
    EXPECT_EQ(camera.put_SelfTrigger(&r), E_INVALIDARG);
    EXPECT_EQ(camera.sends, 0);
    VondraSelfTrigger back{};
    ASSERT_EQ(camera.get_SelfTrigger(&back), S_OK);
    // No case touches the width of 64, so a width of 0 proves that nothing was stored.
    EXPECT_EQ(back.width, 0u);
  }
  // The largest rectangle that fits is taken.
  VondraSelfTrigger edge = Valid(model, layer.expoMax);
  // Offset plus size now equals the frame size exactly, and the exposure is the maximum: both
  // limits are inclusive.
  edge.x = static_cast<std::uint32_t>(frameWidth) - edge.width;
  edge.y = static_cast<std::uint32_t>(frameHeight) - edge.height;
  EXPECT_EQ(camera.put_SelfTrigger(&edge), S_OK);
}

TEST(FocusAdapter, OperationPassesThroughOnlyOnAdapterModels) {
  CameraModel plain = WithFlags(0);
  plain.flags &= ~mf::kFocusAdapter;
  RecordingCamera camera(&plain, test::NoStore());
  // A value the adapter would not produce for these arguments, so a refused call that wrote to it
  // would show.
  int result = -1;
  EXPECT_EQ(camera.AAF(3, 7, &result), E_NOTIMPL);
  EXPECT_TRUE(camera.adapterCalls.empty());
  EXPECT_EQ(result, -1);

  CameraModel adapter = WithFlags(mf::kFocusAdapter);
  RecordingCamera focus(&adapter, test::NoStore());
  EXPECT_EQ(focus.AAF(3, 7, &result), S_FALSE);  // the adapter's own answer
  // 3 * 1000 + 7, as computed by Run.
  EXPECT_EQ(result, 3007);
  EXPECT_EQ(focus.AAF(-2, 0x7FFFFFFF, nullptr), S_FALSE);  // arguments go on unchanged
  ASSERT_EQ(focus.adapterCalls.size(), 2u);
  EXPECT_EQ(focus.adapterCalls[1], std::make_pair(-2, 0x7FFFFFFF));

  // A flagged model whose device is no adapter has nothing to run it.
  test::ScriptedCamera bare(&adapter, test::NoStore());
  // Unlike RecordingCamera, this class does not add IAaf, so the flag alone is not enough.
  EXPECT_EQ(bare.AAF(1, 1, &result), E_NOTIMPL);
}

}  // namespace
}  // namespace accessory_records_test
}  // namespace vondra
