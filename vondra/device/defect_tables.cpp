/*
 * Turns the defective-pixel block read from a device into one table per slot and hands the tables
 * out as shared, read-only snapshots. PlbInitDefect fetches the bytes, OnReadDefect checks the
 * block header and picks up the serial number behind it, OnReadDefectV2 decompresses the body with
 * bzip2, and ParseDefectV2 decodes the tables one after another while FitEntry drops unusable
 * entries. DefectTableFor then picks the slot for a resolution and may answer a copy shifted by
 * offsets the device reports, made on first demand. The mutex guards the slots, not the entries: a
 * published table is not changed again, so a caller may keep using it after Clear().
 */
#include "device/defect_tables.h"

#include <bzlib.h>

#include <algorithm>
#include <new>

#include "base/log.h"
#include "device/cam.h"
#include "device/serial_number.h"
#include "models/camera_model.h"

namespace vondra {

namespace {

// Exclusive: a count of exactly 0x100000 is refused, whereas a count equal to kDefectMaxCount
// still passes in the other sections.
constexpr std::uint32_t kThirdSectionLimit = 0x100000;
constexpr int kSegmentRow = 6;     // x, y: first and last column; parameter: the row
constexpr int kSegmentColumn = 7;  // x, y: first and last row; parameter: the column

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
// otherwise run into the sign bit of int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads forward through `n` bytes; every read is checked first.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::uint32_t n) : data_(data), n_(n) {}
  // `at_` stays at or below `n_` as long as Take follows a successful Has, so the subtraction
  // cannot wrap. The argument is 64-bit so that products such as 13 * m arrive unwrapped.
  bool Has(std::uint64_t bytes) const { return bytes <= n_ - at_; }
  // Does no check of its own; one Has may cover several calls.
  const std::uint8_t* Take(std::uint32_t bytes) {
    const std::uint8_t* p = data_ + at_;
    at_ += bytes;
    return p;
  }
  std::uint32_t Used() const { return at_; }

 private:
  const std::uint8_t* data_;
  std::uint32_t n_;
  std::uint32_t at_ = 0;
};

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::max(lo, std::min(v, hi)); }

// Checks an entry read at (x, y) against the frame, as the pipeline will use it, and
// narrows it to the stored form. False: the entry is dropped.
bool FitEntry(DefectEntry& e, std::int32_t x, std::int32_t y, int kind, DefectBounds b) {
  // The kind is stored in eight bits, so a larger one would turn into a different kind. The 7-byte
  // records add 6 to a byte and can reach 261.
  if (kind > 0xFF || b.width <= 0 || b.height <= 0) return false;
  auto inside = [&](std::int32_t px, std::int32_t py) { return px >= 0 && py >= 0 && px < b.width && py < b.height; };
  if (kind == kSegmentRow || kind == kSegmentColumn) {
    // For segments, dx[0] and dx[1] are not neighbour offsets but the low and high byte of the row
    // or column. They go through uint8_t so that a low byte of 0x80 or more is not sign-extended:
    // 0x2C and 0x01 give 300.
    const auto across = static_cast<std::int16_t>(static_cast<std::uint8_t>(e.dx[0]) |
                                                  (static_cast<std::uint8_t>(e.dx[1]) << 8));
    const std::int32_t along = kind == kSegmentRow ? b.width : b.height;
    const std::int32_t other = kind == kSegmentRow ? b.height : b.width;
    x = Clamp(x, 0, along - 1);
    y = Clamp(y, 0, along - 1);
    // Clamping first also weeds out segments wholly outside: with a width of 100, columns 150 to
    // 200 both become 99 and the entry is dropped. Reversed and single-pixel segments go the same
    // way.
    if (x >= y || across < 0 || across >= other) return false;
  } else {
    if (!inside(x, y)) return false;
    if (kind >= 1 && kind <= 4) {
      // Keep the listed neighbours inside the frame, in order; none left: nothing to use.
      int kept = 0;
      // Compacts in place, which works because `kept` never passes `k`. With three neighbours and
      // the second outside, the third moves to position 1, positions 2 and 3 become zero and the
      // kind becomes 2.
      for (int k = 0; k < kind; ++k) {
        if (!inside(x + e.dx[k], y + e.dy[k])) continue;
        e.dx[kept] = e.dx[k];
        e.dy[kept] = e.dy[k];
        ++kept;
      }
      for (int k = kept; k < 4; ++k) e.dx[k] = e.dy[k] = 0;
      if (kept == 0) return false;
      kind = kept;
    }
  }
  // The narrowing loses nothing: BoundsOf caps a side at 0x8000, so the largest coordinate that
  // gets here is 32767.
  e.x = static_cast<std::int16_t>(x);
  e.y = static_cast<std::int16_t>(y);
  e.kind = static_cast<std::uint8_t>(kind);
  return true;
}

}  // namespace

