// The developer settings reach each library through the entry point it offers, in order,
// once per OK; missing entry points are skipped and an unreadable flag word starts off.
#include "service/developer_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumavist::service {
namespace {

struct Recorder {
  std::vector<std::string> calls;
  std::uint32_t word = 0;
  DeveloperSwitches All() {
    DeveloperSwitches s;
    s.getPrivateFlag = [this] { return word; };
    s.putPrivateFlag = [this](std::uint32_t v, std::uint32_t m) {
      calls.push_back("put " + std::to_string(v) + "/" + std::to_string(m));
      return 0;
    };
    s.networkPriFlag = [this](std::uint32_t v, std::uint32_t m) {
      calls.push_back("net " + std::to_string(v) + "/" + std::to_string(m));
      return 0u;
    };
    return s;
  }
};

TEST(DeveloperSettings, StartsFromTheLibrariesFlagWord) {
  Recorder r;
  struct Row {
    std::uint32_t word;
    bool ipp, simd;
  };
  for (const Row& row : {Row{0, false, false}, Row{0x2000, true, false}, Row{0x4000, false, true},
                         Row{0xFFFFFFFF, true, true}, Row{0x9FFF, false, false}}) {
    r.word = row.word;
    const DeveloperChoice c = CurrentDeveloperChoice(true, r.All());
    EXPECT_EQ(c.ipp, row.ipp) << row.word;
    EXPECT_EQ(c.simd, row.simd) << row.word;
    EXPECT_TRUE(c.factoryModeDisabled);
  }
  r.word = 0x6000;
  DeveloperSwitches none = r.All();
  none.getPrivateFlag = nullptr;  // the flag word cannot be read: both start unchecked
  const DeveloperChoice c = CurrentDeveloperChoice(false, none);
  EXPECT_FALSE(c.ipp);
  EXPECT_FALSE(c.simd);
  EXPECT_FALSE(c.factoryModeDisabled);
}

TEST(DeveloperSettings, OkSetsEverySwitchOnceInOrder) {
  Recorder r;
  ApplyDeveloperChoice({true, false, false}, r.All());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"net 0/32", "put 0/8192", "put 0/16384"}));
  r.calls.clear();
  ApplyDeveloperChoice({false, true, true}, r.All());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"net 32/32", "put 8192/8192", "put 16384/16384"}));
  r.calls.clear();
  DeveloperSwitches partial = r.All();
  partial.networkPriFlag = nullptr;
  ApplyDeveloperChoice({false, true, false}, partial);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"put 8192/8192", "put 0/16384"}));
  r.calls.clear();
  partial.putPrivateFlag = nullptr;
  ApplyDeveloperChoice({false, true, false}, partial);  // nothing offered: nothing called
  EXPECT_TRUE(r.calls.empty());
}

}  // namespace
}  // namespace lumavist::service
