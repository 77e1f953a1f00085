/*
 * Checks the metadata model: its vocabulary of fields, the text format it is stored in, the user's
 * FITS keywords and the reading of positions. Fields are kept in the profile value "save" as
 * records like "key=en=1;" and "key=val=text;", keywords in "save2" as "name=enabled=type=value;",
 * both as UTF-16 bytes. The tests build a model's fields first and then load stored records into
 * it. Reading back goes through a second model, so that a value can come from the profile alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture/metadata_model.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::capture {
namespace {

// The order of the members matters: env_ takes its value from store_, so the directory has to
// exist first. Destruction runs the other way, and the variable is put back before the directory
// goes.
class MetadataProfile : public ::testing::Test {
 protected:
  testsupport::TempDir store_{"metadata-test"};
  testsupport::ScopedEnv env_{"VONDRA_HKCU_DIR", store_.path().string()};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};

  MetadataModel Built(bool astronomy) {
    MetadataModel m(astronomy);
    m.BuildFields();
    return m;
  }
  wxString Stored(const char* name) {
    const auto bytes = profile_.GetBinary("Metadata", name);
    return bytes ? FromUtf16Bytes(*bytes).value_or("<odd>") : wxString("<none>");
  }
  // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure ends this
  // helper, not the test that called it.
  void Store(const char* name, const wxString& text) {
    ASSERT_TRUE(profile_.WriteBinary("Metadata", name, ToUtf16Bytes(text)));
  }
};

TEST(MetadataVocabulary, SixtyOneRowsWithTheirFlags) {
  MetadataModel astro(true), micro(false);
  astro.BuildFields();
  micro.BuildFields();
  // Stops the test before the loop below, which indexes 61 fields in both models.
  ASSERT_EQ(astro.Fields().size(), 61u);
  int automatic = 0, microscope = 0, microEnabled = 0;
  for (std::size_t i = 0; i < 61; ++i) {
    // A bool adds 0 or 1, so the sums are counts.
    automatic += astro.Fields()[i].IsAutomatic();
    microscope += micro.Fields()[i].microscope;
    microEnabled += micro.Fields()[i].enabled;
    EXPECT_TRUE(astro.Fields()[i].enabled);
  }
  EXPECT_EQ(automatic, 20);
  EXPECT_EQ(microscope, 13);
  EXPECT_EQ(microEnabled, 60);  // only "timestamp" starts disabled
  EXPECT_FALSE(micro.FindField("timestamp").enabled);
  const MetadataField& lat = astro.FindField("latitude");
  EXPECT_STREQ(lat.type, "latitude");
  EXPECT_STREQ(lat.minimum, "-90");
  EXPECT_STREQ(lat.maximum, "90");
  EXPECT_EQ(lat.fitsKeyword, "LATITUDE");
  EXPECT_EQ(astro.FindField("model").fitsKeyword, "INSTRUME");
  EXPECT_EQ(astro.FindField("rapnt").fitsKeyword, "RA_PNT");
  EXPECT_EQ(astro.Fields().back().key, std::string("rapnt"));
  EXPECT_STREQ(astro.FindField("focal").type, "real");
  // An unknown key gives a disabled field with a null key instead of an error, so a caller has to
  // test the key before using it as text.
  EXPECT_EQ(astro.FindField("nosuch").key, nullptr);
  EXPECT_FALSE(astro.FindField("nosuch").enabled);
}

// The dollar sign becomes $1, the semicolon $2 and the equals sign $3. Escaping the dollar sign
// itself keeps a typed "$3" apart from an escaped equals sign: it is stored as "$13". Reading has
// to go through the text once; replacing $1 first and $3 afterwards would turn "$13" into "=".
TEST(MetadataEscaping, RoundTripsSeparatorsInsideValues) {
  const struct {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"", ""},           {"plain text", "plain text"}, {"a=b;c$d", "a$3b$2c$1d"}, {"$3", "$13"},
      {"$;=", "$1$2$3"},  {";;", "$2$2"},                {"=1", "$31"},            {"$$2", "$1$12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeMetadataValue(c.plain), c.escaped) << c.plain;
    EXPECT_EQ(UnescapeMetadataValue(c.escaped), c.plain) << c.escaped;
  }
}

TEST_F(MetadataProfile, DescriptionWithSeparatorsIsStoredEscapedAndReadsBack) {
  MetadataModel m = Built(false);
  // Holds all three special characters and one outside ASCII, so both the escaping and the
  // encoding are put to use.
  const wxString text = wxString::FromUTF8("x=1; cost $5 \xC2\xB5m");
  ASSERT_TRUE(m.SetValue(MetadataTarget::Field("description"), &text));
  ASSERT_TRUE(m.SaveFields(profile_));
  const wxString stored = Stored("save");
  EXPECT_NE(stored.Find(wxString::FromUTF8("description=val=x$31$2 cost $15 \xC2\xB5m;")), wxNOT_FOUND) << stored;
  EXPECT_TRUE(stored.StartsWith("model=en=1;sn=en=1;imageid=en=1;"));
  // The raw bytes are UTF-16LE without a terminator.
  const auto bytes = profile_.GetBinary("Metadata", "save");
  ASSERT_TRUE(bytes && bytes->size() >= 4);
  EXPECT_EQ((*bytes)[0], 'm');
  EXPECT_EQ((*bytes)[1], 0);
  EXPECT_EQ((*bytes)[bytes->size() - 2], ';');  // no terminating zero after the last record
  EXPECT_EQ(bytes->back(), 0);

  MetadataModel back = Built(false);
  back.LoadFields(profile_);
  EXPECT_EQ(back.FindField("description").value, text);
}

TEST_F(MetadataProfile, AutomaticFieldsNeverGetAValue) {
  MetadataModel m = Built(true);
  const wxString text = "Someone's camera";
  EXPECT_FALSE(m.SetValue(MetadataTarget::Field("model"), &text));
  ASSERT_TRUE(m.SaveFields(profile_));
  EXPECT_EQ(Stored("save").Find("model=val="), wxNOT_FOUND);
  // The stored value for the automatic field must be ignored, while the switch stored for the same
  // field still counts.
  Store("save", "model=val=forged;model=en=0;copyright=val=me;");
  MetadataModel back = Built(true);
  back.LoadFields(profile_);
  EXPECT_TRUE(back.FindField("model").IsAutomatic());
  EXPECT_FALSE(back.FindField("model").enabled);
  EXPECT_EQ(back.FindField("copyright").value, "me");
}

TEST_F(MetadataProfile, MicroscopeEditionHidesAstronomyFieldsButReadsThem) {
  MetadataModel m = Built(false);
  ASSERT_TRUE(m.SaveFields(profile_));
  const wxString stored = Stored("save");
  EXPECT_EQ(stored.Find("creator="), wxNOT_FOUND);
  EXPECT_EQ(stored.Find("rapnt="), wxNOT_FOUND);
  EXPECT_NE(stored.Find("timestamp=en=0;"), wxNOT_FOUND);
  // Fields of the other edition are left out when saving but accepted when loading. The last two
  // records, an unknown key and one with too few parts, must not disturb the others.
  Store("save", "telescope=val=Refractor;filter=en=0;unknown=val=x;bad=record;");
  MetadataModel back = Built(false);
  back.LoadFields(profile_);
  EXPECT_EQ(back.FindField("telescope").value, "Refractor");
  EXPECT_FALSE(back.FindField("filter").enabled);
  EXPECT_FALSE(back.InEdition(back.FindField("telescope")));
}

TEST_F(MetadataProfile, KeywordRecordsAndTheirRules) {
  // Six records, three survivors. OBJECT is refused although it is well formed, as EXPTIME is
  // below; SHORT has no value part; the second FOCUS loses to the first. NOTE stays, with its
  // unknown type turned into str.
  Store("save2", "FOCUS=1=int=1234;OBJECT=1=str=M42;SHORT=1=str;NOTE=0=weird=a$2b;FOCUS=1=real=9;R=1=real=2.5;");
  MetadataModel m = Built(true);
  m.LoadFitsKeywords(profile_);
  ASSERT_EQ(m.Keywords().size(), 3u);
  EXPECT_EQ(m.Keywords()[0].keyword, "FOCUS");
  EXPECT_STREQ(m.Keywords()[0].type, "int");
  EXPECT_EQ(m.Keywords()[0].value, "1234");
  EXPECT_EQ(m.Keywords()[1].keyword, "NOTE");
  EXPECT_FALSE(m.Keywords()[1].enabled);
  EXPECT_STREQ(m.Keywords()[1].type, "str");
  EXPECT_EQ(m.Keywords()[1].value, "a;b");
  EXPECT_STREQ(m.Keywords()[2].type, "real");
  const wxString v = "7";
  // Keyword targets count from 1: 3 is R, the last one, 4 is past the end, and a default target
  // selects nothing.
  EXPECT_TRUE(m.SetValue(MetadataTarget::Keyword(3), &v));
  EXPECT_FALSE(m.SetValue(MetadataTarget::Keyword(4), &v));
  EXPECT_FALSE(m.SetValue(MetadataTarget{}, &v));
  // A null text clears the value, which is saved below as "FOCUS=1=int=;".
  EXPECT_TRUE(m.SetValue(MetadataTarget::Keyword(1), nullptr));
  EXPECT_EQ(m.Keywords()[0].value, "");
  EXPECT_FALSE(m.AddFitsKeyword("", "x", "str", true));
  EXPECT_FALSE(m.AddFitsKeyword("EXPTIME", "x", "str", true));
  EXPECT_TRUE(m.AddFitsKeyword("focus", "x", "str", true));  // case-sensitive
  ASSERT_TRUE(m.SaveFitsKeywords(profile_));
  // Keywords are written in list order, with the corrected type of NOTE and its semicolon escaped
  // again.
  EXPECT_EQ(Stored("save2"), "FOCUS=1=int=;NOTE=0=str=a$2b;R=1=real=7;focus=1=str=x;");
}

TEST_F(MetadataProfile, OddByteLengthIsIgnoredAsAWhole) {
  std::vector<std::uint8_t> bytes = ToUtf16Bytes("copyright=val=me;");
  // 17 characters make 34 bytes, and one more cannot be UTF-16. The complete record in front of
  // the extra byte is not used either.
  bytes.push_back(0);
  ASSERT_TRUE(profile_.WriteBinary("Metadata", "save", bytes));
  ASSERT_TRUE(profile_.WriteBinary("Metadata", "save2", bytes));
  MetadataModel m = Built(false);
  m.LoadFields(profile_);
  m.LoadFitsKeywords(profile_);
  EXPECT_EQ(m.FindField("copyright").value, "");
  EXPECT_TRUE(m.Keywords().empty());
}

TEST(LatLong, ParsingTable) {
  // A decimal number may end in a letter, while degrees, minutes and seconds need the letter in
  // front. "12.30'" is read as 12 minutes and 30 seconds, giving 47.208333; as 12.3 minutes it
  // would give 47.205. The literals are split after \xBA because the digits that follow would
  // otherwise count as part of the escape.
  const struct {
    const char* text;
    bool latitude;
    bool ok;
    double value;
  } cases[] = {
      {"47.5S", true, true, -47.5},
      {"N47.12.30", true, true, 47.208333},
      {"47.5Q", true, false, 0},
      {"", true, false, 0},
      {"-12.25", true, true, -12.25},
      {"12", false, true, 12},
      {"8.5E", false, true, 8.5},
      {"8.5E", true, false, 0},  // E is no latitude letter
      {"8.5W", false, true, -8.5},
      {"-8.5W", false, true, -8.5},  // already negative stays so
      {"47.5n", true, true, 47.5},
      {"S47.12.30", true, true, -47.208333},
      {"W8.30.0", false, true, -8.5},
      {"47.12.30", true, false, 0},  // taken as a number and a '.' letter
      {"N47\xC2\xBA" "12'30\"", true, true, 47.208333},
      {"S47\xC2\xBA" "12.30'", true, true, -47.208333},
      {"X47.12.30", true, false, 0},
      {"abc", true, false, 0},
      {"nan", true, false, 0},
      {"inf", true, false, 0},
  };
  for (const auto& c : cases) {
    double v = 12345;
    EXPECT_EQ(ParseLatLong(wxString::FromUTF8(c.text), v, c.latitude), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-6) << c.text;
    }
  }
}

// South and west make the value negative without flipping one that already is: S with -5 stays -5.
// A letter of the wrong axis is refused, and the value must then be unchanged.
TEST(LatLong, HemisphereLetters) {
  const struct {
    wchar_t letter;
    bool latitude;
    double in;
    bool ok;
    double out;
  } cases[] = {
      {L'N', true, 5, true, 5},   {L'n', true, 5, true, 5},    {L's', true, 5, true, -5},  {L'S', true, -5, true, -5},
      {L'E', false, 5, true, 5},  {L'w', false, 5, true, -5},  {L'E', true, 5, false, 5},  {L'N', false, 5, false, 5},
      {L'?', true, 5, false, 5},
  };
  for (const auto& c : cases) {
    double v = c.in;
    EXPECT_EQ(ApplyHemisphere(v, c.letter, c.latitude), c.ok) << static_cast<char>(c.letter);
    EXPECT_EQ(v, c.out);
  }
}

}  // namespace
}  // namespace lumavist::capture
