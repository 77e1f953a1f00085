// The name, path and limits of the next recording.
#include <gtest/gtest.h>

#include <fstream>

#include "capture/record_path.h"
#include "testsupport/temp_dir.h"

namespace lumavist::capture {
namespace {

namespace fs = std::filesystem;

// Checks how GetNextRecordPath turns a request, a running counter and an optional rename callback
// into a file name and recording limits. Each test builds its request with the fixture's helper,
// which fixes the clock and points at a scratch folder, then compares only the file name. The
// counter is passed by reference and keeps its value between calls, so within a test the order of
// calls decides the numbers expected. GoogleTest builds a new fixture for each test, so folder and
// counter start afresh.
class RecordPath : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { std::ofstream(dir.path() / name) << "x"; }
  RecordPathRequest Request(std::int32_t format, const wxString& prefix, std::int32_t fileType = 0) {
    RecordPathRequest r;
    r.folder = dir.path();
    r.record.format = format;
    r.record.title = prefix;
    r.record.ext = fileType;
    // A fixed clock makes the stamp predictable: 2026-03-04-05-06-07. The last field, 89, does not
    // appear in the names, so two requests within one second collide.
    r.now = {2026, 3, 4, 5, 6, 7, 89};
    return r;
  }
  // An empty result becomes readable text, so a mismatch is reported instead of an empty optional
  // being dereferenced.
  std::string Name(const std::optional<NextRecord>& next) { return next ? next->path.filename().string() : "<none>"; }

  testsupport::TempDir dir{"record-path"};
  std::uint32_t counter = 0;
};

TEST_F(RecordPath, ExtensionFollowsTheFileType) {
  // Values outside 0 to 2, here 3 and -1, fall back to ser.
  const std::pair<std::int32_t, std::string> table[] = {{0, "ser"}, {1, "avi"}, {2, "mp4"}, {3, "ser"}, {-1, "ser"}};
  for (const auto& [type, extension] : table) EXPECT_EQ(extension, RecordExtension(type)) << type;
}

TEST_F(RecordPath, CounterSkipsNumbersTakenByFiles) {
  Touch("0001.ser");
  Touch("0002.ser");
  // From 0 the counter passes the taken 1 and 2 and stops at 3.
  EXPECT_EQ("0003.ser", Name(GetNextRecordPath(Request(kRecordNameCounter, ""), counter, nullptr)));
  EXPECT_EQ(3u, counter);
  // 0003.ser was never created, so 0004 comes from the kept counter and not from a look at the
  // folder.
  EXPECT_EQ("0004.ser", Name(GetNextRecordPath(Request(kRecordNameCounter, ""), counter, nullptr)));
}

TEST_F(RecordPath, CounterWithAPrefix) {
  EXPECT_EQ("M42-0001.avi", Name(GetNextRecordPath(Request(kRecordNameCounter, "M42", 1), counter, nullptr)));
  EXPECT_EQ("M42-0002.avi", Name(GetNextRecordPath(Request(kRecordNameCounter, "M42", 1), counter, nullptr)));
}

TEST_F(RecordPath, TimeStampsOfTheSameSecondGetANumber) {
  struct Case {
    wxString prefix;
    std::string first, second;
  };
  const Case cases[] = {{"", "2026-03-04-05-06-07.ser", "2026-03-04-05-06-07(1).ser"},
                        {"Moon_", "Moon_2026-03-04-05-06-07.ser", "Moon_2026-03-04-05-06-07(1).ser"}};
  for (const Case& c : cases) {
    const auto first = GetNextRecordPath(Request(3, c.prefix), counter, nullptr);
    EXPECT_EQ(c.first, Name(first));
    // Only the existing file forces the (1), since the stamp is the same in both calls.
    Touch(c.first);
    EXPECT_EQ(c.second, Name(GetNextRecordPath(Request(3, c.prefix), counter, nullptr)));
  }
}

TEST_F(RecordPath, RenameDialogNamesTheFileAndItsCancelStartsNothing) {
  Touch("name.ser");
  RecordPathRequest r = Request(kRecordNameCounter, "");
  r.renameSwitch = true;
  wxString proposed;
  auto answer = [&](const wxString& p) -> std::optional<wxString> {
    proposed = p;
    return wxString("name");
  };
  // The typed name goes through the same check for taken files: name.ser exists, so (1) is added.
  EXPECT_EQ("name(1).ser", Name(GetNextRecordPath(r, counter, answer)));
  EXPECT_EQ("0001", proposed);
  // The same with a time stamp: the dialog shows the stamped name.
  r.record.format = 3;
  Touch("name(1).ser");
  EXPECT_EQ("name(2).ser", Name(GetNextRecordPath(r, counter, answer)));
  EXPECT_EQ("2026-03-04-05-06-07", proposed);
  // Cancel: nothing, but the counter keeps the number it took.
  r.record.format = kRecordNameCounter;
  EXPECT_FALSE(GetNextRecordPath(r, counter, [](const wxString&) { return std::optional<wxString>(); }));
  // The first call took 1, the stamped name took none, and the cancelled call took 2.
  EXPECT_EQ(2u, counter);
  // Without the switch, or when asking is not allowed (batch recording), no dialog shows.
  r.ask = false;
  EXPECT_EQ("0003.ser", Name(GetNextRecordPath(r, counter, [](const wxString&) -> std::optional<wxString> {
              ADD_FAILURE() << "no dialog";
              return std::nullopt;
            })));
}

TEST_F(RecordPath, LimitsOnlyWithTheirSwitches) {
  struct Case {
    bool timeOn, frameOn;
    std::int32_t time, frames;
  };
  const Case cases[] = {{false, false, 0, 0}, {true, false, 60, 0}, {false, true, 0, 500}, {true, true, 60, 500}};
  for (const Case& c : cases) {
    RecordPathRequest r = Request(kRecordNameCounter, "");
    // Both limits are filled in for every case, so a 0 in the result can only come from a switch
    // that is off.
    r.record.limitTime = 60;
    r.record.limitFrame = 500;
    r.record.limitTimeOn = c.timeOn;
    r.record.limitFrameOn = c.frameOn;
    const auto next = GetNextRecordPath(r, counter, nullptr);
    ASSERT_TRUE(next);
    EXPECT_EQ(c.time, next->timeLimit);
    EXPECT_EQ(c.frames, next->frameLimit);
  }
}

}  // namespace
}  // namespace lumavist::capture
