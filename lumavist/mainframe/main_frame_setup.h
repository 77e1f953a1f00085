// What the main frame takes from the start-up: the program's context, the edition and its
// names, the camera switches and the library entry points the start-up bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <wx/string.h>

#include "edition_file.h"
#include "mainframe/docking_host.h"
#include "mainframe/engine_hooks.h"
#include "platform/wintypes.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::mainframe {

// Everything the frame takes from the start-up.
struct MainFrameSetup {
  // The program's state: profile, settings, recent files, units, the active live frame.
  AppContext* context = nullptr;  // required
  bool astronomy = false;
  shell::EditionSettings edition;
  wxString company;
  wxString application;
  wxString version;
  wxString cameraLibrary;   // file names as the edition file (or its default) gave them
  wxString networkLibrary;
  wxString language;        // code of the interface language
  std::filesystem::path executable;
  // The camera switches as the program runs with them (the astronomy edition turns
  // network, GigE and UVC cameras off).
  bool networkCameras = true;
  bool gige = true;
  bool uvc = true;
  bool rtpOverRtsp = false;
  bool direct2D = false;
  // The network library's PriFlag entry point (value, mask), when it was bound.
  std::function<std::uint32_t(std::uint32_t, std::uint32_t)> networkPriFlag;
  // The network library's get_Device (record, camera) and get_Para (camera, id, value), when bound.
  std::function<void*(void*, void*)> networkGetDevice;
  std::function<HRESULT(void*, std::uint32_t, std::int32_t*)> networkGetPara;
  // The network library's get_CapSize (camera, width, height), when bound.
  std::function<HRESULT(void*, std::int32_t*, std::int32_t*)> networkGetCapSize;
  // Any bound export of the network library by its plain name (null when missing).
  std::function<void*(const char* name)> networkEntry;
  // The camera library's DllGigeReadId and DllGigeWriteId, when bound.
  void* gigeReadId = nullptr;
  void* gigeWriteId = nullptr;
  // The network library's put_Para (camera, id, value), when bound.
  std::function<HRESULT(void*, std::uint32_t, std::int32_t)> networkPutPara;
  // Whether the space bar is down now; empty: the keyboard's state.
  std::function<bool()> spaceBarDown;
  PaneFactory* paneFactory = nullptr;         // null: empty panes
  EngineHookServices hooks;                   // demosaic, resolution list; the wait dialog and the
                                              // live frame are the frame's
  bool startEngine = true;                    // ravek_init at creation
};

}  // namespace lumavist::mainframe
