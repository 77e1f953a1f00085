/*
 * Shows the open image windows as a scrolling grid of thumbnails that can be selected, reordered,
 * dragged and used as the target of commands. The grid's order and selection live in list_, whose
 * keys are the addresses of the image windows, while pictures_ caches the shrunk bitmaps under the
 * same keys. A watcher on the open views keeps both in step as images appear, change or close.
 * Mouse handlers turn client points into grid points, let list_ change the selection and then
 * redraw what it reports. Commands pass through one enabling rule, which serves the menus and
 * guards their execution. Drags carry window addresses in a private format, which the drop side
 * matches against the views still open before using them.
 */
#include "frames/thumbnail_frame.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <span>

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
#include "frames/live_geometry.h"
#include "frames/video_frame.h"
#include "frames/view_report.h"
#include "database/report_command.h"
#include "saving/view_file_windows.h"
#include "viewfile/view_database.h"
#include "ravek/ravek.h"
#include "shell/command_ids.h"
#include "ui/dpi.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/render_nearest.h"

namespace lumavist::frames {

namespace {

// Image windows of these kinds with an image are listed, and live and playback windows
// (which show the live picture); SER windows are not.
bool Listable(const view::ImageViewWindow* v) {
  // Live kinds are accepted before HasImage is asked, so a live window is listed even while it
  // holds no still image.
  if (!v) return false;
  if (v->IsLiveKind()) return true;
  return v->HasImage() && (v->Kind() == view::ViewKind::Image || v->Kind() == view::ViewKind::Stitch ||
                           v->Kind() == view::ViewKind::FocusStack);
}

// Walks up the parent chain from the view itself and returns the nearest CChildFrame, or null when
// v is null or no ancestor is one.
CChildFrame* FrameOf(view::ImageViewWindow* v) {
  for (wxWindow* w = v; w; w = w->GetParent())
    if (auto* frame = dynamic_cast<CChildFrame*>(w)) return frame;
  return nullptr;
}

// Whether a window enables command `id`, under the rule its own menus follow.
bool FrameEnables(CChildFrame* frame, int id) {
  if (!frame) return false;
  // Asks by sending the frame the same update event a menu would send. GetSetEnabled is true only
  // if a handler actually called Enable, so a command that no handler answers counts as disabled
  // instead of keeping the event's default.
  wxUpdateUIEvent e(id);
  e.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(e);
  return e.GetSetEnabled() && e.GetEnabled();
}

// A picture of the image, 24-bit, shrunk to the box.
wxBitmap ThumbBitmap(const image::PackedDib& image, std::int32_t box) {
  const browse::Thumb t = browse::MakeThumbnail(image, box);
  // An image that cannot be shrunk gives an invalid bitmap, which Paint recognises with IsOk and
  // leaves out.
  if (t.empty()) return {};
  // The pixels are not cleared first, because the loops below write each of them.
  wxImage out(t.width, t.height, false);
  const std::size_t stride = browse::Thumb::Stride(t.width);
  unsigned char* rgb = out.GetData();
  for (std::int32_t y = 0; y < t.height; ++y) {
    // The thumbnail's rows are stored bottom-up and wxImage wants them top-down: with a height of
    // 96, y = 0 reads row 95 and y = 95 reads row 0. The bytes of each pixel are swapped as well,
    // from blue-green-red to red-green-blue.
    const std::uint8_t* row = t.bits.data() + static_cast<std::size_t>(t.height - 1 - y) * stride;
    for (std::int32_t x = 0; x < t.width; ++x, rgb += 3) {
      rgb[0] = row[3 * x + 2];
      rgb[1] = row[3 * x + 1];
      rgb[2] = row[3 * x];
    }
  }
  return wxBitmap(out);
}

}  // namespace

// Offers the same pictures in up to three formats: the private block of view addresses, the file
// paths, and the first picture as a bitmap. The caller owns the composite, and the composite owns
// the objects added to it.
std::unique_ptr<wxDataObjectComposite> MakePictureDragData(const std::vector<view::ImageViewWindow*>& views) {
  auto data = std::make_unique<wxDataObjectComposite>();
  // Our own format first: a drop inside the program moves views, not copies of files.
  std::vector<std::uint64_t> ids;
  // A view is identified by its address, which means something only inside this process. That is
  // why the process id goes into the block with the addresses.
  for (view::ImageViewWindow* v : views) ids.push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)));
  const std::vector<std::uint8_t> block = browse::EncodeOpenImagesBlock(static_cast<std::uint64_t>(getpid()), ids);
  auto* own = new wxCustomDataObject(wxDataFormat(kOpenImagesFormat));
  own->SetData(block.size(), block.data());
  data->Add(own, true);
  auto* files = new wxFileDataObject;
  bool anyFile = false;
  // Views without a file, or whose file is a URL, add no path, so the file list can be shorter
  // than the list of views.
  for (view::ImageViewWindow* v : views)
    if (v->File().hasFile && !v->File().isUrl) {
      files->AddFile(v->File().path);
      anyFile = true;
    }
  // Adding passes ownership to the composite. An empty file list is not offered, so it has to be
  // deleted here.
  if (anyFile) data->Add(files);
  else delete files;
  // Only the first view supplies a bitmap, however many are dragged, and a first view without an
  // image supplies none.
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

