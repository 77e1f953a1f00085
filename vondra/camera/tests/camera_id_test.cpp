// Camera ids: parsing, stripping, the open dispatcher and the USB open through the model
// table, against recording fakes and the simulated bus.
#include <gtest/gtest.h>

#include <map>

#include "api/camera_open.h"
#include "api/enumeration.h"
#include "base/log.h"
#include "base/tests/test_support.h"
#include "camera/tests/camera_test_support.h"
#include "device/tests/usb_test_support.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

using test::FactoryCalls;
using test::ScopedRecordingFactory;

std::string U8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// ---- parsing ---------------------------------------------------------------------------

struct ParseCase {
  const char16_t* id;
  const char16_t* cameraId;
  const char16_t* params;
};

TEST(CameraIdTest, ParseTable) {
  const ParseCase cases[] = {
      {u"abc", u"abc", u"wb=temptint;ae=true"},
      {u"abc;p=1", u"abc", u";p=1"},
      {u"$abc", u"abc", u"wb=rgb;ae=false"},
      {u"$abc;p=1", u"abc", u"wb=rgb;ae=false;p=1"},
      {u"@abc", u"abc", u"wb=rgb;ae=true"},
      {u"@abc;x;y=2", u"abc", u"wb=rgb;ae=true;x;y=2"},
      {u"a;b;c", u"a", u";b;c"},
      {u"$;x", u"", u"wb=rgb;ae=false;x"},
      {u"$", u"", u"wb=rgb;ae=false"},
      {u"@", u"", u"wb=rgb;ae=true"},
      {u";", u"", u";"},
      {u"$$abc", u"$abc", u"wb=rgb;ae=false"},
      {u"\\\\?\\usb#vid_0547&pid_6130#sim0", u"\\\\?\\usb#vid_0547&pid_6130#sim0", u"wb=temptint;ae=true"},
  };
  for (const ParseCase& c : cases) {
    const CameraIdParts parts = ParseCameraId(c.id);
    EXPECT_EQ(U8(parts.cameraId), U8(c.cameraId)) << U8(c.id);
    EXPECT_EQ(U8(parts.params), U8(c.params)) << U8(c.id);
  }
}

TEST(CameraIdTest, StripAndGigeForms) {
  const std::pair<const char16_t*, const char16_t*> strip[] = {
      {u"!abc;x", u"abc"}, {u"%abc", u"abc"}, {u"$abc;p", u"abc"}, {u"@@abc", u"@abc"},
      {u"abc", u"abc"},    {u";x", u""},      {u"", u""},
  };
  for (const auto& [id, want] : strip) EXPECT_EQ(U8(StripCameraId(id)), U8(want)) << U8(id);
  EXPECT_EQ(StripCameraId(nullptr), u"");

  EXPECT_TRUE(IsGigeId(u"~key"));
  EXPECT_TRUE(IsGigeId(u"ip:10.0.0.2"));
  EXPECT_TRUE(IsGigeId(u"mac:001122334455"));
  EXPECT_FALSE(IsGigeId(u"IP:10.0.0.2"));
  EXPECT_FALSE(IsGigeId(u"Mac:00"));
  EXPECT_FALSE(IsGigeId(u"sn:123"));
}

// ---- OpenInternal with recording fakes ------------------------------------------------------

struct Recorded {
  std::vector<std::pair<std::u16string, std::u16string>> dispatch, usb;
};

TEST(CameraIdTest, OpenInternalHandsTheRightPartsOn) {
  struct Case {
    const char16_t* id;
    bool reaches;  // the opens are asked at all
    const char16_t* cameraId;
    const char16_t* params;
  };
  const Case cases[] = {
      {u"abc;p=1", true, u"abc", u";p=1"},
      {u"$abc;p=1", true, u"abc", u"wb=rgb;ae=false;p=1"},
      {u"@abc", true, u"abc", u"wb=rgb;ae=true"},
      {u"abc", true, u"abc", u"wb=temptint;ae=true"},
      {u"$;x", false, nullptr, nullptr},
      {u"", false, nullptr, nullptr},
      {nullptr, false, nullptr, nullptr},
  };
  test::BareCamera* made = nullptr;
  for (const Case& c : cases) {
    Recorded rec;
    const OpenPath dispatch = [&](const std::u16string& id, const std::u16string& params) -> BaseImpl* {
      rec.dispatch.emplace_back(id, params);
      return nullptr;
    };
    const OpenPath usb = [&](const std::u16string& id, const std::u16string& params) -> BaseImpl* {
      rec.usb.emplace_back(id, params);
      made = new test::BareCamera(ModelTable().FindByProductId(0x6130), test::NoStore());
      return made;
    };
    BaseImpl* h = OpenInternal(c.id, dispatch, usb);
    const std::string name = c.id ? U8(c.id) : "(null)";
    if (!c.reaches) {
      EXPECT_EQ(h, nullptr) << name;
      EXPECT_TRUE(rec.dispatch.empty() && rec.usb.empty()) << name;
      continue;
    }
    ASSERT_EQ(h, made) << name;
    ASSERT_EQ(rec.dispatch.size(), 1u) << name;
    ASSERT_EQ(rec.usb.size(), 1u) << name;
    EXPECT_EQ(U8(rec.dispatch[0].first), U8(c.cameraId)) << name;
    EXPECT_EQ(U8(rec.usb[0].second), U8(c.params)) << name;
    h->close();
  }
}

