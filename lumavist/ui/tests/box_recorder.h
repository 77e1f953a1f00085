// Message boxes recorded and answered while it lives, never shown.
#pragma once

#include <vector>

#include <wx/defs.h>

#include "ui/message_box.h"

namespace lumavist::ui {

struct BoxRecorder {
  explicit BoxRecorder(int answer = wxOK) : answer(answer) {}

  int answer;
  std::vector<MessageBoxRequest> boxes;
  ScopedMessageBoxHook hook{[this](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer;
  }};
};

}  // namespace lumavist::ui