// Turns a received block back into views, in the order of its addresses. Null data gives an empty
// result, and an address that matches no open view is dropped silently, for instance when a window
// closed during the drag.
std::vector<view::ImageViewWindow*> DroppedViews(const AppContext& context, const void* data, std::size_t size) {
  std::vector<view::ImageViewWindow*> out;
  if (!data) return out;
  // Another program's block names nothing here.
  const std::vector<std::uint64_t> ids = browse::DecodeOpenImagesBlock(
      std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size), static_cast<std::uint64_t>(getpid()));
  // The addresses were taken from ImageViewWindow pointers, so each open view is cast to that type
  // before the comparison. The address of its ScopeView base may differ.
  for (const std::uint64_t id : ids)
    // Only views still open are taken: the value is compared, never followed blindly.
    for (const view::OpenViews* list : {&context.view.views, &context.view.liveViews})
      for (view::ScopeView* open : list->All())
        if (auto* v = dynamic_cast<view::ImageViewWindow*>(open);
            v && static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)) == id)
          out.push_back(v);
  return out;
}

// Wraps the target in a wxGCDC, whose constructors need the concrete DC type, hence the casts.
// Null means that the caller should draw on the target itself. The wrapper refers to the target
// and must be destroyed before it.
std::unique_ptr<wxDC> GraphicsPathDC(wxDC& target, bool graphicsPath) {
  if (!graphicsPath) return nullptr;
  if (auto* window = dynamic_cast<wxWindowDC*>(&target)) return std::make_unique<wxGCDC>(*window);
  if (auto* memory = dynamic_cast<wxMemoryDC*>(&target)) return std::make_unique<wxGCDC>(*memory);
  return nullptr;
}

// Builds one composite that accepts the three formats MakePictureDragData offers. SetDataObject
// gives the composite to the drop target, and the composite owns its parts, so own_, files_ and
// bitmap_ are plain pointers that must not be deleted.
OpenImagesDropTarget::OpenImagesDropTarget(const AppContext& context, PlaceViews placeViews, DropFiles dropFiles,
                                           DropPicture dropPicture)
    : context_(context),
      placeViews_(std::move(placeViews)),
      dropFiles_(std::move(dropFiles)),
      dropPicture_(std::move(dropPicture)) {
  composite_ = new wxDataObjectComposite;
  own_ = new wxCustomDataObject(wxDataFormat(kOpenImagesFormat));
  files_ = new wxFileDataObject;
  composite_->Add(own_, true);
  composite_->Add(files_);
  // The toolkit hands dragged pictures over as PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  bitmap_ = new wxBitmapDataObject;
  composite_->Add(bitmap_);
  SetDataObject(composite_);
}

wxDragResult OpenImagesDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult def) {
  // Copy, never move: a file manager deletes the source of a move once the target took it.
  return def == wxDragNone ? def : wxDragCopy;
}

wxDragResult OpenImagesDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
  // GetData copies the dropped data into the composite. It has to succeed before Take, which reads
  // only what is already there.
  if (!GetData()) return wxDragNone;
  return Take(wxPoint(x, y), def);
}

// Sends the data to the callback for the format received: views, a picture, or otherwise files.
// The suggested result is returned only if that callback is set and accepts the drop; in the other
// cases the answer is wxDragNone.
wxDragResult OpenImagesDropTarget::Take(wxPoint client, wxDragResult def) {
  if (composite_->GetReceivedFormat() == own_->GetFormat()) {
    const std::vector<view::ImageViewWindow*> views = DroppedViews(context_, own_->GetData(), own_->GetSize());
    return !views.empty() && placeViews_ && placeViews_(views, client) ? def : wxDragNone;
  }
  if (composite_->GetReceivedFormat() == bitmap_->GetFormat()) {
    // A picture without pixels opens nothing.
    const wxBitmap& bitmap = bitmap_->GetBitmap();
    if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return wxDragNone;
    return dropPicture_ && dropPicture_(bitmap.ConvertToImage(), client) ? def : wxDragNone;
  }
  return dropFiles_ && dropFiles_(files_->GetFilenames(), client) ? def : wxDragNone;
}

