// The main frame the program shows until the full main frame (menus, tool bars, docking
// panes, MDI tab groups) exists: the camera list on the left, opened pictures in tabs,
// and the private messages start-up posts to the main frame.
#pragma once

#include <memory>

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include "shell_message.h"
#include "startup_sequence.h"

namespace lumavist::app {

class ProvisionalMainFrame : public wxFrame {
 public:
  // Menu commands with the program's command ids.
  static constexpr int kCmdOpenImage = 57601;
  static constexpr int kCmdExit = 57665;
  static constexpr int kCmdAbout = 57664;

  ProvisionalMainFrame(shell::ShellContext& context, bool astronomy, shell::StartupEnvironment& environment);
  ~ProvisionalMainFrame() override;

  platform::HWND MessageHandle() const { return target_ ? target_->Handle() : nullptr; }

  // The open hook: a path already shown comes to the front, any other picture opens in
  // a new tab; a picture that cannot be read is reported.
  void OpenPath(const wxString& path);
  // Brings the window to the user (another instance handed files over).
  void RaiseToUser();

  wxListBox* CameraList() const { return cameras_; }
  wxAuiNotebook* Pictures() const { return pictures_; }

 private:
  void OnShellMessage(shell::ShellMessageEvent& event);
  void OnOpenImage(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void RebuildCameraList(bool enumerate);

  shell::ShellContext& context_;
  shell::StartupEnvironment& environment_;
  wxListBox* cameras_ = nullptr;
  wxAuiNotebook* pictures_ = nullptr;
  std::unique_ptr<shell::WindowMessageTarget> target_;
};

}  // namespace lumavist::app
