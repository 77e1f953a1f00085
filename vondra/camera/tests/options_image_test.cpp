// The image, format and pipeline options of the camera object: the trigger-mode rules by
// model flags, I/O lines and capability bits; bit depth, pixel format, binning, rotation
// and black level; range edges of the pipeline-held codes; and, on the simulated camera,
// what a change does to a running stream (restart or not, frames at the new format).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "base/tests/test_support.h"
#include "camera/base_impl.h"
#include "sim/sim_models.h"
#include "camera/tests/camera_test_support.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "device/tests/usb_test_support.h"
#include "models/model_table.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace options_image_test {
namespace {

using namespace std::chrono_literals;
namespace mf = model_flag;

// 0x15 is 21, the black-level code that counts in the current pixel format. The top bit turns it
// into the code that counts at the sensor's own depth, so the two differ in that one bit.
constexpr std::uint32_t kRawBlackLevel = 0x80000015u;

// Model records of the table the tests lean on.
constexpr std::uint16_t kColour8 = 0x6130;    // colour, RAW8 only, no trigger flags
constexpr std::uint16_t kColour12 = 0x116A;   // colour, RAW8 and RAW12, black level, still resolutions
constexpr std::uint16_t kMonoCcd = 0x101A;    // monochrome RAW8/RAW14, software and external trigger, 4 I/O lines

// Returns a reference into the model table, not a copy, so a camera can be given its address. A
// test that wants other flags or I/O lines first copies the record into a local CameraModel and
// changes the copy; a change through the table would reach the tests that run later.
const CameraModel& Record(std::uint16_t pid) {
  const CameraModel* m = ModelTable().FindByProductId(pid);
  EXPECT_NE(m, nullptr) << pid;
  return *m;
}

// A device whose capability word the test chooses.
class CapsDevice : public test::ScriptedDevice {
 public:
  // Reads the member on each call, so a test may set the capability word after the camera object
  // has been built and still have the next put see it.
  std::uint32_t GetCaps() override { return caps; }
  std::uint32_t caps = 0;
};

// A camera object over that device and a real control layer, never started.
class OptionCamera final : public BaseImpl, public CapsDevice, public PlBase {
 public:
  // The order of the bases matters here. BaseImpl comes first and takes the store, so
  // BaseImpl::Store() can already be handed to PlBase, and CapsDevice is complete before PlBase
  // receives a pointer to it. Moving PlBase ahead of either base would pass it something not yet
  // constructed.
  OptionCamera(const CameraModel* model, std::unique_ptr<Implcfg> store)
      : BaseImpl(model, std::move(store), ProcessLibrary().Config()),
        PlBase(model, BaseImpl::Store(), static_cast<CapsDevice*>(this), ProcessLibrary().Config()) {
    // No open sequence runs in these tests, so what the device needs to know is filled in by hand:
    // the control layer's resolution, the model record and a successful open state. It is done in
    // the body because the control layer's members exist only once the bases are built.
    CapsDevice::Owner = &this->PlBase::resolution;
    CapsDevice::Model = model;
    CapsDevice::OpenState = S_OK;
    // Both parts are bases of this same object, so they live exactly as long as the camera they
    // are bound to.
    BindParts(static_cast<CapsDevice*>(this), static_cast<PlBase*>(this), false);
  }
  // Passes the open result through and does no work of its own, so no stream comes up behind a put
  // in the rule tests.
  HRESULT StartCamera(std::uint8_t, HRESULT openResult) override { return openResult; }
  void StopCamera() override {}
  CapsDevice& Dev() { return *this; }
  PlBase& Layer() { return *this; }
  // The variable starts at -12345, which none of the tests expects. A get that fails, or that
  // succeeds without writing, therefore shows up as a wrong value as well as a wrong result code.
  int OptionValue(std::uint32_t code) {
    int v = -12345;
    EXPECT_EQ(get_Option(code, &v), S_OK) << "get " << code;
    return v;
  }
};

// ---- trigger mode ---------------------------------------------------------------------------------

struct TriggerCase {
  const char* what;
  // Flags set in the copied record, and below it the flags cleared. Setting comes first, so a flag
  // named in both would end up cleared.
  std::uint64_t add;
  std::uint64_t remove;
  std::uint32_t ioLines;
  // The word GetCaps() answers for this row. In the table, the value 2 is what separates a refused
  // mode 3 from an accepted one.
  std::uint32_t caps;
  int value;
  HRESULT expect;
  int after;  // get 11 afterwards
};

// Clearing these two leaves a model without trigger flags. The camera then simulates the software
// trigger instead of refusing it, which is what the last rows of the table are about.
constexpr std::uint64_t kBothTriggers = mf::kTriggerSoftware | mf::kTriggerExternal;

// Each row starts from the monochrome record, which has the software and external triggers. The
// answers fall into two kinds: E_INVALIDARG for a value outside the modes and for mode 4 without
// its flag, E_NOTIMPL for a mode the model or device cannot serve. Mode 3 needs I/O lines, the
// capability and the external flag together: the last row has 4 lines and capability 2, yet is
// refused because the flag is gone.
const TriggerCase kTriggerCases[] = {
    {"self trigger without its flag", 0, 0, 4, 0, 4, E_INVALIDARG, 0},
    {"self trigger with its flag", mf::kSelfTrigger, 0, 4, 0, 4, S_OK, 4},
    {"mix without the capability", 0, 0, 4, 0, 3, E_NOTIMPL, 0},
    {"mix without I/O lines", 0, 0, 0, 2, 3, E_NOTIMPL, 0},
    {"mix with lines and capability", 0, 0, 4, 2, 3, S_OK, 3},
    {"mode 5", 0, 0, 4, 2, 5, E_INVALIDARG, 0},
    {"mode -1", 0, 0, 4, 2, -1, E_INVALIDARG, 0},
    {"software mode without the software flag", 0, mf::kTriggerSoftware, 4, 0, 1, E_NOTIMPL, 0},
    {"external mode without the external flag", 0, mf::kTriggerExternal, 4, 0, 2, E_NOTIMPL, 0},
    {"external mode with it", 0, 0, 4, 0, 2, S_OK, 2},
    {"no trigger flags: software is simulated", 0, kBothTriggers, 0, 0, 1, S_OK, 1},
    {"no trigger flags: self trigger is simulated", mf::kSelfTrigger, kBothTriggers, 0, 0, 4, S_OK, 4},
    {"no trigger flags: external is refused", 0, kBothTriggers, 0, 0, 2, E_NOTIMPL, 0},
    {"no trigger flags: mix is external", 0, kBothTriggers, 4, 2, 3, E_NOTIMPL, 0},
};

// Builds a new camera for each row, so no mode carries over from the row before. That is why the
// rows that are refused can expect to read back 0, the mode a new camera starts in.
TEST(ImageOptionTrigger, ModesFollowModelFlagsLinesAndCapabilities) {
  for (const TriggerCase& c : kTriggerCases) {
    SCOPED_TRACE(c.what);
    CameraModel model = Record(kMonoCcd);
    // Works on the copy made on the line above. For the row with self trigger but no other flags,
    // kSelfTrigger is added and both trigger flags are removed.
    model.flags = (model.flags | c.add) & ~c.remove;
    model.ioLineCount = c.ioLines;
    OptionCamera camera(&model, test::NoStore());
    camera.Dev().caps = c.caps;
    EXPECT_EQ(camera.putAccessoryOption(11, c.value), c.expect);
    // Checked for refused values too: a put that fails must leave the mode as it was.
    EXPECT_EQ(camera.OptionValue(11), c.after);
    // A second put of a mode already in force answers S_FALSE, which tells the caller that nothing
    // changed. The accepted rows use modes 1 to 4, so the camera must also report that it is in
    // trigger mode.
    if (c.expect == S_OK) {
      EXPECT_EQ(camera.putAccessoryOption(11, c.value), S_FALSE);
      EXPECT_TRUE(camera.Layer().InTriggerMode());
    }
  }
}

TEST(ImageOptionTrigger, ExternalWithAndWithoutSoftwareAreDifferentModes) {
  CameraModel model = Record(kMonoCcd);
  OptionCamera camera(&model, test::NoStore());
  camera.Dev().caps = 2;
  ASSERT_EQ(camera.putAccessoryOption(11, 3), S_OK);
  // Mode 3 is held as mode byte 2 plus a separate mix flag. A check for "unchanged" that compared
  // the mode byte alone would answer S_FALSE to the put of mode 2 that follows and leave the mix
  // switched on.
  EXPECT_EQ(camera.Dev().TriggerModeFlag(), 2);
  // The same mode byte without the mix flag is a change.
  EXPECT_EQ(camera.putAccessoryOption(11, 2), S_OK);
  EXPECT_EQ(camera.OptionValue(11), 2);
  // Mode 0 is a real change from mode 2, hence S_OK, and it takes the camera out of trigger mode.
  EXPECT_EQ(camera.putAccessoryOption(11, 0), S_OK);
  EXPECT_FALSE(camera.Layer().InTriggerMode());
}

// ---- rule tables over the pipeline-held and format codes ------------------------------------------

struct Step {
  std::uint32_t code;
  int value;
  HRESULT expect;
};

// The value is compared only when the read is expected to succeed; rows that expect a failure
// carry a 0 as filler.
struct Read {
  std::uint32_t code;
  HRESULT expect;
  int value;
};

// Puts the steps in order on one camera, so each step sees what the earlier ones left behind. A
// pair such as {41, 2, S_OK}, {41, 2, S_FALSE} depends on that order. The checks do not stop the
// run, so one wrong answer does not hide those after it.
void RunSteps(OptionCamera& camera, std::initializer_list<Step> steps) {
  for (const Step& s : steps) {
    EXPECT_EQ(camera.putAccessoryOption(s.code, s.value), s.expect) << "put " << s.code << " = " << s.value;
  }
}

void CheckReads(OptionCamera& camera, std::initializer_list<Read> reads) {
  for (const Read& r : reads) {
    int v = -12345;
    EXPECT_EQ(camera.get_Option(r.code, &v), r.expect) << "get " << r.code;
    // After a failed get the variable is not looked at, since these tests make no promise about
    // what it holds then.
    if (r.expect == S_OK) {
      EXPECT_EQ(v, r.value) << "get " << r.code;
    }
  }
}

TEST(ImageOptionRules, PipelineCodesCheckRangesAndKeepWhatTheyTook) {
  OptionCamera camera(&Record(kColour12), test::NoStore());
  // Without a pipeline the codes that live in it have nothing to change.
  RunSteps(camera, {{41, 5, E_UNEXPECTED}, {24, 90, E_UNEXPECTED}, {19, 1, E_UNEXPECTED}});
  // Reading is more lenient than writing here: with no pipeline these codes still answer S_OK and
  // give their defaults, 1 for code 64 and 0 for the others.
  CheckReads(camera, {{80, S_OK, 0}, {64, S_OK, 1}, {86, S_OK, 0}, {9, S_OK, 0}});
  // Creates the pipeline without starting a stream. From here on the codes refused above with
  // E_UNEXPECTED have something to act on.
  camera.Layer().PlbNew(nullptr);
  ASSERT_TRUE(camera.Layer().HasPipeline());

  // Most ranges are tried just outside and at an edge: code 41 refuses 1 and 16 and takes 2 and
  // 15. Some values are packed. In code 86, 0x00320014 is 50 in the upper half and 20 in the
  // lower; 0x00650000 and 0x00000065 each put 101 in one half, over the limit of 100. In code 30,
  // threshold 7, radius 3 and strength 120 make 0x07030078. Codes 19 and 20 are set to 3 and 1 on
  // purpose, so that code 18 has no single answer later.
  RunSteps(camera, {
                       {41, 1, E_INVALIDARG},      {41, 16, E_INVALIDARG},    {41, 2, S_OK},
                       {41, 2, S_FALSE},           {41, 15, S_OK},            {125, 1, E_INVALIDARG},
                       {125, 65, E_INVALIDARG},    {125, 64, S_OK},           {125, 64, S_FALSE},
                       {74, -1, E_INVALIDARG},     {74, 101, E_INVALIDARG},   {74, 100, S_OK},
                       {86, 0x00650000, E_INVALIDARG}, {86, 0x00000065, E_INVALIDARG},
                       {86, 0x00320014, S_OK},     {86, 0x00320014, S_FALSE}, {96, 1001, E_INVALIDARG},
                       {96, -1, E_INVALIDARG},     {96, 1000, S_OK},          {96, 1000, S_FALSE},
                       {97, 1001, E_INVALIDARG},   {97, 500, S_OK},             {99, 0x01000000, E_INVALIDARG},
                       {99, 0x123456, S_OK},       {99, 0x123456, S_FALSE},   {101, 27, E_INVALIDARG},
                       {101, -2, E_INVALIDARG},    {101, -1, S_OK},           {101, -1, S_FALSE},
                       {101, 255, S_FALSE},  // the low byte read as signed: the gradient again
                       {19, 5, E_INVALIDARG},      {19, 3, S_OK},             {19, 3, S_OK},
                       {20, 1, S_OK},              {18, 0x105, E_INVALIDARG}, {16, 4, E_INVALIDARG},
                       {16, 2, S_OK},              {16, 2, S_FALSE},          {24, 45, E_INVALIDARG},
                       {24, 180, S_OK},            {12, 3, E_NOTIMPL},        {12, 4, E_NOTIMPL},
                       {12, 6, E_INVALIDARG},      {12, 1, S_OK},             {12, 1, S_FALSE},
                       {80, 0, E_NOTIMPL},         {81, 1, S_OK},             {81, 1, S_FALSE},
                       {9, 1, S_OK},               {35, 0, S_OK},             {35, 0, S_FALSE},
                       {30, 501, E_INVALIDARG},    {30, (7 << 24) | (3 << 16) | 120, S_OK},
                       {30, (7 << 24) | (3 << 16) | 120, S_FALSE},
                   });
  // Each code must give back the last value it accepted, untouched by the refused ones: code 41
  // took 2 and then 15, and reads 15. Code 101 was last put as 255 but reads -1, the signed form.
  // Code 99 reads as the plain colour, although the trace table below shows the setter being
  // passed the colour with its top bit set.
  CheckReads(camera, {
                         {41, S_OK, 15},
                         {125, S_OK, 64},
                         {74, S_OK, 100},
                         {86, S_OK, 0x00320014},
                         {96, S_OK, 1000},
                         {99, S_OK, 0x123456},
                         {100, E_NOTIMPL, 0},  // never set
                         {101, S_OK, -1},
                         {19, S_OK, 3},
                         {20, S_OK, 1},
                         {18, E_INVALIDARG, 0},  // video and still differ on a model with stills
                         {16, S_OK, 2},
                         {24, S_OK, 180},
                         {12, S_OK, 1},
                         {80, S_OK, -1},  // before the first auto-exposure step
                         {81, S_OK, 1},
                         {9, S_OK, 1},
                         {35, S_OK, 0},
                         {30, S_OK, (7 << 24) | (3 << 16) | 120},
                     });
  // One method for both makes them readable as one again.
  RunSteps(camera, {{18, 2, S_OK}, {18, 2, S_FALSE}});
  // Code 18 writes the video method, code 19, and the still method, code 20, together. Their
  // earlier values 3 and 1 are both replaced by 2.
  CheckReads(camera, {{18, S_OK, 2}, {19, S_OK, 2}, {20, S_OK, 2}});
  // Write-only codes.
  CheckReads(camera, {{0x1005, E_INVALIDARG, 0}, {0x1006, E_INVALIDARG, 0}});
}

// The pseudo-colour codes build the palette the frames use: start red and end blue make
// a gradient through magenta; one-sample output has none.
TEST(ImageOptionRules, PseudoColourCodesBuildThePalette) {
  // Colours are packed with red in the low byte, so 0x0000FF is red and 0xFF0000 is blue. The
  // gradient, code 101 at 255, is chosen before either colour is set, so the palette must also
  // follow colours that arrive later.
  OptionCamera camera(&Record(kColour12), test::NoStore());
  camera.Layer().PlbNew(nullptr);
  RunSteps(camera, {{101, 255, S_OK}, {99, 0x0000FF, S_OK}, {100, 0xFF0000, S_OK}});
  bool on = false;
  int entry64[3] = {};
  // The return value of WithPipeline is asserted so that the copied-out values are known to come
  // from a lambda that ran. The tables are loaded once, so the flag and the palette entries belong
  // to the same set.
  ASSERT_EQ(camera.Layer().WithPipeline([&](auto& p) {
    const auto tables = p.pseudoTables.Load();
    on = tables->pseudoOn;
    for (int c = 0; c < 3; ++c) entry64[c] = tables->pseudoLut8[c][64];
    return S_OK;
  }),
            S_OK);
  EXPECT_TRUE(on);
  // Entry 64 lies a quarter of the way along the 256 entries. The gradient reaches magenta at the
  // middle, so red is still full at 255, green is 0 and blue has risen to 64 * 2 = 128.
  EXPECT_EQ(entry64[0], 255);
  EXPECT_EQ(entry64[1], 0);
  EXPECT_EQ(entry64[2], 128);
  // The value 0 turns the palette off; the flag has to be read from freshly loaded tables, not
  // from the set looked at before.
  RunSteps(camera, {{101, 0, S_OK}});
  ASSERT_EQ(camera.Layer().WithPipeline([&](auto& p) {
    on = p.pseudoTables.Load()->pseudoOn;
    return S_OK;
  }),
            S_OK);
  EXPECT_FALSE(on);

  // A monochrome camera: without a pipeline nothing is there to change; with one its
  // one-sample output cannot show a palette.
  OptionCamera mono(&Record(kMonoCcd), test::NoStore());
  // The three answers show the order of the checks. A colour wider than 24 bits is refused as
  // invalid even with no pipeline, so the range comes first; a valid value then fails because the
  // pipeline is missing.
  RunSteps(mono, {{99, 0x10, E_UNEXPECTED}, {101, 1, E_UNEXPECTED}, {99, 0x01000000, E_INVALIDARG}});
  mono.Layer().PlbNew(nullptr);
  // Valid values now answer E_NOTIMPL instead of E_UNEXPECTED, while 27 stays E_INVALIDARG: the
  // range check still comes ahead of the question whether the output can show colours.
  RunSteps(mono, {{99, 0x10, E_NOTIMPL}, {100, 0x10, E_NOTIMPL}, {101, 1, E_NOTIMPL}, {101, 27, E_INVALIDARG}});
}

TEST(ImageOptionRules, FeaturesTheModelLacksAreNotImplementedBeforeThePointerIsLookedAt) {
  OptionCamera mono(&Record(kMonoCcd), test::NoStore());
  mono.Layer().PlbNew(nullptr);
  // S_FALSE and E_NOTIMPL are kept apart here. Byte order and RGB mode 3 are accepted as making no
  // difference on this camera, whereas the colour camera in the pipeline test answers E_NOTIMPL to
  // mode 3.
  RunSteps(mono, {{13, 1, E_NOTIMPL}, {14, 1, E_NOTIMPL}, {18, 0, E_NOTIMPL}, {108, 1, E_NOTIMPL},
                  // Monochrome: byte order changes nothing; grey output has no pseudo colour.
                  {42, 0, S_FALSE}, {99, 0x10, E_NOTIMPL}, {101, 1, E_NOTIMPL}, {12, 3, S_FALSE}});
  // A null pointer is passed on purpose. If the pointer were checked first, these gets would
  // answer E_POINTER, and a caller could not tell a missing feature from its own mistake.
  for (std::uint32_t code : {13u, 14u, 18u, 19u, 20u, 108u, 21u, kRawBlackLevel})
    EXPECT_EQ(mono.get_Option(code, nullptr), E_NOTIMPL) << code;
  // The counterpart: pixel format exists on this model, so the null pointer is what gets reported.
  EXPECT_EQ(mono.get_Option(26, nullptr), E_POINTER);

  // No pipeline is made for this camera, yet the answers are not E_UNEXPECTED: a feature missing
  // from the model is reported ahead of a missing pipeline.
  OptionCamera eight(&Record(kColour8), test::NoStore());
  // Code 6 is refused for 0 as well as for 1. With RAW8 as the one format there is no depth to
  // choose, so even the value that describes the present state is not accepted.
  RunSteps(eight, {{6, 1, E_NOTIMPL}, {6, 0, E_NOTIMPL}, {12, 1, E_NOTIMPL}, {12, 5, E_NOTIMPL},
                   {21, 0, E_NOTIMPL}, {kRawBlackLevel, 0, E_NOTIMPL}, {75, 1, E_NOTIMPL}, {0x1005, 1, E_NOTIMPL},
                   {10, 1, E_INVALIDARG}});
  EXPECT_EQ(eight.get_Option(6, nullptr), E_NOTIMPL);
  EXPECT_EQ(eight.get_Option(10, nullptr), E_NOTIMPL);
  // Only one format: asking for it again changes nothing, others are not offered.
  RunSteps(eight, {{26, 0, S_FALSE}, {26, 2, E_NOTIMPL}, {26, 20, E_INVALIDARG}});
}

// Codes 6 and 26 are two views of one setting. This record offers RAW8, format 0, and RAW12,
// format 2, so bit depth 1 must lead to format 2 and bit depth 0 back to format 0.
TEST(ImageOptionFormat, BitDepthPicksTheDeepestAllowedFormatAndPixelFormatChecksItsCode) {
  OptionCamera camera(&Record(kColour12), test::NoStore());
  ASSERT_EQ(camera.Layer().pixelFormat, 0);
  CheckReads(camera, {{6, S_OK, 0}, {26, S_OK, 0}});
  // The last step shows the link between the codes: bit depth 1 has already selected format 2, so
  // asking for format 2 by its own code changes nothing.
  RunSteps(camera, {{6, 1, S_OK}, {6, 1, S_FALSE}, {26, 2, S_FALSE}});
  CheckReads(camera, {{6, S_OK, 1}, {26, S_OK, 2}});
  // 20 and -1 are not format codes at all and count as invalid; 4 is a known format that this
  // model does not offer. The final step returns to RAW8, so the put_BitDepthFlag call below is a
  // real change.
  RunSteps(camera, {{26, 20, E_INVALIDARG}, {26, -1, E_INVALIDARG}, {26, 4, E_NOTIMPL}, {26, 0, S_OK}});
  // The interface operations go through the same codes.
  EXPECT_EQ(camera.put_BitDepthFlag(1), S_OK);
  // The depth was set through put_BitDepthFlag and is read through code 26, so both paths must end
  // in the same state.
  EXPECT_EQ(camera.OptionValue(26), 2);
  EXPECT_EQ(camera.put_PixelFormat(0), S_OK);
  EXPECT_EQ(camera.put_PixelFormat(4), E_NOTIMPL);
  EXPECT_EQ(camera.OptionValue(6), 0);

  // A deep format the device excludes at this resolution is not a candidate.
  camera.Dev().excluded = {{2}};
  // Without format 2 the record has only RAW8 left, so there is no deep format to pick. The
  // refusal must leave the current format at 0.
  EXPECT_EQ(camera.putAccessoryOption(6, 1), E_INVALIDARG);
  EXPECT_EQ(camera.OptionValue(26), 0);
}

// The value is one byte: the low four bits hold the factor and the top two bits the method, so
// 0x82 is factor 2 with method 0x80 and 0x42 is factor 2 as a plain sum.
TEST(ImageOptionFormat, BinningTakesFactorAndMethodAndDropsCorrectionData) {
  OptionCamera camera(&Record(kColour12), test::NoStore());
  // Refused as invalid are factor 0, the factors 9 and 10, and 0x12, which sets a bit belonging to
  // neither part. 0x42 is well formed but not possible with the present output, so it answers
  // E_NOTIMPL. 0x81 is S_FALSE because the camera is already at factor 1.
  RunSteps(camera, {{23, 0x12, E_INVALIDARG},
                    {23, 0x0A, E_INVALIDARG},
                    {23, 0x00, E_INVALIDARG},
                    {23, 0x09, E_INVALIDARG},
                    {23, 0x42, E_NOTIMPL},  // a plain sum only with raw output
                    {23, 0x81, S_FALSE},    // factor 1 ignores the method: unchanged
                    {23, 0x82, S_OK},
                    {23, 0x82, S_FALSE},
                    {23, 0x03, S_OK}});
  EXPECT_EQ(camera.OptionValue(23), 0x03);
  // Raw output is switched on directly in the shared store, which is enough for the plain sum to
  // be accepted: 0x44 is factor 4 with method 0x40.
  camera.Store()->rawOn = true;
  EXPECT_EQ(camera.putAccessoryOption(23, 0x44), S_OK);
  EXPECT_EQ(camera.OptionValue(23), 0x44);
  // The same 0x81 that was S_FALSE above is now a change, as the factor in force is 4. The method
  // is dropped when it is stored, so the value reads back as 1 and not 0x81.
  EXPECT_EQ(camera.putAccessoryOption(23, 0x81), S_OK);
  EXPECT_EQ(camera.OptionValue(23), 1);
}

TEST(ImageOptionFormat, BlackLevelCountsInTheCurrentFormatAndTheRawCodeInTheSensors) {
  OptionCamera camera(&Record(kColour12), test::NoStore());
  ASSERT_EQ(Record(kColour12).maxBitDepth, 12);
  ASSERT_EQ(camera.Layer().pixelFormat, 0);  // RAW8 on a 12-bit sensor
  // Stored, not sent: the stream is not set up.
  EXPECT_EQ(camera.putAccessoryOption(21, 16), S_FALSE);
  // The level is stored at the sensor's depth. RAW8 on 12 bits differs by 4 bits, so 16 becomes 16
  // << 4 = 256. Code 21 shifts it back down on reading, and the raw code gives it as stored.
  EXPECT_EQ(camera.Layer().blackLevel, 256);
  CheckReads(camera, {{21, S_OK, 16}, {kRawBlackLevel, S_OK, 256}});
  EXPECT_EQ(camera.putAccessoryOption(kRawBlackLevel, 256), S_FALSE);
  EXPECT_EQ(camera.putAccessoryOption(kRawBlackLevel, 480), S_FALSE);
  // 480 >> 4 = 30, so a level set by the raw code shows up scaled under code 21.
  CheckReads(camera, {{21, S_OK, 30}, {kRawBlackLevel, S_OK, 480}});
  // The limit of this 12-bit sensor is 496, which is 31 * 16. One more is refused, and the 31 put
  // below in RAW8 lands exactly on the limit.
  EXPECT_EQ(camera.putAccessoryOption(kRawBlackLevel, 497), E_INVALIDARG);
  // 32 in RAW8 is 512 in the sensor: beyond the 12-bit sensor's limit, and so is a value
  // that would not fit the sensor word once scaled.
  EXPECT_EQ(camera.putAccessoryOption(21, 31), S_FALSE);
  EXPECT_EQ(camera.putAccessoryOption(21, 32), E_INVALIDARG);
  // Scaled by 16 this is 0x100000, whose low 16 bits are all 0. A check made after narrowing to 16
  // bits would take it for a level of 0, so the range has to be judged on the full value.
  EXPECT_EQ(camera.putAccessoryOption(21, 0x10000), E_INVALIDARG);
  EXPECT_EQ(camera.putAccessoryOption(21, -1), E_INVALIDARG);
  // The level still comes from the accepted put of 31; none of the three refused values replaced
  // it.
  EXPECT_EQ(camera.Layer().blackLevel, 496);
  // At the sensor's own depth both codes count alike.
  ASSERT_EQ(camera.putAccessoryOption(26, 2), S_OK);
  // The stored 496 survives the format change untouched. With RAW12 on a 12-bit sensor the shift
  // is 0, so code 21 now reads 496 where it read 31 in RAW8.
  CheckReads(camera, {{21, S_OK, 496}, {kRawBlackLevel, S_OK, 496}});
}

// ---- on the simulated camera ------------------------------------------------------------------------

struct Sink {
  // Guards the event list, which the camera's threads append to while the test thread counts. The
  // two raw-frame values are atomics instead, and the hook is not covered by either.
  std::mutex m;
  std::vector<unsigned> events;
  // Called on the thread that delivers the event. With no lock around it, it is set before the
  // camera starts and cleared after it has stopped.
  std::function<void(unsigned)> onEvent;
  // -1 means that no raw frame has arrived yet; it cannot be mistaken for RAW8, whose code is 0.
  std::atomic<int> rawFormat{-1};
  std::atomic<std::uint32_t> rawFirstSample{0};