// host_ is set in the initialiser list because Rebuild, called below, already reports the status
// text through it. wxWANTS_CHARS lets the arrow keys reach OnKey instead of being used for
// navigation.
ThumbnailView::ThumbnailView(wxWindow* parent, AppContext& context, ThumbnailHost host)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      context_(context),
      host_(std::move(host)) {
  // wxAutoBufferedPaintDC requires this style. Paint fills the whole background itself, so a
  // separate erase would only cause flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  browse::OpenThumbMetrics m;
  // The sizes are scaled for the display, and the caption strip follows the font height. They must
  // be set before Rebuild, which lays out the grid with them.
  m.thumb = ui::ScaleX(128);
  m.margin = ui::ScaleX(4);
  m.caption = GetCharHeight() + ui::ScaleX(4);
  list_.SetMetrics(m);
  Rebuild();
  // The callback captures this, so the token is kept and the destructor removes the watcher.
  // Otherwise a later change of a view would call into a destroyed window.
  watcher_ = context_.view.watchers.Add([this](view::ScopeView* v, bool gone) { OnWatch(v, gone); });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Paint(dc);
  });
  // Skip lets the base class handle the resize too. The number of columns depends on the client
  // width, so the grid is laid out again.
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
  // A window that captures the mouse must handle losing it. The band ends here without a Release
  // on list_, and the button-up that may follow finds banding_ false and does nothing.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { banding_ = false; Refresh(); });
  using namespace mainframe;
  // Each command gets two handlers that share CommandEnabled: the update handler shows its answer,
  // and RunCommand asks again before acting. A new command needs an entry here as well as a case
  // in both methods.
  for (int id : {kCmdThumbClose, kCmdThumbCloseOthers, kCmdThumbDelete, kCmdSelectAll, kCmdSelectNone,
                 static_cast<int>(kCmdQuickSave), static_cast<int>(kCmdBatchSave), static_cast<int>(kCmdCopyFullPath),
                 static_cast<int>(kCmdCompare), static_cast<int>(kCmdFileProperties),
                 static_cast<int>(kCmdBrowseContainingFolder), static_cast<int>(kCmdOpenContainingFolder),
                 static_cast<int>(kCmdExternalApplication), static_cast<int>(kCmdCurrentReport),
                 static_cast<int>(kCmdInsertIntoDatabase), kCmdThumbStitch, kCmdThumbHdr,
                 static_cast<int>(kCmdEdf), kCmdThumbColourComposite}) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RunCommand(e.GetId()); }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CommandEnabled(e.GetId())); }, id);
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RunCommand(e.GetId()); }, kCmdFirstReportTemplate,
       kCmdLastReportTemplate);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CommandEnabled(e.GetId())); }, kCmdFirstReportTemplate,
       kCmdLastReportTemplate);
  // Pictures dragged inside the view change their place; files and pictures from elsewhere open.
  SetDropTarget(new OpenImagesDropTarget(
      context_, [this](const std::vector<view::ImageViewWindow*>& views, wxPoint at) { return AcceptViews(views, at); },
      [this](const wxArrayString& files, wxPoint) { return host_.dropFiles && host_.dropFiles(files); },
      [this](const wxImage& picture, wxPoint) { return host_.dropPicture && host_.dropPicture(picture); }));
}

ThumbnailView::~ThumbnailView() { context_.view.watchers.Remove(watcher_); }

// Only appends and never empties list_, so it relies on starting from an empty list, as it does in
// the constructor.
void ThumbnailView::Rebuild() {
  // The active live window's picture comes first.
  if (CVideoFrame* live = ActiveLiveFrame(context_)) list_.Append(live->LiveView());
  for (view::ScopeView* s : context_.view.views.All())
    if (auto* v = dynamic_cast<view::ImageViewWindow*>(s); Listable(v)) list_.Append(v);
  Relayout();
}

// Called when an open view changes, with gone set when it closes. An unlisted view may enter the
// list, a listed one may be redrawn or leave it, and the cached bitmap is dropped whenever it
// could be out of date.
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
  if (at != browse::OpenThumbList::npos && v->IsLiveKind()) {
    // A new live frame: only its cell is drawn again, and not under a rubber band.
    if (!banding_) RefreshRect(CellOnScreen(at), false);
    return;
  }
  // The cached bitmap shows the old image. Erasing it makes the next Paint build a new one through
  // Picture.
  if (at != browse::OpenThumbList::npos) {
    pictures_.erase(v);
    if (Listable(v)) {
      RefreshItems({at});
    } else {
      // The view is still open but no longer qualifies, for example because its image is gone. The
      // cells after it move up, so the whole grid is laid out again.
      list_.Remove(v);
      Relayout();
    }
  } else if (Listable(v) && list_.Append(v)) {
    Relayout();
  }
  UpdateStatus();
}

// The keys were stored from ImageViewWindow pointers, so casting back to exactly that type is
// valid. An index past the end gives null.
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

// Has to run after any change in the number of records or the client width. Columns are set first,
// because the total grid size is computed from them.
void ThumbnailView::Relayout() {
  list_.SetColumns(browse::OpenThumbColumns(list_.Metrics(), GetClientSize().x));
  const wxSize total = browse::OpenThumbGridSize(list_.Metrics(), list_.Records().size(), list_.Columns());
  SetVirtualSize(total);
  // A scroll step is about an eighth of a cell: a cell 136 pixels wide gives 136 / 8 + 1 = 18. The
  // added 1 keeps the step above zero for tiny cells, as a rate of zero turns scrolling off in
  // that direction. OnKey repeats the vertical formula, so the two must change together.
  SetScrollRate(list_.Metrics().CellWidth() / 8 + 1, list_.Metrics().CellHeight() / 8 + 1);
  Refresh();
  UpdateStatus();
}

void ThumbnailView::UpdateStatus() {
  if (host_.status) host_.status(list_.StatusText());
}

// Cells are computed in grid coordinates, and the scroll offset is then taken off. With the view
// scrolled down by 100 pixels, a cell at y = 300 is on screen at y = 200.
wxRect ThumbnailView::CellOnScreen(std::size_t index) const {
  wxRect r = browse::OpenThumbCell(list_.Metrics(), index, list_.Columns());
  r.SetPosition(CalcScrolledPosition(r.GetPosition()));
  return r;
}

