// Loads a group's dialog layouts (XRC objects whose names are the template names and whose
// control names are the control ids) once per resource name.
#pragma once

#include <string_view>

#include <wx/string.h>

namespace lumavist::camerapane {

// Whether the layouts of an XRC text are loaded, asked of the resources by its first
// object's name: they go when the toolkit shuts down, which a flag of our own would outlive.
bool TemplatesLoaded(const wxString& xrc);
// The same asked of the program's own text before anything is built from it: each dialog's
// constructor asks, and building and searching a whole template set for every group took
// milliseconds of the start. `xrc` is read up to its first object's name.
bool FirstTemplateLoaded(const char* xrc);

// `objects`: the <object class="wxPanel" ...> elements. Idempotent per `resourceName`.
bool LoadGroupTemplates(std::string_view resourceName, const char* objects);

}  // namespace lumavist::camerapane
