#include "processing/surface_canvas.h"

#include <algorithm>

#include <GL/gl.h>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/button.h>

#include "processing/graph_dialogs.h"

namespace lumavist::processing {
namespace {

constexpr int kViewport = 8192;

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
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { rotating_ = panning_ = false; });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    view_.Wheel(e.GetWheelRotation(), GetClientSize().x);
    Refresh(false);
    if (changed_) changed_();
  });
  Rebuild();
}

SurfaceCanvas::~SurfaceCanvas() {
  if (HasCapture()) ReleaseMouse();
}

void SurfaceCanvas::Rebuild() {
  mesh_ = BuildSurfaceMesh(source_, view_);
  Refresh(false);
}

void SurfaceCanvas::LeftDown(int x, int y) {
  rotating_ = true;
  last_ = {x, y};
  if (!HasCapture()) CaptureMouse();
}

void SurfaceCanvas::RightDown(int x, int y) {
  panning_ = true;
  last_ = {x, y};
  if (!HasCapture()) CaptureMouse();
}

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

void SurfaceCanvas::ButtonsUp() {
  rotating_ = panning_ = false;
  if (HasCapture()) ReleaseMouse();
}

bool SurfaceCanvas::Render() {
  if (!context_ || !IsShownOnScreen() || !SetCurrent(*context_)) return false;
  const wxSize client = GetClientSize() * GetContentScaleFactor();
  const float w = static_cast<float>(std::max(source_.width, 1)), h = static_cast<float>(std::max(source_.height, 1));
  const int viewportHeight = static_cast<int>(kViewport * h / w);
  glViewport(-(kViewport - client.x) / 2, -(viewportHeight - client.y) / 2, kViewport, viewportHeight);
  glClearColor(view_.background, view_.background, view_.background, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  const float s = view_.scale;
  // A picture of one grey level has no height range: it lies flat.
  const float range = static_cast<float>(std::max(source_.byteMax - source_.byteMin, 1));
  const float k = s / (range * view_.heightDivisor);
  glTranslatef(view_.panX * 0.5f * s / w, -view_.panY * 0.5f * s / h, 0);
  glRotatef(view_.turn, 0, 1, 0);
  glRotatef(view_.tilt, 1, 0, 0);
  glTranslatef(-s / 2, -((source_.byteMin + source_.byteMax) / 2.0f) * k, s / 2);
  glScalef(s / w, k, s / h);
  glLineWidth(1);
  glPolygonMode(GL_FRONT_AND_BACK, view_.fill ? GL_FILL : GL_LINE);
  const auto vertex = [this](std::uint32_t i) {
    const Vec3& c = mesh_.colours[i];
    const Vec3& p = mesh_.positions[i];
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

void SurfaceCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (Render()) SwapBuffers();
}

wxImage SurfaceCanvas::RenderImage() {
  if (!Render()) return {};
  const wxSize client = GetClientSize() * GetContentScaleFactor();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(client.x) * static_cast<std::size_t>(client.y) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, client.x, client.y, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  wxImage image(client.x, client.y);
  // OpenGL rows run bottom-up.
  const std::size_t row = static_cast<std::size_t>(client.x) * 3;
  for (int y = 0; y < client.y; ++y)
    std::copy_n(rgb.data() + row * static_cast<std::size_t>(client.y - 1 - y), row, image.GetData() + row * static_cast<std::size_t>(y));
  return image;
}

SurfaceDialog::SurfaceDialog(wxWindow* parent, const image::PackedDib& image)
    : wxDialog(parent, wxID_ANY, "3D Surface Plot", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      source_(ReadSurfaceSource(image)),
      view_(DefaultSurfaceView(source_)) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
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
  top->Add(left, 1, wxEXPAND);

  auto* side = new wxBoxSizer(wxVERTICAL);
  const wxString modes[] = {"Line", "Quads", "Triangle"};
  mode_ = new wxRadioBox(this, wxID_ANY, "Mode", wxDefaultPosition, wxDefaultSize, 3, modes, 1);
  mode_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { ChooseMode(e.GetInt()); });
  side->Add(mode_, 0, wxEXPAND | wxALL, 4);
  polygon_ = new wxCheckBox(this, wxID_ANY, "Polygon");
  polygon_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
    view_.fill = e.IsChecked();
    Changed(false);
  });
  trueColour_ = new wxCheckBox(this, wxID_ANY, "True Color");
  trueColour_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetTrueColour(e.IsChecked()); });
  light_ = new wxCheckBox(this, wxID_ANY, "Enable Light");
  light_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetLighting(e.IsChecked()); });
  for (wxCheckBox* b : {polygon_, trueColour_, light_}) side->Add(b, 0, wxALL, 4);
  side->Add(new wxStaticText(this, wxID_ANY, "Slice: vertical, horizontal"), 0, wxLEFT | wxTOP, 4);
  rowStep_ = new wxSlider(this, wxID_ANY, 10, 1, 10, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL | wxSL_LABELS);
  columnStep_ = new wxSlider(this, wxID_ANY, 10, 1, 10, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL | wxSL_LABELS);
  for (wxSlider* s : {rowStep_, columnStep_}) {
    s->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetSteps(rowStep_->GetValue(), columnStep_->GetValue()); });
    side->Add(s, 0, wxEXPAND | wxALL, 4);
  }
  auto* reset = new wxButton(this, wxID_ANY, "Reset");
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressReset(); });
  side->Add(reset, 0, wxALL, 4);
  side->AddStretchSpacer();
  side->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALL, 4);
  top->Add(side, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  ShowView();
}