// The view borrows the entries, so the LoadedDefectTable must outlive it and its vector must not
// change meanwhile.
DefectTable LoadedDefectTable::View() const {
  DefectTable t;
  t.idx = index;
  t.res = tag;
  t.count = static_cast<std::int32_t>(entries.size());
  t.raw = copy ? 1 : 0;
  t.entries = entries.data();
  return t;
}

// Returns the number of bytes consumed, which the caller uses to find the next table, or -1 for
// malformed data. Dropped entries are not an error, but after -1 the table may already hold some
// entries and must be thrown away.
std::int32_t ParseDefectV2(LoadedDefectTable& table, const std::uint8_t* data, std::uint32_t n, char version,
                           DefectBounds bounds) {
  const char* const name = "ParseDefectV2";
  if (!data && n) return -1;
  Cursor in(data, n);
  std::uint32_t dropped = 0;
  auto add = [&](DefectEntry e, std::int32_t x, std::int32_t y, int kind) {
    if (FitEntry(e, x, y, kind, bounds))
      table.entries.push_back(e);
    else
      ++dropped;
  };

  // First section: grouped single pixels.
  if (!in.Has(4)) return -1;
  // This is the total of pixels over all groups, not the number of groups.
  const auto count = static_cast<std::int32_t>(Le32(in.Take(4)));
  if (count < 0 || static_cast<std::uint32_t>(count) > kDefectMaxCount) {
    VONDRA_LOG_DEBUG("%s: bad defect, %d", name, count);
    return -1;
  }
  // Every entry takes two bytes of the section, so this never reserves for phantom entries.
  table.entries.reserve(std::min<std::uint32_t>(static_cast<std::uint32_t>(count), n / 2));
  std::uint32_t filled = 0;
  // Each group is a 4-byte header (coarse x, coarse y, 16-bit size) followed by all fine y bytes
  // and then all fine x bytes. An empty group adds nothing to `filled` but still uses up four
  // bytes, so the loop ends with the data at the latest.
  while (filled < static_cast<std::uint32_t>(count)) {
    if (!in.Has(4)) return -1;
    const std::uint8_t* h = in.Take(4);
    const std::uint32_t group = Le16(h + 2);
    if (filled + group > static_cast<std::uint32_t>(count)) {
      VONDRA_LOG_DEBUG("%s: bad defect, overflow", name);
      return -1;
    }
    if (!in.Has(2ull * group)) return -1;
    const std::uint8_t* yLow = in.Take(group);
    const std::uint8_t* xLow = in.Take(group);
    // The coarse step is 255, not 256: a coarse x of 2 with a fine x of 10 is column 520.
    for (std::uint32_t k = 0; k < group; ++k) add(DefectEntry{}, h[0] * 255 + xLow[k], h[1] * 255 + yLow[k], 0);
    filled += group;
  }

  if (version == '3' || version == '4') {
    if (!in.Has(4)) return -1;
    const std::uint32_t m = Le32(in.Take(4));
    if (m > kDefectMaxCount) {
      VONDRA_LOG_DEBUG("%s: bad defect, v3size = %u", name, m);
      return -1;
    }
    // Covers the whole section at once, so the Take calls in the loop need no check.
    if (!in.Has(13ull * m)) return -1;
    for (std::uint32_t k = 0; k < m; ++k) {
      // Record layout: x and y as unsigned 16-bit values, four signed x offsets, four signed y
      // offsets, then the kind.
      const std::uint8_t* p = in.Take(13);
      DefectEntry e;
      for (int j = 0; j < 4; ++j) {
        e.dx[j] = static_cast<std::int8_t>(p[4 + j]);
        e.dy[j] = static_cast<std::int8_t>(p[8 + j]);
      }
      add(e, Le16(p), Le16(p + 2), p[12]);
    }
  }
  if (version == '4') {
    if (!in.Has(4)) return -1;
    const std::uint32_t k4 = Le32(in.Take(4));
    if (k4 >= kThirdSectionLimit) {
      VONDRA_LOG_DEBUG("%s: bad defect, v4size = %u", name, k4);
      return -1;
    }
    if (!in.Has(7ull * k4)) return -1;
    for (std::uint32_t k = 0; k < k4; ++k) {
      const std::uint8_t* p = in.Take(7);
      DefectEntry e;
      e.dx[0] = static_cast<std::int8_t>(p[0]);
      e.dx[1] = static_cast<std::int8_t>(p[1]);
      // The last byte counts from the row segment: 0 becomes kSegmentRow and 1 kSegmentColumn. The
      // ends are read as signed, so a segment from -5 to 40 is clamped to 0 to 40 instead of being
      // taken as starting far outside.
      add(e, static_cast<std::int16_t>(Le16(p + 2)), static_cast<std::int16_t>(Le16(p + 4)), p[6] + 6);
    }
  }
  if (dropped) VONDRA_LOG_DEBUG("%s: dropped %u outside %d x %d", name, dropped, bounds.width, bounds.height);
  return static_cast<std::int32_t>(in.Used());
}

