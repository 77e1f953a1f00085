// The X clipboard is one per display, and every window test shares one display: a test that
// copies and then reads back would see another test's copy in between (or the toolkit would
// complain of a notification for a clipboard it no longer owns). Tests that use the clipboard
// take turns through a file lock on the display's name.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace testsupport {

// Takes the clipboard for the rest of this process: the lock goes only when the process
// ends, so the toolkit's own clean-up of the clipboard at exit cannot meet the next test's
// copy. Calling it again in the same process does nothing. Close-on-exec, so a helper
// program started by the test takes no part in the lock.
inline void HoldClipboardForThisProcess() {
  static const int fd = [] {
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none";
    for (char& c : display)
      if (c == '/' || c == ':' || c == '.') c = '_';
    const std::string path = "/tmp/suite-clipboard" + display + ".lock";
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (handle >= 0)
      while (::flock(handle, LOCK_EX) != 0 && errno == EINTR) {
      }
    return handle;
  }();
  (void)fd;
}

}  // namespace testsupport
