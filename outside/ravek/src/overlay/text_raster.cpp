/*
 * Draws text and its scale bar into 24-bit colour and 8-bit grey pictures, with Fontconfig finding
 * the font and FreeType rendering it. RenderText turns a string into a coverage mask, and BurnMask
 * blends such a mask into a picture in one colour. BurnTextBlock ties them together: it renders
 * the rows to learn their sizes, has PlaceTextRows position them, then paints background, bar and
 * text in that order. The font faces are shared by the whole process behind one mutex.
 */
#include "overlay/text_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace ravek {
namespace {

// One face per weight, loaded on first use and kept for the process. FreeType faces are
// not safe to share between threads, so every use holds the mutex.
struct Faces {
  std::mutex mutex;
  FT_Library library = nullptr;
  std::array<FT_Face, 3> faces{};
  // Set on the first attempt, successful or not, so a missing font is not searched for again at
  // each text.
  std::array<bool, 3> tried{};
};

Faces& TheFaces() {
  static Faces faces;
  return faces;
}

std::string FontFile(std::int32_t weight) {
  if (!FcInit()) return {};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!pattern) return {};
  FcPatternAddInteger(pattern, FC_WEIGHT, weight == 0 ? FC_WEIGHT_REGULAR : weight == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_BLACK);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Fontconfig expects both substitutions to be done on the pattern before it is matched.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* name = nullptr;
  // The name belongs to the matched pattern, so it is copied into the string before that pattern
  // is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
    file = reinterpret_cast<const char*>(name);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

// The caller must hold the mutex, because this fills the shared arrays. A null result means no
// text can be drawn at this weight.
FT_Face FaceFor(Faces& f, std::int32_t weight) {
  const auto w = static_cast<std::size_t>(std::clamp(weight, 0, 2));
  if (f.tried[w]) return f.faces[w];
  f.tried[w] = true;
  if (!f.library && FT_Init_FreeType(&f.library) != 0) return nullptr;
  const std::string file = FontFile(static_cast<std::int32_t>(w));
  if (file.empty() || FT_New_Face(f.library, file.c_str(), 0, &f.faces[w]) != 0) f.faces[w] = nullptr;
  return f.faces[w];
}

// The next code point of UTF-8 text; U+FFFD for a damaged sequence.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // The lead byte tells how many bytes follow; a continuation byte in this place gives -1 and
  // counts as damaged.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For C3 A9, extra is 1, the mask is 0x1F and cp starts
  // at 3; the next byte adds 0x29, giving U+00E9.
  char32_t cp = c & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The offending byte is not consumed, so decoding resumes with it and a valid character after
    // a cut sequence survives.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

// Does no bounds check: BurnMask and FillRect clip first. Alpha 0 keeps the old value and 255
// replaces it.
void Put(Plane& picture, std::int32_t x, std::int32_t y, Rgb colour, unsigned alpha) {
  std::uint8_t* p = picture.Row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(BytesPerPixel(picture.kind));
  auto mix = [alpha](std::uint8_t under, std::uint8_t over) {
    return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
  };
  if (picture.kind == PixelKind::Bgr24) {
    p[0] = mix(p[0], colour.blue);
    p[1] = mix(p[1], colour.green);
    p[2] = mix(p[2], colour.red);
  } else {
    // The weights add up to 1000 and the 500 rounds: pure red gives (76245 + 500) / 1000 = 76.
    const auto grey = static_cast<std::uint8_t>((colour.red * 299 + colour.green * 587 + colour.blue * 114 + 500) / 1000);
    p[0] = mix(p[0], grey);
  }
}

bool Drawable(const Plane& picture) {
  return (picture.kind == PixelKind::Bgr24 || picture.kind == PixelKind::Grey8) && !picture.Empty();
}

}  // namespace

