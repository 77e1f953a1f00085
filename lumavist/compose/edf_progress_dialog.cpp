/*
 * Runs one engine job behind a modal or modeless progress window. Start posts the job when the
 * dialog initialises; the engine then calls EngineCallback on its worker, which either allocates
 * the result block or queues an event for OnEngineEvent on the user-interface thread. Progress,
 * result and failure are handled there, and every ending passes through End, which waits for the
 * engine before the outcome callbacks run. Only the block and its size are shared between the
 * threads, under blockMutex_.
 */
#include "compose/edf_progress_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "ui/ui_text.h"

namespace lumavist::compose {

CEDFProgessDlg::CEDFProgessDlg(wxWindow* parent, EdfEngine& engine, EdfRun run, EdfRunOutcome outcome)
    : wxDialog(parent, wxID_ANY, "EDF (Extended Depth of Focus)"),
      engine_(engine),
      run_(std::move(run)),
      outcome_(std::move(outcome)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Progress:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  gauge_ = new wxGauge(this, kIdProgress, 100, wxDefaultPosition, FromDIP(wxSize(300, -1)));
  sizer->Add(gauge_, 0, wxEXPAND | wxALL, 10);
  sizer->Add(new wxButton(this, kIdCancel, ui::UiText("ids_cancel")),
             0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(sizer);
  // The Escape key acts as the Cancel button and so takes the same path through End.
  SetEscapeId(kIdCancel);

  // The images run's output: the first image's header, a 24-bit pixel area of its size.
  if (run_.source != EdfSource::Files && !run_.images.empty()) {
    image::BitmapInfoHeader header;
    // Copying the whole header first carries over fields not set below, such as the resolution;
    // the layout fields are then set for uncompressed 24-bit pixels without a palette.
    std::memcpy(&header, run_.images.front().header.data(), sizeof header);
    header.biSize = image::kInfoHeaderSize;
    header.biWidth = run_.images.front().width;
    header.biHeight = run_.images.front().height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = 0;
    header.biClrUsed = header.biClrImportant = 0;
    output_ = image::NewPackedDib(header);
  }

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, kIdCancel);
  // The event is not skipped, so the default close handling does not run and End alone closes the
  // dialog.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
  Bind(wxEVT_THREAD, &CEDFProgessDlg::OnEngineEvent, this, kMsgEngineEvent);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
    e.Skip();
    Start();
  });
}

CEDFProgessDlg::~CEDFProgessDlg() {
  // The worker may still be using this object, output_ or block_, so it has to stop before any of
  // them is released.
  if (posted_ && !ended_) engine_.CancelAndWait();
  std::free(block_);
}

int CEDFProgessDlg::Position() const { return gauge_->GetValue(); }

void CEDFProgessDlg::Start() {
  // The init event can come again if the dialog is shown again; the job is posted only once.
  if (started_) return;
  started_ = true;
  gauge_->SetValue(0);
  const auto callback = [this](void* first, std::uint32_t w, std::uint32_t h, std::uint64_t, std::int32_t code) {
    return EngineCallback(first, w, h, code);
  };
  if (run_.source == EdfSource::Files) {
    EdfFilesJob job;
    job.paths = run_.paths;
    job.open = run_.open;
    job.mode = run_.mode;
    job.params = run_.params;
    job.callback = callback;
    // Events the worker queues before this returns are handled only after Start, on this same
    // thread, so they already see posted_ set.
    posted_ = engine_.PostFiles(std::move(job));
    if (!posted_) Refused();
    return;
  }
  // Without an output there is nothing to fuse into: the dialog waits for Cancel.
  if (!output_) return;
  EdfImagesJob job;
  for (const edf::OfferedImage& image : run_.images) job.pixels.push_back(image.pixels);
  job.width = run_.images.front().width;
  job.height = run_.images.front().height;
  job.mode = run_.mode;
  job.params = run_.params;
  // The engine gets the pixel area of output_ itself, which therefore has to stay alive until the
  // job ends or has been waited for.
  job.output = output_.Pixels();
  job.callback = callback;
  posted_ = engine_.PostImages(std::move(job));
  if (!posted_) Refused();
}

