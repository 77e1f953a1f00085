/*
 * Draws a picture as a turnable height surface with fixed-function OpenGL and runs the dialog
 * around it. The mesh is built from the source and the view, and rebuilt only when a setting that
 * shapes or colours it changes; angles, pan, zoom, fill and axes are applied at each drawing.
 * Mouse input changes the view inside the canvas, which then calls back so that the dialog can
 * update its controls. Input from the dialog's controls changes the view first and then goes
 * through Changed, which rebuilds or repaints and shows the view again.
 */
#include "processing/surface_canvas.h"

#include <algorithm>

#include <GL/gl.h>

#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/button.h>
#include <wx/statbox.h>

#include "processing/filter_settings.h"
#include "processing/graph_dialogs.h"

namespace lumavist::processing {
namespace {

constexpr int kViewport = 8192;

// The list is read in order up to the closing 0; the 24 belongs to the depth size before it.
const int kAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

}  // namespace

SurfaceCanvas::SurfaceCanvas(wxWindow* parent, const SurfaceSource& source, SurfaceView& view,
                             std::function<void()> changed)
    : wxGLCanvas(parent, wxID_ANY, kAttributes, wxDefaultPosition, parent->FromDIP(wxSize(560, 420)),
                 wxFULL_REPAINT_ON_RESIZE),
      source_(source),
      view_(view),
      changed_(std::move(changed)) {
  // Without a usable pixel format the surface stays blank; the dialog still works.
  context_ = std::make_unique<wxGLContext>(this);
  if (!context_->IsOK()) context_.reset();
  Bind(wxEVT_PAINT, &SurfaceCanvas::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { LeftDown(e.GetX(), e.GetY()); });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { RightDown(e.GetX(), e.GetY()); });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MoveTo(e.GetX(), e.GetY()); });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { ButtonsUp(); });
  Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent&) { ButtonsUp(); });
  // The capture is already gone when this arrives, so only the drag flags are cleared;
  // ReleaseMouse would be wrong here. wxWidgets expects a window that captures the mouse to handle
  // this event.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { rotating_ = panning_ = false; });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    view_.Wheel(e.GetWheelRotation(), GetClientSize().x);
    Refresh(false);
    if (changed_) changed_();
  });
  // The first paint needs a mesh, so it is built here from the view as it stands; later changes to
  // mesh settings need another Rebuild.
  Rebuild();
}

SurfaceCanvas::~SurfaceCanvas() {
  // A window must not be destroyed while it still holds the mouse, which happens if the dialog
  // closes during a drag.
  if (HasCapture()) ReleaseMouse();
}

void SurfaceCanvas::Rebuild() {
  mesh_ = BuildSurfaceMesh(source_, view_);
  Refresh(false);
}

void SurfaceCanvas::LeftDown(int x, int y) {
  rotating_ = true;
  last_ = {x, y};
  // The other button may already have taken the capture; taking it twice would need two releases,
  // and ButtonsUp makes one.
  if (!HasCapture()) CaptureMouse();
}

void SurfaceCanvas::RightDown(int x, int y) {
  panning_ = true;
  last_ = {x, y};
  if (!HasCapture()) CaptureMouse();
}

// Moves by the distance from the last position, so last_ must be updated after each step or the
// movement would add up. With both buttons down, rotating wins. Without a drag it returns before
// the repaint and the callback.
void SurfaceCanvas::MoveTo(int x, int y) {
  if (rotating_) {
    view_.Rotate(x - last_.x, y - last_.y);
  } else if (panning_) {
    view_.panX += x - last_.x;
    view_.panY += y - last_.y;
  } else {
    return;
  }
  last_ = {x, y};
  Refresh(false);
  if (changed_) changed_();
}

// Releasing either button ends both kinds of drag, even if the other button is still down.
void SurfaceCanvas::ButtonsUp() {
  rotating_ = panning_ = false;
  if (HasCapture()) ReleaseMouse();
}

