/*
 * Turns a measurement set, or a copied selection of objects, into one block of bytes and back, for
 * files, streams and the clipboard. Writing works out the exact size first, fills a buffer of that
 * size and fails on any difference, so the size functions and the writers must change together.
 * Reading finds the version by the leading tag and checks size and MD5 before it touches the set,
 * then passes one running offset from layer to layer. Object records that cannot be read may be
 * kept as raw bytes, tied to the object before them, and are written back in that place. Groups
 * refer to their members by stored position, counted over objects and kept records alike.
 */
#include "measure/measurement_blob.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "measure/object_record.h"
#include "platform/atomic_file.h"
#include "platform/guid.h"
#include "platform/md5.h"
#include "platform/regular_file.h"

namespace lumavist::measure {

namespace {

// In the order the reader tests them; the last is written.
constexpr std::string_view kTagTexts[kBlobVersionCount] = {
    "{A5A25390-C89A-4756-A9CE-03A8F42B2E6A}", "{26263E8A-F615-4F65-8768-C7D7DA92E908}",
    "{DC6D964B-6E6C-450C-88B6-A93C52442948}", "{10A469D3-3742-4739-956A-0E2D8A5553BA}",
    "{2EA102E1-6BCF-4FAE-90A7-7208805EADE6}", "{191A6C78-EA07-4FEA-9B79-B63D9B097990}",
    "{DF762651-9B6E-44C8-A79B-86AA8B9070B2}", "{874F227C-B2B4-4B30-8CB6-BCCC35B73436}",
    "{42EF2147-9322-47C3-8CAF-3CE4E2B8A49E}", "{A3601C06-86DA-4057-B0E1-BD6465FC6AB6}",
    "{B5B72D78-EFCB-47EF-906D-0BE7E95194B5}", "{89501F7B-954E-4DB5-8E54-C404083800BA}",
    "{ED884ABD-5B65-4B3F-A5A7-E2CFA0EB8141}", "{0FEF1BE0-1295-41F7-9CC4-3DB19AD301AA}",
    "{B026CA70-2B05-4D06-8952-6571FBA2771C}", "{6153AA44-4835-4A40-9293-8707409E7DC6}",
    "{3C571422-04C9-47A3-BE02-7D70FE79E473}", "{AA633A7D-96C5-4E44-BF47-DFB6FDC28244}",
    "{431030FF-6846-48CE-83DE-C420F6661988}", "{25190959-DD05-4487-AEDC-F025F9B6A48F}",
    "{849FDD05-2A73-4886-BE91-855AA276F57A}", "{6008003E-DA21-4EAF-9DCC-39B7999DF0F1}",
};

// Type, name, label id and id count each have a one-byte length in the record, hence the cut at
// 255.
constexpr std::uint8_t kMaxByteLength = 255;
// Versions 1 and 2 store the layer name in a fixed field of single bytes, later ones in 16-bit
// units.
constexpr std::size_t kLegacyLayerNameBytes = 64;
// Version 1 has this many further bytes after the name; they are skipped.
constexpr std::size_t kVersion1LayerExtra = 212;

// Stops one short of the field, so there is room for the terminator whatever the field holds.
std::size_t CalibrationNameLength(const MeasurementSet& set) {
  std::size_t n = 0;
  while (n + 1 < kCalibrationNameUnits && set.calibrationName[n]) ++n;
  return n;
}

// What a group record stores, each length cut to the byte that holds it.
std::size_t TypeLength(const ObjectGroup& g) { return g.type ? std::min<std::size_t>(g.type->size(), kMaxByteLength) : 0; }
std::size_t NameLength(const ObjectGroup& g) { return std::min<std::size_t>(g.name.size(), kMaxByteLength); }
// Both GroupRecordSize and WriteGroupRecord go through these three helpers, so the size and the
// bytes written agree: 300 ids count as 255 in both.
std::size_t LabelIdCount(const ObjectGroup& g) { return std::min<std::size_t>(g.labelIds.size(), kMaxByteLength); }

// The caller must have made room. The test is there because memcpy must not be given a null
// pointer even for no bytes, and an empty vector may have one.
void PutBytes(std::uint8_t*& c, const void* data, std::size_t n) {
  if (n) std::memcpy(c, data, n);
  c += n;
}

void PutUnits(std::uint8_t*& c, const char16_t* units, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) PutU16(c, static_cast<std::uint16_t>(units[i]));
}

// Stores the bit pattern, so the value comes back exactly; ReadMeasurementBlob reverses this for
// the resolution.
void PutDouble(std::uint8_t*& c, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  PutU64(c, bits);
}

// A session without a prompt stays silent, so callers still have to answer failure themselves.
void ReportError(MeasureSession& session, std::string_view key) {
  if (session.prompt) session.prompt->ShowError(key);
}

// Objects a load could not show: kept for the next save, or left out of it.
struct UnshownObjects {
  std::size_t kept = 0;
  std::size_t leftOut = 0;
};

void ReportUnshown(MeasureSession& session, const UnshownObjects& unshown) {
  if (!session.prompt) return;
  if (unshown.kept) session.prompt->ShowCount("ids_objectskept", static_cast<std::int64_t>(unshown.kept));
  if (unshown.leftOut) session.prompt->ShowCount("ids_objectsleftout", static_cast<std::int64_t>(unshown.leftOut));
}

// The group's members in member order, the readable ones and the kept ones merged by their
// slots, each given its position by `object` or `kept`.
template <class ObjectPosition, class KeptPosition>
std::vector<std::int32_t> MemberPositions(const ObjectGroup& group, ObjectPosition object, KeptPosition kept) {
  const std::size_t total = group.members.size() + group.keptMembers.size();
  std::vector<std::int32_t> positions;
  positions.reserve(total);
  std::size_t nextObject = 0;
  std::size_t nextKept = 0;
  // A kept member's slot is its index in the merged list: members A and B with a kept one at slot
  // 1 give A, kept, B. Only the next kept member is compared, so they must be in ascending slot
  // order. A slot nobody fills gets -1, which holds the list at the length the record's count
  // promises.
  for (std::size_t slot = 0; slot < total; ++slot) {
    if (nextKept < group.keptMembers.size() && group.keptMembers[nextKept].slot == slot)
      positions.push_back(kept(group.keptMembers[nextKept++].record));
    else if (nextObject < group.members.size())
      positions.push_back(object(group.members[nextObject++]));
    else
      positions.push_back(-1);
  }
  return positions;
}

// Where a layer stores its records: the objects in drawing order, each kept record right
// after the object it follows (one whose object is gone goes on top).
class StoredOrder {
 public:
  // Holds a reference to the layer and bare pointers to its objects, so the layer must not change
  // while this order is in use.
  explicit StoredOrder(const CLayer& layer) : layer_(layer), keptAt_(layer.KeptRecords().size(), -1) {
    const auto& kept = layer.KeptRecords();
    // The anchors serve as map keys and are not dereferenced, so an anchor whose object is gone
    // does no harm here. Records sharing an anchor keep their own order.
    std::unordered_map<const Mobj*, std::vector<std::size_t>> following;
    for (std::size_t k = 0; k < kept.size(); ++k) following[kept[k].after].push_back(k);
    auto keptAfter = [&](const Mobj* anchor) {
      const auto it = following.find(anchor);
      if (it == following.end()) return;
      for (const std::size_t k : it->second) Place(nullptr, k);
    };
    // Records with no object before them come first. With objects A and B, k0 after A, k1 after
    // nothing and k2 after an object that is gone, the order is k1, A, k0, B, k2, and Of(B) is 3.
    keptAfter(nullptr);
    for (const auto& o : layer.Objects()) {
      Place(o.get(), 0);
      keptAfter(o.get());
    }
    // Whatever has no position yet had an anchor that is not in this layer.
    for (std::size_t k = 0; k < kept.size(); ++k)
      if (keptAt_[k] < 0) Place(nullptr, k);
  }
  std::size_t Count() const { return order_.size(); }
  // The object at a position, or null for a kept record (then `KeptAt` names it).
  const Mobj* ObjectAt(std::size_t position) const { return order_[position].object; }
  const KeptRecord& KeptAt(std::size_t position) const { return layer_.KeptRecords()[order_[position].kept]; }
  // An object of another layer has no position and answers -1.
  std::int32_t Of(const Mobj* o) const {
    const auto it = objectAt_.find(o);
    return it == objectAt_.end() ? -1 : it->second;
  }
  std::int32_t OfKept(std::size_t index) const { return index < keptAt_.size() ? keptAt_[index] : -1; }
  std::vector<std::int32_t> PositionsOf(const ObjectGroup& group) const {
    return MemberPositions(group, [this](const Mobj* m) { return Of(m); },
                           [this](std::size_t k) { return OfKept(k); });
  }

