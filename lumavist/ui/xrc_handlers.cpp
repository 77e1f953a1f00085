#include "ui/xrc_handlers.h"

#include <wx/module.h>
#include <wx/xrc/xmlres.h>

namespace lumavist::ui {
namespace {

// Whether the handlers were added to the toolkit's resources; they go with the toolkit.
bool handlersAdded = false;

class XrcHandlersModule : public wxModule {
 public:
  bool OnInit() override { return true; }
  void OnExit() override { handlersAdded = false; }

 private:
  wxDECLARE_DYNAMIC_CLASS(XrcHandlersModule);
};
wxIMPLEMENT_DYNAMIC_CLASS(XrcHandlersModule, wxModule);

}  // namespace

void EnsureXrcHandlers() {
  if (handlersAdded) return;
  wxXmlResource::Get()->InitAllHandlers();
  handlersAdded = true;
}

}  // namespace lumavist::ui
