/*
 * Turns the manual count's categories into table texts for the list, the clipboard and a workbook,
 * and turns presets into a digest-sealed blob and a preset file and back. BuildCountTable formats
 * the rows once, and both export functions take the finished table, so the figures agree between
 * them. On the preset side, the file functions wrap the blob functions with an extension prefix,
 * and the reader accepts two record layouts while the writer produces the newer one. The functions
 * keep no state of their own between calls.
 */
#include "count/manual_count_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "office/new_workbook.h"
#include "platform/utf16.h"
#include "settings/digest_blob.h"
#include "view/export_options.h"

namespace lumavist::count {

namespace {

constexpr std::array<std::uint8_t, 16> kMagicV2 = {0x64, 0x42, 0x41, 0xBF, 0x90, 0xBB, 0xBA, 0x43,
                                                   0xBC, 0x33, 0xA1, 0x9A, 0x2B, 0x4B, 0x3D, 0x8F};
constexpr std::array<std::uint8_t, 16> kMagicV1 = {0x0E, 0xBE, 0xD7, 0xCB, 0x99, 0x96, 0x1E, 0x4A,
                                                   0x9F, 0x58, 0xF5, 0xA1, 0x9C, 0x05, 0x98, 0x66};
// Sixteen bytes of magic, sixteen of digest and four of count: 16 + 16 + 4 = 36. The digest covers
// the body from the count onwards.
constexpr std::size_t kHeaderBytes = 36;  // magic, digest, preset count
using settings::digest_blob::kDigestedFrom;

using settings::digest_blob::PutText;
using settings::digest_blob::PutU32;
using settings::digest_blob::Reader;

// A count no remaining bytes could hold is cut to what they could: every record takes at
// least `minBytes`. The lists are sized before reading, so this bounds the allocation.
std::uint32_t PlausibleCount(std::uint32_t count, std::size_t remaining, std::size_t minBytes) {
  // The extra one leaves room for a last record that is cut off, so the reader itself finds the
  // end of the data. With 20 bytes left and 8 per record, a claimed count of a million becomes 20
  // / 8 + 1 = 3, while a claimed count of 2 stays 2.
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, remaining / minBytes + 1));
}

}  // namespace

std::uint32_t DefaultMarkColour(std::size_t index) {
  // Indexes 0 to 19 have their own colour; index 20 and above repeat the last one, so a long
  // category list never reads past the palette.
  return index < kCountMarkPalette.size() ? kCountMarkPalette[index] : kCountMarkPalette.back();
}

CountTable BuildCountTable(const std::vector<view::CountCategory>& categories, const std::string& noName,
                           const std::string& totalName) {
  CountTable table;
  // The marks are summed before any row is built, because each share divides by the sum.
  for (const view::CountCategory& c : categories) table.marks += c.marks.size();
  char buffer[64];
  for (const view::CountCategory& c : categories) {
    CountRowTexts row;
    row.name = c.name.empty() ? noName : c.name;
    std::snprintf(buffer, sizeof buffer, "%zu", c.marks.size());
    row.count = buffer;
    // Without this test an unmarked table would divide by zero. The share text stays empty
    // instead, which WriteCountWorkbook takes as a cell to leave out.
    if (table.marks > 0) {
      // Each share is rounded by itself, so the rows need not add up to the total's 100%: three
      // categories with one mark each show 33.33% three times, 99.99% together.
      std::snprintf(buffer, sizeof buffer, "%.2f%%",
                    static_cast<double>(c.marks.size()) * 100.0 / static_cast<double>(table.marks));
      row.share = buffer;
    }
    table.rows.push_back(std::move(row));
  }
  // A single category would equal its own total, so the line starts at two. It is present even
  // when nothing is marked, then with the count 0 and no share; the exports therefore test the
  // mark count as well.
  if (categories.size() >= 2) {
    std::snprintf(buffer, sizeof buffer, "%zu", table.marks);
    table.total = CountRowTexts{totalName, buffer, table.marks > 0 ? "100%" : ""};
  }
  return table;
}

std::string CountClipboardText(const CountTable& table, const std::array<std::string, 3>& header) {
  std::string text = header[0] + "\t" + header[1] + "\t" + header[2] + "\r\n";
  for (const CountRowTexts& row : table.rows) text += row.name + "\t" + row.count + "\t" + row.share + "\r\n";
  // The exports write the total line only once marks exist.
  if (table.total && table.marks > 0) text += table.total->name + "\t" + table.total->count + "\t100%";
  return text;
}

void WriteCountWorkbook(const CountTable& table, const std::array<std::string, 3>& header, const std::string& path) {
  office::NewWorkbook book(path);
  const int sheet = book.AddSheet("Sheet1");
  int row = 0;
  // Cells are addressed column first, then row. The shared row counter advances once per call, so
  // the order of the calls below is the order in the sheet.
  auto put = [&](const std::string& a, const std::string& b, const std::string& c) {
    book.Put(sheet, {0, row}, a);
    book.Put(sheet, {1, row}, b);
    // No share is written while there is no mark at all.
    if (!c.empty()) book.Put(sheet, {2, row}, c);
    ++row;
  };
  put(header[0], header[1], header[2]);
  for (const CountRowTexts& r : table.rows) put(r.name, r.count, r.share);
  if (table.total && table.marks > 0) put(table.total->name, table.total->count, "100%");
  book.Close();
}