 private:
  // `kept` has a meaning only when `object` is null; for objects it is filled with 0.
  struct Entry {
    const Mobj* object;
    std::size_t kept;
  };
  void Place(const Mobj* object, std::size_t kept) {
    // Taken before the push, so it equals the index the entry is about to get.
    const auto position = static_cast<std::int32_t>(order_.size());
    if (object)
      objectAt_.emplace(object, position);
    else
      keptAt_[kept] = position;
    order_.push_back({object, kept});
  }
  const CLayer& layer_;
  std::vector<Entry> order_;
  std::unordered_map<const Mobj*, std::int32_t> objectAt_;
  std::vector<std::int32_t> keptAt_;
};

// Positions among a copied list; kept members are never on it.
std::vector<std::int32_t> PositionsInList(const ObjectGroup& group, std::span<Mobj* const> list) {
  // A member that was not copied gets -1, which makes ReadGroupRecord refuse the group on pasting:
  // a group comes along only when all its members do.
  return MemberPositions(
      group,
      [&](const Mobj* m) {
        const auto it = std::find(list.begin(), list.end(), m);
        return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
      },
      [](std::size_t) { return -1; });
}

// Adds up exactly what WriteMeasurementBlob writes for a layer: the fixed head, the objects, the
// kept bytes, the group count and the groups.
std::uint32_t LayerRecordSize(const CLayer& layer) {
  std::uint64_t size = kLayerRecordHeadSize;
  for (const auto& o : layer.Objects()) size += o->RecordSize();
  for (const KeptRecord& k : layer.KeptRecords()) size += k.bytes.size();
  // The group count, written even when there are no groups.
  size += 4;
  for (const auto& g : layer.Groups()) size += GroupRecordSize(*g);
  return static_cast<std::uint32_t>(size);
}

// The object record that starts at `offset`, read by the factory; on a refusal `offset`
// is where the record's own length says the next begins, and `broken` says whether that
// length can be trusted.
std::unique_ptr<Mobj> ReadOneObject(std::span<const std::uint8_t> data, std::size_t& offset, std::int32_t version,
                                    CLayer& layer, bool& broken) {
  broken = false;
  RecordReader head(data.data() + offset, data.data() + data.size());
  std::uint32_t size = 0;
  // A record must cover its two header fields and end inside the data. Remaining() no longer
  // includes the 4 length bytes just read, so they are added back: with 20 bytes left a size of 20
  // passes, as 16 + 4.
  if (!head.U32(size) || size < 8 || size > head.Remaining() + 4) {
    broken = true;
    return nullptr;
  }
  const std::size_t next = offset + size;
  std::unique_ptr<Mobj> o = CreateObjectFromRecord(data, offset, version, &layer);
  // An object counts only if the factory stopped exactly where the record's length says. Otherwise
  // the object is dropped and the offset forced to the next record, so one unreadable record does
  // not disturb those after it.
  if (!o || offset != next) {
    offset = next;
    return nullptr;
  }
  return o;
}

// The shortest group record of a version: no members, no type, name or label ids.
std::size_t MinGroupRecordSize(std::int32_t version) {
  // Member count and type length, then the name length, then switch, label offset and id count,
  // then the colour. Version 9 gives 5 bytes, version 21 and later 20.
  std::size_t n = 4 + 1;
  if (version >= 10) n += 1;
  if (version >= 20) n += 1 + 8 + 1;
  if (version >= 21) n += 4;
  return n;
}

// A stored position of a layer being read: the object made of it, or the index of the
// record kept as it came, or neither for a record left out.
struct ReadSlot {
  Mobj* object = nullptr;
  std::int32_t kept = -1;
};

// Reads one layer record into an emptied layer. A record whose length holds but that no
// kind here reads is kept as it came (counted in `unshown`) when a save can write it back
// in the same layout, else left out (counted too); only a record running past the data
// fails the layer.
bool ReadLayerRecord(CLayer& layer, std::span<const std::uint8_t> data, std::size_t& offset, std::int32_t version,
                     UnshownObjects& unshown) {
  // On failure the layer may hold part of the data and `offset` may have moved, so the caller has
  // to give up the whole load.
  layer.Clear();
  RecordReader in(data.data() + offset, data.data() + data.size());
  std::uint32_t count = 0;
  std::uint32_t visible = 0;
  if (!in.U32(count) || !in.U32(visible)) return false;
  layer.visible = visible != 0;
  std::array<char16_t, kLayerNameUnits> name{};
  if (version >= 3) {
    for (char16_t& u : name) {
      std::uint16_t v = 0;
      if (!in.U16(v)) return false;
      u = static_cast<char16_t>(v);
    }
  } else {
    std::uint8_t bytes[kLegacyLayerNameBytes];
    if (!in.Bytes(bytes, sizeof bytes)) return false;
    // Ends the name at the last byte at the latest, so at most 63 characters are taken, each
    // converted from code page 1252.
    bytes[kLegacyLayerNameBytes - 1] = 0;
    for (std::size_t i = 0; i < kLegacyLayerNameBytes && bytes[i]; ++i) name[i] = FromCp1252(bytes[i]);
    if (version == 1 && !in.Skip(kVersion1LayerExtra)) return false;
  }
  layer.SetNameField(name);
  // Every object record is at least its two header fields long.
  if (count > in.Remaining() / 8) return false;
  // From here the absolute offset leads, because the object factory works with it and not with
  // `in`.
  offset = static_cast<std::size_t>(in.Position() - data.data());

  // One slot for each stored record, readable or not, so a group's positions can index it
  // directly. The check on `count` above bounds what is reserved.
  std::vector<ReadSlot> slots;
  slots.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t start = offset;
    bool broken = false;
    std::unique_ptr<Mobj> o = ReadOneObject(data, offset, version, layer, broken);
    if (!o) {
      if (broken) {
        layer.Clear();
        return false;
      }
      ReadSlot slot;
      // Kept bytes are later written under the newest tag without conversion, so they must already
      // have the current layout; older ones would be misread at the next load.
      if (version >= kCurrentRecordLayoutVersion) {
        slot.kept = static_cast<std::int32_t>(
            layer.AppendKept(std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(start),
                                                       data.begin() + static_cast<std::ptrdiff_t>(offset))));
        ++unshown.kept;
      } else {
        ++unshown.leftOut;
      }
      // A record left out still takes its slot: when the middle one of three is unreadable, the
      // last stays at position 2.
      slots.push_back(slot);
      continue;
    }
    o->finished = true;
    o->intensityCache.count = -1;
    o->ClearUserValues();
    // The bare pointer is taken before ownership passes to the layer, and the event is sent once
    // the object is in it.
    Mobj* added = o.get();
    layer.AppendLoaded(std::move(o));
    added->NotifyLayerEvent(kEventObjectCompleted);
    slots.push_back({added, -1});
  }
  // Earlier versions have no group section, and `offset` already stands behind the last object.
  if (version < 9) return true;

  RecordReader groups(data.data() + offset, data.data() + data.size());
  std::uint32_t groupCount = 0;
  if (!groups.U32(groupCount)) return false;
  // Compared by division, so a huge count is refused before the loop and without overflow.
  if (groupCount > groups.Remaining() / MinGroupRecordSize(version)) return false;
  MeasureSession& session = layer.Owner()->Session();
  bool resolving = true;
  for (std::uint32_t i = 0; i < groupCount; ++i) {
    auto group = std::make_unique<ObjectGroup>();
    // Preset for versions whose records lack these fields: the switch is stored from version 20
    // on, the colour from 21.
    group->labelled = 1;
    group->switchFlag = 1;
    group->colour = session.labelColor;
    std::vector<std::int32_t> positions;
    ReadGroupFields(groups, *group, positions, version, session);
    if (!groups.ok()) return false;
    if (!resolving) continue;  // read only to find where the layer ends
    bool resolved = true;
    for (const std::int32_t p : positions) {
      if (p < 0 || static_cast<std::size_t>(p) >= slots.size()) {
        resolved = false;
        break;
      }
      const ReadSlot& slot = slots[static_cast<std::size_t>(p)];
      // The member's index in the merged list, which MemberPositions compares when the group is
      // written again. If the second of three members was kept, it gets 1.
      const std::size_t place = group->members.size() + group->keptMembers.size();
      if (slot.object)
        group->members.push_back(slot.object);
      else if (slot.kept >= 0)
        group->keptMembers.push_back({place, static_cast<std::size_t>(slot.kept)});
      // A member left out leaves the group to the others.
    }
    // A position outside the layer is reported once for the layer and does not fail the load.
    // Groups already added stay; the rest are still read, to find where the next layer starts, but
    // not added.
    if (!resolved) {
      ReportError(session, "ids_errorfile");
      resolving = false;
      continue;
    }
    // A group whose members were all left out is dropped.
    if (!group->members.empty() || !group->keptMembers.empty()) layer.AddGroup(std::move(group));
  }
  offset = static_cast<std::size_t>(groups.Position() - data.data());
  return true;
}

