// The developer settings reach each library and the capture engine through the entry point
// each offers, in order, once per OK; missing entry points are skipped and an unreadable
// flag word starts off.
#include "service/developer_settings.h"

#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

namespace lumavist::service {
namespace {

// Stands in for the libraries: setters append a line to `calls`, getters return the fields below.
// The lambdas hold `this`, so a changed field is seen by switches built earlier, and the recorder
// must outlive them.
struct Recorder {
  std::vector<std::string> calls;
  std::uint32_t word = 0;
  bool processingIpp = true;
  std::uint32_t frameRate = 100;
  DeveloperSwitches All() {
    DeveloperSwitches s;
    s.getProcessingIpp = [this] { return processingIpp; };
    s.setProcessingIpp = [this](bool on) { calls.push_back(std::string("quex ") + (on ? "1" : "0")); };
    s.engineFactoryMode = [this](bool on) { calls.push_back(std::string("factory ") + (on ? "1" : "0")); };
    s.getEngineFrameRate = [this] { return frameRate; };
    s.setEngineFrameRate = [this](std::uint32_t v) { calls.push_back("rate " + std::to_string(v)); };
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
  // 0x9FFF has all of its low 16 bits set but 0x2000 and 0x4000, which shows that the other bits
  // there switch nothing on.
  for (const Row& row : {Row{0, false, false}, Row{0x2000, true, false}, Row{0x4000, false, true},
                         Row{0xFFFFFFFF, true, true}, Row{0x9FFF, false, false}}) {
    r.word = row.word;
    const DeveloperChoice c = CurrentDeveloperChoice(true, r.All());
    EXPECT_EQ(c.ipp, row.ipp) << row.word;
    EXPECT_EQ(c.simd, row.simd) << row.word;
    EXPECT_TRUE(c.factoryModeDisabled);
  }
  // Both bits are set here, so the unchecked boxes below can only come from the missing getter.
  r.word = 0x6000;
  DeveloperSwitches none = r.All();
  none.getPrivateFlag = nullptr;  // the flag word cannot be read: both start unchecked
  const DeveloperChoice c = CurrentDeveloperChoice(false, none);
  EXPECT_FALSE(c.ipp);
  EXPECT_FALSE(c.simd);
  EXPECT_FALSE(c.factoryModeDisabled);
}

TEST(DeveloperSettings, StartsFromTheProcessingSwitchAndTheEnginesFrameRate) {
  Recorder r;
  r.processingIpp = false;
  r.frameRate = 350;
  DeveloperChoice c = CurrentDeveloperChoice(true, r.All());
  EXPECT_EQ(c.processingIpp, false);
  EXPECT_EQ(c.frameRate, 350u);
  // One pair loses its setter and the other its getter; either loss must leave the value empty.
  DeveloperSwitches none = r.All();
  none.setProcessingIpp = nullptr;  // a switch that cannot be set is not offered
  none.getEngineFrameRate = nullptr;
  c = CurrentDeveloperChoice(true, none);
  EXPECT_FALSE(c.processingIpp.has_value());
  EXPECT_FALSE(c.frameRate.has_value());
}

TEST(DeveloperSettings, OkSetsEverySwitchOnceInOrder) {
  Recorder r;
  // The braces follow the field order: factory mode disabled, IPP, SIMD, processing switch, frame
  // rate. The flag strings are value/mask in decimal: 32 is 0x20, 8192 is 0x2000 and 16384 is
  // 0x4000.
  ApplyDeveloperChoice({true, false, false, false, 100}, r.All());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"quex 0", "factory 0", "net 0/32", "put 0/8192", "put 0/16384",
                                               "rate 100"}));
  r.calls.clear();
  // A frame rate of 0 is a held value, so it is still sent, as "rate 0".
  ApplyDeveloperChoice({false, true, true, true, 0}, r.All());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"quex 1", "factory 1", "net 32/32", "put 8192/8192",
                                               "put 16384/16384", "rate 0"}));
  r.calls.clear();
  // Of the setters only putPrivateFlag is left, so the processing switch and the rate have values
  // in the choice but nowhere to go.
  DeveloperSwitches partial = r.All();
  partial.networkPriFlag = nullptr;
  partial.setProcessingIpp = nullptr;
  partial.setEngineFrameRate = nullptr;
  partial.engineFactoryMode = nullptr;
  ApplyDeveloperChoice({false, true, false, true, 100}, partial);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"put 8192/8192", "put 0/16384"}));
  r.calls.clear();
  partial.putPrivateFlag = nullptr;
  ApplyDeveloperChoice({false, true, false, true, 100}, partial);  // nothing offered: nothing called
  EXPECT_TRUE(r.calls.empty());
  // Values the dialog did not have are not sent.
  ApplyDeveloperChoice({true, false, false, std::nullopt, std::nullopt}, r.All());
  // Every setter is offered again, so the two empty optionals alone account for the absent "quex"
  // and "rate" calls. The list needs no clearing first, as the check above found it empty.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"factory 0", "net 0/32", "put 0/8192", "put 0/16384"}));
}

// A sign, point, letter or prefix gives 0 for the whole field and no partial number: "12a" is not
// read as 12.
TEST(DeveloperSettings, TheFrameRateFieldIsADecimalNumberOrZero) {
  const std::pair<const char*, std::uint32_t> rows[] = {{"100", 100}, {" 7 ", 7}, {"10000", 10000}, {"", 0},
                                                        {"1.5", 0},   {"-3", 0},  {"12a", 0},       {"0x10", 0}};
  for (const auto& [text, value] : rows) EXPECT_EQ(ParseFrameRateField(text), value) << text;
}

}  // namespace
}  // namespace lumavist::service
