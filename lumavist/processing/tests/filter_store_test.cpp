// The filter sheet's stored choices (page loaders with their defaults and clamping, the
// readers' own defaults) and the kernel library files (layout, old layout, damaged files,
// first use and a missing kernel file).
#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "processing/filter_settings.h"
#include "processing/histogram_plot.h"
#include "processing/kernel_library.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace lumavist::processing;
using platform::RegistryStore;
using platform::RegRoot;
using platform::RegValue;

// Shared fixture for the tests that touch stored settings or files. Each test gets its own
// temporary folder and settings key, so a value one test writes cannot turn up in another.
class FilterStore : public ::testing::Test {
 protected:
  // Goes straight to RegistryStore instead of through the settings store under test, so a row can
  // also plant a String or Qword value, which a loader has to cope with.
  void Put(const char* sub, const char* name, const RegValue& v) {
    RegistryStore::SetValue(RegRoot::CurrentUser, key_ + "\\" + sub, name, v);
  }
  // Members are built in the order they are declared: the environment variable needs the folder's
  // path, and store_ needs key_. Moving dir_ below registry_ or key_ below store_ would read an
  // object before it exists.
  testsupport::TempDir dir_{"filter-store"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  std::string key_ = "SOFTWARE\\Company\\App\\pddll";
  FilterSettingsStore store_{key_};
};

// With nothing stored, the page and the reader of the same setting fall back to different numbers:
// the window size is 128 on the page but 56 in the reader. Merging the two sets of defaults would
// break this test.
TEST_F(FilterStore, FirstUsePageDefaultsDifferFromReaderDefaults) {
  EnhancePageSettings page;
  page.Load(store_);
  EXPECT_EQ(page.shared.strength, 10);
  EXPECT_EQ(page.windowSize, 128);
  EXPECT_EQ(page.medianRank, 50);
  const StoredEnhance read = ReadStoredEnhance(store_);
  EXPECT_EQ(read.strength, 10);
  EXPECT_EQ(read.windowSize, 56);
  EXPECT_EQ(read.passes, 1);
  EXPECT_EQ(ReadStoredMorphology(store_).threshold, 50);
  EXPECT_EQ(ReadStoredEdge(store_).strength, 10);
  // Nothing was written by reading.
  EXPECT_FALSE(RegistryStore::KeyExists(RegRoot::CurrentUser, key_));
}

// One stored value goes in per row and the page field it lands in is compared. Numbers outside the
// range end at the nearer limit, while a value of another type counts as absent: the String "40"
// and the Qword 40 both give the default 128, not 40.
TEST_F(FilterStore, LoadersClampAndIgnoreOtherTypes) {
  struct Row {
    const char* sub;
    const char* name;
    RegValue stored;
    // The value expected after loading. The Strength row with -4 is stored as the unsigned
    // 4294967292 and must still give 1, so the loader has to treat it as signed before clamping;
    // taken as unsigned it would end at the upper limit 10.
    std::int32_t loaded;
  } table[] = {
      {kShareData, "Strength", RegValue::Dword(0), 1},
      {kShareData, "Strength", RegValue::Dword(static_cast<std::uint32_t>(-4)), 1},
      {kShareData, "Strength", RegValue::Dword(11), 10},
      {kShareData, "Passes", RegValue::Dword(99), 10},
      {kEnhancePage, "MedianRank", RegValue::Dword(0), 1},
      {kEnhancePage, "MedianRank", RegValue::Dword(500), 100},
      {kEnhancePage, "WindowSize", RegValue::Dword(300), 256},
      {kEnhancePage, "WindowSize", RegValue::String("40"), 128},
      {kEnhancePage, "WindowSize", RegValue::Qword(40), 128},
      {kEnhancePage, "StructType", RegValue::Dword(7), 2},
      {kEnhancePage, "LocalEqualizeSelection", RegValue::Dword(9), 3},
      {kMorphologicalPage, "Threshold", RegValue::Dword(0), 1},
      {kEdgePage, "StructType", RegValue::Dword(2), 2},
      {kEdgePage, "FilterType", RegValue::Dword(12), 12},  // no clamping: selects nothing
  };
  for (const Row& r : table) {
    Put(r.sub, r.name, r.stored);
    // All three pages are loaded for every row, because the shared values can be read from more
    // than one of them: Strength is taken from the enhance page, Passes from the morphology page.
    EnhancePageSettings enhance;
    enhance.Load(store_);
    EdgePageSettings edge;
    edge.Load(store_);
    MorphologyPageSettings mor;
    mor.Load(store_);
    // Copied into strings so that == below compares the text; two const char pointers would
    // compare addresses.
    const std::string name = r.name;
    const std::string sub = r.sub;
    // No row expects 0, so a new row whose name has no branch below fails instead of passing
    // unnoticed.
    std::int32_t got = 0;
    // StructType exists on both the enhance and the edge page, so its branches also test the
    // subkey. FilterType is read from the edge page alone, and a row for another page's FilterType
    // would need its own branch.
    if (name == "Strength") got = enhance.shared.strength;
    else if (name == "Passes") got = mor.shared.passes;
    else if (name == "MedianRank") got = enhance.medianRank;
    else if (name == "WindowSize") got = enhance.windowSize;
    else if (sub == kEnhancePage && name == "StructType") got = enhance.structType;
    else if (name == "LocalEqualizeSelection") got = enhance.localSelection;
    else if (name == "Threshold") got = mor.threshold;
    else if (sub == kEdgePage && name == "StructType") got = edge.structType;
    else if (name == "FilterType") got = edge.filterType;
    EXPECT_EQ(got, r.loaded) << sub << "\\" << name;
    // Removes the value again so that the next row starts from the defaults and sees only its own
    // entry.
    RegistryStore::DeleteValue(RegRoot::CurrentUser, key_ + "\\" + r.sub, r.name);
  }
}

// Every stored value reaches its own field, in the readers the apply step uses and in the
// page loaders (each value distinct and within its clamp, so a value read into another field
// shows).
TEST_F(FilterStore, EveryStoredValueReachesItsOwnField) {
  // The limits differ by page: the enhance StructType must stay within 2 to survive loading, while
  // the edge page's 12 comes back as 12. A new value here has to respect its own page's limit and
  // differ from the others.
  const std::pair<const char*, std::vector<std::pair<const char*, std::int32_t>>> stored[] = {
      {kShareData, {{"Passes", 3}, {"Strength", 4}}},
      {kEnhancePage,
       {{"FilterType", 5}, {"StructType", 1}, {"WindowSize", 77}, {"MedianRank", 66}, {"LocalEqualizeOrNot", 8},
        {"LocalEqualizeSelection", 2}}},
      {kEdgePage, {{"FilterType", 9}, {"StructType", 12}}},
      {kMorphologicalPage, {{"FilterType", 13}, {"StructTypeOne", 14}, {"StructTypeTwo", 15}, {"Threshold", 16}}},
      {kKernelPage, {{"FilterType", 17}, {"KerFilterType", 18}, {"ConvoluteStruct", 19}, {"MorphologicalStruct", 20}}}};
  for (const auto& [sub, values] : stored)
    for (const auto& [name, value] : values) Put(sub, name, RegValue::Dword(static_cast<std::uint32_t>(value)));
  // The readers come first, then the page loaders on the same stored values. Comparing whole lists
  // makes a swap of two fields show both wrong numbers in one message.
  const StoredEnhance e = ReadStoredEnhance(store_);
  EXPECT_EQ(std::vector<std::int32_t>({e.passes, e.strength, e.filterType, e.structType, e.windowSize, e.medianRank,
                                       e.localOrNot, e.localSelection}),
            std::vector<std::int32_t>({3, 4, 5, 1, 77, 66, 8, 2}));
  const StoredEdge d = ReadStoredEdge(store_);
  EXPECT_EQ(std::vector<std::int32_t>({d.passes, d.strength, d.filterType, d.structType}),
            std::vector<std::int32_t>({3, 4, 9, 12}));
  const StoredMorphology m = ReadStoredMorphology(store_);
  EXPECT_EQ(std::vector<std::int32_t>({m.passes, m.strength, m.filterType, m.structOne, m.structTwo, m.threshold}),
            std::vector<std::int32_t>({3, 4, 13, 14, 15, 16}));
  EnhancePageSettings enhance;
  enhance.Load(store_);
  EXPECT_EQ(std::vector<std::int32_t>({enhance.shared.passes, enhance.shared.strength, enhance.filterType,
                                       enhance.structType, enhance.windowSize, enhance.medianRank, enhance.localOrNot,
                                       enhance.localSelection}),
            std::vector<std::int32_t>({3, 4, 5, 1, 77, 66, 8, 2}));
  EdgePageSettings edge;
  edge.Load(store_);
  // This page checks only the passes of the shared pair and the morphology page below only the
  // strength; the enhance page above checks both.
  EXPECT_EQ(std::vector<std::int32_t>({edge.shared.passes, edge.filterType, edge.structType}),
            std::vector<std::int32_t>({3, 9, 12}));
  MorphologyPageSettings mor;
  mor.Load(store_);
  EXPECT_EQ(std::vector<std::int32_t>({mor.shared.strength, mor.filterType, mor.structOne, mor.structTwo, mor.threshold}),
            std::vector<std::int32_t>({4, 13, 14, 15, 16}));
  KernelPageSettings kernel;
  kernel.Load(store_);
  EXPECT_EQ(std::vector<std::int32_t>({kernel.shared.passes, kernel.filterType, kernel.kerFilterType,
                                       kernel.convoluteStruct, kernel.morphologicalStruct}),
            std::vector<std::int32_t>({3, 17, 18, 19, 20}));
}

TEST_F(FilterStore, SaversWriteEveryValueAndTheSharedPair) {
  KernelPageSettings kernel;
  kernel.filterType = 1;
  kernel.kerFilterType = 3;
  kernel.convoluteStruct = 4;
  kernel.morphologicalStruct = 5;
  // The pair is passes first, then strength: 7 and 3 here, which the edge reader must return in
  // the same roles further down.
  kernel.shared = {7, 3};
  kernel.Save(store_);
  // The subkey is written out instead of using the constant, which pins the stored name; under
  // another name, settings already saved would no longer be found.
  const std::string sub = key_ + "\\Kernel_Page";
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, sub, "FilterType"), 1u);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, sub, "KerFilterType"), 3u);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, sub, "ConvoluteStruct"), 4u);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, sub, "MorphologicalStruct"), 5u);
  // The previews read the pair the last saver wrote.
  EXPECT_EQ(ReadStoredEdge(store_).passes, 7);
  EXPECT_EQ(ReadStoredEdge(store_).strength, 3);
  KernelPageSettings again;
  again.Load(store_);
  EXPECT_EQ(again.morphologicalStruct, 5);
  EXPECT_EQ(again.shared.passes, 7);
  // Without a settings key nothing is read or written.
  FilterSettingsStore none{""};
  EnhancePageSettings e;
  e.filterType = 5;
  e.Save(none);
  // Looks under the fixture's real key, to show that the save with no key did not end up there.
  EXPECT_FALSE(RegistryStore::GetDword(RegRoot::CurrentUser, key_ + "\\Enhance_Page", "FilterType").has_value());
  EXPECT_EQ(none.Read(kShareData, "CurrentPage"), std::nullopt);
}