// Empties the set while the loading scope still holds, then ends the scope before FailLoad shows
// its message.
bool EndLoad(MeasurementSet& set, std::optional<MeasureSession::LoadingScope>& loading) {
  set.Clear();
  loading.reset();
  return FailLoad(set);
}

}  // namespace

BlobTag BlobVersionTag(std::int32_t version) {
  // A version outside the table gives an all-zero tag. The parsed GUID below is used unchecked, so
  // each text in kTagTexts must be well formed.
  if (version < 1 || version > kBlobVersionCount) return {};
  return platform::GuidToBytes(*platform::GuidFromString(kTagTexts[version - 1]));
}

// Answers 0, which is no version, for unknown tags and for data too short to hold one.
std::int32_t BlobVersionOfTag(std::span<const std::uint8_t> data) {
  if (data.size() < 16) return 0;
  for (std::int32_t v = 1; v <= kBlobVersionCount; ++v) {
    const BlobTag tag = BlobVersionTag(v);
    if (std::equal(tag.begin(), tag.end(), data.begin())) return v;
  }
  return 0;
}

// Must match WriteGroupRecord byte for byte. A type of 4 bytes, 3 members, a name of 5 units and
// the one label id "name" add 4 + 12 + 10 + 5 = 31 to the base size.
std::uint32_t GroupRecordSize(const ObjectGroup& group) {
  std::size_t ids = 0;
  for (std::size_t i = 0; i < LabelIdCount(group); ++i) {
    ids += 1 + std::min<std::size_t>(group.labelIds[i].size(), kMaxByteLength);
  }
  const std::size_t members = group.members.size() + group.keptMembers.size();
  return static_cast<std::uint32_t>(kGroupRecordBaseSize + TypeLength(group) + 4 * members +
                                    2 * NameLength(group) + ids);
}

