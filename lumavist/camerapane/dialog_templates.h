// Loads a group's dialog layouts (XRC objects whose names are the template names and whose
// control names are the control ids) once per resource name.
#pragma once

#include <string_view>

namespace lumavist::camerapane {

// `objects`: the <object class="wxPanel" ...> elements. Idempotent per `resourceName`.
bool LoadGroupTemplates(std::string_view resourceName, const char* objects);

}  // namespace lumavist::camerapane
