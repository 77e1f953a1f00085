/*
 * Supplies the frame's icons and tool-bar pictures as bitmap bundles, mostly from SVG text held in
 * two tables. IconResource goes through the program's shared SVG registry and can return an empty
 * bundle. ToolImage tries sources in turn, namely an installed theme, the drawn tool pictures, the
 * icon table and finally a letter tile, so that a command without a picture still gets a
 * recognisable button. Theme and tool pictures are recoloured to one ink chosen from the current
 * style. The letter font sizes and the theme folders are kept after their first use.
 */
#include "mainframe/icons.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/string.h>

#include "mainframe/icon_theme.h"
#include "ui/svg_picture.h"
#include "ui/ui_style.h"

namespace lumavist::mainframe {
namespace {

// Joins adjacent string literals, so the body must itself be a literal. Attributes use single
// quotes to avoid escaping, and each picture is drawn in a 16 by 16 coordinate space that scales
// to the requested size.
#define SVG(body) "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>" body "</svg>"

// One table row. The text is a string literal and lives as long as the program, so the pointers
// handed out by Find need no owner.
struct Picture {
  int id;
  const char* svg;
};

// Icon resources.
constexpr Picture kIcons[] = {
    {101, SVG("<circle cx='8' cy='8' r='7' fill='#1d4f91'/><circle cx='8' cy='8' r='4' fill='#9fd0ff'/>"
              "<circle cx='8' cy='8' r='2' fill='#0b2240'/><circle cx='6.5' cy='6.5' r='0.9' fill='#fff'/>")},
    {348, SVG("<circle cx='6.5' cy='6.5' r='4.5' fill='none' stroke='#333' stroke-width='1.6'/>"
              "<path d='M10 10l4.5 4.5' stroke='#333' stroke-width='2.2' stroke-linecap='round'/>")},
    {222, SVG("<rect x='1' y='5' width='14' height='6' rx='1' fill='#f2d27a' stroke='#7a5c12'/>"
              "<path d='M4 5v3M7 5v2M10 5v3M13 5v2' stroke='#7a5c12'/>")},
    {198, SVG("<rect x='6.5' y='1' width='3' height='10' rx='1.5' fill='#fff' stroke='#444'/>"
              "<circle cx='8' cy='12.5' r='2.6' fill='#d62d20' stroke='#444'/><rect x='7.3' y='5' width='1.4' "
              "height='7' fill='#d62d20'/>")},
    {408, SVG("<rect x='1' y='3' width='6' height='5' fill='#7fb2e5' stroke='#2b5d8f'/><rect x='9' y='3' "
              "width='6' height='5' fill='#a5d48a' stroke='#3f7a2a'/><rect x='1' y='9.5' width='6' height='5' "
              "fill='#f0c36b' stroke='#8a6516'/><rect x='9' y='9.5' width='6' height='5' fill='#d9a3d9' "
              "stroke='#7a3d7a'/>")},
    {176, SVG("<circle cx='8' cy='8' r='6' fill='#2e9e44' stroke='#1b5e28'/>")},
    {177, SVG("<circle cx='8' cy='8' r='6' fill='#e8b21b' stroke='#8a6a0c'/>")},
    {178, SVG("<circle cx='8' cy='8' r='6' fill='#d62d20' stroke='#7a1a12'/>")},
    // Panes.
    {407, SVG("<rect x='1' y='4' width='14' height='10' rx='2' fill='#555'/><rect x='5' y='2' width='6' height='3' "
              "fill='#555'/><circle cx='8' cy='9' r='3.4' fill='#9fd0ff' stroke='#222'/>")},
    {421, SVG("<path d='M1 4h5l1.5 1.5H15V13H1z' fill='#f0c36b' stroke='#8a6516'/>")},
    {420, SVG("<path d='M6 3L2 7l4 4V8.5c4 0 6 1 8 4.5c-.5-5-3-8-8-8.5z' fill='#2b5d8f'/>")},
    {505, SVG("<path d='M1 15V9h2v6zm3 0V5h2v10zm3 0V2h2v13zm3 0V7h2v8zm3 0v-4h2v4z' fill='#2b5d8f'/>")},
    {489, SVG("<circle cx='4' cy='4' r='2.3' fill='#2e9e44'/><circle cx='11' cy='5' r='2.8' fill='#2e9e44'/>"
              "<circle cx='6' cy='11' r='3' fill='#2e9e44'/><circle cx='12.5' cy='12' r='2' fill='#2e9e44'/>")},
    {541, SVG("<rect x='1' y='2' width='14' height='12' fill='#fff' stroke='#555'/><path d='M1 5.5h14M1 9h14M1 "
              "12.5h14M6 2v12' stroke='#555' stroke-width='.8'/>")},
    {520, SVG("<path d='M8 2l7 3.5-7 3.5-7-3.5z' fill='#7fb2e5' stroke='#2b5d8f'/><path d='M1 9l7 3.5L15 9' "
              "fill='none' stroke='#2b5d8f' stroke-width='1.4'/>")},
    {535, SVG("<path d='M2 13L13 2l1.5 1.5-11 11z' fill='#f2d27a' stroke='#7a5c12'/><path d='M2 14.5h12' "
              "stroke='#555'/>")},
};

// Main tool-bar commands.
constexpr Picture kTools[] = {
    {57601, SVG("<path d='M1 4h5l1.5 1.5H14V13H1z' fill='#f0c36b' stroke='#8a6516'/>")},
    {57603, SVG("<rect x='2' y='2' width='12' height='12' rx='1' fill='#2b5d8f'/><rect x='4.5' y='2' width='7' "
                "height='4.5' fill='#fff'/><rect x='4' y='9' width='8' height='5' fill='#ddd'/>")},
    {30835, SVG("<rect x='1' y='4' width='14' height='10' rx='2' fill='#555'/><circle cx='8' cy='9' r='3.4' "
                "fill='#fff' stroke='#222'/><circle cx='8' cy='9' r='1.6' fill='#d62d20'/>")},
    {30248, SVG("<rect x='2' y='2' width='12' height='12' rx='1' fill='#2e9e44'/><path d='M5 8l2 2 4-4' "
                "stroke='#fff' stroke-width='2' fill='none'/>")},
    {30844, SVG("<circle cx='8' cy='8' r='6.3' fill='#fff' stroke='#333' stroke-width='1.4'/><path d='M8 4v4l3 2' "
                "stroke='#333' stroke-width='1.4' fill='none'/>")},
    {30771, SVG("<path d='M1 4h5l1.5 1.5H15V13H1z' fill='#7fb2e5' stroke='#2b5d8f'/>")},
    {31476, SVG("<rect x='1' y='2' width='6' height='5' fill='#7fb2e5'/><rect x='9' y='2' width='6' height='5' "
                "fill='#a5d48a'/><rect x='1' y='9' width='6' height='5' fill='#f0c36b'/><rect x='9' y='9' "
                "width='6' height='5' fill='#d9a3d9'/>")},
    {30980, SVG("<circle cx='6.5' cy='6.5' r='4.5' fill='none' stroke='#333' stroke-width='1.6'/>"
                "<path d='M10 10l4.5 4.5' stroke='#333' stroke-width='2.2'/>")},
    // The measuring shapes and view tools: monochrome in the themes' ink, recoloured with them.
    {30775, SVG("<path d='M3 1.5l9.5 6.5-4.2.9 2.6 5-2 1-2.6-5.1L3 13z' fill='#2e3436'/>")},
    {31017, SVG("<path d='M2.5 13.5l11-11' stroke='#2e3436' stroke-width='1.6'/><circle cx='2.5' cy='13.5' r='1.5' "
                "fill='#2e3436'/><circle cx='13.5' cy='2.5' r='1.5' fill='#2e3436'/>")},
    {31475, SVG("<path d='M2 13L8 5l6 8' stroke='#2e3436' stroke-width='1.4' fill='none'/><circle cx='2' cy='13' "
                "r='1.5' fill='#2e3436'/><circle cx='8' cy='5' r='1.5' fill='#2e3436'/><circle cx='14' cy='13' "
                "r='1.5' fill='#2e3436'/>")},
    {31661, SVG("<path d='M1 6L11 1M5 15l10-5' stroke='#2e3436' stroke-width='1.6'/>")},
    {30944, SVG("<path d='M2 14h12M8 14V2' stroke='#2e3436' stroke-width='1.6'/><path d='M8 11h3v3' "
                "stroke='#2e3436' fill='none'/>")},
    {30849, SVG("<path d='M2 14h12M2 14L11 3' stroke='#2e3436' stroke-width='1.6' fill='none'/><path d='M7 14a5 5 0 0 "
                "0-1.8-3.9' stroke='#2e3436' fill='none'/>")},
    {30927, SVG("<circle cx='8' cy='8' r='6' fill='none' stroke='#2e3436' stroke-width='1.6'/><circle cx='8' cy='8' "
                "r='1' fill='#2e3436'/>")},
    {30933, SVG("<circle cx='8' cy='8' r='6.5' fill='none' stroke='#2e3436' stroke-width='1.4'/><circle cx='8' "
                "cy='8' r='3' fill='none' stroke='#2e3436' stroke-width='1.4'/>")},
    {30947, SVG("<circle cx='5.5' cy='8' r='4.3' fill='none' stroke='#2e3436' stroke-width='1.4'/><circle "
                "cx='11' cy='8' r='4.3' fill='none' stroke='#2e3436' stroke-width='1.4'/>")},
    {30932, SVG("<path d='M2 12a6.5 6.5 0 0 1 12 0' stroke='#2e3436' stroke-width='1.6' fill='none'/>")},
    {30854, SVG("<rect x='2' y='4' width='12' height='8' fill='none' stroke='#2e3436' stroke-width='1.6'/>")},
    {30856, SVG("<ellipse cx='8' cy='8' rx='6.5' ry='4.5' fill='none' stroke='#2e3436' stroke-width='1.6'/>")},
    {30857, SVG("<path d='M2 12L5 3l9 3-2 8z' fill='none' stroke='#2e3436' stroke-width='1.5'/>")},
    {1261, SVG("<path d='M1.5 12C4 2 7 2 8 8s4 6 6.5-4' stroke='#2e3436' stroke-width='1.6' fill='none'/>")},
    {30858, SVG("<path d='M3 3h10M8 3v11' stroke='#2e3436' stroke-width='2.2'/>")},
    {31439, SVG("<path d='M1.5 11.5h13' stroke='#2e3436' stroke-width='2'/><path d='M1.5 8v5M8 9.5v2M14.5 8v5' "
                "stroke='#2e3436' stroke-width='1.3'/><rect x='4' y='3' width='8' height='2' fill='#2e3436'/>")},
    {31474, SVG("<path d='M2 14L12.5 3.5' stroke='#2e3436' stroke-width='1.6'/><path d='M14.5 1.5l-1.5 6-4.5-4.5z' "
                "fill='#2e3436'/>")},
    {31441, SVG("<path d='M8 1v5M8 10v5M1 8h5M10 8h5' stroke='#2e3436' stroke-width='1.6'/><circle cx='8' cy='8' "
                "r='4' fill='none' stroke='#2e3436'/>")},
    {31447, SVG("<circle cx='8' cy='8' r='6' fill='none' stroke='#2e3436' stroke-width='1.6'/>")},
    {31450, SVG("<path fill-rule='evenodd' d='M8 1.5a6.5 6.5 0 1 0 0 13 6.5 6.5 0 1 0 0-13zm0 4a2.5 2.5 0 1 1 0 "
                "5 2.5 2.5 0 1 1 0-5z' fill='#2e3436'/>")},
    {31002, SVG("<rect x='1' y='5' width='14' height='6' rx='1' fill='none' stroke='#2e3436' stroke-width='1.3'/>"
                "<path d='M4 5v3M7 5v2M10 5v3M13 5v2' stroke='#2e3436'/>")},
    {31453, SVG("<path d='M1 15V9h2v6zm3 0V5h2v10zm3 0V2h2v13zm3 0V7h2v8zm3 0v-4h2v4z' fill='#2e3436'/>")},
    {30244, SVG("<rect x='1' y='3' width='8' height='8' fill='none' stroke='#2e3436' stroke-width='1.3'/><rect "
                "x='7' y='6' width='8' height='8' fill='#2e3436' fill-opacity='.35' stroke='#2e3436' "
                "stroke-width='1.3'/>")},
    {31078, SVG("<path d='M8 2l7 3.5-7 3.5-7-3.5z' fill='none' stroke='#2e3436' stroke-width='1.3'/><path d='M1 "
                "9l7 3.5L15 9' fill='none' stroke='#2e3436' stroke-width='1.3'/>")},
    {30261, SVG("<circle cx='8' cy='8' r='6' fill='none' stroke='#2e3436' stroke-width='1.4'/><path d='M8 2a6 6 0 0 "
                "1 0 12z' fill='#2e3436'/>")},
    {31597, SVG("<rect x='4' y='3' width='3' height='10' fill='#333'/><rect x='9' y='3' width='3' height='10' "
                "fill='#333'/>")},
    {31596, SVG("<path d='M4 3l9 5-9 5z' fill='#333'/>")},
    {31107, SVG("<circle cx='8' cy='8' r='3' fill='none' stroke='#333' stroke-width='2'/><path d='M8 1v3M8 12v3M1 "
                "8h3M12 8h3M3 3l2 2M11 11l2 2M3 13l2-2M11 5l2-2' stroke='#333' stroke-width='1.6'/>")},
};

#undef SVG

// Scans from the start, so the first row wins if an id occurs twice. Null means the table has no
// such id, which ToolImage uses to move on to its next source.
const char* Find(const Picture* table, std::size_t n, int id) {
  for (std::size_t i = 0; i < n; ++i)
    if (table[i].id == id) return table[i].svg;
  return nullptr;
}

// The bold face whose letters are `pixels` high. Finding its size measures text at several
// sizes; the size found serves every later letter of that height (UI thread only).
wxFont LetterFont(int pixels) {
  // Maps a letter height in pixels to the point size found for it. There is no lock around it,
  // hence the restriction to one thread.
  static std::map<int, double> pointSizes;
  // Bold() returns a new font, so the size changes below leave the shared normal font alone.
  wxFont font = wxNORMAL_FONT->Bold();
  if (const auto it = pointSizes.find(pixels); it != pointSizes.end()) {
    font.SetFractionalPointSize(it->second);
  } else {
    // A width of zero leaves the width to the toolkit, which fits the face by height alone.
    font.SetPixelSize(wxSize(0, pixels));
    // The fractional size is stored because a rounded one could give later letters a slightly
    // different height from the first.
    pointSizes.emplace(pixels, font.GetFractionalPointSize());
  }
  return font;
}

// Draws a tile with the first letter or digit of the label, in upper case. It needs no resource or
// theme file, which makes it suitable as the last fallback.
wxBitmapBundle LetterFace(const wxString& label, int size) {
  wxString plain = label;
  // Menu labels mark their shortcut letter with an ampersand; "&Open" becomes "Open" and gives the
  // letter O.
  plain.Replace("&", "");
  // Stays in use for an empty label or one without letters and digits.
  wxChar letter = '?';
  for (wxUniChar c : plain) {
    // Leading punctuation and spaces are passed over, so "(3D)" gives 3.
    if (wxIsalnum(c)) {
      letter = static_cast<wxChar>(wxToupper(c));
      break;
    }
  }
  wxBitmap bitmap(size, size, 32);
  bitmap.UseAlpha();
  {
    // The inner block ends the device context before the bitmap is wrapped in a bundle. While it
    // exists the bitmap is selected into it, and its drawing may not be complete.
    wxMemoryDC dc(bitmap);
    // Fills the whole square first, since the rounded rectangle leaves the corners uncovered and a
    // new bitmap's pixels are undefined.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x55, 0x55, 0x55)));
    dc.SetBrush(wxBrush(wxColour(0xe8, 0xee, 0xf6)));
    dc.DrawRoundedRectangle(0, 0, size, size, 2);
    // Letters take three quarters of the tile, in integer arithmetic: 16 gives 12 and 22 gives 16.
    dc.SetFont(LetterFont(size * 3 / 4));
    dc.SetTextForeground(wxColour(0x1d, 0x4f, 0x91));
    dc.DrawLabel(wxString(letter), wxRect(0, 0, size, size), wxALIGN_CENTER);
  }
  return wxBitmapBundle(bitmap);
}

}  // namespace

// Returns a square picture of the given size, or an empty bundle when none can be loaded for the
// id. Unlike ToolImage it has no fallback, so the caller must be ready for the empty bundle.
wxBitmapBundle IconResource(int id, int size) {
  // The frame's icons join the program's SVG resources the first time one is asked for.
  static std::once_flag registered;
  // Registration has to come before the load below, which looks the id up among the registered
  // resources. The once flag keeps later calls, also from other threads, from registering the
  // table again.
  std::call_once(registered, [] {
    for (const Picture& p : kIcons) ui::RegisterSvgResource(p.id, p.svg);
  });
  const wxBitmap bitmap = ui::LoadSvgBitmap(id, size, size);
  return bitmap.IsOk() ? wxBitmapBundle(bitmap) : wxBitmapBundle();
}

// Picks the first source that has a picture for the command. For example, 31017 has no theme name,
// so its drawn line comes from the tool table, with its grey replaced by "#dcdcdc" on the dark
// style. The ink is read on each call, so pictures must be requested again after a style change.
wxBitmapBundle ToolImage(std::int32_t command, const wxString& label, int size) {
  // One monochrome ink for the theme's pictures and the drawn ones, light on the dark style.
  const std::string_view ink = ui::ObsidianBlack() ? "#dcdcdc" : "#2e3436";
  // Computed on the first call only; a later change of XDG_DATA_DIRS in the running program has no
  // effect here.
  static const std::vector<std::filesystem::path> roots = ThemeIconRoots();
  if (auto svg = ThemeIconSvg(command, roots, ink)) {
    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg->c_str(), wxSize(size, size));
    // A theme file that contains an svg tag may still fail to parse, and then the drawn pictures
    // below get their turn.
    if (bundle.IsOk()) return bundle;
  }
  // Recolouring replaces only the theme greys, so a coloured picture such as 57601 passes through
  // unchanged, while the ones drawn in "#2e3436" take the ink.
  if (const char* svg = Find(kTools, std::size(kTools), command))
    return wxBitmapBundle::FromSVG(RecolourSymbolic(svg, ink).c_str(), wxSize(size, size));
  // Lets a tool button use an icon or pane picture by its id, for example 505. These keep their
  // own colours in both styles, so no recolouring is done.
  if (const char* svg = Find(kIcons, std::size(kIcons), command)) return wxBitmapBundle::FromSVG(svg, wxSize(size, size));
  return LetterFace(label, size);
}

}  // namespace lumavist::mainframe
