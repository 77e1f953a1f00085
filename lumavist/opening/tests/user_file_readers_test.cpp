// Every reader of a file the user opens, in one table, given what is no such file: a pipe of
// the file's name (which must not hold the reader), a folder, a file cut short, and where a
// format can claim it, a header that claims a picture larger than the program opens. Each
// ends with a failure, in bounded time, and without an exception.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quessel/quessel.h>

#include "browse/file_ops.h"
#include "camerapane/preset_files.h"
#include "capture/roi_presets.h"
#include "capture/target_list.h"
#include "capture/watermark_picture.h"
#include "compose/composite_presets.h"
#include "compose/dye_table.h"
#include "config/implcfg.h"
#include "config/settings_tree.h"
#include "core/image_controls.h"
#include "count/count_presets.h"
#include "database/db_blob.h"
#include "database/db_sql.h"
#include "gentl/genicam_xml.h"
#include "image/dib_files.h"
#include "image/image_files.h"
#include "image/packed_dib.h"
#include "image/quessel_files.h"
#include "image/ser_file.h"
#include "image/tft_file.h"
#include "measure/definition_files.h"
#include "measure/magnification_file.h"
#include "measure/measure_table_bundle.h"
#include "measure/unit_file.h"
#include "office/package.h"
#include "pipeline/correction_file.h"
#include "processing/kernel_library.h"
#include "saving/fits_file.h"
#include "settings/camera_accessories.h"
#include "settings/profile.h"
#include "testsupport/jpeg_writer.h"
#include "testsupport/temp_dir.h"
#include "viewstate/grid_preset_file.h"

namespace lumavist {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using image::PackedDib;

// Runs one parameterised test over a table of readers, each entry carrying functions that write a
// good file, read a file and, where possible, write an oversized one. SmallFileReaders and Readers
// build the entries and EveryReader joins them. For each entry the test proves that the whole file
// opens, cuts a copy of it in half, then tries a pipe, a folder and the oversized file, each under
// the same file name in a subfolder of its own. Every read goes through ReadBounded, which runs it
// on its own thread and waits for a limited time.
std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once. A failed write is not reported from here.
void Put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
}

// Here x counts bytes, not pixels. The value wraps at 256 (byte 40 of row 0 gets 280 - 256 = 24),
// so neighbouring bytes differ and a compressed file has real content to lose when it is cut. Rows
// are placed by Stride, since a row may be padded beyond width * 3 bytes.
PackedDib Picture(std::int32_t width, std::int32_t height) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  PackedDib dib = image::NewPackedDib(h);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width * 3; ++x)
      dib.Pixels()[static_cast<std::size_t>(y) * dib.Stride() + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(x * 7 + y * 3);
  return dib;
}

// The library answers nonzero for success. The picture has 64 * 48 = 3072 pixels, far below the
// limit the tests set, so the whole file can be opened again.
bool SaveWithLibrary(const fs::path& p, std::uint32_t format) {
  const PackedDib picture = Picture(64, 48);
  QuesselOptions options{};
  options.formatId = format;
  return Quessel_Save(p.c_str(), picture.data(), &options) != 0;
}

// A progressive JPEG of a small picture whose frame header is then made to claim
// `width` x `height`: its scans cover a sliver of what it claims.
bool ProgressiveJpegClaiming(const fs::path& p, std::uint16_t width, std::uint16_t height) {
  // One row serves all 48 lines. The callback hands out a pointer into it, so it has to live until
  // EncodeJpeg returns.
  const std::vector<std::uint8_t> row(64 * 3, 90);
  std::vector<std::uint8_t> bytes =
      testsupport::EncodeJpeg({.width = 64, .height = 48, .progressive = true}, [&row](int) { return row.data(); });
  // Starts behind the two-byte start marker and ends early enough that the last byte written, i +
  // 8, lies inside the data.
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {  // SOF2: length, precision, height, width
      // Sizes are stored high byte first. The marker takes i and i + 1, the length i + 2 and i +
      // 3, the precision i + 4. A height of 1000 is 0x03E8, so 0x03 goes to i + 5 and 0xE8 to i +
      // 6.
      bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(height);
      bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(width);
      Put(p, bytes);
      return true;
    }
  }
  // Without the marker no file is written, and the false answer fails the caller's assertion
  // instead of letting an unchanged picture pass as an oversized one.
  return false;
}