// ---------------------------------------------------------------- tables

DefectTables::DefectTables(const CameraModel* model) : model_(model) {}

// Empties the shifted copies along with the loaded tables and resets the tries, so that the next
// load gets copies made from its own tables.
void DefectTables::Clear() {
  std::lock_guard lock(mutex_);
  tables_.fill(nullptr);
  copyTried_.fill(false);
  loaded_ = false;
}

bool DefectTables::Loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

// Slots from kDefectSlots on hold the shifted copies; an index past the array answers null.
std::shared_ptr<const LoadedDefectTable> DefectTables::Table(std::size_t slot) const {
  std::lock_guard lock(mutex_);
  return slot < tables_.size() ? tables_[slot] : nullptr;
}

std::vector<std::int32_t> DefectTables::Counts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::int32_t> counts;
  // Without a model the list is empty; a slot that has no table counts as 0.
  const std::uint32_t n = model_ ? std::min<std::uint32_t>(model_->resolutionCount, kDefectSlots) : 0;
  for (std::uint32_t i = 0; i < n; ++i)
    counts.push_back(tables_[i] ? static_cast<std::int32_t>(tables_[i]->entries.size()) : 0);
  return counts;
}

// For bin/skip models slots 0, 1, 2, 3, 4 belong to resolutions 0, 1, 1, 2, 2. This must stay the
// inverse of the slot choice in DefectTableFor, or entries are checked against the wrong frame
// size.
std::uint32_t DefectTables::ResolutionOfSlot(std::size_t slot) const {
  // Bin/skip models keep two tables (bin, then skip) for every resolution after the first.
  if (model_ && (model_->flags & model_flag::kBinSkip) && slot > 0)
    return static_cast<std::uint32_t>(((slot - 1) >> 1) + 1);
  return static_cast<std::uint32_t>(slot);
}