  // Counts over the whole life of the sink, as the list is not cleared. To wait for a new event,
  // take the count first and compare with it.
  int Count(unsigned code) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(events.begin(), events.end(), code));
  }
  static void Event(unsigned code, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    {
      // The lock covers the append and is released before the hook runs. The mutex is not
      // recursive, so a hook that called Count() with the lock held would block itself.
      std::lock_guard<std::mutex> lock(s->m);
      s->events.push_back(code);
    }
    if (s->onEvent) s->onEvent(code);
  }
  // The raw frame as the pipeline receives it: its format and first sample.
  static void Raw(const void* raw, const VondraRect*, std::uint8_t format, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    const auto* bytes = static_cast<const std::uint8_t*>(raw);
    // Format 0 has one byte a sample; the others are read as two bytes, low byte first, so BC 0A
    // gives 0x0ABC.
    s->rawFirstSample = format == 0 ? bytes[0] : static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8));
    // Stored after the sample, so a reader who sees the new format first also finds the sample
    // that came with it.
    s->rawFormat = format;
  }
};

class ImageOptionStreamTest : public test::UsbSimTest {
 protected:
  // The trace flags are global to the process and other tests set them, so each stream test begins
  // with tracing off.
  ImageOptionStreamTest() { TraceFlags.store(0); }
  ~ImageOptionStreamTest() override {
    // The destructor body runs before the members are destroyed, so the camera is closed while the
    // sink it reports to still exists. The pointer is null when the open failed.
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const sim::Persona& p) {
    dev_ = Attach(p);
    dev_->SetFrameSource({});  // frames only when the test queues them
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    return cam_;
  }
  // Registers the event callback and its context and leaves the other callbacks empty. Images are
  // announced by an event and stay in the stream until a test fetches them with Pull().
  HRESULT StartPull() {
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Event, nullptr, &sink_, nullptr,
                       0);
  }
  // The 20 seconds are the limit for a failing run; the wait ends as soon as the condition holds.
  // A test that expects nothing to happen passes a short limit, since it waits for the whole of
  // it.
  static bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testsupport::WaitUntil(done, limit);
  }
  void Queue(std::vector<std::uint8_t> frame) {
    // Moves the test clock before each frame, so that no two queued frames carry the same time.
    clock_.Advance(33);
    dev_->QueueFrame(std::move(frame));
  }
  // Queues one frame and waits for its image event.
  bool Deliver(std::vector<std::uint8_t> frame) {
    // The count must be taken before the frame is queued. Taken afterwards, it could already
    // include the event of a fast delivery, and the wait would then look for one that does not
    // come.
    const int before = sink_.Count(VONDRA_EVENT_IMAGE);
    Queue(std::move(frame));
    return Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) > before; });
  }
  // Meant to follow Deliver(), which has already waited for the image event. The buffer is as
  // large as the fixture's, so the caller picks nothing but the bits per pixel.
  HRESULT Pull(int bits, VondraFrameInfo* info) {
    return cam_->pull_image_wait(0, image_.data(), bits, 0, info);
  }
  int Get(std::uint32_t code) {
    int v = -12345;
    EXPECT_EQ(cam_->get_Option(code, &v), S_OK) << code;
    return v;
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Sink sink_;
  // 2048 * 1280 * 8 is 20,971,520 bytes. The largest pull below, 2048 x 1080 at 24 bits, needs
  // 6,635,520 before any padding of the rows.
  std::vector<std::uint8_t> image_ = std::vector<std::uint8_t>(2048 * 1280 * 8);
};

