// What the program adds to the main frame until the subsystems that own it exist: the
// camera pane's device list, pictures opened into MDI windows of their own, and the
// private messages the start-up posts to the main frame (camera list, device changes,
// panes, database).
#pragma once

#include <wx/listbox.h>
#include <wx/weakref.h>

#include "mainframe/docking_host.h"
#include "mainframe/main_frame.h"
#include "shell_message.h"
#include "startup_sequence.h"

namespace lumavist::app {

class ProvisionalParts final : public mainframe::PaneFactory {
 public:
  ProvisionalParts(shell::ShellContext& context, shell::StartupEnvironment& environment);

  // The camera pane holds the device list.
  wxWindow* CreatePane(int id, wxWindow* parent) override;
  // Binds the messages and the File and Help commands on the frame.
  void Attach(mainframe::CMainFrame* frame);

  // The open hook: a path already shown comes to the front, any other picture opens in
  // a window of its own; a picture that cannot be read is reported.
  void OpenPath(const wxString& path);
  // Brings the window to the user (another instance handed files over).
  void RaiseToUser();

  wxListBox* CameraList() const { return cameras_; }

 private:
  void OnShellMessage(shell::ShellMessageEvent& event);
  void OnOpenImage(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void RebuildCameraList(bool enumerate);

  shell::ShellContext& context_;
  shell::StartupEnvironment& environment_;
  wxWeakRef<mainframe::CMainFrame> frame_;  // empty once the frame is gone
  wxListBox* cameras_ = nullptr;
};

}  // namespace lumavist::app
