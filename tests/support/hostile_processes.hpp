// The processes a hostile command started (tests/host/command_process/fixtures/hostile_child.sh
// notes their pids in $HOSTILE_PIDS), told apart from unrelated processes that have since been
// given one of those pids: the system reuses pids, and under a full test run quickly enough that a
// pid noted seconds ago can belong to another test's process. Each of ours carries the test's own
// HOSTILE_PIDS entry in its environment; nothing else does.
#pragma once

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zanfly::testing {

// The environment entry that marks the processes of the command noting its pids in `pids`.
inline std::string hostileMark(const std::filesystem::path& pids) {
  return "HOSTILE_PIDS=" + pids.string();
}

// The pids noted in `pids`, in order.
inline std::vector<int> notedPids(const std::filesystem::path& pids) {
  std::vector<int> noted;
  std::ifstream in(pids);
  int pid = 0;
  while (in >> pid) {
    noted.push_back(pid);
  }
  return noted;
}

// Whether process `pid` still runs (a zombie waiting for its parent has ended) and is one of
// the command's: `mark` is an entry of its environment.
inline bool runsMarked(int pid, const std::string& mark) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat(proc + "/stat");
  std::string text;
  if (!std::getline(stat, text)) {
    return false;
  }
  const auto after_name = text.rfind(')');
  if (after_name == std::string::npos || after_name + 2 >= text.size() ||
      text[after_name + 2] == 'Z' || text[after_name + 2] == 'X') {
    return false;
  }
  std::ifstream environ(proc + "/environ", std::ios::binary);
  const std::string entries{std::istreambuf_iterator<char>(environ), {}};
  const std::string wanted = mark + '\0';
  return entries.starts_with(wanted) || entries.find('\0' + wanted) != std::string::npos;
}

// SIGKILL to every noted process that is still one of the command's, and to nothing else.
inline void killMarked(const std::filesystem::path& pids) {
  const std::string mark = hostileMark(pids);
  for (const int pid : notedPids(pids)) {
    if (runsMarked(pid, mark)) {
      ::kill(pid, SIGKILL);
    }
  }
}

}  // namespace zanfly::testing