std::vector<std::uint8_t> Frame(std::uint32_t bytes, std::uint8_t fill = 0x40) { return std::vector<std::uint8_t>(bytes, fill); }

TEST_F(ImageOptionStreamTest, TriggerChangeRestartsTheStreamAndResetsTheRateLimiter) {
  // 1360 * 1024 samples of two bytes and the 4 trailing bytes make 2,785,284.
  constexpr std::uint32_t kBytes = 1360 * 1024 * 2 + 4;  // "usb-mono": RAW14 and its trailer
  Open(Persona("usb-mono"));
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_TRUE(Deliver(Frame(kBytes)));
  ASSERT_TRUE(Deliver(Frame(kBytes)));
  VondraFrameInfo info{};
  ASSERT_EQ(Pull(8, &info), S_OK);
  // Two frames are delivered and one is pulled so that both counters stand above zero. Without
  // this, the zeros expected after the mode change would prove nothing.
  EXPECT_EQ(cam_->Stream().Stats().pulled, 1u);
  EXPECT_GE(cam_->Stream().RateLimiter().Offered(), 2u);

  // The device has no mix support and no self trigger.
  EXPECT_EQ(cam_->putAccessoryOption(11, 3), E_NOTIMPL);
  EXPECT_EQ(cam_->putAccessoryOption(11, 4), E_INVALIDARG);
  EXPECT_EQ(cam_->putAccessoryOption(11, 5), E_INVALIDARG);
  // The stream is already in video mode, so mode 0 is no change.
  EXPECT_EQ(cam_->putAccessoryOption(11, 0), S_FALSE);

  ASSERT_EQ(cam_->putAccessoryOption(11, 1), S_OK);
  EXPECT_EQ(Get(11), 1);
  // Both counters are read before another frame is queued; a stream that had merely carried on
  // would still show the earlier figures.
  EXPECT_EQ(cam_->Stream().RateLimiter().Offered(), 0u);
  EXPECT_EQ(cam_->Stream().Stats().pulled, 0u);  // the stream was rebuilt
  EXPECT_EQ(dev_->Register32(0x2500), 1u);  // the CCD FPGA's trigger selection
  // The camera triggers itself: what it sends is delivered.
  ASSERT_TRUE(Deliver(Frame(kBytes)));

  ASSERT_EQ(cam_->putAccessoryOption(11, 0), S_OK);
  EXPECT_EQ(dev_->Register32(0x1500), 0xFFFFu);  // video: the frame counter releases without end
  ASSERT_TRUE(Deliver(Frame(kBytes)));
  // Exactly 1: the frame just delivered. The frame sent in trigger mode was offered too, so the
  // way back to video must have reset the limiter a second time.
  EXPECT_EQ(cam_->Stream().RateLimiter().Offered(), 1u);
}