// Invalidates only the given cells, without erasing, as Paint clears the background. An empty list
// means that nothing changed, so the status text is left alone too.
void ThumbnailView::RefreshItems(const std::vector<std::size_t>& items) {
  for (std::size_t i : items) RefreshRect(CellOnScreen(i), false);
  if (!items.empty()) UpdateStatus();
}

// An empty result makes Paint draw no caption. That happens for an index past the end, an image
// without a file, and a live view while no live window is active.
wxString ThumbnailView::Caption(std::size_t index) const {
  const view::ImageViewWindow* v = ViewAt(index);
  if (!v) return {};
  // The live picture is named by its source, as its window is.
  if (v->IsLiveKind()) {
    const CVideoFrame* live = ActiveLiveFrame(context_);
    return live ? LivePictureName(*live) : wxString();
  }
  // The file name without its folders; an image without a file has none.
  const wxString path = v->File().hasFile ? v->File().path : wxString();
  return path.empty() ? wxString() : wxFileName(path).GetFullName();
}

void ThumbnailView::DrawLive(wxDC& dc, const wxRect& cell) {
  // The live window draws its newest frame, shrunk to the box like any picture.
  CVideoFrame* live = ActiveLiveFrame(context_);
  // Without a capture, or with an empty frame size, nothing is drawn and the cell keeps its
  // background.
  if (!live || !live->Capture()) return;
  const std::int32_t w = LiveImageWidth(live->Geometry()), h = LiveImageHeight(live->Geometry());
  if (w <= 0 || h <= 0) return;
  const wxRect fit = browse::OpenThumbPictureRect(list_.Metrics(), cell, w, h);
  // The rectangle is given by its edges, not by its size: a fit at (10, 20) of 128 by 96 becomes
  // {10, 20, 138, 116}.
  const RavekRoiRect destination{fit.x, fit.y, fit.x + fit.width, fit.y + fit.height};
  const RavekRoiRect whole{0, 0, w, h};
  const RavekDrawRecord record{&destination, &destination, &whole, w, h, fit.width, w, 1, 0};
  ravek_draw_gdi(live->Capture(), &dc, &record, nullptr);
}

// Thumbnails are made when a cell is first painted and then kept. The index must belong to a view
// with an image, which Paint checks before calling, since v is used here without a test. A failed
// thumbnail is cached too, as an invalid bitmap, and is not tried again until OnWatch erases it.
// The reference points into the cache and ends with that erase.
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
  // The grid point shown at the window's top left. Cells and the band are kept in grid coordinates
  // and this origin is subtracted when drawing: scrolled down by 300, a cell at y = 420 is drawn
  // at y = 120.
  const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
  const wxRect visible(origin, GetClientSize());
  for (std::size_t i = 0; i < list_.Records().size(); ++i) {
    const wxRect doc = browse::OpenThumbCell(m, i, list_.Columns());
    // Cells outside the visible part are skipped, which also puts off making their thumbnails
    // until they are scrolled into view.
    if (!doc.Intersects(visible)) continue;
    view::ImageViewWindow* v = ViewAt(i);
    const bool live = v && v->IsLiveKind();
    // A live view passes without a still image because DrawLive takes its frame from the capture.
    // Any other view needs an image, as Picture reads it.
    if (!v || (!live && !v->HasImage())) continue;
    const wxRect cell(doc.GetPosition() - origin, doc.GetSize());
    const bool selected = list_.Records()[i].selected;
    // The highlight goes first so that the picture and the caption lie on top of it.
    if (selected) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
      dc.DrawRectangle(wxRect(cell).Deflate(m.margin));
    }
    if (live) {
      DrawLive(dc, cell);
    } else if (const wxBitmap& picture = Picture(i); picture.IsOk()) {
      const wxRect fit = browse::OpenThumbPictureRect(m, cell, picture.GetWidth(), picture.GetHeight());
      dc.DrawBitmap(picture, fit.GetPosition());
    }
    if (const wxString name = Caption(i); !name.empty()) {
      dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
      const wxRect strip = browse::OpenThumbCaptionRect(m, cell);
      // Ellipsize measures the name with the DC's current font, so the font set at the start of
      // Paint decides where a long name is cut.
      dc.DrawLabel(wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, strip.width), strip, wxALIGN_CENTER);
    }
  }
  // The band is drawn last, over the cells. wxRect built from two points sorts the corners, so a
  // band pulled up or to the left works like one pulled down and to the right.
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
  // The bitmap is taken out of the DC before it is returned, since a bitmap should not be used
  // elsewhere while it is still selected into one.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Runs a drop without the toolkit's drag loop. Take does not fetch anything, so the data must
// already be in the target's composite.
wxDragResult ThumbnailView::ReceiveDrop(wxPoint client, wxDragResult def) {
  auto* target = dynamic_cast<OpenImagesDropTarget*>(GetDropTarget());
  return target ? target->Take(client, def) : wxDragNone;
}

// Makes the same selection change as a button press, but starts neither a drag nor a band.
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
  // A press that ClickSelect did not consume starts a rubber band. Its corners are grid
  // coordinates, so the band stays with the pictures if the view scrolls.
  if (click.consumed) return;
  anchor_ = current_ = doc;
  banding_ = true;
  // With the capture, movement and the release arrive here even when the pointer leaves the
  // window. OnLeftUp gives it back.
  CaptureMouse();
}