TextMask RenderText(const std::string& utf8, std::int32_t pixels, std::int32_t weight) {
  TextMask mask;
  if (utf8.empty() || pixels <= 0 || pixels > 1024) return mask;
  Faces& f = TheFaces();
  // Held until the return, since the face's size and its glyph slot are changed below.
  std::lock_guard lock(f.mutex);
  FT_Face face = FaceFor(f, weight);
  if (!face) return mask;
  // The em is sized so that ascent plus descent is the asked line height.
  const double lineUnits = static_cast<double>(face->ascender - face->descender);
  // The descender is negative, so the difference is the full line. With 2048 units per em and a
  // line of 2400 units, 24 pixels give an em of 20.48, rounded to 20.
  const double em = lineUnits > 0 ? pixels * static_cast<double>(face->units_per_EM) / lineUnits : pixels;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1.0, std::round(em)))) != 0) return mask;
  const std::int32_t ascent = static_cast<std::int32_t>(std::lround(face->size->metrics.ascender / 64.0));
  // Bold from the font when it has a bold face; a regular face is emboldened.
  const bool embolden = weight > 0 && !(face->style_flags & FT_STYLE_FLAG_BOLD);

  struct Glyph {
    std::int32_t left, top, width, rows;
    std::vector<std::uint8_t> bits;
    std::int32_t pen;
  };
  std::vector<Glyph> glyphs;
  std::int32_t pen = 0;
  for (std::size_t i = 0; i < utf8.size() && glyphs.size() < 4096;) {
    const char32_t cp = NextCodePoint(utf8, i);
    // The index has already moved on, so a character that cannot be loaded is skipped without
    // stalling the loop.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) continue;
    // Must happen before rendering, while the glyph is still an outline. The strength is in 64ths
    // of a pixel: at 20 pixels per em, weight 1 adds 60/64 of a pixel and weight 2 twice that.
    if (embolden && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&face->glyph->outline, face->size->metrics.y_ppem * (weight == 2 ? 6 : 3));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    Glyph g{face->glyph->bitmap_left, face->glyph->bitmap_top, static_cast<std::int32_t>(b.width),
            static_cast<std::int32_t>(b.rows), {}, pen};
    g.bits.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
    // The next FT_Load_Char reuses the glyph's bitmap, so its pixels are copied now, row by row
    // because the pitch may differ from the width.
    for (std::int32_t r = 0; r < g.rows; ++r)
      std::copy_n(b.buffer + static_cast<std::ptrdiff_t>(r) * b.pitch, g.width,
                  g.bits.begin() + static_cast<std::ptrdiff_t>(r) * g.width);
    pen += static_cast<std::int32_t>(face->glyph->advance.x / 64);
    glyphs.push_back(std::move(g));
  }
  std::int32_t right = pen;
  // A glyph can reach past its own advance, as slanted letters do, so the mask must cover the
  // furthest pixel and not just the final pen position.
  for (const Glyph& g : glyphs) right = std::max(right, g.pen + g.left + g.width);
  if (right <= 0) return mask;
  mask.width = right;
  mask.height = pixels;
  mask.coverage.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
  for (const Glyph& g : glyphs) {
    for (std::int32_t r = 0; r < g.rows; ++r) {
      // The glyph's top is measured upwards from the baseline: with an ascent of 16 and a top of
      // 12, its first row lands on mask row 4.
      const std::int32_t y = ascent - g.top + r;
      if (y < 0 || y >= mask.height) continue;
      for (std::int32_t c = 0; c < g.width; ++c) {
        const std::int32_t x = g.pen + g.left + c;
        if (x < 0 || x >= mask.width) continue;
        std::uint8_t& cell = mask.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) +
                                           static_cast<std::size_t>(x)];
        // Where neighbouring glyphs overlap the stronger coverage wins, so the empty part of one
        // does not erase the other.
        cell = std::max(cell, g.bits[static_cast<std::size_t>(r) * static_cast<std::size_t>(g.width) +
                                     static_cast<std::size_t>(c)]);
      }
    }
  }
  return mask;
}