TEST_F(ImageOptionStreamTest, ACameraWithoutTriggerFlagsSimulatesTheSoftwareTrigger) {
  constexpr std::uint32_t kBytes = 1280 * 1024;
  Open(Persona("usb"));
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(cam_->putAccessoryOption(11, 2), E_NOTIMPL);
  // The refusal of mode 2 above and this acceptance belong together: without trigger flags there
  // is no external line to wait for, but a software trigger can be imitated by holding frames
  // back.
  ASSERT_EQ(cam_->putAccessoryOption(11, 1), S_OK);
  EXPECT_EQ(Get(11), 1);
  // Queue() and not Deliver(), because Deliver() would wait for an image event that must not come
  // yet.
  Queue(Frame(kBytes));
  // Held back until the caller triggers.
  EXPECT_FALSE(Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) > 0; }, 300ms));
  // The frame is let through by the trigger. No image event had been counted until then, so any
  // count above zero is the result of this call.
  ASSERT_EQ(cam_->trigger(1), S_OK);
  EXPECT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) > 0; }));
}

TEST_F(ImageOptionStreamTest, RotationRestartsOnlyWhenWidthAndHeightSwap) {
  constexpr std::uint32_t kBytes = 1280 * 1024;
  Open(Persona("usb"));
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_TRUE(Deliver(Frame(kBytes)));
  VondraFrameInfo info{};
  ASSERT_EQ(Pull(24, &info), S_OK);
  // The pulled count serves as the sign of a restart: a rebuilt stream starts from 0, one that
  // carried on keeps its 1.
  ASSERT_EQ(cam_->Stream().Stats().pulled, 1u);

  EXPECT_EQ(cam_->putAccessoryOption(24, 45), E_INVALIDARG);
  // Turning by 180 degrees keeps 1280 x 1024, so the existing buffers still fit.
  ASSERT_EQ(cam_->putAccessoryOption(24, 180), S_OK);
  EXPECT_EQ(cam_->Stream().Stats().pulled, 1u);  // same shape: no restart
  EXPECT_EQ(Get(24), 180);

  // Going from 180 to 90 swaps the sides to 1024 x 1280. The number of pixels is the same, but the
  // rows have another length, so the buffers cannot be kept.
  ASSERT_EQ(cam_->putAccessoryOption(24, 90), S_OK);
  EXPECT_EQ(cam_->Stream().Stats().pulled, 0u);  // the buffers were made again
  // The device still sends frames of the unrotated size. The turn happens on the host, so it shows
  // in the pulled image's width and height and not in what is queued.
  ASSERT_TRUE(Deliver(Frame(kBytes)));
  ASSERT_EQ(Pull(24, &info), S_OK);
  EXPECT_EQ(info.v4.width, 1024u);
  EXPECT_EQ(info.v4.height, 1280u);
}