DefectBounds DefectTables::BoundsOf(std::uint32_t resolution) const {
  if (!model_ || resolution >= model_->previewCount || resolution >= kMaxResolutions) return {};
  const Resolution& r = model_->resolutions[resolution];
  // A side too long for a 16-bit coordinate cannot be addressed by the entries anyway.
  return {static_cast<std::int32_t>(std::min<std::uint32_t>(r.width, 0x8000)),
          static_cast<std::int32_t>(std::min<std::uint32_t>(r.height, 0x8000))};
}

bool DefectTables::OnReadDefect(const std::uint8_t* block, std::uint32_t eepromLength, SerialNumber* serial) {
  VONDRA_LOG_DEBUG("%s: eepromlength = %u", "PlbOnReadDefect", eepromLength);
  // Clearing comes before any check, so a refused block leaves no tables from an earlier load.
  Clear();
  if (!block || eepromLength < kDefectBlockHeader) return false;
  const std::uint32_t l = Le32(block);
  // The block must lie inside what was read, whatever its length field says.
  if (l < kDefectBlockHeader || block[4] != '2' || l > eepromLength) return false;
  const bool usb = model_ && (model_->flags & model_flag::kTransport) == 0;
  // The serial record starts right behind the block. It is taken before the tables are decoded and
  // is kept even when they turn out to be bad. The sum is 64-bit so that a huge length cannot
  // wrap.
  if (usb && serial && std::uint64_t{eepromLength} >= std::uint64_t{l} + kSerialRecordBytes) {
    const char* text = reinterpret_cast<const char*>(block + l);
    const std::int32_t n = ValidateSN(text, kSerialRecordBytes);
    if (n > 0) {
      std::copy_n(text, n, serial->text);
      serial->text[n] = 0;
      serial->length = n;
      VONDRA_LOG_DEBUG("%s: sn = %s", "PlbOnReadDefect", serial->text);
    }
  }
  if (!OnReadDefectV2(block + 4, l, eepromLength)) {
    Clear();
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Set only once the tables are in place, because PlbInitDefect skips the device read as soon
    // as it sees this flag.
    loaded_ = true;
  }
  if ((TraceWord() & kTraceDefect) && (TraceWord() & kTraceVerbose)) LogTables();
  return true;
}

