// The option tables (stream, image, device) as tables: each code is listed once and in one family only, every
// row has both operations, the indexed families sit alone in the top byte, and the log
// words of the rows are the ones the trace lines carry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "camera/base_impl.h"
#include "camera/option_table.h"
#include "vondra/options.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace options_table_test {
namespace {

const OptionFamily* const kFamilies[] = {&BaseImpl::StreamOptions(), &BaseImpl::ImageOptions(),
                                         &BaseImpl::DeviceOptions()};

TEST(OptionTables, EveryCodeIsListedOnceInOneFamily) {
  std::map<std::uint32_t, std::string> owner;
  for (const OptionFamily* family : kFamilies) {
    EXPECT_FALSE(family->rows.empty()) << family->name;
    for (const OptionRow& row : family->rows) {
      const auto [it, added] = owner.emplace(row.code, family->name);
      EXPECT_TRUE(added) << "0x" << std::hex << row.code << " in " << family->name << " and " << it->second;
      EXPECT_NE(row.put, nullptr) << "0x" << std::hex << row.code;
      EXPECT_NE(row.get, nullptr) << "0x" << std::hex << row.code;
      // Plain codes use the low bits only; a family code is its top byte alone. The raw
      // black level is the one plain code with a top bit: the black level's code marked.
      if ((row.code & VONDRA_OPTION_FAMILY_MASK) != 0 && row.code != VONDRA_OPTION_RAW_BLACKLEVEL) {
        EXPECT_EQ(row.code & VONDRA_OPTION_INDEX_MASK, 0u) << "0x" << std::hex << row.code;
      }
      EXPECT_EQ(family->Find(row.code), &row);
    }
  }
  // The codes that mean nothing are in no table.
  for (const std::uint32_t code : {3u, 38u, 60u, 89u}) EXPECT_EQ(owner.count(code), 0u) << code;
}

TEST(OptionTables, RowsCarryTheirGatesRangesAndWords) {
  struct Case {
    std::uint32_t code;
    const char* words;
    OptionGate::Kind gate;
    bool ranged;
    std::int64_t min;
    std::int64_t max;
  };
  const Case cases[] = {
      {VONDRA_OPTION_THREAD_PRIORITY, "thread priority", OptionGate::kNone, true, 0, 3},
      {VONDRA_OPTION_FRONTEND_DEQUE_LENGTH, "frontend deque length", OptionGate::kNone, true, 2, 1024},
      {VONDRA_OPTION_GVCP_RETRY, "gvcp retry", OptionGate::kModelFlag, true, 2, 8},
      {VONDRA_OPTION_GVSP_LOST, nullptr, OptionGate::kModelFlag, true, 0, 10000},
      {VONDRA_OPTION_DENOISE, "denoise", OptionGate::kCapability, true, 0, 100},
      {VONDRA_OPTION_SEQUENCER_NUMBER, "sequencer number", OptionGate::kCapability, true, 1, 255},
      {VONDRA_OPTION_HEAT, "heat", OptionGate::kModelFlag, false, 0, 0},
      {VONDRA_OPTION_HDR_GAIN, nullptr, OptionGate::kNone, false, 0, 0},
      {VONDRA_OPTION_EVENT_HARDWARE, nullptr, OptionGate::kModelFlag, false, 0, 0},
      {VONDRA_OPTION_TRIGGER, "trigger", OptionGate::kNone, false, 0, 0},
      {VONDRA_OPTION_RGB, "rgb", OptionGate::kNone, true, 0, 5},
      {VONDRA_OPTION_PIXEL_FORMAT, "pixel format", OptionGate::kNone, true, 0, 19},
      {VONDRA_OPTION_DEMOSAIC_STILL, "demosaic still", OptionGate::kModelFlagClear, false, 0, 0},
      {VONDRA_OPTION_AUTOEXP_THLD_TRIGGER, "autoexp thld trigger", OptionGate::kNone, true, 2, 64},
      {VONDRA_OPTION_AUTOEXP_GAIN_DAMP, "autoexp gain damp", OptionGate::kNone, true, 0, 1000},
      {VONDRA_OPTION_ANTI_SHUTTER, "anti shutter", OptionGate::kCapability, false, 0, 0},
      {VONDRA_OPTION_DEFECT_HW, "defect hw", OptionGate::kCapability, false, 0, 0},
      {VONDRA_OPTION_BINNING, nullptr, OptionGate::kNone, false, 0, 0},
      {VONDRA_OPTION_RAW_BLACKLEVEL, nullptr, OptionGate::kNone, false, 0, 0},
  };
  for (const Case& c : cases) {
    const OptionRow* row = nullptr;
    for (const OptionFamily* family : kFamilies)
      if (!row) row = family->Find(c.code);
    ASSERT_NE(row, nullptr) << c.code;
    if (c.words) {
      EXPECT_STREQ(row->words, c.words);
    } else {
      EXPECT_EQ(row->words, nullptr);
    }
    EXPECT_EQ(row->gate.kind, c.gate) << c.code;
    EXPECT_EQ(row->range.checked, c.ranged) << c.code;
    if (c.ranged) {
      EXPECT_EQ(row->range.min, c.min) << c.code;
      EXPECT_EQ(row->range.max, c.max) << c.code;
      EXPECT_TRUE(row->range.Holds(static_cast<int>(c.min)));
      EXPECT_FALSE(row->range.Holds(static_cast<int>(c.max + 1)));
    }
  }
}

TEST(OptionTables, GatesPassOnAnyOfTheirBitsAndOnlyInTheirDirection) {
  const OptionGate flag = ModelFlagGate(0x30, OptionGate::kGetOnly);
  EXPECT_TRUE(flag.Passes(0x10, 0));
  EXPECT_TRUE(flag.Passes(0x20, 0));
  EXPECT_FALSE(flag.Passes(0x40, 0xFFFFFFFFu));
  EXPECT_TRUE(flag.For(false));
  EXPECT_FALSE(flag.For(true));
  const OptionGate caps = CapabilityGate(1u << 31);
  EXPECT_TRUE(caps.Passes(0, 1u << 31));
  EXPECT_FALSE(caps.Passes(~0ull, 1u << 30));
  EXPECT_TRUE(caps.For(false) && caps.For(true));
  EXPECT_TRUE(OptionGate{}.Passes(0, 0));
  const OptionGate clear = ModelFlagClearGate(0x30);
  EXPECT_TRUE(clear.Passes(0x40, 0));
  EXPECT_FALSE(clear.Passes(0x10, 0xFFFFFFFFu));
  EXPECT_FALSE(clear.Passes(0x20, 0));
}

}  // namespace
}  // namespace options_table_test
}  // namespace vondra