void BurnMask(Plane& picture, const TextMask& mask, std::int32_t x, std::int32_t y, Rgb colour) {
  if (!Drawable(picture) || mask.Empty()) return;
  // Starts at the first mask row inside the picture: with y = -5, rows 0 to 4 are skipped. Columns
  // work alike.
  for (std::int32_t r = std::max(0, -y); r < mask.height && y + r < picture.height; ++r) {
    for (std::int32_t c = std::max(0, -x); c < mask.width && x + c < picture.width; ++c) {
      const unsigned alpha = mask.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(mask.width) +
                                           static_cast<std::size_t>(c)];
      if (alpha) Put(picture, x + c, y + r, colour, alpha);
    }
  }
}

void FillRect(Plane& picture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Rgb colour) {
  if (!Drawable(picture)) return;
  const std::int32_t x0 = std::max(0, x), y0 = std::max(0, y);
  const std::int32_t x1 = std::min(picture.width, x + std::max(0, w)), y1 = std::min(picture.height, y + std::max(0, h));
  for (std::int32_t yy = y0; yy < y1; ++yy)
    for (std::int32_t xx = x0; xx < x1; ++xx) Put(picture, xx, yy, colour, 255);
}

void BurnTextBlock(Plane& picture, const MarkerText& text, const std::vector<OverlayText>& rows, double bar) {
  if (!Drawable(picture) || rows.empty()) return;
  std::vector<TextMask> masks;
  std::vector<TextRowBox> boxes;
  std::vector<double> bars;
  for (const OverlayText& row : rows) {
    const bool scaleRow = row.role == TextRole::Scale || row.role == TextRole::Magnification;
    masks.push_back(RenderText(row.text, FontPixels(scaleRow ? text.scaleSize : text.fontSize), text.fontWeight));
    // Just the scale row carries a bar; a length that is not finite counts as no bar.
    const double rowBar = row.role == TextRole::Scale && std::isfinite(bar) ? std::clamp(bar, 0.0, 65535.0) : 0;
    bars.push_back(rowBar);
    // A row whose text could not be rendered keeps its font height, so the bar still has room and
    // the other rows keep their places.
    const double height = masks.back().Empty() ? FontPixels(scaleRow ? text.scaleSize : text.fontSize) : masks.back().height;
    boxes.push_back({rowBar + (rowBar > 0 ? kScaleBarGap : 0) + masks.back().width, height});
  }
  PlaceTextRows(boxes, text.position, 0, 0, picture.width, picture.height);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto x = static_cast<std::int32_t>(std::lround(boxes[i].x));
    const auto top = static_cast<std::int32_t>(std::lround(boxes[i].top));
    const auto width = static_cast<std::int32_t>(std::lround(boxes[i].width));
    const auto height = static_cast<std::int32_t>(std::lround(boxes[i].height));
    // The background reaches one pixel above and below the row. Rows are two pixels apart, so
    // neighbouring backgrounds meet without a gap.
    if (text.background != 0)
      FillRect(picture, x - 2, top - 1, width + 4, height + 2, text.background == 1 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
    const auto b = static_cast<std::int32_t>(std::lround(bars[i]));
    if (b > 0) {
      // For a height of 34 the line is 5 pixels thick and the end marks are 2 × 11 + 1 = 23 pixels
      // tall. The b + 1 below makes the line include the column of the right-hand mark.
      const std::int32_t thickness = std::max(2, height / 6);
      const std::int32_t mid = top + height / 2;
      FillRect(picture, x, mid - thickness / 2, b + 1, thickness, rows[i].colour);
      FillRect(picture, x, mid - height / 3, 1, 2 * (height / 3) + 1, rows[i].colour);
      FillRect(picture, x + b, mid - height / 3, 1, 2 * (height / 3) + 1, rows[i].colour);
    }
    BurnMask(picture, masks[i], x + b + (b > 0 ? static_cast<std::int32_t>(kScaleBarGap) : 0), top, rows[i].colour);
  }
}

}  // namespace ravek