bool DefectTables::OnReadDefectV2(const std::uint8_t* body, std::uint32_t blockLength, std::uint32_t eepromLength) {
  const char* const name = "PlbOnReadDefectV2";
  VONDRA_LOG_DEBUG("%s: bytelength = %u, eepromlength = %u", name, blockLength, eepromLength);
  if (!body || blockLength < kDefectBlockHeader) return false;
  // `body` starts at the version character, four bytes into the block, while `blockLength` counts
  // from the start of the block. That is why the stream offset below subtracts 4 and the stream
  // length does not.
  const std::uint32_t orgLength = Le32(body + 1);
  // Bounds the allocation before trusting the stored size: 8,192 bytes read allow at most 262,144
  // bytes of plain data.
  if (std::uint64_t{orgLength} > 32ull * eepromLength) {
    VONDRA_LOG_DEBUG("%s: bad, orglength = %u, eepromlength = %u", name, orgLength, eepromLength);
    return false;
  }
  std::vector<std::uint8_t> plain;
  try {
    plain.resize(orgLength);
  } catch (const std::bad_alloc&) {
    VONDRA_LOG_ERROR("%s: no memory, orglength = %u", name, orgLength);
    return false;
  }
  unsigned int produced = orgLength;
  const std::uint8_t* stream = body + (kDefectBlockHeader - 4);
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(plain.data()), &produced,
                                 const_cast<char*>(reinterpret_cast<const char*>(stream)),
                                 blockLength - kDefectBlockHeader, 0, 0) != BZ_OK) {
    VONDRA_LOG_DEBUG("%s: decompress failed", name);
    return false;
  }
  // Too much output already fails in the bzip2 call; this catches a stream that ends short of the
  // stated size.
  if (produced != orgLength) {
    VONDRA_LOG_DEBUG("%s: bad, bzlength = %u, orglength = %u", name, produced, orgLength);
    return false;
  }
  if (plain.empty()) return true;
  const char version = static_cast<char>(plain[0]);
  // The plain data carries its own version, separate from the '2' in the block header; it decides
  // which sections ParseDefectV2 expects.
  if (version < '2' || version > '4') {
    VONDRA_LOG_DEBUG("%s: bad ver, %c", name, version);
    return false;
  }
  if (plain.size() < 3) return true;
  const std::uint16_t count = Le16(plain.data() + 1);
  const std::uint32_t expected = model_ ? model_->resolutionCount : 0;
  if (count != expected || count > kDefectSlots) {
    VONDRA_LOG_DEBUG("%s: bad number, %hu, %u", name, count, expected);
    return false;
  }
  // Tables are collected here first, so a failure in a later one leaves the member slots
  // untouched.
  std::array<std::shared_ptr<const LoadedDefectTable>, kDefectSlots> parsed{};
  // Skips the version byte and the 16-bit table count.
  std::uint32_t offset = 3;
  std::int32_t consumed = 0;
  const bool binSkip = model_ && (model_->flags & model_flag::kBinSkip);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto table = std::make_shared<LoadedDefectTable>();
    table->index = static_cast<std::uint16_t>(i);
    table->tag = static_cast<std::uint16_t>(binSkip ? (i == 0 ? 0 : (i - 1) >> 1) : i);
    consumed = ParseDefectV2(*table, plain.data() + offset, orgLength - offset, version,
                             BoundsOf(ResolutionOfSlot(i)));
    if (consumed < 0) return false;
    offset += static_cast<std::uint32_t>(consumed);
    parsed[i] = std::move(table);
  }
  {
    std::lock_guard lock(mutex_);
    std::copy(parsed.begin(), parsed.end(), tables_.begin());
  }
  VONDRA_LOG_DEBUG("%s: ok, ret = %d, orglength = %u", name, consumed, orgLength);
  return true;
}

void DefectTables::LogTables() const {
  const bool binSkip = model_ && (model_->flags & model_flag::kBinSkip);
  for (std::size_t i = 0; i < kDefectSlots; ++i) {
    // Takes a snapshot per slot, so the mutex is not held while the entries are printed.
    const auto table = Table(i);
    if (!table || table->entries.empty()) continue;
    const auto count = static_cast<int>(table->entries.size());
    if (binSkip && i > 0) {
      const DefectBounds b = BoundsOf(ResolutionOfSlot(i));
      LogPrintf("%s: defect, %d, %u x %u, %s", "PlbOnReadDefect", count, static_cast<unsigned>(b.width),
                static_cast<unsigned>(b.height), "Bin");
    } else {
      const DefectBounds b = BoundsOf(static_cast<std::uint32_t>(i));
      LogPrintf("%s: defect, %d, %u x %u", "PlbOnReadDefect", count, static_cast<unsigned>(b.width),
                static_cast<unsigned>(b.height));
    }
    for (const DefectEntry& e : table->entries) LogPrintf("%s: xy = %hd, %hd", "PlbOnReadDefect", e.x, e.y);
  }
}

// ---------------------------------------------------------------- lookup and offsets

std::shared_ptr<const LoadedDefectTable> DefectTables::DefectTableFor(std::uint8_t resolution, bool ispInUse,
                                                                      bool hasDefectOffsets,
                                                                      std::uint32_t binSkipMode, Cam& device) {
  // On bin/skip models resolution 3 uses slot 5 when `binSkipMode` is 0 and slot 6 otherwise;
  // resolution 0 has the single slot 0.
  std::uint32_t slot = resolution;
  if (model_ && (model_->flags & model_flag::kBinSkip) && resolution > 0)
    slot = binSkipMode ? 2u * resolution : 2u * resolution - 1;
  if (slot >= kDefectSlots) return nullptr;
  // When no shifted copy can be had, the lookup falls through to the unshifted table.
  if (hasDefectOffsets && !ispInUse)
    if (auto copy = AdjustDefectTable(resolution, slot, device)) return copy;
  return Table(slot);
}

