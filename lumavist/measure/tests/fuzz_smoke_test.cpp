// A bounded mutation run over the record fuzz entry, for builds without libFuzzer: valid
// records of every version, then a fixed-seed sequence of flips, edge values, truncations
// and extensions. Passing means no crash and no sanitizer report.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "measure/circle.h"
#include "measure/measurement_blob.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/scalebar.h"
#include "measure/text_kind.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Seed(std::uint8_t version, std::int32_t category) {
  auto o = MakeObject(category, 3);
  o->labelItems = {"a", "len"};
  Bytes b(1 + o->RecordSize());
  b[0] = static_cast<std::uint8_t>(version - 1);
  std::uint8_t* c = b.data() + 1;
  o->WriteRecord(c, 0, 0);
  // The entry's kinds have no tail: drop the four tail bytes and fix the size.
  b.resize(b.size() - 4);
  const auto size = static_cast<std::uint32_t>(b.size() - 1);
  for (int i = 0; i < 4; ++i) b[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  return b;
}

TEST(MeasureFuzzSmoke, RecordReaderSurvivesMutations) {
  std::vector<Bytes> seeds;
  for (const std::int32_t category : {0, 3, 6, 10, 15}) seeds.push_back(Seed(22, category));
  // Whole scale-bar records, calibrated and in pixels, for its own reader.
  for (const auto& [metres, pixels] : {std::pair{0.25, -1}, std::pair{0.0, 300}}) {
    const Scalebar bar({40, 30}, ScalebarDefaults{}, metres, pixels);
    Bytes b(1 + bar.RecordSize());
    b[0] = 21;
    std::uint8_t* c = b.data() + 1;
    bar.WriteRecord(c, 0, 0);
    seeds.push_back(std::move(b));
  }
  // Whole circle records of every subtype, complete and still being drawn.
  for (std::int32_t subtype = 0; subtype < kCircleSubtypeCount; ++subtype) {
    Circle circle({10, 20}, subtype, InitialCircleStyle(subtype));
    circle.pts = {IPoint{10, 20}, IPoint{30, 20}, IPoint{20, 40}, IPoint{60, 60}, IPoint{70, 60}, IPoint{65, 75}};
    circle.count = subtype >= 2 ? 2 + subtype % 5 : 0;
    Bytes b(1 + circle.RecordSize());
    b[0] = 21;
    std::uint8_t* c = b.data() + 1;
    circle.WriteRecord(c, 0, 0);
    seeds.push_back(std::move(b));
  }
  // Whole vertex records: both vertex widths, both rings, the "POLY" tag, a fitted ellipse.
  const struct {
    std::int32_t category, flags;
    std::vector<IPoint> outer, inner;
  } shapes[] = {{6, 1, {{1, 2}, {9, 2}, {5, 8}}, {}},
                {3, 4, {{0, 0}, {10, 0}, {10, 5}}, {}},
                {5, 2, {{0, 0}, {10, 0}, {10, 4}}, {}},
                {5, 0, {{60, 40}, {50, 45}, {40, 40}, {56, 44}, {58, 37}}, {}},
                {16, 0, {{-3, 4}, {7, 9}}, {}},
                {19, 0, {{0, 0}, {4, 2}, {8, 4}}, {}},
                {22, 0, {{0, 0}, {9, 0}, {9, 9}}, {{2, 2}, {4, 2}, {4, 4}}},
                {30, 0, {{0, 0}, {9, 0}, {9, 9}}, {{2, 2}, {4, 2}, {4, 4}}}};
  for (const auto& shape : shapes) {
    Poly p(shape.category);
    p.outer = shape.outer;
    p.inner = shape.inner;
    p.polyFlags = shape.flags;
    p.labelMix = ~std::uint64_t{0};
    Bytes b(1 + p.RecordSize());
    b[0] = 21;
    std::uint8_t* c = b.data() + 1;
    p.WriteRecord(c, 0, 0);
    seeds.push_back(std::move(b));
  }
  std::mt19937 rng(4242);
  const std::uint32_t edges[] = {0, 3, 4, 8, 211, 212, 0x7FFFFFFF, 0xFFFFFFFF, 30, 31};
  for (int round = 0; round < 20000; ++round) {
    Bytes b = seeds[static_cast<std::size_t>(round) % seeds.size()];
    b[0] = static_cast<std::uint8_t>(rng() % 24);
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
      switch (rng() % 4) {
        case 0: b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: {
          const std::size_t at = 1 + rng() % (b.size() - 4);
          const std::uint32_t v = edges[rng() % std::size(edges)];
          for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
          break;
        }
        case 2: b.resize(1 + rng() % (b.size() - 1) + 4); break;
        default: b.insert(b.end(), rng() % 300, static_cast<std::uint8_t>(rng())); break;
      }
      if (b.size() < 8) b.resize(8);
    }
    lumavist::measure::fuzz::FuzzObjectRecords(b.data(), b.size());
  }
}

}  // namespace
}  // namespace measuretest

