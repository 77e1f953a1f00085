/*
 * Moves the filter sheet's choices between the registry and plain structs of integers.
 * FilterSettingsStore does the registry access, joining its key with a sub-key for each call. The
 * page structs load through one batch read per sub-key, clamp some of the values, and save them
 * one by one. The ReadStored functions build snapshots from the same sub-keys without clamping.
 * The shared pair has a single sub-key that each page's Save writes, so the page saved last
 * decides what the others find there.
 */
#include "processing/filter_settings.h"

#include <algorithm>

#include "platform/registry.h"

namespace lumavist::processing {
namespace {

// Puts exactly one backslash between the parts, so the key must not end in one. The callers test
// for an empty key first, as the result would otherwise start with a backslash.
std::string SubKeyPath(const std::string& key, std::string_view subKey) { return key + "\\" + std::string(subKey); }

// A pair handed in is copied as it is and not clamped again; a null pointer makes the page read
// the store itself.
void LoadShared(const FilterSettingsStore& store, SharedFilterValues& shared, const SharedFilterValues* loaded) {
  shared = loaded ? *loaded : LoadSharedValues(store);
}
void SaveShared(const FilterSettingsStore& store, const SharedFilterValues& shared) {
  store.Write(kShareData, "Passes", shared.passes);
  store.Write(kShareData, "Strength", shared.strength);
}

}  // namespace

// Absent when the key is empty or the value is missing or of another type. The cast undoes the one
// in Write, so a stored 0xFFFFFFFF comes back as -1.
std::optional<std::int32_t> FilterSettingsStore::Read(std::string_view subKey, std::string_view name) const {
  if (key_.empty()) return std::nullopt;
  // GetDword answers only REG_DWORD values, which the store keeps 4 bytes long.
  const auto v = platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser, SubKeyPath(key_, subKey), name);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

SharedFilterValues LoadSharedValues(const FilterSettingsStore& store) {
  // Unset strength means the full filter: a first Gauss or Median that blends a tenth of its
  // result looks broken.
  const auto v = store.Read(kShareData, {{"Passes", 1}, {"Strength", 10}});
  // Out-of-range values move to the nearest limit: a stored 0 becomes 1 and a stored 25 becomes
  // 10.
  return {std::clamp(v[0], 1, 10), std::clamp(v[1], 1, 10)};
}

// The fallbacks go in first and stored values replace them, so the result has one entry per name
// and callers can index it without a size check. With only Strength stored as 4, asking for Passes
// (1) and Strength (10) gives {1, 4}.
std::vector<std::int32_t> FilterSettingsStore::Read(std::string_view subKey,
                                                    std::initializer_list<Named> namesAndFallbacks) const {
  std::vector<std::int32_t> values;
  std::vector<std::string_view> names;
  for (const auto& [name, fallback] : namesAndFallbacks) {
    values.push_back(fallback);
    names.push_back(name);
  }
  if (key_.empty()) return values;
  const auto stored = platform::RegistryStore::GetValues(platform::RegRoot::CurrentUser, SubKeyPath(key_, subKey), names);
  // Bounded by both sizes, so a shorter answer from the registry leaves the remaining fallbacks in
  // place.
  for (std::size_t i = 0; i < stored.size() && i < values.size(); ++i)
    if (stored[i] && stored[i]->type == platform::RegType::Dword) values[i] = static_cast<std::int32_t>(stored[i]->number);
  return values;
}

// With an empty key this returns without writing, and the caller is not told. Negative numbers are
// stored as their unsigned bit pattern.
void FilterSettingsStore::Write(std::string_view subKey, std::string_view name, std::int32_t value) const {
  if (key_.empty()) return;
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, SubKeyPath(key_, subKey), name,
                                    platform::RegValue::Dword(static_cast<std::uint32_t>(value)));
}

void EnhancePageSettings::Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared) {
  // The indexes used below follow the order of this list, so inserting a name in the middle shifts
  // every later one.
  const auto v = store.Read(kEnhancePage, {{"FilterType", 0},
                                           {"StructType", 0},
                                           {"WindowSize", 128},
                                           {"LocalEqualizeSelection", 0},
                                           {"LocalEqualizeOrNot", 0},
                                           {"MedianRank", 50}});
  // filterType and localOrNot are taken unclamped, so code that uses them as an index or a flag
  // has to check them itself.
  filterType = v[0];
  structType = std::clamp(v[1], 0, 2);
  windowSize = std::clamp(v[2], 1, 256);
  localSelection = std::clamp(v[3], 0, 3);
  localOrNot = v[4];
  medianRank = std::clamp(v[5], 1, 100);
  LoadShared(store, shared, loadedShared);
}
void EnhancePageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kEnhancePage, "FilterType", filterType);
  store.Write(kEnhancePage, "StructType", structType);
  store.Write(kEnhancePage, "WindowSize", windowSize);
  store.Write(kEnhancePage, "LocalEqualizeSelection", localSelection);
  store.Write(kEnhancePage, "LocalEqualizeOrNot", localOrNot);
  store.Write(kEnhancePage, "MedianRank", medianRank);
  SaveShared(store, shared);
}

