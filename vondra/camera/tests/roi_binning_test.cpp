// Region-of-interest rules, several regions, hardware binning lists and the trigger
// operations' refusals on a camera object over a scripted device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/roi_binning.h"
#include "camera/tests/camera_test_support.h"
#include "models/camera_model.h"
#include "models/model_table.h"

namespace vondra {
namespace {

using test::NoStore;
using test::ScriptedCamera;

// The pointer refers to a record of the model table, so a test that needs other limits or flags
// copies the record and changes the copy.
const CameraModel* Colour() { return ModelTable().FindByProductId(0x6130); }  // 1280 x 1024 first

// ---- pure rules ------------------------------------------------------------------------------

TEST(RoiRulesTest, ArgumentsAreCheckedAgainstTheBinnedFrame) {
  // x, y, w and h are the caller's region, and hr is the answer expected for a 640 x 480 frame.
  struct Case {
    std::uint32_t x, y, w, h;
    HRESULT hr;
  };
  // Four zeros are accepted, but a single zero size or an offset with zero sizes is refused, as
  // are an odd offset and a size of 6. The far edge may touch the frame's end: 632 + 8 = 640
  // passes, 634 + 8 = 642 does not. The offset 0xFFFFFFF8 plus 8 wraps to 0 in 32 bits, so a check
  // that only compared that sum with the height would let it through.
  const Case cases[] = {
      {0, 0, 0, 0, S_OK},          {0, 0, 0, 8, E_INVALIDARG},       {1, 0, 8, 8, E_INVALIDARG},
      {0, 0, 8, 6, E_INVALIDARG},  {0, 0, 6, 8, E_INVALIDARG},       {0, 0, 640, 480, S_OK},
      {640, 0, 8, 8, E_INVALIDARG}, {0, 480, 8, 8, E_INVALIDARG},    {632, 472, 8, 8, S_OK},
      {634, 0, 8, 8, E_INVALIDARG}, {0, 0xFFFFFFF8u, 8, 8, E_INVALIDARG}, {2, 0, 0, 0, E_INVALIDARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckRoiArguments(c.x, c.y, c.w, c.h, 640, 480), c.hr) << c.x << "," << c.y << "," << c.w << "," << c.h;
}

TEST(RoiRulesTest, RectanglesAreNormalised) {
  EXPECT_TRUE(RoiFromCaller(0, 0, 0, 0, 640, 480, false).IsZero());
  EXPECT_TRUE(RoiFromCaller(0, 0, 640, 480, 640, 480, true).IsZero());  // the whole frame is no region
  EXPECT_EQ(RoiFromCaller(16, 8, 64, 32, 640, 480, false), (RoiRect{16, 8, 80, 40}));
  // With the last argument true the rows are counted from the other end of the frame while the
  // columns stay. Rows 8 to 40 of 480 become 440 to 472, and the height is still 32.
  EXPECT_EQ(RoiFromCaller(16, 8, 64, 32, 640, 480, true), (RoiRect{16, 480 - 40, 80, 480 - 8}));
}

TEST(BinningRulesTest, TextsOfValuesAndMethods) {
  EXPECT_EQ(BinValueText(0x0101), "1x1");
  // The low byte is the horizontal factor and comes first in the text, the high byte is the
  // vertical one: 0x0302 gives 2 across and 3 down.
  EXPECT_EQ(BinValueText(0x0302), "2x3");
  EXPECT_EQ(BinValueText(0), "1x1");
  // A method word holds its name as characters, the first in the lowest byte. A word that is a
  // bare number, such as 2 below, is written in decimal instead.
  EXPECT_EQ(BinMethodText('S' | 'u' << 8 | 'm' << 16), "Sum");
  EXPECT_EQ(BinMethodText(2), "2");
  std::uint8_t h = 0, v = 0;
  ASSERT_TRUE(ParseBinValue("2x3", h, v));
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(ParseBinValue("abc", h, v));
  const std::vector<std::string> list{"1x1", "2x2", "3x3"};
  // A null text keeps the current index given as the last argument, while an empty text picks
  // entry 0 whatever that index is. A text that is not in the list gives -1.
  EXPECT_EQ(PickBinIndex(list, nullptr, 2), 2);
  EXPECT_EQ(PickBinIndex(list, "", 2), 0);
  EXPECT_EQ(PickBinIndex(list, "2x2", 0), 1);
  EXPECT_EQ(PickBinIndex(list, "2X2", 0), -1);  // exact comparison
  EXPECT_EQ(InternBinText("2x2"), InternBinText(std::string("2x2")));
}

// ---- on a camera object ------------------------------------------------------------------------

// A scripted device that bins and combines regions, and records SetParam65.
class BinningCamera final : public test::ScriptedCamera {
 public:
  using ScriptedCamera::ScriptedCamera;
  std::vector<std::uint32_t> GetBinValues() override { return values; }
  std::vector<std::uint32_t> GetBinMethods() override { return methods; }
  // Each call that reaches the device is kept in order, so a test can tell a refused choice, which
  // leaves no entry, from an applied one.
  HRESULT SetBinning(std::uint32_t v, std::uint32_t m) override {
    binnings.emplace_back(v, m);
    return S_OK;
  }
  HRESULT CombineRoiN(const RoiRect* list, std::uint32_t count, RoiRect& combined) override {
    return RoiRect::CombineRoiN(list, count, 2, 2, 2, 2, combined);
  }
  HRESULT SetParam65(std::uint32_t value) override {
    param65 = value;
    return S_OK;
  }
  // Camera and scripted device are one object here. These two accessors only choose the base class
  // through which its members are reached.
  ScriptedDevice& Device() { return *this; }
  BaseImpl& Camera() { return *this; }

  std::vector<std::uint32_t> values, methods;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> binnings;
  std::uint32_t param65 = 0;
};

class RoiCameraTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so the camera is closed on every path. Only the camera from
  // the latest Make is closed, so a test should call Make once.
  void TearDown() override {
    if (cam_) cam_->close();
  }
  BinningCamera* Make(const CameraModel* model) {
    cam_ = new BinningCamera(model, NoStore());
    return cam_;
  }
  BinningCamera* cam_ = nullptr;
};

TEST_F(RoiCameraTest, SeveralRegionsNeedModelSupportAndValidArguments) {
  // A model without multi-region support refuses at once.
  CameraModel none = *Colour();
  none.maxRegionCount = 0;
  BinningCamera* cam = Make(&none);
  const std::uint32_t x[] = {0, 64}, y[] = {0, 0}, w[] = {64, 64}, h[] = {32, 32};
  EXPECT_EQ(cam->put_RoiN(x, y, w, h, 2), E_NOTIMPL);
  // Even the call that would clear the regions is refused when the model allows none.
  EXPECT_EQ(cam->put_RoiN(nullptr, nullptr, nullptr, nullptr, 0), E_NOTIMPL);
}

TEST_F(RoiCameraTest, SeveralRegionsAreCombinedStoredAndCleared) {
  CameraModel two = *Colour();
  two.maxRegionCount = 2;
  BinningCamera* cam = Make(&two);
  const std::uint32_t x[] = {0, 64, 128}, y[] = {0, 0, 0}, w[] = {64, 64, 64}, h[] = {32, 32, 32};
  EXPECT_EQ(cam->put_RoiN(x, nullptr, w, h, 2), E_POINTER);
  EXPECT_EQ(cam->put_RoiN(x, y, w, h, 3), E_INVALIDARG);  // more than the model allows
  // The second region starts at column 64, so a width of 2000 would end at 2064, beyond the 1280
  // columns.
  const std::uint32_t wide[] = {64, 2000};
  EXPECT_EQ(cam->put_RoiN(x, y, wide, h, 2), E_INVALIDARG);  // past the frame
  const std::uint32_t empty[] = {64, 0};
  EXPECT_EQ(cam->put_RoiN(x, y, empty, h, 2), E_INVALIDARG);
  // Every refusal above must leave the stored list untouched, including those where the first
  // region was valid on its own.
  EXPECT_TRUE(cam->Device().RoiList.empty());

  ASSERT_EQ(cam->put_RoiN(x, y, w, h, 2), S_OK);
  EXPECT_EQ(cam->Device().RoiList.size(), 2u);
  EXPECT_TRUE(cam->multiRoiActive);
  EXPECT_EQ(cam->put_RoiN(x, y, w, h, 2), S_FALSE);  // unchanged

  ASSERT_EQ(cam->put_RoiN(nullptr, nullptr, nullptr, nullptr, 0), S_OK);  // count 0 clears
  EXPECT_TRUE(cam->Device().RoiList.empty());
  EXPECT_FALSE(cam->multiRoiActive);
  // Clearing what is already clear counts as no change, just like repeating the same regions.
  EXPECT_EQ(cam->put_RoiN(nullptr, nullptr, nullptr, nullptr, 0), S_FALSE);
}

TEST_F(RoiCameraTest, XYPairTravelsAsOneWord) {
  BinningCamera* cam = Make(Colour());
  EXPECT_EQ(cam->put_XY(0x12, 0x34), S_OK);
  // The second argument goes into the upper 16 bits and the first into the lower: 0x34 << 16 |
  // 0x12.
  EXPECT_EQ(cam->param65, 0x00340012u);
}

TEST_F(RoiCameraTest, ADeviceWithoutBinningListsAnswersNotImplemented) {
  // Both lists of the scripted device stay empty here, which is what makes the calls below answer
  // E_NOTIMPL. The count is still a plain 0, not an error.
  BinningCamera* cam = Make(Colour());
  const char* text = nullptr;
  const char* other = nullptr;
  EXPECT_EQ(cam->get_BinningNumber(), 0);
  EXPECT_EQ(cam->get_Binning(&text, &other), E_NOTIMPL);
  EXPECT_EQ(cam->put_Binning("1x1", nullptr), E_NOTIMPL);
  EXPECT_EQ(cam->get_BinningValue(0, &text), E_NOTIMPL);
  EXPECT_EQ(cam->get_BinningMethod(0, &text), E_NOTIMPL);
}

TEST_F(RoiCameraTest, BinningListsAreOfferedAsTexts) {
  BinningCamera* cam = Make(Colour());
  cam->values = {0x0101, 0x0202, 0x0404};
  cam->methods = {'A' | 'v' << 8 | 'g' << 16, 'S' | 'u' << 8 | 'm' << 16};
  EXPECT_EQ(cam->get_BinningNumber(), 3);
  const char* text = nullptr;
  ASSERT_EQ(cam->get_BinningValue(1, &text), S_OK);
  EXPECT_STREQ(text, "2x2");
  // Three entries have indexes 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(cam->get_BinningValue(3, &text), E_INVALIDARG);
  ASSERT_EQ(cam->get_BinningMethod(1, &text), S_OK);
  EXPECT_STREQ(text, "Sum");
  // The index is judged even when there is no place for the text, so a null pointer lets a caller
  // test whether an entry exists.
  EXPECT_EQ(cam->get_BinningMethod(2, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam->get_BinningValue(0, nullptr), S_OK);
}

TEST_F(RoiCameraTest, ChoosingBinningValuesAndMethodsByText) {
  BinningCamera* cam = Make(Colour());
  cam->values = {0x0101, 0x0202, 0x0404};
  cam->methods = {'A' | 'v' << 8 | 'g' << 16, 'S' | 'u' << 8 | 'm' << 16};
  // Null leaves a choice as it is, so two nulls ask for nothing and answer S_FALSE.
  EXPECT_EQ(cam->put_Binning(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(cam->put_Binning("1x1", nullptr), S_FALSE);  // the current value
  EXPECT_EQ(cam->put_Binning("5x5", nullptr), E_INVALIDARG);
  EXPECT_EQ(cam->put_Binning(nullptr, "Median"), E_INVALIDARG);
  EXPECT_TRUE(cam->binnings.empty()) << "a refused text changes nothing";

  ASSERT_EQ(cam->put_Binning("2x2", "Sum"), S_OK);
  EXPECT_EQ(cam->Layer().bin.horizontal, 2);
  EXPECT_EQ(cam->Layer().bin.vertical, 2);
  // The binned frame is the resolution over the factor, even.
  EXPECT_EQ(cam->Camera().BinnedWidth(), 1280u / 2);
  ASSERT_EQ(cam->binnings.size(), 1u);
  // Value and method reach the device together in one call, as the words from its own lists and
  // not as texts.
  EXPECT_EQ(cam->binnings[0], (std::pair<std::uint32_t, std::uint32_t>{0x0202, cam->methods[1]}));
  const char* value = nullptr;
  const char* method = nullptr;
  ASSERT_EQ(cam->get_Binning(&value, &method), S_OK);
  EXPECT_STREQ(value, "2x2");
  EXPECT_STREQ(method, "Sum");
  EXPECT_EQ(cam->put_Binning("", ""), S_OK);  // empty texts select the first entries
  ASSERT_EQ(cam->get_Binning(&value, &method), S_OK);
  EXPECT_STREQ(value, "1x1");
  EXPECT_STREQ(method, "Avg");
}

TEST_F(RoiCameraTest, TriggerAndPauseRefuseACameraThatIsNotStarted) {
  CameraModel single = *Colour();
  single.flags |= model_flag::kTriggerSingle;
  BinningCamera* cam = Make(&single);
  EXPECT_EQ(cam->trigger(3), E_INVALIDARG);  // a single-trigger model checks the count first
  EXPECT_EQ(cam->trigger(1), E_UNEXPECTED);
  EXPECT_EQ(cam->pause(1), E_UNEXPECTED);
  // The qualified name calls the BaseImpl version directly, without virtual dispatch.
  EXPECT_EQ(cam->BaseImpl::Flush(), S_OK);  // nothing to drop
}

}  // namespace
}  // namespace vondra
