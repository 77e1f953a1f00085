// GDK opening an X display probes GLX to choose GL-capable visuals for its own GL areas: it
// loads the GL driver, on a software-rendered screen some 150-300 ms of the start before the
// first window. The program has no GL area: its OpenGL canvas asks GLX for a visual of its
// own. The probe is skipped for the toolkit's start and the environment given back after it,
// so programs started from this one see it as the user set it.
#pragma once

namespace lumavist::app {

// True when the probe may be skipped: the user did not set GDK_GL (theirs stands), and the
// display GDK opens is X11 (no Wayland display, or GDK_BACKEND asks for X11 first).
bool ToolkitGlProbeSkippable(const char* gdkGl, const char* waylandDisplay, const char* gdkBackend);

class ToolkitGlProbe {
 public:
  // Before the toolkit starts, with no other thread yet.
  void SkipAtStart();
  // Once the toolkit has read its flags.
  void RestoreEnvironment();

 private:
  bool set_ = false;
};

}  // namespace lumavist::app
