/*
 * Holds the two illustrations as SVG text and turns one of them into a bitmap with translated
 * captions. A render registers both texts as resources, has the shapes rasterised by id at a
 * fitted size, then parses the same SVG text for its text elements and draws those itself. One
 * string thus supplies both the shapes and the caption positions, and a single scale and offset
 * keep the two aligned.
 */
#include "measure/dialogs/calibration_picture.h"

#include <algorithm>
#include <memory>
#include <string>

#include <pugixml.hpp>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "ui/svg_picture.h"

namespace lumavist::measure {
namespace {

// The shapes both pictures share: a stage scale, the line dragged along a known span of
// it with perpendicular end marks, the pointer at its end, and the dimension of the span.
#define LV_CAL_SHAPES                                                                                              \
  R"(<rect x="2" y="2" width="236" height="146" rx="8" fill="#f4f6f8" stroke="#9aa5b1" stroke-width="2"/>)"     \
  R"(<rect x="20" y="58" width="200" height="20" fill="#fff7d6" stroke="#6b5b2a" stroke-width="1.5"/>)"          \
  R"(<path d="M30 58v8M40 58v8M50 58v14M60 58v8M70 58v8M80 58v8M90 58v8M100 58v14M110 58v8M120 58v8M130 58v8)"   \
  R"(M140 58v8M150 58v14M160 58v8M170 58v8M180 58v8M190 58v14M200 58v8M210 58v8" stroke="#6b5b2a" stroke-width="1.2"/>)" \
  R"(<path d="M50 50H190M50 43v14M190 43v14" stroke="#d62828" stroke-width="3" fill="none"/>)"                   \
  R"(<path d="M190 50l0 17 4-4 3 7 3-1-3-7 6 0z" fill="#ffffff" stroke="#000000" stroke-width="1"/>)"          \
  R"(<path d="M50 82v22M190 82v22" stroke="#1d4e89" stroke-width="1" stroke-dasharray="3 2"/>)"                 \
  R"(<path d="M54 100H186" stroke="#1d4e89" stroke-width="1.5"/>)"                                               \
  R"(<path d="M50 100l8-4v8zM190 100l-8-4v8z" fill="#1d4e89"/>)"

// Latin and most other scripts: captions centred over the line and under the dimension.
constexpr const char kPicture[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="150" viewBox="0 0 240 150">)" LV_CAL_SHAPES
    R"(<text x="120" y="34" font-size="11" text-anchor="middle" data-key="ids_calibratepicdraw">Drag along a known length</text>)"
    R"(<text x="120" y="124" font-size="11" text-anchor="middle" data-key="ids_calibratepicknown">Known length</text>)"
    R"(</svg>)";
// Simplified Chinese: short captions set at the ends, beside what they name.
constexpr const char kPictureHans[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="150" viewBox="0 0 240 150">)" LV_CAL_SHAPES
    R"(<text x="46" y="34" font-size="12" text-anchor="start" data-key="ids_calibratepicdraw">Drag along a known length</text>)"
    R"(<text x="194" y="134" font-size="12" text-anchor="end" data-key="ids_calibratepicknown">Known length</text>)"
    R"(</svg>)";
#undef LV_CAL_SHAPES

// These two must equal the viewBox of both SVG texts: caption coordinates are read in that system
// and multiplied by a scale computed from these sizes.
constexpr double kPictureWidth = 240;
constexpr double kPictureHeight = 150;

}  // namespace

int CalibrationPictureId(const wxString& languageCode) {
  return languageCode == "hans" ? kCalibrationPictureHans : kCalibrationPicture;
}

// The views point at constant arrays with static storage, so they stay valid for the whole run.
// Another id gives an empty view, which the caption reader turns into an empty list.
std::string_view CalibrationPictureSvg(int id) {
  if (id == kCalibrationPicture) return kPicture;
  if (id == kCalibrationPictureHans) return kPictureHans;
  return {};
}

void RegisterCalibrationPictures() {
  for (int id : {kCalibrationPicture, kCalibrationPictureHans}) ui::RegisterSvgResource(id, CalibrationPictureSvg(id));
}

std::vector<PictureCaption> CalibrationPictureCaptions(int id) {
  std::vector<PictureCaption> captions;
  const std::string_view svg = CalibrationPictureSvg(id);
  pugi::xml_document doc;
  if (svg.empty() || !doc.load_buffer(svg.data(), svg.size())) return captions;
  for (const pugi::xml_node text : doc.document_element().children("text")) {
    PictureCaption c;
    c.key = text.attribute("data-key").as_string();
    c.x = text.attribute("x").as_double();
    c.y = text.attribute("y").as_double();
    // A missing font size counts as 11 and a missing or unfamiliar anchor as Start, the same
    // defaults as in PictureCaption.
    c.size = text.attribute("font-size").as_double(11);
    const std::string_view anchor = text.attribute("text-anchor").as_string("start");
    c.anchor = anchor == "middle" ? PictureCaption::Anchor::Middle
               : anchor == "end"  ? PictureCaption::Anchor::End
                                  : PictureCaption::Anchor::Start;
    captions.push_back(std::move(c));
  }
  return captions;
}

wxBitmap RenderCalibrationPicture(int id, int width, int height, const wxColour& background,
                                  const std::function<wxString(std::string_view key)>& text) {
  // Done on every render, ahead of the load by id below, so a caller needs no setup step.
  RegisterCalibrationPictures();
  // Keep the picture's proportions inside the area.
  const double scale = std::min(width / kPictureWidth, height / kPictureHeight);
  // For an area of 480 x 400 the scale is min(2, 2.67) = 2, so the picture is 480 x 300 and sits
  // at ox = 0, oy = 50 with background above and below it.
  const int w = static_cast<int>(kPictureWidth * scale);
  const int h = static_cast<int>(kPictureHeight * scale);
  const wxBitmap shapes = ui::LoadSvgBitmap(id, w, h);
  if (!shapes.IsOk()) return wxBitmap();

  wxBitmap out(width, height, 24);
  wxMemoryDC dc(out);
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  const int ox = (width - w) / 2;
  const int oy = (height - h) / 2;
  dc.DrawBitmap(shapes, ox, oy, true);
  // The SVG renderer draws no text: the captions are drawn here, translated.
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (gc) {
    for (const PictureCaption& c : CalibrationPictureCaptions(id)) {
      // Without a translator the key itself is shown; an empty translation drops the caption.
      const wxString caption = text ? text(c.key) : wxString::FromUTF8(c.key);
      if (caption.empty()) continue;
      wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS));
      // SVG sizes are pixels at 96 to the inch and fonts take points at 72, so size 11 at scale 2
      // becomes 16.5 points.
      font.SetFractionalPointSize(std::max(4.0, c.size * scale * 72.0 / 96.0));
      gc->SetFont(font, wxColour(0x20, 0x20, 0x20));
      double tw = 0, th = 0, descent = 0, leading = 0;
      gc->GetTextExtent(caption, &tw, &th, &descent, &leading);
      // The anchor decides how much of the text width lies left of this x. In the clamp that
      // follows, the upper bound is raised to the lower one when the text is wider than the
      // picture, because std::clamp requires low <= high; such a caption starts at the left
      // margin.
      double x = ox + c.x * scale;
      if (c.anchor == PictureCaption::Anchor::Middle) x -= tw / 2;
      if (c.anchor == PictureCaption::Anchor::End) x -= tw;
      // Keep a long translation inside the picture.
      x = std::clamp(x, static_cast<double>(ox) + 4, std::max(ox + 4.0, ox + w - 4 - tw));
      // DrawText takes the top of the text while c.y is a baseline, so the ascent, th - descent,
      // is subtracted.
      gc->DrawText(caption, x, oy + c.y * scale - (th - descent));
    }
  }
  dc.SelectObject(wxNullBitmap);
  return out;
}

}  // namespace lumavist::measure
