// The stored form of a measurement set (the blob that travels inside saved images and is
// the whole of a .msm file) and the smaller block the clipboard carries: objects and their
// groups without the set round them. Every reader stays inside the bytes it was given.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "measure/measurement_set.h"

namespace lumavist::measure {

class RecordReader;

using BlobTag = std::array<std::uint8_t, 16>;

inline constexpr std::int32_t kBlobVersionCount = 22;
// Tag, digest and size.
inline constexpr std::size_t kBlobHeadSize = 36;
// A set without layers and with an empty calibration name.
inline constexpr std::uint32_t kEmptyBlobSize = 59;
// Counts, visible flag and the 64-unit name field.
inline constexpr std::uint32_t kLayerRecordHeadSize = 136;
// A group record without members, type, name or label ids.
inline constexpr std::uint32_t kGroupRecordBaseSize = 20;

// The name of the registered clipboard format; the block starts with it in 8-bit
// characters and its terminating zero.
inline constexpr char kObjectClipboardFormat[] = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";
inline constexpr std::size_t kClipboardHeadSize = sizeof(kObjectClipboardFormat);  // 39
// The head text, the object count and the group count.
inline constexpr std::uint32_t kClipboardBaseSize = kClipboardHeadSize + 8;  // 47
// Clipboard records are read by the rules of this version.
inline constexpr std::int32_t kClipboardReadVersion = 21;
// Object records of this version and later are laid out as the newest blob writes them: a
// record read from them can be written back as it came.
inline constexpr std::int32_t kCurrentRecordLayoutVersion = 21;

// The tag of a version 1..22 (the newest is the one written); zeros outside the range.
BlobTag BlobVersionTag(std::int32_t version);
// The version whose tag starts `data` (16 bytes), or 0.
std::int32_t BlobVersionOfTag(std::span<const std::uint8_t> data);

std::uint32_t GroupRecordSize(const ObjectGroup& group);
std::uint32_t MeasurementBlobSize(const MeasurementSet& set, bool withLayers);

// Appends one group record with the given member positions (one per member, -1 for a
// member not found).
void WriteGroupRecord(std::uint8_t*& cursor, const ObjectGroup& group, std::span<const std::int32_t> positions);
// Member positions counted in the layer of each member.
void WriteGroupRecord(std::uint8_t*& cursor, const ObjectGroup& group);

// Writes the newest blob into `buffer` (at least `MeasurementBlobSize` bytes); false for a
// null buffer or an object record that fails (the buffer is then unusable).
bool WriteMeasurementBlob(const MeasurementSet& set, std::uint8_t* buffer, bool withLayers);
// The blob as bytes; empty when writing failed.
std::vector<std::uint8_t> MeasurementBlob(const MeasurementSet& set, bool withLayers);

// The blob a save puts into the file (none in the astronomy edition). A set without layers
// and without a calibration gives none; a capture whose "CaptureWithMeasurement" setting is
// not 1 keeps the calibration record alone.
std::vector<std::uint8_t> SaveMeasurementBlob(const MeasurementSet& set, bool capture,
                                              std::int32_t captureWithMeasurement, bool astronomy);
// The blob a capture carries: the whole set when objects are asked and the set has one;
// else the calibration record when the set is calibrated (above the epsilon), the current
// unit is a real length (ratio above 0) and the calibration has a name; else none.
std::vector<std::uint8_t> CaptureMeasurementBlob(const MeasurementSet& set, bool withObjects, double unitRatio,
                                                 bool astronomy);

// Reads one group record's fields and its member positions as stored; false with the reader
// failed when the record runs past the data.
bool ReadGroupFields(RecordReader& in, ObjectGroup& group, std::vector<std::int32_t>& positions, std::int32_t version,
                     const MeasureSession& session);
// Reads one group record, resolving member positions against `objects` (a null entry never
// resolves). False with the reader failed when the record runs past the data; false with
// the reader still good (and past the whole record) when a position does not resolve.
bool ReadGroupRecord(RecordReader& in, ObjectGroup& group, std::span<Mobj* const> objects, std::int32_t version,
                     const MeasureSession& session);

// Loads a complete blob into the set, replacing its content. A tag that is none of the 22
// reports "ids_errorfile" and a wrong digest "ids_errordata", both leaving the set as it
// was; data that cannot be read once the digest matched (a record running past its layer)
// leaves the set empty. An object record of a kind this program does not know or cannot
// read keeps the rest loading: it is kept as it came and written back by the next save
// ("ids_objectskept" with their count), or, laid out by an older version, left out of it
// ("ids_objectsleftout").
bool ReadMeasurementBlob(MeasurementSet& set, std::span<const std::uint8_t> blob);
// Reads a blob that starts at the stream's position (opened "rb") and loads it. A head
// shorter than 36 bytes, a declared size below 36 or beyond the rest of the file reports
// "ids_errordata"; a read error ends it silently.
bool ReadMeasurementStream(MeasurementSet& set, std::FILE* stream);
// The object records the set's layers keep without showing them.
std::int32_t CountKeptRecords(const MeasurementSet& set);
// Clears the set, leaves no current layer and reports "ids_errordata"; always false.
bool FailLoad(MeasurementSet& set);

// A .msm file is exactly one blob with layers. False, and nothing reported, when the file
// cannot be written.
bool ExportMeasurementFile(const MeasurementSet& set, const std::filesystem::path& path);
// Reads a .msm file into the set and then restores the resolution the set had before.
// False, and nothing read, for a file that cannot be opened or is not a regular file.
bool ImportMeasurementFile(MeasurementSet& set, const std::filesystem::path& path);

// The clipboard block of a list of objects: the head text, the records, then the groups
// whose first member is among them (positions among the list, -1 for a member left out).
// Empty for an empty list or when a record fails.
std::vector<std::uint8_t> BuildClipboardBlock(std::span<Mobj* const> objects);
// Pastes a block into `layer`: the objects go on top and become the selection, the groups
// whose members all came along are kept. False when the block is not ours or cannot be
// read (nothing is pasted then) or holds no object.
bool PasteClipboardBlock(CLayer& layer, std::span<const std::uint8_t> block);
// The view's paste: into the current layer, adding one to a set without layers; nothing
// when the set has layers but none is current.
bool PasteIntoSet(MeasurementSet& set, std::span<const std::uint8_t> block);

}  // namespace lumavist::measure
