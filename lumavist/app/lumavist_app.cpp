// The application object: runs the start-up sequence, routes private messages into the
// event loop, lets a key or click close the splash, and closes the main window on a
// termination signal (a session ending) so the program ends as if the user closed it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <wx/app.h>

#include "app/modal_boxes.h"
#include "platform/heap_tuning.h"
#include "platform/message_sink.h"
#include "closing/app_exit.h"
#include "image/private_temp.h"
#include "context/app_context.h"
#include "shell_message.h"
#include "single_instance.h"
#include "splash_window.h"
#include "startup_environment.h"
#include "app/startup_sequence.h"
#include "app/toolkit_gl_probe.h"
#include "core/ostrel_log.h"

namespace lumavist::app {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in a terminal): the handler only
// writes to a pipe; a thread of its own hands the request to the user-interface thread.
class TerminationSignals {
 public:
  ~TerminationSignals() { Stop(); }
  void Start(std::function<void()> onSignal) {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    onSignal_ = std::move(onSignal);
    thread_ = std::thread([this] {
      for (;;) {
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        char buffer[16];
        while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // A request that cannot be queued is lost (the next signal tries again); leaving
        // this thread, it would end the program without its closing steps.
        try {
          onSignal_();
        } catch (...) {
        }
      }
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  }
  void Stop() {
    if (!thread_.joinable()) return;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stop_[1], &byte, 1);
    thread_.join();
    for (int* fd : {&g_signalPipe[0], &g_signalPipe[1], &stop_[0], &stop_[1]}) {
      close(*fd);
      *fd = -1;
    }
  }

 private:
  int stop_[2] = {-1, -1};
  std::function<void()> onSignal_;
  std::thread thread_;
};

class LumavistApp : public wxApp {
 public:
  // Made first thing in main, before any thread: live pictures are scaled and drawn through
  // large buffers on every frame, which the heap keeps instead of mapping them anew.
  LumavistApp() {
    platform::KeepLargeBlocksInHeap();
    // A write past the user's file-size limit fails with EFBIG and is reported as a full disk
    // is; the signal's default action would end the program with the user's work unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    glProbe_.SkipAtStart();
  }

  bool OnInit() override {
    glProbe_.RestoreEnvironment();
    // Files named on the command line are the program's own arguments: the class
    // library's command-line parser is not used.
    shell::ShellMessageRouter::Attach(this);
    modalBoxes_ = std::make_unique<ModalBoxes>();
    termination_.Start([this] { CallAfter([this] { CloseOnTermination(); }); });
    context_ = std::make_unique<AppContext>();
    // What instances that ended without their exit left behind, and exports of long ago.
    image::TidyTemporaryFolders();
    environment_ = std::make_unique<WxStartupEnvironment>(argc, argv, *context_);
    return shell::RunStartupSequence(*environment_, *context_);
  }

  int FilterEvent(wxEvent& event) override {
    if (shell::CSplashWnd::FilterInput(event)) return Event_Processed;
    return Event_Skip;
  }

  int OnExit() override {
    termination_.Stop();
    if (environment_) environment_->Shutdown();
    if (auto* splash = shell::CSplashWnd::Current()) splash->DestroySplash();
    if (context_) {
      // Only this instance's own temporary folder goes: other instances of the user keep
      // theirs, and handed-out exports stay for the programs showing them.
      closing::AppExitSteps steps(*context_, image::MadePrivateTempFolder().value_or(std::filesystem::path()));
      closing::RunAppExit(*context_, steps);
    }
    core::ostrel_log_close();
    modalBoxes_.reset();
    shell::ShellMessageRouter::Detach();
    shell::DiagnosticLine(1, "exit");
    return wxApp::OnExit();
  }

 private:
  // Boxes open when the session ends are cancelled first (and work queued behind them opens
  // none); the main window closes once no box's loop runs any more, since a box's caller may
  // use the window when its box returns. The close's own questions show as usual.
  void CloseOnTermination() {
    if (modalBoxes_->AnyOpen()) {
      modalBoxes_->CancelAllThen([this] { CloseOnTermination(); });
      return;
    }
    modalBoxes_->Reopen();
    if (wxWindow* top = wxTheApp->GetTopWindow()) {
      top->Close();
    } else {
      wxTheApp->ExitMainLoop();
    }
  }

  ToolkitGlProbe glProbe_;
  std::unique_ptr<ModalBoxes> modalBoxes_;
  TerminationSignals termination_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<WxStartupEnvironment> environment_;
};

}  // namespace lumavist::app

wxIMPLEMENT_APP(lumavist::app::LumavistApp);