// Draws the whole scene into the back buffer and leaves the swap to the caller. False means that
// nothing was drawn: there is no context, the window is not on screen, or the context could not be
// made current.
bool SurfaceCanvas::Render() {
  if (!context_ || !IsShownOnScreen() || !SetCurrent(*context_)) return false;
  // OpenGL counts physical pixels, while the client size is in logical ones on some platforms,
  // hence the content scale factor.
  const wxSize client = GetClientSize() * GetContentScaleFactor();
  const float w = static_cast<float>(std::max(source_.width, 1)), h = static_cast<float>(std::max(source_.height, 1));
  const int viewportHeight = static_cast<int>(kViewport * h / w);
  // The viewport is far larger than the window and centred on it, so resizing the window shows
  // more or less of the surface without scaling it. A 400 x 200 picture in a 560 x 420 window gets
  // a viewport of 8192 x 4096 at (-3816, -1838).
  glViewport(-(kViewport - client.x) / 2, -(viewportHeight - client.y) / 2, kViewport, viewportHeight);
  glClearColor(view_.background, view_.background, view_.background, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  // The projection stays the identity: there is no perspective, and whatever leaves the range -1
  // to 1 on an axis is clipped.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  const float s = view_.scale;
  // A picture of one grey level has no height range: it lies flat.
  const float range = static_cast<float>(std::max(source_.byteMax - source_.byteMin, 1));
  // Scales levels so that the full range stands s / heightDivisor high whatever the contrast: with
  // s = 0.1, a divisor of 2 and a range of 200, k is 0.00025 and the height 0.05.
  const float k = s / (range * view_.heightDivisor);
  // The call nearest the vertices acts first: they are scaled, centred, tilted, turned and last of
  // all panned, so a pan follows the screen and not the turned picture. Its y is negated because
  // mouse coordinates grow downwards.
  glTranslatef(view_.panX * 0.5f * s / w, -view_.panY * 0.5f * s / h, 0);
  glRotatef(view_.turn, 0, 1, 0);
  glRotatef(view_.tilt, 1, 0, 0);
  // Moves the middle of the picture and of its level range to the origin, so that the rotations
  // turn it about its centre; levels 50 to 150 are centred on 100.
  glTranslatef(-s / 2, -((source_.byteMin + source_.byteMax) / 2.0f) * k, s / 2);
  glScalef(s / w, k, s / h);
  glLineWidth(1);
  glPolygonMode(GL_FRONT_AND_BACK, view_.fill ? GL_FILL : GL_LINE);
  if (view_.axes) {
    // Textures can only be made while the context is current, so the glyphs wait until here
    // instead of being made in the constructor.
    MakeGlyphs();
    DrawAxes();
    // DrawAxes leaves wide lines and filled polygons behind; without these two calls a wire-frame
    // surface would come out filled.
    glLineWidth(1);
    glPolygonMode(GL_FRONT_AND_BACK, view_.fill ? GL_FILL : GL_LINE);
  }
  const auto vertex = [this](std::uint32_t i) {
    const Vec3& c = mesh_.colours[i];
    const Vec3& p = mesh_.positions[i];
    // The colour goes first, because glVertex takes the colour that is current at that moment.
    // Colours and positions share one index.
    glColor3f(c[0], c[1], c[2]);
    glVertex3f(p[0], p[1], p[2]);
  };
  for (const auto& line : mesh_.polylines) {
    glBegin(GL_LINE_STRIP);
    for (std::uint32_t i : line) vertex(i);
    glEnd();
  }
  if (!mesh_.quads.empty()) {
    glBegin(GL_QUADS);
    for (const auto& q : mesh_.quads)
      for (std::uint32_t i : q) vertex(i);
    glEnd();
  }
  if (!mesh_.triangles.empty()) {
    glBegin(GL_TRIANGLES);
    for (const auto& t : mesh_.triangles)
      for (std::uint32_t i : t) vertex(i);
    glEnd();
  }
  glFlush();
  return true;
}

// Renders each label character once into a texture of its own and records its measures. Textures
// and measures use the index of kAxisGlyphChars, which DrawLabel relies on to get from a glyph to
// its texture.
void SurfaceCanvas::MakeGlyphs() {
  if (glyphsMade_) return;
  glyphsMade_ = true;
  const wxFont font(wxFontInfo(wxSize(0, 48)).Family(wxFONTFAMILY_SWISS).Weight(500));
  glGenTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  for (std::size_t i = 0; i < textures_.size(); ++i) {
    const wxString c(kAxisGlyphChars[i]);
    wxBitmap bitmap(96, 96, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    wxCoord w = 0, h = 0, descent = 0;
    dc.GetTextExtent(c, &w, &h, &descent);
    // Keeps the copied area inside the 96 x 96 bitmap and at least one texel in size.
    w = std::clamp(w, 1, 96);
    h = std::clamp(h, 1, 96);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(c, 0, 0);
    // The bitmap has to be released from the device context before its pixels are read.
    dc.SelectObject(wxNullBitmap);
    // The coverage of white text on black: one byte per texel from the red channel.
    const wxImage image = bitmap.ConvertToImage();
    std::vector<unsigned char> coverage(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) coverage[static_cast<std::size_t>(y * w + x)] = image.GetRed(x, y);
    // Top is the height above the baseline, and the advance is the full width in 1/64 pixel: w =
    // 27, h = 55 and a descent of 11 give top 44 and advance 1728.
    glyphs_[i] = {static_cast<float>(w), static_cast<float>(h), 0, static_cast<float>(h - descent),
                  static_cast<float>(w * 64)};
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // The default minifying filter wants mipmaps; with only level 0 loaded, the texture would be
    // incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The rows are packed without padding; at the default alignment of 4, a width of 27 would be
    // read as 28 bytes per row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, coverage.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Draws the text glyph by glyph as textured quads from label.x on, with label.y as the baseline;
// sx and sy turn glyph pixels into ruler units. Characters without a glyph are skipped and take no
// room.
void SurfaceCanvas::DrawLabel(const AxisText& label, float sx, float sy) {
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // The luminance texture has no transparency of its own, so the colour serves as the blend
  // factor: black texels leave the background as it is, and white ones mix in the grey.
  glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  glColor3f(0.46875f, 0.46875f, 0.46875f);
  float x = label.x;
  for (char c : label.text) {
    const AxisGlyph* g = FindAxisGlyph(glyphs_, c);
    if (!g) continue;
    glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(g - glyphs_.data())]);
    // The quad starts below the baseline by the glyph's descent: height 55 and top 44 put y0 11 *
    // sy under label.y.
    const float x0 = x + g->left * sx, y0 = label.y - (g->height - g->top) * sy;
    const float x1 = x0 + g->width * sx, y1 = y0 + g->height * sy;
    glBegin(GL_QUADS);
    // Row 0 of the texture is the top of the character, so the lower corners take t = 1 and the
    // upper ones t = 0.
    glTexCoord2f(0, 1);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y1, 0);
    glEnd();
    // Back from 1/64 pixel to pixels, then drawn closer together: 1728 gives 27, and the next
    // glyph starts 21.6 * sx further on.
    x += static_cast<float>(static_cast<int>(g->advance64 / 64)) * sx * 0.8f;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  // Puts back the blending set by DrawAxes, which the smoothed lines and bands of the next ruler
  // need.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws in the plane z = 0 of the current matrix; the caller places and turns the ruler
// beforehand.
void SurfaceCanvas::DrawRuler(const AxisRuler& ruler, float sx, float sy) {
  glColor3f(0.46875f, 0.46875f, 0.46875f);
  glBegin(GL_QUADS);
  glVertex3f(0, 0, 0);
  glVertex3f(ruler.bandLength, 0, 0);
  glVertex3f(ruler.bandLength, ruler.bandHeight, 0);
  glVertex3f(0, ruler.bandHeight, 0);
  glEnd();
  glLineWidth(3);
  glColor3f(0.90625f, 0.90625f, 0.90625f);
  glBegin(GL_LINES);
  for (const AxisLine& l : ruler.lines) {
    glVertex3f(l.x0, l.y0, 0);
    glVertex3f(l.x1, l.y1, 0);
  }
  glEnd();
  for (const AxisText& label : ruler.labels) DrawLabel(label, sx, sy);
}

// Expects the matrix set up by Render, so that lengths are picture pixels across and grey levels
// upwards. Each push has its pop, which leaves that matrix unchanged for the surface drawn
// afterwards.
void SurfaceCanvas::DrawAxes() {
  const int w = source_.width, h = source_.height;
  const int u = SurfaceAxisSpacing(w, h);
  const AxisGlyph* x = FindAxisGlyph(glyphs_, 'X');
  // The label scales divide by the size of 'X', so without a usable glyph the axes are left out.
  if (!x || x->width <= 0 || x->height <= 0) return;
  // An 'X' becomes a tenth of the spacing wide and 9.8 units high: with u = 30 and a glyph 30
  // wide, a is 0.1 and the letter 3 pixels wide.
  const float a = static_cast<float>(u) * 0.1f / x->width, b = 9.8f / x->height;
  // The column ruler leans with the tilt: -10 gives 30 degrees, -44 gives 42.75 and -90 gives 60.
  const float theta = 26.25f - 0.375f * view_.tilt;
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPushMatrix();
  glTranslatef(0, 0, static_cast<float>(-h));  // the far edge of the picture
  glPushMatrix();
  glRotatef(theta, 1, 0, 0);
  DrawRuler(SurfaceEdgeRuler(w, u, 'X', glyphs_, a), a, b);
  glPopMatrix();
  glPushMatrix();
  glTranslatef(static_cast<float>(w), 0, 0);
  // Turns the ruler's length towards the viewer's side, so it runs down the right edge from the
  // far corner over h pixels.
  glRotatef(-90, 0, 1, 0);
  DrawRuler(SurfaceEdgeRuler(h, u, 'Z', glyphs_, a), a, b);
  glPopMatrix();
  glPushMatrix();
  // Stands the ruler upright, so its length follows the levels and its band points to the left,
  // away from the picture.
  glRotatef(90, 0, 0, 1);
  glRotatef(20, 1, 0, 0);
  // Along the levels the label scales swap.
  DrawRuler(SurfaceHeightRuler(u), b, a);
  glPopMatrix();
  glPopMatrix();
  // Smoothing and blending are meant for the rulers alone and must be off again before the surface
  // is drawn.
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_BLEND);
}

void SurfaceCanvas::OnPaint(wxPaintEvent&) {
  // A paint handler must create this object even if nothing gets drawn; otherwise the area stays
  // invalid on some platforms and paint events keep coming.
  wxPaintDC dc(this);
  if (Render()) SwapBuffers();
}

// Draws afresh and reads the back buffer without swapping, because its contents are undefined
// after a swap. The image is empty if Render fails.
wxImage SurfaceCanvas::RenderImage() {
  if (!Render()) return {};
  const wxSize client = GetClientSize() * GetContentScaleFactor();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(client.x) * static_cast<std::size_t>(client.y) * 3);
  // wxImage rows carry no padding, so the rows read back must have none either.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, client.x, client.y, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  wxImage image(client.x, client.y);
  // OpenGL rows run bottom-up.
  const std::size_t row = static_cast<std::size_t>(client.x) * 3;
  // With 420 rows, image row 0 is copied from row 419 of the buffer.
  for (int y = 0; y < client.y; ++y)
    std::copy_n(rgb.data() + row * static_cast<std::size_t>(client.y - 1 - y), row, image.GetData() + row * static_cast<std::size_t>(y));
  return image;
}

namespace {
// The constructor reads under these names and the setters write under them; a changed name would
// lose the remembered setting.
constexpr const char* kSurfaceKey = "3DDlg";
constexpr const char* kEnableLightValue = "EnableLight";
constexpr const char* kAxisValue = "Axis";
}  // namespace

// Builds the controls with placeholder values and leaves the real ones to ShowView at the end,
// which must not run before the controls on both pages exist. The view is derived from the source,
// so source_ has to be initialised before view_.
SurfaceDialog::SurfaceDialog(wxWindow* parent, const image::PackedDib& image, std::string pddllKey)
    : wxDialog(parent, wxID_ANY, "3D Surface Plot", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      source_(ReadSurfaceSource(image)),
      view_(DefaultSurfaceView(source_)),
      pddllKey_(std::move(pddllKey)) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  // The canvas repaints itself after mouse input, so the callback only has to bring the controls
  // up to date.
  canvas_ = new SurfaceCanvas(this, source_, view_, [this] { ShowView(); });
  left->Add(canvas_, 1, wxEXPAND | wxALL, 8);
  auto* angles = new wxFlexGridSizer(3, wxSize(6, 4));
  angles->AddGrowableCol(1);
  turn_ = new wxSlider(this, wxID_ANY, 10, -90, 90);
  tilt_ = new wxSlider(this, wxID_ANY, -44, -90, -10);
  turnText_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, FromDIP(wxSize(36, -1)));
  tiltText_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, FromDIP(wxSize(36, -1)));
  angles->Add(new wxStaticText(this, wxID_ANY, "Z:"), 0, wxALIGN_CENTER_VERTICAL);
  angles->Add(turn_, 1, wxEXPAND);
  angles->Add(turnText_, 0, wxALIGN_CENTER_VERTICAL);
  angles->Add(new wxStaticText(this, wxID_ANY, "X:"), 0, wxALIGN_CENTER_VERTICAL);
  angles->Add(tilt_, 1, wxEXPAND);
  angles->Add(tiltText_, 0, wxALIGN_CENTER_VERTICAL);
  turn_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    view_.turn = static_cast<float>(turn_->GetValue());
    Changed(false);
  });
  tilt_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    view_.tilt = static_cast<float>(tilt_->GetValue());
    Changed(false);
  });
  left->Add(angles, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* axisBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Axis");
  axes_ = new wxCheckBox(axisBox->GetStaticBox(), wxID_ANY, "Shown");
  axes_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetAxes(e.IsChecked()); });
  axisBox->Add(axes_, 0, wxALL, 2);
  left->Add(axisBox, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  top->Add(left, 1, wxEXPAND);

  // The buttons beside the surface; ">>" opens the render and light pages to their right.
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  expand_ = new wxButton(this, wxID_ANY, ">>");
  expand_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetExpanded(!Expanded()); });
  buttons->Add(expand_, 0, wxALL, 4);
  auto* reset = new wxButton(this, wxID_ANY, "Reset");
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressReset(); });
  buttons->Add(reset, 0, wxALL, 4);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALL, 4);
  top->Add(buttons, 0, wxEXPAND | wxALL, 4);

  pages_ = new wxNotebook(this, wxID_ANY);
  auto* render = new wxPanel(pages_);
  auto* renderSizer = new wxBoxSizer(wxVERTICAL);
  const wxString modes[] = {"Line", "Quads", "Triangle"};
  // The button order is the mode number: 0 lines, 1 quads, 2 triangles.
  mode_ = new wxRadioBox(render, wxID_ANY, "Mode", wxDefaultPosition, wxDefaultSize, 3, modes, 1);
  mode_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { ChooseMode(e.GetInt()); });
  renderSizer->Add(mode_, 0, wxEXPAND | wxALL, 4);
  polygon_ = new wxCheckBox(render, wxID_ANY, "Polygon");
  polygon_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
    view_.fill = e.IsChecked();
    Changed(false);
  });
  trueColour_ = new wxCheckBox(render, wxID_ANY, "True Color");
  trueColour_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetTrueColour(e.IsChecked()); });
  for (wxCheckBox* b : {polygon_, trueColour_}) renderSizer->Add(b, 0, wxALL, 4);
  auto* slice = new wxStaticBoxSizer(wxVERTICAL, render, "Slice");
  rowStep_ = new wxSlider(slice->GetStaticBox(), wxID_ANY, 10, 1, 10, wxDefaultPosition, wxDefaultSize,
                          wxSL_HORIZONTAL | wxSL_LABELS);
  columnStep_ = new wxSlider(slice->GetStaticBox(), wxID_ANY, 10, 1, 10, wxDefaultPosition, wxDefaultSize,
                             wxSL_HORIZONTAL | wxSL_LABELS);
  const char* sliceNames[2] = {"Vertical", "Horizontal"};
  for (int i = 0; i < 2; ++i) {
    wxSlider* s = i == 0 ? rowStep_ : columnStep_;
    // Either slider passes on both steps, so one handler serves the two.
    s->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetSteps(rowStep_->GetValue(), columnStep_->GetValue()); });
    slice->Add(new wxStaticText(slice->GetStaticBox(), wxID_ANY, sliceNames[i]), 0, wxLEFT | wxTOP, 4);
    slice->Add(s, 0, wxEXPAND | wxALL, 2);
  }
  renderSizer->Add(slice, 0, wxEXPAND | wxALL, 4);
  render->SetSizer(renderSizer);
  pages_->AddPage(render, "Render");

  auto* lighting = new wxPanel(pages_);
  auto* lightSizer = new wxBoxSizer(wxVERTICAL);
  light_ = new wxCheckBox(lighting, wxID_ANY, "Enable Light");
  light_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetLighting(e.IsChecked()); });
  lightSizer->Add(light_, 0, wxALL, 4);
  const char* lightNames[kSurfaceLightSliders] = {"Ambient", "Specular", "Shininess", "X", "Y", "Z"};
  const char* groupNames[2] = {"Light Parameters", "Light Position"};
  for (int group = 0; group < 2; ++group) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, lighting, groupNames[group]);
    auto* grid = new wxFlexGridSizer(3, wxSize(4, 2));
    grid->AddGrowableCol(1);
    // Group 0 takes sliders 0 to 2 and group 1 takes 3 to 5; the same numbers go to the light
    // functions, so the order of the names matters.
    for (int i = 3 * group; i < 3 * group + 3; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // The lower bound of 1 keeps the slider's range from being empty.
      lightSliders_[at] = new wxSlider(box->GetStaticBox(), wxID_ANY, 0, 0, std::max(1, SurfaceLightSliderMax(source_, i)),
                                       wxDefaultPosition, FromDIP(wxSize(140, -1)));
      lightTexts_[at] = new wxStaticText(box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, FromDIP(wxSize(36, -1)));
      lightSliders_[at]->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent& e) { MoveLightSlider(i, e.GetInt()); });
      grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, lightNames[i]), 0, wxALIGN_CENTER_VERTICAL);
      grid->Add(lightSliders_[at], 1, wxEXPAND);
      grid->Add(lightTexts_[at], 0, wxALIGN_CENTER_VERTICAL);
    }
    box->Add(grid, 0, wxEXPAND);
    lightSizer->Add(box, 0, wxEXPAND | wxALL, 4);
  }
  lighting->SetSizer(lightSizer);
  pages_->AddPage(lighting, "Light");
  top->Add(pages_, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  // The dialog opens collapsed: the pages take no room until ">>" is pressed.
  pages_->Hide();
  Layout();
  Fit();
  view_.axes = FilterSettingsStore(pddllKey_).Read(kSurfaceKey, kAxisValue, 0) != 0;
  // Light remembered from the last plot (missing counts as off).
  if (FilterSettingsStore(pddllKey_).Read(kSurfaceKey, kEnableLightValue, 0) != 0) {
    // The fields are set directly because SetLighting would write the setting back. The canvas
    // built its mesh before this point, hence the Rebuild; the axes are not part of the mesh and
    // need none.
    view_.lighting = true;
    view_.trueColour = true;
    canvas_->Rebuild();
  }
  ShowView();
}