TEST_F(ImageOptionStreamTest, AStreamThatCannotBeRebuiltIsStoppedAndTheFailureReported) {
  Open(Persona("usb"));
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_TRUE(Deliver(Frame(1280 * 1024)));
  cam_->Stream().FailThreadCreationForTest(2);  // the pipeline thread of the rebuilt stream
  // The put does two things in turn: it takes the new rotation and then rebuilds the stream. The
  // second step is made to fail here, so the caller gets E_FAIL and the camera is left stopped,
  // not half running.
  EXPECT_EQ(cam_->putAccessoryOption(24, 270), E_FAIL);
  EXPECT_FALSE(cam_->Started());
  EXPECT_EQ(Get(24), 270);  // the setting itself was taken
  // The camera starts again as usual, with the new shape.
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_TRUE(Deliver(Frame(1280 * 1024)));
  VondraFrameInfo info{};
  ASSERT_EQ(Pull(24, &info), S_OK);
  EXPECT_EQ(info.v4.width, 1024u);
}

TEST_F(ImageOptionStreamTest, ARestartFromTheCamerasOwnThreadIsRefused) {
  Open(Persona("usb"));
  // Starts as E_FAIL, so a callback that did not get as far as the rotation cannot pass for the
  // expected answer.
  std::atomic<HRESULT> fromCallback{E_FAIL};
  std::atomic<bool> tried{false};
  std::atomic<bool> answered{false};
  sink_.onEvent = [&](unsigned code) {
    // The exchange lets the first image event through and turns away those after it, so the puts
    // are made once.
    if (code != VONDRA_EVENT_IMAGE || tried.exchange(true)) return;
    // Two puts from the same thread: one that changes nothing must still be answered normally with
    // S_FALSE, and one that needs a restart must be refused. If the first gives anything else, the
    // second is not tried and E_FAIL stands.
    fromCallback = cam_->putAccessoryOption(26, 0) == S_FALSE ? cam_->putAccessoryOption(24, 90) : E_FAIL;
    // Set after the result has been stored, so once the test thread sees it, the result is there
    // to read.
    answered = true;
  };
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_TRUE(Deliver(Frame(1280 * 1024)));
  // Waits for the callback's answer, not only its start.
  ASSERT_TRUE(Until([&] { return answered.load(); }));
  // A restart has to stop the camera's threads, and a thread cannot wait for its own end. The
  // refusal takes the place of a deadlock.
  EXPECT_EQ(fromCallback.load(), RPC_E_WRONG_THREAD);
  // The hook is the test's own: cleared only once the camera's threads no longer call it.
  cam_->stop();
  // The hook refers to locals of this test, which are gone before the fixture closes the camera.
  // Hence the order: stop, then clear, then leave.
  sink_.onEvent = nullptr;
  // The refused put must not have stored the rotation, unlike the failed rebuild in the test
  // above, where the setting was taken.
  EXPECT_EQ(Get(24), 0);
}