// One row of the table. An empty `make` skips both the whole and the cut file, and an empty
// `oversize` skips the last step; the pipe and the folder are tried for every entry. The name
// stays the same in all steps, so a reader that looks at the extension sees the expected one.
struct Reader {
  const char* kind;
  const char* name;
  // Writes a whole, readable file (so that a cut one can be made of it); null where the
  // program writes no such file.
  std::function<bool(const fs::path&)> make;
  // True when the file opened.
  std::function<bool(const fs::path&)> read;
  // Writes a file whose header claims more than the program opens, or far more picture than
  // the file holds; null when the format cannot claim it beyond the size checks of its file.
  std::function<bool(const fs::path&)> oversize;
  // False for a format without an end or a length of its own (plain text, a file stored as
  // it is): a file cut short is then only read in bounded time, without an exception.
  bool cutRefused = true;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; otherwise it
// would dump the raw bytes of the struct.
void PrintTo(const Reader& r, std::ostream* out) { *out << r.kind; }

// Low enough for small test files to pass it: 1100 x 1100 is 1,210,000 pixels and 1200 x 1000 is
// 1,200,000. The progressive file of 1000 x 1000 just equals it, and claims far more picture than
// its scans hold.
constexpr std::uint64_t kTestPixelLimit = 1'000'000;

// Larger than the bound of every reader of the program's own small files (lists, tables,
// presets, scripts): a whole file of the kind, then a hole to this size.
constexpr std::uintmax_t kPastSmallFileBounds = (std::uintmax_t{64} << 20) + 1;

// Wraps a writer so that its file is then grown to `size`, by default 67,108,865 bytes. The added
// part reads as zeros and takes little disk space where the file system keeps holes. The content
// at the start stays well formed, so a refusal has to come from the size or from the zeros behind
// it. The returned function owns its writer, and a failed resize gives false instead of an
// exception.
std::function<bool(const fs::path&)> Padded(std::function<bool(const fs::path&)> make,
                                            std::uintmax_t size = kPastSmallFileBounds) {
  return [make = std::move(make), size](const fs::path& p) {
    if (!make(p)) return false;
    std::error_code ec;
    fs::resize_file(p, size, ec);
    return !ec;
  };
}

bool PutText(const fs::path& p, std::string_view text) {
  Put(p, std::vector<std::uint8_t>(text.begin(), text.end()));
  // The size tells whether the write worked, which Put itself does not say.
  return fs::file_size(p) == text.size();
}

// Used for both writing and reading the ROI presets, so the two sides agree on the model. Its one
// resolution is large enough for the small region stored in the preset.
VondraModel RoiModel() {
  VondraModel m{};
  m.name = u"AB";
  m.preview = 1;
  m.still = 1;
  m.res[0] = {4096, 3000};
  return m;
}

// The program's own small files a user names or keeps: lists, tables, presets, scripts,
// correction files, stored copies.
std::vector<Reader> SmallFileReaders() {
  // Writers that are needed more than once, by `make` and by Padded or by several entries, get a
  // name first. The table keeps copies of them and nothing in it refers to this function's locals,
  // so the entries stay valid after the return.
  const auto dyeTable = [](const fs::path& p) {
    return compose::WriteDyeTable(p, "Dyes", {compose::DyeRow{wxString("GFP"), compose::DyeEntry{488, 507, 0x00FF00}}});
  };
  const auto kernels = [](const fs::path& p) {
    const std::vector<std::uint8_t> bytes = processing::EncodeKernelLibrary({*processing::BuiltInKernel(u"gauss 3x3")});
    Put(p, bytes);
    return fs::file_size(p) == bytes.size();
  };
  const auto roi = [](const fs::path& p) {
    return capture::WriteRoiPresetFile(p, {{10, 20, 110, 220, 1, wxString("Wide")}}, RoiModel(), 0);
  };
  const auto grid = [](const fs::path& p) {
    view::GridPreset preset;
    preset.name = L"Thirds";
    return view::WriteGridPresets(p, {preset}) == view::kGridFileOk;
  };
  const auto countPresets = [](const fs::path& p) {
    count::CountAutoSave save;
    save.name = u"Cells";
    const std::vector<std::uint8_t> bytes = count::CountAutoPresetFile({save});
    Put(p, bytes);
    return fs::file_size(p) == bytes.size();
  };
  const auto composite = [](const fs::path& p) {
    compose::CompositePreset preset;
    preset.name = u"Mix";
    preset.channels.resize(2);
    const std::vector<std::uint8_t> bytes = compose::SerializeCompositePresets({preset});
    Put(p, bytes);
    return fs::file_size(p) == bytes.size();
  };
  const auto measureTable = [](const fs::path& p) {
    return PutText(p, measure::ExportMeasureTable(measure::MeasureDefinitions{}, measure::ColumnLayout{}));
  };
  const auto luaCode = [](const fs::path& p) { return PutText(p, "function main() return 1 end\n"); };
  // The callback ignores the name it is asked for and answers with p, so whichever definition file
  // is wanted, it is the one under test. The lambda holds its own copy of the path.
  const auto definitionFiles = [](const fs::path& p) {
    return measure::DefinitionFiles([p](std::string_view) { return p; }, nullptr, {});
  };
  const auto noseList = [](const fs::path& p) {
    settings::NoseList list;
    list.port = "ttyS0";
    list.vendor = "Turret";
    list.objectives.push_back({1e6, wxString("10x"), wxString("um")});
    return settings::SaveNoseList(list, p);
  };
  const auto blob = [](const fs::path& p) { return PutText(p, "a file stored in a record"); };
  const auto bmp = [](const fs::path& p) { return SaveWithLibrary(p, kQuesselBmp); };
  // Three samples for each of 8 * 6 = 48 pixels, 144 in all; the sample count has to fit the width
  // and height.
  const auto field = [] {
    ravek::Field f;
    f.width = 8;
    f.height = 6;
    f.samples.assign(8 * 6 * 3, 40.0f);
    return f;
  };
  // Width, height and bit depth are stated again in the reader's expectation further down. Change
  // them together, or the whole file no longer matches.
  const auto correction = [](const fs::path& p) {
    vondra::CorrectionHeader header;
    header.tag = vondra::TagOf(vondra::CorrectionKind::Flat);
    header.width = 8;
    header.height = 6;
    header.bitDepth = 16;
    return vondra::WriteCorrectionFile(p.string(), header, std::vector<std::uint8_t>(8 * 6 * 4, 1)) == S_OK;
  };
  return {
      {"dye table", "dyes.txt", dyeTable,
       [](const fs::path& p) {
         const auto table = compose::ReadDyeTable(p);
         // Success means that the one row written comes back. The entry ends with false because
         // plain text has no end mark, so half a table may still be read.
         return table && table->rows.size() == 1;
       },
       Padded(dyeTable), false},
      {"dye list", "dyes.txt", dyeTable, [](const fs::path& p) { return compose::ReadDyeList(p, {}).size() == 1; },
       Padded(dyeTable), false},
      {"kernel library", processing::kElementLibraryFile, kernels,
       [](const fs::path& p) {
         const auto library = processing::ReadKernelLibraryFile(p);
         // Asking for `complete` as well keeps a library that was read in part from counting as
         // opened.
         return library && library->complete && library->records.size() == 1;
       },
       Padded(kernels)},
      {"length units", "units.dat",
       [](const fs::path& p) { return measure::WriteUnitFile(measure::DefaultLengthUnits(), 2, p); },
       [](const fs::path& p) {
         measure::LengthUnitTable table = measure::DefaultLengthUnits();
         // The table holds default units whether or not the read works, so the angle shows the
         // result: the writer stored 2, and 0 remains when nothing was read.
         std::int32_t angle = 0;
         measure::ReadUnitFile(table, angle, p, [](std::string_view) { return wxString(); });
         return angle == 2;
       },
       {}},
      {"magnifications", "magnifications.dat",
       [](const fs::path& p) {
         measure::MagnificationTable table;
         table.entries[0] = {wxString("10x"), 1e6, wxString("um")};
         table.current = 0;
         return measure::WriteMagnificationTable(table, p);
       },
       [](const fs::path& p) {
         measure::MagnificationTable table;
         // Only slot 0 was filled by the writer, so a whole file counts exactly one.
         return measure::ReadMagnificationTable(table, p) && measure::MagnificationCount(table) == 1;
       },
       {}},
      {"ROI presets", "camera.roi", roi,
       [](const fs::path& p) {
         capture::RoiPresetList list;
         return capture::ReadRoiPresetFile(p, RoiModel(), 0, 1, 1, list) == capture::kRoiOk && list.size() == 1;
       },
       Padded(roi)},
      {"grid presets", "presets.grid", grid,
       [](const fs::path& p) {
         std::vector<view::GridPreset> presets;
         return view::ReadGridPresets(p, presets) == view::kGridFileOk && presets.size() == 1;
       },
       Padded(grid)},
      {"count presets", "cells.capst", countPresets,
       [](const fs::path& p) {
         std::vector<std::uint8_t> bytes;
         std::vector<count::CountAutoSave> presets;
         // Loading the bytes and decoding them are separate steps, and a refusal by either one
         // counts as not opened.
         return count::ReadPresetFile(p, bytes) == 0 &&
                count::ReadCountAutoPresetFile(bytes, presets) == count::AutoPresetFileResult::Ok;
       },
       Padded(countPresets)},
      {"composite presets", "mix.cps", composite,
       [](const fs::path& p) {
         compose::CompositePresets presets;
         return compose::ReadCompositePresetFile(p, presets) == 0 && presets.size() == 1;
       },
       Padded(composite)},
      {"measure table", "table.jmt", measureTable,
       [](const fs::path& p) {
         std::string bytes;
         return measure::ReadMeasureTableFile(p, bytes) == 0 && measure::ReadMeasureTable(bytes).has_value();
       },
       Padded(measureTable)},
      {"measurement code", "measure.lua", luaCode,
       [](const fs::path& p) {
         std::string text;
         // Asks for some text and no more. Half a script still has some, so this entry does not
         // demand that a cut file be refused.
         return measure::ReadMeasureCodeFile(p, text) == 0 && !text.empty();
       },
       Padded(luaCode), false},
      {"measurement definitions", "rows.jro",
       [definitionFiles](const fs::path& p) {
         measure::MeasureDefinitions defs;
         defs.rowTypes = std::vector<measure::StatisticRow>{{"user", "Mine"}};
         return definitionFiles(p).Write(measure::DefinitionFile::RowTypes, defs);
       },
       [definitionFiles](const fs::path& p) {
         // The read gives no status that is used here. The row types are therefore checked for the
         // one row named "Mine" that the writer stored.
         measure::MeasureDefinitions defs;
         definitionFiles(p).ReadRowTypesFile(defs);
         return defs.rowTypes && defs.rowTypes->size() == 1 && defs.rowTypes->front().name == "Mine";
       },
       {}},
      {"objective list", "objectives.nose", noseList,
       [](const fs::path& p) {
         settings::NoseList list;
         settings::LoadNoseList(settings::Profile("Software\\UserFileReadersTest"), p, list);
         return list.objectives.size() == 1;
       },
       Padded(noseList)},
      {"database record file", "stored.bin", blob,
       [](const fs::path& p) {
         database::DbBlob record;
         return database::DbLoadFileBlob(record, p) && !record.data.empty();
       },
       {}, false},
      {"database password", "db.pwd",
       [](const fs::path& p) {
         std::string error;
         return database::StoreDbPassword(p, "a password", error);
       },
       [](const fs::path& p) { return database::LoadDbPassword(p) == "a password"; }, {}},
      {"watermark picture", "mark.bmp", bmp,
       [](const fs::path& p) { return capture::PrepareWatermarkFile(p, 0).fault == capture::WatermarkFault::None; },
       {}},
      {"picture through the toolkit", "toolkit.png", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselPng); },
       [](const fs::path& p) { return image::OpenImageFile(wxString(p.string())).IsOk(); }, {}},
      {"copy in the browser", "copied.bin", blob,
       [](const fs::path& p) {
         // The copy lands in a folder beside its source, inside the subfolder of the current step.
         // CopyInto lists the files it could not copy, so an empty list is success. A copy does
         // not look at the content, which is why a file cut short may pass.
         const fs::path folder = p.parent_path() / "copies";
         fs::create_directories(folder);
         return browse::CopyInto({p}, folder).failed.empty();
       },
       {}, false},
      {"office template", "report.docx",
       [](const fs::path& p) {
         office::Package package;
         package.Put("word/document.xml", "<w:document/>");
         package.SaveAs(p.string());
         return fs::exists(p);
       },
       [](const fs::path& p) {
         // A bad package is reported by an exception. DocumentError is the orderly refusal and
         // becomes false; an exception of another type goes on to ReadBounded, which reports that
         // the reader threw.
         try {
           return !office::Package::FromFile(p.string()).Parts().empty();
         } catch (const office::DocumentError&) {
           return false;
         }
       },
       {}},
      {"dark field", "dark.bmp",
       [field](const fs::path& p) { return ravek::WriteDarkBmp(p.string(), field()) == S_OK; },
       [](const fs::path& p) {
         ravek::Field f;
         return ravek::ReadDarkBmp(p.string(), &f) == S_OK;
       },
       {}},
      {"flat field", "flat.ffc",
       [field](const fs::path& p) { return ravek::WriteFlatFfc(p.string(), field()) == S_OK; },
       [](const fs::path& p) {
         ravek::Field f;
         return ravek::ReadFlatFfc(p.string(), &f) == S_OK;
       },
       {}},
      {"camera correction file", "flat.ffd", correction,
       [](const fs::path& p) {
         const vondra::FilePtr file = vondra::OpenCorrectionFile(p.string());
         // The open may already refuse, and a null file must not reach ReadCorrectionFile.
         if (!file) return false;
         // Repeats what the writer put in the header; the capacity is one element for each of the
         // 48 pixels.
         vondra::CorrectionExpect expect;
         expect.width = 8;
         expect.height = 6;
         expect.bitDepth = 16;
         expect.capacity = 8 * 6;
         vondra::CorrectionHeader header;
         std::vector<std::uint8_t> data;
         return vondra::ReadCorrectionFile(file.get(), expect, header, data) == vondra::CorrectionReadResult::Ok;
       },
       {}},
      {"camera library settings", "settings.json",
       [](const fs::path& p) { return PutText(p, "{\"camera\": {\"gain\": \"100\"}}"); },
       [](const fs::path& p) {
         vondra::SettingsTree tree;
         vondra::Implcfg::CfgFile(p.string(), vondra::Implcfg::kJson, tree);
         // The result is left in the tree, so the whole file has to hold at least one setting to
         // count as opened.
         return !tree.empty();
       },
       Padded([](const fs::path& p) { return PutText(p, "{}"); })},
      {"camera description", "camera.xml",
       [](const fs::path& p) { return PutText(p, "<RegisterDescription ModelName=\"Test\"/>"); },
       [](const fs::path& p) {
         // This step reads the text without parsing it as XML. Half a description is still text,
         // hence the false at the end of the entry.
         std::string out;
         vondra::readfile(p.string(), out);
         return !out.empty();
       },
       Padded([](const fs::path& p) { return PutText(p, "<RegisterDescription/>"); }), false},
  };
}