// Pins the file format byte by byte. Numbers are 32-bit little-endian, so boost -3 becomes FD FF
// FF FF, and the name's length counts characters, not bytes: "ab" has length 2 but takes four
// bytes.
TEST(KernelLibraryFile, LayoutOfOneRecord) {
  KERNAL k;
  k.width = 2;
  k.height = 1;
  k.anchorX = 1;
  k.anchorY = 0;
  k.count = 2;
  k.boost = -3;
  // Offsets are relative to the anchor. With the anchor at column 1 of a 2 x 1 kernel, the left
  // cell is (-1, 0) and the anchor cell itself (0, 0). There must be as many offsets and weights
  // as count says.
  k.offsets = {{-1, 0}, {0, 0}};
  k.name = u"ab";
  k.weights = {5, -6};
  const std::vector<std::uint8_t> bytes = EncodeKernelLibrary({k});
  const std::vector<std::uint8_t> expected{
      0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,                                      // marker, count
      2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF,  // header
      0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // offsets
      2, 0, 0, 0, 'a', 0, 'b', 0,                                              // name
      5, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF};                                     // weights
  EXPECT_EQ(bytes, expected);
  const DecodedLibrary back = DecodeKernelLibrary(bytes);
  EXPECT_TRUE(back.complete);
  ASSERT_EQ(back.records.size(), 1u);
  EXPECT_EQ(back.records[0], k);
  // An empty name is written as length 0 and read back empty.
  k.name.clear();
  // Uses at() so that a decode that returns no record throws instead of reading outside the
  // vector.
  EXPECT_EQ(DecodeKernelLibrary(EncodeKernelLibrary({k})).records.at(0).name, u"");
}

