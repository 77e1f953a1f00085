// The tables and lists many windows share. They need no profile and no window; the
// application context holds the program's instance.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

#include <wx/string.h>

namespace lumavist::settings {

// One glyph of the 3D surface plot's axis labels.
struct AxisGlyph {
  std::int32_t texture = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t originX = 0;
  std::int32_t originY = 0;
  std::int32_t byteSize = 0;  // bitmap byte size; the plot advances the pen by it in 1/64 pixel
  friend bool operator==(const AxisGlyph&, const AxisGlyph&) = default;
};

// Glyphs of "0123456789XYZ". Looking up any other character inserts an empty glyph,
// which draws nothing.
class AxisGlyphTable {
 public:
  AxisGlyphTable();
  const AxisGlyph& operator[](char32_t c) { return glyphs_[c]; }
  std::size_t size() const { return glyphs_.size(); }

 private:
  std::map<char32_t, AxisGlyph> glyphs_;
};

// Sizes of the thumbnail cells at the screen's DPI. The bases are given at 96 DPI;
// the cell sizes derive from the scaled bases.
struct ThumbnailMetrics {
  static constexpr std::int32_t kLargeThumb = 96, kLargeMargin = 8, kCaptionHeight = 24;
  static constexpr std::int32_t kSmallThumb = 32, kSmallMargin = 6, kSmallGap = 8, kSmallCellBase = 144;

  std::int32_t largeThumb = kLargeThumb;
  std::int32_t largeMargin = kLargeMargin;
  std::int32_t captionHeight = kCaptionHeight;
  std::int32_t smallThumb = kSmallThumb;
  std::int32_t smallMargin = kSmallMargin;
  std::int32_t smallGap = kSmallGap;
  std::int32_t smallCellBase = kSmallCellBase;

  std::int32_t largeCellWidth = 0;   // largeThumb + 2 x largeMargin
  std::int32_t largeCellHeight = 0;  // largeCellWidth + captionHeight
  std::int32_t smallCellHeight = 0;  // smallThumb + 2 x smallMargin
  std::int32_t smallCellWidth = 0;   // smallCellBase + 2 x smallMargin + smallGap

  ThumbnailMetrics() { Derive(); }
  // Scales the 96-DPI bases to `dpi` and derives the cell sizes again.
  void ScaleForDpi(std::int32_t dpi);

 private:
  void Derive();
};

// Colours (COLORREF, 0x00BBGGRR) of the shared solid brushes and width-0 pens of the
// curve, range and channel controls.
struct StockColours {
  static constexpr std::uint32_t kBrushWhite = 0xFFFFFF, kBrushRed = 0x0000FF, kBrushGreen = 0x00FF00,
                                 kBrushBlue = 0xFF0000, kBrushGrey = 0x606060;
  static constexpr std::uint32_t kPenBlack = 0x000000, kPenRed = 0x0000FF, kPenGreen = 0x00FF00,
                                 kPenBlue = 0xFF0000, kPenGrey = 0x808080;
  static constexpr std::int32_t kPenWidth = 0;
};

// Command id -> translated tool-tip text. Entries are only added: the first text
// registered for an id stays.
class ToolTipKeyMap {
 public:
  // True when the id was new.
  bool Add(std::uint32_t commandId, const wxString& text);
  const wxString* Find(std::uint32_t commandId) const;
  std::size_t size() const { return map_.size(); }

 private:
  std::map<std::uint32_t, wxString> map_;
};

// A process-wide message number per name, as RegisterWindowMessage gives one: the same
// name (without regard to case) always gets the same number, from 0xC000 on.
std::uint32_t RegisterMessageName(std::string_view name);
inline constexpr const char* kMsgPropertyEditDlg = "MSG_PROPERTY_EDITDLG";
inline constexpr const char* kMsgPropertyEditName = "MSG_PROPERTY_EDITNAME";

inline constexpr std::size_t kNamePrefixCount = 29;

struct GlobalObjects {
  AxisGlyphTable axisGlyphs;
  // Automatic object-name prefixes per measurement kind, filled on first use.
  std::array<wxString, kNamePrefixCount> namePrefixes;
  std::uint32_t msgPropertyEditDlg = RegisterMessageName(kMsgPropertyEditDlg);
  std::uint32_t msgPropertyEditName = RegisterMessageName(kMsgPropertyEditName);
  ThumbnailMetrics thumbnails;
  ToolTipKeyMap toolTips;
};

}  // namespace lumavist::settings
