// The Camera pane used as a person uses it, for main-frame tests on the capture engine: a
// camera clicked in the pane's list, groups opened with a click on their captions, controls
// brought into view with the wheel and clicked, all through the X server.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/slider.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_task_list.h"
#include "capture/capture_engine.h"
#include "engine_frame_fixture.h"
#include "modal_steps.h"
#include "shell/shell_message.h"
#include "testsupport/user_input.h"
#include "ui/panes.h"

namespace lumavist::mainframe {

class CameraPaneUserTest : public EngineFrameTest {
 protected:
  using EngineFrameTest::EngineFrameTest;

  // As the program's start does: the engine's device list, the Camera pane shown and its
  // list filled.
  void ShowCameraList() {
    context_.capture.devices = std::make_unique<capture::EngineDevices>(nullptr);
    shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgShowPane, kPaneCamera, 0);
    shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgDeviceListChanged, 0, 0);
    Pump();
  }
  camerapane::CameraPaneWindow* Pane() const { return FindChild<camerapane::CameraPaneWindow>(frame_); }

  // A click on the camera named `name` in the Camera pane's list (the last one listed when
  // `name` is empty); its live window once it streams, null when it does not or `failed`
  // comes true first.
  frames::CVideoFrame* ClickCamera(const wxString& name = wxString(), const std::function<bool()>& failed = {}) {
    camerapane::CameraPaneWindow* pane = Pane();
    EXPECT_NE(pane, nullptr) << "no Camera pane";
    if (!pane) return nullptr;
    camerapane::CameraTaskList* list = pane->DeviceList();
    int row = -1;
    wxString listed;
    const bool found = PumpFor([&] {
      listed.clear();
      const auto& rows = list->Rows();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != camerapane::CameraListRow::Kind::Task) continue;
        listed += "|" + rows[i].label;
        if (name.empty() || rows[i].label == name) row = static_cast<int>(i);
      }
      return row >= 0 && list->IsShownOnScreen();
    });
    EXPECT_TRUE(found) << "the camera " << name << " is not in the Camera pane's list: " << listed;
    if (!found) return nullptr;
    const wxRect r = list->RowRect(row);
    ClickAt(list->ClientToScreen(wxPoint(r.x + r.width / 3, r.y + r.height / 2)));
    const auto streaming = [&] {
      return Live() && (name.empty() || Live()->Device().name == name) && Live()->FramesAnnounced() >= 3;
    };
    PumpFor([&] { return streaming() || (failed && failed()); }, std::chrono::seconds(90));
    EXPECT_TRUE(streaming()) << "the click on " << name << " opened no streaming live window";
    return streaming() ? Live() : nullptr;
  }

  // Scrolls the Camera pane with the wheel until `w` lies wholly inside it.
  bool ScrollIntoView(wxWindow* w) {
    ui::CMFCTasksPaneEx* tasks = Pane()->Tasks();
    for (int i = 0; i < 80; ++i) {
      const wxRect area(tasks->ClientToScreen(wxPoint(0, 0)), tasks->GetClientSize());
      const wxRect r = w->GetScreenRect();
      if (area.Contains(r) && w->IsShownOnScreen()) return true;
      testsupport::MovePointerTo(wxPoint(area.x + area.width - 4, area.y + area.height / 2));
      Pump();
      testsupport::TurnWheel(r.y < area.y);
      Pump();
    }
    ADD_FAILURE() << "the wheel did not bring " << w->GetName() << " into the Camera pane";
    return false;
  }
  // The window of the Camera pane's group captioned `caption`, opened with a click on its
  // caption when it is closed.
  wxWindow* OpenGroup(const wxString& caption) {
    ui::CMFCTasksPaneEx* tasks = Pane()->Tasks();
    int group = -1;
    wxString captions;
    for (int g = 0; g < tasks->GetGroupCount(); ++g) {
      if (!tasks->IsGroupShown(g)) continue;
      captions += "|" + tasks->GetGroupCaption(g);
      if (tasks->GetGroupCaption(g) == caption) group = g;
    }
    if (group < 0) {
      ADD_FAILURE() << "no group " << caption << " among " << captions;
      return nullptr;
    }
    if (tasks->IsGroupCollapsed(group)) {
      wxWindow* bar = nullptr;
      for (wxWindow* child : tasks->GetChildren())
        if (child->GetLabel() == caption && child != tasks->GetGroupWindow(group)) bar = child;
      if (!bar || !ScrollIntoView(bar)) return nullptr;
      ClickAt(testsupport::ScreenCentre(*bar));
      if (!PumpFor([&] { return !tasks->IsGroupCollapsed(group) && tasks->GetGroupWindow(group); },
                   std::chrono::seconds(20))) {
        ADD_FAILURE() << "a click on " << caption << " did not open it";
        return nullptr;
      }
    }
    Pump();
    return tasks->GetGroupWindow(group);
  }
  // The control `id` of that group, scrolled into view.
  template <typename T>
  T* GroupControl(const wxString& caption, int id) {
    wxWindow* group = OpenGroup(caption);
    T* control = group ? dynamic_cast<T*>(group->FindWindow(id)) : nullptr;
    EXPECT_NE(control, nullptr) << caption << ": no control " << id;
    if (control && !ScrollIntoView(control)) return nullptr;
    return control;
  }
  void Click(wxWindow* w) {
    ClickAt(testsupport::ScreenCentre(*w));
    Pump();
  }
  // A click on a slider's groove at `fraction` of its length: the knob jumps there.
  void ClickSlider(wxSlider* s, double fraction) {
    const wxRect r = s->GetScreenRect();
    ClickAt(wxPoint(r.x + static_cast<int>(r.width * fraction), r.y + r.height / 2));
    Pump();
  }
};

}  // namespace lumavist::mainframe
