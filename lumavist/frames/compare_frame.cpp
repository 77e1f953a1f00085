#include "frames/compare_frame.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include <wx/checklst.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "context/app_context.h"
#include "frames/child_frame.h"
#include "frames/thumbnail_frame.h"
#include "frames/video_frame.h"
#include "ravek/ravek.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/render_nearest.h"
#include "view/view_commands.h"

namespace lumavist::frames {

namespace {

wxRect ToWx(const view::IntRect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

// Rows counted from the bottom of a picture `h` rows high.
view::IntRect BottomUp(view::IntRect r, std::int32_t h) { return {r.left, h - std::min(h, r.bottom), r.right, h - r.top}; }

// The source rectangle (rows from the top) in the packed image's memory row order.
view::IntRect ToMemoryRows(const image::PackedDib& image, view::IntRect r) {
  if (image.Header().biHeight < 0) return r;
  return BottomUp(r, std::abs(image.Header().biHeight));
}

// The live window of a live or playback view, or null.
CVideoFrame* LiveFrameOf(const view::ImageViewWindow& v) {
  for (wxWindow* w = const_cast<view::ImageViewWindow*>(&v); w; w = w->GetParent())
    if (auto* frame = dynamic_cast<CVideoFrame*>(w)) return frame;
  return nullptr;
}

}  // namespace

CompareView::CompareView(wxWindow* parent, AppContext& context, CompareStatus status)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxHSCROLL | wxVSCROLL),
      context_(context),
      status_(std::move(status)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  watcher_ = context_.view.watchers.Add([this](view::ScopeView* v, bool gone) { OnWatch(v, gone); });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Paint(dc, &GetUpdateRegion());
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    geometry_.SetClient(GetClientSize().x, GetClientSize().y);
    UpdateScrollBars();
    Refresh(false);
  });
  for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                    wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                    wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &CompareView::OnScroll, this);
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (!Key(e.GetKeyCode())) e.Skip();
  });
  Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
    // "+" and "=" arrive as characters on some layouts.
    if (e.GetKeyCode() != '+' || !Key('+')) e.Skip();
  });
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_LEFT_DCLICK})
    Bind(type, &CompareView::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { panning_ = false; });
  // A picture dragged from the thumbnail view onto a cell takes its place.
  SetDropTarget(new OpenImagesDropTarget(
      context_,
      [this](const std::vector<view::ImageViewWindow*>& views, wxPoint at) { return PlaceAt(at, views.front()); },
      [this](const wxArrayString& files, wxPoint at) { return DropFilesAt(files, at); },
      [this](const wxImage& picture, wxPoint at) {
        view::ImageViewWindow* opened = dropPicture ? dropPicture(picture) : nullptr;
        // Opened is taken; the new image takes the cell when it has the compared size.
        if (opened) PlaceAt(at, opened);
        return opened != nullptr;
      }));
  // Brought to the front again, the window shows its own zoom and size once the status bar
  // has the compare panes.
  parent->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    e.Skip();
    if (e.GetActive()) CallAfter([this] { ShowStatus(); });
  });
  // Track is the window's only mouse mode: shown checked, and choosing it changes nothing.
  Bind(wxEVT_MENU, [](wxCommandEvent&) {}, view::kCmdTrack);
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    e.Enable(true);
    e.Check(true);
  }, view::kCmdTrack);
  const auto ids = view::ZoomCommandIds();
  std::vector<int> all(ids.begin(), ids.end());
  all.push_back(view::kCmdZoomIn);
  all.push_back(view::kCmdZoomOut);
  for (int id : all) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { ZoomCommand(e.GetId()); }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      // Actual Size only while the zoom is another.
      e.Enable(e.GetId() != view::kCmdActualSize || !(geometry_.Zoom() == view::ZoomFraction{1, 1}));
    }, id);
  }
}

CompareView::~CompareView() {
  context_.view.watchers.Remove(watcher_);
  if (context_.view.liveCompareView == this) context_.view.liveCompareView = nullptr;
}

