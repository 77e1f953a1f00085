// Stand-ins for the user in front of the main frame's dialogs: Save As answered from a
// script, and the save prompt answered with one button once it shows.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "mainframe/prompt_save_dialog.h"
#include "viewfile/view_save.h"

namespace lumavist::mainframe {

// Save As answered by the test.
class ScriptedSaveAs final : public viewfile::SaveAsDialog {
 public:
  std::optional<viewfile::SaveAsChoice> Run(void*, const viewfile::SaveAsRequest& request) override {
    requests.push_back(request);
    if (choices.empty()) return std::nullopt;
    auto c = choices.front();
    choices.pop_front();
    return c;
  }
  std::deque<viewfile::SaveAsChoice> choices;
  std::vector<viewfile::SaveAsRequest> requests;
};

// Answers every save prompt that opens with one button, counting them and keeping the
// names each one listed.
class PromptAnswerer {
 public:
  explicit PromptAnswerer(int button) : button_(button) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CPromptSaveDlg*>(top); dialog && dialog->IsModal()) {
          ++shown;
          auto* files = dynamic_cast<wxStaticText*>(dialog->FindWindow("IDC_PROMPTFILES"));
          names.push_back(files ? files->GetLabel() : wxString());
          wxWindow* button = dialog->FindWindow(button_);
          wxCommandEvent click(wxEVT_BUTTON, button_);
          click.SetEventObject(button);
          button->GetEventHandler()->ProcessEvent(click);
          return;
        }
    });
    timer_.Start(20);
  }
  int shown = 0;
  std::vector<wxString> names;

 private:
  int button_;
  wxTimer timer_;
};

}  // namespace lumavist::mainframe