// Pass true when the change affects the mesh, false when Render reads the setting itself. Rebuild
// already asks for a repaint.
void SurfaceDialog::Changed(bool rebuild) {
  if (rebuild) canvas_->Rebuild();
  else canvas_->Refresh(false);
  ShowView();
}

// Copies the view into the controls. Setting these values from code sends no wxWidgets events, so
// the handlers are not called again.
void SurfaceDialog::ShowView() {
  turn_->SetValue(static_cast<int>(view_.turn));
  tilt_->SetValue(static_cast<int>(view_.tilt));
  turnText_->SetLabel(wxString::Format("%d", static_cast<int>(view_.turn)));
  tiltText_->SetLabel(wxString::Format("%d", static_cast<int>(view_.tilt)));
  mode_->SetSelection(std::clamp(view_.mode, 0, 2));
  // In line mode the tick is left alone, since fill is off there and ChooseMode later reads the
  // tick to restore it.
  if (view_.mode != 0) polygon_->SetValue(view_.fill);
  polygon_->Enable(view_.mode != 0);
  trueColour_->SetValue(view_.trueColour);
  light_->SetValue(view_.lighting);
  axes_->SetValue(view_.axes);
  // Light shades the pixel colours: there is none to shade in false colour.
  light_->Enable(view_.trueColour);
  rowStep_->SetValue(view_.rowStep);
  columnStep_->SetValue(view_.columnStep);
  for (int i = 0; i < kSurfaceLightSliders; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int position = SurfaceLightPosition(view_, source_, i);
    lightSliders_[at]->SetValue(position);
    lightSliders_[at]->Enable(view_.lighting);
    // The first three show the fraction of their maximum, so position 50 of 200 reads 0.25; the
    // light's coordinates are shown as they are.
    lightTexts_[at]->SetLabel(i < 3 ? wxString::Format("%.2f", static_cast<double>(position) / SurfaceLightSliderMax(source_, i))
                                    : wxString::Format("%d", position));
  }
}