void ThumbnailView::OnMotion(wxMouseEvent& e) {
  if (dragPending_ && e.LeftIsDown()) {
    const wxPoint d = e.GetPosition() - dragStart_;
    // The pointer must move more than half the system drag distance along one axis: with a metric
    // of 8, a shift of 5 pixels starts the drag and 4 does not. Where the platform reports -1, the
    // half is 0 and one pixel is enough.
    if (std::abs(d.x) > wxSystemSettings::GetMetric(wxSYS_DRAG_X) / 2 ||
        std::abs(d.y) > wxSystemSettings::GetMetric(wxSYS_DRAG_Y) / 2) {
      // Cleared before DragOut, because the drag runs its own event loop and the button-up that
      // ends it may not reach OnLeftUp.
      dragPending_ = false;
      DragOut();
    }
    return;
  }
  if (!banding_ || !HasCapture()) return;
  current_ = Doc(e.GetPosition());
  // The band is passed whole, from the anchor to the current point, on each move, together with
  // the present state of Ctrl. Many cells can change at once, so the whole window is redrawn.
  list_.Band(anchor_, current_, e.ControlDown());
  Refresh(false);
  UpdateStatus();
}

void ThumbnailView::OnLeftUp(wxMouseEvent& e) {
  if (dragPending_) {
    // A click on a selected picture without a drag selects it alone.
    dragPending_ = false;
    // The same point is given for both corners, making a band of no size at the pointer, and Ctrl
    // is passed as not pressed.
    RefreshItems(list_.Release(Doc(e.GetPosition()), Doc(e.GetPosition()), false));
    return;
  }
  // Also reached after a press that was consumed, or after the capture was lost; there is no band
  // to finish then.
  if (!banding_) return;
  if (HasCapture()) ReleaseMouse();
  banding_ = false;
  current_ = Doc(e.GetPosition());
  list_.Release(anchor_, current_, e.ControlDown());
  Refresh(false);
  UpdateStatus();
}

void ThumbnailView::OnRightUp(wxMouseEvent& e) {
  // The selection has to be updated before the menu is built, since ContextMenu enables its items
  // according to what is selected at that moment.
  RefreshItems(list_.RightClick(Doc(e.GetPosition())));
  std::unique_ptr<wxMenu> menu = ContextMenu();
  PopupMenu(menu.get(), e.GetPosition());
}

std::unique_ptr<wxMenu> ThumbnailView::ContextMenu() const {
  using namespace mainframe;
  auto menu = std::make_unique<wxMenu>();
  // The enabled state is set as the item is added, by the same rule RunCommand checks later.
  const auto item = [this](wxMenu& m, int id, const char* text) {
    m.Append(id, ui::UiText(text));
    m.Enable(id, CommandEnabled(id));
  };
  const bool astronomy = context_.edition.switches.ascom;
  if (!astronomy) item(*menu, kCmdQuickSave, "&Quick Save...");
  item(*menu, kCmdBatchSave, "&Batch Save...");
  menu->AppendSeparator();
  item(*menu, kCmdThumbClose, "&Close");
  item(*menu, kCmdThumbCloseOthers, "Close Ot&hers");
  item(*menu, kCmdThumbDelete, "&Delete");
  menu->AppendSeparator();
  if (astronomy) {
    // The astronomy edition's menu ends with the file commands, without a submenu.
    item(*menu, kCmdFileProperties, "&File Properties...");
    menu->AppendSeparator();
    item(*menu, kCmdCopyFullPath, "Cop&y Full Path");
    item(*menu, kCmdBrowseContainingFolder, "&Browse Containing Folder");
    item(*menu, kCmdOpenContainingFolder, "&Open Containing Folder");
    return menu;
  }
  // AppendSubMenu hands the submenu to its parent menu, which deletes it. The same holds for the
  // reports menu below.
  auto* file = new wxMenu;
  item(*file, kCmdFileProperties, "&File Properties...");
  file->AppendSeparator();
  item(*file, kCmdCopyFullPath, "Cop&y Full Path");
  item(*file, kCmdBrowseContainingFolder, "&Browse Containing Folder");
  item(*file, kCmdOpenContainingFolder, "&Open Containing Folder");
  menu->AppendSubMenu(file, ui::UiText("&File"));
  menu->AppendSeparator();
  item(*menu, kCmdCompare, "Co&mpare");
  menu->AppendSeparator();
  item(*menu, kCmdThumbStitch, "S&titch...");
  menu->AppendSeparator();
  item(*menu, kCmdThumbHdr, "&High Dynamic Range (HDR)...");
  menu->AppendSeparator();
  item(*menu, kCmdThumbColourComposite, "Color Co&mposite...");
  item(*menu, kCmdEdf, "ED&F...");
  menu->AppendSeparator();
  item(*menu, kCmdCurrentReport, "Current &Report");
  auto* reports = new wxMenu;
  // Both ends of the id range are usable, hence the + 1: ids 100 to 109 would leave room for 10
  // templates.
  FillReportMenu(*reports, kCmdFirstReportTemplate, kCmdLastReportTemplate - kCmdFirstReportTemplate + 1,
                 database::ListReportTemplates(ReportPlacesOf(context_).templateFolder),
                 CommandEnabled(kCmdCurrentReport));
  menu->AppendSubMenu(reports, ui::UiText("Re&port"));
  menu->AppendSeparator();
  item(*menu, kCmdInsertIntoDatabase, "&Insert into Database...");
  return menu;
}