// Start calls this from inside the init event, so the closing is deferred to a later event rather
// than done while the dialog is still being set up.
void CEDFProgessDlg::Refused() {
  // An engine that is not running takes no job: the dialog must not wait for one.
  CallAfter([this] {
    End(wxID_CANCEL);
    if (outcome_.failure) outcome_.failure(edf_code::kBadImage, wxString());
  });
}

// On the engine's worker: only allocates or queues.
void* CEDFProgessDlg::EngineCallback(void* first, std::uint32_t width, std::uint32_t height, std::int32_t code) {
  if (code == edf_code::kResultBlock) {
    // Rows are padded to 4 bytes: a width of 101 needs 303 bytes and takes 304, so 10 rows add
    // 3040 bytes to the header.
    const std::size_t bytes = image::kInfoHeaderSize + edf::RowBytes(static_cast<int>(width)) * height;
    void* block = std::calloc(1, bytes);
    std::lock_guard lock(blockMutex_);
    // A repeated request replaces the earlier block, so at most one is owned here at a time.
    std::free(block_);
    block_ = block;
    blockSize_ = block ? bytes : 0;
    return block;
  }
  auto* event = new wxThreadEvent(wxEVT_THREAD, kMsgEngineEvent);
  event->SetInt(code);
  event->SetExtraLong(static_cast<long>(reinterpret_cast<std::uintptr_t>(first)));
  // wxQueueEvent may be called from a worker thread and takes ownership of the event.
  wxQueueEvent(this, event);
  return nullptr;
}

void CEDFProgessDlg::OnEngineEvent(wxThreadEvent& event) {
  // Events queued before the engine stopped can still arrive after the end; they must not report a
  // second outcome.
  if (ended_) return;
  const std::int32_t code = event.GetInt();
  const auto first = static_cast<std::uintptr_t>(event.GetExtraLong());
  if (code == edf_code::kImageTaken) return;
  if (code < 0) {
    wxString path;
    // For these two codes the first value is a file index, checked against the list before use.
    if ((code == edf_code::kCannotOpen || code == edf_code::kSizeDiffers) && run_.source == EdfSource::Files &&
        first < run_.paths.size())
      path = wxString::FromUTF8(run_.paths[first].string());
    // The engine's reason for a registration it cannot offer (its module is missing).
    if (code == edf_code::kNotBuilt && first != 0) path = wxString::FromUTF8(reinterpret_cast<const char*>(first));
    End(wxID_CANCEL);
    if (outcome_.failure) outcome_.failure(code, path);
    return;
  }
  // Code 0 with a pointer is the result, not progress.
  gauge_->SetValue(first == 0 ? std::min(code, 100) : 100);
  if (first == 0) return;
  image::PackedDib result;
  if (run_.source == EdfSource::Files) {
    std::lock_guard lock(blockMutex_);
    if (reinterpret_cast<void*>(first) == block_) {
      result = image::PackedDib::Adopt(block_, blockSize_);
      // The result owns the block now; clearing the pointer keeps the destructor from freeing it
      // as well.
      block_ = nullptr;
    }
  } else {
    result = std::move(output_);
  }
  // The dialog ends before the result is handed on, so the caller's function starts with the
  // engine already stopped.
  End(wxID_OK);
  if (result && outcome_.result) outcome_.result(std::move(result), run_.resolution);
}

void CEDFProgessDlg::Cancel() { End(wxID_CANCEL); }

void CEDFProgessDlg::End(int result) {
  if (ended_) return;
  {
    wxBusyCursor wait;
    // A job that was never posted, or was refused, leaves nothing to wait for.
    if (posted_) engine_.CancelAndWait();
  }
  ended_ = true;
  // EndModal is valid only while a modal loop runs; a dialog shown modelessly is just hidden, and
  // destroying it is left to its owner.
  if (IsModal()) EndModal(result);
  else Hide();
}

}  // namespace lumavist::compose