// Ignores an unknown slider and any move while the light is off. The light is worked into the
// mesh, so each move rebuilds it.
void SurfaceDialog::MoveLightSlider(int slider, int position) {
  if (slider < 0 || slider >= kSurfaceLightSliders || !view_.lighting) return;
  SetSurfaceLight(view_, source_, slider, position);
  Changed(true);
}

wxString SurfaceDialog::LightText(int slider) const {
  return slider >= 0 && slider < kSurfaceLightSliders ? lightTexts_[static_cast<std::size_t>(slider)]->GetLabel() : wxString();
}

// ShowView enables or disables the light sliders together, so the first one speaks for the rest.
bool SurfaceDialog::LightSlidersEnabled() const { return lightSliders_[0]->IsEnabled(); }

void SurfaceDialog::ChooseMode(int mode) {
  view_.mode = std::clamp(mode, 0, 2);
  // Lines are never filled; quads and triangles follow "Polygon", which keeps its tick.
  view_.fill = view_.mode != 0 && polygon_->GetValue();
  Changed(true);
}

void SurfaceDialog::SetSteps(int rows, int columns) {
  // The same limits as the sliders, for values that do not come from them.
  view_.rowStep = std::clamp(rows, 1, 10);
  view_.columnStep = std::clamp(columns, 1, 10);
  Changed(true);
}

