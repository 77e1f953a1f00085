// Grid modes, guide lines and grid presets of the image views, with their profile form:
// Ruler/Grid holds the mode, Ruler/GridLineV2 the guide lines as 16-byte records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumavist::settings {
class Profile;
}

namespace lumavist::view {

enum class GridMode : std::int32_t { None = 0, Auto = 1, Manual = 2, Divided = 3 };

// Grid commands: auto grids, no grids, manual grids, remove all grids.
inline constexpr std::int32_t kCmdAutoGrids = 30999, kCmdNoGrids = 31000, kCmdManualGrids = 31001,
                              kCmdRemoveAllGrids = 30979;

// One guide-line record as stored (16 bytes, little-endian): flags; for a single line its
// column or row in image pixels, for a repeating record its spacing in pixels; the spacing
// in metres of a calibrated repeating record.
struct GuideLine {
  static constexpr std::int32_t kVertical = 1;      // a column (clear: a row)
  static constexpr std::int32_t kDivided = 2;       // a divided-grid (repeating) record
  static constexpr std::int32_t kBySpacing = 4;     // value holds a spacing in metres instead of count
  std::int32_t flags = 0;
  std::int32_t count = 0;
  double value = 0;
  friend bool operator==(const GuideLine&, const GuideLine&) = default;
};
static_assert(sizeof(GuideLine) == 16);

// Records from a stored block; a block whose size is not a multiple of 16 is ignored (empty).
std::vector<GuideLine> ParseGuideLines(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> GuideLineBytes(const std::vector<GuideLine>& lines);

// The view's grid: mode and guide lines, read from and written to the profile.
class GridState {
 public:
  GridMode Mode() const { return mode_; }
  const std::vector<GuideLine>& Lines() const { return lines_; }
  // Reads the mode (clamped to 0..3) and, in the guide modes, the guide lines when they suit it.
  void Load(const settings::Profile& profile);
  // Sets and stores the mode; switching to manual drops a divided-grid list.
  void SetMode(GridMode mode, const settings::Profile* profile);
  void SetLines(std::vector<GuideLine> lines) { lines_ = std::move(lines); }
  // Writes the guide lines; an empty list removes the stored value.
  void SaveLines(const settings::Profile& profile) const;
  std::vector<GuideLine>& MutableLines() { return lines_; }
  // Removes every guide line and clears the stored value.
  void RemoveAll(const settings::Profile* profile);
  bool HasDividedList() const { return !lines_.empty() && (lines_.front().flags & GuideLine::kDivided) != 0; }

 private:
  GridMode mode_ = GridMode::None;
  std::vector<GuideLine> lines_;
};

struct GridPreset {
  std::wstring name;
  std::vector<GuideLine> lines;
};

// A preset name as entered: trimmed of white space at both ends, cut to 255 characters
// when it has 256 or more.
std::wstring TrimPresetName(std::wstring name);

// The program's grid presets, kept in the per-user ".grid" file. The view's Save adds
// while fewer than 20 exist (names unique, exact and case-sensitive); an imported file may
// bring more, of which the preset menu offers the first 20.
class GridPresets {
 public:
  static constexpr std::size_t kMaxPresets = 20;
  enum class AddResult { Added, DuplicateName, Full, EmptyName };

  // Trims the name, cuts it to 255 characters and appends the preset.
  AddResult Add(std::wstring name, const std::vector<GuideLine>& lines);
  bool CanAdd(GridMode mode, const std::vector<GuideLine>& lines) const;
  const GridPreset* At(std::size_t index) const { return index < presets_.size() ? &presets_[index] : nullptr; }
  std::size_t Size() const { return presets_.size(); }

  const std::vector<GridPreset>& All() const { return presets_; }
  void Replace(std::vector<GridPreset> presets) { presets_ = std::move(presets); }

  // The file Save writes; empty (no per-user folder) makes Save do nothing.
  void SetFile(std::filesystem::path file) { file_ = std::move(file); }
  const std::filesystem::path& File() const { return file_; }
  // Reads the file (current or older layout); a missing or damaged file leaves no presets.
  void Load();
  // Writes every preset to the file; false when that failed.
  bool Save() const;

 private:
  std::vector<GridPreset> presets_;
  std::filesystem::path file_;
};

// Applying preset i: its lines and the mode they call for (divided or manual).
GridMode ModeForPreset(const GridPreset& preset);

}  // namespace lumavist::view