void ThumbnailView::OnKey(wxKeyEvent& e) {
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  // Scroll positions count scroll steps, not pixels, so a page is the client height divided by the
  // vertical step set in Relayout. A cell height of 160 gives a step of 21, and a client height of
  // 630 then gives a page of 30. Both lower limits of 1 prevent a division by zero and a page that
  // does not move.
  const int page = std::max(1, GetClientSize().y / std::max(1, list_.Metrics().CellHeight() / 8 + 1));
  switch (e.GetKeyCode()) {
    case WXK_PAGEUP: Scroll(x, y - page); break;
    case WXK_PAGEDOWN: Scroll(x, y + page); break;
    case WXK_UP: Scroll(x, y - 1); break;
    case WXK_DOWN: Scroll(x, y + 1); break;
    case WXK_LEFT: Scroll(x - 1, y); break;
    case WXK_RIGHT: Scroll(x + 1, y); break;
    case WXK_HOME: Scroll(0, y); break;
    // The virtual width in pixels is far more than the number of steps, and Scroll limits it to
    // the right edge. Home and End move only sideways and keep the vertical position.
    case WXK_END: Scroll(GetVirtualSize().x, y); break;
    default: e.Skip();
  }
}

void ThumbnailView::DragOut() {
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  if (views.empty()) return;
  std::unique_ptr<wxDataObjectComposite> data = MakePictureDragData(views);
  wxDropSource source(*data, this);
  // Only copying is offered, so a receiving program cannot treat the files as moved. A drop back
  // onto this view still reorders it, through AcceptViews.
  source.DoDragDrop(wxDrag_CopyOnly);
}

bool ThumbnailView::AcceptViews(const std::vector<view::ImageViewWindow*>& views, wxPoint client) {
  // Pictures dropped on another picture take its place, in their order.
  const std::size_t target = list_.HitTest(Doc(client));
  // A drop beside the pictures has no place to move to and is refused.
  if (views.empty() || target == browse::OpenThumbList::npos) return false;
  // The key of the target picture is kept rather than its index, because each move can shift the
  // indices. Both positions are looked up again for each view.
  const void* anchor = list_.Records()[target].key;
  bool moved = false;
  for (view::ImageViewWindow* v : views) {
    const std::size_t from = list_.Find(v);
    const std::size_t to = list_.Find(anchor);
    // Skips views that are not in this list and the target picture itself.
    if (from == browse::OpenThumbList::npos || from == to) continue;
    // Move stands before the || so that it runs for each view; the other way round, the first
    // success would skip the remaining moves.
    moved = list_.Move(from, to) || moved;
  }
  if (moved) Refresh();
  return moved;
}

// Fills out with the selection even when the answer is false, so callers must go by the result.
// Two or four pictures of one size are accepted; three are not.
bool ThumbnailView::CompareList(std::vector<view::ImageViewWindow*>& out) const {
  out = SelectedViews();
  if (out.size() != 2 && out.size() != 4) return false;
  // The live picture at its shown size; it may be in one compare window only.
  const bool liveTaken = context_.view.liveCompareView != nullptr;
  const view::PixelSize size = out.front()->ImageSize();
  return std::all_of(out.begin(), out.end(), [size, liveTaken](view::ImageViewWindow* v) {
    return !(v->IsLiveKind() && liveTaken) && v->HasPicture() && v->ImageSize() == size;
  });
}

