/*
 * Wraps a group's XRC objects in a resource document and hands it to the global wxXmlResource,
 * unless they are there already. The test takes the name of the first object in the text and asks
 * the resources for that node, so no loaded flag is kept here.
 */
#include "camerapane/dialog_templates.h"
#include "ui/xrc_handlers.h"

#include <cstring>
#include <memory>
#include <string>

#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace lumavist::camerapane {

bool FirstTemplateLoaded(const char* xrc) {
  const char* object = std::strstr(xrc, "<object");
  const char* at = object ? std::strstr(object, "name=\"") : nullptr;
  if (!at) return false;
  at += 6;
  const char* end = std::strchr(at, '"');
  if (!end || end == at) return false;
  return wxXmlResource::Get()->GetResourceNode(wxString::FromUTF8(at, static_cast<std::size_t>(end - at))) != nullptr;
}

bool TemplatesLoaded(const wxString& xrc) {
  // Searched in place: copies of the rest of a large text cost more than the search.
  const std::size_t object = xrc.find("<object");
  if (object == wxString::npos) return false;
  std::size_t at = xrc.find("name=\"", object);
  if (at == wxString::npos) return false;
  at += 6;
  const std::size_t end = xrc.find('"', at);
  const wxString name = xrc.substr(at, end == wxString::npos ? wxString::npos : end - at);
  return !name.empty() && wxXmlResource::Get()->GetResourceNode(name) != nullptr;
}

bool LoadGroupTemplates(std::string_view resourceName, const char* objects) {
  // The guard goes by the first object's name, not by resourceName, so that name must be unique
  // among the groups or the later group would be taken as loaded.
  if (FirstTemplateLoaded(objects)) return true;
  const std::string name(resourceName);
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">)";
  xrc += wxString::FromUTF8(objects);
  xrc += "\n</resource>\n";
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return false;
  ui::EnsureXrcHandlers();
  // LoadDocument takes ownership of the document, hence the release; until then the unique_ptr
  // frees it when parsing fails.
  return wxXmlResource::Get()->LoadDocument(doc.release(), wxString::FromUTF8(name));
}

}  // namespace lumavist::camerapane
