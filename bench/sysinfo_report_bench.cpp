// The hardware report of this machine. BM_HardwareReport builds it as a start-up does (the
// machine identifier computed again each time); BM_PlainFileLoop reads the same files with
// plain open, read and opendir and nothing else. BM_ReportText writes a built report through
// the JSON tree; BM_ReportTextPrintf writes the same members with snprintf and the
// middleware's escaping, the least a writer can do; BM_ReportTextNlohmann prints the same tree,
// copied member for member into an nlohmann-json document (the baseline library). Compare the
// pairs of one run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/foundation/qv_string.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/system_identity.h"

namespace {

// Has to run before the first qvJSONNode is made, since the nodes take their memory through these
// hooks. A size of 0 is raised to 1 because malloc(0) may return null and realloc(p, 0) may free
// the block. Each benchmark that builds nodes calls this again; the hooks stay a matching malloc
// and free pair, so the order in which benchmarks run does not matter.
void InstallHooks() {
  qvMemory::setAllocateHook([](size_t size) { return malloc(size ? size : 1); });
  qvMemory::setDeallocateHook([](void* p) { free(p); });
  qvMemory::setReallocateHook([](void* p, size_t size) { return realloc(p, size ? size : 1); });
}

void BM_HardwareReport(benchmark::State& state) {
  InstallHooks();
  for (auto _ : state) {
    MachineId_Reset();
    // Made inside the loop, so taking the report apart is timed along with building it.
    qvJSONNode report(QV_JSON_OBJECT);
    BuildHardwareReport(&report);
    benchmark::DoNotOptimize(report.getObject());
  }
}
BENCHMARK(BM_HardwareReport);

// Makes a single read of at most size bytes and leaves the buffer without a terminator, so callers
// may use only the returned count. A file that cannot be opened, fails to read or is empty counts
// as 0, which lets the loop below run on machines that lack some of these files.
size_t ReadFile(const char* path, char* buffer, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, buffer, size);
  close(fd);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void BM_PlainFileLoop(benchmark::State& state) {
  static const char* const dmi[] = {"product_uuid", "product_name", "sys_vendor",
                                    "bios_vendor",  "bios_version", "bios_date"};
  char buffer[4096];
  char path[512];
  for (auto _ : state) {
    size_t total = 0;
    struct stat info;
    // Each successful stat adds 1, so the folder contributes 3 when it exists and 0 when it does
    // not.
    for (int i = 0; i < 3; ++i) total += stat("/sys/class/dmi/id", &info) == 0;
    for (const char* field : dmi) {
      snprintf(path, sizeof(path), "/sys/class/dmi/id/%s", field);
      total += ReadFile(path, buffer, sizeof(buffer));
    }
    total += ReadFile("/etc/machine-id", buffer, sizeof(buffer));
    if (DIR* dir = opendir("/sys/class/power_supply")) {
      while (dirent* e = readdir(dir)) {
        // Passes over the "." and ".." entries that readdir also returns.
        if (e->d_name[0] == '.') continue;
        snprintf(path, sizeof(path), "/sys/class/power_supply/%s/type", e->d_name);
        total += ReadFile(path, buffer, sizeof(buffer));
        snprintf(path, sizeof(path), "/sys/class/power_supply/%s/scope", e->d_name);
        total += ReadFile(path, buffer, sizeof(buffer));
      }
      closedir(dir);
    }
    if (DIR* dir = opendir("/sys/firmware/dmi/entries")) {
      while (dirent* e = readdir(dir)) {
        // The kernel names these folders by type and instance, so the dash belongs in the test:
        // 17-0 and 17-1 pass, while 170-0 does not.
        if (strncmp(e->d_name, "17-", 3) != 0) continue;
        snprintf(path, sizeof(path), "/sys/firmware/dmi/entries/%s/raw", e->d_name);
        total += ReadFile(path, buffer, sizeof(buffer));
      }
      closedir(dir);
    }
    total += ReadFile("/proc/meminfo", buffer, sizeof(buffer));
    // The sum gives every read a visible use, so the compiler cannot drop the work.
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PlainFileLoop);

// The desktop fixture's report: every key of the sections built.
void BuildFixtureReport(qvJSONNode* report) {
  // Static, so the text behind c_str() stays valid for as long as the report code may hold the
  // pointer.
  static const std::string root = std::string(Q7_SOURCE_DIR) + "/tests/data/sysinfo/desktop";
  HardwareReport_SetRoot(root.c_str());
  // Drops an identifier worked out earlier from the real machine, for instance by
  // BM_HardwareReport, so that the report is built from the fixture's files.
  MachineId_Reset();
  BuildHardwareReport(report);
  // Clears the fixture root again, because the setting outlives this call and would otherwise
  // reach whichever benchmark runs next.
  HardwareReport_SetRoot(nullptr);
}

void BM_ReportText(benchmark::State& state) {
  InstallHooks();
  qvJSONNode report(QV_JSON_OBJECT);
  BuildFixtureReport(&report);
  // As the upload takes it: an owned text, as the baseline's dump gives one.
  for (auto _ : state) {
    qvString text;
    benchmark::DoNotOptimize(report.toText(text));
    benchmark::DoNotOptimize(text.getBuffer());
  }
}
BENCHMARK(BM_ReportText);

// Gives the member's text, or "" when the member is missing or holds no text. The pointer belongs
// to the node, so it must not outlive the report. The node passed in has to be an object, as its
// member list is used without a check.
const char* Text(const qvJSONNode& object, const char* name) {
  const qvJSONNode* node = object.getObject()->find(name);
  return node && node->getText() ? node->getText()->getBuffer() : "";
}

void BM_ReportTextPrintf(benchmark::State& state) {
  InstallHooks();
  qvJSONNode report(QV_JSON_OBJECT);
  BuildFixtureReport(&report);
  // The fixture has to yield "system" with "bios" inside it, since both results of find are
  // dereferenced at once.
  const qvJSONNode& system = *report.getObject()->find("system");
  const qvJSONNode& bios = *system.getObject()->find("bios");
  // The texts the report holds, read out once: the writer below only formats.
  const std::string header[] = {Text(report, "client_version"), Text(report, "report_uuid"),
                                Text(report, "report_datetime")};
  // The order is tied to the format below: 0 to 2 fill the system members and 3 to 5 the bios
  // ones.
  const std::string strings[] = {Text(system, "uuid"), Text(system, "model"), Text(system, "manufacturer"),
                                 Text(bios, "manufacturer"), Text(bios, "version"), Text(bios, "release_date")};
  // A number and a boolean, kept as the text the report holds; they go into the output without
  // quotes or escaping.
  const std::string memory = Text(system, "memory_size");
  const std::string battery = Text(system, "has_battery");
  char text[4096];
  char escaped[6][512];
  for (auto _ : state) {
    // Escaping is part of writing the text, so it is repeated in every pass. Only these six
    // strings go through it; the three header texts are printed as they stand.
    for (int i = 0; i < 6; ++i)
      qvJSON_EscapeCounted(strings[i].data(), static_cast<uint32_t>(strings[i].size()), escaped[i], sizeof(escaped[i]));
    // The names, their order and the fixed members are spelled out by hand, so a change to the
    // fixture's report has to be carried over here for the two writers to stay comparable.
    // snprintf returns the full length even if the text were cut at 4096 bytes.
    int length = snprintf(text, sizeof(text),
                          "{\"data_version\": 3, \"client_version\": \"%s\", \"report_uuid\": \"%s\", "
                          "\"report_datetime\": \"%s\", \"system\": {\"uuid\": \"%s\", \"model\": \"%s\", "
                          "\"manufacturer\": \"%s\", \"has_battery\": %s, \"memory_size\": %s, \"bios\": "
                          "{\"manufacturer\": \"%s\", \"version\": \"%s\", \"release_date\": \"%s\"}, "
                          "\"virtual_machine\": {}}}",
                          header[0].c_str(), header[1].c_str(), header[2].c_str(), escaped[0], escaped[1], escaped[2],
                          battery.c_str(), memory.c_str(), escaped[3], escaped[4], escaped[5]);
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_ReportTextPrintf);

// The same members in the same order (nlohmann's ordered document keeps them as added).
nlohmann::ordered_json ToNlohmann(const qvJSONNode& node) {
  // Converts one node and calls itself for the children of arrays and objects, so the result owns
  // copies and no longer needs the source tree.
  switch (node.getType()) {
    case QV_JSON_STRING:
      return node.getText()->getBuffer();
    case QV_JSON_NUMBER: {
      const char* text = node.getText()->getBuffer();
      // The report keeps numbers as text, so the spelling picks the type: "2.5" or "1e3" becomes a
      // double, "-7" a signed integer and "2048" an unsigned one. Keeping whole numbers out of
      // double preserves all digits of values above 2^53.
      if (strpbrk(text, ".eE")) return strtod(text, nullptr);
      if (text[0] == '-') return static_cast<int64_t>(strtoll(text, nullptr, 10));
      return static_cast<uint64_t>(strtoull(text, nullptr, 10));
    }
    case QV_JSON_BOOLEAN:
      return strcmp(node.getText()->getBuffer(), "true") == 0;
    case QV_JSON_ARRAY: {
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (uint32_t i = 0; i < node.getArray()->getCount(); ++i) array.push_back(ToNlohmann(*node.getArray()->get(i)));
      return array;
    }
    case QV_JSON_OBJECT: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      const qvJSONObject* members = node.getObject();
      // Indexing creates the member or overwrites it, so a repeated name would keep its first
      // position and take the last value.
      for (const qvJSONObject::Entry* e = members->first(); e; e = members->next(e))
        object[e->name.getBuffer()] = ToNlohmann(e->value);
      return object;
    }
    // Any remaining node type becomes a JSON null, which is what nullptr converts to.
    default:
      return nullptr;
  }
}

void BM_ReportTextNlohmann(benchmark::State& state) {
  InstallHooks();
  qvJSONNode report(QV_JSON_OBJECT);
  BuildFixtureReport(&report);
  // Converted once ahead of the loop, so only the printing is timed.
  const nlohmann::ordered_json document = ToNlohmann(report);
  for (auto _ : state) {
    // With its default settings dump throws on text that is not valid UTF-8, so the fixture's
    // strings have to be valid.
    std::string text = document.dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ReportTextNlohmann);

}  // namespace

BENCHMARK_MAIN();