// The one rule for menu items, update events and the check at the start of RunCommand. It also
// tests that the host callback a command needs is set, which lets RunCommand call some of them
// without asking again. Unknown ids are disabled.
bool ThumbnailView::CommandEnabled(int id) const {
  const std::size_t selected = list_.SelectedCount();
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  switch (id) {
    case kCmdThumbClose:
    case kCmdThumbDelete:
    case kCmdSelectNone: return selected > 0;
    // True while at least one picture is unselected. With nothing selected that is the whole list,
    // and the command then applies to all of it.
    case kCmdThumbCloseOthers: return selected < list_.Records().size();
    case kCmdSelectAll: return true;
    case mainframe::kCmdQuickSave:
      // The selected images decide, each by its own window's rule; a live picture is saved
      // along with them but enables nothing.
      return std::any_of(views.begin(), views.end(), [](view::ImageViewWindow* v) {
        return !v->IsLiveKind() && FrameEnables(FrameOf(v), mainframe::kCmdQuickSave);
      });
    case mainframe::kCmdBatchSave:
      return host_.batchSave && std::any_of(views.begin(), views.end(), [](view::ImageViewWindow* v) {
               return v->HasImage() && v->NeedsSaving();
             });
    case mainframe::kCmdCopyFullPath:
      // The count is tested first because views.front() is valid only when something is selected.
      return selected == 1 && !views.front()->IsLiveKind() && views.front()->File().hasFile;
    case mainframe::kCmdCompare: {
      std::vector<view::ImageViewWindow*> list;
      return host_.compare && CompareList(list);
    }
    case mainframe::kCmdFileProperties:
    case mainframe::kCmdBrowseContainingFolder:
    case mainframe::kCmdOpenContainingFolder:
    case mainframe::kCmdExternalApplication: {
      // One image: its own window's command, under the rule its own menus follow.
      return FrameEnables(SingleImageFrame(), id);
    }
    case mainframe::kCmdCurrentReport: return !ReportViews().empty();
    case mainframe::kCmdInsertIntoDatabase:
      return context_.imageDatabase && std::any_of(views.begin(), views.end(), [](view::ImageViewWindow* v) {
               return !v->IsLiveKind() && v->HasImage();
             });
    case kCmdThumbStitch:
    case kCmdThumbHdr:
      // With nothing selected, CombineViews passes all listed pictures, so these commands can be
      // enabled without a selection.
      return host_.combinable && host_.combine && host_.combinable(CombineViews()) >= 2;
    case mainframe::kCmdEdf: {
      const std::vector<view::ImageViewWindow*> all = CombineViews();
      // Counts 24-bit images of any size. Sizes are compared only when FocusStackViews picks the
      // images, so RunCommand counts once more before it starts.
      return host_.focusStack && std::count_if(all.begin(), all.end(), [](view::ImageViewWindow* v) {
               return !v->IsLiveKind() && v->HasImage() && v->Image().Header().biBitCount == 24;
             }) >= 2;
    }
    case kCmdThumbColourComposite: return ColourCompositeEnabled();
    default:
      if (id >= mainframe::kCmdFirstReportTemplate && id <= mainframe::kCmdLastReportTemplate)
        return !ReportViews().empty();
      return false;
  }
}

bool ThumbnailView::ColourCompositeEnabled() const {
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  if (views.empty() || view::ImageViewWindow::CompositeWindowOpen(context_)) return false;
  // One live picture alone: the live composite over its frames.
  if (views.size() == 1 && views.front()->IsLiveKind() && views.front()->CompositeCommandEnabled()) return true;
  // Otherwise the first selected image decides (not in a composite already, a kind the composite takes).
  const auto first = std::find_if(views.begin(), views.end(), [](view::ImageViewWindow* v) { return !v->IsLiveKind(); });
  // With only live pictures selected there is no first still image, and the command is off unless
  // the single live case above applied.
  return first != views.end() && (*first)->CompositeCommandEnabled();
}

void ThumbnailView::RunColourComposite() {
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  if (views.empty() || view::ImageViewWindow::CompositeWindowOpen(context_)) return;
  // A single live picture gets the composite over its own frames. In a larger selection the live
  // pictures are dropped further down and the still images alone are combined.
  if (views.size() == 1 && views.front()->IsLiveKind()) {
    views.front()->RunCompositeCommand();
    return;
  }
  // Channels follow the order in which the pictures were selected.
  std::vector<view::ImageViewWindow*> ordered = SelectedViews(true);
  std::erase_if(ordered, [](view::ImageViewWindow* v) { return v->IsLiveKind(); });
  view::ImageViewWindow::OpenImageComposite(context_, wxGetTopLevelParent(this), ordered);
}

// Gives null for no selection, several pictures or a live one. FrameEnables takes null as
// disabled, so callers in CommandEnabled need no test of their own.
CImageFrame* ThumbnailView::SingleImageFrame() const {
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  if (views.size() != 1 || views.front()->IsLiveKind()) return nullptr;
  return dynamic_cast<CImageFrame*>(FrameOf(views.front()));
}

std::vector<view::ImageViewWindow*> ThumbnailView::ReportViews() const {
  // Reports follow the order in which the pictures were selected.
  std::vector<view::ImageViewWindow*> views = SelectedViews(true);
  std::erase_if(views, [](view::ImageViewWindow* v) { return v->IsLiveKind() || !v->HasImage(); });
  return views;
}

bool ThumbnailView::InsertSelectedIntoDatabase() {
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  std::vector<viewfile::DatabaseSource> sources;
  // A live picture or a window without an image among them: nothing is stored.
  for (view::ImageViewWindow* v : views) {
    if (v->IsLiveKind() || !v->HasImage()) return false;
    // The sources hold pointers into the views, not copies, so the views have to stay open until
    // the insertion returns.
    sources.push_back({&v->File(), &v->ImageForSave(), &v->Info()});
  }
  if (sources.empty() || !context_.imageDatabase) return false;
  viewfile::WindowSaveServices services(this, context_);
  viewfile::WindowViewDatabase database(this, *context_.imageDatabase, context_.profile.get());
  const bool inserted = viewfile::InsertViewsIntoDatabase(sources, viewfile::SaveSettingsOf(context_), services, database);
  // The windows' titles lose their modified marks.
  for (view::ImageViewWindow* v : views) v->FileChanged();
  return inserted;
}

// Stitch and HDR combine the selected images, or all of them while none is selected.
std::vector<view::ImageViewWindow*> ThumbnailView::CombineViews() const {
  // A selection, even of a single picture, takes precedence over the full list.
  if (list_.SelectedCount() > 0) return SelectedViews();
  std::vector<view::ImageViewWindow*> all;
  for (const auto& record : list_.Records()) all.push_back(static_cast<view::ImageViewWindow*>(const_cast<void*>(record.key)));
  return all;
}