// Without layers this is the head and the calibration name, two bytes a unit; the name's
// terminator must be part of the constant, since the writer adds it.
std::uint32_t MeasurementBlobSize(const MeasurementSet& set, bool withLayers) {
  std::uint64_t size = kEmptyBlobSize + 2 * CalibrationNameLength(set);
  if (withLayers) {
    for (const auto& layer : set.Layers()) size += LayerRecordSize(*layer);
  }
  return static_cast<std::uint32_t>(size);
}

// Writes the fields in the order ReadGroupFields takes them at the newest version. Positions
// missing from the list are written as -1.
void WriteGroupRecord(std::uint8_t*& c, const ObjectGroup& group, std::span<const std::int32_t> positions) {
  const std::size_t members = group.members.size() + group.keptMembers.size();
  PutU32(c, static_cast<std::uint32_t>(members));
  for (std::size_t i = 0; i < members; ++i) PutI32(c, i < positions.size() ? positions[i] : -1);
  const std::size_t typeLength = TypeLength(group);
  PutU8(c, static_cast<std::uint8_t>(typeLength));
  if (typeLength) PutBytes(c, group.type->data(), typeLength);
  const std::size_t nameLength = NameLength(group);
  PutU8(c, static_cast<std::uint8_t>(nameLength));
  PutUnits(c, group.name.data(), nameLength);
  PutU8(c, group.switchFlag);
  PutI32(c, group.labelOffset.x);
  PutI32(c, group.labelOffset.y);
  const std::size_t idCount = LabelIdCount(group);
  PutU8(c, static_cast<std::uint8_t>(idCount));
  for (std::size_t i = 0; i < idCount; ++i) {
    const std::string& id = group.labelIds[i];
    const std::size_t n = std::min<std::size_t>(id.size(), kMaxByteLength);
    PutU8(c, static_cast<std::uint8_t>(n));
    PutBytes(c, id.data(), n);
  }
  PutU32(c, group.colour);
}

