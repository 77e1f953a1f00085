// A bounded mutation run over the unit-file and magnification-file fuzz entries, for
// builds without libFuzzer: valid files of every layout, then a fixed-seed sequence of
// flips, edge values, truncations and extensions, read with and without a fixed digest.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/file_fuzz_entries.h"
#include "measure/magnification_file.h"
#include "measure/measure_table_bundle.h"
#include "measure/unit_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lumavist::measure::fuzz::FuzzMagnificationFile;
using lumavist::measure::fuzz::FuzzUnitFile;

// Rounds take the seeds in turn, so 20000 rounds over two seeds give each 10000. The modulo needs
// at least one seed, and b[0] needs every seed to be non-empty. One generator drives all choices,
// so adding or dropping a single draw changes all rounds after it.
void Mutate(std::vector<Bytes> seeds, void (*entry)(const std::uint8_t*, std::size_t), int rounds) {
  std::mt19937 rng(5151);
  const std::uint32_t edges[] = {0, 1, 2, 3, 23, 24, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FF00000, 0x3FF00000};
  for (int round = 0; round < rounds; ++round) {
    Bytes b = seeds[static_cast<std::size_t>(round) % seeds.size()];
    // Byte 0 is redrawn every round, so the value a seed holds there does not reach the entry. The
    // steps below index from 1 and leave it alone.
    b[0] = static_cast<std::uint8_t>(rng());
    const int steps = 1 + static_cast<int>(rng() % 4);
    // The size test keeps the unsigned subtractions below from wrapping or giving a zero modulus.
    // A truncation to 8 bytes or fewer ends the round's steps early, and the entry still gets at
    // least one byte.
    for (int s = 0; s < steps && b.size() > 8; ++s) {
      switch (rng() % 5) {
        case 0: b[1 + rng() % (b.size() - 1)] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: {
          // With 9 bytes, `at` is 1 to 4, so the last of the four little-endian bytes lands at
          // index 7 at most.
          const std::size_t at = 1 + rng() % (b.size() - 5);
          const std::uint32_t v = edges[rng() % std::size(edges)];
          for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
          break;
        }
        // Leaves 1 to size - 1 bytes, so this step shortens the input every time.
        case 2: b.resize(1 + rng() % (b.size() - 1)); break;
        // Appends up to 39 copies of one byte; a count of 0 leaves the input as it was.
        case 3: b.insert(b.end(), rng() % 40, static_cast<std::uint8_t>(rng())); break;
        default: {
          // A 16-bit text unit of a lone surrogate or a high character.
          const std::size_t at = 1 + rng() % (b.size() - 3);
          b[at] = static_cast<std::uint8_t>(rng());
          // As the high byte of a little-endian unit, 0xD8 gives a high surrogate and 0xDC a low
          // one. `at` may be odd or even, so the pair can also straddle two units.
          b[at + 1] = (rng() & 1) ? 0xD8 : 0xDC;
          break;
        }
      }
    }
    entry(b.data(), b.size());
  }
}

Bytes WithModeByte(const Bytes& file) {
  Bytes b(file.size() + 1);
  b[0] = 1;  // set the digest right
  std::copy(file.begin(), file.end(), b.begin() + 1);
  return b;
}

TEST(MeasureFileFuzzSmoke, UnitFileReaderSurvivesMutations) {
  lumavist::measure::LengthUnitTable t = lumavist::measure::DefaultLengthUnits();
  lumavist::measure::FillBuiltinUnitTexts(t, {});
  // Slots 10 and 11 also reach the version-1 seed below, which takes blocks 0 to 11.
  for (std::size_t i = 10; i < 24; ++i)
    t.units[i] = {0, true, double(i), wxString::Format("unit%zu", i), "u", "u"};
  t.current = 20;
  const Bytes v2 = lumavist::measure::EncodeUnitFile(t, 2);
  // A version-1 file: the first twelve blocks with the old marker and their own digest
  // (the entry sets it right when the mode byte asks).
  Bytes v1;
  for (std::size_t i = 0; i < 12; ++i) {
    v1.insert(v1.end(), lumavist::measure::kUnitMarkerV1, lumavist::measure::kUnitMarkerV1 + 39);
    // Each block is 215 bytes, 39 of marker and 176 of content. For i = 1 this copies bytes 254 to
    // 429, skipping the version-2 marker at 215.
    v1.insert(v1.end(), v2.begin() + static_cast<std::ptrdiff_t>(215 * i + 39), v2.begin() + static_cast<std::ptrdiff_t>(215 * i + 215));
  }
  // Two short blocks follow, each a marker and a little-endian 32-bit number, 0 and then 1.
  for (int k = 0; k < 2; ++k) {
    v1.insert(v1.end(), lumavist::measure::kUnitMarkerV1, lumavist::measure::kUnitMarkerV1 + 39);
    v1.insert(v1.end(), {static_cast<std::uint8_t>(k), 0, 0, 0});
  }
  // Sixteen zero bytes hold the digest's place at the end.
  v1.resize(v1.size() + 16);
  Mutate({WithModeByte(v2), WithModeByte(v1)}, FuzzUnitFile, 20000);
}

