// The toolkit's requests to the display server sent at once, not when its connection's buffer
// is next written (a window's map request otherwise waits behind whatever work follows it).
#pragma once

namespace lumavist::ui {

// Sends what the toolkit has queued for the display; nothing without a display.
void SendPendingDisplayRequests();

}  // namespace lumavist::ui
