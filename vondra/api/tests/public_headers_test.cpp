// The public headers with nothing on the include path but their own folder, as a host
// compiles them: every type they use is theirs or the standard library's.
#include "vondra/icam.h"
#include "vondra/vondra.h"

#include <gtest/gtest.h>

extern "C" int VondraOptionsCheckC(std::uint32_t code);
int VondraOptionsCheckCxx(std::uint32_t code);
int VondraIcamAloneRecordSize();
bool VondraIcamAloneDistinctIds();

namespace {

TEST(PublicHeaders, StandAloneWithTheirRecordSizes) {
  static_assert(sizeof(DeviceEntry) == 264);
  static_assert(sizeof(GUID) == 16);
  EXPECT_TRUE(vondra::IID_ICam == vondra::IID_ICam);
  EXPECT_FALSE(vondra::IID_ICam == vondra::IID_IUnknown);
}

// The same header compiled alone, with its own folder as the only include path.
TEST(PublicHeaders, CameraInterfaceHeaderCompilesAlone) {
  EXPECT_EQ(VondraIcamAloneRecordSize(), 264);
  EXPECT_TRUE(VondraIcamAloneDistinctIds());
}

// The option codes as a C host and a C++ host see them, each unit with only the option
// header included: the same code selects the same case in both.
TEST(PublicHeaders, OptionCodesCompileAloneInCAndCxx) {
  struct Case {
    std::uint32_t code;
    int expected;
  };
  const Case cases[] = {{18, 1}, {0x80000015u, 2}, {0x1008, 3}, {0x40000003u, 4}, {0x20000003u, 0}, {19, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(VondraOptionsCheckC(c.code), c.expected) << c.code;
    EXPECT_EQ(VondraOptionsCheckCxx(c.code), c.expected) << c.code;
  }
}

}  // namespace