void SurfaceDialog::Changed(bool rebuild) {
  if (rebuild) canvas_->Rebuild();
  else canvas_->Refresh(false);
  ShowView();
}

void SurfaceDialog::ShowView() {
  turn_->SetValue(static_cast<int>(view_.turn));
  tilt_->SetValue(static_cast<int>(view_.tilt));
  turnText_->SetLabel(wxString::Format("%d", static_cast<int>(view_.turn)));
  tiltText_->SetLabel(wxString::Format("%d", static_cast<int>(view_.tilt)));
  mode_->SetSelection(std::clamp(view_.mode, 0, 2));
  if (view_.mode != 0) polygon_->SetValue(view_.fill);
  polygon_->Enable(view_.mode != 0);
  trueColour_->SetValue(view_.trueColour);
  light_->SetValue(view_.lighting);
  // Light shades the pixel colours: there is none to shade in false colour.
  light_->Enable(view_.trueColour);
  rowStep_->SetValue(view_.rowStep);
  columnStep_->SetValue(view_.columnStep);
}

void SurfaceDialog::ChooseMode(int mode) {
  view_.mode = std::clamp(mode, 0, 2);
  // Lines are never filled; quads and triangles follow "Polygon", which keeps its tick.
  view_.fill = view_.mode != 0 && polygon_->GetValue();
  Changed(true);
}

void SurfaceDialog::SetSteps(int rows, int columns) {
  view_.rowStep = std::clamp(rows, 1, 10);
  view_.columnStep = std::clamp(columns, 1, 10);
  Changed(true);
}

void SurfaceDialog::SetTrueColour(bool on) {
  view_.trueColour = on;
  if (!on) view_.lighting = false;
  Changed(true);
}

void SurfaceDialog::SetLighting(bool on) {
  view_.lighting = on;
  if (on) view_.trueColour = true;
  Changed(true);
}

void SurfaceDialog::PressReset() {
  view_ = DefaultSurfaceView(source_);
  Changed(true);
}

wxString SurfaceDialog::AngleText(bool tilt) const { return (tilt ? tiltText_ : turnText_)->GetLabel(); }
bool SurfaceDialog::LightEnabled() const { return light_->IsEnabled(); }
bool SurfaceDialog::PolygonEnabled() const { return polygon_->IsEnabled(); }

}  // namespace lumavist::processing
