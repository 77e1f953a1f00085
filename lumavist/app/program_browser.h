// The folder browser as the program wires it to its main frame: the browse window opened
// in the frame, pictures opened in image windows, the file jobs run there, the thumbnails
// made by File > Open's readers. Shared by the start-up and the window tests that drive
// the browser as the program has it.
#pragma once

#include <functional>
#include <memory>

#include "browse/browser_windows.h"

namespace lumavist {
struct AppContext;
}
namespace lumavist::mainframe {
class CMainFrame;
}

namespace lumavist::app {

// `frame` answers the main frame, null while there is none. The browser works on
// `context.browser` (its settings read at start-up) and on the context's profile.
std::shared_ptr<browse::Browser> MakeProgramBrowser(AppContext& context, std::function<mainframe::CMainFrame*()> frame,
                                                    bool astronomy);
// Makes the frame's browse windows show `browser`, and the frame's Browse commands reach it.
void AttachProgramBrowser(mainframe::CMainFrame& frame, AppContext& context, std::shared_ptr<browse::Browser> browser);

}  // namespace lumavist::app
