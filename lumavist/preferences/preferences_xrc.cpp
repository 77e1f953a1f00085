/*
 * Holds the layouts of three preferences panels as one XRC document in a string and hands it to
 * the global wxXmlResource once. The controls are named by their numeric ids, and wxWidgets takes
 * a numeric XRC name as the id itself, so the control named 1086 has the window id 1086. A number
 * in the layout and the constant for it in the code must therefore change together. In the
 * IDD_MISC panel the object of class unknown is only a placeholder, named 1187 like kIdMiscTree;
 * the window for it has to be attached in code after the panel is loaded.
 */
#include "preferences/preferences_xrc.h"
#include "ui/xrc_handlers.h"

#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace lumavist::preferences {
namespace {

// Control names are the control ids, so the translation tables and the code share them.
constexpr const char* kTemplates = R"XRC(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_MISC">
    <style>wxTAB_TRAVERSAL</style>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <option>1</option>
        <flag>wxEXPAND|wxALL</flag>
        <border>7</border>
        <object class="unknown" name="1187"/>
      </object>
    </object>
  </object>
  <object class="wxPanel" name="IDD_BATCHRECORD">
    <style>wxTAB_TRAVERSAL</style>
    <object class="wxFlexGridSizer">
      <cols>3</cols>
      <vgap>8</vgap>
      <hgap>6</hgap>
      <object class="sizeritem">
        <flag>wxALIGN_CENTER_VERTICAL|wxLEFT|wxTOP</flag>
        <border>12</border>
        <object class="wxStaticText" name="1087"><label>Number of videos:</label></object>
      </object>
      <object class="sizeritem">
        <flag>wxALIGN_CENTER_VERTICAL|wxTOP</flag>
        <border>12</border>
        <object class="wxTextCtrl" name="1086"><size>90,-1d</size></object>
      </object>
      <object class="sizeritem">
        <flag>wxEXPAND|wxTOP</flag>
        <border>12</border>
        <object class="wxSpinButton" name="1498"><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
      </object>
      <object class="sizeritem">
        <flag>wxALIGN_CENTER_VERTICAL|wxLEFT</flag>
        <border>12</border>
        <object class="wxStaticText" name="1088"><label>Time inteval (Second(s)):</label></object>
      </object>
      <object class="sizeritem">
        <flag>wxALIGN_CENTER_VERTICAL</flag>
        <object class="wxTextCtrl" name="1089"><size>90,-1d</size></object>
      </object>
      <object class="sizeritem">
        <flag>wxEXPAND</flag>
        <object class="wxSpinButton" name="1114"><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
      </object>
    </object>
  </object>
  <object class="wxPanel" name="IDD_REPORT">
    <style>wxTAB_TRAVERSAL</style>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <flag>wxEXPAND|wxALL</flag>
        <border>7</border>
        <object class="wxStaticBoxSizer" name="1142">
          <orient>wxVERTICAL</orient>
          <label>Template</label>
          <object class="sizeritem">
            <flag>wxEXPAND|wxALL</flag>
            <border>5</border>
            <object class="wxComboBox" name="1143"><style>wxCB_DROPDOWN|wxCB_READONLY|wxCB_SORT</style></object>
          </object>
          <object class="sizeritem">
            <flag>wxALIGN_RIGHT|wxALL</flag>
            <border>5</border>
            <object class="wxBoxSizer">
              <orient>wxHORIZONTAL</orient>
              <object class="sizeritem"><flag>wxLEFT</flag><border>5</border>
                <object class="wxButton" name="1092"><label>Edit</label></object></object>
              <object class="sizeritem"><flag>wxLEFT</flag><border>5</border>
                <object class="wxButton" name="1101"><label>Clone...</label></object></object>
              <object class="sizeritem"><flag>wxLEFT</flag><border>5</border>
                <object class="wxButton" name="1131"><label>Delete</label></object></object>
              <object class="sizeritem"><flag>wxLEFT</flag><border>5</border>
                <object class="wxButton" name="1097"><label>Reset</label></object></object>
            </object>
          </object>
        </object>
      </object>
      <object class="sizeritem">
        <option>1</option>
        <flag>wxEXPAND|wxLEFT|wxRIGHT|wxBOTTOM</flag>
        <border>7</border>
        <object class="wxStaticBoxSizer" name="1144">
          <orient>wxVERTICAL</orient>
          <label>Tips</label>
          <object class="sizeritem">
            <option>1</option>
            <flag>wxEXPAND|wxALL</flag>
            <border>5</border>
            <object class="wxTextCtrl" name="1141"><style>wxTE_MULTILINE|wxTE_READONLY|wxVSCROLL</style></object>
          </object>
        </object>
      </object>
    </object>
  </object>
</resource>
)XRC";

}  // namespace

// Must run before a panel is loaded by one of these names, as wxXmlResource can only find what has
// been added to it. The flag has no lock, so calls belong on the GUI thread like other wxWidgets
// work.
void LoadPreferencesTemplates() {
  static bool loaded = false;
  if (loaded) return;
  // Set before the work, so a document that does not parse is not tried again; the panels then
  // stay unknown to the resources for the rest of the run.
  loaded = true;
  wxXmlResource* res = wxXmlResource::Get();
  // wxXmlResource builds a window only through a handler registered for its class, so the handlers
  // are asked for along with the templates that need them.
  ui::EnsureXrcHandlers();
  // The literal is UTF-8, as its XML header says, so it is decoded as such and not with the
  // current locale.
  wxStringInputStream stream(wxString::FromUTF8(kTemplates));
  // The constructor parses the whole stream, so the local stream need not outlive this function.
  // The document is on the heap because LoadDocument takes over the pointer.
  auto* doc = new wxXmlDocument(stream);
  // The resources own the document once they take it.
  if (doc->IsOk()) res->LoadDocument(doc, "preferences");
  else delete doc;
}

}  // namespace lumavist::preferences
