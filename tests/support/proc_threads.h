#pragma once
// What each thread of a running process has cost so far, read from /proc: its name, its time on
// a processor and how often it gave the processor up (a sleep or a wait) or had it taken away.

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace q7test {

struct ThreadCost {
  std::string name;
  uint64_t cpuNs = 0;
  uint64_t voluntarySwitches = 0;  // each sleep or wait that blocked
  uint64_t involuntarySwitches = 0;
};

inline std::string ReadProcText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline uint64_t ProcStatusField(const std::string& status, const std::string& field) {
  const size_t at = status.find("\n" + field + ":");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 10);
}

// Every thread of the process by its id; empty once the process is gone.
inline std::map<pid_t, ThreadCost> SampleThreads(pid_t pid) {
  std::map<pid_t, ThreadCost> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return threads;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = tasks + e->d_name;
    ThreadCost c;
    c.name = ReadProcText(task + "/comm");
    if (!c.name.empty() && c.name.back() == '\n') c.name.pop_back();
    c.cpuNs = std::strtoull(ReadProcText(task + "/schedstat").c_str(), nullptr, 10);
    const std::string status = ReadProcText(task + "/status");
    c.voluntarySwitches = ProcStatusField(status, "voluntary_ctxt_switches");
    c.involuntarySwitches = ProcStatusField(status, "nonvoluntary_ctxt_switches");
    threads[static_cast<pid_t>(std::atoi(e->d_name))] = c;
  }
  closedir(dir);
  return threads;
}

// What each thread alive at both samples cost between them.
inline std::map<pid_t, ThreadCost> ThreadCostBetween(const std::map<pid_t, ThreadCost>& before,
                                                     const std::map<pid_t, ThreadCost>& after) {
  std::map<pid_t, ThreadCost> spent;
  for (const auto& [tid, a] : after) {
    const auto b = before.find(tid);
    if (b == before.end()) continue;
    ThreadCost c;
    c.name = a.name;
    c.cpuNs = a.cpuNs - b->second.cpuNs;
    c.voluntarySwitches = a.voluntarySwitches - b->second.voluntarySwitches;
    c.involuntarySwitches = a.involuntarySwitches - b->second.involuntarySwitches;
    spent[tid] = c;
  }
  return spent;
}

}  // namespace q7test
