#include "pipeline/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vondra {
namespace {

struct ReadCase {
  const char* text;
  std::int64_t expected;
};

// Tree texts as the typed reads see them: whole-text conversion with blanks around it,
// clamping, and the default for text that does not convert to the type.
TEST(SettingsStore, TreeTextConvertsCompletelyAndClamps) {
  MemorySettingsStore store;
  auto uchar = [&](const char* text) {
    store.Tree()["k"] = text;
    return static_cast<std::int64_t>(store.GetUChar("k", 7, 16, 220));
  };
  for (const ReadCase& c : {ReadCase{"120", 120}, ReadCase{" 42 ", 42}, ReadCase{"5", 16}, ReadCase{"255", 220},
                            ReadCase{"300", 7}, ReadCase{"12abc", 7}, ReadCase{"", 7}, ReadCase{"abc", 7}}) {
    EXPECT_EQ(uchar(c.text), c.expected) << '"' << c.text << '"';
  }
  store.Tree()["k"] = "70000";
  EXPECT_EQ(store.GetUShort("k", 9, 0, 65535), 9) << "70000 does not fit 16 bits";
  store.Tree()["k"] = "-5";
  EXPECT_EQ(store.GetRect("k", 4000000), 0);
  store.Tree()["k"] = "20000000";
  EXPECT_EQ(store.GetRect("k", 4000000), 10000000);
  store.Tree()["k"] = "-20";
  EXPECT_EQ(store.GetIntRange("k", 0, -10, 10), -10);
  store.Tree()["k"] = "4000000000";
  EXPECT_EQ(store.GetIntClamped("k", 0, 0, 0xFFFFFFFFu), 4000000000u);
  EXPECT_EQ(store.GetIntOr("k", 3), 3) << "does not fit a signed 32-bit value";
  store.Tree()["PseudoEnable"] = "-2";
  EXPECT_EQ(store.GetPseudoEnable(), -1);
  store.Tree()["PseudoEnable"] = "27";
  EXPECT_EQ(store.GetPseudoEnable(), 26);
}

TEST(SettingsStore, AbsentKeyGivesTheDefaultUnclamped) {
  MemorySettingsStore store;
  EXPECT_EQ(store.GetUChar("missing", 250, 0, 100), 250);
  EXPECT_EQ(store.GetUCharRaw("missing"), 0);
  EXPECT_TRUE(store.Tree().empty()) << "a read of an absent key writes nothing";
}

// A value found only in the registry: its low bits as the type, clamped, and copied
// into the tree so that the next write-back keeps it.
TEST(SettingsStore, RegistryFallbackIsClampedAndCopiedIntoTheTree) {
  MemorySettingsStore store;
  store.Registry()["Byte"] = 300;
  EXPECT_EQ(store.GetUChar("Byte", 0, 0, 255), 44);
  EXPECT_EQ(store.Tree().at("Byte"), "44");
  store.Registry()["Gamma"] = 500;
  EXPECT_EQ(store.GetIntRange("Gamma", 100, 20, 180), 180);
  EXPECT_EQ(store.Tree().at("Gamma"), "180");
  store.Registry()["Signed"] = 0xFFFFFFFBu;
  EXPECT_EQ(store.GetIntOr("Signed", 0), -5);
  // Text that does not convert falls back to the registry value too.
  store.Tree()["Bad"] = "x1";
  store.Registry()["Bad"] = 12;
  EXPECT_EQ(store.GetUShort("Bad", 0, 0, 100), 12);
  EXPECT_EQ(store.Tree().at("Bad"), "12");
}

TEST(SettingsStore, WithoutATreeReadsGiveDefaultsAndWritesAreDropped) {
  MemorySettingsStore store(MemorySettingsStore::Options{.hasTree = false});
  store.Registry()["Gamma"] = 150;
  EXPECT_EQ(store.GetIntRange("Gamma", 100, 20, 180), 100);
  store.PutInt("Gamma", 120);
  EXPECT_TRUE(store.Tree().empty());
}

TEST(SettingsStore, WritesAreDecimalText) {
  MemorySettingsStore store;
  store.PutUChar("a", 200);
  store.PutUShort("b", 65535);
  store.PutInt("c", -64);
  store.PutUInt("d", 4000000000u);
  store.PutLong("e", -1);
  store.PutULong("f", 270);
  store.PutPseudoEnable(-1);
  EXPECT_EQ(store.Tree().at("a"), "200");
  EXPECT_EQ(store.Tree().at("b"), "65535");
  EXPECT_EQ(store.Tree().at("c"), "-64");
  EXPECT_EQ(store.Tree().at("d"), "4000000000");
  EXPECT_EQ(store.Tree().at("e"), "-1");
  EXPECT_EQ(store.Tree().at("f"), "270");
  EXPECT_EQ(store.Tree().at("PseudoEnable"), "-1");
}

// A store whose tree throws: reads give defaults and writes are dropped, never an error
// towards the pipeline.
class ThrowingStore final : public SettingsStore {
 public:
  bool HasTree() const override { return true; }
  std::optional<std::string> TreeText(std::string_view) const override { throw std::runtime_error("tree"); }
  void SetTreeText(std::string_view, std::string_view) override { throw std::runtime_error("tree"); }
  std::optional<std::uint32_t> RegistryDword(std::string_view) const override { return std::nullopt; }
  bool TempTintMode() const override { return true; }
  bool AutoExposureDefault() const override { return true; }
  bool God() const override { return false; }
  bool IspAllowed() const override { return true; }
};

TEST(SettingsStore, FailureInsideTheTreeReadsAsAbsent) {
  ThrowingStore store;
  EXPECT_EQ(store.GetUInt("x", 77, 0, 100), 77u);
  EXPECT_NO_THROW(store.PutUInt("x", 5));
}

}  // namespace
}  // namespace vondra
