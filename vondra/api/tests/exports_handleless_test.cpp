// The exports that answer without a camera: names and versions, model lookups, the
// process-wide options and limits, the log exports, the back-end switches and the image
// helpers on caller buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/exports_support.h"
#include "api/library.h"
#include "base/version.h"
#include "kernels/clarity.h"
#include "models/model_table.h"
#include "platform/utf16.h"
#include "base/tests/test_support.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

using test::ProcessLogTest;

// Calls the exported functions straight from a host's side and checks return codes, written values
// and, where a call must leave things alone, sentinel values that have to survive. Many of the
// exports change process-wide state, so a setting made through one is read back through another or
// through ProcessLibrary(), TraceFlags or the captured log. The option and log tests run on
// fixtures derived from ProcessLogTest, and within a test the calls often depend on what earlier
// ones left behind, most of all for the back ends. FourCC packs the first character into the
// lowest byte, so "MONO" becomes 0x4F4E4F4D, the form the conversion tests pass in.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}

TEST(ExportNames, VersionPrefixAndNamingTexts) {
  const std::string version = DllVersion();
  EXPECT_EQ(version, kLibraryVersion);
  EXPECT_EQ(platform::Utf16ToUtf8(Vondra_Version()), version);
  // major.build.yyyymmdd
  unsigned major = 0, build = 0, date = 0;
  // Catches trailing text: sscanf must stop at 3 conversions, and a fourth would mean something
  // follows the date.
  char tail = 0;
  ASSERT_EQ(std::sscanf(version.c_str(), "%u.%u.%u%c", &major, &build, &date, &tail), 3) << version;
  // Counts the characters after the last dot, since %u would also accept a shorter or longer date.
  EXPECT_EQ(version.size() - version.rfind('.') - 1, 8u);
  EXPECT_GE(date, 20000101u);

  EXPECT_STREQ(DllPrefix(), "Vondra");
  EXPECT_EQ(std::u16string(DllCamName()), u"VonDra");
  EXPECT_EQ(DllMmgrName(), DllCamName());
  EXPECT_EQ(std::u16string(DllCompany()), u"MERIVO");

  DllAppName("Lumavist");
  EXPECT_EQ(ProcessLibrary().ApplicationName(), "Lumavist");
  DllAppName("");
  EXPECT_EQ(ProcessLibrary().ApplicationName(), "");
  // A non-empty name goes in first, otherwise the null call would find the name already empty and
  // prove nothing.
  DllAppName("x");
  DllAppName(nullptr);
  EXPECT_EQ(ProcessLibrary().ApplicationName(), "");
}

TEST(ExportNames, PixelFormatNamesAndTheirRange) {
  const char* expected[] = {"RAW8",   "RAW10",  "RAW12",  "RAW14",     "RAW16",  "YUV411",  "VUYY",
                            "YUV444", "RGB888", "GMCY8",  "GMCY12",    "UYVY",   "RAW12PACK", "RAW11",
                            "HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL", "RAW10PACK"};
  for (int code = 0; code < 20; ++code) EXPECT_STREQ(Vondra_get_PixelFormatName(code), expected[code]) << code;
  // Just below, just above and far outside 0 to 19; a code without a name gives null, not an empty
  // string.
  for (int code : {-1, 20, 21, 1000, INT32_MIN}) EXPECT_EQ(Vondra_get_PixelFormatName(code), nullptr) << code;
}

TEST(ExportNames, ModelLookupsFollowTheVendorRuleAndTheTable) {
  const VondraModel* const* all = Vondra_all_Model();
  // The list carries no length, so a null entry has to end it; the count is then held against the
  // table.
  std::size_t n = 0;
  while (all[n]) ++n;
  EXPECT_EQ(n, ModelTable().Count());
  EXPECT_EQ(n, 46u);
  // The public record is the head of the table's own record.
  EXPECT_EQ(static_cast<const void*>(all[0]), static_cast<const void*>(ModelTable().At(0)));

  // Pins entry 26 by its product id first, so a reordered table fails here and not in the lookups
  // below. The address comparison then shows that the lookup hands out the table's own record.
  const CameraModel* record26 = ModelTable().At(26);
  ASSERT_NE(record26, nullptr);
  ASSERT_EQ(record26->productIds[0], 0x6130);
  EXPECT_EQ(static_cast<const void*>(Vondra_get_Model(0x0547, 0x6130)), static_cast<const void*>(record26));
  EXPECT_EQ(std::u16string(Vondra_get_Model(0x0547, 0x6130)->name), std::u16string(record26->name));

  EXPECT_EQ(Vondra_get_Model(0x04B4, 0x00E2), nullptr);  // the chip vendor's other products
  EXPECT_EQ(Vondra_get_Model(0x1234, 0x6130), nullptr);
  EXPECT_EQ(Vondra_get_Model(0, 0x6130), nullptr);
  EXPECT_EQ(Vondra_get_Model(0x0547, 0), nullptr);
  EXPECT_EQ(Vondra_get_Model(0x0547, 0xFFFE), nullptr);
}

