#include "camerapane/dialog_templates.h"
#include "ui/xrc_handlers.h"

#include <memory>
#include <string>

#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace lumavist::camerapane {

bool TemplatesLoaded(const wxString& xrc) {
  const int object = xrc.Find("<object");
  if (object == wxNOT_FOUND) return false;
  const wxString rest = xrc.Mid(static_cast<std::size_t>(object));
  const int at = rest.Find("name=\"");
  if (at == wxNOT_FOUND) return false;
  const wxString name = rest.Mid(static_cast<std::size_t>(at) + 6).BeforeFirst('"');
  return !name.empty() && wxXmlResource::Get()->GetResourceNode(name) != nullptr;
}

bool LoadGroupTemplates(std::string_view resourceName, const char* objects) {
  const std::string name(resourceName);
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">)";
  xrc += wxString::FromUTF8(objects);
  xrc += "\n</resource>\n";
  if (TemplatesLoaded(xrc)) return true;
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return false;
  ui::EnsureXrcHandlers();
  return wxXmlResource::Get()->LoadDocument(doc.release(), wxString::FromUTF8(name));
}

}  // namespace lumavist::camerapane
