/*
 * Reads an object's segment lengths or vertex angles into one text per index and sends them to a
 * clipboard, a CSV file or a workbook. The index is the shared key: a value that cannot be read
 * stays in the list as an empty text, the workbook keeps its row blank, and the joined form drops
 * it. The program's side is reached through callbacks, and one that is unset skips its step. The
 * grid's list is built from the same texts, followed by the export entries.
 */
#include "measure/panes/segment_export.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "measure/mobj.h"
#include "measure/value_texts.h"
#include "office/new_workbook.h"
#include "platform/atomic_file.h"
#include "platform/utf16.h"

namespace lumavist::measure {

std::vector<std::u16string> SegmentExportTexts(const Mobj& o, bool lengths) {
  std::vector<std::u16string> texts;
  const std::uint32_t count = lengths ? o.GetSegmentCount() : o.GetVertexAngleCount();
  // Lengths pass through unscaled; angles are multiplied by the factor for the object's angle
  // unit.
  const double factor = lengths ? 1.0 : AngleFactor(o.AngleUnit());
  for (std::uint32_t i = 0; i < count; ++i) {
    double v = 0;
    const bool ok = lengths ? o.GetSegmentLength(static_cast<std::int32_t>(i), v) : o.GetVertexAngle(i, v);
    texts.push_back(ok ? Utf16FromUtf8(FormatSingle(v * factor, o.Decimals())) : std::u16string());
  }
  return texts;
}

// The comma goes in front of each text after the first one kept, so {"1.5", "", "2"} gives
// "1.5,2". Positions are lost here.
std::u16string JoinSegmentTexts(const std::vector<std::u16string>& texts) {
  std::u16string out;
  for (const std::u16string& t : texts) {
    if (t.empty()) continue;
    if (!out.empty()) out += u',';
    out += t;
  }
  return out;
}

std::vector<std::u16string> SegmentListEntries(const Mobj& o, bool lengths,
                                               const std::function<std::u16string(std::string_view)>& text) {
  std::vector<std::u16string> entries = SegmentExportTexts(o, lengths);
  // Must agree with SegmentListFirstAction: 12 values leave 10 plus "...", so the first export
  // entry is at index 11; exactly 10 values add no "..." and it is at 10.
  if (entries.size() > kSegmentListShown) {
    entries.resize(kSegmentListShown);
    entries.push_back(u"...");
  }
  // Without a translator the key itself is shown, widened character by character.
  for (const char* key : {"ids_expseglen0", "ids_expseglen1", "ids_expseglen2"})
    entries.push_back(text ? text(key) : std::u16string(key, key + std::char_traits<char>::length(key)));
  return entries;
}

SegmentExportMode SegmentExportModeOf(std::int32_t mode) {
  if (mode == 2) return SegmentExportMode::Workbook;
  if (mode == 1) return SegmentExportMode::Csv;
  return SegmentExportMode::Clipboard;
}

void ExportSegmentLengths(const Mobj& o, bool lengths, std::int32_t mode, const SegmentExportSeams& seams) {
  const std::vector<std::u16string> texts = SegmentExportTexts(o, lengths);
  switch (SegmentExportModeOf(mode)) {
    case SegmentExportMode::Workbook: {
      // An object without values still gets its (empty) workbook, shown like any other.
      const auto path = seams.newWorkbookPath ? seams.newWorkbookPath() : std::nullopt;
      if (!path) return;
      try {
        office::NewWorkbook book(path->string());
        const int sheet = book.AddSheet("Sheet1");
        // The row is the value's own index, so a skipped value leaves a gap and later rows do not
        // move up.
        for (std::size_t i = 0; i < texts.size(); ++i)
          if (!texts[i].empty() && i < static_cast<std::size_t>(office::kMaxRows))
            book.Put(sheet, {0, static_cast<int>(i)}, platform::Utf16ToUtf8(texts[i]));
        // Closed inside the try, so an exception here also removes the file, and before the
        // document is opened.
        book.Close();
      } catch (const std::exception& e) {
        std::error_code ignored;  // the name was reserved empty: nothing was written to it
        std::filesystem::remove(*path, ignored);
        // A missing spreadsheet module names itself; a quiet end would look like a lost click.
        if (seams.tell) seams.tell(e.what());
        return;
      }
      if (seams.openDocument) seams.openDocument(*path);
      return;
    }
    case SegmentExportMode::Csv: {
      const std::u16string joined = JoinSegmentTexts(texts);
      // Tested before the dialog, so nobody is asked for a file name when there is nothing to
      // write.
      if (joined.empty() || !seams.askCsvPath) return;
      const auto path = seams.askCsvPath();
      if (!path) return;
      const std::string text = platform::Utf16ToUtf8(joined);
      // An older file stays whole when the new one cannot be written.
      (void)platform::ReplaceFileAtomically(path->string(),
                                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      return;
    }
    case SegmentExportMode::Clipboard: {
      const std::u16string joined = JoinSegmentTexts(texts);
      if (!joined.empty() && seams.copyText) seams.copyText(joined);
      return;
    }
  }
}

}  // namespace lumavist::measure
