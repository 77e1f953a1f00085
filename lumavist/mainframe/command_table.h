// The commands a handler claims: what each does and its enable rule. One rule holds for
// every menu item and tool button: it is enabled only while some handler in the active
// chain (the active document window, then the main frame) claims it; items nobody
// claims are disabled.
#pragma once

#include <functional>
#include <map>

#include "mainframe/command_rules.h"

namespace lumavist::mainframe {

class CommandTable {
 public:
  using Run = std::function<void(int id)>;
  using Update = std::function<CommandState(int id)>;  // empty: always enabled
  struct Entry {
    Run run;
    Update update;
  };

  // Claims the wx ids first..last.
  void Add(int first, int last, Run run, Update update = {});
  void Add(int id, Run run, Update update = {}) { Add(id, id, std::move(run), std::move(update)); }
  const Entry* Find(int id) const;
  bool Claims(int id) const { return Find(id) != nullptr; }
  // The state of a claimed id (enabled without an update rule); disabled when unclaimed.
  CommandState State(int id) const;

 private:
  std::map<int, std::pair<int, Entry>> ranges_;  // first -> (last, entry)
};

}  // namespace lumavist::mainframe
