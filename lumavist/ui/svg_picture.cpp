/*
 * Keeps views of registered SVG texts in one map by id, and on each load parses the text, checks
 * its root and renders it anew without caching.
 */
#include "ui/svg_picture.h"

#include <map>
#include <string>

#include <pugixml.hpp>
#include <wx/bmpbndl.h>

namespace lumavist::ui {
namespace {

// Being a function-local static, the map is built on first use, so registering works even during
// static initialisation.
std::map<int, std::string_view>& Resources() {
  static std::map<int, std::string_view> resources;
  return resources;
}

}  // namespace

void RegisterSvgResource(int id, std::string_view svgText) { Resources()[id] = svgText; }

wxBitmap LoadSvgBitmap(int id, int width, int height) {
  if (width <= 0 || height <= 0) return wxBitmap();
  const auto it = Resources().find(id);
  if (it == Resources().end()) return wxBitmap();
  // The renderer takes almost anything; only a well-formed document with an <svg> root counts.
  pugi::xml_document doc;
  if (!doc.load_buffer(it->second.data(), it->second.size()) ||
      std::string_view(doc.document_element().name()) != "svg") {
    return wxBitmap();
  }
  // FromSVG expects zero-terminated text, which a string_view does not guarantee, hence the copy.
  const std::string text(it->second);
  const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(text.c_str(), wxSize(width, height));
  if (!bundle.IsOk()) return wxBitmap();
  wxBitmap bmp = bundle.GetBitmap(wxSize(width, height));
  if (!bmp.IsOk() || bmp.GetWidth() <= 0 || bmp.GetHeight() <= 0) return wxBitmap();
  if (!bmp.HasAlpha()) bmp.UseAlpha();
  return bmp;
}

}  // namespace lumavist::ui