// Neither page value is clamped here; the edge panel tests both ranges before it indexes its radio
// buttons.
void EdgePageSettings::Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared) {
  const auto v = store.Read(kEdgePage, {{"FilterType", 0}, {"StructType", 0}});
  filterType = v[0];
  structType = v[1];
  LoadShared(store, shared, loadedShared);
}
void EdgePageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kEdgePage, "FilterType", filterType);
  store.Write(kEdgePage, "StructType", structType);
  SaveShared(store, shared);
}

// Only the threshold is limited. The filter and the two element choices can hold any stored
// number.
void MorphologyPageSettings::Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared) {
  const auto v = store.Read(kMorphologicalPage,
                            {{"FilterType", 0}, {"StructTypeOne", 0}, {"StructTypeTwo", 0}, {"Threshold", 50}});
  filterType = v[0];
  structOne = v[1];
  structTwo = v[2];
  threshold = std::clamp(v[3], 1, 100);
  LoadShared(store, shared, loadedShared);
}
void MorphologyPageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kMorphologicalPage, "FilterType", filterType);
  store.Write(kMorphologicalPage, "StructTypeOne", structOne);
  store.Write(kMorphologicalPage, "StructTypeTwo", structTwo);
  store.Write(kMorphologicalPage, "Threshold", threshold);
  SaveShared(store, shared);
}

void KernelPageSettings::Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared) {
  const auto v = store.Read(kKernelPage, {{"FilterType", 0},
                                          {"KerFilterType", 0},
                                          {"ConvoluteStruct", 0},
                                          {"MorphologicalStruct", 0}});
  filterType = v[0];
  kerFilterType = v[1];
  convoluteStruct = v[2];
  morphologicalStruct = v[3];
  LoadShared(store, shared, loadedShared);
}
void KernelPageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kKernelPage, "FilterType", filterType);
  store.Write(kKernelPage, "KerFilterType", kerFilterType);
  store.Write(kKernelPage, "ConvoluteStruct", convoluteStruct);
  store.Write(kKernelPage, "MorphologicalStruct", morphologicalStruct);
  SaveShared(store, shared);
}

// Values come back as stored, without the limits the page's Load applies. The WindowSize fallback
// is 56 here and 128 in the page.
StoredEnhance ReadStoredEnhance(const FilterSettingsStore& s) {
  const auto shared = s.Read(kShareData, {{"Passes", 1}, {"Strength", 10}});
  const auto page = s.Read(kEnhancePage, {{"StructType", 0},
                                          {"WindowSize", 56},
                                          {"MedianRank", 50},
                                          {"FilterType", 0},
                                          {"LocalEqualizeOrNot", 0},
                                          {"LocalEqualizeSelection", 0}});
  // Filled by position, and the fields are all of one integer type, so a swapped pair would still
  // compile. The order is that of StoredEnhance, not that of the names read above.
  return {page[0], shared[0], shared[1], page[1], page[2], page[3], page[4], page[5]};
}
StoredEdge ReadStoredEdge(const FilterSettingsStore& s) {
  const auto shared = s.Read(kShareData, {{"Passes", 1}, {"Strength", 10}});
  const auto page = s.Read(kEdgePage, {{"StructType", 0}, {"FilterType", 0}});
  return {page[0], shared[0], shared[1], page[1]};
}
StoredMorphology ReadStoredMorphology(const FilterSettingsStore& s) {
  const auto shared = s.Read(kShareData, {{"Passes", 1}, {"Strength", 10}});
  const auto page = s.Read(kMorphologicalPage,
                           {{"StructTypeOne", 0}, {"StructTypeTwo", 0}, {"FilterType", 0}, {"Threshold", 50}});
  // Here the shared pair comes first, whereas the other two snapshots begin with structType.
  return {shared[0], shared[1], page[0], page[1], page[2], page[3]};
}

}  // namespace lumavist::processing
