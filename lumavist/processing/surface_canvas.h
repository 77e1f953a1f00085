// The OpenGL view of the 3D surface: the mesh of the surface view drawn in a large viewport
// centred on the control (so the surface's size is the view's scale), turned, tilted and
// panned by the view.
#pragma once

#include <functional>
#include <memory>

#include <wx/glcanvas.h>
#include <wx/image.h>

#include "processing/surface_axes.h"
#include "processing/surface_mesh.h"

namespace lumavist::processing {

class SurfaceCanvas : public wxGLCanvas {
 public:
  // `changed` runs after a drag or the wheel changed the view.
  SurfaceCanvas(wxWindow* parent, const SurfaceSource& source, SurfaceView& view, std::function<void()> changed);
  ~SurfaceCanvas() override;
  // The mesh again from the view (steps, mode, colours, light).
  void Rebuild();
  const SurfaceMesh& Mesh() const { return mesh_; }
  // The surface drawn off the paint cycle and read back; empty without a context.
  wxImage RenderImage();
  // The mouse as the handlers run it, in client coordinates.
  void LeftDown(int x, int y);
  void RightDown(int x, int y);
  void MoveTo(int x, int y);
  void ButtonsUp();

 private:
  bool Render();
  void OnPaint(wxPaintEvent&);
  // The label glyphs as textures of the current context, made once.
  void MakeGlyphs();
  void DrawAxes();
  void DrawRuler(const AxisRuler& ruler, float sx, float sy);
  void DrawLabel(const AxisText& label, float sx, float sy);

  const SurfaceSource& source_;
  SurfaceView& view_;
  std::function<void()> changed_;
  std::unique_ptr<wxGLContext> context_;
  SurfaceMesh mesh_;
  bool rotating_ = false, panning_ = false;
  wxPoint last_;
  AxisGlyphTable glyphs_{};
  std::array<unsigned, 13> textures_{};
  bool glyphsMade_ = false;
};

}  // namespace lumavist::processing