TEST(ExportNames, HostDefaultsAndLensNames) {
  std::uint32_t expo = 0;
  std::uint16_t target = 0;
  // Each output is optional: a null pointer is skipped and the other value is still written.
  EXPECT_EQ(DllGetDefAE(nullptr, &target), 0);
  EXPECT_EQ(target, 500);
  EXPECT_EQ(DllGetDefAE(&expo, nullptr), 0);
  EXPECT_EQ(expo, 350000u);
  EXPECT_EQ(DllAfStep(), 5);

  // Starts at 9 so that the 0 read back must have been written by the call.
  int mode = 9;
  EXPECT_EQ(Vondra_get_ProcessMode(nullptr, &mode), S_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(Vondra_get_ProcessMode(nullptr, nullptr), S_OK);
  EXPECT_EQ(Vondra_put_ProcessMode(nullptr, 3), S_OK);

  EXPECT_STREQ(DllLensName(241), "Canon EF 50mm f/1.2L USM");
  EXPECT_STREQ(DllLensName(172), "Sigma 150-600mm f/5-6.3 DG OS HSM|S");
  EXPECT_STREQ(DllLensName(43718), "Canon EF 50mm f/1.4 USM");  // the last entry
  // 0x10000 + 50 is 65586; its low 16 bits are 50, so the lookup answers for lens 50.
  EXPECT_STREQ(DllLensName(0x10000 + 50), "Canon EF-S 18-200mm f/3.5-5.6 IS");  // low 16 bits
  EXPECT_EQ(DllLensName(0), nullptr);  // the end marker names nothing
  EXPECT_EQ(DllLensName(51), nullptr);
}

// ---- options and limits without a camera ----

class GlobalOptions : public ProcessLogTest {};

TEST_F(GlobalOptions, TheGigeLossSettingsAreSetAndReadApart) {
  int v = -1;
  EXPECT_EQ(Vondra_put_Option(nullptr, 0x1008, 250), S_OK);
  EXPECT_EQ(Vondra_get_Option(nullptr, 0x1008, &v), S_OK);
  EXPECT_EQ(v, 250);
  // Setting 0x1008 must not show up under 0x1007. This read expects the initial 0, so it has to
  // come before the put of 10000 below.
  EXPECT_EQ(Vondra_get_Option(nullptr, 0x1007, &v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Vondra_put_Option(nullptr, 0x1007, 10000), S_OK);
  EXPECT_EQ(ProcessLibrary().Config().gvspLost.load(), 10000);

  // 10000 is accepted above and 10001 is the first value refused. 65536 + 5 would turn into a
  // valid 5 if it were cut to 16 bits before the range check.
  for (int bad : {10001, 65536 + 5, -1}) {
    EXPECT_EQ(Vondra_put_Option(nullptr, 0x1008, bad), E_INVALIDARG) << bad;
  }
  // A refused value leaves the last accepted one in place.
  EXPECT_EQ(ProcessLibrary().Config().gvcpLost.load(), 250);
  EXPECT_EQ(Vondra_get_Option(nullptr, 0x1008, nullptr), E_POINTER);
  EXPECT_EQ(Vondra_put_Option(nullptr, 0x1006, 1), E_INVALIDARG);
  EXPECT_EQ(Vondra_get_Option(nullptr, 0x1006, &v), E_INVALIDARG);
  // The output pointer is null here too, yet the answer is E_INVALIDARG and not E_POINTER: the
  // option number is judged before the pointer.
  EXPECT_EQ(Vondra_get_Option(nullptr, 59, nullptr), E_INVALIDARG);
}

TEST_F(GlobalOptions, TheSettingIsLoggedUnderItsTag) {
  CaptureLog();
  TraceFlags.store(kTraceDebug);
  Vondra_put_Option(nullptr, 0x1007, 12);
  const auto lines = Captured();
  // Exactly two lines in this order: the trace of the call with its arguments, then the setting
  // that was stored. The texts are compared whole, so a change to either format must be made here
  // as well.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Vondra_put_Option: arg = ((nil), 0x1007, 12)");
  EXPECT_EQ(lines[1], "GlobalOpton: GvspLost = 12");
}

TEST(GlobalLimits, DefectLimitsByExactKey) {
  int out = 0;
  EXPECT_EQ(DllReadPtr(nullptr, "maxdefectsize", 0, &out), S_OK);
  EXPECT_EQ(out, 0x400000);
  EXPECT_EQ(DllReadPtr(nullptr, "maxdefectpixel", 0, &out), S_OK);
  EXPECT_EQ(out, 0xFFFFF);
  // A sentinel: the refused keys below must not write to the output.
  out = 7;
  // Case, a trailing blank and a mere prefix each spoil the match, so keys are neither folded,
  // trimmed nor completed.
  for (const char* key : {"MaxDefectSize", "maxdefectsize ", "maxdefect", "", "defectnum"}) {
    EXPECT_EQ(DllReadPtr(nullptr, key, 0, &out), E_INVALIDARG) << key;
  }
  EXPECT_EQ(out, 7);
  EXPECT_EQ(DllReadPtr(nullptr, nullptr, 0, &out), E_POINTER);
  EXPECT_EQ(DllReadPtr(nullptr, "maxdefectsize", 0, nullptr), E_POINTER);
}

// ---- the log exports ----

class LogExports : public ProcessLogTest {};

TEST_F(LogExports, LevelSelection) {
  EXPECT_EQ(Vondra_log_Level(0), S_FALSE);  // none set
  // S_OK reports a change and S_FALSE that the selection was already in force, which is why the
  // same call answers differently the second time.
  EXPECT_EQ(Vondra_log_Level(2), S_OK);
  EXPECT_EQ(Vondra_log_Level(2), S_FALSE);
  // The mask 0x8300 covers the three level bits 0x8000, 0x200 and 0x100; level 2 leaves just 0x200
  // set among them.
  EXPECT_EQ(DllgetPrivateFlag() & 0x8300, 0x200u);
  EXPECT_EQ(Vondra_log_Level(4), S_OK);
  // A different number but no change: after 4, level 3 selects what is already set.
  EXPECT_EQ(Vondra_log_Level(3), S_FALSE);
  EXPECT_EQ(Vondra_log_Level(5), E_INVALIDARG);
  EXPECT_EQ(Vondra_log_Level(-1), E_INVALIDARG);
  // S_OK also shows that the two refused levels did not clear the selection made by level 4.
  EXPECT_EQ(Vondra_log_Level(0), S_OK);
  EXPECT_EQ(DllgetPrivateFlag() & 0x8300, 0u);
}

TEST_F(LogExports, TheFirstLogFileStays) {
  const std::string first = dir_ / "first.log";
  const std::string second = dir_ / "second.log";
  EXPECT_EQ(Vondra_log_File(platform::Utf8ToUtf16(first).c_str()), S_OK);
  EXPECT_NE(DllgetPrivateFlag() & 0x20000, 0u);  // local-time stamps
  // The second file is refused while the first is open, and the checks below show that it is not
  // even created and that lines still reach the first.
  EXPECT_EQ(Vondra_log_File(platform::Utf8ToUtf16(second).c_str()), E_UNEXPECTED);
  Vondra_log_str(0, "still here");
  EXPECT_TRUE(test::Contains(test::LogTexts(first), "still here"));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(LogExports, FilesThatCannotBeCreated) {
  EXPECT_EQ(Vondra_log_File(platform::Utf8ToUtf16(dir_ / "missing/dir/x.log").c_str()), E_INVALIDARG);
  // Root is not held back by permission bits, so the mode 0500 directory (no write bit) would not
  // refuse it and the check is skipped.
  if (geteuid() != 0) {
    const std::string locked = dir_ / "locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    EXPECT_EQ(Vondra_log_File(platform::Utf8ToUtf16(locked + "/x.log").c_str()), E_ACCESSDENIED);
  }
  // A failed open must not leave the log believing that it has a file.
  EXPECT_FALSE(ProcessLog().HasFile());
}

TEST_F(LogExports, HostLinesByLevel) {
  CaptureLog();
  struct Row {
    std::uint32_t flags;
    int level;
    bool written;
  };
  // Level 0 is written even with no flag set. 0x100 lets level 1 through, 0x200 level 2 but not 3,
  // and 0x8000 also levels 7 and -1.
  const Row rows[] = {{0, 0, true},          {0, 1, false},         {0x100, 1, true},  {0x8000, 1, true},
                      {0x100, 2, false},     {0x200, 2, true},      {0x200, 3, false}, {0x8000, 7, true},
                      {0x8000, -1, true},    {0x200, -1, false}};
  int i = 0;
  for (const Row& r : rows) {
    TraceFlags.store(r.flags);
    // The row number makes each text unique, so a line captured for an earlier row cannot satisfy
    // a later one. The increment happens here, before the parity test below, so row 0 goes through
    // Vondra_log, row 1 through Dlllogstr, and so on in turn.
    const std::string text = "line " + std::to_string(i++);
    const int n = (i % 2) ? Vondra_log(r.level, "%s", text.c_str()) : Dlllogstr(r.level, text.c_str());
    EXPECT_EQ(n > 0, r.written) << text;
    EXPECT_EQ(test::Contains(Captured(), text), r.written) << text;
  }
  // Formatting goes through the library's formatter: wide text and a cut at the line size.
  TraceFlags.store(0);
  // %ls takes 16-bit text here, whereas the C library's own printf on Linux expects 32-bit wide
  // characters. U+00B5 must come out as the UTF-8 bytes C2 B5.
  Vondra_log(0, "%s: %ls", "host", u"\u00b5m");
  EXPECT_TRUE(test::Contains(Captured(), "host: \xc2\xb5m"));
  // The cut line still counts as written: the return value stays positive while the captured text
  // remains below kLogLineBytes.
  const std::string longText(4000, 'x');
  EXPECT_GT(Dlllog(0, "%s", longText.c_str()), 0);
  EXPECT_LT(Captured().back().size(), kLogLineBytes);
}

// ---- back-end switches ----

int g_hotPlugs = 0;
// Counts callbacks, so the test can show at its end that none was delivered.
void HotPlug(void*) { ++g_hotPlugs; }

TEST(BackEndSwitches, OnlyTheFirstCallStartsABackEnd) {
  // One process, one first call each: the answers of the back ends that find nothing to run.
  EXPECT_EQ(Vondra_PciEnable(HotPlug, nullptr), 0);
  // Both PCI exports share one started state: 0 came from the first call, and 1 now says it was
  // already made, even through the other name.
  EXPECT_EQ(DllInitPci(HotPlug, nullptr), 1);
  EXPECT_EQ(Vondra_PciEnable(nullptr, nullptr), 1);
  EXPECT_EQ(DllGigeEnable(nullptr, nullptr), 0);      // the GigE back end starts
  EXPECT_EQ(Vondra_GigeEnable(HotPlug, nullptr), 0);  // a late callback is installed
  EXPECT_EQ(Vondra_GigeEnable(HotPlug, nullptr), 1);  // a second one is not
  const char16_t* none[] = {nullptr};
  EXPECT_EQ(DllInitCti(none, HotPlug, nullptr), 0);  // an empty producer list finds none
  // The producer-list call above counts as the start, although it found nothing, so this one
  // answers 1.
  EXPECT_EQ(Vondra_CtiEnable(HotPlug, nullptr, nullptr), 1);
  EXPECT_EQ(g_hotPlugs, 0);  // nothing simulated on the GigE side: no camera came or went
}

// ---- image helpers ----

TEST(ImageHelpers, WhiteBalanceConversionsAtNeutral) {
  int temp = 0, tint = 0;
  const int equal[3] = {300, 300, 300};
  // Equal gains mean neutral whatever their size: 300 in all three gives the temperature and tint
  // that convert back to 256 below.
  EXPECT_EQ(Vondra_Gain2TempTint(equal, &temp, &tint), S_OK);
  EXPECT_EQ(temp, 6503);
  EXPECT_EQ(tint, 1000);
  EXPECT_EQ(Vondra_Gain2TempTint(equal, nullptr, nullptr), S_OK);
  EXPECT_EQ(Vondra_Gain2TempTint(nullptr, &temp, &tint), E_INVALIDARG);

  int gains[3] = {0, 0, 0};
  EXPECT_EQ(Vondra_TempTint2Gain(6503, 1000, gains), 256);
  EXPECT_EQ(gains[0], 256);
  EXPECT_EQ(gains[2], 256);
  // The gain array is optional; the return value is the same without it.
  EXPECT_EQ(Vondra_TempTint2Gain(6503, 1000, nullptr), 256);
}

TEST(ImageHelpers, ClarityOverTheCentreFifthAndOverARegion) {
  const unsigned w = 101, h = 77;
  // Rows are padded to 4 bytes: 101 * 24 = 2424 bits, rounded up to 76 words of 32 bits, makes 304
  // bytes for 303 bytes of pixels.
  std::vector<std::uint8_t> image(((w * 24 + 31) / 32) * 4 * h);
  // A fixed seed keeps the noise the same on each run, and noise makes two regions differ, which
  // the comparison with the corner region relies on.
  std::mt19937 rng(7);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());
  const double centre = Vondra_calc_ClarityFactor(image.data(), 24, w, h);
  EXPECT_GT(centre, 0.0);
  // (101 - 20) / 2 = 40, (77 - 15) / 2 = 31, 20 x 15
  EXPECT_EQ(centre, Vondra_calc_ClarityFactorV2(image.data(), 24, w, h, 40, 31, 20, 15));
  EXPECT_NE(centre, Vondra_calc_ClarityFactorV2(image.data(), 24, w, h, 0, 0, 20, 15));
  // An offset with the top bit set is refused; a negative result is the error answer.
  EXPECT_LT(Vondra_calc_ClarityFactorV2(image.data(), 24, w, h, 0x80000000u, 0, 20, 15), 0.0);
  EXPECT_LT(Vondra_calc_ClarityFactorV2(image.data(), 24, w, h, 90, 0, 20, 15), 0.0);  // leaves the image
}

// Grey to colour: the output sits in a block of guard bytes.
struct GreyCase {
  const char* name;
  int inBits;
  int outBits;
  // Rows are rounded up to 4 bytes: three pixels take 9 bytes at 24 bits, giving 12, and 18 bytes
  // at 48 bits, giving 20. At 32 and 64 bits the 12 and 24 bytes need no padding.
  std::size_t pitch;  // output row pitch, 0 when nothing may be written
};

TEST(ImageHelpers, GreyToColourByDepth) {
  // An odd width makes the 24 and 48 bit rows need padding, so a wrong pitch shows up in the
  // second row.
  const int w = 3, h = 2;
  const std::uint16_t deep[w * h] = {0x0ABC, 0x0001, 0x0FFF, 0x0800, 0x0010, 0x0000};
  const std::uint8_t shallow[w * h] = {0x12, 0x00, 0xFF, 0x80, 0x7F, 0x01};
  const GreyCase cases[] = {
      {"8 -> 24", 8, 24, 12},  {"8 -> 32", 8, 32, 12},  {"8 -> 48", 8, 48, 0},   {"8 -> 16", 8, 16, 0},
      {"12 -> 24", 12, 24, 12}, {"12 -> 32", 12, 32, 12}, {"12 -> 48", 12, 48, 20}, {"12 -> 64", 12, 64, 24},
      {"12 -> 8", 12, 8, 0},   {"16 -> 48", 16, 48, 0},  {"16 -> 24", 16, 24, 0},
  };
  for (const auto fourcc : {FourCC("MONO"), FourCC("YYYY")}) {
    for (const GreyCase& c : cases) {
      std::array<std::uint8_t, 128> out;
      out.fill(0xEE);
      // Samples above 8 bits are read from 16-bit words, so the depth decides which buffer fits.
      const void* in = c.inBits > 8 ? static_cast<const void*>(deep) : static_cast<const void*>(shallow);
      Vondra_deBayerV2(fourcc, w, h, in, out.data(), static_cast<std::uint8_t>(c.inBits),
                       static_cast<std::uint8_t>(c.outBits));
      // With pitch 0 this is 0, and the guard check covers the whole buffer: an unsupported pair
      // of depths writes nothing.
      const std::size_t written = c.pitch * h;
      for (std::size_t i = written; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.name << " byte " << i;
      if (written == 0) continue;
      const std::size_t channel = c.outBits >= 48 ? 2 : 1;
      const std::size_t step = c.outBits / 8;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* px = out.data() + y * c.pitch + x * step;
          const unsigned grey = c.inBits > 8 ? deep[y * w + x] : shallow[y * w + x];
          // 8-bit output keeps the top bits and 16-bit output keeps the value unscaled. 0x0ABC at
          // 12 bits becomes 0xAB, or 0x0ABC stored low byte first as BC 0A.
          const unsigned want = channel == 2 ? grey : (c.inBits > 8 ? grey >> (c.inBits - 8) : grey);
          for (int k = 0; k < 3; ++k) {
            unsigned got = px[k * channel];
            if (channel == 2) got |= px[k * channel + 1] << 8;
            EXPECT_EQ(got, want) << c.name << " at " << x << "," << y << " channel " << k;
          }
          // Only 32 and 64 bit pixels have a fourth channel, which must be written as 0 over the
          // 0xEE fill.
          if (step == 4 || step == 8) {
            EXPECT_EQ(px[3 * channel], 0) << c.name;
            if (channel == 2) {
              EXPECT_EQ(px[7], 0) << c.name;
            }
          }
        }
      }
    }
  }
}

TEST(ImageHelpers, GreyToColourSaturatesSamplesAboveTheirDepth) {
  const std::uint16_t in[2] = {0x0FFF, 0xFFFF};  // the second has bits above 12
  // Holds exactly one output row: two pixels of 3 bytes, padded from 6 to 8. The second pixel
  // starts at out[3].
  std::uint8_t out[8];
  Vondra_deBayerV2(FourCC("MONO"), 2, 1, in, out, 12, 24);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[3], 0xFF);
}