TEST(CameraIdTest, TheDispatchResultWinsOverTheUsbOpen) {
  test::BareCamera* fromDispatch = new test::BareCamera(ModelTable().FindByProductId(0x6130), test::NoStore());
  int usbCalls = 0;
  BaseImpl* h = OpenInternal(
      u"~cam", [&](const std::u16string&, const std::u16string&) -> BaseImpl* { return fromDispatch; },
      [&](const std::u16string&, const std::u16string&) -> BaseImpl* {
        ++usbCalls;
        return nullptr;
      });
  EXPECT_EQ(h, fromDispatch);
  EXPECT_EQ(usbCalls, 0);
  h->close();
}

TEST(CameraIdTest, AFailedOpenLogsNullptr) {
  test::TempDir dir;
  const std::string path = dir / "open.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  const std::uint32_t saved = TraceWord();
  TraceFlags.store(kTraceError);
  EXPECT_EQ(OpenInternal(u"$;x", nullptr, nullptr), nullptr);
  TraceFlags.store(saved);
  ProcessLog().CloseForTests();
  EXPECT_TRUE(test::Contains(test::LogTexts(path), "OpenInternal: h = nullptr"));
}

// ---- the USB open and the searches on the simulated bus --------------------------------------

class CameraOpenTest : public test::UsbSimTest {
 protected:
  static const CameraModel* P1() { return ModelTable().FindByProductId(0x6130); }

  // A record of our own that holds `pid`, in the family of the P1 record.
  static const CameraModel* TestRecord(std::uint16_t pid, const char16_t* name) {
    for (std::size_t i = 0; i < kModelTableSize; ++i) {
      const CameraModel* m = ModelTable().At(i);
      if (m && std::u16string_view(m->name) == name) return m;
    }
    CameraModel copy = *P1();
    copy.name = name;
    copy.classCode = "TESTREC";
    copy.productIds[0] = pid;
    copy.productIds[1] = copy.productIds[2] = 0;
    return ModelTable().Register(copy, ModelFamily::CCmosCam12);
  }
};

TEST_F(CameraOpenTest, VendorRuleOnPathsButNotOnTheIndexForm) {
  ASSERT_NE(TestRecord(0x00E2, u"TestE2"), nullptr);
  ScopedRecordingFactory factory(ModelFamily::CCmosCam12);
  struct Case {
    const char16_t* id;
    bool opens;
  };
  const Case cases[] = {
      {u"\\\\?\\usb#vid_04b4&pid_00e2#x", false},  // 0x04B4 only with 0x00E1
      {u"\\\\?\\usb#vid_0547&pid_00e2#x", true},   // 0x0547 with any product
      {u"\\\\?\\USB#VID_0547&PID_6130#X", true},   // the capital form
      {u"\\\\?\\usb#vid_1234&pid_6130#x", false},
      {u"\\\\?\\usb#vid_0547&pid_0000#x", false},
      {u"\\\\?\\usb#vid_0547&pid_beef#x", false},  // no record holds it
      {u"0-00e2", true},                            // no vendor test in the index form
      {u"3-6130", true},
      {u"0-0000", false},
      {u"x-6130", false},
      {u"Sn:123", false},
  };
  for (const Case& c : cases) {
    FactoryCalls().clear();
    BaseImpl* h = OpenUsb(c.id, u"wb=temptint;ae=true");
    EXPECT_EQ(h != nullptr, c.opens) << U8(c.id);
    if (h) {
      ASSERT_EQ(FactoryCalls().size(), 1u);
      EXPECT_EQ(U8(FactoryCalls()[0].cameraId), U8(c.id));
      h->close();
    }
  }
}

TEST_F(CameraOpenTest, AProductIdInTwoRecordsOpensWithTheFirst) {
  const CameraModel* second = TestRecord(0x6130, u"TestSecond6130");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, P1());
  ScopedRecordingFactory factory(ModelFamily::CCmosCam12);
  BaseImpl* h = OpenUsb(u"0-6130", u"");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(FactoryCalls().size(), 1u);
  EXPECT_EQ(FactoryCalls()[0].model, P1());
  EXPECT_EQ(FactoryCalls()[0].storeName, u"VD1300C");
  h->close();
}