namespace measuretest {
namespace {

// The same kind of run over the blob, stream and clipboard readers, seeded with a blob of
// two layers, points and a group, and with its clipboard block.
TEST(MeasureFuzzSmoke, BlobReadersSurviveMutations) {
  MeasureSession session;
  RegisterPointKind(session);
  RegisterTextKind(session);
  RegisterScalebarKind(session, [] { return ScalebarDefaults{}; });
  session.rowTypes = {{"cell", u"C"}};
  MeasurementSet set(session, nullptr, nullptr);
  for (int l = 0; l < 2; ++l) {
    CLayer* layer = set.AddLayer(u"L");
    for (int i = 0; i < 3; ++i) layer->AddObject(std::make_unique<Point>(IPoint{i, 2 * i}, 4));
    auto text = std::make_unique<Text>();
    text->text = u"two\r\nlines";
    layer->AddObject(std::move(text));
    layer->AddObject(std::make_unique<Scalebar>(IPoint{9, 9}, ScalebarDefaults{}, 0.5, -1));
    auto g = std::make_unique<ObjectGroup>();
    g->members = {layer->Objects()[1].get(), layer->Objects()[2].get()};
    g->type = "cell";
    g->name = u"g";
    g->labelIds = {"name"};
    layer->AddGroup(std::move(g));
  }
  const Bytes blob = MeasurementBlob(set, true);
  std::vector<Mobj*> all;
  for (const auto& o : set.Layers()[0]->Objects()) all.push_back(o.get());
  const Bytes block = BuildClipboardBlock(all);
  ASSERT_FALSE(blob.empty());
  ASSERT_FALSE(block.empty());

  auto withMode = [](std::uint8_t mode, const Bytes& b, std::size_t skip) {
    Bytes out(1 + b.size() - skip, mode);
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(skip), b.end(), out.begin() + 1);
    return out;
  };
  // Digest made to match (tag from byte 1: 21 picks version 22), the stream, the block.
  Bytes sealedSeed = withMode(0x81, blob, 0);
  sealedSeed[1] = 21;
  const std::vector<Bytes> seeds = {sealedSeed, withMode(0x00, blob, 0), withMode(0x02, blob, 0),
                                    withMode(0x01, block, kClipboardHeadSize)};
  for (const Bytes& s : seeds) lumavist::measure::fuzz::FuzzMeasurementBlob(s.data(), s.size());

  std::mt19937 rng(5353);
  const std::uint32_t edges[] = {0, 1, 3, 8, 20, 36, 136, 215, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE};
  for (int round = 0; round < 6000; ++round) {
    Bytes b = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const int steps = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < steps; ++s) {
      switch (rng() % 4) {
        case 0: b[1 + rng() % (b.size() - 1)] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: {
          const std::size_t at = 1 + rng() % (b.size() - 5);
          const std::uint32_t v = edges[rng() % std::size(edges)];
          for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
          break;
        }
        case 2: b.resize(2 + rng() % (b.size() - 1)); break;
        default: b.insert(b.end(), rng() % 64, static_cast<std::uint8_t>(rng())); break;
      }
      if (b.size() < 8) b.resize(8);
    }
    lumavist::measure::fuzz::FuzzMeasurementBlob(b.data(), b.size());
  }
}

}  // namespace
}  // namespace measuretest
