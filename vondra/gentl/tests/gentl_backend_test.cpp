// The GenTL back end before it is built in: no producer is found, later calls answer 1.
#include <gtest/gtest.h>

#include "gentl/gentl_backend.h"

namespace vondra {
namespace {

TEST(GentlBackend, OnlyTheFirstInitSearchesLaterCallsAnswerOne) {
  const char16_t* producers[] = {u"/opt/none/producer.cti", nullptr};
  EXPECT_EQ(cticam_init(producers, {}), 0);
  EXPECT_EQ(cticam_init(nullptr, [] {}), 1);
  EXPECT_FALSE(CtiStarted());
  EXPECT_EQ(new_cticam(u"^0^dev", u""), nullptr);
  cticam_fini();
}

}  // namespace
}  // namespace vondra
