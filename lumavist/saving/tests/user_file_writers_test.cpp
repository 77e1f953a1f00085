// Every writer of a file the user names or keeps, in one table: a write that fails part way
// (the file size limit reached, as on a full disk) leaves the older file of that name whole,
// and no temporary file beside it.
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camerapane/preset_files.h"
#include "capture/roi_presets.h"
#include "capture/target_list.h"
#include "compose/dye_table.h"
#include "core/image_controls.h"
#include "database/db_sql.h"
#include "image/tft_file.h"
#include "measure/column_layout.h"
#include "measure/definition_files.h"
#include "measure/magnification_file.h"
#include "measure/measurement_blob.h"
#include "measure/panes/list_exports.h"
#include "measure/unit_file.h"
#include "measure_fixtures.h"
#include "office/package.h"
#include "pipeline/correction_file.h"
#include "platform/atomic_file.h"
#include "processing/histogram_plot.h"
#include "processing/profile_export.h"
#include "processing/profile_sampling.h"
#include "quessel/quessel.h"
#include "saving/fits_file.h"
#include "saving/raw_file.h"
#include "settings/camera_accessories.h"
#include "testsupport/temp_dir.h"
#include "viewfile/safe_write.h"
#include "viewstate/grid_preset_file.h"

namespace lumavist {
namespace {

namespace fs = std::filesystem;

// A table of write functions drives one parameterised test: each writer makes a small file, has to
// fail on a large one under a lowered file size limit, and then succeeds without the limit.
// FileSizeLimit applies the limit for one scope and restores it on leaving, so the checks that
// follow run unhindered. Two further tests cover an appended log and the wording of a FITS
// failure. The limit and the signal setting belong to the whole process, so nothing else in it may
// write larger files meanwhile.
std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes larger than `bytes` fail with EFBIG (the signal ignored) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process; with the signal ignored, the write call returns an
    // error that the writer under test can handle.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // The soft limit alone is lowered. An ordinary process may raise it again up to the hard
    // limit, but could not undo a lowered hard limit.
    limit.rlim_cur = bytes;
    // Remembered so that a test can stop if the limit was not set, instead of blaming the writer
    // for succeeding.
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // The limit goes back first and the signal handling second, so there is no moment at which the
  // low limit meets the default action that ends the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_ = SIG_DFL;
  bool ok_ = false;
};

// A writer of one kind of file: `write(path, large)` writes a small file (large false) or
// one past the limit (large true); true when it says it succeeded.
struct Writer {
  // Appears in failure messages and, with other characters turned into underscores, as the test's
  // name; two kinds must therefore still differ after that change.
  const char* kind;
  // File name inside the test's folder; its extension is part of what the writer sees, and
  // "db.pwd" also selects the special limit.
  const char* name;
  std::function<bool(const fs::path&, bool large)> write;
};

// GoogleTest finds this by overload and prints the kind, where it would otherwise dump the bytes
// of the struct.
void PrintTo(const Writer& w, std::ostream* out) { *out << w.kind; }

// The small file is written before the limit is set, so it is the large one that has to exceed
// 4096 bytes.
constexpr rlim_t kLimit = 4096;

image::PackedDib Picture(std::int32_t width, std::int32_t height) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(h);
  // Noise: no writer compresses it below the limit.
  std::uint32_t state = 12345;
  // Covers everything behind the header, row padding included. For 200 x 150 pixels that is 600
  // bytes a row, 90000 in all.
  for (std::size_t i = 0; i < dib.size() - sizeof h; ++i) {
    state = state * 1664525u + 1013904223u;
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every run. The top byte
    // is taken because the low bits of such a generator repeat after short periods.
    dib.Pixels()[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return dib;
}

// Bytes no writer compresses below the limit.
std::string Noise(std::size_t size) {
  std::string text(size, ' ');
  std::uint32_t state = 777;
  for (char& c : text) {
    state = state * 1664525u + 1013904223u;
    // The remainder lies between 0 and 89, so the characters run from '!' (33) to 'z' (122):
    // printable, and without spaces.
    c = static_cast<char>('!' + (state >> 24) % 90);
  }
  return text;
}

// A fixed time, so that equal samples give equal records from run to run.
processing::LogStamp Stamp() { return {2026, 1, 2, 3, 4, 5, 6}; }

VondraModel RoiModel() {
  VondraModel m{};
  m.name = u"AB";
  m.preview = 1;
  m.still = 1;
  // The one still size; the preset rectangle used below, 10, 20, 110, 220, lies well inside it.
  m.res[0] = {4096, 3000};
  return m;
}

ravek::Field Field(std::int32_t width, std::int32_t height) {
  ravek::Field f;
  f.width = width;
  f.height = height;
  // Three samples a pixel. The large field of 60 x 40 has 7200 of them, more than the limit even
  // at one byte each; widening before the product keeps it out of 32-bit arithmetic.
  f.samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // Values stay between 0 and 199, which also fit into 8 bits.
  for (std::size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = static_cast<float>(i % 200);
  return f;
}

// A measurement set of `objects` objects in its session, the current one.
struct MeasuredSet : measuretest::SetFixture {
  explicit MeasuredSet(int objects) : SetFixture(1, objects) { session.RefreshMeasurementPanes(&view); }
  std::vector<measure::Mobj*> All() const {
    std::vector<measure::Mobj*> all;
    // The pointers are borrowed from the first layer; they hold as long as the set and its objects
    // do.
    for (const auto& o : set->Layers()[0]->Objects()) all.push_back(o.get());
    return all;
  }
};

// Each function reduces its writer's own way of reporting, be it 0, S_OK, a bool, an exception or
// a callback, to one bool. The test calls it three times on the same path, so it has to cope with
// a file that already exists.
std::vector<Writer> Writers() {
  return {
      {"live line-profile log", "profile.log",
       [](const fs::path& p, bool large) {
         // The first record of a new log: a log that cannot write it leaves the older file.
         platform::RecordLog log;
         if (log.Open(p.string()) != 0) return false;
         std::vector<processing::ProfileSample> samples(large ? 2000 : 3, processing::ProfileSample{100, 150, 200});
         // All samples go into a single record, so under the limit it is the very first record
         // that fails.
         return log.Append(processing::ProfileLogRecord(Stamp(), 0, samples, 255)) == 0;
       }},
      {"deleted objects log", "deleted.csv",
       [](const fs::path& p, bool large) {
         MeasuredSet f(large ? 3000 : 1);
         const measure::ColumnLayout columns = measure::DefaultColumnLayout(96);
         std::vector<int> errors;
         // Refers to the session, the columns and the error list, all locals declared before it
         // and therefore destroyed after it.
         measure::DeletedObjectsLog log(
             f.session, [&]() -> const measure::ColumnLayout& { return columns; }, [] { return false; },
             [&](int error) { errors.push_back(error); });
         log.path = p.string();
         const std::vector<measure::Mobj*> objects = f.All();
         log.AppendObjects(objects);
         // AppendObjects gives no result to test here; errors arrive through the callback, so
         // success is read as no error and a file that exists.
         return errors.empty() && fs::exists(p);
       }},
      {"measurements", "picture.msm",
       [](const fs::path& p, bool large) {
         MeasuredSet f(large ? 400 : 1);
         return measure::ExportMeasurementFile(*f.set, p);
       }},
      {"RAW picture", "picture.raw",
       [](const fs::path& p, bool large) {
         // One byte a sample: 100 * 80 = 8000 bytes are over the limit, 8 * 6 = 48 are not.
         const std::string samples = Noise(large ? 100 * 80 : 8 * 6);
         saving::RawImageView view;
         view.width = large ? 100 : 8;
         view.height = large ? 80 : 6;
         view.bitCount = 8;
         // The view points into the string and does not own the samples, so the string has to
         // outlive the write.
         view.samples = reinterpret_cast<const std::uint8_t*>(samples.data());
         view.stride = static_cast<std::size_t>(view.width);
         return saving::WriteRawFile(p, view, saving::RawSettings{}, {});
       }},
      {"TFT picture by the view's save", "picture.tft",
       [](const fs::path& p, bool large) {
         const image::PackedDib picture = Picture(large ? 200 : 8, large ? 150 : 6);
         std::string error;
         // The TFT writer receives a temporary path and not the target; keeping the older file is
         // therefore up to ReplaceFile in this entry.
         return viewfile::ReplaceFile(
             p,
             [&](const fs::path& temp, std::string& why) {
               return image::WriteTftFile(temp, picture, image::TftKind::Bitmap, 90, {}, why);
             },
             error);
       }},
      {"histogram text", "histogram.txt",
       [](const fs::path& p, bool large) {
         std::vector<std::uint32_t> counts(1024, 123456);
         return processing::WriteHistogramExport(p, counts.data(), large ? 10 : 2, true);
       }},
      {"length units", "units.dat",
       [](const fs::path& p, bool large) {
         // The file is larger than the limit whatever it holds: the limit fails the write.
         return measure::WriteUnitFile(measure::DefaultLengthUnits(), large ? 2 : 1, p);
       }},
      {"magnifications", "magnifications.dat",
       [](const fs::path& p, bool large) {
         measure::MagnificationTable table;
         table.entries[0] = {wxString("10x"), 1e6, wxString("um")};
         // A second row makes the content differ from the small file, which the last check of the
         // test needs.
         if (large) table.entries[1] = {wxString("40x"), 4e6, wxString("um")};
         return measure::WriteMagnificationTable(table, p);
       }},
      {"ROI presets", "camera.roi",
       [](const fs::path& p, bool large) {
         capture::RoiPresetList list(large ? 100 : 1, capture::RoiPreset{10, 20, 110, 220, 0, wxString("Wide")});
         return capture::WriteRoiPresetFile(p, list, RoiModel(), 0);
       }},
      {"grid presets", "presets.grid",
       [](const fs::path& p, bool large) {
         std::vector<view::GridPreset> presets(large ? 20 : 1);
         // The long names alone come to 4170 characters: 20 * 200 for the filling and 170 for
         // "preset 0" to "preset 19".
         for (std::size_t i = 0; i < presets.size(); ++i)
           presets[i].name = L"preset " + std::to_wstring(i) + std::wstring(large ? 200 : 0, L'x');
         return view::WriteGridPresets(p, presets) == view::kGridFileOk;
       }},
      {"dye table", "dyes.txt",
       [](const fs::path& p, bool large) {
         std::vector<compose::DyeRow> rows(large ? 300 : 1, compose::DyeRow{wxString("GFP"), compose::DyeEntry{488, 507, 0x00FF00}});
         return compose::WriteDyeTable(p, "Dyes", rows);
       }},
      {"objective list", "objectives.nose",
       [](const fs::path& p, bool large) {
         settings::NoseList list;
         list.port = "ttyS0";
         list.vendor = "Turret";
         list.objectives.resize(large ? 100 : 1, settings::ObjectiveEntry{1e6, wxString("10x"), wxString("um")});
         return settings::SaveNoseList(list, p);
       }},
      {"measurement definitions", "rows.jro",
       [](const fs::path& p, bool large) {
         measure::MeasureDefinitions defs;
         defs.rowTypes = std::vector<measure::StatisticRow>(large ? 200 : 1, measure::StatisticRow{"user", "Mine"});
         // The path callback ignores which definition file is asked for and answers with the
         // test's target, so that the write lands there.
         return measure::DefinitionFiles([p](std::string_view) { return p; }, nullptr, {})
             .Write(measure::DefinitionFile::RowTypes, defs);
       }},
      {"office document", "report.docx",
       [](const fs::path& p, bool large) {
         // The part is not parsed here, so noise will do as its content. With 90 different
         // characters, each carries about 6.5 bits, and 20000 of them stay near 16 KB even when
         // packed well.
         office::Package package;
         package.Put("word/document.xml", Noise(large ? 20000 : 10));
         try {
           package.SaveAs(p.string());
           return true;
         } catch (const office::DocumentError&) {
           // A failed save is announced by an exception; this turns it into the false that the
           // table expects, while other exception types still reach the test.
           return false;
         }
       }},
      {"camera correction file", "flat.ffd",
       [](const fs::path& p, bool large) {
         vondra::CorrectionHeader header;
         header.tag = vondra::TagOf(vondra::CorrectionKind::Flat);
         header.width = large ? 40 : 4;
         header.height = large ? 30 : 3;
         header.bitDepth = 16;
         // Four bytes for each pixel: 40 * 30 * 4 = 4800 for the large file, a little over the
         // limit, and 4 * 3 * 4 = 48 for the small one.
         const std::string values = Noise(std::size_t{header.width} * header.height * 4);
         return vondra::WriteCorrectionFile(
                    p.string(), header,
                    {reinterpret_cast<const std::uint8_t*>(values.data()), values.size()}) == S_OK;
       }},
      {"dark field", "dark.bmp",
       [](const fs::path& p, bool large) {
         return ravek::WriteDarkBmp(p.string(), Field(large ? 60 : 4, large ? 40 : 3)) == S_OK;
       }},
      {"flat field", "flat.ffc",
       [](const fs::path& p, bool large) {
         return ravek::WriteFlatFfc(p.string(), Field(large ? 60 : 4, large ? 40 : 3)) == S_OK;
       }},

      {"picture", "picture.png",
       [](const fs::path& p, bool large) {
         const image::PackedDib picture = Picture(large ? 200 : 8, large ? 150 : 6);
         QuesselOptions options{};
         options.formatId = kQuesselPng;
         // Here non-zero means success, the opposite of the FITS writer in the next entry, where 0
         // does.
         return Quessel_Save(p.c_str(), picture.data(), &options) != 0;
       }},
      {"FITS picture", "picture.fits",
       [](const fs::path& p, bool large) {
         return saving::WriteFitsImage(p, Picture(large ? 200 : 8, large ? 150 : 6), {}, {}, 0, 0, false) == 0;
       }},
      {"camera preset", "camera.pgt",
       [](const fs::path& p, bool large) {
         std::vector<vondra::PresetItem> items(large ? 40 : 1);
         for (std::size_t i = 0; i < items.size(); ++i) {
           items[i].fill(0);
           // A different first letter for neighbouring items; after 'z' the remainder starts again
           // at 'a', so item 26 equals item 0.
           items[i][0] = static_cast<std::uint8_t>('a' + i % 26);
         }
         return camerapane::WritePresetFile(p, u"Camera", items) == 0;
       }},
      {"camera property presets", "camera.hpst",
       [](const fs::path& p, bool large) {
         std::vector<camerapane::PropertyPreset> list(large ? 40 : 1);
         for (std::size_t i = 0; i < list.size(); ++i) list[i].name = "preset " + std::to_string(i);
         return camerapane::WritePropertyPresetFile(p, list) == 0;
       }},
      {"line profile text", "profile.txt",
       [](const fs::path& p, bool large) {
         std::vector<processing::ProfileSample> samples(large ? 2000 : 3, processing::ProfileSample{100, 150, 200});
         return processing::WriteProfileText(p, samples, 255, processing::ProfileColumns{});
       }},
      {"target list", "targets.tgt",
       [](const fs::path& p, bool large) {
         // 400 names of 14 characters make 5600 characters, past the limit even at one byte each.
         capture::TargetNames names(large ? 400 : 1, u"M 31 Andromeda");
         return capture::WriteTargetListFile(p, names) == 0;
       }},
      {"database password", "db.pwd",
       [](const fs::path& p, bool large) {
         // The password file is small whatever it holds: the limit is set below it instead.
         std::string error;
         return database::StoreDbPassword(p, large ? "a longer password" : "short", error);
       }},
  };
}

class UserFileWriters : public testing::TestWithParam<Writer> {
 protected:
  // A new folder for each test, so the count of entries in it is exact.
  testsupport::TempDir dir_{"user-file-writers"};
};

TEST_P(UserFileWriters, AFailedWriteLeavesTheOlderFileWhole) {
  const Writer& w = GetParam();
  const fs::path target = dir_.path() / w.name;
  ASSERT_TRUE(w.write(target, false)) << w.kind;
  const std::vector<std::uint8_t> before = Bytes(target);
  // Bytes also gives an empty result for a missing file; without this check, the comparison after
  // the failed write could pass with no file at all.
  ASSERT_FALSE(before.empty()) << w.kind;
  {
    // The password file is shorter than any useful limit: one byte fails its write.
    FileSizeLimit limit(std::string_view(w.name) == "db.pwd" ? 1 : kLimit);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(w.write(target, true)) << w.kind << ": a failed write is not reported as done";
  }
  EXPECT_EQ(Bytes(target), before) << w.kind << ": the older file is gone or changed";
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++entries;
  // The one entry is the target itself; anything more is a leftover of the failed write.
  EXPECT_EQ(entries, 1u) << w.kind << ": a temporary file was left behind";
  // Without the limit the new content replaces the old.
  ASSERT_TRUE(w.write(target, true)) << w.kind;
  // With the large write succeeding and changing the file, the earlier failure can be put down to
  // the limit and not to the data.
  EXPECT_NE(Bytes(target), before) << w.kind;
}

// A live log that runs out of room part way keeps every record written before, whole, says
// so, and ends; the next record goes nowhere.
TEST(LiveProfileLog, AFullDiskKeepsTheRecordsWrittenWhole) {
  testsupport::TempDir dir{"live-log-full"};
  const fs::path target = dir.path() / "profile.log";
  const std::vector<processing::ProfileSample> samples(7, processing::ProfileSample{10, 20, 30});
  // The stamp and samples are fixed, so every append writes the same bytes and the expected file
  // is this text repeated.
  const std::string record = processing::ProfileLogRecord(Stamp(), 0, samples, 255);
  std::string written;
  int error = 0;
  {
    FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    platform::RecordLog log;
    ASSERT_EQ(log.Open(target.string()), 0);
    // The limit is expected to end the loop; the bound of 10000 keeps a log that reports no error
    // from looping on.
    for (int i = 0; i < 10000 && error == 0; ++i) {
      error = log.Append(record);
      // Added after a successful append, so the failing record is not part of what the file should
      // hold.
      if (error == 0) written += record;
    }
    EXPECT_FALSE(log.IsOpen()) << "a log that could not write a record goes on";
    EXPECT_NE(log.Append(record), 0);
  }
  EXPECT_EQ(error, EFBIG);
  ASSERT_FALSE(written.empty());
  const std::vector<std::uint8_t> on = Bytes(target);
  // Comparing the whole content catches a partial last record as well as a lost earlier one.
  EXPECT_EQ(std::string(on.begin(), on.end()), written) << "the log ends inside a record, or lost records";
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A FITS write that runs out of room says so in plain words: in the header, or in the samples
// after a header that fitted.
TEST(FitsWriter, AFullDiskIsSaidToBeFull) {
  testsupport::TempDir dir{"fits-full"};
  // FITS files are built from blocks of 2880 bytes: 4096 ends inside the second block and 3 * 2880
  // = 8640 at the end of the third. The 90000 sample bytes of the picture exceed both.
  for (const rlim_t bytes : {kLimit, rlim_t{3 * 2880}}) {
    SCOPED_TRACE(bytes);
    int status = 0;
    {
      FileSizeLimit limit(bytes);
      ASSERT_TRUE(limit.ok());
      status = saving::WriteFitsImage(dir.path() / "full.fits", Picture(200, 150), {}, {}, 0, 0, false);
    }
    EXPECT_EQ(status, saving::kFitsDiskFull);
    EXPECT_EQ(saving::FitsStatusText(status), "The disk is full: the file cannot be written.");
    // There was no older file here, so after the failure neither the target nor a temporary file
    // may remain.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Every, UserFileWriters, testing::ValuesIn(Writers()),
                         [](const testing::TestParamInfo<Writer>& info) {
                           std::string name;
                           // GoogleTest wants names of letters, digits and underscores: "TFT
                           // picture by the view's save" becomes "TFT_picture_by_the_view_s_save".
                           // The cast matters because isalnum is undefined for negative char
                           // values.
                           for (const char c : std::string(info.param.kind)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace lumavist
