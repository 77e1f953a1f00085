/*
 * Builds the Open Image dialog's filter list and writes it in the form wxWidgets expects. The
 * format table is walked by id, and each format with at least one extension becomes an entry. Its
 * patterns also go into one growing list, which becomes the combined entry after the edition's own
 * formats are added.
 */
#include "opening/open_filter.h"

namespace lumavist::opening {

wxString OpenFilter::WxFilter() const {
  wxString filter;
  for (const FilterEntry& entry : entries) {
    // Descriptions and patterns alternate with the same separator, so it goes between entries but
    // not before the first.
    if (!filter.empty()) filter += "|";
    filter += entry.description + "|" + entry.patterns;
  }
  return filter;
}

OpenFilter BuildOpenImageFilter(const settings::ImageFormatLibrary& formats, bool astronomy,
                                const wxString& allSupported, const wxString& allFiles) {
  OpenFilter filter;
  wxString all;
  // Each pattern group must pass through here as well as into its entry, or the combined entry
  // would miss it.
  const auto collect = [&all](const wxString& patterns) {
    if (!all.empty()) all += ";";
    all += patterns;
  };
  const std::vector<settings::ExtensionFormat> table = formats.ExtensionTable();
  for (std::uint32_t id = 0; id < 20; ++id) {
    if (astronomy && id == 16) continue;
    const auto info = formats.GetFormatInfo(id);
    if (!info) continue;
    wxString patterns;
    for (const settings::ExtensionFormat& row : table) {
      if (row.id != id) continue;
      if (!patterns.empty()) patterns += ";";
      patterns += "*." + row.extension;
    }
    if (patterns.empty()) continue;  // a format no extension maps to cannot be chosen
    filter.entries.push_back({wxString::Format("%s (%s)", info->description, patterns), patterns});
    collect(patterns);
  }
  if (astronomy) {
    filter.entries.push_back({"SER (*.ser)", "*.ser"});
    filter.entries.push_back({"FITS (*.fit;*.fits)", "*.fit;*.fits"});
    collect("*.ser");
    collect("*.fit;*.fits");
  } else {
    filter.entries.push_back({"TFT (*.tft)", "*.tft"});
    collect("*.tft");
  }
  // Taken before the combined entry is added, so the count is that entry's index: after 5 formats
  // it is 5.
  filter.selected = static_cast<int>(filter.entries.size());
  filter.entries.push_back({allSupported, all});
  filter.entries.push_back({allFiles, "*.*"});
  return filter;
}

}  // namespace lumavist::opening