std::vector<std::uint8_t> CountManualPresetsToBlob(const CountManualPresets& presets) {
  // The tag, then room for the digest, then the body.
  std::vector<std::uint8_t> out(kDigestedFrom, 0);
  std::copy(kMagicV2.begin(), kMagicV2.end(), out.begin());
  PutU32(out, static_cast<std::uint32_t>(presets.size()));
  for (const CountManualSaveV2& p : presets) {
    PutText(out, p.name);
    PutU32(out, static_cast<std::uint32_t>(p.categories.size()));
    for (const CountManualPresetCategory& c : p.categories) {
      PutU32(out, c.colour);
      out.push_back(c.size);
      out.push_back(c.shape);
      PutText(out, c.name);
    }
  }
  // Sealing comes last because the digest is taken over the finished body; bytes appended or
  // changed afterwards would make the reader reject the blob.
  settings::digest_blob::Seal(out);
  return out;
}

CountManualPresets CountManualPresetsFromBlob(std::span<const std::uint8_t> blob) {
  CountManualPresets presets;
  // This length check also makes the two 16-byte magic comparisons below stay inside the blob.
  if (blob.size() < kHeaderBytes) return presets;
  int version = 0;
  if (std::equal(kMagicV2.begin(), kMagicV2.end(), blob.begin()))
    version = 2;
  else if (std::equal(kMagicV1.begin(), kMagicV1.end(), blob.begin()))
    version = 1;
  else
    return presets;
  if (!settings::digest_blob::Holds(blob)) return presets;
  Reader in(blob, kDigestedFrom);
  std::uint32_t count = 0;
  in.U32(count);
  // A preset record takes at least its name length and its category count.
  presets.resize(PlausibleCount(count, in.Remaining(), 8));
  for (CountManualSaveV2& p : presets) {
    std::uint32_t categories = 0;
    if (!in.Text(p.name) || !in.U32(categories)) return presets;
    // Smallest category record: version 2 has 4 bytes of colour, 1 of size, 1 of shape and 4 of
    // name length, which makes 10; version 1 lacks size and shape, which makes 8.
    p.categories.resize(PlausibleCount(categories, in.Remaining(), version == 2 ? 10 : 8));
    for (CountManualPresetCategory& c : p.categories) {
      if (!in.U32(c.colour)) return presets;
      if (version == 2) {
        if (!in.U8(c.size) || !in.U8(c.shape)) return presets;
      } else {
        // Version 1 stores neither size nor shape, so its marks take fixed values: size 3, the add
        // dialog's default too, and a square.
        c.size = 3;
        c.shape = kShapeSquare;
      }
      if (!in.Text(c.name)) return presets;
    }
  }
  return presets;
}

std::vector<std::uint8_t> CountManualPresetFile(const CountManualPresets& presets) {
  std::vector<std::uint8_t> out;
  // Low byte first, without the terminating zero: the six characters take 12 bytes.
  for (const char16_t* c = kManualPresetExtension; *c; ++c) {
    out.push_back(static_cast<std::uint8_t>(*c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(*c >> 8));
  }
  const std::vector<std::uint8_t> blob = CountManualPresetsToBlob(presets);
  out.insert(out.end(), blob.begin(), blob.end());
  return out;
}

PresetFileResult ReadCountManualPresetFile(std::span<const std::uint8_t> file, CountManualPresets& out) {
  const std::u16string_view extension(kManualPresetExtension);
  const std::size_t h = 2 * extension.size();
  // With the 12-byte prefix, a file of up to 28 bytes is ignored silently; from 29 bytes on, a
  // mismatch counts as a bad format.
  if (file.size() <= h + 16) return PresetFileResult::Ignored;
  for (std::size_t i = 0; i < extension.size(); ++i)
    if (file[2 * i] != (extension[i] & 0xFF) || file[2 * i + 1] != (extension[i] >> 8))
      return PresetFileResult::BadFormat;
  // Parsing goes into a local list, so the caller's list keeps its contents unless the result is
  // Ok.
  CountManualPresets read = CountManualPresetsFromBlob(file.subspan(h));
  if (read.empty()) return PresetFileResult::BadFormat;
  out = std::move(read);
  return PresetFileResult::Ok;
}

std::vector<view::CountCategory> CategoriesOfPreset(const CountManualSaveV2& preset) {
  std::vector<view::CountCategory> categories;
  for (const CountManualPresetCategory& c : preset.categories) {
    view::CountCategory category;
    category.name = platform::Utf16ToUtf8(c.name);
    category.colour = c.colour;
    category.markSize = c.size;
    category.shape = c.shape;
    categories.push_back(std::move(category));
  }
  return categories;
}

CountManualSaveV2 PresetOfCategories(const std::u16string& name, const std::vector<view::CountCategory>& categories) {
  CountManualSaveV2 preset{name, {}};
  for (const view::CountCategory& c : categories)
    preset.categories.push_back({platform::Utf8ToUtf16(c.name), c.colour, c.markSize, c.shape});
  return preset;
}

std::int32_t ExportMarkScale(std::int32_t percent, std::int32_t imageHeight) {
  return view::ExportSizeOf(percent, view::ExportBaseOf(view::kManualCountExportKeys, imageHeight));
}

}  // namespace lumavist::count
