// The model table: 2,048 model records. The built-in records (accessories, then the
// USB cameras) are registered while the library loads, before its entry point runs;
// the GigE, GenTL and PCIe back ends add a record at run time for each camera model
// name that no record carries yet. Records are never changed after they are published
// (apart from the one-time USB block-size scaling at load and the binding of factories)
// and never freed, so every thread reads them without a lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "models/camera_model.h"

namespace vondra {

inline constexpr std::size_t kModelTableSize = 2048;

class CameraModelTable {
 public:
  // Constant: the process's table is made at compile time, in zero storage (ModelTable()).
  constexpr CameraModelTable() = default;
  ~CameraModelTable();
  CameraModelTable(const CameraModelTable&) = delete;
  CameraModelTable& operator=(const CameraModelTable&) = delete;

  // Takes the first free record, copies `model` into it (name, class code, resolution
  // and exposure tables are copied into storage the record owns), completes it with
  // CompleteModel and publishes it. Null when the table is full or the model has no
  // display name (a record without one counts as free).
  const CameraModel* Register(const CameraModel& model, ModelFamily family);

  // The back ends' path: the record whose class code equals `model.classCode` when one
  // exists; else a new record as by Register, completed with `highBitDepth`, without
  // factory. Null when the table is full, or the model lacks a name or class code, or
  // cannot be completed soundly. Safe against concurrent callers and readers.
  const CameraModel* AddRuntimeModel(const CameraModel& model, bool highBitDepth);

  // Number of records in use.
  std::size_t Count() const;
  // Record i, null when it is free.
  const CameraModel* At(std::size_t index) const;
  // The pointers to the records in use, in table order, followed by null. The array has
  // one entry more than the table, so it stays null-terminated when the table is full.
  const CameraModel* const* All() const { return pointers_.data(); }

  // First record (in table order) whose product ids hold `productId`; null for none
  // and for product id 0, which marks unused id slots.
  const CameraModel* FindByProductId(std::uint16_t productId) const;
  // First record whose class code equals `classCode`; null for none.
  const CameraModel* FindByClassCode(std::string_view classCode) const;

  // The record that holds `model`, null when `model` is not one of this table's.
  const CameraModelRecord* RecordOf(const CameraModel* model) const;
  // The factory of the record of `model`; null while its family has not bound one.
  ModelFactory FactoryOf(const CameraModel* model) const;
  // Sets the factory of every record of the family, and of every record registered in the
  // family later. The device classes bind theirs at load; returns the number of records bound.
  std::size_t BindFactory(ModelFamily family, ModelFactory factory);
  // Sets the factory of the one record that holds `model` (a record whose device class
  // differs from its family's). False when `model` is not one of this table's. A later
  // BindFactory of the family replaces it.
  bool BindRecordFactory(const CameraModel* model, ModelFactory factory);

  // The configuration's UsbBlockSize: every USB record with a class code gets its block
  // size x percent / 100, rounded up to 1,024 bytes (USB 3.0 records) or 512; a result
  // below one unit keeps the old size. 100 and values outside 10 to 1000 change
  // nothing. Applying it twice scales twice. Returns the number of records changed.
  std::size_t ScaleUsbBlockSizes(std::uint32_t percent);

 private:
  // Text and tables a record points at. Each record owns copies, so a record stays valid
  // whatever happens to the data it was built from (a back end's camera description
  // lives only as long as its camera).
  struct OwnedFields {
    std::u16string name;
    std::string classCode;
    std::array<ResolutionEntry, kMaxResolutions> resolutions{};
    std::vector<ExposureRange> exposures;
  };

  const CameraModel* Insert(const CameraModel& model, ModelFamily family, bool highBitDepth);
  CameraModel* Published(std::size_t index) const;

  std::array<CameraModelRecord, kModelTableSize> records_{};
  std::array<const CameraModel*, kModelTableSize + 1> pointers_{};
  std::array<std::unique_ptr<OwnedFields>, kModelTableSize> owned_;
  std::array<ModelFactory, kModelFamilyCount> familyFactories_{};  // guarded by writeMutex_
  std::size_t used_ = 0;      // guarded by writeMutex_
  std::mutex writeMutex_;     // writers only; readers go through the published pointers
};

// The process's table, filled with the built-in records on first use. A load-time
// initialiser makes that first use happen before the library entry runs. Made beside
// the built-in records (model_records.cpp).
CameraModelTable& ModelTable();

// The table side of the configuration's UsbBlockSize key, over the process's table
// (see CameraModelTable::ScaleUsbBlockSizes). The caller logs.
std::size_t ScaleModelUsbBlockSizes(std::uint32_t percent);

}  // namespace vondra
