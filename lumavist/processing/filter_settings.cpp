#include "processing/filter_settings.h"

#include <algorithm>

#include "platform/registry.h"

namespace lumavist::processing {
namespace {

std::string SubKeyPath(const std::string& key, std::string_view subKey) { return key + "\\" + std::string(subKey); }

void LoadShared(const FilterSettingsStore& store, SharedFilterValues& shared) {
  shared.passes = std::clamp(store.Read(kShareData, "Passes", 1), 1, 10);
  // Unset means the full filter: a first Gauss or Median that blends a tenth of its result looks broken.
  shared.strength = std::clamp(store.Read(kShareData, "Strength", 10), 1, 10);
}
void SaveShared(const FilterSettingsStore& store, const SharedFilterValues& shared) {
  store.Write(kShareData, "Passes", shared.passes);
  store.Write(kShareData, "Strength", shared.strength);
}

}  // namespace

std::optional<std::int32_t> FilterSettingsStore::Read(std::string_view subKey, std::string_view name) const {
  if (key_.empty()) return std::nullopt;
  // GetDword answers only REG_DWORD values, which the store keeps 4 bytes long.
  const auto v = platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser, SubKeyPath(key_, subKey), name);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

void FilterSettingsStore::Write(std::string_view subKey, std::string_view name, std::int32_t value) const {
  if (key_.empty()) return;
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, SubKeyPath(key_, subKey), name,
                                    platform::RegValue::Dword(static_cast<std::uint32_t>(value)));
}

void EnhancePageSettings::Load(const FilterSettingsStore& store) {
  filterType = store.Read(kEnhancePage, "FilterType", 0);
  structType = std::clamp(store.Read(kEnhancePage, "StructType", 0), 0, 2);
  windowSize = std::clamp(store.Read(kEnhancePage, "WindowSize", 128), 1, 256);
  localSelection = std::clamp(store.Read(kEnhancePage, "LocalEqualizeSelection", 0), 0, 3);
  localOrNot = store.Read(kEnhancePage, "LocalEqualizeOrNot", 0);
  medianRank = std::clamp(store.Read(kEnhancePage, "MedianRank", 50), 1, 100);
  LoadShared(store, shared);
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

void EdgePageSettings::Load(const FilterSettingsStore& store) {
  filterType = store.Read(kEdgePage, "FilterType", 0);
  structType = store.Read(kEdgePage, "StructType", 0);
  LoadShared(store, shared);
}
void EdgePageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kEdgePage, "FilterType", filterType);
  store.Write(kEdgePage, "StructType", structType);
  SaveShared(store, shared);
}

void MorphologyPageSettings::Load(const FilterSettingsStore& store) {
  filterType = store.Read(kMorphologicalPage, "FilterType", 0);
  structOne = store.Read(kMorphologicalPage, "StructTypeOne", 0);
  structTwo = store.Read(kMorphologicalPage, "StructTypeTwo", 0);
  threshold = std::clamp(store.Read(kMorphologicalPage, "Threshold", 50), 1, 100);
  LoadShared(store, shared);
}
void MorphologyPageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kMorphologicalPage, "FilterType", filterType);
  store.Write(kMorphologicalPage, "StructTypeOne", structOne);
  store.Write(kMorphologicalPage, "StructTypeTwo", structTwo);
  store.Write(kMorphologicalPage, "Threshold", threshold);
  SaveShared(store, shared);
}

void KernelPageSettings::Load(const FilterSettingsStore& store) {
  filterType = store.Read(kKernelPage, "FilterType", 0);
  kerFilterType = store.Read(kKernelPage, "KerFilterType", 0);
  convoluteStruct = store.Read(kKernelPage, "ConvoluteStruct", 0);
  morphologicalStruct = store.Read(kKernelPage, "MorphologicalStruct", 0);
  LoadShared(store, shared);
}
void KernelPageSettings::Save(const FilterSettingsStore& store) const {
  store.Write(kKernelPage, "FilterType", filterType);
  store.Write(kKernelPage, "KerFilterType", kerFilterType);
  store.Write(kKernelPage, "ConvoluteStruct", convoluteStruct);
  store.Write(kKernelPage, "MorphologicalStruct", morphologicalStruct);
  SaveShared(store, shared);
}

StoredEnhance ReadStoredEnhance(const FilterSettingsStore& s) {
  return {s.Read(kEnhancePage, "StructType", 0),  s.Read(kShareData, "Passes", 1),
          s.Read(kShareData, "Strength", 10),     s.Read(kEnhancePage, "WindowSize", 56),
          s.Read(kEnhancePage, "MedianRank", 50), s.Read(kEnhancePage, "FilterType", 0),
          s.Read(kEnhancePage, "LocalEqualizeOrNot", 0), s.Read(kEnhancePage, "LocalEqualizeSelection", 0)};
}
StoredEdge ReadStoredEdge(const FilterSettingsStore& s) {
  return {s.Read(kEdgePage, "StructType", 0), s.Read(kShareData, "Passes", 1), s.Read(kShareData, "Strength", 10),
          s.Read(kEdgePage, "FilterType", 0)};
}
StoredMorphology ReadStoredMorphology(const FilterSettingsStore& s) {
  return {s.Read(kShareData, "Passes", 1),
          s.Read(kShareData, "Strength", 10),
          s.Read(kMorphologicalPage, "StructTypeOne", 0),
          s.Read(kMorphologicalPage, "StructTypeTwo", 0),
          s.Read(kMorphologicalPage, "FilterType", 0),
          s.Read(kMorphologicalPage, "Threshold", 50)};
}

}  // namespace lumavist::processing