std::shared_ptr<const LoadedDefectTable> DefectTables::AdjustDefectTable(std::uint8_t resolution, std::uint32_t slot,
                                                                         Cam& device) {
  if (slot >= kDefectSlots || !model_) return nullptr;
  std::shared_ptr<const LoadedDefectTable> source;
  {
    std::lock_guard lock(mutex_);
    if (tables_[kDefectSlots + slot]) return tables_[kDefectSlots + slot];
    // One try per slot until the tables are cleared: the device is not asked every frame.
    if (copyTried_[slot]) return nullptr;
    // Marked before the lock is let go, so the device is asked outside the lock and by one thread
    // only. Another caller arriving meanwhile gets null here and uses the unshifted table for that
    // frame.
    copyTried_[slot] = true;
    source = tables_[slot];
  }
  if (!source) return nullptr;
  const std::vector<std::uint16_t> values = device.GetVoltageBiasList();
  const std::size_t n = values.size();
  // The values are x, y pairs, and the list length tells how they are assigned: one pair for
  // everything, one per slot, or one per preview resolution. With a resolutionCount of 5 and a
  // previewCount of 3, ten values are indexed by slot and six by resolution. Another length means
  // no shift.
  std::size_t pair = n;  // none
  if (n == 2)
    pair = 0;
  else if (n == 2ull * model_->resolutionCount)
    pair = slot;
  else if (n == 2ull * model_->previewCount && resolution < model_->previewCount)
    pair = resolution;
  if (pair == n || 2 * pair + 1 >= n) return nullptr;
  // The unsigned values carry signed offsets: 0xFFFE is a shift of -2.
  const auto dx = static_cast<std::int16_t>(values[2 * pair]);
  const auto dy = static_cast<std::int16_t>(values[2 * pair + 1]);
  if (dx == 0 && dy == 0) return nullptr;
  const DefectBounds b = BoundsOf(resolution);
  if (b.width <= 0 || b.height <= 0) return nullptr;
  auto copy = std::make_shared<LoadedDefectTable>(*source);
  copy->copy = true;
  for (DefectEntry& e : copy->entries) {
    // The sum is formed in int, so it cannot overflow before clamping. A pixel at x = 2 shifted by
    // -5 ends up at column 0 rather than being dropped.
    e.x = static_cast<std::int16_t>(Clamp(e.x + dx, 0, b.width - 1));
    e.y = static_cast<std::int16_t>(Clamp(e.y + dy, 0, b.height - 1));
  }
  // Comparing the table pointer also catches a clear followed by a new load and a new try.
  // `source` keeps the old table alive, so its address cannot have been reused.
  std::lock_guard lock(mutex_);
  // A Clear() while the copy was made leaves it out: the source is gone.
  if (!copyTried_[slot] || tables_[slot] != source) return nullptr;
  tables_[kDefectSlots + slot] = copy;
  return copy;
}

// ---------------------------------------------------------------- loading

HRESULT PlbInitDefect(Cam& device, DefectTables& tables, SerialNumber& serial,
                      const std::function<void(const std::uint8_t*, std::uint32_t)>& onDefectData) {
  // With tables already loaded, neither the device nor the callback is involved.
  if (tables.Loaded()) return S_FALSE;
  std::vector<std::uint8_t> buffer;
  const std::uint32_t length = device.ReadDefectTable(buffer);
  VONDRA_LOG_DEBUG("%s: %u", "PlbInitDefect", length);
  if (length != 0 && length == buffer.size()) tables.OnReadDefect(buffer.data(), length, &serial);
  // The callback gets the raw bytes even when they could not be parsed. They live in a local
  // buffer, so it must copy whatever it wants to keep.
  if (onDefectData) onDefectData(buffer.data(), static_cast<std::uint32_t>(std::min<std::size_t>(length, buffer.size())));
  return tables.Loaded() ? S_OK : E_FAIL;
}

}  // namespace vondra