bool CompareView::MayShow(const view::ImageViewWindow* v) const {
  if (!v || !v->HasPicture()) return false;
  return !v->IsLiveKind() || !context_.view.liveCompareView || context_.view.liveCompareView == this;
}

bool CompareView::ShowsLive() const {
  return std::any_of(sources_.begin(), sources_.end(), [](view::ImageViewWindow* v) { return v && v->IsLiveKind(); });
}

void CompareView::UpdateLiveClaim() {
  if (ShowsLive()) context_.view.liveCompareView = this;
  else if (context_.view.liveCompareView == this) context_.view.liveCompareView = nullptr;
}

bool CompareView::SetImages(const std::vector<view::ImageViewWindow*>& views) {
  if ((views.size() != 2 && views.size() != 4) || !views.front()) return false;
  const view::PixelSize size = views.front()->ImageSize();
  for (view::ImageViewWindow* v : views)
    if (!MayShow(v) || !(v->ImageSize() == size)) return false;
  // The camera's frames go to one compare cell: the same live picture twice is refused.
  if (std::count_if(views.begin(), views.end(), [](view::ImageViewWindow* v) { return v->IsLiveKind(); }) > 1)
    return false;
  sources_ = views;
  UpdateLiveClaim();
  deepCopies_.clear();
  deepCopies_.resize(views.size());
  int bar = wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_X, this);
  if (bar <= 0) bar = 4;
  geometry_ = view::CompareLayout(static_cast<std::int32_t>(views.size()), size, bar);
  geometry_.SetClient(GetClientSize().x, GetClientSize().y);
  geometry_.ZoomToFit(view::CompareFit::BothNotAbove100);
  Changed();
  return true;
}

view::ImageViewWindow* CompareView::Source(int cell) const {
  return cell >= 0 && static_cast<std::size_t>(cell) < sources_.size() ? sources_[static_cast<std::size_t>(cell)]
                                                                       : nullptr;
}

wxDragResult CompareView::ReceiveDrop(wxPoint client, wxDragResult def) {
  auto* target = dynamic_cast<OpenImagesDropTarget*>(GetDropTarget());
  return target ? target->Take(client, def) : wxDragNone;
}

bool CompareView::PlaceAt(wxPoint client, view::ImageViewWindow* v) {
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (geometry_.Cell(static_cast<int>(i)).Contains(client.x, client.y)) return PlaceInCell(static_cast<int>(i), v);
  return false;
}

bool CompareView::PlaceInCell(int cell, view::ImageViewWindow* v) {
  if (!MayShow(v) || !(v->ImageSize() == geometry_.ImageSize())) return false;
  if (cell < 0 || static_cast<std::size_t>(cell) >= sources_.size()) return false;
  // The live picture shown in another cell already changes places with this cell's.
  const auto shown = std::find(sources_.begin(), sources_.end(), v);
  if (v->IsLiveKind() && shown != sources_.end()) {
    *shown = sources_[static_cast<std::size_t>(cell)];
    deepCopies_[static_cast<std::size_t>(shown - sources_.begin())] = image::PackedDib();
  }
  sources_[static_cast<std::size_t>(cell)] = v;
  deepCopies_[static_cast<std::size_t>(cell)] = image::PackedDib();
  UpdateLiveClaim();
  Refresh(false);
  return true;
}

bool CompareView::DropFilesAt(const wxArrayString& files, wxPoint client) {
  if (!dropFiles || !dropFiles(files)) return false;
  // The files open as anywhere (later); the first to open with the compared size takes the
  // cell the drop landed on.
  pendingCell_ = -1;
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (geometry_.Cell(static_cast<int>(i)).Contains(client.x, client.y)) pendingCell_ = static_cast<int>(i);
  pendingPaths_.clear();
  if (pendingCell_ >= 0) pendingPaths_.assign(files.begin(), files.end());
  return true;
}

void CompareView::OnWatch(view::ScopeView* scope, bool gone) {
  auto* v = dynamic_cast<view::ImageViewWindow*>(scope);
  const auto it = std::find(sources_.begin(), sources_.end(), v);
  if (v && !gone && it == sources_.end() && v->File().hasFile && !pendingPaths_.empty()) {
    // A file dropped on a cell has opened: each is tried once.
    const auto dropped = std::find_if(pendingPaths_.begin(), pendingPaths_.end(), [v](const wxString& p) {
      return wxFileName(p).SameAs(wxFileName(v->File().path));
    });
    if (dropped == pendingPaths_.end()) return;
    pendingPaths_.erase(dropped);
    if (PlaceInCell(pendingCell_, v)) pendingPaths_.clear();
    return;
  }
  if (!v || it == sources_.end()) return;
  if (!gone && v->IsLiveKind()) {
    // A new live frame: only its cell is drawn again.
    RefreshRect(ToWx(geometry_.Cell(static_cast<int>(it - sources_.begin()))), false);
    ++liveRedraws_;
    return;
  }
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i] == v) {
      deepCopies_[i] = image::PackedDib();
      if (gone) sources_[i] = nullptr;
    }
  if (!gone) {
    Refresh(false);
    return;
  }
  // A closed live window gives the live picture free for another compare window.
  UpdateLiveClaim();
  const auto left = std::count_if(sources_.begin(), sources_.end(), [](auto* s) { return s != nullptr; });
  if (left < 2) {
    // Fewer than two pictures compare nothing: the window goes.
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
      if (auto* frame = dynamic_cast<CChildFrame*>(w)) {
        frame->CallAfter([frame] { frame->Close(true); });
        break;
      }
  }
  Refresh(false);
}

void CompareView::Apply(const view::CompareZoomCommand& c) {
  if (c.step != 0) geometry_.ZoomStep(c.step > 0);
  else if (c.fit) geometry_.ZoomToFit(*c.fit);
  else if (c.zoom) geometry_.SetZoom(*c.zoom);
  Changed();
}

bool CompareView::ZoomCommand(int id) {
  const std::optional<view::CompareZoomCommand> c = view::CompareCommandZoom(id);
  if (!c) return false;
  Apply(*c);
  return true;
}

bool CompareView::Key(int key) {
  if (const std::optional<view::CompareZoomCommand> c = view::CompareKeyZoom(key)) {
    Apply(*c);
    return true;
  }
  // Scrolling keys move by half a cell (pages) or a twentieth of one (arrows).
  const view::IntRect cell = geometry_.Cell(0);
  const int line = std::max(1, cell.Width() / 20), lineY = std::max(1, cell.Height() / 20);
  switch (key) {
    case WXK_PAGEUP: PanBy(0, cell.Height() / 2); return true;
    case WXK_PAGEDOWN: PanBy(0, -cell.Height() / 2); return true;
    case WXK_HOME: PanBy(geometry_.ScrollX(), 0); return true;
    case WXK_END: PanBy(-geometry_.Zoomed().width, 0); return true;
    case WXK_LEFT: PanBy(line, 0); return true;
    case WXK_RIGHT: PanBy(-line, 0); return true;
    case WXK_UP: PanBy(0, lineY); return true;
    case WXK_DOWN: PanBy(0, -lineY); return true;
    default: return false;
  }
}

bool CompareView::PanBy(int dx, int dy) {
  if (!geometry_.ScrollBy(dx, dy)) return false;
  SyncScrollPositions();
  Refresh(false);
  return true;
}

void CompareView::UpdateScrollBars() {
  // Whether a bar is needed is decided on the whole area, as if no bar were shown.
  const wxSize full = GetSize();
  bars_ = geometry_.ScrollBars(full.x, full.y, std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)),
                               std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this)));
  // Once the bars are in place a page is what a cell shows (the toolkit's bars may be
  // thicker or thinner than the metrics say).
  const view::IntRect cell = geometry_.Cell(0);
  if (bars_.horizontal && cell.Width() > 0) bars_.horizontalPage = std::min(cell.Width(), bars_.horizontalRange);
  if (bars_.vertical && cell.Height() > 0) bars_.verticalPage = std::min(cell.Height(), bars_.verticalRange);
  if (bars_.horizontal) SetScrollbar(wxHORIZONTAL, geometry_.ScrollX(), bars_.horizontalPage, bars_.horizontalRange);
  else SetScrollbar(wxHORIZONTAL, 0, 0, 0);
  if (bars_.vertical) SetScrollbar(wxVERTICAL, geometry_.ScrollY(), bars_.verticalPage, bars_.verticalRange);
  else SetScrollbar(wxVERTICAL, 0, 0, 0);
}

void CompareView::SyncScrollPositions() {
  if (bars_.horizontal) SetScrollPos(wxHORIZONTAL, geometry_.ScrollX());
  if (bars_.vertical) SetScrollPos(wxVERTICAL, geometry_.ScrollY());
}

void CompareView::OnScroll(wxScrollWinEvent& e) {
  const bool horizontal = e.GetOrientation() == wxHORIZONTAL;
  if (horizontal ? !bars_.horizontal : !bars_.vertical) return;
  using R = view::CompareScrollRequest;
  const wxEventType type = e.GetEventType();
  std::optional<R> request;
  if (type == wxEVT_SCROLLWIN_LINEUP) request = R::LineUp;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN) request = R::LineDown;
  else if (type == wxEVT_SCROLLWIN_PAGEUP) request = R::PageUp;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN) request = R::PageDown;
  else if (type == wxEVT_SCROLLWIN_THUMBTRACK) request = R::Track;
  else if (type == wxEVT_SCROLLWIN_TOP) request = R::Top;
  else if (type == wxEVT_SCROLLWIN_BOTTOM) request = R::Bottom;
  if (!request) return;  // the thumb let go where tracking left it
  const std::int32_t now = horizontal ? geometry_.ScrollX() : geometry_.ScrollY();
  const std::int32_t to = view::CompareScrollPosition(
      now, horizontal ? bars_.horizontalPage : bars_.verticalPage,
      horizontal ? bars_.horizontalRange : bars_.verticalRange, *request, e.GetPosition());
  if (to == now) return;
  // One position for every cell: the images move in step.
  geometry_.ScrollTo(horizontal ? to : geometry_.ScrollX(), horizontal ? geometry_.ScrollY() : to);
  SyncScrollPositions();
  Refresh(false);
}

void CompareView::ShowStatus() {
  if (!status_) return;
  const view::PixelSize size = geometry_.ImageSize();
  status_(wxString::Format("%s: %d%%", ui::UiText("ids_zoom"), geometry_.ZoomPercent()),
          wxString::Format("%d %s %d", size.width, ui::UiText("ids_mul"), size.height));
}

void CompareView::Changed() {
  UpdateScrollBars();
  ShowStatus();
  Refresh(false);
}

void CompareView::OnMouse(wxMouseEvent& e) {
  if (e.GetEventType() == wxEVT_MOUSEWHEEL) {
    // Ctrl (or the setting that leaves the wheel to zooming) zooms; otherwise it scrolls.
    const bool zoom = !context_.settings.ctrlZoom || e.ControlDown();
    if (zoom) Apply({std::nullopt, std::nullopt, e.GetWheelRotation() > 0 ? 1 : -1});
    else if (bars_.vertical || bars_.horizontal) {
      // Along the vertical bar when there is one, else along the horizontal one.
      const int by = e.GetWheelRotation() / std::max(1, e.GetWheelDelta()) * e.GetLinesPerAction() *
                     std::max(1, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
      if (bars_.vertical) PanBy(0, by);
      else PanBy(by, 0);
    } else {
      e.Skip();
    }
    return;
  }
  if (e.GetEventType() == wxEVT_LEFT_DCLICK) {
    for (std::size_t i = 0; i < sources_.size(); ++i)
      if (sources_[i] && geometry_.Cell(static_cast<int>(i)).Contains(e.GetX(), e.GetY())) {
        sources_[i]->ActivateFrame();
        return;
      }
    return;
  }
  if (e.LeftDown()) {
    SetFocus();
    if (geometry_.AllFit()) return;
    panning_ = true;
    panFrom_ = e.GetPosition();
    SetCursor(wxCursor(wxCURSOR_HAND));
    CaptureMouse();
  } else if (e.Dragging() && panning_) {
    const wxPoint d = e.GetPosition() - panFrom_;
    panFrom_ = e.GetPosition();
    PanBy(d.x, d.y);
  } else if (e.LeftUp() && panning_) {
    panning_ = false;
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
  } else if (e.Moving()) {
    SetCursor(geometry_.AllFit() ? wxNullCursor : wxCursor(wxCURSOR_HAND));
  }
}

const image::PackedDib& CompareView::Drawable(std::size_t cell) {
  const image::PackedDib& own = sources_[cell]->Image();
  if (!image::IsDeepColorDib(own)) return own;
  if (!deepCopies_[cell]) deepCopies_[cell] = image::Dib48To24(&own);
  return deepCopies_[cell];
}

void CompareView::DrawLiveCell(wxDC& dc, view::ImageViewWindow& v, const view::IntRect& source, const wxRect& drawn) {
  RavekCapture* capture = v.LiveCapture();
  if (!capture || drawn.IsEmpty()) return;
  const view::PixelSize size = geometry_.ImageSize();
  // The engine counts the source's rows from the bottom of the shown picture.
  const view::IntRect up = BottomUp(source, size.height);
  const RavekRoiRect from{up.left, up.top, up.right, up.bottom};
  const RavekRoiRect to{drawn.x, drawn.y, drawn.x + drawn.width, drawn.y + drawn.height};
  const view::ZoomFraction z = geometry_.Zoom();
  const RavekDrawRecord record{&to, &to, &from, size.width, size.height, z.numerator, z.denominator, 0, 0};
  // The newest frame, drawn straight into the cell: the live picture is never copied.
  if (ravek_draw_gdi(capture, &dc, &record, nullptr) == 0) ++liveFramesDrawn_;
}

void CompareView::Paint(wxDC& target, const wxRegion* update) {
  const std::unique_ptr<wxDC> gc = GraphicsPathDC(target, context_.startup.direct2D);
  wxDC& dc = gc ? *gc : target;
  const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  if (sources_.empty() || geometry_.ClientWidth() <= geometry_.Bar() || geometry_.ClientHeight() <= geometry_.Bar())
    return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(ToWx(geometry_.VerticalBar()));
  if (const std::optional<view::IntRect> bar = geometry_.HorizontalBar()) dc.DrawRectangle(ToWx(*bar));
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    // A live frame redraws its own cell only.
    if (update && update->Contains(ToWx(geometry_.Cell(static_cast<int>(i)))) == wxOutRegion) continue;
    view::ImageViewWindow* v = sources_[i];
    // A closed view, or one whose picture changed its size, leaves an empty cell.
    if (!v || !v->HasPicture() || !(v->ImageSize() == geometry_.ImageSize())) continue;
    const view::IntRect rect = geometry_.ImageRect(static_cast<int>(i));
    const view::IntRect source = geometry_.SourceRect(rect.Width(), rect.Height());
    // The source may end inside the cell at the image's edge: draw it at its zoomed size.
    const view::ZoomFraction z = geometry_.Zoom();
    const std::int32_t w = std::min<std::int32_t>(rect.Width(), static_cast<std::int32_t>(
        (static_cast<std::int64_t>(source.Width()) * z.numerator + z.denominator / 2) / z.denominator));
    const std::int32_t h = std::min<std::int32_t>(rect.Height(), static_cast<std::int32_t>(
        (static_cast<std::int64_t>(source.Height()) * z.numerator + z.denominator / 2) / z.denominator));
    if (v->IsLiveKind()) {
      DrawLiveCell(dc, *v, source, wxRect(rect.left, rect.top, w, h));
      continue;
    }
    const image::PackedDib& picture = Drawable(i);
    const wxImage shown = view::RenderNearest(picture, ToMemoryRows(picture, source), {w, h});
    if (shown.IsOk()) dc.DrawBitmap(wxBitmap(shown), rect.left, rect.top);
  }
}

wxBitmap CompareView::Snapshot() {
  wxBitmap bitmap(GetClientSize());
  wxMemoryDC dc(bitmap);
  Paint(dc, nullptr);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

CChildFrame* CreateCompareFrame(wxAuiMDIParentFrame* parent, AppContext& context, CompareStatus status) {
  return CreateViewFrame(parent, FrameKind::Compare, ui::UiText("ids_compare"),
                         [&](wxWindow* frame) { return new CompareView(frame, context, std::move(status)); });
}

CompareView* CompareViewOf(CChildFrame* frame) { return frame ? dynamic_cast<CompareView*>(frame->View()) : nullptr; }

std::vector<view::ImageViewWindow*> CompareCandidates(const AppContext& context, const view::ImageViewWindow* current) {
  std::vector<view::ImageViewWindow*> out;
  if (!current || !current->HasPicture()) return out;
  // The live picture is shown in one compare window at a time.
  const bool liveTaken = context.view.liveCompareView != nullptr;
  if (current->IsLiveKind() && liveTaken) return out;
  const view::PixelSize size = current->ImageSize();
  if (const CVideoFrame* live = liveTaken ? nullptr : ActiveLiveFrame(context))
    if (view::ImageViewWindow* v = live->LiveView(); v && v != current && v->HasPicture() && v->ImageSize() == size)
      out.push_back(v);
  for (view::ScopeView* s : context.view.views.All()) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(s);
    if (v && v != current && !v->IsLiveKind() && v->HasImage() && v->ImageSize() == size) out.push_back(v);
  }
  return out;
}

CompareDialog::CompareDialog(wxWindow* parent, const view::ImageViewWindow& current,
                             const std::vector<view::ImageViewWindow*>& candidates)
    : wxDialog(parent, wxID_ANY, ui::UiText("Compare"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  const auto nameOf = [](const view::ImageViewWindow& v) {
    // The live picture is named by its source, as in the thumbnail window.
    if (const CVideoFrame* live = v.IsLiveKind() ? LiveFrameOf(v) : nullptr) return LivePictureName(*live);
    const wxString title = v.DisplayName();
    const wxString name = wxFileName(title).GetFullName();
    return name.empty() ? title : name;
  };
  wxArrayString names;
  // Pictures without a title cannot be told apart: they are not listed.
  for (view::ImageViewWindow* v : candidates)
    if (!nameOf(*v).empty()) {
      candidates_.push_back(v);
      names.Add(nameOf(*v));
    }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxString tip = ui::UiText("ids_cmptip");
  tip = tip.Contains("%s") ? wxString::Format(tip, nameOf(current)) : tip + " " + nameOf(current);
  sizer->Add(new wxStaticText(this, 1141, tip), 0, wxEXPAND | wxALL, 6);
  list_ = new wxCheckListBox(this, 1136, wxDefaultPosition, wxSize(FromDIP(400), FromDIP(170)), names);
  sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER | wxALL, 6);
  // A long list grows the dialog downward, up to 1.3 times its designed height.
  if (candidates_.size() > 12) {
    const int designed = list_->GetMinSize().y;
    const int grown = std::min(designed * 13 / 10, static_cast<int>(candidates_.size()) * designed / 12);
    list_->SetMinSize(wxSize(list_->GetMinSize().x, grown));
  }
  SetSizerAndFit(sizer);
  if (candidates_.size() == 1) list_->Check(0);
  list_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { UpdateOk(); });
  UpdateOk();
}

bool CompareDialog::OkEnabled() const {
  const wxWindow* ok = FindWindow(wxID_OK);
  return ok && ok->IsEnabled();
}

void CompareDialog::UpdateOk() {
  wxArrayInt checked;
  const unsigned count = list_->GetCheckedItems(checked);
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(count == 1 || count == 3);
}

std::vector<view::ImageViewWindow*> CompareDialog::Chosen() const {
  std::vector<view::ImageViewWindow*> out;
  for (unsigned i = 0; i < list_->GetCount(); ++i)
    if (list_->IsChecked(i)) out.push_back(candidates_[i]);
  return out;
}

}  // namespace lumavist::frames