// Finds the layer through the first readable member; without one, every position is written as -1.
// The order is built anew at each call, so code writing a whole layer passes positions from one
// shared order instead.
void WriteGroupRecord(std::uint8_t*& cursor, const ObjectGroup& group) {
  const CLayer* layer = group.members.empty() ? nullptr : group.members.front()->layer;
  if (!layer) {
    WriteGroupRecord(cursor, group, std::span<const std::int32_t>());
    return;
  }
  WriteGroupRecord(cursor, group, StoredOrder(*layer).PositionsOf(group));
}

// The buffer must hold MeasurementBlobSize bytes for the same `withLayers`. On failure it is left
// partly written, without tag and digest.
bool WriteMeasurementBlob(const MeasurementSet& set, std::uint8_t* buffer, bool withLayers) {
  if (!buffer) return false;
  const std::uint32_t size = MeasurementBlobSize(set, withLayers);
  // The first 36 bytes are filled in last: tag (16), digest (16) and total size (4).
  std::uint8_t* c = buffer + 36;
  PutI32(c, withLayers ? static_cast<std::int32_t>(set.Layers().size()) : 0);
  PutI32(c, withLayers ? set.CurrentIndex() : -1);
  PutU32(c, set.carriedValue);
  PutDouble(c, set.Resolution());
  const std::size_t nameLength = CalibrationNameLength(set);
  // The stored length counts the terminator: a name of two units writes 3, then the two units and
  // a zero. An empty name writes 1 and the zero.
  PutU8(c, static_cast<std::uint8_t>(nameLength + 1));
  PutUnits(c, set.calibrationName.data(), nameLength);
  PutU16(c, 0);
  if (withLayers) {
    for (const auto& layer : set.Layers()) {
      const StoredOrder order(*layer);
      PutU32(c, static_cast<std::uint32_t>(order.Count()));
      PutU32(c, layer->visible ? 1 : 0);
      PutUnits(c, layer->NameField().data(), kLayerNameUnits);
      for (std::size_t i = 0; i < order.Count(); ++i) {
        const Mobj* o = order.ObjectAt(i);
        if (!o) {
          const std::vector<std::uint8_t>& bytes = order.KeptAt(i).bytes;
          PutBytes(c, bytes.data(), bytes.size());
          continue;
        }
        std::uint8_t* const before = c;
        // Each object must write exactly the size it declared, as the buffer was measured from
        // those sizes and a reader steps by them.
        if (!o->WriteRecord(c, 0, 0) || c - before != static_cast<std::ptrdiff_t>(o->RecordSize())) return false;
      }
      PutU32(c, static_cast<std::uint32_t>(layer->Groups().size()));
      for (const auto& g : layer->Groups()) WriteGroupRecord(c, *g, order.PositionsOf(*g));
    }
  }
  if (c - buffer != static_cast<std::ptrdiff_t>(size)) return false;
  const BlobTag tag = BlobVersionTag(kBlobVersionCount);
  std::memcpy(buffer, tag.data(), tag.size());
  c = buffer + 32;
  // The size goes in before the digest is taken, because the digest covers everything from byte 32
  // on, the size included; the tag and the digest itself are outside it.
  PutU32(c, size);
  platform::MD5Context md5;
  platform::MD5Init(&md5);
  platform::MD5Update(&md5, buffer + 32, size - 32);
  platform::MD5Final(buffer + 16, &md5);
  return true;
}

// An empty vector means the writing failed, since even a blob without layers has its head.
std::vector<std::uint8_t> MeasurementBlob(const MeasurementSet& set, bool withLayers) {
  std::vector<std::uint8_t> blob(MeasurementBlobSize(set, withLayers));
  if (!WriteMeasurementBlob(set, blob.data(), withLayers)) blob.clear();
  return blob;
}

std::vector<std::uint8_t> SaveMeasurementBlob(const MeasurementSet& set, bool capture,
                                              std::int32_t captureWithMeasurement, bool astronomy) {
  if (astronomy) return {};
  // With neither layers nor a resolution there is nothing to save. Written as a negated test, so a
  // NaN resolution counts as none.
  if (set.Layers().empty() && !(set.Resolution() > kResolutionEpsilon)) return {};
  // Layers go in except for a capture whose setting is not 1; then the blob carries just the
  // calibration.
  return MeasurementBlob(set, !capture || captureWithMeasurement == 1);
}

std::vector<std::uint8_t> CaptureMeasurementBlob(const MeasurementSet& set, bool withObjects, double unitRatio,
                                                 bool astronomy) {
  if (astronomy) return {};
  // Kept records count as content, so a set holding nothing else still goes into the capture.
  if (withObjects && (set.CountObjects() > 0 || CountKeptRecords(set) > 0)) return MeasurementBlob(set, true);
  const bool named = set.calibrationName[0] != u'\0';
  const bool hasContent = !set.Layers().empty() || set.Resolution() > kResolutionEpsilon;
  // Calibration alone is worth storing only with a resolution, a name and a positive unit ratio;
  // the pixel's -1 fails that test.
  if (set.Resolution() > kResolutionEpsilon && unitRatio > 0 && named && hasContent) return MeasurementBlob(set, false);
  return {};
}

