// The static defect tables a camera keeps behind its data port, and the serial number
// that follows them. The block (all numbers little-endian):
//
//   offset 0  4 bytes  total length L of the block, at least 9
//   offset 4  1 byte   container version '2'
//   offset 5  4 bytes  length of the decompressed body
//   offset 9  L - 9    one bzip2 stream: the body
//   offset L  32 bytes the serial-number record (read only when present)
//
// Body: the inner version '2', '3' or '4', a 16-bit table count equal to the model's
// number of defect tables, then one section per table:
//
//   4 bytes N (at most 0xFFFFF), then groups until N entries are filled: x-high, y-high,
//     a 16-bit group size n, n bytes of y-low, n bytes of x-low; y = y-high * 255 + y-low
//     and x = x-high * 255 + x-low (255, not 256: that is how the tables are made)
//   versions '3', '4': 4 bytes M (at most 0xFFFFF), M entries of 13 bytes: x, y (16 bits
//     each), dx[4], dy[4], kind
//   version '4': 4 bytes K (below 0x100000), K entries of 7 bytes: a 16-bit parameter
//     (kept in dx[0], dx[1]), x, y (16-bit signed each), kind byte; the kind is byte + 6
//
// Every coordinate comes from the device: each table's entries are checked against the
// frame of their resolution while they are read, before the pipeline ever uses one to
// address a pixel. Entries that lie outside are dropped; segment ends are clamped into
// the frame; listed neighbours outside the frame are dropped from their entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "models/defect_table.h"
#include "platform/wintypes.h"

namespace vondra {

class Cam;
struct CameraModel;

// Tables read from the device; as many offset copies follow them.
inline constexpr std::size_t kDefectSlots = 32;
inline constexpr std::uint32_t kDefectMaxCount = 0xFFFFF;
inline constexpr std::uint32_t kDefectBlockMax = 0x400000;
inline constexpr std::uint32_t kDefectBlockHeader = 9;
inline constexpr std::uint32_t kSerialRecordBytes = 32;

struct LoadedDefectTable {
  std::uint16_t index = 0;
  std::uint16_t tag = 0;  // the resolution tag, for the log
  bool copy = false;      // an offset copy
  std::vector<DefectEntry> entries;
  // The view the pipeline reads; valid while this table lives.
  DefectTable View() const;
};

struct DefectBounds {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct SerialNumber {
  char text[kSerialRecordBytes] = {};
  std::int32_t length = 0;  // 0: none
};

// Reads one table section of `n` bytes in the body of `version` ('2' to '4') into
// `table`, keeping only entries inside `bounds`. The bytes consumed, or -1 when the
// section is malformed or runs past `n`.
std::int32_t ParseDefectV2(LoadedDefectTable& table, const std::uint8_t* data, std::uint32_t n, char version,
                           DefectBounds bounds);

// The tables of one camera. Thread-safe: the grab thread takes tables while a caller
// may clear or reload them; a table handed out stays valid until its last user drops it.
class DefectTables {
 public:
  explicit DefectTables(const CameraModel* model);

  // Drops every table and offset copy and clears the loaded flag. The pipeline's
  // prepared lists are its owner's to clear (PL_DefectClear).
  void Clear();
  bool Loaded() const;

  // A whole block as read from the device (`eepromLength` bytes). Any format error
  // leaves no table at all. On USB models a valid serial-number record behind the block
  // goes to `serial`.
  bool OnReadDefect(const std::uint8_t* block, std::uint32_t eepromLength, SerialNumber* serial);
  // The part of the block from its container version on; `blockLength` is L.
  bool OnReadDefectV2(const std::uint8_t* body, std::uint32_t blockLength, std::uint32_t eepromLength);

  // The table for a frame of `resolution`: the offset copy when the model has defect
  // offsets and the device's processor is not in use, else the table itself; null when
  // there is none.
  std::shared_ptr<const LoadedDefectTable> DefectTableFor(std::uint8_t resolution, bool ispInUse,
                                                          bool hasDefectOffsets, std::uint32_t binSkipMode, Cam& device);
  // Builds (once) the offset copy of the table used for `resolution` in `slot`.
  std::shared_ptr<const LoadedDefectTable> AdjustDefectTable(std::uint8_t resolution, std::uint32_t slot, Cam& device);

  std::shared_ptr<const LoadedDefectTable> Table(std::size_t slot) const;
  // The entry count of each of the model's tables, in order (0 for a missing one).
  std::vector<std::int32_t> Counts() const;

  // The resolution whose frame the table in `slot` describes.
  std::uint32_t ResolutionOfSlot(std::size_t slot) const;
  DefectBounds BoundsOf(std::uint32_t resolution) const;

 private:
  void LogTables() const;

  const CameraModel* model_;
  mutable std::mutex mutex_;
  std::array<std::shared_ptr<const LoadedDefectTable>, 2 * kDefectSlots> tables_{};
  std::array<bool, kDefectSlots> copyTried_{};
  bool loaded_ = false;
};

// Loads the tables once: S_FALSE when they are already loaded, S_OK when they loaded,
// E_FAIL when the device has none or they do not parse. `onDefectData` (may be empty)
// receives whatever was read, as the device classes' hook does.
HRESULT PlbInitDefect(Cam& device, DefectTables& tables, SerialNumber& serial,
                      const std::function<void(const std::uint8_t*, std::uint32_t)>& onDefectData);

}  // namespace vondra
