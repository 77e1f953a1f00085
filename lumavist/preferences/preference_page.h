// What the preferences sheet asks of each of its pages.
#pragma once

namespace lumavist::preferences {

class PreferencePage {
 public:
  // Leaving the page: false keeps it shown (a message has been given).
  virtual bool LeavePage() { return true; }
  // Apply or OK reached a page that has been shown: false keeps the sheet open on it.
  virtual bool ApplyPage() = 0;
  // Something changed since the last Apply (enables the sheet's Apply button).
  virtual bool IsModified() const { return false; }

 protected:
  ~PreferencePage() = default;
};

}  // namespace lumavist::preferences
