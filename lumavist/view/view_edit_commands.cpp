// The image view's mouse-mode, measurement-kind, edit and layer commands, with the facts
// their enable and check rules read.
#include <algorithm>
#include <filesystem>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "context/app_context.h"
#include "measure/clipboard/object_clipboard.h"
#include "measure/dialogs/kind_dialogs.h"
#include "measure/measurement_blob.h"
#include "settings/mul_div.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/measurement_reaction.h"
#include "view/render_overlays.h"

namespace lumavist::view {

namespace {

// The measurement session's questions and refusals as message boxes over the main window.
class MessageBoxPrompt final : public measure::Prompt {
 public:
  explicit MessageBoxPrompt(wxString caption) : caption_(std::move(caption)) {}
  bool AskYesNo(std::string_view key) override {
    return ui::ShowMessageBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ui::UiText(key),
                              wxYES_NO | wxICON_QUESTION, caption_) == wxYES;
  }
  void ShowError(std::string_view key) override {
    ui::ShowMessageBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ui::UiText(key),
                       wxOK | wxICON_EXCLAMATION, caption_);
  }
  // The text under `key` is used as a format string and must hold one placeholder for an int,
  // since the count is narrowed to that type.
  void ShowCount(std::string_view key, std::int64_t count) override {
    ui::ShowMessageBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                       wxString::Format(ui::UiText(key), static_cast<int>(count)),
                       wxOK | wxICON_INFORMATION, caption_);
  }

 private:
  wxString caption_;
};

// Makes the clipboard on first use. The measure state owns it through a shared pointer, while the
// session holds a plain pointer, so the owner must outlive the session's use of it. A clipboard
// already set in the session is kept and returned.
measure::ObjectClipboard& SessionClipboard(measure::MeasureState& state) {
  if (!state.objectClipboard) state.objectClipboard = std::make_shared<measure::ToolkitObjectClipboard>();
  if (!state.session.clipboard) state.session.clipboard = state.objectClipboard.get();
  return *state.session.clipboard;
}

}  // namespace

// Does nothing without a picture, and refuses the pipette in live views. Choosing the current mode
// again changes nothing, except that Image Select still clears the ROI.
void ImageViewWindow::ModeCommand(MouseMode mode) {
  if (!HasPicture()) return;
  if (mode == MouseMode::Pipette && IsLiveKind()) return;
  if (mouse_.mode != mode) {
    SetMouseMode(mode);
    // Leaving the current layer turns layer mode off, so Select All and Copy then work on the
    // picture instead of on measurement objects.
    if (mode == MouseMode::ImageSelect && !context_.edition.switches.ascom && measurements_)
      measurements_->SetCurrentLayer(-1);
    if (events_.gridChanged) events_.gridChanged();
    Refresh(false);
  }
  // Image Select chosen again, or anew, starts without a ROI.
  if (mode == MouseMode::ImageSelect && mouse_.roi) SetRoi(std::nullopt);
}

// Selects the whole picture as ROI when there is no current layer to work on, otherwise the
// objects of that layer. ModeCommandState uses the same split in `layerless`, so both must change
// together.
void ImageViewWindow::SelectAllCommand() {
  if (!HasPicture()) return;
  if (context_.edition.switches.ascom || !measurements_ || !measurements_->CurrentLayer()) {
    const PixelSize p = ImageSize();
    SetRoi(FloatRect{0, 0, static_cast<float>(p.width), static_cast<float>(p.height)});
    return;
  }
  measurements_->CurrentLayer()->SelectAll();
}

void ImageViewWindow::SelectNoneCommand() {
  if (measurements_ && measurements_->CurrentLayer() && !measurements_->Selection().Selected().empty())
    measurements_->Selection().SelectObject(nullptr, true, false, false);
  // Runs whether or not objects were deselected, so one command clears both kinds of selection.
  if (mouse_.roi) SetRoi(std::nullopt);
}

CommandState ImageViewWindow::ModeCommandState(std::int32_t id) const {
  CommandState s;
  const bool content = HasPicture();
  const bool layerless = context_.edition.switches.ascom || !measurements_ || !measurements_->CurrentLayer();
  const bool layerObjects = measurements_ && measurements_->CurrentLayer() &&
                            !measurements_->CurrentLayer()->Objects().empty();
  switch (id) {
    case kCmdTrack:
      s = {content, content && mouse_.mode == MouseMode::Track};
      break;
    case kCmdPipette:
      // Checked repeats the enabled condition, so a live view shows no pipette mark even if the
      // mode is still set.
      s = {content && !IsLiveKind(), content && !IsLiveKind() && mouse_.mode == MouseMode::Pipette};
      break;
    case kCmdImageSelect:
      s = {content, content && mouse_.mode == MouseMode::ImageSelect};
      break;
    case kCmdSelectAll: s.enabled = layerless ? content : layerObjects; break;
    // With a current layer this asks whether the layer has objects, not whether any are selected.
    case kCmdSelectNone: s.enabled = layerless ? mouse_.roi.has_value() : layerObjects; break;
    default: break;
  }
  return s;
}

// Gathers what KindCommandState and GroupButtonState need. Without measurements the bounds count
// as empty and there are no layers, which disables the kind commands, Object Select included.
KindFacts ImageViewWindow::CurrentKindFacts() const {
  KindFacts f;
  f.content = HasPicture();
  f.imageBoundsEmpty = !measurements_ || measurements_->ImageBounds().IsEmpty();
  f.hasLayers = measurements_ && !measurements_->Layers().empty();
  f.mode = mouse_.mode;
  f.currentKind = CurrentMeasureKind();
  return f;
}

// A true result guarantees that measurements and a current layer exist; OrderCommand relies on
// this when it dereferences both.
bool ImageViewWindow::CanReorder() const {
  return !context_.edition.switches.ascom && measurements_ && measurements_->CurrentLayer() &&
         measurements_->CanReorder();
}

void ImageViewWindow::OrderCommand(std::int32_t id) {
  if (!CanReorder()) return;
  measure::CLayer& layer = *measurements_->CurrentLayer();
  switch (id) {
    case kCmdOrderTop: layer.BringToTop(); break;
    case kCmdOrderBottom: layer.SendToBottom(); break;
    case kCmdOrderUp: layer.MoveUp(); break;
    case kCmdOrderDown: layer.MoveDown(); break;
    // An unknown id leaves before the repaint.
    default: return;
  }
  Refresh(false);
}

// Collects the facts afresh on each call, so the edit commands decide on the state at the moment
// they run, not on what a menu last showed.
EditFacts ImageViewWindow::CurrentEditFacts() const {
  EditFacts f;
  f.astronomy = context_.edition.switches.ascom;
  f.hasCurrentLayer = measurements_ && measurements_->CurrentLayer();
  f.hasLayers = measurements_ && !measurements_->Layers().empty();
  f.selectedCount = measurements_ ? static_cast<std::int32_t>(measurements_->Selection().Selected().size()) : 0;
  f.liveView = IsLiveKind();
  f.hasImage = HasImage();
  // Copying a live frame needs the frame's grab, which the live window does not offer the view.
  f.canGrab = false;
  f.clipboardHasObjects = measure::ToolkitObjectClipboard::CanPaste();
  f.serView = kind_ == ViewKind::Ser;
  // -1 stands for no open file and is also used when no frame counter is set. An open file with 0
  // frames still counts as open; the rule for delete then asks for at least 2.
  const std::int32_t frames = serFrameCount ? serFrameCount() : -1;
  f.serOpen = frames >= 0;
  f.serFrames = std::max(frames, 0);
  return f;
}

// The kind dialogs are installed on each call, but the prompt only when the session has none. The
// measure state owns the message prompt and the session keeps a plain pointer to it, so
// `messagePrompt` must not be reset while the session still points there.
void ImageViewWindow::EnsureMeasurePrompt() {
  measure::MeasureState& state = context_.measure;
  measure::InstallKindDialogs(state.session);
  if (state.session.prompt) return;
  state.messagePrompt = std::make_shared<MessageBoxPrompt>(context_.names.application);
  state.session.prompt = state.messagePrompt.get();
}

bool ImageViewWindow::EditCut() {
  const EditFacts f = CurrentEditFacts();
  // Cut is enabled in layer mode with a selection, which means measurements and a current layer
  // exist. The dereference below depends on that rule.
  if (!EditCommandStates(f).cut.enabled) return false;
  // Called for its effect: the session must have a clipboard before DeleteSelection runs with its
  // first argument true, which sets cut apart from delete.
  SessionClipboard(context_.measure);
  const bool cut = measurements_->CurrentLayer()->DeleteSelection(true, false);
  Refresh(false);
  return cut;
}

// Copies measurement objects in layer mode and otherwise a part of the picture as a bitmap.
// Returns true only when something was really placed on the clipboard.
bool ImageViewWindow::EditCopy() {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).copy.enabled) return false;
  if (IsLayerMode(f)) {
    measure::CLayer& layer = *measurements_->CurrentLayer();
    std::vector<measure::Mobj*> objects = measurements_->Selection().Selected();
    if (objects.empty())
      for (const auto& o : layer.Objects()) objects.push_back(o.get());
    return !objects.empty() && SessionClipboard(context_.measure).CopyObjects(objects);
  }
  if (!image_) return false;
  const PixelSize p = ImageSize();
  IntRect r = CopyRectangle(mouse_.roi, p, IsLiveKind());
  // Each far edge is clamped from its near edge upwards, so the rectangle can't turn inside out.
  // In a picture 100 wide, a ROI from 120 to 150 becomes 100 to 100, which is empty, and the copy
  // stops before the clipboard is touched.
  r.left = std::clamp(r.left, 0, p.width);
  r.right = std::clamp(r.right, r.left, p.width);
  r.top = std::clamp(r.top, 0, p.height);
  r.bottom = std::clamp(r.bottom, r.top, p.height);
  if (r.IsEmpty()) return false;
  const wxImage whole = PictureToWxImage(image_);
  // The toolkit hands bitmaps to other programs as PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // Once Open succeeds, every path must reach Close, or other programs stay locked out of the
  // clipboard. Keep early returns above this point.
  if (!whole.IsOk() || !wxTheClipboard->Open()) return false;
  const wxImage part = whole.GetSubImage(wxRect(r.left, r.top, r.Width(), r.Height()));
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  const bool placed = part.IsOk() && wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(part)));
  wxTheClipboard->Close();
  return placed;
}

bool ImageViewWindow::EditPaste() {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).paste.enabled) return false;
  // Read before pasting, because Paste can create the first layer and the answer would then be
  // different.
  const bool layerMode = IsLayerMode(f);
  if (!measure::ToolkitObjectClipboard::Paste(*measurements_)) return false;
  // A paste into a picture without layers made the first one: the objects are to be handled.
  if (!layerMode) SetMeasureKind(measure::kKindSelect);
  Refresh(false);
  return true;
}

// In a SER view the work goes to the `serDelete` callback, and without one the result is false.
// Elsewhere the enable rule is the same as for cut, so a current layer is certain. Shift is passed
// on inverted: with Shift held the second argument is false, as it is for cut.
bool ImageViewWindow::EditDelete(bool shift) {
  const EditFacts f = CurrentEditFacts();
  if (!EditCommandStates(f).del.enabled) return false;
  if (f.serView) return serDelete && serDelete();
  const bool deleted = measurements_->CurrentLayer()->DeleteSelection(false, !shift);
  Refresh(false);
  return deleted;
}

// Adds the scale bar at the image point in the centre of the client area, then switches to Object
// Select. The switch comes last because SetMeasureKind refuses that kind while there are no
// layers.
bool ImageViewWindow::ScaleBarCommand() {
  if (context_.edition.switches.ascom || !HasPicture() || !measurements_ || measurements_->ImageBounds().IsEmpty())
    return false;
  const IntPoint p = ClientCentreImagePoint();
  if (!measurements_->AddScaleBar({p.x, p.y})) return false;
  SetMeasureKind(measure::kKindSelect);
  Refresh(false);
  return true;
}

LayerFacts ImageViewWindow::CurrentLayerFacts() const {
  LayerFacts f;
  if (!measurements_) return f;
  f.layerCount = static_cast<std::int32_t>(measurements_->Layers().size());
  f.currentIndex = measurements_->CurrentIndex();
  f.objectCount = measurements_->CountObjects();
  // Selection facts are filled in only with a current layer; otherwise the defaults stand, which
  // keep combine and uncombine disabled.
  if (const measure::CLayer* layer = measurements_->CurrentLayer()) {
    const auto& selected = measurements_->Selection().Selected();
    f.selectedCount = static_cast<std::int32_t>(selected.size());
    f.selectedGrouped = std::any_of(selected.begin(), selected.end(),
                                    [&](const measure::Mobj* o) { return layer->FindGroupOf(o) != nullptr; });
    f.canUncombine = layer->CanUncombine();
  }
  return f;
}

// LayerCommandEnabled checks the number of selected objects for combine but not for uncombine, so
// the count is tested here for both. The index test also ensures that the enable rule sees a
// current layer before CurrentLayer is dereferenced.
bool ImageViewWindow::CombineCommand(bool combine) {
  const LayerFacts f = CurrentLayerFacts();
  // Both need more than one selected object.
  if (f.currentIndex < 0 || f.selectedCount <= 1) return false;
  if (!LayerCommandEnabled(combine ? kCmdCombine : kCmdUncombine, f)) return false;
  measurements_->CurrentLayer()->CombineSelection(combine);
  Refresh(false);
  return true;
}

bool ImageViewWindow::ImportMeasurements(const wxString& path) {
  if (!measurements_) return false;
  const bool read = measure::ImportMeasurementFile(*measurements_, std::filesystem::path(path.utf8_string()));
  // Repaints whether or not the import succeeded; the result is still passed back to the caller.
  Refresh(false);
  return read;
}

bool ImageViewWindow::ExportMeasurements(const wxString& path) const {
  return measurements_ && measure::ExportMeasurementFile(*measurements_, std::filesystem::path(path.utf8_string()));
}

// Switches the view to Measure mode with the given kind, and changes nothing when it returns
// false. The mode is also stored in the shared context as the last one used.
bool ImageViewWindow::SetMeasureKind(std::int32_t kind) {
  if (!HasPicture() || !measurements_) return false;
  // Object Select needs a layer to select in.
  if (kind == measure::kKindSelect && measurements_->Layers().empty()) return false;
  // The toolkit expects ReleaseMouse only from the window that holds the capture, hence the test.
  // A drag begun in the old mode must not keep the mouse.
  if (HasCapture()) ReleaseMouse();
  mouse_.SetMode(MouseMode::Measure);
  context_.view.lastMouseMode = MouseMode::Measure;
  input_.ForgetCursor();
  DrawingTools().SetActiveKind(kind);
  // Layer 0 is sure to exist here, since Object Select without layers was refused above.
  if (kind == measure::kKindSelect && !measurements_->CurrentLayer()) measurements_->SetCurrentLayer(0);
  Refresh(false);
  return true;
}

bool ImageViewWindow::CustomObjectCommand(std::int32_t id) {
  const auto& types = context_.measure.definitions.objectTypes;
  const std::int32_t index = id - kCmdFirstObjectType;
  // The negative test must come before the cast to size_t, where -1 would turn into a huge index.
  // Ids count from the first type, so 32002 means the third entry, as ObjectTypeItems numbers
  // them.
  if (index < 0 || id > kCmdLastObjectType || !types || static_cast<std::size_t>(index) >= types->size()) return false;
  if (HasCapture()) ReleaseMouse();
  const measure::ObjectType& type = (*types)[static_cast<std::size_t>(index)];
  // The picks hold their own name, kinds and label ids. Only measures with `flag` set contribute a
  // label.
  measure::ObjectTypePicks picks{type.name, type.kinds, {}, static_cast<std::uint8_t>(type.showSubLabel ? 1 : 0)};
  for (const measure::MeasureReference& m : type.measures)
    if (m.flag) picks.labelIds.push_back(m.text);
  DrawingTools().StartObjectType(index, std::move(picks));
  mouse_.SetMode(MouseMode::Measure);
  input_.ForgetCursor();
  return true;
}

std::vector<ObjectTypeItem> ImageViewWindow::CustomObjectItems() const {
  std::vector<std::string> names;
  if (const auto& types = context_.measure.definitions.objectTypes)
    for (const measure::ObjectType& t : *types) names.push_back(t.name);
  const auto& tools = context_.measure.drawingTools;
  // Points into the drawing tools' own string, which is enough because it is used only during the
  // call below. A negative `objectType` means no type is active, and then nothing is checked.
  const std::string* active = tools && tools->objectType >= 0 ? &tools->objectTypeName : nullptr;
  return ObjectTypeItems(names, measurements_ && measurements_->CurrentLayer(), mouse_.mode == MouseMode::Measure,
                         active);
}

// Applies the answer of ReactToMeasurementEvent. The layer, ROI and mode are read before any step
// runs, so ending the mode can't alter the decision halfway.
void ImageViewWindow::OnMeasurementEvent(std::int32_t event) {
  const bool current = measurements_ && measurements_->CurrentLayer();
  const bool countRoi = segmentation_ && mouse_.roi.has_value();
  const MeasurementReaction r = ReactToMeasurementEvent(event, current, mouse_.mode, countRoi);
  if (r.endMode) SetMouseMode(MouseMode::Track);
  if (r.dropCountRoi) {
    // The ROI is cleared before the recount, so RecountInRoi already sees none, and the status is
    // refreshed after that.
    mouse_.roi.reset();
    RecountInRoi();
    StatusChanged();
  }
  // Cached copies go before the repaint is requested, so the new drawing can't use outdated ones.
  if (r.dropCache) DropCachedCopies();
  if (r.repaint) Refresh(false);
  if (r.refreshProfile && refreshLineProfile) refreshLineProfile();
}

// Answers kKindNone as long as no drawing tools have been set up, so callers needn't test for
// them.
std::int32_t ImageViewWindow::CurrentMeasureKind() const {
  return context_.measure.drawingTools ? context_.measure.drawingTools->currentKind : measure::kKindNone;
}

}  // namespace lumavist::view