TEST_F(ImageOptionStreamTest, AfterAFormatChangeFramesComeAtTheNewDepth) {
  constexpr std::uint32_t kWidth = 2048, kHeight = 1080;  // the second resolution
  // The 4K colour record on the stand-in class: the record itself opens with family 25's class.
  ASSERT_NE(sim::RegisterSimulatorModels(), nullptr);
  sim::Persona p;
  p.name = "colour12";
  p.productId = sim::kColour12ProductId;
  p.bcdUsb = 0x0300;
  // One byte a sample at the second resolution: 2048 * 1080 = 2,211,840 bytes, the size of a RAW8
  // frame.
  p.frameBytes = kWidth * kHeight;
  Open(p);
  // The index counts from 0, so 1 selects the second resolution. The size and the raw callback are
  // both set before the start, so the first frame already has this size and reaches the sink.
  ASSERT_EQ(cam_->put_eSize(1), S_OK);
  ASSERT_EQ(cam_->put_PrivateCallback(&Sink::Raw, &sink_), S_OK);
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_EQ(Get(26), 0);

  ASSERT_TRUE(Deliver(Frame(kWidth * kHeight, 0x40)));
  EXPECT_EQ(sink_.rawFormat.load(), 0);
  // The frame is filled with 0x40, so the first sample shows that the frame just queued, and not
  // an older one, went through.
  EXPECT_EQ(sink_.rawFirstSample.load(), 0x40u);
  VondraFrameInfo info{};
  ASSERT_EQ(Pull(24, &info), S_OK);
  EXPECT_EQ(info.v4.width, kWidth);

  EXPECT_EQ(cam_->putAccessoryOption(26, 4), E_NOTIMPL);
  ASSERT_EQ(cam_->putAccessoryOption(26, 2), S_OK);
  // The format was changed by code 26 and is checked by code 6, which must follow it.
  EXPECT_EQ(Get(6), 1);
  EXPECT_NE(cam_->Control()->pipe16, nullptr);
  // Two bytes a sample now: one frame of 12-bit samples is one image.
  std::vector<std::uint8_t> deep(kWidth * kHeight * 2);
  // Each sample is written low byte first as BC 0A, which is 0x0ABC or 2748 and fits in 12 bits.
  // Two different bytes are used so that a swapped order or a one-byte read would show.
  for (std::size_t i = 0; i < deep.size(); i += 2) {
    deep[i] = 0xBC;
    deep[i + 1] = 0x0A;
  }
  // Kept for the check further down that the frame gives one image and not two.
  const int before = sink_.Count(VONDRA_EVENT_IMAGE);
  ASSERT_TRUE(Deliver(std::move(deep)));
  EXPECT_EQ(sink_.rawFormat.load(), 2);
  EXPECT_EQ(sink_.rawFirstSample.load(), 0x0ABCu);
  ASSERT_EQ(Pull(24, &info), S_OK);
  EXPECT_EQ(info.v4.width, kWidth);
  EXPECT_EQ(info.v4.height, kHeight);
  // Leaves time for an image that should not come. The deep frame has 4,423,680 bytes, exactly
  // twice a RAW8 frame, so a stream that still cut at the old size would make two images of it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink_.Count(VONDRA_EVENT_IMAGE), before + 1);

  // And back through the bit-depth flag.
  ASSERT_EQ(cam_->put_BitDepthFlag(0), S_OK);
  // Bit depth 0 leads back to RAW8. The next frame is again one byte a sample, and its fill of
  // 0x21 differs from the first frame's, so a stale sample would be noticed.
  EXPECT_EQ(Get(26), 0);
  ASSERT_TRUE(Deliver(Frame(kWidth * kHeight, 0x21)));
  EXPECT_EQ(sink_.rawFormat.load(), 0);
  EXPECT_EQ(sink_.rawFirstSample.load(), 0x21u);
}


// ---- every code through put, with its trace lines ------------------------------------------------

// Every image code put with a value it takes and one it refuses, on a colour and a
// monochrome camera with a pipeline and every capability bit: the answer of each put and
// the lines it traces (debug class), in order. These are the answers and lines the
// option switch wrote before the codes became a table.
class ImageOptionTrace : public test::ProcessLogTest {};

