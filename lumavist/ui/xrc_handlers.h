// The layout resources' control handlers, added once: each set is a few hundred
// kilobytes, and adding it again keeps both sets.
#pragma once

namespace lumavist::ui {

// Adds the toolkit's handlers for every control unless the resources have handlers already
// (a toolkit shut down and started again starts with none).
void EnsureXrcHandlers();

}  // namespace lumavist::ui