std::vector<Reader> Readers() {
  // The block is freed at once, as the answer needs only whether the open gave one. Zeroed options
  // leave the format id unset, unlike in SaveWithLibrary.
  const auto library = [](const fs::path& p) {
    QuesselOptions options{};
    void* block = Quessel_Open(p.c_str(), &options);
    Quessel_Free(block);
    return block != nullptr;
  };
  const auto tft = [](const fs::path& p) { return image::ReadTftFile(p, image::QuesselImageFileOpener()).ok; };
  // Makes a writer for one kind and side length, so the readable and the oversized file come from
  // the same code: side 40 gives 1,600 pixels, side 1100 gives 1,210,000 against the limit of
  // 1,000,000.
  const auto writeTft = [](image::TftKind kind, std::int32_t side) {
    return [kind, side](const fs::path& p) {
      std::string error;
      return image::WriteTftFile(p, Picture(side, side), kind, 90, {}, error);
    };
  };
  return {
      {"PNG", "picture.png", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselPng); }, library, {}},
      {"baseline JPEG", "picture.jpg", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselJpeg); }, library,
       [](const fs::path& p) { return ProgressiveJpegClaiming(p, 1200, 1000); }},
      {"progressive JPEG", "progressive.jpg", [](const fs::path& p) { return ProgressiveJpegClaiming(p, 64, 48); },
       library, [](const fs::path& p) { return ProgressiveJpegClaiming(p, 1000, 1000); }},
      {"TIFF", "picture.tif", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselTiff); }, library, {}},
      {"BMP", "picture.bmp", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselBmp); }, library, {}},
      {"TFT bitmap", "plain.tft", writeTft(image::TftKind::Bitmap, 40), tft, {}},
      {"TFT JPEG", "jpeg.tft", writeTft(image::TftKind::Jpeg, 40), tft, {}},
      {"TFT compressed", "packed.tft", writeTft(image::TftKind::Compressed, 40), tft,
       writeTft(image::TftKind::Compressed, 1100)},
      {"DIB file", "picture.dib", writeTft(image::TftKind::Bitmap, 40),
       [](const fs::path& p) { return static_cast<bool>(image::LoadDibFile(p, image::QuesselImageFileOpener())); },
       {}},
      {"FITS", "picture.fits",
       [](const fs::path& p) {
         return saving::WriteFitsImage(p, Picture(40, 30), {}, {}, 0, 0, false) == 0;
       },
       [](const fs::path& p) { return static_cast<bool>(saving::ReadFitsImage(p, nullptr)); }, {}},
      {"SER", "clip.ser", {},
       [](const fs::path& p) {
         // This entry has no writer and no oversized form, so the reader meets just the pipe and
         // the folder. Zero is success here, the reverse of the library's own calls.
         image::SerFile ser;
         return image::SerOpen(p, ser) == 0;
       },
       {}},
      {"camera preset", "camera.pgt",
       [](const fs::path& p) {
         // The items are filled with a nonzero value, and the file is written and read under the
         // same camera name.
         std::vector<vondra::PresetItem> items(3);
         for (auto& item : items) item.fill(7);
         return camerapane::WritePresetFile(p, u"Camera", items) == 0;
       },
       [](const fs::path& p) {
         std::vector<vondra::PresetItem> items;
         return camerapane::ReadPresetFile(p, u"Camera", items) == 0;
       },
       {}},
      {"camera property presets", "camera.hpst",
       [](const fs::path& p) {
         std::vector<camerapane::PropertyPreset> list(3);
         return camerapane::WritePropertyPresetFile(p, list) == 0;
       },
       [](const fs::path& p) {
         std::vector<camerapane::PropertyPreset> list;
         return camerapane::ReadPropertyPresetFile(p, list) == 0;
       },
       {}},
      {"target list", "targets.tgt",
       [](const fs::path& p) { return capture::WriteTargetListFile(p, {u"M 31", u"M 42", u"NGC 7000"}) == 0; },
       [](const fs::path& p) { return capture::ReadTargetListFile(p).status == capture::TargetListStatus::Read; },
       {}},
  };
}