// The single reads mostly go unchecked; in.ok() at the end answers for them. On false, `group` and
// `positions` may be partly filled.
bool ReadGroupFields(RecordReader& in, ObjectGroup& group, std::vector<std::int32_t>& positions, std::int32_t version,
                     const MeasureSession& session) {
  group.name.clear();
  group.members.clear();
  group.keptMembers.clear();
  positions.clear();
  std::uint32_t count = 0;
  if (!in.U32(count)) return false;
  // Four bytes a position bound the count before anything is allocated. Skipping past the end puts
  // the reader itself into failure, because ReadLayerRecord and PasteClipboardBlock look at ok()
  // and not at this function's answer.
  if (count > in.Remaining() / 4) {
    in.Skip(in.Remaining() + 1);  // the record cannot be whole
    return false;
  }
  positions.resize(count, -1);
  for (std::int32_t& position : positions) in.I32(position);
  std::uint8_t typeLength = 0;
  std::string type;
  if (in.U8(typeLength)) {
    type.resize(typeLength);
    in.Bytes(type.data(), typeLength);
  }
  group.type.reset();
  // A type the session does not know is dropped, and the group stays as one without a type.
  if (typeLength && FindRowTypeByName(session, type)) group.type = type;
  if (version >= 10) {
    std::uint8_t nameLength = 0;
    in.U8(nameLength);
    for (std::uint8_t i = 0; i < nameLength; ++i) {
      std::uint16_t u = 0;
      in.U16(u);
      group.name.push_back(static_cast<char16_t>(u));
    }
    // The name ends at its first zero, as a text field does.
    group.name.resize(std::u16string_view(group.name.c_str()).size());
  }
  if (version >= 20) {
    // For older versions the caller's preset values stay in these fields.
    in.U8(group.switchFlag);
    in.I32(group.labelOffset.x);
    in.I32(group.labelOffset.y);
    std::uint8_t idCount = 0;
    in.U8(idCount);
    group.labelIds.clear();
    for (std::uint8_t i = 0; i < idCount; ++i) {
      std::uint8_t n = 0;
      in.U8(n);
      std::string id(n, '\0');
      in.Bytes(id.data(), n);
      // Ids of measurements that are not defined here are dropped. They are still read in full, so
      // the next field starts in the right place.
      if (id == "name" || std::find(session.userMeasureKeys.begin(), session.userMeasureKeys.end(), id) !=
                              session.userMeasureKeys.end()) {
        group.labelIds.push_back(std::move(id));
      }
    }
  }
  if (version >= 21) in.U32(group.colour);
  return in.ok();
}

bool ReadGroupRecord(RecordReader& in, ObjectGroup& group, std::span<Mobj* const> objects, std::int32_t version,
                     const MeasureSession& session) {
  std::vector<std::int32_t> positions;
  if (!ReadGroupFields(in, group, positions, version, session)) return false;
  for (const std::int32_t position : positions) {
    // A null entry is an object the factory refused. The answer is then false while the reader is
    // still good, which lets the caller drop this group and read on.
    if (position < 0 || static_cast<std::size_t>(position) >= objects.size() ||
        !objects[static_cast<std::size_t>(position)]) {
      group.members.clear();
      return false;
    }
    group.members.push_back(objects[static_cast<std::size_t>(position)]);
  }
  return true;
}

std::int32_t CountKeptRecords(const MeasurementSet& set) {
  std::size_t n = 0;
  for (const auto& layer : set.Layers()) n += layer->KeptRecords().size();
  return static_cast<std::int32_t>(n);
}

// Answers false in every case, so that callers can return it directly.
bool FailLoad(MeasurementSet& set) {
  set.Clear();
  set.SetLoadedCurrent(-1);
  ReportError(set.Session(), "ids_errordata");
  return false;
}

