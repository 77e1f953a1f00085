// The per-camera settings store as the pipeline sees it: keyed text values in a tree,
// a registry fallback for keys the tree lacks, and typed, clamped reads and writes.
//
// The camera's configuration store implements the few primitives (where the tree and
// the registry key live, how the tree reaches its EEPROM block, file or registry) and
// inherits the typed accessors, so every reader clamps and falls back the same way.
// MemorySettingsStore keeps everything in memory, for cameras without persistence and
// for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vondra {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // --- primitives a store implements ---------------------------------------------
  // False when the store has no source: every read gives its default and every write
  // is dropped.
  virtual bool HasTree() const = 0;
  // The text under `key` ("." separates path parts), or nothing when absent. May throw;
  // the accessors treat a failure inside the tree as an absent key.
  virtual std::optional<std::string> TreeText(std::string_view key) const = 0;
  virtual void SetTreeText(std::string_view key, std::string_view text) = 0;
  // A REG_DWORD of exactly four bytes named `key` under the store's registry key, or
  // nothing (no registry key, no such value, another type or size).
  virtual std::optional<std::uint32_t> RegistryDword(std::string_view key) const = 0;

  // --- store-wide choices fixed when the store was made ---------------------------
  // White-balance mode: true temperature/tint, false RGB gains.
  virtual bool TempTintMode() const = 0;
  // Default of the auto-exposure switch.
  virtual bool AutoExposureDefault() const = 0;
  // The diagnostic "god" mark of the camera id.
  virtual bool God() const = 0;
  // Whether the camera's own image processor may be written.
  virtual bool IspAllowed() const = 0;

  // --- typed reads ------------------------------------------------------------------
  // Tree text converted completely to the type (blanks around it allowed) and clamped;
  // else the registry value's low bits, clamped and copied into the tree; else the
  // default, unclamped. No failure reaches the caller.
  std::uint8_t GetUChar(std::string_view key, std::uint8_t def, std::uint8_t min, std::uint8_t max);
  std::uint16_t GetUShort(std::string_view key, std::uint16_t def, std::uint16_t min, std::uint16_t max);
  std::uint32_t GetUInt(std::string_view key, std::uint32_t def, std::uint32_t min, std::uint32_t max);
  std::int32_t GetInt(std::string_view key, std::int32_t def);
  // Byte without range, default 0.
  std::uint8_t GetUCharRaw(std::string_view key);
  // Signed 32-bit clamped to [min, max].
  std::int32_t GetIntRange(std::string_view key, std::int32_t def, std::int32_t min, std::int32_t max);
  // Unsigned 32-bit clamped to [min, max].
  std::uint32_t GetIntClamped(std::string_view key, std::uint32_t def, std::uint32_t min, std::uint32_t max);
  // Signed 32-bit without range.
  std::int32_t GetIntOr(std::string_view key, std::int32_t def);
  // A relative rectangle coordinate: signed 32-bit clamped to [0, 10,000,000].
  std::int32_t GetRect(std::string_view key, std::int32_t def);
  // "PseudoEnable": signed 16-bit in [-1, 26], default 0.
  std::int16_t GetPseudoEnable();

  // --- typed writes: decimal text into the tree; nothing without a tree -----------
  void PutUChar(std::string_view key, std::uint8_t value);
  void PutUShort(std::string_view key, std::uint16_t value);
  void PutInt(std::string_view key, std::int32_t value);
  void PutUInt(std::string_view key, std::uint32_t value);
  void PutLong(std::string_view key, std::int32_t value);
  void PutULong(std::string_view key, std::uint32_t value);
  void PutPseudoEnable(std::int16_t value);

 private:
  template <class V, class Clamp>
  V Read(std::string_view key, V def, Clamp clamp);
  template <class V>
  void Write(std::string_view key, V value);
};

// A store held in memory: a flat map of keys to text, plus registry DWORDs that tests
// (or a host without files) can provide as the fallback source.
class MemorySettingsStore final : public SettingsStore {
 public:
  struct Options {
    bool hasTree = true;
    bool tempTintMode = true;
    bool autoExposureDefault = true;
    bool god = false;
    bool ispAllowed = true;
  };

  MemorySettingsStore() = default;
  explicit MemorySettingsStore(const Options& options) : options_(options) {}

  bool HasTree() const override { return options_.hasTree; }
  std::optional<std::string> TreeText(std::string_view key) const override;
  void SetTreeText(std::string_view key, std::string_view text) override;
  std::optional<std::uint32_t> RegistryDword(std::string_view key) const override;
  bool TempTintMode() const override { return options_.tempTintMode; }
  bool AutoExposureDefault() const override { return options_.autoExposureDefault; }
  bool God() const override { return options_.god; }
  bool IspAllowed() const override { return options_.ispAllowed; }

  // Direct access, for filling and inspecting the store.
  std::map<std::string, std::string, std::less<>>& Tree() { return tree_; }
  const std::map<std::string, std::string, std::less<>>& Tree() const { return tree_; }
  std::map<std::string, std::uint32_t, std::less<>>& Registry() { return registry_; }
  Options& Settings() { return options_; }

 private:
  Options options_;
  std::map<std::string, std::string, std::less<>> tree_;
  std::map<std::string, std::uint32_t, std::less<>> registry_;
};

}  // namespace vondra
