#include "frames/thumbnail_frame.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <wx/clipbrd.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "browse/thumb_scale.h"
#include "context/app_context.h"
#include "frames/child_frame.h"
#include "shell/command_ids.h"
#include "ui/dpi.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/render_nearest.h"

namespace lumavist::frames {

namespace {

// Image windows of these kinds are listed; live and SER windows are not.
bool Listable(const view::ImageViewWindow* v) {
  return v && v->HasImage() &&
         (v->Kind() == view::ViewKind::Image || v->Kind() == view::ViewKind::Stitch ||
          v->Kind() == view::ViewKind::FocusStack);
}

CChildFrame* FrameOf(view::ImageViewWindow* v) {
  for (wxWindow* w = v; w; w = w->GetParent())
    if (auto* frame = dynamic_cast<CChildFrame*>(w)) return frame;
  return nullptr;
}

// A picture of the image, 24-bit, shrunk to the box.
wxBitmap ThumbBitmap(const image::PackedDib& image, std::int32_t box) {
  const browse::Thumb t = browse::MakeThumbnail(image, box);
  if (t.empty()) return {};
  wxImage out(t.width, t.height, false);
  const std::size_t stride = browse::Thumb::Stride(t.width);
  unsigned char* rgb = out.GetData();
  for (std::int32_t y = 0; y < t.height; ++y) {
    const std::uint8_t* row = t.bits.data() + static_cast<std::size_t>(t.height - 1 - y) * stride;
    for (std::int32_t x = 0; x < t.width; ++x, rgb += 3) {
      rgb[0] = row[3 * x + 2];
      rgb[1] = row[3 * x + 1];
      rgb[2] = row[3 * x];
    }
  }
  return wxBitmap(out);
}

struct OpenImagesBlock {
  std::uint64_t process = 0;
  std::uint64_t count = 0;
};

}  // namespace

std::unique_ptr<wxDataObjectComposite> MakePictureDragData(const std::vector<view::ImageViewWindow*>& views) {
  auto data = std::make_unique<wxDataObjectComposite>();
  // Our own format first: a drop inside the program moves views, not copies of files.
  std::vector<std::uint8_t> block(sizeof(OpenImagesBlock) + views.size() * sizeof(std::uint64_t));
  const OpenImagesBlock head{static_cast<std::uint64_t>(getpid()), views.size()};
  std::memcpy(block.data(), &head, sizeof head);
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(views[i]));
    std::memcpy(block.data() + sizeof head + i * sizeof id, &id, sizeof id);
  }
  auto* own = new wxCustomDataObject(wxDataFormat(kOpenImagesFormat));
  own->SetData(block.size(), block.data());
  data->Add(own, true);
  auto* files = new wxFileDataObject;
  bool anyFile = false;
  for (view::ImageViewWindow* v : views)
    if (v->File().hasFile && !v->File().isUrl) {
      files->AddFile(v->File().path);
      anyFile = true;
    }
  if (anyFile) data->Add(files);
  else delete files;
  if (!views.empty() && views.front()->HasImage()) {
    const view::PixelSize size = views.front()->ImageSize();
    const image::PackedDib& own = views.front()->Image();
    // Deep colour goes out as its 24-bit conversion.
    const image::PackedDib deep = image::IsDeepColorDib(own) ? image::Dib48To24(&own) : image::PackedDib();
    const wxImage picture = view::RenderNearest(deep ? deep : own, {0, 0, size.width, size.height}, size);
    if (picture.IsOk()) data->Add(new wxBitmapDataObject(wxBitmap(picture)));
  }
  return data;
}

std::vector<view::ImageViewWindow*> DroppedViews(const AppContext& context, const void* data, std::size_t size) {
  std::vector<view::ImageViewWindow*> out;
  OpenImagesBlock head;
  if (!data || size < sizeof head) return out;
  std::memcpy(&head, data, sizeof head);
  // Another program's block names nothing here.
  if (head.process != static_cast<std::uint64_t>(getpid())) return out;
  const std::size_t count = std::min<std::size_t>(head.count, (size - sizeof head) / sizeof(std::uint64_t));
  const auto* bytes = static_cast<const std::uint8_t*>(data) + sizeof head;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t id = 0;
    std::memcpy(&id, bytes + i * sizeof id, sizeof id);
    // Only views still open are taken: the value is compared, never followed blindly.
    for (view::ScopeView* open : context.view.views.All())
      if (auto* v = dynamic_cast<view::ImageViewWindow*>(open);
          v && static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)) == id)
        out.push_back(v);
  }
  return out;
}

std::unique_ptr<wxDC> GraphicsPathDC(wxDC& target, bool graphicsPath) {
  if (!graphicsPath) return nullptr;
  if (auto* window = dynamic_cast<wxWindowDC*>(&target)) return std::make_unique<wxGCDC>(*window);
  if (auto* memory = dynamic_cast<wxMemoryDC*>(&target)) return std::make_unique<wxGCDC>(*memory);
  return nullptr;
}

OpenImagesDropTarget::OpenImagesDropTarget(const AppContext& context, PlaceViews placeViews, DropFiles dropFiles)
    : context_(context), placeViews_(std::move(placeViews)), dropFiles_(std::move(dropFiles)) {
  composite_ = new wxDataObjectComposite;
  own_ = new wxCustomDataObject(wxDataFormat(kOpenImagesFormat));
  files_ = new wxFileDataObject;
  composite_->Add(own_, true);
  composite_->Add(files_);
  SetDataObject(composite_);
}

wxDragResult OpenImagesDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult def) {
  // Copy, never move: a file manager deletes the source of a move once the target took it.
  return def == wxDragNone ? def : wxDragCopy;
}

wxDragResult OpenImagesDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
  if (!GetData()) return wxDragNone;
  return Take(wxPoint(x, y), def);
}

wxDragResult OpenImagesDropTarget::Take(wxPoint client, wxDragResult def) {
  if (composite_->GetReceivedFormat() == own_->GetFormat()) {
    const std::vector<view::ImageViewWindow*> views = DroppedViews(context_, own_->GetData(), own_->GetSize());
    return !views.empty() && placeViews_ && placeViews_(views, client) ? def : wxDragNone;
  }
  return dropFiles_ && dropFiles_(files_->GetFilenames()) ? def : wxDragNone;
}

ThumbnailView::ThumbnailView(wxWindow* parent, AppContext& context, ThumbnailHost host)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      context_(context),
      host_(std::move(host)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  browse::OpenThumbMetrics m;
  m.thumb = ui::ScaleX(128);
  m.margin = ui::ScaleX(4);
  m.caption = GetCharHeight() + ui::ScaleX(4);
  list_.SetMetrics(m);
  Rebuild();
  watcher_ = context_.view.watchers.Add([this](view::ScopeView* v, bool gone) { OnWatch(v, gone); });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Paint(dc);
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    Relayout();
  });
  Bind(wxEVT_LEFT_DOWN, &ThumbnailView::OnLeftDown, this);
  Bind(wxEVT_MOTION, &ThumbnailView::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &ThumbnailView::OnLeftUp, this);
  Bind(wxEVT_RIGHT_UP, &ThumbnailView::OnRightUp, this);
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { DoubleClickAt(e.GetPosition()); });
  Bind(wxEVT_KEY_DOWN, &ThumbnailView::OnKey, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { banding_ = false; Refresh(); });
  for (int id : {kCmdThumbClose, kCmdThumbCloseOthers, kCmdThumbDelete, kCmdSelectAll, kCmdSelectNone,
                 static_cast<int>(mainframe::kCmdQuickSave), static_cast<int>(mainframe::kCmdBatchSave),
                 static_cast<int>(mainframe::kCmdCopyFullPath), static_cast<int>(mainframe::kCmdCompare)}) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RunCommand(e.GetId()); }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CommandEnabled(e.GetId())); }, id);
  }
  // Pictures dragged inside the view change their place; files from elsewhere open.
  SetDropTarget(new OpenImagesDropTarget(
      context_, [this](const std::vector<view::ImageViewWindow*>& views, wxPoint at) { return AcceptViews(views, at); },
      host_.dropFiles));
}

ThumbnailView::~ThumbnailView() { context_.view.watchers.Remove(watcher_); }

void ThumbnailView::Rebuild() {
  for (view::ScopeView* s : context_.view.views.All())
    if (auto* v = dynamic_cast<view::ImageViewWindow*>(s); Listable(v)) list_.Append(v);
  Relayout();
}

void ThumbnailView::OnWatch(view::ScopeView* scope, bool gone) {
  // Keys are the image windows' own addresses (not their ScopeView base's).
  auto* v = dynamic_cast<view::ImageViewWindow*>(scope);
  if (!v) return;
  const std::size_t at = list_.Find(v);
  if (gone) {
    // The view is being destroyed: only its address is used.
    pictures_.erase(v);
    if (list_.Remove(v)) Relayout();
    return;
  }
  if (at != browse::OpenThumbList::npos) {
    pictures_.erase(v);
    if (Listable(v)) {
      RefreshItems({at});
    } else {
      list_.Remove(v);
      Relayout();
    }
  } else if (Listable(v) && list_.Append(v)) {
    Relayout();
  }
  UpdateStatus();
}

view::ImageViewWindow* ThumbnailView::ViewAt(std::size_t index) const {
  if (index >= list_.Records().size()) return nullptr;
  return static_cast<view::ImageViewWindow*>(const_cast<void*>(list_.Records()[index].key));
}

std::vector<view::ImageViewWindow*> ThumbnailView::SelectedViews(bool bySelectOrder) const {
  std::vector<view::ImageViewWindow*> out;
  for (const void* key : list_.Selected(bySelectOrder))
    out.push_back(static_cast<view::ImageViewWindow*>(const_cast<void*>(key)));
  return out;
}

void ThumbnailView::Relayout() {
  list_.SetColumns(browse::OpenThumbColumns(list_.Metrics(), GetClientSize().x));
  const wxSize total = browse::OpenThumbGridSize(list_.Metrics(), list_.Records().size(), list_.Columns());
  SetVirtualSize(total);
  SetScrollRate(list_.Metrics().CellWidth() / 8 + 1, list_.Metrics().CellHeight() / 8 + 1);
  Refresh();
  UpdateStatus();
}

void ThumbnailView::UpdateStatus() {
  if (host_.status) host_.status(list_.StatusText());
}

void ThumbnailView::RefreshItems(const std::vector<std::size_t>& items) {
  for (std::size_t i : items) {
    wxRect r = browse::OpenThumbCell(list_.Metrics(), i, list_.Columns());
    r.SetPosition(CalcScrolledPosition(r.GetPosition()));
    RefreshRect(r, false);
  }
  if (!items.empty()) UpdateStatus();
}

const wxBitmap& ThumbnailView::Picture(std::size_t index) {
  view::ImageViewWindow* v = ViewAt(index);
  auto it = pictures_.find(v);
  if (it == pictures_.end()) it = pictures_.emplace(v, ThumbBitmap(v->Image(), list_.Metrics().thumb)).first;
  return it->second;
}

void ThumbnailView::Paint(wxDC& target) {
  // The graphics-context path draws the same cells through wxGraphicsContext (anti-aliased
  // text and the dotted band); the plain path through the device context.
  const std::unique_ptr<wxDC> gc = GraphicsPathDC(target, context_.startup.direct2D);
  wxDC& dc = gc ? *gc : target;
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  dc.SetBackground(wxBrush(window));
  dc.Clear();
  dc.SetFont(GetFont());
  const browse::OpenThumbMetrics& m = list_.Metrics();
  const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
  const wxRect visible(origin, GetClientSize());
  for (std::size_t i = 0; i < list_.Records().size(); ++i) {
    const wxRect doc = browse::OpenThumbCell(m, i, list_.Columns());
    if (!doc.Intersects(visible)) continue;
    view::ImageViewWindow* v = ViewAt(i);
    if (!v || !v->HasImage()) continue;
    const wxRect cell(doc.GetPosition() - origin, doc.GetSize());
    const bool selected = list_.Records()[i].selected;
    if (selected) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
      dc.DrawRectangle(wxRect(cell).Deflate(m.margin));
    }
    const wxBitmap& picture = Picture(i);
    if (picture.IsOk()) {
      const wxRect fit = browse::OpenThumbPictureRect(m, cell, picture.GetWidth(), picture.GetHeight());
      dc.DrawBitmap(picture, fit.GetPosition());
    }
    // The file name without its folders; an image without a file has no caption.
    const wxString path = v->File().hasFile ? v->File().path : wxString();
    if (!path.empty()) {
      dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
      const wxRect strip = browse::OpenThumbCaptionRect(m, cell);
      const wxString caption = wxControl::Ellipsize(wxFileName(path).GetFullName(), dc, wxELLIPSIZE_END, strip.width);
      dc.DrawLabel(caption, strip, wxALIGN_CENTER);
    }
  }
  if (banding_) {
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(anchor_ - origin, current_ - origin));
  }
}

wxBitmap ThumbnailView::Snapshot() {
  wxBitmap bitmap(GetClientSize());
  wxMemoryDC dc(bitmap);
  Paint(dc);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxDragResult ThumbnailView::ReceiveDrop(wxPoint client, wxDragResult def) {
  auto* target = dynamic_cast<OpenImagesDropTarget*>(GetDropTarget());
  return target ? target->Take(client, def) : wxDragNone;
}

void ThumbnailView::ClickAt(wxPoint client, bool ctrl) {
  const browse::OpenThumbList::Click click = list_.ClickSelect(Doc(client), ctrl);
  RefreshItems(click.changed);
}

void ThumbnailView::DoubleClickAt(wxPoint client) {
  const std::size_t hit = list_.HitTest(Doc(client));
  if (view::ImageViewWindow* v = hit == browse::OpenThumbList::npos ? nullptr : ViewAt(hit)) v->ActivateFrame();
}

bool ThumbnailView::MoveItem(std::size_t from, std::size_t to) {
  if (!list_.Move(from, to)) return false;
  Refresh();
  return true;
}

void ThumbnailView::OnLeftDown(wxMouseEvent& e) {
  SetFocus();
  const wxPoint doc = Doc(e.GetPosition());
  const std::size_t hit = list_.HitTest(doc);
  // A press on a selected picture may become a drag of the selection.
  if (hit != browse::OpenThumbList::npos && list_.Records()[hit].selected && !e.ControlDown()) {
    dragPending_ = true;
    dragStart_ = e.GetPosition();
    return;
  }
  const browse::OpenThumbList::Click click = list_.ClickSelect(doc, e.ControlDown());
  RefreshItems(click.changed);
  if (click.consumed) return;
  anchor_ = current_ = doc;
  banding_ = true;
  CaptureMouse();
}

void ThumbnailView::OnMotion(wxMouseEvent& e) {
  if (dragPending_ && e.LeftIsDown()) {
    const wxPoint d = e.GetPosition() - dragStart_;
    if (std::abs(d.x) > wxSystemSettings::GetMetric(wxSYS_DRAG_X) / 2 ||
        std::abs(d.y) > wxSystemSettings::GetMetric(wxSYS_DRAG_Y) / 2) {
      dragPending_ = false;
      DragOut();
    }
    return;
  }
  if (!banding_ || !HasCapture()) return;
  current_ = Doc(e.GetPosition());
  list_.Band(anchor_, current_, e.ControlDown());
  Refresh(false);
  UpdateStatus();
}

void ThumbnailView::OnLeftUp(wxMouseEvent& e) {
  if (dragPending_) {
    // A click on a selected picture without a drag selects it alone.
    dragPending_ = false;
    RefreshItems(list_.Release(Doc(e.GetPosition()), Doc(e.GetPosition()), false));
    return;
  }
  if (!banding_) return;
  if (HasCapture()) ReleaseMouse();
  banding_ = false;
  current_ = Doc(e.GetPosition());
  list_.Release(anchor_, current_, e.ControlDown());
  Refresh(false);
  UpdateStatus();
}

void ThumbnailView::OnRightUp(wxMouseEvent& e) {
  RefreshItems(list_.RightClick(Doc(e.GetPosition())));
  wxMenu menu;
  const auto item = [&](int id, const char* text) { menu.Append(id, ui::UiText(text)); };
  item(mainframe::kCmdQuickSave, "&Quick Save...");
  item(mainframe::kCmdBatchSave, "&Batch Save...");
  menu.AppendSeparator();
  item(kCmdThumbClose, "&Close");
  item(kCmdThumbCloseOthers, "Close Ot&hers");
  item(kCmdThumbDelete, "&Delete");
  menu.AppendSeparator();
  item(mainframe::kCmdCopyFullPath, "Cop&y Full Path");
  menu.AppendSeparator();
  item(mainframe::kCmdCompare, "Co&mpare");
  menu.AppendSeparator();
  item(kCmdSelectAll, "Select &All");
  item(kCmdSelectNone, "Select &None");
  PopupMenu(&menu, e.GetPosition());
}

void ThumbnailView::OnKey(wxKeyEvent& e) {
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  const int page = std::max(1, GetClientSize().y / std::max(1, list_.Metrics().CellHeight() / 8 + 1));
  switch (e.GetKeyCode()) {
    case WXK_PAGEUP: Scroll(x, y - page); break;
    case WXK_PAGEDOWN: Scroll(x, y + page); break;
    case WXK_UP: Scroll(x, y - 1); break;
    case WXK_DOWN: Scroll(x, y + 1); break;
    case WXK_LEFT: Scroll(x - 1, y); break;
    case WXK_RIGHT: Scroll(x + 1, y); break;
    case WXK_HOME: Scroll(0, y); break;
    case WXK_END: Scroll(GetVirtualSize().x, y); break;
    default: e.Skip();
  }
}

void ThumbnailView::DragOut() {
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  if (views.empty()) return;
  std::unique_ptr<wxDataObjectComposite> data = MakePictureDragData(views);
  wxDropSource source(*data, this);
  source.DoDragDrop(wxDrag_CopyOnly);
}

bool ThumbnailView::AcceptViews(const std::vector<view::ImageViewWindow*>& views, wxPoint client) {
  // Pictures dropped on another picture take its place, in their order.
  const std::size_t target = list_.HitTest(Doc(client));
  if (views.empty() || target == browse::OpenThumbList::npos) return false;
  const void* anchor = list_.Records()[target].key;
  bool moved = false;
  for (view::ImageViewWindow* v : views) {
    const std::size_t from = list_.Find(v);
    const std::size_t to = list_.Find(anchor);
    if (from == browse::OpenThumbList::npos || from == to) continue;
    moved = list_.Move(from, to) || moved;
  }
  if (moved) Refresh();
  return moved;
}

bool ThumbnailView::CompareList(std::vector<view::ImageViewWindow*>& out) const {
  out = SelectedViews();
  if (out.size() != 2 && out.size() != 4) return false;
  const view::PixelSize size = out.front()->ImageSize();
  return std::all_of(out.begin(), out.end(),
                     [size](view::ImageViewWindow* v) { return v->HasImage() && v->ImageSize() == size; });
}

bool ThumbnailView::CommandEnabled(int id) const {
  const std::size_t selected = list_.SelectedCount();
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  switch (id) {
    case kCmdThumbClose:
    case kCmdThumbDelete:
    case kCmdSelectNone: return selected > 0;
    case kCmdThumbCloseOthers: return selected < list_.Records().size();
    case kCmdSelectAll: return true;
    case mainframe::kCmdQuickSave: return selected > 0;
    case mainframe::kCmdBatchSave:
      return host_.batchSave && std::any_of(views.begin(), views.end(), [](view::ImageViewWindow* v) {
               return v->HasImage() && v->NeedsSaving();
             });
    case mainframe::kCmdCopyFullPath: return selected == 1 && views.front()->File().hasFile;
    case mainframe::kCmdCompare: {
      std::vector<view::ImageViewWindow*> list;
      return host_.compare && CompareList(list);
    }
    default: return false;
  }
}

void ThumbnailView::RunCommand(int id) {
  if (!CommandEnabled(id)) return;
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  switch (id) {
    case kCmdThumbClose:
      // Each window asks about unsaved changes as usual.
      for (view::ImageViewWindow* v : views)
        if (CChildFrame* f = FrameOf(v)) f->Close(false);
      break;
    case kCmdThumbCloseOthers:
      for (const void* key : list_.Unselected())
        if (CChildFrame* f = FrameOf(static_cast<view::ImageViewWindow*>(const_cast<void*>(key)))) f->Close(false);
      break;
    case kCmdThumbDelete:
      if (ui::ShowMessageBox(this, ui::UiText("ids_deleteitem"), wxYES_NO | wxICON_QUESTION,
                             context_.names.application) != wxYES)
        return;
      // Discarded without the save question.
      for (view::ImageViewWindow* v : views)
        if (CChildFrame* f = FrameOf(v)) f->Close(true);
      break;
    case kCmdSelectAll: RefreshItems(list_.SelectAll()); break;
    case kCmdSelectNone: RefreshItems(list_.SelectNone()); break;
    case mainframe::kCmdQuickSave:
      for (view::ImageViewWindow* v : views)
        if (auto* f = dynamic_cast<CImageFrame*>(FrameOf(v))) f->QuickSave();
      break;
    case mainframe::kCmdBatchSave: host_.batchSave(views); break;
    case mainframe::kCmdCopyFullPath:
      if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(views.front()->File().path));
        wxTheClipboard->Close();
      }
      break;
    case mainframe::kCmdCompare: {
      std::vector<view::ImageViewWindow*> list;
      if (CompareList(list)) host_.compare(list);
      break;
    }
    default: break;
  }
}

CChildFrame* CreateThumbnailFrame(wxAuiMDIParentFrame* parent, AppContext& context, ThumbnailHost host) {
  return CreateViewFrame(parent, FrameKind::Thumbnail, ui::UiText("ids_thumbnail"),
                         [&](wxWindow* frame) { return new ThumbnailView(frame, context, std::move(host)); });
}

}  // namespace lumavist::frames
