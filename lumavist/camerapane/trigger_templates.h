// The trigger group's three templates (device types 8, 13 and 15), derived from one table of
// controls and loaded into the toolkit's resources once.
#pragma once

namespace lumavist::camerapane {

void LoadTriggerTemplates();

}  // namespace lumavist::camerapane
