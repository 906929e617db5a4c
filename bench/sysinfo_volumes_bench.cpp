// The volume listing of one disk over 64 mounted partitions of a fixture tree made in /tmp.
// BM_DiskVolumes reads the mount, partition and label tables and lists the disk's volumes as the
// storage section does;
// BM_StatvfsAlone calls statvfs on the same 64 mount points and nothing else. Compare the pair.
// BM_StatBelowRootAlone takes the same sizes as the section does, resolved below the tree's root
// (a path never leaves it): the part of the section's cost no listing work can remove.
#include <benchmark/benchmark.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_memory.h"
#include "platform/sysinfo_linux.h"
#include "platform/sysinfo_linux_devices.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_devices.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMounts = 64;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A disk whose 64 partitions are each mounted on a folder of the tree.
const std::string& FixtureRoot() {
  static std::string root;
  if (!root.empty()) return root;
  char folder[] = "/tmp/sysinfo_volumes_bench_XXXXXX";
  if (!mkdtemp(folder)) abort();
  root = folder;
  std::string table, partitions = "major minor  #blocks  name\n\n   8        0  500107608 sda\n";
  Write(fs::path(root) / "sys/block/sda/size", "1000215216\n");
  for (int i = 1; i <= kMounts; i++) {
    const fs::path part = fs::path(root) / "sys/block/sda" / ("sda" + std::to_string(i));
    Write(part / "partition", std::to_string(i) + "\n");
    Write(part / "size", "2048\n");
    Write(part / "dev", "8:" + std::to_string(i) + "\n");
    fs::create_directories(part / "holders");
    fs::create_directories(fs::path(root) / "sys/dev/block");
    fs::create_symlink("../../block/sda/sda" + std::to_string(i),
                       fs::path(root) / "sys/dev/block" / ("8:" + std::to_string(i)));
    fs::create_directories(fs::path(root) / "m" / std::to_string(i));
    table += std::to_string(20 + i) + " 1 8:" + std::to_string(i) + " / /m/" + std::to_string(i) +
             " rw,relatime shared:1 - ext4 /dev/sda" + std::to_string(i) + " rw\n";
    partitions += "   8 " + std::to_string(i) + " 1024 sda" + std::to_string(i) + "\n";
  }
  Write(fs::path(root) / "proc/partitions", partitions);
  Write(fs::path(root) / "proc/self/mountinfo", table);
  Write(fs::path(root) / "etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  std::atexit([] { fs::remove_all(root); });
  return root;
}

void InstallHooks() {
  qvMemory::setAllocateHook([](size_t size) { return malloc(size ? size : 1); });
  qvMemory::setDeallocateHook([](void* p) { free(p); });
  qvMemory::setReallocateHook([](void* p, size_t size) { return realloc(p, size ? size : 1); });
}

void BM_DiskVolumes(benchmark::State& state) {
  InstallHooks();
  HardwareReport_SetRoot(FixtureRoot().c_str());
  for (auto _ : state) {
    // As the storage section does: the root held for the tables and the disk.
    const SysInfoRootHold hold(FixtureRoot().c_str());
    VolumeTables tables;
    ReadVolumeTables(&tables);
    qvJSONNode device(QV_JSON_OBJECT);
    AddDiskVolumes(&device, "sda", tables.mounts, tables);
    benchmark::DoNotOptimize(device.getObject());
  }
  HardwareReport_SetRoot(nullptr);
}
BENCHMARK(BM_DiskVolumes);

void BM_StatvfsAlone(benchmark::State& state) {
  std::vector<std::string> points;
  for (int i = 1; i <= kMounts; i++) points.push_back(FixtureRoot() + "/m/" + std::to_string(i));
  for (auto _ : state) {
    uint64_t total = 0;
    for (const std::string& point : points) {
      struct statvfs space;
      if (statvfs(point.c_str(), &space) == 0) total += space.f_bavail;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_StatvfsAlone);

void BM_StatBelowRootAlone(benchmark::State& state) {
  std::vector<std::string> points;
  for (int i = 1; i <= kMounts; i++) points.push_back("/m/" + std::to_string(i));
  for (auto _ : state) {
    const SysInfoRootHold hold(FixtureRoot().c_str());
    uint64_t total = 0;
    for (const std::string& point : points) {
      SysInfoFileSystemSpace space;
      if (SysInfo_StatFileSystem(FixtureRoot().c_str(), point.c_str(), &space) == 0) total += space.freeBytes;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_StatBelowRootAlone);

}  // namespace

BENCHMARK_MAIN();
