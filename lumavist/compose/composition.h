// Image composition as the program uses it so far: the focus-stacking engine (started and
// stopped with the program), its size setting, the print mosaic sheet's notification target
// and the stops of live stitching and focus stacking.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include <wx/weakref.h>
#include <wx/window.h>

#include "compose/edf_engine.h"
#include "platform/message_sink.h"

namespace lumavist::image {
class PackedDib;
}

namespace lumavist::compose {

// EDF/Size (default 3) as a percentage: 0 40, 1 35, 2 30, 4 20, 5 15, 6 10, other 25.
std::int32_t EdfSizePercent(std::int32_t sizeSetting);

// Where the print mosaic sheet sends its notifications.
struct MosaicNotificationTarget {
  platform::HWND window = nullptr;
  std::uint32_t message = 0;
};

// The two modeless colour-composite windows: the colour composite (command 31409) and the
// dyeing window (command 31663). Whoever opens one registers it here; the main window's
// close destroys those that still exist. A window destroyed meanwhile is simply gone.
enum class CompositeKind : std::size_t { ColourComposite = 0, Dyeing = 1 };
class CompositeDialogs {
 public:
  void Register(CompositeKind kind, wxWindow* window) { windows_[static_cast<std::size_t>(kind)] = window; }
  wxWindow* Window(CompositeKind kind) const { return windows_[static_cast<std::size_t>(kind)].get(); }
  // Destroys the windows that exist; how many there were.
  int DestroyWindows();

 private:
  std::array<wxWeakRef<wxWindow>, 2> windows_;
};

// The colour composite's notice to the main window (message 1146, sent; the code in lParam:
// 0 the composite changed, 1 reset, 2 export, 3 the dialog closed). The sender keeps the
// record and the image and waits while the frame handles it.
struct CompositeNotice {
  wxWindow* view = nullptr;           // in/out: the window of the view showing the composite
  image::PackedDib* image = nullptr;  // the sender's image (code 2: a copy the frame takes)
  double resolution = 0;              // pixels per metre
  std::mutex* lock = nullptr;         // guards the image against a worker's next write, or null
  int result = 0;                     // out: -1 when code 0 had no image, else 0
};

// What the application's Mosaic command runs: the print mosaic sheet over the open images.
// Empty until composition provides it; the command stays disabled while it is empty.
struct ComposeCommands {
  std::function<void()> mosaic;
};

struct ComposeState {
  EdfEngine edf;
  MosaicNotificationTarget mosaicTarget;
  CompositeDialogs compositeDialogs;
  ComposeCommands commands;
  // Set while live focus stacking or live stitching runs: a view (or a live view's capture)
  // that goes away is handed to it first, so the frame hook goes while the capture still exists.
  std::function<void(const void* viewOrCapture)> liveDetach;
  // Set while live focus stacking runs: the preferences stored a new live inset size.
  std::function<void()> liveEdfSizeChanged;
  // The dye table: the per-user copy, which readers prefer, and the one installed with the program.
  std::filesystem::path dyeTableUser;
  std::filesystem::path dyeTableDefault;
};

}  // namespace lumavist::compose