TEST_F(CameraOpenTest, EmptyAndPrefixOnlyIdsOpenTheFirstCameraWithTheirDefaults) {
  auto first = Attach("usb");
  Attach("usb");
  ScopedRecordingFactory factory(ModelFamily::CCmosCam12);
  struct Case {
    const char16_t* id;
    bool tempTint;
    bool autoExposure;
  };
  const Case cases[] = {{nullptr, true, true}, {u"", true, true}, {u"$", false, false}, {u"@", false, true}};
  for (const Case& c : cases) {
    FactoryCalls().clear();
    ICam* h = OpenCamera(c.id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(FactoryCalls().size(), 1u);
    EXPECT_EQ(FactoryCalls()[0].cameraId, first->Path());
    EXPECT_EQ(FactoryCalls()[0].tempTint, c.tempTint);
    EXPECT_EQ(FactoryCalls()[0].autoExposure, c.autoExposure);
    CloseCamera(h);
  }
}

TEST_F(CameraOpenTest, OpenByIndexAndItsEnd) {
  Attach("usb");
  auto second = Attach("usb-mono");
  ScopedRecordingFactory colour(ModelFamily::CCmosCam12);
  ScopedRecordingFactory mono(ModelFamily::CSonyCcdCam01);
  BaseImpl* h = OpenByIndex(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FactoryCalls().back().cameraId, second->Path());
  h->close();
  EXPECT_EQ(OpenByIndex(2), nullptr);
  EXPECT_EQ(OpenByIndex(0xFFFFFFFFu), nullptr);
}

TEST_F(CameraOpenTest, NoCameraAtAll) {
  test::TempDir dir;
  const std::string path = dir / "none.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceError);
  DeviceEntry entries[2];
  std::memset(entries, 0x5A, sizeof entries);
  EXPECT_EQ(EnumV2(entries), 0u);
  EXPECT_EQ(EnumV2(nullptr), 0u);
  EXPECT_EQ(EnumCamera(entries), 0u);
  EXPECT_EQ(EnumLegacy(entries), 0u);
  EXPECT_EQ(EnumWithName(entries, nullptr), 0u);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(entries)[0], 0x5A);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(entries)[sizeof entries - 1], 0x5A);
  EXPECT_EQ(OpenCamera(nullptr), nullptr);
  EXPECT_EQ(OpenCamera(u"$"), nullptr);
  EXPECT_EQ(OpenByIndex(0), nullptr);
  EXPECT_EQ(OpenCamera(u"sn:12345"), nullptr);
  ProcessLog().CloseForTests();
  EXPECT_TRUE(test::Contains(test::LogTexts(path), "OpenHelper: no device found"));
}

// The searches read each USB candidate through the readers; the table maps a device
// path to its serial number and name.
class SearchTest : public CameraOpenTest {
 protected:
  UsbIdentityReaders Readers() {
    UsbIdentityReaders r;
    r.serialNumber = [this](const std::u16string& id, std::string& text) -> HRESULT {
      reads.push_back(id);
      auto it = serials.find(id);
      if (it == serials.end()) return E_FAIL;
      text = it->second;
      return S_OK;
    };
    r.userName = [this](const std::u16string& id, std::string& text) -> HRESULT {
      reads.push_back(id);
      auto it = names.find(id);
      if (it == names.end()) return E_NOTIMPL;
      text = it->second;
      return text.empty() ? S_FALSE : S_OK;
    };
    return r;
  }
  BaseImpl* Search(const char16_t* id) {
    const OpenPath usb = [this](const std::u16string& cameraId, const std::u16string&) -> BaseImpl* {
      opened.push_back(cameraId);
      return new test::BareCamera(P1(), test::NoStore());
    };
    return OpenDispatch(id, u"", Readers(), usb);
  }

  std::map<std::u16string, std::string> serials, names;
  std::vector<std::u16string> reads, opened;
};

TEST_F(SearchTest, SerialNumberSearchTakesTheFirstMatchAndSkipsUnreadableCandidates) {
  auto a = Attach("usb");
  auto b = Attach("usb");
  auto c = Attach("usb");
  // a cannot be read; b and c carry the same number.
  serials[b->Path()] = "TP20240101";
  serials[c->Path()] = "TP20240101";
  BaseImpl* h = Search(u"sn:TP20240101");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], b->Path());
  EXPECT_EQ(reads.size(), 2u);  // a (failed), then b
  h->close();
}

TEST_F(SearchTest, NameSearchIsExactAndCaseSensitive) {
  auto a = Attach("usb");
  auto b = Attach("usb");
  names[a->Path()] = "left scope";
  names[b->Path()] = "Right Scope";
  BaseImpl* h = Search(u"name:Right Scope");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(opened.back(), b->Path());
  h->close();
  EXPECT_EQ(Search(u"name:right scope"), nullptr);
  EXPECT_EQ(Search(u"name:Right"), nullptr);
  const std::size_t readsBefore = reads.size();
  // A capital prefix is no search at all: nothing is read, and the id is no other form.
  EXPECT_EQ(Search(u"Name:Right Scope"), nullptr);
  EXPECT_EQ(Search(u"Sn:TP20240101"), nullptr);
  EXPECT_EQ(reads.size(), readsBefore);
}

TEST_F(SearchTest, NoMatchGivesNull) {
  Attach("usb");
  EXPECT_EQ(Search(u"sn:nobody"), nullptr);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace vondra
