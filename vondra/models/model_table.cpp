/*
 * Stores model descriptions in a fixed array that fills from the front and can be read while it
 * grows. Registration, from the built-in records or from a back end, goes through Insert under
 * writeMutex_: it copies the description, has CompleteModel derive the rest and then publishes a
 * pointer to the record. Lookups take no lock and reach a record only through its published
 * pointer. Factories are bound separately, before or after the records of their family are added,
 * and are exchanged through atomic references.
 */
#include "models/model_table.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "models/model_completion.h"

namespace vondra {

namespace mf = model_flag;

CameraModelTable::~CameraModelTable() = default;

CameraModel* CameraModelTable::Published(std::size_t index) const {
  // Published pointers are set once, with release order, after the record is complete.
  auto& slot = const_cast<const CameraModel*&>(pointers_[index]);
  return const_cast<CameraModel*>(std::atomic_ref<const CameraModel*>(slot).load(std::memory_order_acquire));
}

// The caller holds writeMutex_. A refusal leaves used_ unchanged, so the next call takes the same
// index and the table stays without gaps, which the lookups rely on when they stop at the first
// null pointer.
const CameraModel* CameraModelTable::Insert(const CameraModel& model, ModelFamily family, bool highBitDepth) {
  if (model.name == nullptr || model.name[0] == u'\0') return nullptr;
  if (used_ >= kModelTableSize) return nullptr;
  const bool accessory = (model.flags & mf::kAccessory) != 0;
  if (!accessory && model.previewCount > kMaxResolutions) return nullptr;
  if (!accessory && model.previewCount > 0 && model.resolutionTable == nullptr) return nullptr;

  const std::size_t index = used_;
  auto owned = std::make_unique<OwnedFields>();
  owned->name = model.name;
  if (model.classCode != nullptr) owned->classCode = model.classCode;
  // An accessory copies no resolutions or exposure ranges, whatever previewCount says. A camera's
  // exposure table, when given, must hold at least previewCount entries.
  const std::uint32_t n = accessory ? 0 : model.previewCount;
  for (std::uint32_t i = 0; i < n; ++i) owned->resolutions[i] = model.resolutionTable[i];
  if (model.exposureTable != nullptr) owned->exposures.assign(model.exposureTable, model.exposureTable + n);

  CameraModelRecord& record = records_[index];
  record = CameraModelRecord{};
  record.family = family;
  // A record registered after its family bound its factory opens like the family's others.
  const auto familyIndex = static_cast<std::size_t>(family);
  if (family != ModelFamily::None && familyIndex < kModelFamilyCount) record.factory = familyFactories_[familyIndex];
  record.model = model;
  // These pointers lead into the heap object behind owned, not into the caller's data. Moving the
  // unique_ptr into owned_ below leaves that object where it is, so they stay valid.
  record.model.name = owned->name.c_str();
  record.model.classCode = model.classCode != nullptr ? owned->classCode.c_str() : nullptr;
  record.model.resolutionTable = n > 0 ? owned->resolutions.data() : nullptr;
  record.model.exposureTable = owned->exposures.empty() ? nullptr : owned->exposures.data();
  if (!CompleteModel(record.model, highBitDepth)) {
    record = CameraModelRecord{};
    return nullptr;
  }

  owned_[index] = std::move(owned);
  ++used_;
  // Publishing comes last: the release store makes the finished record visible to a reader whose
  // acquire load returns this pointer.
  std::atomic_ref<const CameraModel*>(pointers_[index]).store(&record.model, std::memory_order_release);
  return &record.model;
}

const CameraModel* CameraModelTable::Register(const CameraModel& model, ModelFamily family) {
  std::lock_guard lock(writeMutex_);
  return Insert(model, family, false);
}

const CameraModel* CameraModelTable::AddRuntimeModel(const CameraModel& model, bool highBitDepth) {
  if (model.classCode == nullptr || model.classCode[0] == '\0') return nullptr;
  // FindByClassCode takes no lock, so calling it with writeMutex_ held cannot deadlock. The first
  // description wins; a later caller's fields and highBitDepth are ignored.
  std::lock_guard lock(writeMutex_);
  // Looked up again under the lock: two back ends may meet the same model name at once.
  if (const CameraModel* known = FindByClassCode(model.classCode)) return known;
  return Insert(model, ModelFamily::None, highBitDepth);
}

std::size_t CameraModelTable::Count() const {
  std::size_t n = 0;
  while (n < kModelTableSize && Published(n) != nullptr) ++n;
  return n;
}

const CameraModel* CameraModelTable::At(std::size_t index) const {
  return index < kModelTableSize ? Published(index) : nullptr;
}

const CameraModel* CameraModelTable::FindByProductId(std::uint16_t productId) const {
  if (productId == 0) return nullptr;
  for (std::size_t i = 0; i < kModelTableSize; ++i) {
    const CameraModel* m = Published(i);
    if (m == nullptr) break;  // records are used from the front without gaps
    for (std::uint16_t id : m->productIds) {
      if (id == productId) return m;
    }
  }
  return nullptr;
}

const CameraModel* CameraModelTable::FindByClassCode(std::string_view classCode) const {
  for (std::size_t i = 0; i < kModelTableSize; ++i) {
    const CameraModel* m = Published(i);
    if (m == nullptr) break;
    if (m->classCode != nullptr && classCode == m->classCode) return m;
  }
  return nullptr;
}

const CameraModelRecord* CameraModelTable::RecordOf(const CameraModel* model) const {
  if (model == nullptr) return nullptr;
  // Addresses are compared as integers because model may point outside the array. The model of
  // record 5 lies 5 x sizeof(CameraModelRecord) past that of record 0; an offset that is no whole
  // multiple, lies beyond the end or belongs to an unpublished record gives null.
  const auto first = reinterpret_cast<std::uintptr_t>(&records_[0].model);
  const auto p = reinterpret_cast<std::uintptr_t>(model);
  if (p < first) return nullptr;
  const std::uintptr_t offset = p - first;
  if (offset % sizeof(CameraModelRecord) != 0) return nullptr;
  const std::size_t index = offset / sizeof(CameraModelRecord);
  if (index >= kModelTableSize || Published(index) != model) return nullptr;
  return &records_[index];
}

ModelFactory CameraModelTable::FactoryOf(const CameraModel* model) const {
  const CameraModelRecord* record = RecordOf(model);
  if (record == nullptr) return nullptr;
  auto& slot = const_cast<ModelFactory&>(record->factory);
  return std::atomic_ref<ModelFactory>(slot).load(std::memory_order_acquire);
}

std::size_t CameraModelTable::BindFactory(ModelFamily family, ModelFactory factory) {
  if (family == ModelFamily::None) return 0;
  std::lock_guard lock(writeMutex_);
  const auto familyIndex = static_cast<std::size_t>(family);
  // Kept for records inserted later. As Insert runs under the same mutex, a record is either
  // reached by the loop below or picks the factory up from here.
  if (familyIndex < kModelFamilyCount) familyFactories_[familyIndex] = factory;
  std::size_t bound = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    if (records_[i].family != family) continue;
    std::atomic_ref<ModelFactory>(records_[i].factory).store(factory, std::memory_order_release);
    ++bound;
  }
  return bound;
}

