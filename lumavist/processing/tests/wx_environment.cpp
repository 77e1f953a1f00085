// wxWidgets started once for every window test of the processing dialogs.
#include <gtest/gtest.h>

#include "testsupport/private_display.h"
#include "testsupport/wx_session.h"

namespace {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Some tests click through the X server: a display of this program's own.
    display_.Start();
    ASSERT_TRUE(testsupport::StartWx("preview_dialog_test"));
  }
  void TearDown() override { testsupport::StopWx(); }

 private:
  testsupport::PrivateDisplay display_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace
