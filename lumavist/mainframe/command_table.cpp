/*
 * Keeps command ranges sorted by first id, so that lookup and state need one map search.
 */
#include "mainframe/command_table.h"

namespace lumavist::mainframe {

void CommandTable::Add(int first, int last, Run run, Update update) {
  ranges_[first] = {last, Entry{std::move(run), std::move(update)}};
}

const CommandTable::Entry* CommandTable::Find(int id) const {
  // The nearest range starting at or below the id decides, so ranges must not overlap: with 10..19
  // and 30..39, id 25 finds 10..19 and fails.
  auto it = ranges_.upper_bound(id);
  if (it == ranges_.begin()) return nullptr;
  --it;
  return id <= it->second.first ? &it->second.second : nullptr;
}

CommandState CommandTable::State(int id) const {
  const Entry* entry = Find(id);
  if (!entry) return {false};
  return entry->update ? entry->update(id) : CommandState{true};
}

}  // namespace lumavist::mainframe