bool CameraModelTable::BindRecordFactory(const CameraModel* model, ModelFactory factory) {
  const CameraModelRecord* record = RecordOf(model);
  if (record == nullptr) return false;
  std::lock_guard lock(writeMutex_);
  auto& slot = const_cast<ModelFactory&>(record->factory);
  std::atomic_ref<ModelFactory>(slot).store(factory, std::memory_order_release);
  return true;
}

std::size_t CameraModelTable::ScaleUsbBlockSizes(std::uint32_t percent) {
  if (percent == 100 || percent < 10 || percent > 1000) return 0;
  std::lock_guard lock(writeMutex_);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    CameraModel& m = records_[i].model;
    if (m.classCode == nullptr || (m.flags & mf::kTransport) != 0) continue;
    const std::uint64_t unit = (m.flags & mf::kUsb30) ? 1024 : 512;
    // For example, 0x40000 at 10 percent gives 26214, which a USB 3.0 record rounds up to 26 x
    // 1024 = 26624.
    const std::uint64_t scaled = std::uint64_t{m.usbBlockSize} * percent / 100;
    const std::uint64_t rounded = (scaled + unit - 1) / unit * unit;
    // Only a scaled size of 0 ends up below one unit, as anything larger is rounded up to at least
    // one; a record with block size 0 thus keeps it. A result beyond 32 bits is skipped too.
    if (rounded < unit || rounded > std::numeric_limits<std::uint32_t>::max()) continue;
    if (rounded != m.usbBlockSize) ++changed;
    m.usbBlockSize = static_cast<std::uint32_t>(rounded);
  }
  return changed;
}

}  // namespace vondra