// The set is untouched when the tag, the size or the digest is wrong. Once it has been cleared
// below, a failure leaves it empty.
bool ReadMeasurementBlob(MeasurementSet& set, std::span<const std::uint8_t> blob) {
  if (blob.empty()) return false;
  MeasureSession& session = set.Session();
  const std::int32_t version = BlobVersionOfTag(blob);
  if (version == 0) {
    ReportError(session, "ids_errorfile");
    return false;
  }
  // The head must be whole and the declared size inside what was given.
  RecordReader head(blob.data(), blob.data() + blob.size());
  std::uint32_t size = 0;
  // `size` may be smaller than the blob, in which case the bytes after it are ignored. The lower
  // bound also keeps `size - 32` from wrapping.
  if (!head.Skip(32) || !head.U32(size) || size < kBlobHeadSize || size > blob.size()) {
    ReportError(session, "ids_errordata");
    return false;
  }
  const platform::MD5Digest digest = platform::Md5Of(blob.subspan(32, size - 32));
  if (!std::equal(digest.begin(), digest.end(), blob.begin() + 16)) {
    ReportError(session, "ids_errordata");
    return false;
  }
  const std::span<const std::uint8_t> data = blob.first(size);

  // Held in an optional so that it can end before the set is repainted and announced, and before
  // an error is shown.
  std::optional<MeasureSession::LoadingScope> loading(std::in_place, session);
  set.Clear();
  RecordReader in(data.data() + 36, data.data() + data.size());
  std::int32_t layerCount = 0;
  std::int32_t current = -1;
  std::uint32_t carried = 0;
  if (!in.I32(layerCount) || !in.I32(current) || !in.U32(carried)) return EndLoad(set, loading);
  set.carriedValue = carried;
  if (current < -1 || layerCount < 0) return EndLoad(set, loading);
  // Versions 1 to 4 store no resolution, and the set then keeps what Clear left.
  if (version >= 5) {
    std::uint64_t bits = 0;
    if (!in.U64(bits)) return EndLoad(set, loading);
    double resolution = 0;
    std::memcpy(&resolution, &bits, sizeof resolution);
    set.SetLoadedResolution(resolution);
  }
  if (version >= 22) {
    std::uint8_t n = 0;
    if (!in.U8(n)) return EndLoad(set, loading);
    // An empty name still has its zero unit behind the length, which has to be skipped to reach
    // the first layer.
    if (n <= 1) {
      if (!in.Skip(2)) return EndLoad(set, loading);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t u = 0;
        if (!in.U16(u)) return EndLoad(set, loading);
        // A longer name is cut to the field, which always keeps its terminator.
        if (i + 1 < kCalibrationNameUnits) set.calibrationName[i] = static_cast<char16_t>(u);
      }
    }
  }
  std::size_t offset = static_cast<std::size_t>(in.Position() - data.data());
  // Each layer needs at least its head, which bounds the count before any layer is made.
  if (static_cast<std::uint32_t>(layerCount) > (data.size() - offset) / kLayerRecordHeadSize) {
    return EndLoad(set, loading);
  }
  UnshownObjects unshown;
  for (std::int32_t i = 0; i < layerCount; ++i) {
    std::unique_ptr<CLayer> layer = set.NewLayer();
    // The layer joins the set only when read whole; on failure it goes with its pointer, and
    // EndLoad removes those added before.
    if (!ReadLayerRecord(*layer, data, offset, version, unshown)) return EndLoad(set, loading);
    set.AppendLoadedLayer(std::move(layer));
  }
  set.SetLoadedCurrent(current);
  // The scope ends first, then the view and the listeners learn of the finished set. The counts of
  // unshown objects come last, when everything else is in place.
  loading.reset();
  set.Repaint();
  if (!session.Silent(&set)) set.Announce(kEventLoaded, &set);
  ReportUnshown(session, unshown);
  return true;
}

// Reads from the stream's present position, which must be seekable, and after a complete read
// leaves it just behind the blob. Read errors answer false silently; data that is too short is
// reported.
bool ReadMeasurementStream(MeasurementSet& set, std::FILE* stream) {
  if (!stream) return false;
  MeasureSession& session = set.Session();
  std::uint8_t head[kBlobHeadSize];
  const std::size_t got = std::fread(head, 1, sizeof head, stream);
  if (got < sizeof head) {
    if (std::ferror(stream)) return false;
    ReportError(session, "ids_errordata");
    return false;
  }
  // Little-endian: 0x10, 0x27, 0, 0 is 10000. The top byte is widened first, since shifting it as
  // an int could reach the sign bit.
  const std::uint32_t size = head[32] | (head[33] << 8) | (head[34] << 16) | (std::uint32_t{head[35]} << 24);
  const long position = std::ftell(stream);
  if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(stream);
  if (end < position || std::fseek(stream, position, SEEK_SET) != 0) return false;
  // The declared size is held against what the stream still has before memory is taken for it. The
  // first test also keeps the subtraction from wrapping.
  if (size < kBlobHeadSize || size - kBlobHeadSize > static_cast<std::uint64_t>(end - position)) {
    ReportError(session, "ids_errordata");
    return false;
  }
  std::vector<std::uint8_t> blob;
  try {
    blob.resize(size);
  } catch (const std::bad_alloc&) {
    ReportError(session, "ids_errordata");
    return false;
  }
  std::memcpy(blob.data(), head, sizeof head);
  const std::size_t rest = size - kBlobHeadSize;
  if (std::fread(blob.data() + kBlobHeadSize, 1, rest, stream) != rest) {
    if (std::ferror(stream)) return false;
    ReportError(session, "ids_errordata");
    return false;
  }
  return ReadMeasurementBlob(set, blob);
}

bool ExportMeasurementFile(const MeasurementSet& set, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> blob = MeasurementBlob(set, true);
  // A set that could not be written leaves the file at `path` untouched.
  if (blob.empty()) return false;
  // An older file of the name stays whole when the new one cannot be written.
  return platform::ReplaceFileAtomically(path.string(), blob) == 0;
}

bool ImportMeasurementFile(MeasurementSet& set, const std::filesystem::path& path) {
  // Regular files only: a FIFO would hold the program until something wrote to it.
  int error = 0;
  std::FILE* f = platform::OpenRegularFileStream(path, error);
  if (!f) return false;
  // The set's own resolution is put back after the read, whether it succeeded or not, so the
  // file's resolution does not replace it.
  const double before = set.Resolution();
  const bool ok = ReadMeasurementStream(set, f);
  std::fclose(f);
  set.SetLoadedResolution(before);
  return ok;
}

