// The toolkit's own message boxes, met as a person meets them, for window tests: a box that
// wxMessageBox shows on GTK is a native dialog run by the toolkit's loop, which wx lists
// nowhere. A box counts as shown once the X server shows its window under the box's title;
// it is read, then answered with a click on one of its buttons where the toolkit shows it, or
// with Return, which presses its default button. GTK is loaded with wx; its entry points are
// looked up rather than linked. Run under Xvfb.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/uiaction.h>

#include "testsupport/user_input.h"
#include "testsupport/x_windows.h"

namespace lumavist::mainframe {

// How the box is answered: a click on its button, or Return on its default button.
enum class BoxAnswer { Yes, No, Cancel, Return };

namespace detail {

struct GtkBoxes {
  struct List {
    void* data;
    List* next;
    List* prev;
  };
  struct Allocation {
    int x, y, width, height;
  };
  List* (*toplevels)() = nullptr;
  void (*freeList)(List*) = nullptr;
  int (*isA)(void*, unsigned long) = nullptr;
  unsigned long (*messageDialogType)() = nullptr;
  int (*visible)(void*) = nullptr;
  int (*active)(void*) = nullptr;
  void (*getProperties)(void*, const char*, ...) = nullptr;
  void (*freeText)(void*) = nullptr;
  void* (*button)(void*, int) = nullptr;
  void (*respond)(void*, int) = nullptr;
  void* (*widgetWindow)(void*) = nullptr;
  int (*origin)(void*, int*, int*) = nullptr;
  void (*allocation)(void*, Allocation*) = nullptr;
  unsigned long (*xid)(void*) = nullptr;
  bool ok = false;

  static const GtkBoxes& Get() {
    static const GtkBoxes g = [] {
      GtkBoxes b;
      int missing = 0;
      const auto find = [&missing](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(RTLD_DEFAULT, name));
        if (entry == nullptr) ++missing;
      };
      find(b.toplevels, "gtk_window_list_toplevels");
      find(b.freeList, "g_list_free");
      find(b.isA, "g_type_check_instance_is_a");
      find(b.messageDialogType, "gtk_message_dialog_get_type");
      find(b.visible, "gtk_widget_get_visible");
      find(b.active, "gtk_window_is_active");
      find(b.getProperties, "g_object_get");
      find(b.freeText, "g_free");
      find(b.button, "gtk_dialog_get_widget_for_response");
      find(b.respond, "gtk_dialog_response");
      find(b.widgetWindow, "gtk_widget_get_window");
      find(b.origin, "gdk_window_get_origin");
      find(b.allocation, "gtk_widget_get_allocation");
      find(b.xid, "gdk_x11_window_get_xid");
      b.ok = missing == 0;
      return b;
    }();
    return g;
  }

  // The message boxes the toolkit shows, innermost last.
  std::vector<void*> Shown() const {
    std::vector<void*> boxes;
    if (!ok) return boxes;
    List* all = toplevels();
    for (List* l = all; l; l = l->next)
      if (isA(l->data, messageDialogType()) && visible(l->data)) boxes.push_back(l->data);
    freeList(all);
    return boxes;
  }
  std::string Text(void* box) const {
    char* text = nullptr;
    getProperties(box, "text", &text, nullptr);
    std::string t = text ? text : "";
    freeText(text);
    return t;
  }
  // Where a widget of a shown box is on the screen.
  wxRect OnScreen(void* widget) const {
    void* window = widget ? widgetWindow(widget) : nullptr;
    if (!window) return {};
    int x = 0, y = 0;
    origin(window, &x, &y);
    Allocation a{};
    allocation(widget, &a);
    return {x + a.x, y + a.y, a.width, a.height};
  }
};

}  // namespace detail

// The texts of the message boxes shown, innermost last.
inline std::vector<std::string> NativeBoxTexts() {
  const auto& gtk = detail::GtkBoxes::Get();
  std::vector<std::string> texts;
  for (void* box : gtk.Shown()) texts.push_back(gtk.Text(box));
  return texts;
}

// Ends every message box as its window's close button does (a test that got stuck must not
// hang); each leaves its loop once control comes back to it.
inline void CloseNativeBoxes() {
  const auto& gtk = detail::GtkBoxes::Get();
  constexpr int kResponseDeleteEvent = -4;
  for (void* box : gtk.Shown()) gtk.respond(box, kResponseDeleteEvent);
}

// A step of ModalSteps: the box that reads `text` and is titled `title`, answered once the X
// server shows it, and waited for until it has gone. With no window manager to give the box
// the keyboard, the keyboard is set to follow the pointer, which rests on the box, as it is
// again once the box has gone.
inline std::function<bool()> AnswerBox(const wxString& title, const wxString& text, BoxAnswer answer) {
  struct State {
    void* box = nullptr;
    wxRect target;
    bool answered = false;
  };
  auto state = std::make_shared<State>();
  const std::string wantedTitle = title.utf8_string(), wantedText = text.utf8_string();
  return [=]() -> bool {
    const auto& gtk = detail::GtkBoxes::Get();
    if (!gtk.ok) {
      ADD_FAILURE() << "the toolkit's dialog functions were not found";
      return true;
    }
    const std::vector<void*> shown = gtk.Shown();
    void* box = nullptr;
    for (void* b : shown)
      if (gtk.Text(b) == wantedText) box = b;
    if (state->answered) {
      if (box) return false;
      testsupport::KeyboardFollowsPointer();
      return true;
    }
    void* window = box ? gtk.widgetWindow(box) : nullptr;
    if (!window) return false;
    const std::optional<testsupport::XWindowState> x = testsupport::ReadXWindow(gtk.xid(window));
    if (!x || !x->viewable) return false;
    if (x->title != wantedTitle) {
      ADD_FAILURE() << "the box \"" << wantedText << "\" is titled \"" << x->title << "\", not \"" << wantedTitle << "\"";
      state->answered = true;
      CloseNativeBoxes();
      return false;
    }
    // GTK's response ids of the buttons.
    constexpr int kYes = -8, kNo = -9, kCancel = -6;
    const int response = answer == BoxAnswer::Yes ? kYes : answer == BoxAnswer::No ? kNo : kCancel;
    void* button = answer == BoxAnswer::Return ? box : gtk.button(box, response);
    if (!button) {
      ADD_FAILURE() << "the box \"" << wantedText << "\" has no button for the answer " << static_cast<int>(answer);
      state->answered = true;
      CloseNativeBoxes();
      return false;
    }
    // The target must stand still between two looks, and for a key the box must have the
    // keyboard: the window that held it when the box came keeps it until told otherwise.
    const wxRect target = gtk.OnScreen(button);
    if (state->box != box || target != state->target || target.IsEmpty()) {
      if (state->box != box) testsupport::KeyboardFollowsPointer();
      state->box = box;
      state->target = target;
      testsupport::MovePointerTo(wxPoint(target.x + target.width / 2, target.y + target.height / 2));
      return false;
    }
    wxUIActionSimulator input;
    if (answer == BoxAnswer::Return) {
      if (!gtk.active(box)) return false;
      input.Char(WXK_RETURN);
    } else {
      input.MouseClick();
    }
    state->answered = true;
    return false;
  };
}

}  // namespace lumavist::mainframe
