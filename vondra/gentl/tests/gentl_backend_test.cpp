// The back end's start: only the first call works; a producer that cannot load finds nothing.
#include <gtest/gtest.h>

#include "gentl/gentl_backend.h"

namespace vondra {
namespace {

TEST(GentlBackend, OnlyTheFirstInitSearchesLaterCallsAnswerOne) {
  const char16_t* producers[] = {u"/opt/none/producer.cti", nullptr};
  EXPECT_EQ(cticam_init(producers, {}), 0);
  EXPECT_EQ(cticam_init(nullptr, [] {}), 1);
  EXPECT_TRUE(CtiStarted());  // a path was given: the back end runs, though it loads nothing
  EXPECT_EQ(new_cticam(u"^0^dev", u""), nullptr);
  cticam_fini();
}

}  // namespace
}  // namespace vondra