// The colour camera's puts, then the monochrome camera's.
constexpr const char* kTrace = R"(put 0x9 1
putOption: linear = 1
-> 0x00000000
put 0xa 1
putOption: curve = 1
-> 0x80070057
put 0xa 3
putOption: curve = 3
-> 0x80070057
put 0xb 1
putOption: trigger = 1
putOption: simulated trigger
putOption: trigger, ok
-> 0x00000000
put 0xb 7
putOption: trigger = 7
putOption: trigger, invalidarg, 7
-> 0x80070057
put 0xc 1
putOption: rgb = 1
-> 0x00000000
put 0xc 6
putOption: rgb = 6
-> 0x80070057
put 0xd 1
putOption: colormatix = 1
-> 0x00000001
put 0xe 1
putOption: wbgain = 1
-> 0x00000001
put 0x10 2
putOption: autoexp policy = 2
SetAePolicy: 2
-> 0x00000000
put 0x10 4
putOption: autoexp policy = 4
-> 0x80070057
put 0x12 2
putOption: demosaic = 2
-> 0x00000000
put 0x13 5
putOption: demosaic video = 5
-> 0x80070057
put 0x14 3
putOption: demosaic still = 3
-> 0x00000000
put 0x15 4
putOption: blacklevel = 4
SetBlackLevel: 64
-> 0x00000001
put 0x15 -1
putOption: blacklevel = -1
-> 0x80070057
put 0x17 66
putOption: binning = 0x00000042
-> 0x80004001
put 0x17 2
putOption: binning = 0x00000002
PL_SetFfcStatus: 0xffffffff
PL_SetDfcStatus: 0xffffffff
PL_SetFpncStatus: 0xffffffff
putOption: binning, ok
-> 0x00000000
put 0x17 9
putOption: binning = 0x00000009
-> 0x80070057
put 0x18 90
putOption: rotate = 90
PL_SetRotate: 90
putOption: rotate, ok
-> 0x00000000
put 0x18 45
putOption: rotate = 45
-> 0x80070057
put 0x1a 20
putOption: pixel format = 20
-> 0x80070057
put 0x1a 0
putOption: pixel format = 0
putOption: pixel format, sfalse, 0
-> 0x00000001
put 0x6 1
putOption: bitdepth = 1
PutPixelFormat: newformat = 2(RAW12)
PlbSwitchPipeline: newformat = 2(RAW12), prestload = false, bStarted = false
putOption: bitdepth, ok
-> 0x00000000
put 0x1b 1
putOption: ffc = 1
SetFfcStatus: 1
PL_SetFfcStatus: 0x00000001
-> 0x8000ffff
put 0x1d 1
putOption: dfc = 1
SetDfcStatus: 1
PL_SetDfcStatus: 0x00000001
-> 0x8000ffff
put 0x67 1
putOption: fpnc = 1
SetFpncStatus: 1
PL_SetFpncStatus: 0x00000001
-> 0x8000ffff
put 0x1e 117637240
putOption: sharpening = 0x07030078
SetUSM: strength = 120, radius = 3, threshold = 7
-> 0x00000001
put 0x23 1
putOption: upside down = 1
-> 0x00000001
put 0x23 1
putOption: upside down = 1
-> 0x00000001
put 0x29 1
putOption: autoexp threshold = 1
-> 0x80070057
put 0x29 5
putOption: autoexp threshold = 5
SetAeThreshold: 5
-> 0x00000001
put 0x7d 65
putOption: autoexp thld trigger = 65
-> 0x80070057
put 0x7d 10
putOption: autoexp thld trigger = 10
-> 0x00000000
put 0x2a 1
putOption: byteorder = 1
-> 0x00000001
put 0x40 0
putOption: defect pixel = 0
PL_SetDefectEnable: 0
-> 0x00000000
put 0x1005 1
putOption: defect hw = 1
-> 0x8000ffff
put 0x1006 1
putOption: defect sw = 1
SetDefectSW: 1
PL_SetDefectEnable: 1
-> 0x00000000
put 0x4a 101
putOption: autoexposure percent = 101
-> 0x80070057
put 0x4a 50
putOption: autoexposure percent = 50
SetAePercent: 50
-> 0x00000001
put 0x4b 1
putOption: anti shutter = 1
SetAntiShutter: 1
PlbSetAntiShutter: 1
-> 0x00000001
put 0x50 1
-> 0x80004001
put 0x51 1
putOption: autoexpo trigger = 1
-> 0x00000000
put 0x56 6619136
putOption: dynamic defect = 101, 0
-> 0x80070057
put 0x56 3276820
putOption: dynamic defect = 50, 20
PL_SetDynamicDefect: 50, 20
-> 0x00000000
put 0x60 1001
putOption: autoexp expotime damp = 1001
-> 0x80070057
put 0x60 10
putOption: autoexp expotime damp = 10
-> 0x00000000
put 0x61 20
putOption: autoexp gain damp = 20
-> 0x00000000
put 0x63 16777216
putOption: pseudo color start = 16777216
-> 0x80070057
put 0x63 16711680
putOption: pseudo color start = 16711680
SetPseudoStart: 0x80ff0000
-> 0x00000000
put 0x64 255
putOption: pseudo color end = 255
SetPseudoEnd: 0x800000ff
-> 0x00000000
put 0x65 27
putOption: pseudo color enable = 27
-> 0x80070057
put 0x65 3
putOption: pseudo color enable = 3
SetPseudoEnable: 3
-> 0x00000000
put 0x68 1
putOption: autoexp overexp policy = 1
SetOverPolicy: 1
-> 0x00000000
put 0x6c 1
putOption: awb continuous = 1
-> 0x00000000
put 0x80000015 64
putOption: blacklevel = 64 (sensor)
-> 0x00000001
put 0x9 1
putOption: linear = 1
-> 0x00000000
put 0xa 1
putOption: curve = 1
-> 0x80070057
put 0xa 3
putOption: curve = 3
-> 0x80070057
put 0xb 1
putOption: trigger = 1
putOption: trigger, ok
-> 0x00000000
put 0xb 7
putOption: trigger = 7
putOption: trigger, invalidarg, 7
-> 0x80070057
put 0xc 1
putOption: rgb = 1
-> 0x00000000
put 0xc 6
putOption: rgb = 6
-> 0x80070057
put 0xd 1
putOption: colormatix = 1
-> 0x80004001
put 0xe 1
putOption: wbgain = 1
-> 0x80004001
put 0x10 2
putOption: autoexp policy = 2
SetAePolicy: 2
-> 0x00000000
put 0x10 4
putOption: autoexp policy = 4
-> 0x80070057
put 0x12 2
putOption: demosaic = 2
-> 0x80004001
put 0x13 5
putOption: demosaic video = 5
-> 0x80004001
put 0x14 3
putOption: demosaic still = 3
-> 0x80004001
put 0x15 4
putOption: blacklevel = 4
-> 0x80004001
put 0x15 -1
putOption: blacklevel = -1
-> 0x80004001
put 0x17 66
putOption: binning = 0x00000042
-> 0x80004001
put 0x17 2
putOption: binning = 0x00000002
PL_SetFfcStatus: 0xffffffff
PL_SetDfcStatus: 0xffffffff
PL_SetFpncStatus: 0xffffffff
putOption: binning, ok
-> 0x00000000
put 0x17 9
putOption: binning = 0x00000009
-> 0x80070057
put 0x18 90
putOption: rotate = 90
PL_SetRotate: 90
putOption: rotate, ok
-> 0x00000000
put 0x18 45
putOption: rotate = 45
-> 0x80070057
put 0x1a 20
putOption: pixel format = 20
-> 0x80070057
put 0x1a 0
putOption: pixel format = 0
PutPixelFormat: newformat = 0(RAW8)
PlbSwitchPipeline: newformat = 0(RAW8), prestload = false, bStarted = false
putOption: pixel format, ok
-> 0x00000000
put 0x6 1
putOption: bitdepth = 1
PutPixelFormat: newformat = 3(RAW14)
PlbSwitchPipeline: newformat = 3(RAW14), prestload = false, bStarted = false
putOption: bitdepth, ok
-> 0x00000000
put 0x1b 1
putOption: ffc = 1
SetFfcStatus: 1
PL_SetFfcStatus: 0x00000001
-> 0x8000ffff
put 0x1d 1
putOption: dfc = 1
SetDfcStatus: 1
PL_SetDfcStatus: 0x00000001
-> 0x8000ffff
put 0x67 1
putOption: fpnc = 1
SetFpncStatus: 1
PL_SetFpncStatus: 0x00000001
-> 0x8000ffff
put 0x1e 117637240
putOption: sharpening = 0x07030078
SetUSM: strength = 120, radius = 3, threshold = 7
-> 0x00000001
put 0x23 1
putOption: upside down = 1
-> 0x00000001
put 0x23 1
putOption: upside down = 1
-> 0x00000001
put 0x29 1
putOption: autoexp threshold = 1
-> 0x80070057
put 0x29 5
putOption: autoexp threshold = 5
SetAeThreshold: 5
-> 0x00000001
put 0x7d 65
putOption: autoexp thld trigger = 65
-> 0x80070057
put 0x7d 10
putOption: autoexp thld trigger = 10
-> 0x00000000
put 0x2a 1
putOption: byteorder = 1
-> 0x00000001
put 0x40 0
putOption: defect pixel = 0
PL_SetDefectEnable: 0
-> 0x00000000
put 0x1005 1
putOption: defect hw = 1
-> 0x8000ffff
put 0x1006 1
putOption: defect sw = 1
SetDefectSW: 1
PL_SetDefectEnable: 1
-> 0x00000000
put 0x4a 101
putOption: autoexposure percent = 101
-> 0x80070057
put 0x4a 50
putOption: autoexposure percent = 50
SetAePercent: 50
-> 0x00000001
put 0x4b 1
putOption: anti shutter = 1
SetAntiShutter: 1
PlbSetAntiShutter: 1
-> 0x00000001
put 0x50 1
-> 0x80004001
put 0x51 1
putOption: autoexpo trigger = 1
-> 0x00000000
put 0x56 6619136
putOption: dynamic defect = 101, 0
-> 0x80070057
put 0x56 3276820
putOption: dynamic defect = 50, 20
PL_SetDynamicDefect: 50, 20
-> 0x00000000
put 0x60 1001
putOption: autoexp expotime damp = 1001
-> 0x80070057
put 0x60 10
putOption: autoexp expotime damp = 10
-> 0x00000000
put 0x61 20
putOption: autoexp gain damp = 20
-> 0x00000000
put 0x63 16777216
putOption: pseudo color start = 16777216
-> 0x80070057
put 0x63 16711680
putOption: pseudo color start = 16711680
-> 0x80004001
put 0x64 255
putOption: pseudo color end = 255
-> 0x80004001
put 0x65 27
putOption: pseudo color enable = 27
-> 0x80070057
put 0x65 3
putOption: pseudo color enable = 3
-> 0x80004001
put 0x68 1
putOption: autoexp overexp policy = 1
SetOverPolicy: 1
-> 0x00000000
put 0x6c 1
putOption: awb continuous = 1
-> 0x80004001
put 0x80000015 64
putOption: blacklevel = 64 (sensor)
-> 0x80004001)";