TEST(MeasureFileFuzzSmoke, MagnificationFileReaderSurvivesMutations) {
  lumavist::measure::MagnificationTable t;
  for (int k = 0; k < 40; ++k) t.entries[static_cast<std::size_t>(k)] = {wxString::Format("%dX", k), k * 1e5, "um"};
  t.current = 7;
  const Bytes current = lumavist::measure::EncodeMagnificationFile(t);
  std::vector<Bytes> seeds{WithModeByte(current)};
  for (std::size_t size : {lumavist::measure::kMagnFileSizeNoUnit, lumavist::measure::kMagnFileSizeInt,
                           lumavist::measure::kMagnFileSizeShort}) {
    Bytes b(size, 0);
    // The distance between entries depends on the layout's size. At 740 bytes, 20 entries of 36
    // leave 20 bytes over, and k = 19 writes 'T' at 684.
    for (std::size_t k = 0; k < 20; ++k) b[k * (size == 740 ? 36 : size == 69652 ? 68 : 72)] = 'A' + k;
    seeds.push_back(WithModeByte(b));
  }
  Mutate(seeds, FuzzMagnificationFile, 600);
}

TEST(MeasureFileFuzzSmoke, SettingsReaderSurvivesMutations) {
  // Values: name index, type (0 DWORD, 1 QWORD, 2 text, 3 binary), length, content.
  const Bytes dwords = {0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 4, 9, 0, 0, 0, 40, 0, 4, 0x80, 0, 0, 0};
  const Bytes masks = {2, 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 13, 1, 8, 2, 0, 0, 0, 0, 0, 0, 0};
  // The length byte must match the loop below: 27 numbers of 4 bytes are 108.
  Bytes layout = {200, 3, 108};
  for (int i = 0; i < 27; ++i) layout.insert(layout.end(), {static_cast<std::uint8_t>(i), 0, 0, 0});
  const Bytes text = {150, 2, 5, 'S', 'e', 'r', 'i', 'f', 220, 2, 9, 'n', 'i', 'n', 'e', 'c', 'h', 'a', 'r', 's'};
  // These seeds have no mode byte, so the byte Mutate redraws is the first value's name index; its
  // type and length stay as written until a step hits them.
  Mutate({dwords, masks, layout, text}, lumavist::measure::fuzz::FuzzMeasureSettings, 150);
}

TEST(MeasureFileFuzzSmoke, DefinitionFileReadersSurviveMutations) {
  // Mode byte: reader in the low bits, 0x80 puts its marker in front.
  const auto seed = [](std::uint8_t file, std::string_view json) {
    Bytes b{static_cast<std::uint8_t>(0x80 | file)};
    b.insert(b.end(), json.begin(), json.end());
    return b;
  };
  const std::vector<Bytes> seeds = {
      seed(0, R"([{"type":"point","label":[{"guid":"m","enable":true}]}])"),
      seed(1, R"([{"guid":"t","name":"T","vec":["LINE","POINT"],"label":[{"guid":"name","enable":true}],"showsublabel":false}])"),
      seed(2, R"([{"guid":"c2","name":"Col"}])"),
      seed(3, R"([{"guid":"r2","name":"Row"}])"),
      seed(4, R"([{"guid":"g","mtype":0,"e":"angle","draw":"MEAOBJ","cguid":"c","mguid":"o","rguid":"null","code":"x"},
                  {"guid":"h","mtype":3,"e":"area","draw":"NONE","cguid":"null","mguid":"null","rguid":"r","code":"y"}])"),
      seed(5, R"([{"name":"P","vec":[{"mtype":128,"width":5,"visible":1,"guid":"c"},{"mtype":2,"width":0,"visible":0,"guid":""}]}])"),
  };
  // Since the mode byte is redrawn, a text may also meet a reader it was not written for.
  Mutate(seeds, lumavist::measure::fuzz::FuzzDefinitionFiles, 20000);
}

TEST(MeasureFileFuzzSmoke, MeasureTableBundleSurvivesMutations) {
  using namespace lumavist::measure;
  MeasureDefinitions defs;
  defs.columns = std::vector<UserColumn>{{"c", "Col", true}};
  defs.objectTypes = std::vector<ObjectType>{ObjectType{"o", {}, "O", {5, 2}, true}};
  defs.rowTypes = std::vector<StatisticRow>{{"r", "Row"}};
  // The guids agree across the tables: this measure, the preset and layout slot 27 refer to column
  // "c", and the measure also to object type "o".
  UserMeasure m;
  m.guid = "g";
  m.columnType = "c";
  m.hasLinkedColumn = true;
  m.drawKind = 44;
  m.objectType = "o";
  m.code = "x";
  defs.measures = {m};
  defs.columnPresets = std::vector<ColumnPreset>{{"P", {{128, 5, 1, "c"}, {2, 0, 0, ""}}}};
  ColumnLayout layout = DefaultColumnLayout(96);
  layout.id[27] = ColumnId{0, "c"};
  const std::string bundle = ExportMeasureTable(defs, layout);
  // Mode byte 1 puts the marker back in front of the JSON text.
  Bytes seed{1};
  // Skips a 16-byte marker at the front of the export; the number must follow any change to the
  // marker's length.
  seed.insert(seed.end(), bundle.begin() + 16, bundle.end());
  Mutate({seed}, lumavist::measure::fuzz::FuzzMeasureTableBundle, 3000);
}

}  // namespace
