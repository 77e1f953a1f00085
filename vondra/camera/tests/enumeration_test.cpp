// Enumeration of the simulated USB cameras into DeviceEntry records: names, ids, the
// vendor rule, duplicate names, accessories and the 128-entry cap.
#include <gtest/gtest.h>

#include <cstring>

#include "api/enumeration.h"
#include "api/library.h"
#include "device/tests/usb_test_support.h"
#include "device/usb_path.h"
#include "platform/utf16.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace enumeration_test {
namespace {

std::string U8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// Each test attaches simulated devices, calls one enumeration variant and compares the entries in
// order. The expected lists rely on entries coming back in the order of attachment.
class EnumerationTest : public test::UsbSimTest {
 protected:
  std::vector<DeviceEntry> List(std::uint32_t (*variant)(DeviceEntry*)) {
    // The variant gets a bare pointer with no length, so the array must have room for the full cap
    // before the call; the returned count then trims it.
    std::vector<DeviceEntry> entries(kMaxDeviceEntries);
    const std::uint32_t n = variant(entries.data());
    entries.resize(n);
    return entries;
  }
  static std::vector<std::string> Names(const std::vector<DeviceEntry>& list) {
    std::vector<std::string> names;
    for (const DeviceEntry& e : list) names.push_back(U8(EntryName(e)));
    return names;
  }
  // Only the two ids differ from the plain "usb" persona, so a device that is left out was refused
  // for its ids and nothing else.
  std::shared_ptr<sim::SimUsbDevice> AttachIds(std::uint16_t vid, std::uint16_t pid) {
    sim::Persona p = Persona("usb");
    p.vendorId = vid;
    p.productId = pid;
    return Attach(p);
  }
};

TEST_F(EnumerationTest, EntriesCarryTheRecordNameThePathAndTheModel) {
  auto dev = Attach("usb");
  const auto list = List(EnumV2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(U8(EntryName(list[0])), "VD1300C");
  EXPECT_EQ(EntryId(list[0]), dev->Path());
  EXPECT_EQ(EntryModel(list[0]), ModelFor(sim::kStandInColourProductId));
  // The record as hosts see it: 64 + 64 wide characters and the model pointer.
  static_assert(sizeof(DeviceEntry) == 264);
  // 64 + 64 wide characters of 2 bytes make 256, so the pointer sits at byte 256, and its 8 bytes
  // bring the record to 264. This holds for 64-bit pointers only.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&list[0]) + 256,
            reinterpret_cast<const std::uint8_t*>(&list[0].model));
}

TEST_F(EnumerationTest, EqualNamesAreNumberedFromOneAndOthersStayAsTheyAre) {
  Attach("usb");
  Attach("usb-mono");
  Attach("usb");
  Attach("usb");
  // Numbers count within one name: the mono camera in second place keeps its plain name and uses
  // up no number, so the next colour camera is #2.
  EXPECT_EQ(Names(List(EnumV2)),
            (std::vector<std::string>{"VD1300C #1", "VD1400CCDM", "VD1300C #2", "VD1300C #3"}));
  EXPECT_EQ(EnumV2(nullptr), 4u);  // a null array gives the count only
}

TEST_F(EnumerationTest, VendorRule) {
  // A record that holds 0x00E2, so that only the vendor rule can refuse it.
  if (!ModelTable().FindByProductId(0x00E2)) {
    CameraModel copy = *ModelTable().FindByProductId(0x6130);
    copy.name = u"TestE2";
    copy.classCode = "TESTREC";
    copy.productIds[0] = 0x00E2;
    ASSERT_NE(ModelTable().Register(copy, ModelFamily::CCmosCam12), nullptr);
  }
  // Product 0x00E2 passes under vendor 0x0547 but not under 0x04B4, where 0x00E1 is accepted.
  // Product 0x6130 has a record, yet vendor 0x1234 keeps it out.
  auto anyProduct = AttachIds(0x0547, 0x00E2);
  AttachIds(0x04B4, 0x00E2);
  auto bootLoader = AttachIds(0x04B4, 0x00E1);
  AttachIds(0x1234, 0x6130);
  AttachIds(0x0547, 0xBEEF);  // no record
  const auto list = List(EnumV2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(EntryId(list[0]), anyProduct->Path());
  EXPECT_EQ(EntryId(list[1]), bootLoader->Path());
  EXPECT_EQ(U8(EntryName(list[1])), "FwUpdater");
}

TEST_F(EnumerationTest, AccessoriesAreListedOnlyByTheFullEnumeration) {
  Attach("usb");
  Attach("usb-filterwheel");
  Attach("usb-led");
  EXPECT_EQ(Names(List(EnumV2)), (std::vector<std::string>{"VD1300C", "FILTERWHEEL", "LEDLightSource"}));
  EXPECT_EQ(Names(List(EnumCamera)), (std::vector<std::string>{"VD1300C"}));
  DeviceEntry entries[kMaxDeviceEntries];
  // With a null reader the names stay as they are, and the count covers the camera alone, as with
  // EnumCamera.
  EXPECT_EQ(EnumWithName(entries, nullptr), 1u);
}

TEST_F(EnumerationTest, ADeviceSeenOnBothInterfaceClassesIsListedOnce) {
  auto dev = Attach("usb");
  std::vector<DeviceEntry> list;
  const std::vector<UsbDeviceInfo> devices = ProcessLibrary().Usb().Enumerate();
  // Both passes append to the same list from one snapshot of the devices, so the second has to
  // recognise the path that the first added.
  EnumUsbPaths(list, devices, kMakerClassText);
  EnumUsbPaths(list, devices, kUsbDeviceClassText);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(EntryId(list[0]), dev->Path());
}

TEST_F(EnumerationTest, NeverMoreThan128Entries) {
  sim::Persona small = Persona("usb");  // without the large memories, so 130 attach quickly
  small.dataPortSize = 4096;
  small.flashChipSize = 4096;
  for (int i = 0; i < 130; ++i) Attach(small);
  // One entry more than the cap, filled with 0x5A, serves as a guard: with 130 devices attached, a
  // write for a 129th entry would change its bytes.
  std::vector<DeviceEntry> buffer(kMaxDeviceEntries + 1);
  std::memset(static_cast<void*>(&buffer.back()), 0x5A, sizeof(DeviceEntry));
  EXPECT_EQ(EnumV2(buffer.data()), kMaxDeviceEntries);
  const auto* guard = reinterpret_cast<const std::uint8_t*>(&buffer.back());
  for (std::size_t i = 0; i < sizeof(DeviceEntry); ++i) ASSERT_EQ(guard[i], 0x5A) << i;
  EXPECT_EQ(U8(EntryName(buffer[127])), "VD1300C #128");
  // The count-only form stops at the cap too, so a caller may size its array from it.
  EXPECT_EQ(EnumV2(nullptr), kMaxDeviceEntries);
  EXPECT_EQ(EnumAll().size(), kMaxDeviceEntries);
}

TEST_F(EnumerationTest, UserNamesReplaceDisplayNamesOnlyWhenReadWithSuccess) {
  auto a = Attach("usb");
  auto b = Attach("usb");
  auto c = Attach("usb");
  auto d = Attach("usb");
  Attach("usb-filterwheel");
  const UserNameReader reader = [&](const char16_t* id, char buffer[256]) -> HRESULT {
    const std::u16string_view path(id);
    if (path == a->Path()) {
      std::strcpy(buffer, "Scope A");
      return S_OK;
    }
    // S_FALSE passes SUCCEEDED(), and the buffer is left unwritten here, so the enumeration has to
    // accept S_OK alone as a name.
    if (path == b->Path()) return S_FALSE;     // no name stored
    if (path == c->Path()) return E_DEVICEBUSY;  // could not be read
    std::strcpy(buffer, "Scope A");              // d shares a's name
    return S_OK;
  };
  DeviceEntry entries[kMaxDeviceEntries];
  ASSERT_EQ(EnumWithName(entries, reader), 4u);
  // Numbering comes after the user names are in place: a and d now share one name, b and c the
  // other, and each pair counts from 1. The filter wheel is not among the four.
  EXPECT_EQ(U8(EntryName(entries[0])), "Scope A #1");
  EXPECT_EQ(U8(EntryName(entries[1])), "VD1300C #1");
  EXPECT_EQ(U8(EntryName(entries[2])), "VD1300C #2");
  EXPECT_EQ(U8(EntryName(entries[3])), "Scope A #2");
}

TEST_F(EnumerationTest, UserNamesThatAreNotTextAreRefused) {
  Attach("usb");
  const UserNameReader reader = [](const char16_t*, char buffer[256]) -> HRESULT {
    // 0xC3 opens a two-byte sequence, but a space follows instead of a continuation byte. The
    // reader still answers S_OK, so only a check of the text itself can refuse the name.
    std::strcpy(buffer, "bad \xC3 name");  // a cut UTF-8 sequence
    return S_OK;
  };
  DeviceEntry entries[kMaxDeviceEntries];
  ASSERT_EQ(EnumWithName(entries, reader), 1u);
  EXPECT_EQ(U8(EntryName(entries[0])), "VD1300C");
}

TEST_F(EnumerationTest, LegacyFormHandsOutTheFirstGenerationModel) {
  Attach("usb");
  DeviceEntry entries[kMaxDeviceEntries];
  ASSERT_EQ(EnumLegacy(entries), 1u);
  const CameraModel* model = ModelFor(sim::kStandInColourProductId);
  // The legacy entry points at the v1 part inside the model record. The comparison goes through
  // void pointers, so it checks the address alone.
  EXPECT_EQ(static_cast<const void*>(entries[0].model), static_cast<const void*>(&model->v1));
  EXPECT_EQ(EnumLegacy(nullptr), 1u);
}

// `count` copies of `c`, then `suffix`. Built in place: GCC 12 warns falsely of the bounds of
// the string moved out of a concatenation.
std::string Named(std::size_t count, char c, const char* suffix) {
  std::string name(count, c);
  name += suffix;
  return name;
}

TEST(UniqueNamesTest, LongNamesKeepTheirSuffixWhole) {
  // 63 units is the longest name that fits the 64-unit field with its terminator. The suffix " #1"
  // takes 3, so 60 letters stay and the terminator remains at index 63.
  const std::u16string long63(63, u'x');
  std::vector<DeviceEntry> list = {MakeDeviceEntry(long63, u"a", nullptr), MakeDeviceEntry(long63, u"b", nullptr)};
  MakeNamesUnique(list);
  EXPECT_EQ(U8(EntryName(list[0])), Named(60, 'x', " #1"));
  EXPECT_EQ(U8(EntryName(list[1])), Named(60, 'x', " #2"));
  EXPECT_EQ(list[0].displayname[63], u'\0');

  // A surrogate pair at the cut goes whole.
  std::u16string pairAtCut(59, u'y');
  // The pair takes units 59 and 60, and "zz" fills the name to 63. A plain cut at 60 would keep
  // the first half of the pair alone, so the cut moves back to 59 and the result is 62 units long.
  pairAtCut += u"\U0001F600";
  pairAtCut += u"zz";
  list = {MakeDeviceEntry(pairAtCut, u"a", nullptr), MakeDeviceEntry(pairAtCut, u"b", nullptr)};
  MakeNamesUnique(list);
  EXPECT_EQ(U8(EntryName(list[0])), Named(59, 'y', " #1"));
}

}  // namespace
}  // namespace enumeration_test
}  // namespace vondra
