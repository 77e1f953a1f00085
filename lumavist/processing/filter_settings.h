// The filter sheet's remembered choices: REG_DWORD values in five sub-keys of the processing
// settings key. The pages load them once per sheet (page defaults, clamped) and write them
// back; the previews and the apply step read them straight from the store (reader defaults).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumavist::processing {

inline constexpr const char* kShareData = "Share_Data";
inline constexpr const char* kMorphologicalPage = "Morphological_Page";
inline constexpr const char* kEnhancePage = "Enhance_Page";
inline constexpr const char* kEdgePage = "Edge_Page";
inline constexpr const char* kKernelPage = "Kernel_Page";

// The processing key ("SOFTWARE\<company>\<application>\pddll" under HKEY_CURRENT_USER); an
// empty key stands for a settings key that could not be made: reads give the defaults and
// writes do nothing.
class FilterSettingsStore {
 public:
  explicit FilterSettingsStore(std::string pddllKey) : key_(std::move(pddllKey)) {}

  // The value only when it is a 4-byte REG_DWORD.
  std::optional<std::int32_t> Read(std::string_view subKey, std::string_view name) const;
  std::int32_t Read(std::string_view subKey, std::string_view name, std::int32_t fallback) const {
    return Read(subKey, name).value_or(fallback);
  }
  // Several values of one sub-key from one look at the store, in the order given: each the
  // stored REG_DWORD, or its fallback.
  using Named = std::pair<std::string_view, std::int32_t>;
  std::vector<std::int32_t> Read(std::string_view subKey, std::initializer_list<Named> namesAndFallbacks) const;
  void Write(std::string_view subKey, std::string_view name, std::int32_t value) const;
  const std::string& Key() const { return key_; }

 private:
  std::string key_;
};

// The shared pair every page keeps a copy of.
struct SharedFilterValues {
  std::int32_t passes = 1, strength = 1;
};
// The shared pair as the pages load it (page defaults, clamped). Each page's Load reads it
// unless given it: the sheet reads it once for its four pages.
SharedFilterValues LoadSharedValues(const FilterSettingsStore& store);

struct EnhancePageSettings {
  std::int32_t filterType = 0, structType = 0, windowSize = 128, medianRank = 50, localOrNot = 0, localSelection = 0;
  SharedFilterValues shared;
  void Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared = nullptr);
  void Save(const FilterSettingsStore& store) const;
};
struct EdgePageSettings {
  std::int32_t filterType = 0, structType = 0;
  SharedFilterValues shared;
  void Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared = nullptr);
  void Save(const FilterSettingsStore& store) const;
};
struct MorphologyPageSettings {
  std::int32_t filterType = 0, structOne = 0, structTwo = 0, threshold = 50;
  SharedFilterValues shared;
  void Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared = nullptr);
  void Save(const FilterSettingsStore& store) const;
};
struct KernelPageSettings {
  std::int32_t filterType = 0, kerFilterType = 0, convoluteStruct = 0, morphologicalStruct = 0;
  SharedFilterValues shared;
  void Load(const FilterSettingsStore& store, const SharedFilterValues* loadedShared = nullptr);
  void Save(const FilterSettingsStore& store) const;
};

// What the previews and the apply step read, with the reader defaults.
struct StoredEnhance {
  std::int32_t structType, passes, strength, windowSize, medianRank, filterType, localOrNot, localSelection;
};
struct StoredEdge {
  std::int32_t structType, passes, strength, filterType;
};
struct StoredMorphology {
  std::int32_t passes, strength, structOne, structTwo, filterType, threshold;
};
StoredEnhance ReadStoredEnhance(const FilterSettingsStore& store);
StoredEdge ReadStoredEdge(const FilterSettingsStore& store);
StoredMorphology ReadStoredMorphology(const FilterSettingsStore& store);

}  // namespace lumavist::processing
