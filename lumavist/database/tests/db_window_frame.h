// The database window in a frame of its own (as the commands show it without a main frame)
// for the window tests.
#pragma once

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "database/db_window.h"

namespace lumavist::database::testing {

// A frame with the two status fields the window writes to.
inline wxFrame* NewDbHost() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Database", wxDefaultPosition, wxSize(1000, 640));
  frame->CreateStatusBar(2);
  return frame;
}
// Lays `window` out over its frame and shows both.
inline DbWindow* Framed(DbWindow* window) {
  wxWindow* host = window->GetParent();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(window, 1, wxEXPAND);
  host->SetSizer(sizer);
  host->Layout();
  host->Show();
  return window;
}
inline wxString StatusField(const DbWindow* window, int field) {
  return static_cast<wxFrame*>(window->GetParent())->GetStatusBar()->GetStatusText(field);
}
// The window goes at once, its frame at idle time.
inline void DestroyFramed(DbWindow* window) {
  wxWindow* host = window->GetParent();
  window->Destroy();
  host->Destroy();
}

}  // namespace lumavist::database::testing
