// Message boxes recorded and answered while it lives, never shown.
#pragma once

#include <vector>

#include <wx/defs.h>
#include <wx/string.h>

#include "ui/message_box.h"

namespace lumavist::ui {

struct BoxRecorder {
  explicit BoxRecorder(int answer = wxOK) : answer(answer) {}

  int answer;
  std::vector<MessageBoxRequest> boxes;
  std::vector<wxString> texts;  // the boxes' texts, for tests that read only those
  ScopedMessageBoxHook hook{[this](const MessageBoxRequest& r) {
    boxes.push_back(r);
    texts.push_back(r.text);
    return answer;
  }};
};

}  // namespace lumavist::ui
