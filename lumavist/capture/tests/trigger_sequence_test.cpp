// Trigger sequences: the tagged, digest-checked blob the profile keeps them in (its bytes
// pinned), what a damaged or short blob reads as, and the options that program the camera's
// sequencer (a step without an exposure takes the one before it; step 0 is not programmed).
#include <gtest/gtest.h>

#include <cstring>

#include "capture/trigger_sequence.h"
#include "platform/md5.h"
#include "vondra/options.h"

namespace lumavist::capture {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(TriggerSequenceBlob, LayoutIsTagDigestCountAndRecords) {
  const std::vector<TriggerSequence> list = {{u"ab", {{1000, 2, 30}, {0, 0, 500}}}, {u"", {}}};
  const std::vector<std::uint8_t> b = WriteSequenceBlob(list);
  const std::uint8_t tag[16] = {0xb0, 0xb8, 0x8c, 0xc3, 0x47, 0xc4, 0xf7, 0x4a,
                                0x81, 0x54, 0x68, 0x9c, 0x4e, 0xfd, 0x0f, 0x61};
  ASSERT_EQ(b.size(), 32u + 4 + (4 + 4 + 4 + 24) + (4 + 4));
  EXPECT_EQ(0, std::memcmp(b.data(), tag, 16));
  EXPECT_EQ(U32(b, 32), 2u);
  EXPECT_EQ(U32(b, 36), 2u);                     // name length in UTF-16 units
  EXPECT_EQ(b[40], 'a');
  EXPECT_EQ(b[41], 0);
  EXPECT_EQ(b[42], 'b');
  EXPECT_EQ(U32(b, 44), 2u);                     // steps
  EXPECT_EQ(U32(b, 48), 1000u);
  EXPECT_EQ(U32(b, 52), 2u);
  EXPECT_EQ(U32(b, 56), 30u);
  EXPECT_EQ(U32(b, 68), 500u);
  EXPECT_EQ(U32(b, 72), 0u);                     // the second: no name, no steps
  EXPECT_EQ(U32(b, 76), 0u);
  EXPECT_EQ(ReadSequenceBlob(b), list);
}

TEST(TriggerSequenceBlob, DamagedOrShortBlobs) {
  const std::vector<TriggerSequence> one = {{u"x", {{10, 0, 0}}}};
  std::vector<std::uint8_t> good = WriteSequenceBlob(one);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> blob;
    std::size_t entries;
  };
  std::vector<Case> cases;
  std::vector<std::uint8_t> tag = good;
  tag[3] ^= 1;
  cases.push_back({"wrong tag", tag, 0});
  std::vector<std::uint8_t> digest = good;
  digest.at(digest.size() - 1) ^= 1;  // the digest no longer matches
  cases.push_back({"wrong digest", digest, 0});
  cases.push_back({"35 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 35), 0});
  cases.push_back({"no sequences", WriteSequenceBlob({}), 0});
  for (const Case& c : cases) EXPECT_EQ(ReadSequenceBlob(c.blob).size(), c.entries) << c.what;
  EXPECT_EQ(WriteSequenceBlob({}).size(), 36u);

  // Claims two, holds one (with a good digest): the first and an empty entry.
  std::vector<std::uint8_t> claim = WriteSequenceBlob(one);
  const std::uint32_t two = 2;
  std::memcpy(claim.data() + 32, &two, 4);
  const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(claim).subspan(32));
  std::memcpy(claim.data() + 16, d.data(), 16);
  const std::vector<TriggerSequence> read = ReadSequenceBlob(claim);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], one[0]);
  EXPECT_EQ(read[1], TriggerSequence{});
}

TEST(TriggerSequenceProgram, StepsWithoutValuesTakeThoseBefore) {
  const std::vector<SequenceStep> steps = {{10000, 100, 0}, {0, 0, 0}, {30000, 0, 0}};
  EXPECT_EQ(SequencerProgram(steps, false),
            (std::vector<SequencerOption>{{VONDRA_OPTION_SEQUENCER_NUMBER, 3},
                                          {VONDRA_OPTION_SEQUENCER_EXPOTIME + 1, 10000},
                                          {VONDRA_OPTION_SEQUENCER_EXPOTIME + 2, 30000}}));
  EXPECT_EQ(SequencerProgram(steps, true),
            (std::vector<SequencerOption>{{VONDRA_OPTION_SEQUENCER_NUMBER, 3},
                                          {VONDRA_OPTION_SEQUENCER_EXPOTIME + 1, 10000},
                                          {VONDRA_OPTION_SEQUENCER_EXPOGAIN + 1, 100},
                                          {VONDRA_OPTION_SEQUENCER_EXPOTIME + 2, 30000},
                                          {VONDRA_OPTION_SEQUENCER_EXPOGAIN + 2, 100}}));
  // One step: only the count.
  EXPECT_EQ(SequencerProgram({{0, 0, 0}}, true),
            (std::vector<SequencerOption>{{VONDRA_OPTION_SEQUENCER_NUMBER, 1}}));
  EXPECT_EQ(SequenceExposureAt({{0, 0, 0}, {0, 0, 0}}, 1), 0u);
}

}  // namespace
}  // namespace lumavist::capture