// Runs the same puts on both cameras and writes markers into the same log as the trace, so that
// puts, trace lines and answers come out in one sequence to compare with kTrace.
TEST_F(ImageOptionTrace, EveryPutAnswersAndTracesAsBefore) {
  // The order is part of the expected result, because settings carry over from one put to the
  // next. Pixel format 0 is put before bit depth 1, so the colour camera answers S_FALSE to the
  // former and then switches to RAW12. A row added, moved or dropped here needs the same change in
  // both halves of kTrace.
  const std::pair<std::uint32_t, int> kPuts[] = {
      {VONDRA_OPTION_LINEAR, 1},        {VONDRA_OPTION_CURVE, 1},          {VONDRA_OPTION_CURVE, 3},
      {VONDRA_OPTION_TRIGGER, 1},       {VONDRA_OPTION_TRIGGER, 7},        {VONDRA_OPTION_RGB, 1},
      {VONDRA_OPTION_RGB, 6},           {VONDRA_OPTION_COLORMATRIX, 1},    {VONDRA_OPTION_WBGAIN, 1},
      {VONDRA_OPTION_AUTOEXP_POLICY, 2}, {VONDRA_OPTION_AUTOEXP_POLICY, 4}, {VONDRA_OPTION_DEMOSAIC, 2},
      {VONDRA_OPTION_DEMOSAIC_VIDEO, 5}, {VONDRA_OPTION_DEMOSAIC_STILL, 3}, {VONDRA_OPTION_BLACKLEVEL, 4},
      {VONDRA_OPTION_BLACKLEVEL, -1},   {VONDRA_OPTION_BINNING, 0x42},     {VONDRA_OPTION_BINNING, 0x02},
      {VONDRA_OPTION_BINNING, 9},       {VONDRA_OPTION_ROTATE, 90},        {VONDRA_OPTION_ROTATE, 45},
      {VONDRA_OPTION_PIXEL_FORMAT, 20}, {VONDRA_OPTION_PIXEL_FORMAT, 0},   {VONDRA_OPTION_BITDEPTH, 1},
      {VONDRA_OPTION_FFC, 1},           {VONDRA_OPTION_DFC, 1},            {VONDRA_OPTION_FPNC, 1},
      {VONDRA_OPTION_SHARPENING, 0x07030078}, {VONDRA_OPTION_UPSIDE_DOWN, 1}, {VONDRA_OPTION_UPSIDE_DOWN, 1},
      {VONDRA_OPTION_AUTOEXP_THRESHOLD, 1}, {VONDRA_OPTION_AUTOEXP_THRESHOLD, 5},
      {VONDRA_OPTION_AUTOEXP_THLD_TRIGGER, 65}, {VONDRA_OPTION_AUTOEXP_THLD_TRIGGER, 10},
      {VONDRA_OPTION_BYTEORDER, 1},     {VONDRA_OPTION_DEFECT_PIXEL, 0},   {VONDRA_OPTION_DEFECT_HW, 1},
      {VONDRA_OPTION_DEFECT_SW, 1},     {VONDRA_OPTION_AUTOEXPOSURE_PERCENT, 101},
      {VONDRA_OPTION_AUTOEXPOSURE_PERCENT, 50}, {VONDRA_OPTION_ANTI_SHUTTER, 1}, {VONDRA_OPTION_AUTOEXP_STATE, 1},
      {VONDRA_OPTION_AUTOEXPO_TRIGGER, 1}, {VONDRA_OPTION_DYNAMIC_DEFECT, 0x00650000},
      {VONDRA_OPTION_DYNAMIC_DEFECT, 0x00320014}, {VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP, 1001},
      {VONDRA_OPTION_AUTOEXP_EXPOTIME_DAMP, 10}, {VONDRA_OPTION_AUTOEXP_GAIN_DAMP, 20},
      {VONDRA_OPTION_PSEUDO_COLOR_START, 0x01000000}, {VONDRA_OPTION_PSEUDO_COLOR_START, 0xFF0000},
      {VONDRA_OPTION_PSEUDO_COLOR_END, 0x0000FF}, {VONDRA_OPTION_PSEUDO_COLOR_ENABLE, 27},
      {VONDRA_OPTION_PSEUDO_COLOR_ENABLE, 3}, {VONDRA_OPTION_AUTOEXP_OVEREXP_POLICY, 1},
      {VONDRA_OPTION_AWB_CONTINUOUS, 1}, {kRawBlackLevel, 64},
  };
  // Collects the lines of both cameras, one after the other, because kTrace is a single text
  // holding both runs.
  std::vector<std::string> seen;
  for (const std::uint16_t pid : {kColour12, kMonoCcd}) {
    // The capture is in place before tracing is switched on, so the lines of this round go into
    // it.
    CaptureLog();
    TraceFlags.store(kTraceDebug);
    OptionCamera camera(&Record(pid), test::NoStore());
    // With every bit set, no put is refused for want of a capability; the differences between the
    // two halves come from the model records.
    camera.Dev().caps = 0xFFFFFFFFu;
    camera.Layer().PlbNew(nullptr);
    ASSERT_TRUE(camera.Layer().HasPipeline());
    for (const auto& [code, value] : kPuts) {
      // The code is printed in hex but the value in decimal: binning 0x42 appears as "put 0x17 66"
      // and sharpening 0x07030078 as "put 0x1e 117637240".
      LogPrintf("put 0x%x %d", code, value);
      const HRESULT hr = camera.putAccessoryOption(code, value);
      // The answers appear as bare numbers in kTrace: 0x00000001 is S_FALSE, 0x80070057
      // E_INVALIDARG, 0x80004001 E_NOTIMPL and 0x8000ffff E_UNEXPECTED.
      LogPrintf("-> 0x%08x", static_cast<unsigned>(hr));
    }
    // Tracing stops while the camera still exists, since its destructor runs at the end of the
    // round and must not add lines. The log is closed next, before its lines are read back.
    TraceFlags.store(0);
    ProcessLog().CloseForTests();
    // From the first put on: what opening and the pipeline wrote is not the table's.
    bool put = false;
    // Drops lines until the first marker and keeps everything from there. The flag is declared
    // inside the loop over the cameras, so the second camera's opening lines are dropped as well.
    // The space in "put " keeps lines beginning with "putOption:" from being taken for a marker.
    for (const std::string& line : Captured()) {
      put = put || line.rfind("put ", 0) == 0;
      if (put) seen.push_back(line);
    }
  }
  // Compares the full lists, so a line that is missing, extra or out of order fails the test as
  // surely as a changed answer.
  EXPECT_EQ(seen, test::SplitLines(kTrace));
}

}  // namespace
}  // namespace options_image_test
}  // namespace vondra