// Runs each table entry as a test of its own. The pixel limit is set through a global call and so
// outlasts a test, which is why TearDown sets it to 200 million again.
class UserFileReaders : public testing::TestWithParam<Reader> {
 protected:
  void SetUp() override { Quessel_SetMaxPixels(kTestPixelLimit); }
  void TearDown() override { Quessel_SetMaxPixels(std::uint64_t{200} * 1'000'000); }

  // The reader's answer, or nothing when it did not answer within the bound. A reader that
  // waits on a pipe is then given writers (each open and closed at once) until it ends, as
  // one that opens the pipe again would wait again.
  std::optional<bool> ReadBounded(const Reader& r, const fs::path& p) {
    // Shared with the thread, which is detached and can outlive this call when the reader hangs.
    // For the same reason the thread gets copies of the read function and the path, not
    // references.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    // Detached on purpose of the bound: joining the thread, or the future of std::async, would
    // block for as long as the reader does.
    std::thread([answer, read = r.read, p] {
      try {
        answer->set_value(read(p) ? 1 : 0);
      } catch (...) {
        // An exception that left the thread would end the whole program, so it is turned into the
        // answer 2.
        answer->set_value(2);
      }
    }).detach();
    if (result.wait_for(10s) != std::future_status::ready) {
      // Up to 100 rounds of 100 ms, so a stuck reader gets about ten more seconds to come to an
      // end.
      for (int i = 0; i < 100 && result.wait_for(100ms) != std::future_status::ready; ++i) {
        // O_NONBLOCK keeps this open from waiting in its turn: when no one has the pipe open for
        // reading it fails at once. Opening and closing the write end releases a waiting reader,
        // which then finds the end of the file.
        const int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
      }
      if (result.wait_for(0s) != std::future_status::ready) ADD_FAILURE() << r.kind << ": the reader never ended";
      // Returned even if the reader ended with this help. An empty optional equals neither true
      // nor false, so every comparison in the test fails for a reader that waited.
      return std::nullopt;
    }
    const int got = result.get();
    // A thrown exception would also come out as false below; this check tells it from an orderly
    // refusal.
    EXPECT_NE(got, 2) << r.kind << ": the reader threw";
    return got == 1;
  }

