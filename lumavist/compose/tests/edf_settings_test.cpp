// The focus-stacking wizard's rules without windows: what the profile gives each page
// (clamps and defaults), the rotation slider's two-speed scale, what Finish stores, and the
// choice and order of open images.
#include <gtest/gtest.h>

#include "compose/edf_settings.h"
#include "test_support.h"

namespace lumavist::compose::edf {
namespace {

class EdfSettings : public settings_test::ProfileTest {};

TEST_F(EdfSettings, MethodIsClamped) {
  struct Case {
    std::int32_t stored;
    std::int32_t read;
  };
  for (const Case c : {Case{5, 2}, Case{-1, 0}, Case{1, 1}, Case{0, 0}, Case{2, 2}}) {
    profile_.WriteInt("Edf", "Method", static_cast<std::uint32_t>(c.stored));
    EXPECT_EQ(ReadMethod(profile_), c.read) << c.stored;
  }
  profile_.DeleteValue("Edf", "Method");
  EXPECT_EQ(ReadMethod(profile_), 0);
}

TEST_F(EdfSettings, PyramidValuesPerMethodWithClampsAndDefaults) {
  EXPECT_EQ(ReadPyramid(profile_, 0), (PyramidValues{107, 125, 93}));
  EXPECT_EQ(ReadPyramid(profile_, 1), (PyramidValues{107, 125, 93}));
  EXPECT_EQ(PyramidDefaults(1), (PyramidValues{110, 150, 90}));
  EXPECT_EQ(PyramidDefaults(0), (PyramidValues{107, 125, 93}));
  profile_.WriteInt("EdfPyd", "Brightness1", 5);
  profile_.WriteInt("EdfPyd", "Foreground1", 300);
  profile_.WriteInt("EdfPyd", "Background1", 200);
  EXPECT_EQ(ReadPyramid(profile_, 1), (PyramidValues{10, 240, 200}));
  EXPECT_EQ(ReadPyramid(profile_, 0), (PyramidValues{107, 125, 93}));  // method 0 keeps its own keys
  WritePyramid(profile_, 0, {11, 241, 9});
  EXPECT_EQ(profile_.GetInt("EdfPyd", "Brightness0", 0), 11);
  EXPECT_EQ(profile_.GetInt("EdfPyd", "Foreground0", 0), 240);
  EXPECT_EQ(profile_.GetInt("EdfPyd", "Background0", 0), 10);
}

TEST(EdfAngleSlider, PositionsAndAnglesBothWays) {
  struct Case {
    std::int32_t position;
    std::int32_t angle;
  };
  // Hand-computed: (9p + 91) / 100 up to 101, (9p - 809) / 10 above.
  for (const Case c : {Case{1, 1}, Case{12, 1}, Case{13, 2}, Case{101, 10}, Case{102, 10}, Case{112, 19},
                       Case{201, 100}}) {
    EXPECT_EQ(AngleFromPosition(c.position), c.angle) << c.position;
  }
  // Angle to position: (100a - 91) / 9 up to 1.0 degree, (10a - 100) / 9 + 101 above.
  for (const Case c : {Case{1, 1}, Case{101, 10}, Case{112, 20}, Case{201, 100}}) {
    EXPECT_EQ(PositionFromAngle(c.angle), c.position) << c.angle;
  }
  EXPECT_EQ(AngleText(10, wxString::FromUTF8("\u00b0")), wxString::FromUTF8("1.0\u00b0"));
  EXPECT_EQ(AngleText(37, "d"), "3.7d");
}

TEST_F(EdfSettings, AlignmentReadsClampedAndFinishStoresTheAngleOnlyWithRotation) {
  EXPECT_EQ(ReadRegistration(profile_), Registration::None);
  profile_.WriteInt("EdfAlign", "AutoAlign", 7);
  EXPECT_EQ(ReadRegistration(profile_), Registration::ShiftScaleRotation);
  for (const std::uint32_t stored : {0u, 300u}) {
    profile_.WriteInt("EdfAlign", "MaxAngleP", stored);
    EXPECT_EQ(ReadMaxAngle(profile_), 10) << stored;
  }
  profile_.WriteInt("EdfAlign", "MaxAngleP", 150);
  EXPECT_EQ(ReadMaxAngle(profile_), 54);  // (1350 - 809) / 10

  Params params{107, 125, 93, 0, 0, 0};
  FinishAlignment(profile_, Registration::ShiftScaleRotation, 201, params);
  EXPECT_EQ(params[5], 100);
  EXPECT_EQ(profile_.GetInt("EdfAlign", "MaxAngleP", 0), 201);
  EXPECT_EQ(profile_.GetInt("EdfAlign", "AutoAlign", -1), 2);
  // Out of range: angle 1.0 degree, the default position stored.
  FinishAlignment(profile_, Registration::ShiftScaleRotation, 0, params);
  EXPECT_EQ(params[5], 10);
  EXPECT_EQ(profile_.GetInt("EdfAlign", "MaxAngleP", 0), 101);
  // Without rotation the stored position and parameter 6 stay.
  profile_.WriteInt("EdfAlign", "MaxAngleP", 33);
  params[5] = 7;
  for (const Registration mode : {Registration::None, Registration::ShiftScale}) {
    FinishAlignment(profile_, mode, 150, params);
    EXPECT_EQ(params[5], 7);
    EXPECT_EQ(profile_.GetInt("EdfAlign", "MaxAngleP", 0), 33);
    EXPECT_EQ(profile_.GetInt("EdfAlign", "AutoAlign", -1), static_cast<std::int32_t>(mode));
  }
}

TEST_F(EdfSettings, AutomaticReferenceDefaultsOn) {
  EXPECT_TRUE(ReadAutoReference(profile_));
  WriteAutoReference(profile_, false);
  EXPECT_FALSE(ReadAutoReference(profile_));
  EXPECT_EQ(profile_.GetInt("Edf", "AutoRef", -1), 0);
}

// Three images of one size (A, B, C) and one of another (D).
std::vector<OfferedImage> Offered(double resolutionC = 2000) {
  static const int a = 0, b = 0, c = 0, d = 0;
  return {{"A", nullptr, 64, 48, 2000, &a, {}}, {"B", nullptr, 64, 48, 2000, &b, {}},
          {"C", nullptr, 64, 48, resolutionC, &c, {}}, {"D", nullptr, 32, 48, 2000, &d, {}}};
}

std::vector<wxString> Titles(const ImageChoice& choice) {
  std::vector<wxString> titles;
  for (std::size_t line : choice.Chosen()) titles.push_back(choice.Offered()[line].title);
  return titles;
}

TEST(EdfImageChoice, AddKeepsOrderSkipsRepeatsAndStopsAtAnotherSize) {
  ImageChoice choice(Offered());
  EXPECT_FALSE(choice.Add({1}));
  EXPECT_FALSE(choice.Enough());
  EXPECT_FALSE(choice.Add({0, 1, 2}));  // B then "Add all" of A, B, C
  EXPECT_EQ(Titles(choice), (std::vector<wxString>{"B", "A", "C"}));
  EXPECT_TRUE(choice.Enough());

  ImageChoice other(Offered());
  EXPECT_EQ(other.Add({0, 3, 1}), std::optional<std::size_t>(3));  // D refused; B after it not added
  EXPECT_EQ(Titles(other), (std::vector<wxString>{"A"}));
  // The first line may be of any size: it sets the size of the choice.
  ImageChoice small(Offered());
  EXPECT_EQ(small.Add({3, 0}), std::optional<std::size_t>(0));
  EXPECT_EQ(Titles(small), (std::vector<wxString>{"D"}));

  choice.Remove({2, 0});
  EXPECT_EQ(Titles(choice), (std::vector<wxString>{"A"}));
  choice.Clear();
  EXPECT_TRUE(choice.Chosen().empty());
}

TEST(EdfImageChoice, ResolutionIsSharedOnlyWhenEqual) {
  EXPECT_EQ(ImageChoice(Offered(2000)).SharedResolution(), 2000);
  EXPECT_EQ(ImageChoice(Offered(2001)).SharedResolution(), 0);
  EXPECT_EQ(ImageChoice({}).SharedResolution(), 0);
}

}  // namespace
}  // namespace lumavist::compose::edf
