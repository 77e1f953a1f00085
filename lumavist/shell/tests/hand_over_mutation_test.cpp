// A bounded mutation run over what a second instance can send the first: every request
// is refused or yields a path the first instance may open. SUITE_MUTATION_RUNS and
// SUITE_MUTATION_SEED make longer runs (under a sanitizer) from the same test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "single_instance.h"
#include "startup_state.h"

namespace {

using namespace lumavist::shell;

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

std::vector<std::uint8_t> Utf16Request(const std::u16string& text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

TEST(HandOverMutation, EveryRequestIsRefusedOrNamesAPathTheFirstInstanceMayOpen) {
  const std::uint64_t runs = FromEnvironment("SUITE_MUTATION_RUNS", 20000);
  std::mt19937_64 random(FromEnvironment("SUITE_MUTATION_SEED", 20261213));
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Utf16Request(u"/home/user/images/moon.ser"), Utf16Request(u"https://example.org/a.png"),
      Utf16Request(u""), Utf16Request(u"relative/name.png"), Utf16Request(u"/tmp/\xD83D\xDE00.png")};
  std::uint64_t accepted = 0;
  for (std::uint64_t run = 0; run < runs; ++run) {
    std::vector<std::uint8_t> data = seeds[random() % seeds.size()];
    const unsigned edits = 1 + static_cast<unsigned>(random() % 8);
    for (unsigned e = 0; e < edits; ++e) {
      switch (random() % 4) {
        case 0:  // flip a byte
          if (!data.empty()) data[random() % data.size()] = static_cast<std::uint8_t>(random());
          break;
        case 1:  // cut
          if (!data.empty()) data.resize(random() % data.size());
          break;
        case 2:  // insert a byte
          data.insert(data.begin() + static_cast<std::ptrdiff_t>(random() % (data.size() + 1)),
                      static_cast<std::uint8_t>(random()));
          break;
        default:  // grow towards and past the size limit
          data.resize(data.size() + random() % (kMaxCopyDataBytes / 4 + 1), static_cast<std::uint8_t>(random()));
          break;
      }
    }
    const std::uint32_t dwData = random() % 16 == 0 ? static_cast<std::uint32_t>(random()) : kCopyDataOpen;
    const auto path = AcceptOpenRequest(dwData, data);
    if (!path) continue;
    ++accepted;
    ASSERT_EQ(dwData, kCopyDataOpen) << "run " << run;
    ASSERT_LE(data.size(), kMaxCopyDataBytes) << "run " << run;
    if (path->empty()) continue;
    // What was accepted goes back through the sender's encoding unchanged.
    const auto again = AcceptOpenRequest(kCopyDataOpen, OpenRequestData(*path));
    ASSERT_TRUE(again.has_value()) << "run " << run;
    ASSERT_EQ(*again, *path) << "run " << run;
    ASSERT_TRUE(path->StartsWith("/") || IsUrl(*path)) << "run " << run << ": " << path->utf8_string();
  }
  EXPECT_GT(accepted, 0u) << "the mutations must reach the accepting path too";
}

}  // namespace
