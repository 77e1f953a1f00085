/*
 * Maps measurement kinds to prefix slots and keeps the current prefix of each slot. The first read
 * or change loads all slots from the settings key over the built-in defaults; later changes update
 * memory first and then the key. A key must therefore be set before that first call, since a later
 * SetKey affects only where changes are written.
 */
#include "measure/name_prefixes.h"

#include <string>

#include "measure/settings_key.h"

namespace lumavist::measure {

namespace {
// Indexed by slot, with an unused entry at 0. Different slots may share a default, as 3 and 18 do
// with "L", yet can be changed separately.
constexpr const char* kDefaults[kNamePrefixSlots + 1] = {"",   "Pt", "A",  "L",  "R",  "E",  "Py", "P",  "V",  "C",
                                                         "Ar", "An", "Tc", "Cv", "Pd", "Ch", "Ph", "Fr", "L",  "P",
                                                         "P",  "A",  "Cv", "Py", "L",  "P",  "V",  "Nc", "Nc"};

std::string ValueName(std::int32_t slot) { return "NamePrefix" + std::to_string(slot); }
bool ValidSlot(std::int32_t slot) { return slot >= 1 && slot <= kNamePrefixSlots; }
}  // namespace

std::int32_t NamePrefixSlot(std::int32_t kind) {
  // Index: measurement kind 0..45.
  static constexpr std::int8_t kSlot[46] = {0,  0,  1,  2,  21, 3,  4,  5,  6,  0,  7,  8,  10, 9,  9,  9,
                                            11, 11, 8,  3,  3,  12, 12, 19, 13, 22, 0,  18, 18, 18, 24, 5,
                                            5,  4,  23, 14, 15, 16, 17, 20, 25, 26, 27, 28, 0,  0};
  // Several kinds may share a slot: 13, 14 and 15 all give slot 9, whose default is "C".
  return kind >= 0 && kind < 46 ? kSlot[kind] : 0;
}

const char* DefaultNamePrefix(std::int32_t slot) { return ValidSlot(slot) ? kDefaults[slot] : ""; }

void NamePrefixes::LoadOnce() {
  std::call_once(loaded_, [this] {
    for (std::int32_t slot = 1; slot <= kNamePrefixSlots; ++slot) {
      wxString text = kDefaults[slot];
      if (key_) {
        const auto v = key_->Read(ValueName(slot));
        if (v && v->type == platform::RegType::String && !v->text.empty()) {
          // FromUTF8 gives an empty string for invalid UTF-8, which is why emptiness is tested
          // again after decoding. The length limit applies to the decoded text, not to its bytes.
          const wxString stored = wxString::FromUTF8(v->text);
          // More than fits the slot cannot be read into it: the default stays.
          if (!stored.empty() && stored.length() <= kMaxNamePrefixLength) text = stored;
        }
      }
      prefixes_[static_cast<std::size_t>(slot)] = text;
    }
  });
}

wxString NamePrefixes::GetNamePrefix(std::int32_t slot) {
  LoadOnce();
  return ValidSlot(slot) ? prefixes_[static_cast<std::size_t>(slot)] : wxString();
}

// Loads first, as a load after the change would overwrite it. An invalid slot also returns false.
bool NamePrefixes::SetNamePrefix(std::int32_t slot, const wxString& text) {
  LoadOnce();
  if (!ValidSlot(slot)) return false;
  wxString& current = prefixes_[static_cast<std::size_t>(slot)];
  if (current == text) return false;
  current = text;
  if (key_) {
    if (text == wxString(kDefaults[slot]))
      key_->Remove(ValueName(slot));
    else
      key_->Write(ValueName(slot), platform::RegValue::String(text.utf8_string()));
  }
  return true;
}

}  // namespace lumavist::measure
