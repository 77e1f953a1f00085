// The lens table, the focus polynomial and the aperture list.
#include "lens/lens_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vondra/vondra.h"

namespace vondra {
namespace {

TEST(LensTable, NamesIdsAndCurves) {
  ASSERT_EQ(LensTable().size(), 23u);
  EXPECT_STREQ(FindLens(172)->name, "Sigma 150-600mm f/5-6.3 DG OS HSM|S");
  EXPECT_EQ(std::strchr(FindLens(172)->name, '\\'), nullptr);
  EXPECT_EQ(FindLens(1), nullptr);
  EXPECT_EQ(FindLens(0), nullptr);
  EXPECT_EQ(DllLensName(1), nullptr);  // an unknown id has no name
  EXPECT_STREQ(DllLensName(241), "Canon EF 50mm f/1.2L USM");
  const LensRecord* l241 = FindLens(241);
  ASSERT_EQ(l241->curves.size(), 1u);
  EXPECT_EQ(l241->domainLow, 45);
  EXPECT_EQ(l241->domainHigh, 255);
  EXPECT_EQ(FindLens(50)->curves.size(), 0u);
  for (const LensRecord& r : LensTable())
    for (std::size_t i = 1; i < r.curves.size(); ++i) EXPECT_LT(r.curves[i - 1].focalLength, r.curves[i].focalLength);
}

TEST(LensTable, FocusPolynomialTruncates) {
  const LensFocusCurve& c = FindLens(241)->curves[0];
  // Evaluated by hand: the sixth-degree polynomial at d = 100 and d = 45.
  auto direct = [&](double d) {
    double v = 0;
    for (int k = 0; k < 7; ++k) v += c.c[k] * std::pow(d, 6 - k);
    return static_cast<std::int32_t>(v);
  };
  for (double d : {45.0, 100.0, 254.0}) EXPECT_EQ(LensFocusPolynomial(c, d), direct(d)) << d;
  LensFocusCurve constant{};
  constant.c[6] = -7.9;
  EXPECT_EQ(LensFocusPolynomial(constant, 3), -7);  // toward zero
}

TEST(LensTable, ApertureCodesAndList) {
  EXPECT_EQ(ApertureTable()[0].code, 13);
  EXPECT_STREQ(ApertureTable()[0].name, "1.2");
  EXPECT_EQ(ApertureTable()[29].code, 91);
  EXPECT_STREQ(ApertureTable()[29].name, "36");
  EXPECT_NEAR(FNumberOfCode(48), 5.66, 0.01);
  EXPECT_NEAR(FNumberOfCode(8), 1.0, 1e-12);

  std::size_t first = 99;
  auto list = ApertureList(32, 88, &first);  // 2.8 to 32: whole table codes
  EXPECT_EQ(first, 7u);
  ASSERT_EQ(list.size(), 22u);
  EXPECT_EQ(list.front(), 32);
  EXPECT_EQ(list.back(), 88);
  EXPECT_STREQ(ApertureNames()[first], "2.8");

  // Between table codes: the run widens to the neighbouring codes, whose places the lens's
  // own widest and narrowest take.
  list = ApertureList(38, 90, &first);
  EXPECT_EQ(first, 9u);  // 37 is the largest code not above 38
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front(), 38);
  EXPECT_EQ(list[1], 40);
  EXPECT_EQ(list[19], 88);
  EXPECT_EQ(list.back(), 90);
}

}  // namespace
}  // namespace vondra