std::vector<view::ImageViewWindow*> ThumbnailView::FocusStackViews() const {
  // The fusion reads 24-bit rows of one size: other depths and sizes would be read out of
  // their bounds, so they are left out.
  std::vector<view::ImageViewWindow*> out;
  for (view::ImageViewWindow* v : CombineViews()) {
    if (v->IsLiveKind() || !v->HasImage() || v->Image().Header().biBitCount != 24) continue;
    // The first accepted image sets the size. From 24-bit images of 640x480, 800x600 and 640x480,
    // the first and third are kept. An image of another depth is skipped earlier and so never sets
    // the size.
    if (!out.empty() && v->ImageSize() != out.front()->ImageSize()) continue;
    out.push_back(v);
  }
  return out;
}

void ThumbnailView::RunCommand(int id) {
  // Checked again because the selection may have changed since the menu was shown. The cases below
  // rely on it: a single path to copy, for example, means exactly one selected view.
  if (!CommandEnabled(id)) return;
  // A copy of the selection, so windows that leave list_ while a loop below closes them do not
  // disturb that loop.
  const std::vector<view::ImageViewWindow*> views = SelectedViews();
  switch (id) {
    case kCmdThumbStitch:
    case kCmdThumbHdr: {
      // Once the menu has closed: the sheet and the progress dialog are modal.
      const std::vector<view::ImageViewWindow*> combined = CombineViews();
      // The list and the flag are captured by value, since the call runs after this method has
      // returned.
      CallAfter([this, combined, hdr = id == kCmdThumbHdr] { host_.combine(combined, hdr); });
      break;
    }
    case mainframe::kCmdEdf:
      // Once the menu has closed (the wizard and the progress dialog are modal), on the
      // images still open then.
      CallAfter([this] {
        const std::vector<view::ImageViewWindow*> stack = FocusStackViews();
        if (stack.size() >= 2 && host_.focusStack) host_.focusStack(stack);
      });
      break;
    case kCmdThumbColourComposite: RunColourComposite(); break;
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
      // Any answer but Yes, including closing the box, leaves the windows as they are.
      if (ui::ShowMessageBox(this, ui::UiText("ids_deleteitem"), wxYES_NO | wxICON_QUESTION,
                             context_.names.application) != wxYES)
        return;
      // Discarded without the save question; but a colour composite borrows the image of a
      // locked window, which therefore stays until the composite closes.
      for (view::ImageViewWindow* v : views) {
        CChildFrame* f = FrameOf(v);
        if (!f) continue;
        if (v->IsCompositeLocked())
          ui::ShowMessageBox(this, ui::UiText("ids_filelock"), wxOK | wxICON_STOP, context_.names.application);
        else
          f->Close(true);
      }
      break;
    case kCmdSelectAll: RefreshItems(list_.SelectAll()); break;
    case kCmdSelectNone: RefreshItems(list_.SelectNone()); break;
    case mainframe::kCmdQuickSave:
      // A live picture is captured through its window, into the capture's quick-save folder
      // under the capture's naming.
      for (view::ImageViewWindow* v : views)
        if (auto* live = dynamic_cast<CVideoFrame*>(FrameOf(v)); live && v->IsLiveKind()) live->QuickSave();
        else if (auto* f = dynamic_cast<CImageFrame*>(FrameOf(v))) f->QuickSave();
      break;
    case mainframe::kCmdBatchSave: host_.batchSave(views); break;
    case mainframe::kCmdCopyFullPath:
      // The clipboard takes ownership of the data object. Each successful Open needs its Close, or
      // other programs stay locked out of the clipboard.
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
    case mainframe::kCmdFileProperties:
    case mainframe::kCmdBrowseContainingFolder:
    case mainframe::kCmdOpenContainingFolder:
    case mainframe::kCmdExternalApplication:
      // Once the menu has closed: a browse window made while the menu still holds the
      // pointer takes no clicks.
      CallAfter([this, id] {
        if (CImageFrame* frame = SingleImageFrame()) {
          wxCommandEvent e(wxEVT_MENU, id);
          e.SetEventObject(frame);
          frame->GetEventHandler()->ProcessEvent(e);
        }
      });
      break;
    case mainframe::kCmdCurrentReport: MakeViewsReport(this, context_, ReportViews(), std::nullopt); break;
    case mainframe::kCmdInsertIntoDatabase: InsertSelectedIntoDatabase(); break;
    default:
      // The offset from the first id is the template's index, so the first template id gives 0.
      // The current report passes no index at all.
      if (id >= mainframe::kCmdFirstReportTemplate && id <= mainframe::kCmdLastReportTemplate)
        MakeViewsReport(this, context_, ReportViews(), static_cast<std::size_t>(id - mainframe::kCmdFirstReportTemplate));
      break;
  }
}

// The callback captures host by reference and moves it into the view, so it can run only once and
// must do so before this function returns.
CChildFrame* CreateThumbnailFrame(wxAuiMDIParentFrame* parent, AppContext& context, ThumbnailHost host) {
  return CreateViewFrame(parent, FrameKind::Thumbnail, ui::UiText("ids_thumbnail"),
                         [&](wxWindow* frame) { return new ThumbnailView(frame, context, std::move(host)); });
}

}  // namespace lumavist::frames
