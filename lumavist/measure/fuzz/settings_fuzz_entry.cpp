/*
 * Turns bytes into typed values under known setting names, writes them to a private store key, and
 * aborts if the settings loaded from it break a range or change over a save and reload.
 * FuzzMeasureSettings drives this: KeyPath prepares the folder and environment once, Names
 * supplies the value names once, and Load is used for both reads so they start from the same
 * defaults. The key is deleted at the start of each input, since values left by the previous one
 * would make a result impossible to reproduce alone.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/file_fuzz_entries.h"
#include "measure/label_items.h"
#include "measure/measurement.h"

namespace lumavist::measure::fuzz {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string& KeyPath() {
  static const std::string path = [] {
    // One store folder per process, in the temporary folder.
    const auto dir = std::filesystem::temp_directory_path() / ("fuzz_measure_settings_" + std::to_string(::getpid()));
    // Runs inside the static's initialiser, so the folder and the variable are set once, before
    // the first store call in FuzzMeasureSettings.
    std::filesystem::create_directories(dir);
    ::setenv("VONDRA_HKCU_DIR", dir.c_str(), 1);
    return std::string("SOFTWARE\\Fuzz\\App\\layerdll");
  }();
  return path;
}

// Inputs select a name by its position in this list, modulo the length, so adding or reordering
// names changes what saved inputs mean.
std::vector<std::string> Names() {
  MeasureState state;
  std::vector<std::string> names;
  for (const auto& f : StyleGroupFields(state.styles)) names.push_back(f.name);
  for (const auto& f : LeadingGlobalFields(state.styles, state)) names.push_back(f.name);
  for (const auto& f : TrailingGlobalFields(state.styles, state)) names.push_back(f.name);
  for (const char* n : {"MeasureListOrder", "MeasureListVisible", "MeasureListWidth", "SCALEBAR_nohstyle"})
    names.emplace_back(n);
  for (int i = 1; i <= kNamePrefixSlots; ++i) names.push_back("NamePrefix" + std::to_string(i));
  return names;
}

void Load(MeasureState& state, const SettingsKey& key) {
  ResetStyleDefaults(state.styles, ScreenMetrics{});
  LoadStyleDefaults(key, state.styles, state, {});
  // Read into a copy, so a layout that ReadColumnLayout refuses leaves the current columns
  // untouched.
  ColumnLayout copy = state.styles.columns;
  if (ReadColumnLayout(key, copy, state.definitions.columns, 96)) state.styles.columns = copy;
}

}  // namespace

void FuzzMeasureSettings(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> names = Names();
  const std::string& path = KeyPath();
  platform::RegistryStore::DeleteKey(platform::RegRoot::CurrentUser, path);
  auto key = SettingsKey::Open(path);
  Check(key.has_value());

  // Each value: name index, type, length, content.
  std::vector<std::pair<std::string, platform::RegValue>> values;
  std::size_t at = 0;
  while (at + 3 <= size && values.size() < 64) {
    const std::string& name = names[data[at] % names.size()];
    const std::uint8_t type = data[at + 1] % 4;
    std::size_t len = data[at + 2];
    at += 3;
    // A length beyond the end of the input is cut to the bytes that remain, so the last value may
    // be shorter than it claims or empty.
    len = std::min(len, size - at);
    std::vector<std::uint8_t> content(data + at, data + at + len);
    at += len;
    std::uint64_t number = 0;
    // The first eight bytes, lowest first: 01 02 gives 0x0201 = 513. A Dword then keeps just the
    // low 32 bits.
    for (std::size_t i = 0; i < content.size() && i < 8; ++i) number |= std::uint64_t{content[i]} << (8 * i);
    switch (type) {
      case 0: values.emplace_back(name, platform::RegValue::Dword(static_cast<std::uint32_t>(number))); break;
      case 1: values.emplace_back(name, platform::RegValue::Qword(number)); break;
      case 2: values.emplace_back(name, platform::RegValue::String(std::string(content.begin(), content.end()))); break;
      default: values.emplace_back(name, platform::RegValue::Binary(content)); break;
    }
  }
  key->WriteAll(values);  // text that is not UTF-8 is refused by the store: an empty key then

  MeasureState state;
  Load(state, *key);
  const StyleDefaults& s = state.styles;
  Check(state.lengthDecimals >= 0 && state.lengthDecimals <= 6);
  Check(state.ExchangeCursorStyle(nullptr) >= 0 && state.ExchangeCursorStyle(nullptr) <= 3);
  Check(s.labelFontSize >= kMinLabelFontSize && s.labelFontSize <= kMaxLabelFontSize);
  Check(s.text.face.size() <= 31 * 4 && !s.text.face.empty());
  // The height may have either sign; its size is what is bounded.
  Check(std::abs(s.text.height) >= 4 && std::abs(s.text.height) <= 144);
  Check(s.scaleBar.rotate >= 0 && s.scaleBar.rotate <= 3);
  for (int g = 0; g < kStyleGroupCount; ++g) {
    const StyleGroup& group = s.groups[static_cast<std::size_t>(g)];
    Check(group.pen.style >= 0 && group.pen.style <= 4 && group.pen.width >= 0 && group.pen.width <= 8);
    std::uint64_t mask = group.labelMix;
    // Masking a copy must change nothing, which shows that loading already removed the flags
    // foreign to the category. Groups with a negative category are exempt.
    MaskLabelFlags(mask, StyleGroupCategory(g));
    if (StyleGroupCategory(g) >= 0) Check(mask == group.labelMix);
  }
  for (int slot = 1; slot <= kNamePrefixSlots; ++slot) {
    NamePrefixes prefixes(&*key);
    const wxString p = prefixes.GetNamePrefix(slot);
    Check(!p.empty() && p.length() <= kMaxNamePrefixLength);
  }

  // Written and read again: the same settings.
  Check(SaveStyleDefaults(&*key, state.styles, state, state.definitions.columns));
  // A fresh state, so that a setting lost in saving cannot survive from the first load.
  MeasureState again;
  Load(again, *key);
  Check(again.styles == state.styles);
  Check(again.lengthDecimals == state.lengthDecimals);
  Check(again.session.labelColor == state.session.labelColor);
}

}  // namespace lumavist::measure::fuzz
