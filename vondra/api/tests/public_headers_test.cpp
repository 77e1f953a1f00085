// The public headers with nothing on the include path but their own folder, as a host
// compiles them: every type they use is theirs or the standard library's.
#include "vondra/icam.h"
#include "vondra/vondra.h"

#include <gtest/gtest.h>

namespace {

TEST(PublicHeaders, StandAloneWithTheirRecordSizes) {
  static_assert(sizeof(DeviceEntry) == 264);
  static_assert(sizeof(GUID) == 16);
  EXPECT_TRUE(vondra::IID_ICam == vondra::IID_ICam);
  EXPECT_FALSE(vondra::IID_ICam == vondra::IID_IUnknown);
}

}  // namespace