TEST(KernelLibraryFile, OlderLayoutAndDamagedFiles) {
  // No marker: the count first, names in single bytes.
  std::vector<std::uint8_t> old{2, 0, 0, 0};
  for (const char* name : {"x", "\xe9t"}) {
    const std::size_t n = std::char_traits<char>::length(name);
    // Six header numbers (1 x 1, anchor 0, 0, count 1, boost 0) followed by the single offset pair
    // 0, 0.
    for (std::int32_t v : {1, 1, 0, 0, 1, 0, 0, 0}) {
      for (int i = 0; i < 4; ++i) old.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    // The low byte of a 32-bit name length; the three zeros after it complete the number, which is
    // enough for names shorter than 256 bytes.
    old.push_back(static_cast<std::uint8_t>(n));
    old.insert(old.end(), {0, 0, 0});
    old.insert(old.end(), name, name + n);
    old.insert(old.end(), {9, 0, 0, 0});
  }
  const DecodedLibrary decoded = DecodeKernelLibrary(old);
  ASSERT_TRUE(decoded.complete);
  ASSERT_EQ(decoded.records.size(), 2u);
  // The single byte E9 must widen to the one character U+00E9.
  EXPECT_EQ(decoded.records[1].name, u"\u00e9t");
  EXPECT_EQ(decoded.records[1].weights, std::vector<std::int32_t>{9});
  // Cut anywhere inside the second record: the first stays, nothing is read past the end.
  const std::vector<std::uint8_t> full = EncodeKernelLibrary({*BuiltInKernel(u"Cross 3x3"), *BuiltInKernel(u"gauss 3x3")});
  // The bound is the end of the first record: 8 for marker and count, 24 for the header, 40 for
  // five offsets, 4 + 18 for the nine-character name and 20 for five weights, 114 in all. Cuts
  // therefore run down to 115, where one byte of the second record is left. Changing the cross's
  // name or cell count means changing this sum.
  for (std::size_t cut = full.size() - 1; cut > 8 + 6 * 4 + 5 * 8 + 4 + 18 + 5 * 4; --cut) {
    const DecodedLibrary part = DecodeKernelLibrary(std::span(full).first(cut));
    EXPECT_FALSE(part.complete) << cut;
    ASSERT_EQ(part.records.size(), 1u) << cut;
  }
  // Absurd counts and lengths are refused.
  std::vector<std::uint8_t> hugeCount{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  // The count claims 2147483647 records and no bytes follow, so the decoder must not rely on it
  // for the number it returns.
  EXPECT_TRUE(DecodeKernelLibrary(hugeCount).records.empty());
  std::vector<std::uint8_t> hugeCells = EncodeKernelLibrary({*BuiltInKernel(u"Row 3x1")});
  // Byte 16 of the header starts the cell count, after width, height and both anchor numbers.
  // Setting its lowest and highest bytes turns a small count into 0x7F0000FF, about 2.1 billion
  // cells, far more than the file holds.
  hugeCells[8 + 16] = 0xFF;
  hugeCells[8 + 19] = 0x7F;
  EXPECT_FALSE(DecodeKernelLibrary(hugeCells).complete);
}

TEST_F(FilterStore, FirstUseThenFilesThenAMissingKernelFile) {
  const std::filesystem::path folder = dir_.path();
  KernelLibraries first;
  first.LoadLibraries(store_, folder);
  ASSERT_EQ(first.morList.size(), 9u);
  ASSERT_EQ(first.conList.size(), 25u);
  EXPECT_EQ(first.morList.front().name, u"Circle 5x5");
  EXPECT_EQ(first.conList[12].name, u"sculpt ");
  // The built-in lists are in the list box's order.
  for (const KernelList* list : {&first.morList, &first.conList})
    for (std::size_t i = 1; i < list->size(); ++i) EXPECT_TRUE(KernelNameLess((*list)[i - 1].name, (*list)[i].name));
  ASSERT_TRUE(first.SaveLibraries(folder));
  // The load above found no FirstOpen value and gave the built-in lists. Storing 0 marks the first
  // use as over, so the loads below turn to the files.
  store_.Write(kShareData, "FirstOpen", 0);
  std::ifstream in(folder / kElementLibraryFile, std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  // The marker, then a count of nine elements. The explicit length 8 is needed because the text
  // contains zero bytes, at which a plain string conversion would stop.
  EXPECT_EQ(std::string(head, 8), std::string("\xFF\xFF\xFF\xFF\x09\x00\x00\x00", 8));
  // Read back: the same records in the same order.
  first.morList.erase(first.morList.begin() + 2);
  // One element fewer than the built-in nine: from here on 8 elements mean the list came from the
  // file and 9 that it was built in.
  first.SaveLibraries(folder);
  KernelLibraries second;
  second.LoadLibraries(store_, folder);
  EXPECT_EQ(second.morList, first.morList);
  EXPECT_EQ(second.conList, first.conList);
  // Without the kernel file the kernels are the 25 built-in ones, each once.
  std::filesystem::remove(folder / kConvolutionLibraryFile);
  KernelLibraries third;
  third.LoadLibraries(store_, folder);
  // Still 8, so losing the kernel file does not discard the element file's contents.
  EXPECT_EQ(third.morList.size(), 8u);
  EXPECT_EQ(third.conList.size(), 25u);
  // Without the element file both lists are built in.
  std::filesystem::remove(folder / kElementLibraryFile);
  KernelLibraries fourth;
  fourth.LoadLibraries(store_, folder);
  EXPECT_EQ(fourth.morList.size(), 9u);
  EXPECT_EQ(fourth.conList.size(), 25u);
}

// The kernel library and a histogram export written over older files on a disk that fills
// up: the writes fail and the older files stay as they were.
TEST_F(FilterStore, WritesThatCannotFinishLeaveTheOlderFilesWhole) {
  // A folder of its own, apart from the one the registry variable names, so that the file count at
  // the end covers just these three files.
  const std::filesystem::path folder = dir_ / "libraries";
  KernelLibraries libs;
  libs.AddBuiltInEntries();
  const std::uint32_t counts[256] = {};
  for (const char* name : {kElementLibraryFile, kConvolutionLibraryFile, "histogram.txt"})
    testsupport::WriteFile(folder / name, "older");
  {
    // Set only after the older files are written, since their five characters exceed it too, and
    // lifted at the closing brace before they are read back. An encoded library needs at least the
    // 8 bytes of marker and count, so it cannot fit.
    testsupport::ScopedFileSizeLimit full(3);
    EXPECT_FALSE(libs.SaveLibraries(folder));
    EXPECT_FALSE(WriteHistogramExport(folder / "histogram.txt", counts, 8, true));
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ("older", testsupport::ReadFile(entry.path())) << entry.path();
  }
  // Still three: a failed write must not leave a partial or temporary file beside the old ones
  // either.
  EXPECT_EQ(3u, files);
}

TEST(KernelNames, SortedPositionsAndPrefixLookup) {
  KernelLibraries libs;
  libs.AddBuiltInEntries();
  EXPECT_EQ(SortedPosition(libs.conList, u"Gauss 4"), 0u);
  // The position is where a new name would be inserted, so 12 is the index "sculpt " holds until
  // then.
  EXPECT_EQ(SortedPosition(libs.conList, u"my kernel"), 12u);  // after "laplace 7x7", before "sculpt "
  EXPECT_EQ(FindByPrefix(libs.conList, u"hi"), 0);             // "higauss 5x5"
  // The lookup ignores case, and the whole search text must match the start of a name: "Crossing"
  // finds nothing although "Cross 3x3" shares its first five letters. No match is -1, so the
  // result has to stay signed.
  EXPECT_EQ(FindByPrefix(libs.morList, u"CROSS"), 3);
  EXPECT_EQ(FindByPrefix(libs.morList, u"Crossing"), -1);
}

}  // namespace
