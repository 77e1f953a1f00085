/*
 * Checks text conversion, printf-style formatting, Windows result codes and GUID encoding against
 * fixed expected values. Conversions are run in both directions where an inverse exists, and
 * malformed or oversized input is given alongside good input. The tests are independent of one
 * another; the one that changes the process-wide locale puts it back itself.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/guid.h"
#include "platform/utf16.h"
#include "platform/wintypes.h"

using namespace platform;

TEST(Utf16, RoundTripsBmpAndSurrogatePairs) {
  const std::string utf8 = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7z";  // a é 日 📷 z
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  // Four characters take one unit each and U+1F4F7 takes two. Less 0x10000 it is 0xF4F7: the top
  // ten bits, 0x3D, give 0xD83D and the low ten, 0xF7, give 0xDCF7.
  ASSERT_EQ(utf16.size(), 6u);  // the camera emoji takes a pair
  EXPECT_EQ(utf16[3], 0xD83D);
  EXPECT_EQ(utf16[4], 0xDCF7);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  // Each rejected byte yields its own U+FFFD here, so the three-byte surrogate gives three.
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                  // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");        // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "x\xEF\xBF\xBDy");
}

TEST(Utf16, FieldCopyTruncatesWithoutSplittingPairsAndClearsTheRest) {
  struct Case {
    std::u16string src;
    std::size_t field;
    std::size_t written;
  };
  const char16_t pair[] = {u'a', u'b', 0xD83D, 0xDCF7, 0};
  const Case cases[] = {
      {u"hello", 8, 5},
      {u"hello", 5, 4},  // room for the terminator
      {pair, 4, 2},      // the pair would be cut: dropped whole
      {pair, 5, 4},
      {u"", 3, 0},
  };
  for (const auto& c : cases) {
    // Filled with a non-zero mark, so units the copy fails to clear show up in the loop below.
    std::vector<char16_t> field(c.field, u'#');
    EXPECT_EQ(CopyToField(std::span<char16_t>(field), c.src), c.written);
    EXPECT_EQ(FieldText(field), std::u16string_view(c.src).substr(0, c.written));
    for (std::size_t i = c.written; i < field.size(); ++i) EXPECT_EQ(field[i], 0) << i;
  }
  std::vector<char> narrow(4, '#');
  // Three of the four bytes are usable; "ab" leaves one, too few for the two-byte é.
  EXPECT_EQ(CopyToField(std::span<char>(narrow), "ab\xC3\xA9"), 2u);  // é would be split
}

TEST(Format, WideArgumentsAndWindowsLengthModifiers) {
  const char16_t* name = u"Cam\u00e9ra";
  EXPECT_EQ(Format("%s%s: arg = (%ls)", "Vondra_", "Open", name), "Vondra_Open: arg = (Cam\xC3\xA9ra)");
  EXPECT_EQ(Format("[%8ls]", u"ab"), "[      ab]");
  EXPECT_EQ(Format("%.2ls|%hs|%lc", u"abcdef", "x", int(u'\u00e9')), "ab|x|\xC3\xA9");
  EXPECT_EQ(Format("%I64u %I64d %llu", 18446744073709551615ull, -5ll, 7ull), "18446744073709551615 -5 7");
  EXPECT_EQ(Format("#:[%u:%02u:%02u.%03u][%u]%s\n", 1u, 2u, 3u, 4u, 99u, "x"), "#:[1:02:03.004][99]x\n");
  EXPECT_EQ(Format("%*d|%-4s|%%|0x%08x", 5, 42, "ab", 0x800700AAu), "   42|ab  |%|0x800700aa");
  // The cast gives the null a pointer type that matches %ls.
  EXPECT_EQ(Format("%ls", static_cast<const char16_t*>(nullptr)), "(null)");
  EXPECT_EQ(Format16("%d-%ls", 3, u"x"), u"3-x");
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no decimal-comma locale installed";
  // EXPECT rather than ASSERT: a failure must still reach the restore below.
  EXPECT_EQ(Format("%.2f", 1.5), "1.50");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ResultCodes, MatchWindowsValues) {
  // 170 is 0xAA, placed in the low bits of 0x80070000; the cast makes the signed code comparable.
  EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_BUSY)), 0x800700AAu);
  EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_GEN_FAILURE)), 0x8007001Fu);
  EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_MORE_DATA)), 0x800700EAu);
  // Zero stays zero instead of becoming the failure 0x80070000.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_PENDING));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST(Guid, WireFormIsLittleEndianAndTextRoundTrips) {
  // {66B8EAB5-B594-4141-95FC-691A81B445F6}
  const GUID g{0x66B8EAB5, 0xB594, 0x4141, {0x95, 0xFC, 0x69, 0x1A, 0x81, 0xB4, 0x45, 0xF6}};
  const auto bytes = GuidToBytes(g);
  // The first three fields have their bytes reversed; the last eight bytes keep their order.
  const std::uint8_t expected[16] = {0xB5, 0xEA, 0xB8, 0x66, 0x94, 0xB5, 0x41, 0x41,
                                     0x95, 0xFC, 0x69, 0x1A, 0x81, 0xB4, 0x45, 0xF6};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected));
  EXPECT_EQ(GuidFromBytes(bytes), g);
  EXPECT_FALSE(GuidFromBytes(std::span<const std::uint8_t>(expected, 15)));
  EXPECT_EQ(GuidToString(g), "{66B8EAB5-B594-4141-95FC-691A81B445F6}");
  EXPECT_EQ(GuidFromString("{b939dd61-0be0-45aa-8801-4b731fd1f92c}").value().Data1, 0xB939DD61u);
  // In turn: empty, a digit short, no braces, a wrong separator, a non-hex digit.
  for (const char* bad : {"", "{66B8EAB5-B594-4141-95FC-691A81B445F}", "66B8EAB5-B594-4141-95FC-691A81B445F6",
                          "{66B8EAB5+B594-4141-95FC-691A81B445F6}", "{66B8EAB5-B594-4141-95FC-691A81B445FG}"})
    EXPECT_FALSE(GuidFromString(bad)) << bad;
}
