#include "frames/ser_frame.h"

#include <cerrno>
#include <cstring>

#include <wx/filename.h>
#include <wx/sizer.h>

#include "context/app_context.h"
#include "frames/ser_stepping.h"
#include "shell_message.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"

namespace lumavist::frames {

// Message 1930 to the main frame: the current frame index and the frame count.
inline constexpr UINT kMsgSerPosition = 1930;

class CSerFrame::Target {
 public:
  explicit Target(CSerFrame* frame) : target(frame) {}
  shell::WindowMessageTarget target;
};

CSerFrame::CSerFrame(wxAuiMDIParentFrame* parent, AppContext& context)
    : CChildFrame(parent, FrameKind::Ser, wxString()), context_(context) {
  target_ = std::make_unique<Target>(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer);
  // Hidden until a file is open: its range is the file's frames.
  seekBar_ = new wxSlider(this, wxID_ANY, 1, 1, 2, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  seekBar_->Hide();
  seekBar_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    ShowFrame(SerModeForSeekPosition(seekBar_->GetValue()));
  });
  Bind(shell::EVT_SHELL_MESSAGE, [this](shell::ShellMessageEvent& event) {
    if (event.Message() != shell::kMsgOpenFile) {
      event.Skip();
      return;
    }
    // The path is the message's: taken here and freed when done.
    if (auto path = event.TakePayload<shell::ValuePayload<wxString>>(); path && !path->value.empty())
      OpenFile(path->value);
  });
  BindCommands();
}

CSerFrame::~CSerFrame() { target_.reset(); }

void CSerFrame::BindCommands() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { StepNext(); }, kCmdNextFrame);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { StepPrevious(); }, kCmdPreviousFrame);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanStepNext(FrameIndex(), FrameCount())); },
       kCmdNextFrame);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanStepPrevious(FrameIndex(), FrameCount())); },
       kCmdPreviousFrame);
}

bool CSerFrame::OpenFile(const wxString& path) {
  if (page_) return false;  // one sequence per window
  SetTitle(wxFileName(path).GetFullName());
  const int opened = image::SerOpen(std::filesystem::path(path.utf8_string()), ser_);
  if (opened != 0) {
    const int error = errno;
    const char* key = opened == -2 ? "ids_errorfile" : opened == -3 ? "ids_unsupportformat" : "ids_erropenfile";
    wxString text = ui::UiText(key);
    // A file that exists but cannot be opened says why (no permission, in use elsewhere).
    if (opened == -1 && error != 0) text += "\n" + wxString::FromUTF8(std::strerror(error)) + "\n" + path;
    ui::ShowMessageBox(GetMDIParentFrame(), text, wxOK | wxICON_EXCLAMATION, context_.names.application);
    // The window goes once the box is done; its title stays until then.
    CallAfter([this] { Close(); });
    return false;
  }
  if (!ser_.CountMatches()) {
    // A recording cut off (a full disk, a killed program): its whole frames are shown.
    ui::ShowMessageBox(GetMDIParentFrame(),
                       ui::FormatChecked(ui::UiText("ids_serwholeframes"),
                                         "The file holds %d whole frames, not the number its header gives. "
                                         "The whole frames are shown.",
                                         ser_.header.frameCount),
                       wxOK | wxICON_INFORMATION, context_.names.application);
  }
  // A first frame that cannot be read leaves the view without a picture; the window
  // stays and the seek bar still offers the other frames.
  image::PackedDib first = image::SerReadFrame(ser_, image::kSerFirst, image::BoundDeBayer(context_.startup.camera));
  page_ = new view::ImagePage(this, context_, std::move(first), path, view::ViewKind::Ser);
  page_->View()->serFrameCount = [this] { return ser_.IsOpen() ? ser_.header.frameCount : -1; };
  page_->View()->serDelete = [this] { return DeleteCurrentFrame(); };
  GetSizer()->Insert(0, page_, 1, wxEXPAND);
  GetSizer()->Add(seekBar_, 0, wxEXPAND);
  SetSeekRange(FrameCount());
  seekBar_->SetValue(1);
  view::FitNewImagePage(*page_, GetMDIParentFrame(), context_);
  SetView(page_);
  page_->View()->SetFocus();
  AfterStep();
  return true;
}

bool CSerFrame::ShowFrame(std::int32_t mode) {
  if (!page_ || !ser_.IsOpen()) return false;
  // The frame shown is refilled with the next one; a failed read leaves it as it was.
  image::PackedDib frame = image::SerReadFrame(ser_, mode, image::BoundDeBayer(context_.startup.camera),
                                               page_->View()->RecyclableImage());
  if (!frame) return false;
  page_->View()->ReplaceImage(std::move(frame));
  if (seekBar_->GetValue() != ser_.index + 1) seekBar_->SetValue(ser_.index + 1);
  AfterStep();
  return true;
}

bool CSerFrame::DeleteCurrentFrame() {
  if (!page_ || !ser_.IsOpen() || ser_.header.frameCount < 2) return false;
  if (ui::ShowMessageBox(GetMDIParentFrame(), ui::UiText("ids_pddeletesure"), wxYES_NO | wxICON_QUESTION,
                         context_.names.application) != wxYES)
    return false;
  if (!image::SerRemoveFrames(ser_)) return false;
  SetSeekRange(FrameCount());
  // The index now stands before the removed frame: Next Frame shows the one that followed it.
  ShowFrame(image::kSerNext);
  return true;
}

void CSerFrame::SetSeekRange(std::int32_t count) {
  if (!seekBar_) return;
  // A slider needs a range of at least one position.
  seekBar_->SetRange(1, std::max(count, 1));
  seekBar_->Show();
  Layout();
}

void CSerFrame::AfterStep() {
  shell::QueueOwnedMessage(GetMDIParentFrame(), kMsgSerPosition, static_cast<WPARAM>(ser_.index), nullptr,
                           static_cast<LPARAM>(FrameCount()));
}

}  // namespace lumavist::frames