TEST(ImageHelpers, ConversionRefusesWhatItCannotRead) {
  std::array<std::uint8_t, 64> out;
  out.fill(0xEE);
  const std::uint8_t in[16] = {};
  // The function returns no status, so an untouched buffer is the only sign of refusal; null
  // input, negative width and zero height are tried in turn.
  Vondra_deBayerV2(FourCC("MONO"), 4, 4, nullptr, out.data(), 8, 24);
  Vondra_deBayerV2(FourCC("MONO"), -4, 4, in, out.data(), 8, 24);
  Vondra_deBayerV2(FourCC("RGGB"), 4, 0, in, out.data(), 8, 24);
  Vondra_deBayer(FourCC("GRBG"), 2, 2, in, out.data(), 8);  // too small to demosaic
  for (std::uint8_t b : out) ASSERT_EQ(b, 0xEE);
}

TEST(ImageHelpers, BayerInputGoesToTheDemosaic) {
  // A flat grey mosaic demosaics to flat grey (rows padded to 4 bytes).
  std::vector<std::uint8_t> raw(8 * 6, 100);
  // Filled with 0 so that a byte left unwritten, at the borders too, fails the check. Eight pixels
  // of 3 bytes make 24, which needs no padding.
  std::vector<std::uint8_t> out(24 * 6, 0);
  Vondra_deBayer(FourCC("RGGB"), 8, 6, raw.data(), out.data(), 8);
  for (std::uint8_t b : out) ASSERT_EQ(b, 100);
}

TEST(ImageHelpers, FlatFieldFileArgumentsAreCheckedFirst) {
  const std::uint8_t image[16] = {};
  const void* images[1] = {image};
  const char* path = "/nonexistent/ffc";
  // Each call spoils one argument and keeps the others usable, so a check that goes missing cannot
  // hide behind another.
  EXPECT_EQ(Vondra_FfcFile(nullptr, 1, 4, 4, FourCC("RGGB"), 8, path), E_INVALIDARG);
  EXPECT_EQ(Vondra_FfcFile(images, 1, 4, 4, FourCC("RGGB"), 8, nullptr), E_INVALIDARG);
  EXPECT_EQ(Vondra_FfcFile(images, 0, 4, 4, FourCC("RGGB"), 8, path), E_INVALIDARG);
  EXPECT_EQ(Vondra_FfcFile(images, 1, 0, 4, FourCC("RGGB"), 8, path), E_INVALIDARG);
  EXPECT_EQ(Vondra_FfcFile(images, 1, 4, 0, FourCC("RGGB"), 8, path), E_INVALIDARG);
  EXPECT_EQ(Vondra_FfcFile(images, 1, 4, 4, FourCC("RGGB"), 0, path), E_INVALIDARG);
}

}  // namespace
}  // namespace vondra
