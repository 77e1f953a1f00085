// wxWidgets started once for every window test of the processing dialogs.
#include <gtest/gtest.h>

#include "testsupport/wx_session.h"

namespace {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(testsupport::StartWx("preview_dialog_test")); }
  void TearDown() override { testsupport::StopWx(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace
