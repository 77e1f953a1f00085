// Layouts of the exposure and anti-flicker groups. Control names are the control ids, so
// the translation tables and the code share them; value texts are placeholders the groups
// replace with their own value buttons.
#include <memory>

#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/exposure_group.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {

namespace {

// Template 125 (camera library, with Options...) and 1736 (network cameras).
constexpr const char* kExposureBody = R"(<object class="wxCheckBox" name="1129"><pos>8,6</pos><size>204,-1</size><label>Auto Exposure</label></object>
    <object class="wxStaticText" name="1141"><pos>8,32</pos><size>150,-1</size><label>Exposure Target:</label></object>
    <object class="wxStaticText" name="1139"><pos>170,32</pos><size>42,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxSlider" name="1132"><pos>4,50</pos><size>212,-1</size><min>16</min><max>220</max><value>120</value></object>
    <object class="wxStaticText" name="1151"><pos>8,84</pos><size>100,-1</size><label>Exposure Time:</label></object>
    <object class="unknown" name="1144"><pos>112,80</pos><size>100,22</size></object>
    <object class="wxSlider" name="1137"><pos>4,102</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1152"><pos>8,136</pos><size>100,-1</size><label>Gain:</label></object>
    <object class="unknown" name="1157"><pos>112,132</pos><size>100,22</size></object>
    <object class="wxSlider" name="1142"><pos>4,154</pos><size>212,-1</size><min>0</min><max>1</max></object>)";

// `@BODY@` stands for the controls the exposure layouts share.
constexpr const char* kTemplates = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_CAMERAEXPOSURE_125">
    <style>wxTAB_TRAVERSAL</style><size>220,220</size>
    @BODY@
    <object class="wxButton" name="1092"><pos>8,188</pos><size>100,26</size><label>Options...</label></object>
    <object class="wxButton" name="1316"><pos>112,188</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAEXPOSURE_1736">
    <style>wxTAB_TRAVERSAL</style><size>220,220</size>
    @BODY@
    <object class="wxButton" name="1316"><pos>60,188</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAEXPOSURE_501">
    <style>wxTAB_TRAVERSAL</style><size>220,220</size>
    @BODY@
    <object class="wxButton" name="1316"><pos>60,188</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAEXPOSURE_1283">
    <style>wxTAB_TRAVERSAL</style><size>220,190</size>
    <object class="wxCheckBox" name="1129"><pos>8,6</pos><size>204,-1</size><label>Auto Exposure</label></object>
    <object class="wxCheckBox" name="1411"><pos>8,30</pos><size>204,-1</size><label>Low Light Compensation</label></object>
    <object class="wxStaticText" name="1151"><pos>8,58</pos><size>100,-1</size><label>Exposure Time:</label></object>
    <object class="wxStaticText" name="1144"><pos>112,58</pos><size>100,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label></label></object>
    <object class="wxSlider" name="1137"><pos>4,76</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1152"><pos>8,110</pos><size>100,-1</size><label>Gain:</label></object>
    <object class="wxStaticText" name="1157"><pos>112,110</pos><size>100,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label></label></object>
    <object class="wxSlider" name="1142"><pos>4,128</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxButton" name="1316"><pos>60,160</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERALS_443">
    <style>wxTAB_TRAVERSAL</style><size>220,180</size>
    <object class="wxRadioButton" name="1124"><pos>8,6</pos><size>204,-1</size><style>wxRB_GROUP</style><label>AC (50 Hz)</label></object>
    <object class="wxRadioButton" name="1127"><pos>8,30</pos><size>204,-1</size><label>AC (60 Hz)</label></object>
    <object class="wxRadioButton" name="1121"><pos>8,54</pos><size>204,-1</size><label>DC</label></object>
    <object class="wxRadioButton" name="ID_FLICKER_NONE"><pos>8,54</pos><size>1,1</size><hidden>1</hidden><label></label></object>
    <object class="wxStaticText" name="1104"><pos>8,80</pos><size>204,96</size><style>wxST_NO_AUTORESIZE</style><label></label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERALS_1281">
    <style>wxTAB_TRAVERSAL</style><size>220,80</size>
    <object class="wxRadioButton" name="1124"><pos>8,6</pos><size>204,-1</size><style>wxRB_GROUP</style><label>AC (50 Hz)</label></object>
    <object class="wxRadioButton" name="1127"><pos>8,30</pos><size>204,-1</size><label>AC (60 Hz)</label></object>
    <object class="wxRadioButton" name="1121"><pos>8,54</pos><size>204,-1</size><label>DC</label></object>
    <object class="wxRadioButton" name="ID_FLICKER_NONE"><pos>8,54</pos><size>1,1</size><hidden>1</hidden><label></label></object>
  </object>
</resource>
)";

}  // namespace

// Registers the panel layouts with the global wxXmlResource: the shared controls are expanded into
// the text, the text is parsed, and the parsed document is handed over. The UVC and family dialogs
// call this from their constructors, so it runs again for later dialogs and has to end early once
// the layouts are known.
void LoadExposureGroupTemplates() {
  // The panel names stand outside @BODY@, so the unexpanded text already holds them and can be
  // tested as it is. Testing first spares a repeated call the copying and parsing, and keeps the
  // same panels from being registered twice.
  if (FirstTemplateLoaded(kTemplates)) return;
  wxString xrc(kTemplates);
  // Replace changes every occurrence by default, so one call fills panels 125, 1736 and 501. An
  // edit to the shared controls therefore reaches these three panels, while 1283 spells out its
  // own controls. Ids 1144 and 1157 are empty "unknown" places in the shared part but static texts
  // in 1283.
  xrc.Replace("@BODY@", kExposureBody);
  wxStringInputStream in(xrc);
  // The constructor parses the whole stream at once, so the stream and the string behind it are
  // needed no longer than this function. The stream delivers the string as UTF-8, which agrees
  // with the encoding named in the XML header.
  auto doc = std::make_unique<wxXmlDocument>(in);
  // Malformed XML ends here with nothing registered, and the unique_ptr frees the document. The
  // panels are then absent from the resource, which shows up later, when a dialog looks for its
  // panel by name.
  if (!doc->IsOk()) return;
  // XRC builds a window through the handler registered for its class, so the handlers have to be
  // in place before a panel is created from these layouts.
  ui::EnsureXrcHandlers();
  // LoadDocument takes ownership, hence release(); a document still held by the unique_ptr would
  // be deleted twice. No file of this name is opened: it is the label under which the resource
  // keeps the document.
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_exposure_groups.xrc");
}

}  // namespace lumavist::camerapane
