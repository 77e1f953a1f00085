#include "camerapane/dialog_templates.h"

#include <memory>
#include <set>
#include <string>

#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace lumavist::camerapane {

bool LoadGroupTemplates(std::string_view resourceName, const char* objects) {
  static std::set<std::string> loaded;
  const std::string name(resourceName);
  if (loaded.count(name)) return true;
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">)";
  xrc += wxString::FromUTF8(objects);
  xrc += "\n</resource>\n";
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return false;
  wxXmlResource::Get()->InitAllHandlers();
  if (!wxXmlResource::Get()->LoadDocument(doc.release(), wxString::FromUTF8(name))) return false;
  loaded.insert(name);
  return true;
}

}  // namespace lumavist::camerapane