void SurfaceDialog::SetTrueColour(bool on) {
  view_.trueColour = on;
  // Only the light's own switch is remembered.
  if (!on) view_.lighting = false;
  Changed(true);
}

void SurfaceDialog::SetLighting(bool on) {
  view_.lighting = on;
  // Light needs true colour, so it is switched on as well; switching the light off leaves it on.
  if (on) view_.trueColour = true;
  FilterSettingsStore(pddllKey_).Write(kSurfaceKey, kEnableLightValue, on ? 1 : 0);
  Changed(true);
}

void SurfaceDialog::SetExpanded(bool on) {
  pages_->Show(on);
  expand_->SetLabel(on ? "<<" : ">>");
  // The sizer gives hidden pages no room, so the dialog is laid out anew and then fitted to its
  // contents.
  Layout();
  Fit();
}

bool SurfaceDialog::Expanded() const { return pages_->IsShown(); }

// Page 0 is Render and 1 is Light; other numbers go to the nearer of the two.
void SurfaceDialog::ChoosePage(int page) { pages_->SetSelection(static_cast<std::size_t>(std::clamp(page, 0, 1))); }

int SurfaceDialog::Page() const { return pages_->GetSelection(); }

void SurfaceDialog::SetAxes(bool on) {
  view_.axes = on;
  FilterSettingsStore(pddllKey_).Write(kSurfaceKey, kAxisValue, on ? 1 : 0);
  // The rulers are drawn apart from the mesh, so a repaint is enough.
  Changed(false);
}

// Replaces the whole view, axes and light included, but writes nothing to the store: the next
// dialog starts from the remembered switches again.
void SurfaceDialog::PressReset() {
  view_ = DefaultSurfaceView(source_);
  Changed(true);
}

// Returns the text last set by ShowView, with the angle cut to whole degrees.
wxString SurfaceDialog::AngleText(bool tilt) const { return (tilt ? tiltText_ : turnText_)->GetLabel(); }
bool SurfaceDialog::LightEnabled() const { return light_->IsEnabled(); }
bool SurfaceDialog::PolygonEnabled() const { return polygon_->IsEnabled(); }

}  // namespace lumavist::processing