  testsupport::TempDir dir_{"user-file-readers"};
};

TEST_P(UserFileReaders, WhatIsNoWholeFileFailsInBoundedTime) {
  const Reader& r = GetParam();
  if (r.make) {
    const fs::path whole = dir_.path() / "whole" / r.name;
    fs::create_directories(whole.parent_path());
    ASSERT_TRUE(r.make(whole)) << r.kind;
    // If a good file did not open, the refusals below would prove nothing, so the test ends here.
    ASSERT_EQ(ReadBounded(r, whole), true) << r.kind << ": the whole file opens";

    std::vector<std::uint8_t> bytes = Bytes(whole);
    // Keeps the first half, so a header usually survives while the data behind it is missing. The
    // 25 bytes of "a file stored in a record" become the 12 of "a file store".
    bytes.resize(bytes.size() / 2);
    const fs::path cut = dir_.path() / "cut" / r.name;
    fs::create_directories(cut.parent_path());
    Put(cut, bytes);
    const std::optional<bool> cutRead = ReadBounded(r, cut);
    // Formats that cannot notice the cut may answer either way, but they do have to answer in
    // time.
    if (r.cutRefused) EXPECT_EQ(cutRead, false) << r.kind << ": a file cut short";
    else EXPECT_TRUE(cutRead.has_value()) << r.kind << ": a file cut short";
  }

  const fs::path pipe = dir_.path() / "pipe" / r.name;
  fs::create_directories(pipe.parent_path());
  // Nothing opens this pipe for writing during the wait, so a reader that opens it in the ordinary
  // blocking way would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ReadBounded(r, pipe), false) << r.kind << ": a pipe (nothing means it waited for a writer)";

  const fs::path folder = dir_.path() / "folder" / r.name;
  // Creates the file name itself as a folder, so the reader is given a directory with the right
  // extension.
  fs::create_directories(folder);
  EXPECT_EQ(ReadBounded(r, folder), false) << r.kind << ": a folder";

  if (r.oversize) {
    const fs::path large = dir_.path() / "large" / r.name;
    fs::create_directories(large.parent_path());
    // A failed writer stops the test, since the refusal of a file that was not made would look
    // like success.
    ASSERT_TRUE(r.oversize(large)) << r.kind;
    EXPECT_EQ(ReadBounded(r, large), false) << r.kind << ": a header claiming more than the file holds or "
                                            << kTestPixelLimit << " pixels";
  }
}

std::vector<Reader> EveryReader() {
  std::vector<Reader> all = Readers();
  // The temporary vector lives until the loop ends, so its entries can be moved out instead of
  // copied.
  for (Reader& r : SmallFileReaders()) all.push_back(std::move(r));
  return all;
}

// The table is built when the tests are registered, before any SetUp runs. Building it stores
// functions and touches no file; the writers run later, inside the tests.
INSTANTIATE_TEST_SUITE_P(Every, UserFileReaders, testing::ValuesIn(EveryReader()),
                         [](const testing::TestParamInfo<Reader>& info) {
                           std::string name;
                           // A test name may hold letters, digits and underscores, so "TFT bitmap"
                           // becomes TFT_bitmap. Kinds must still differ after this, because
                           // GoogleTest rejects duplicate names. The cast is needed as isalnum is
                           // undefined for negative values.
                           for (const char c : std::string(info.param.kind))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace lumavist
