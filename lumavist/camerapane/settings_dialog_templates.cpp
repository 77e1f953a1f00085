// Layouts of the format, cooling, correction and histogram groups. Control names are the
// control ids, so the translation tables and the code share them.
#include <memory>

#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/group_messages.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {

namespace {

// Control names are plain numbers, which XRC uses directly as window ids. They are unique only
// within a panel: 1141 is a static box in the cooling panel and a text in the histogram panel, so
// a control has to be looked up through its own panel. Alternative layouts keep one id for the
// same choice, as 1562 and 1564 do for HCG and LCG. Order matters for radio buttons, since
// wxRB_GROUP starts a group and the buttons after it join. The text is not used as a format
// string, so the lone % label is literal; %CORRECTIONS% is replaced before parsing.
constexpr const char* kTemplates = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_CAMERAMODE">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1016"><pos>8,6</pos><label>Color</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1018"><pos>110,6</pos><label>Gray</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAMODEVRELD">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1016"><pos>8,6</pos><label>Color</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1018"><pos>78,6</pos><label>Gray</label></object>
    <object class="wxRadioButton" name="1023"><pos>140,6</pos><label>Negative</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERABITDEPTH">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1442"><pos>8,6</pos><label>8 Bits</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1443"><pos>110,6</pos><label>High</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAPIXELFORMAT">
    <style>wxTAB_TRAVERSAL</style><size>220,36</size>
    <object class="wxChoice" name="1143"><pos>8,6</pos><size>204,-1</size></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAPIXELFORMAT3">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1442"><pos>8,6</pos><label>RAW8</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1443"><pos>70,6</pos><label>High</label></object>
    <object class="wxRadioButton" name="1594"><pos>132,6</pos><label>HDR</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERACG">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1562"><pos>8,6</pos><label>HCG</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1564"><pos>110,6</pos><label>LCG</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERACGHDR">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1562"><pos>8,6</pos><label>HCG</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1564"><pos>78,6</pos><label>LCG</label></object>
    <object class="wxRadioButton" name="1594"><pos>148,6</pos><label>HDR</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERACGHML">
    <style>wxTAB_TRAVERSAL</style><size>220,32</size>
    <object class="wxRadioButton" name="1562"><pos>8,6</pos><label>HCG</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="2006"><pos>78,6</pos><label>MCG</label></object>
    <object class="wxRadioButton" name="1564"><pos>148,6</pos><label>LCG</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERACOOL">
    <style>wxTAB_TRAVERSAL</style><size>220,186</size>
    <object class="wxStaticBox" name="1141"><pos>4,2</pos><size>212,102</size><label>TEC</label></object>
    <object class="wxRadioButton" name="1215"><pos>12,22</pos><label>On</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1140"><pos>110,22</pos><label>Off</label></object>
    <object class="wxStaticText" name="1182"><pos>12,50</pos><size>118,-1</size><label>Target Temperature:</label></object>
    <object class="wxTextCtrl" name="1039"><pos>130,46</pos><size>60,-1</size><style>wxTE_PROCESS_ENTER</style></object>
    <object class="wxButton" name="1092"><pos>150,74</pos><size>60,24</size><label>Apply</label></object>
    <object class="wxStaticText" name="1190"><pos>12,78</pos><label>Power:</label></object>
    <object class="wxStaticText" name="1184"><pos>64,78</pos><size>60,-1</size><label>%</label></object>
    <object class="wxStaticBox" name="1177"><pos>4,108</pos><size>212,72</size><label>Fan</label></object>
    <object class="wxSlider" name="1409"><pos>12,126</pos><size>196,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1313"><pos>12,156</pos><label>Off</label></object>
    <object class="wxStaticText" name="1314"><pos>170,156</pos><size>38,-1</size><label>High</label><style>wxALIGN_RIGHT</style></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAHEAT">
    <style>wxTAB_TRAVERSAL</style><size>220,56</size>
    <object class="wxSlider" name="1409"><pos>8,4</pos><size>204,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1313"><pos>8,34</pos><label>Off</label></object>
    <object class="wxStaticText" name="1314"><pos>174,34</pos><size>38,-1</size><label>High</label><style>wxALIGN_RIGHT</style></object>
  </object>
  %CORRECTIONS%
  <object class="wxPanel" name="IDD_CAMERAHISTOGRAM">
    <style>wxTAB_TRAVERSAL</style><size>220,236</size>
    <object class="wxComboBox" name="1053"><pos>4,134</pos><size>70,-1</size><style>wxCB_READONLY</style></object>
    <object class="wxChoice" name="1106"><pos>76,134</pos><size>70,-1</size></object>
    <object class="wxChoice" name="1072"><pos>148,134</pos><size>68,-1</size></object>
    <object class="wxStaticText" name="1141"><pos>4,172</pos><size>42,-1</size><label>Left:</label></object>
    <object class="wxTextCtrl" name="1039"><pos>48,166</pos><size>50,-1</size><style>wxTE_PROCESS_ENTER</style></object>
    <object class="wxSpinButton" name="1149"><pos>102,166</pos></object>
    <object class="wxStaticText" name="1177"><pos>4,206</pos><size>42,-1</size><label>Right:</label></object>
    <object class="wxTextCtrl" name="1041"><pos>48,200</pos><size>50,-1</size><style>wxTE_PROCESS_ENTER</style></object>
    <object class="wxSpinButton" name="1167"><pos>102,200</pos></object>
  </object>
</resource>)";

