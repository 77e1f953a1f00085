// The records of the public header at their binary sizes and offsets, as hosts built
// against other compilers read them; the header also compiles as C (records_c_check.c).
#include <gtest/gtest.h>

#include <cstddef>

#include "models/camera_model.h"
#include "vondra/vondra.h"

// Compile-time sizes and offsets of the public records are compared with literal numbers or with
// the matching fields of the library's own model records. ExpectFields takes a list of named
// offset pairs and checks each one, so a test is mostly a table. The last test calls this
// function, which has C linkage so that a C source can define it, and takes zero as success.
extern "C" int VondraHeaderCheckC(void);

namespace vondra {
namespace {

// Filled by position: the field's name, the offset the compiler gave, then the offset wanted,
// which may be a literal or an offset in another record.
struct Field {
  const char* name;
  std::size_t offset, expected;
};

// EXPECT_EQ does not stop the test, so one run reports every field that moved. All failures point
// at the same source line, and the name streamed after the check tells them apart.
void ExpectFields(std::initializer_list<Field> fields) {
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
}

TEST(PublicRecords, DeviceEntry) {
  // The size also covers what follows the last offset: model starts at 256 and 264 leaves it eight
  // bytes.
  EXPECT_EQ(sizeof(DeviceEntry), 264u);
  ExpectFields({{"displayname", offsetof(DeviceEntry, displayname), 0},
                {"id", offsetof(DeviceEntry, id), 128},
                {"model", offsetof(DeviceEntry, model), 256}});
}

TEST(PublicRecords, FrameInformationGenerations) {
  // Each size is the offset where the next generation starts adding fields: 24 is shutterseq, 40
  // is reserved1 and 104 is brightnessAvg. A field inserted in the middle would break both the
  // sizes and the offsets.
  EXPECT_EQ(sizeof(FrameInfoV2), 24u);
  EXPECT_EQ(sizeof(FrameInfoV3), 40u);
  EXPECT_EQ(sizeof(FrameInfoV4), 104u);
  EXPECT_EQ(sizeof(VondraFrameInfo), 112u);
  // The last two rows measure VondraFrameInfo because FrameInfoV4 ends before them.
  ExpectFields({{"width", offsetof(FrameInfoV4, width), 0},
                {"height", offsetof(FrameInfoV4, height), 4},
                {"flag", offsetof(FrameInfoV4, flag), 8},
                {"seq", offsetof(FrameInfoV4, seq), 12},
                {"timestamp", offsetof(FrameInfoV4, timestamp), 16},
                {"shutterseq", offsetof(FrameInfoV4, shutterseq), 24},
                {"expotime", offsetof(FrameInfoV4, expotime), 28},
                {"expogain", offsetof(FrameInfoV4, expogain), 32},
                {"blacklevel", offsetof(FrameInfoV4, blacklevel), 34},
                {"reserved0", offsetof(FrameInfoV4, reserved0), 36},
                {"reserved1", offsetof(FrameInfoV4, reserved1), 40},
                {"luminance", offsetof(FrameInfoV4, luminance), 44},
                {"focusValue", offsetof(FrameInfoV4, focusValue), 48},
                {"count64", offsetof(FrameInfoV4, count64), 56},
                {"count32a", offsetof(FrameInfoV4, count32a), 64},
                {"count32b", offsetof(FrameInfoV4, count32b), 68},
                {"utcStart", offsetof(FrameInfoV4, utcStart), 72},
                {"utcEnd", offsetof(FrameInfoV4, utcEnd), 80},
                {"longitude", offsetof(FrameInfoV4, longitude), 88},
                {"latitude", offsetof(FrameInfoV4, latitude), 92},
                {"altitude", offsetof(FrameInfoV4, altitude), 96},
                {"satellites", offsetof(FrameInfoV4, satellites), 100},
                {"brightnessAvg", offsetof(VondraFrameInfo, brightnessAvg), 104},
                {"brightnessPeak", offsetof(VondraFrameInfo, brightnessPeak), 108}});
  // Each generation is the head of the next, field for field.
  ExpectFields({{"V3 expotime", offsetof(FrameInfoV3, expotime), offsetof(FrameInfoV4, expotime)},
                {"V3 reserved0", offsetof(FrameInfoV3, reserved0), offsetof(FrameInfoV4, reserved0)},
                {"V2 timestamp", offsetof(FrameInfoV2, timestamp), offsetof(FrameInfoV4, timestamp)}});
}

// Expected values come from the internal records, not from literals, so moving a field in only one
// of a pair fails while the same move in both passes. Names differ between the two sides, as with
// ioCtrol and ioLineCount; the pairing in these rows is what ties them together.
TEST(PublicRecords, ModelRecordsMatchTheTablesRecords) {
  ExpectFields({{"name", offsetof(VondraModel, name), offsetof(CameraModel, name)},
                {"flags", offsetof(VondraModel, flags), offsetof(CameraModel, flags)},
                {"maxSpeed", offsetof(VondraModel, maxSpeed), offsetof(CameraModel, maxSpeed)},
                {"preview", offsetof(VondraModel, preview), offsetof(CameraModel, previewCount)},
                {"still", offsetof(VondraModel, still), offsetof(CameraModel, stillCount)},
                {"maxFanSpeed", offsetof(VondraModel, maxFanSpeed), offsetof(CameraModel, maxFanSpeed)},
                {"ioCtrol", offsetof(VondraModel, ioCtrol), offsetof(CameraModel, ioLineCount)},
                {"xpixsz", offsetof(VondraModel, xpixsz), offsetof(CameraModel, pixelWidth)},
                {"ypixsz", offsetof(VondraModel, ypixsz), offsetof(CameraModel, pixelHeight)},
                {"res", offsetof(VondraModel, res), offsetof(CameraModel, resolutions)}});
  // Equal sizes matter as well as equal offsets wherever records lie in an array, since the size
  // sets the step to the next one.
  EXPECT_EQ(sizeof(VondraModelV1), sizeof(CameraModelV1));
  ExpectFields({{"v1 name", offsetof(VondraModelV1, name), offsetof(CameraModelV1, name)},
                {"v1 flags", offsetof(VondraModelV1, flags), offsetof(CameraModelV1, flags)},
                {"v1 maxSpeed", offsetof(VondraModelV1, maxSpeed), offsetof(CameraModelV1, maxSpeed)},
                {"v1 preview", offsetof(VondraModelV1, preview), offsetof(CameraModelV1, previewCount)},
                {"v1 still", offsetof(VondraModelV1, still), offsetof(CameraModelV1, stillCount)},
                {"v1 res", offsetof(VondraModelV1, res), offsetof(CameraModelV1, resolutions)}});
}

// The extern "C" declaration must match the C definition by name alone, as the linker does not
// check its types.
TEST(PublicRecords, TheHeaderIsPlainC) { EXPECT_EQ(VondraHeaderCheckC(), 0); }

}  // namespace
}  // namespace vondra
