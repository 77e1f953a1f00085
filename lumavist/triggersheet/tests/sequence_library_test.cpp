// The library of named trigger sequences apart from windows: the bytes it is stored as
// (digest worked out independently), what a missing, short, damaged or empty stored value
// reads as, the menu texts of names with "&", and the name checks of the name dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "triggersheet/sequence_library.h"

namespace lumavist::triggersheet {
namespace {

using capture::TriggerSequence;

class SequenceLibrary : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (dir_.path() / "hkcu").string()};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
};

// Tag, MD5 of everything after byte 32, the count, then name length, UTF-16LE name, step
// count and steps (exposure, gain, delay) per sequence.
TEST_F(SequenceLibrary, IsStoredAsTheTaggedBlobByteForByte) {
  const std::vector<TriggerSequence> library = {{u"A&b", {{0, 0, 250}, {20000, 150, 0}}}, {u"", {}}};
  const std::vector<std::uint8_t> want = {
      0xb0, 0xb8, 0x8c, 0xc3, 0x47, 0xc4, 0xf7, 0x4a, 0x81, 0x54, 0x68, 0x9c, 0x4e, 0xfd, 0x0f, 0x61,
      0xda, 0x6b, 0x29, 0xf4, 0xec, 0xdb, 0xb9, 0x94, 0x3d, 0xcc, 0xaa, 0x23, 0xbc, 0xe4, 0xed, 0x8c,
      0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x00, 0x26, 0x00, 0x62, 0x00, 0x02, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfa, 0x00, 0x00, 0x00, 0x20, 0x4e,
      0x00, 0x00, 0x96, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00};
  ASSERT_TRUE(StoreSavedSequences(profile_, library));
  EXPECT_EQ(profile_.GetBinary("Sequencer", "save"), want);
  std::vector<TriggerSequence> read;
  EXPECT_EQ(LoadSavedSequences(profile_, read), StoredLibrary::Read);
  EXPECT_EQ(read, library);
}

TEST_F(SequenceLibrary, MissingShortDamagedAndEmptyStoredValues) {
  const std::vector<std::uint8_t> good = capture::WriteSequenceBlob({{u"x", {{0, 0, 0}, {100, 0, 0}}}});
  std::vector<std::uint8_t> digest = good;
  digest.at(digest.size() - 1) ^= 0x40;
  std::vector<std::uint8_t> tag = good;
  tag[0] ^= 1;
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 5);
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> stored;
    StoredLibrary result;
    std::size_t entries;  // of a library that held one entry before
  } cases[] = {
      {"no value", std::nullopt, StoredLibrary::None, 1},
      {"32 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 32), StoredLibrary::None, 1},
      {"wrong digest", digest, StoredLibrary::Unreadable, 0},
      {"wrong tag", tag, StoredLibrary::Unreadable, 0},
      {"cut short", truncated, StoredLibrary::Unreadable, 0},
      {"empty library", capture::WriteSequenceBlob({}), StoredLibrary::Read, 0},
      {"one entry", good, StoredLibrary::Read, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profile_.DeleteSection("Sequencer");
    if (c.stored) {
      ASSERT_TRUE(profile_.WriteBinary("Sequencer", "save", *c.stored));
    }
    std::vector<TriggerSequence> library = {{u"before", {}}};
    EXPECT_EQ(LoadSavedSequences(profile_, library), c.result);
    EXPECT_EQ(library.size(), c.entries);
  }
}

TEST(SequenceNames, MenuTextsShowTheNameAsTyped) {
  struct Case {
    std::u16string name;
    const char* text;
  } cases[] = {{u"Day & Night", "Day && Night"}, {u"&&", "&&&&"}, {u"&x&", "&&x&&"}, {u"plain", "plain"}, {u"", ""}};
  for (const Case& c : cases) EXPECT_EQ(SequenceMenuText(c.name), wxString::FromUTF8(c.text)) << c.text;
  // Beyond ASCII the name keeps its characters both ways.
  const std::u16string name = u"\u00b5s \u2192 ms";
  EXPECT_EQ(SequenceNameUnits(SequenceNameText(name)), name);
}

TEST(SequenceNames, TheNameDialogTrimsCutsAndRefusesEmptyAndTakenNames) {
  const std::vector<TriggerSequence> library = {{u"Fast", {}}, {u"Slow & steady", {}}};
  const wxString long300(wxUniChar('n'), 300);
  struct Case {
    const char* typed;
    const char* initial;
    SequenceNameCheck result;
    const char* name;
  } cases[] = {
      {"  Fast2 \t", "", SequenceNameCheck::Accept, "Fast2"},
      {"", "", SequenceNameCheck::Empty, ""},
      {"   ", "Fast", SequenceNameCheck::Empty, ""},
      {"Fast", "", SequenceNameCheck::Duplicate, "Fast"},
      {" Slow & steady ", "", SequenceNameCheck::Duplicate, "Slow & steady"},
      {"fast", "", SequenceNameCheck::Accept, "fast"},  // only the exact name is taken
      {"Fast", "Fast", SequenceNameCheck::Accept, "Fast"},  // renamed to itself
      {"Slow & steady", "Fast", SequenceNameCheck::Duplicate, "Slow & steady"},
  };
  for (const Case& c : cases) {
    wxString name = wxString::FromUTF8(c.typed);
    EXPECT_EQ(CheckSequenceName(name, wxString::FromUTF8(c.initial), library), c.result) << '"' << c.typed << '"';
    EXPECT_EQ(name, wxString::FromUTF8(c.name)) << '"' << c.typed << '"';
  }
  wxString name = long300;
  EXPECT_EQ(CheckSequenceName(name, "", library), SequenceNameCheck::Accept);
  EXPECT_EQ(name.length(), kSequenceNameLength);
}

}  // namespace
}  // namespace lumavist::triggersheet