// Goes into an XML label without further escaping, so markup characters must already be written as
// entities here. A bare ampersand or less-than sign would make the whole document fail to parse,
// and with it every panel of this group of layouts, not just the dark field one.
constexpr const char* kDarkInstructions =
    "Cover the lens, and then push the &quot;Capture&quot; button to capture the dark field. Check the "
    "&quot;Enable&quot; button to enable &quot;Dark Field Correction&quot;.";
// The same escaping rule applies. The text is passed as a format argument rather than as the
// format, so a percent sign in it would be harmless, but it has to fit the fixed 204 by 72 label.
constexpr const char* kFlatInstructions =
    "Remove the samples from the field of view. Click the &quot;Capture&quot; button to obtain the background "
    "for flat field correction. Check &quot;Enable&quot; button to perform the flat field correction function.";

// The three correction layouts differ in their template name, their Enable and Capture ids,
// and whether they carry the instructions.
wxString CorrectionLayout(const char* name, int enableId, int captureId, const char* instructions) {
  // The arguments must stay in the order of the placeholders: name, height, Enable id, Capture id.
  // The height follows the content: the Import and Export buttons end at 94 + 26 = 120, so 128 is
  // enough without instructions, while the instruction label ends at 128 + 72 = 200 and needs 204.
  // The panel element is deliberately left open so that one more control can still be appended
  // inside it.
  wxString s = wxString::Format(R"(
  <object class="wxPanel" name="%s">
    <style>wxTAB_TRAVERSAL</style><size>220,%d</size>
    <object class="wxCheckBox" name="%d"><pos>8,8</pos><size>100,-1</size><label>Enable</label></object>
    <object class="wxButton" name="%d"><pos>112,4</pos><size>100,26</size><label>Capture</label></object>
    <object class="wxStaticText" name="1177"><pos>8,42</pos><size>70,-1</size><label>Quantity:</label></object>
    <object class="wxTextCtrl" name="1039"><pos>80,36</pos><size>40,-1</size></object>
    <object class="wxSpinButton" name="1149"><pos>124,36</pos></object>
    <object class="wxStaticText" name="1141"><pos>112,72</pos><size>100,-1</size><label></label></object>
    <object class="wxButton" name="1101"><pos>8,94</pos><size>100,26</size><label>Import...</label></object>
    <object class="wxButton" name="1131"><pos>112,94</pos><size>100,26</size><label>Export...</label></object>)",
                                name, instructions ? 204 : 128, enableId, captureId);
  // A null pointer means no instructions, and the same test chose the height above, so the two
  // must change together. The label starts at 128, just where the short panel would end.
  if (instructions)
    s += wxString::Format(R"(
    <object class="wxStaticText" name="1104"><pos>8,128</pos><size>204,72</size><label>%s</label></object>)",
                          instructions);
  // Closes the panel for both variants, so each result is a complete element and several can
  // simply be joined.
  s += "\n  </object>";
  return s;
}

}  // namespace

void LoadSettingsDialogTemplates() {
  // A true result ends the call before anything is built or parsed, so no second copy of the
  // document is added. The check gets the raw constant, with the placeholder still in it.
  if (FirstTemplateLoaded(kTemplates)) return;
  wxString xrc = kTemplates;
  // The three elements land beside the other panels, directly under the resource root. Capture is
  // 1092 in two of the layouts but 1570 in the flat field one, and 1092 is also Apply in the
  // cooling panel, so code handling these ids must know which panel it serves. Passing nullptr
  // selects the short layout.
  xrc.Replace("%CORRECTIONS%",
              CorrectionLayout("IDD_CAMERADFC", 1450, 1092, kDarkInstructions) +
                  CorrectionLayout("IDD_CAMERAFFC", 1494, 1570, kFlatInstructions) +
                  CorrectionLayout("IDD_CAMERAFPNC", 1745, 1092, nullptr));
  wxStringInputStream in(xrc);
  // The constructor parses the whole stream at once. The unique_ptr frees the document if the next
  // check returns early.
  auto doc = std::make_unique<wxXmlDocument>(in);
  // All panels share one document, so a syntax error in any of them leaves none registered, and
  // the caller gets no result to tell it so.
  if (!doc->IsOk()) return;
  // XRC builds each control through a handler for its class, so the handlers have to be registered
  // before the first panel is created from this document.
  ui::EnsureXrcHandlers();
  // The resource object takes ownership of the document, hence release(); keeping it in the
  // unique_ptr as well would delete it twice. The file name is only a label for the in-memory
  // document, and nothing is read from disk.
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_settings_dialogs.xrc");
}

// Hands a message to a group dialog without running its handler inside the caller. The handler
// runs later, from the event loop, so wParam is carried as a plain value, and if it holds a
// pointer, what it points to must still exist by then.
bool PostCameraMessage(CCameraBaseDlg* dialog, unsigned msg, std::intptr_t wParam) {
  if (!dialog || !dialog->IsCreated()) return false;
  // The message interface is not part of the base dialog type, so it is looked up at run time; a
  // dialog that does not implement it gives null and the message is refused. The pointer refers to
  // the same object as the dialog and lives exactly as long.
  auto* target = dynamic_cast<CameraMessageTarget*>(dialog);
  if (!target) return false;
  // Queued on the dialog itself: its pending calls go with it.
  dialog->CallAfter([target, msg, wParam] { target->OnCameraMessage(msg, wParam); });
  // True means the message was queued, not that it has been handled. False means that the dialog
  // was null, not yet created, or takes no such messages.
  return true;
}

}  // namespace lumavist::camerapane