std::vector<std::uint8_t> BuildClipboardBlock(std::span<Mobj* const> objects) {
  if (objects.empty()) return {};
  std::vector<const ObjectGroup*> groups;
  for (const Mobj* o : objects) {
    // A group is taken up at its first member, so it appears once however many members are copied.
    // If that first member is not in the selection, the group is not copied.
    const ObjectGroup* g = o->layer ? o->layer->FindGroupOf(o) : nullptr;
    if (g && !g->members.empty() && g->members.front() == o &&
        std::find(groups.begin(), groups.end(), g) == groups.end()) {
      groups.push_back(g);
    }
  }
  std::uint64_t size = kClipboardBaseSize;
  for (const Mobj* o : objects) size += o->RecordSize();
  for (const ObjectGroup* g : groups) size += GroupRecordSize(*g);
  std::vector<std::uint8_t> block(size);
  std::uint8_t* c = block.data();
  PutBytes(c, kObjectClipboardFormat, kClipboardHeadSize);
  PutI32(c, static_cast<std::int32_t>(objects.size()));
  for (const Mobj* o : objects) {
    std::uint8_t* const before = c;
    // A size that does not match gives an empty block rather than a partly filled one.
    if (!o->WriteRecord(c, 0, 0) || c - before != static_cast<std::ptrdiff_t>(o->RecordSize())) return {};
  }
  PutI32(c, static_cast<std::int32_t>(groups.size()));
  for (const ObjectGroup* g : groups) WriteGroupRecord(c, *g, PositionsInList(*g, objects));
  if (c != block.data() + block.size()) return {};
  return block;
}

// The whole block is parsed before anything is added to the layer or the selection is changed, so
// a refused block leaves both as they were.
bool PasteClipboardBlock(CLayer& layer, std::span<const std::uint8_t> block) {
  MeasurementSet* set = layer.Owner();
  if (!set) return false;
  if (block.size() < kClipboardHeadSize || std::memcmp(block.data(), kObjectClipboardFormat, kClipboardHeadSize) != 0) {
    return false;
  }
  RecordReader in(block.data() + kClipboardHeadSize, block.data() + block.size());
  std::int32_t count = 0;
  if (!in.I32(count) || count < 0 || static_cast<std::size_t>(count) > in.Remaining() / 8) return false;
  std::size_t offset = static_cast<std::size_t>(in.Position() - block.data());
  // One entry per record, null for a record the factory refused, so positions still count.
  std::vector<std::unique_ptr<Mobj>> read;
  std::vector<Mobj*> byPosition;
  for (std::int32_t i = 0; i < count; ++i) {
    bool broken = false;
    std::unique_ptr<Mobj> o = ReadOneObject(block, offset, kClipboardReadVersion, layer, broken);
    // A record whose length cannot be trusted ends the paste, as the start of the next one is
    // unknown. One that is merely unreadable is passed over and not kept as bytes.
    if (broken) return false;
    // These pointers stay good while `read` grows and after the move into the layer, since only
    // the owning pointers move, not the objects.
    byPosition.push_back(o.get());
    if (o) read.push_back(std::move(o));
  }
  RecordReader groupsIn(block.data() + offset, block.data() + block.size());
  std::int32_t groupCount = 0;
  if (!groupsIn.I32(groupCount) || groupCount < 0 ||
      static_cast<std::size_t>(groupCount) > groupsIn.Remaining() / kGroupRecordBaseSize) {
    return false;
  }
  MeasureSession& session = set->Session();
  std::vector<std::unique_ptr<ObjectGroup>> kept;
  for (std::int32_t i = 0; i < groupCount; ++i) {
    auto group = std::make_unique<ObjectGroup>();
    group->labelled = 1;
    group->switchFlag = 1;
    group->colour = session.labelColor;
    const bool ok = ReadGroupRecord(groupsIn, *group, byPosition, kClipboardReadVersion, session);
    // Cut-off data fails the paste, while a group that merely misses a member is dropped and the
    // reading goes on.
    if (!groupsIn.ok()) return false;
    if (ok && !group->members.empty()) kept.push_back(std::move(group));
  }
  if (read.empty()) return false;

  SelectionSet& selection = set->Selection();
  // The old selection is cleared first, so that afterwards exactly the pasted objects are
  // selected.
  if (!selection.Selected().empty()) selection.SelectObject(nullptr, true, false, false);
  for (auto& o : read) {
    Mobj* added = o.get();
    layer.AppendLoaded(std::move(o));
    selection.SelectObject(added, false, true, false);
  }
  // Groups go in after the objects their members point to.
  for (auto& g : kept) layer.AddGroup(std::move(g));
  // Announced once for the whole paste, with objects, groups and selection all in place.
  set->Announce(kEventObjectsAdded);
  set->Announce(kEventSelection, set->View());
  set->RunChangeCallback();
  set->Repaint();
  return true;
}

bool PasteIntoSet(MeasurementSet& set, std::span<const std::uint8_t> block) {
  // A set without layers gets one first, so the paste has somewhere to go.
  if (set.Layers().empty()) set.AddLayer(nullptr);
  CLayer* layer = set.CurrentLayer();
  return layer && PasteClipboardBlock(*layer, block);
}

}  // namespace lumavist::measure
