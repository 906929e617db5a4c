// The disks and volumes of the machine the tests run on, against lsblk's listing of the same
// block devices and statvfs of their mount points.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "sysinfo/hardware_report.h"

namespace {

const qvJSONNode* Member(const qvJSONNode& object, const char* name) {
  return object.getObject() ? object.getObject()->find(name) : nullptr;
}

std::string Text(const qvJSONNode* node) { return node && node->getText() ? node->getText()->getBuffer() : ""; }

bool ReadCommand(const char* command, std::string* out) {
  FILE* pipe = popen(command, "r");
  if (!pipe) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out->append(buffer, n);
  return pclose(pipe) == 0;
}

bool IsListedDisk(const std::string& name) {
  for (const char* prefix : {"loop", "ram", "zram", "dm-", "md"})
    if (name.rfind(prefix, 0) == 0) return false;
  return true;
}

// The mounted block devices below one lsblk entry: "/dev/NAME" by mount point.
// The mounted devices below an lsblk entry, and the labels of those udev links by label.
void Mounted(const qvJSONNode& entry, std::map<std::string, std::string>* out,
             std::map<std::string, std::string>* labels) {
  const std::string mount = Text(Member(entry, "mountpoint"));
  const std::string label = Text(Member(entry, "label"));
  const std::string path = "/dev/" + Text(Member(entry, "name"));
  if (!mount.empty()) (*out)[path] = mount;
  if (!mount.empty() && !label.empty() && access(("/dev/disk/by-label/" + label).c_str(), F_OK) == 0)
    (*labels)[path] = label;
  if (const qvJSONNode* children = Member(entry, "children"))
    for (uint32_t i = 0; i < children->getArray()->getCount(); i++)
      Mounted(*children->getArray()->get(i), out, labels);
}

using SurveyDevicesMachineTest = q7test::QvMemoryTest;

TEST_F(SurveyDevicesMachineTest, DisksAndVolumesMatchLsblkAndStatvfs) {
  if (access("/usr/bin/lsblk", X_OK) != 0) GTEST_SKIP() << "no lsblk";
  std::string listing;
  ASSERT_TRUE(ReadCommand("/usr/bin/lsblk -J -b -o NAME,SIZE,TYPE,MOUNTPOINT,LABEL 2>/dev/null", &listing));
  qvJSONNode oracle;
  ASSERT_TRUE(oracle.parse(listing.c_str(), nullptr)) << listing;
  const qvJSONArray* devices = Member(oracle, "blockdevices")->getArray();

  qvJSONNode system(QV_JSON_OBJECT);
  ASSERT_TRUE(AddStorageDevices(&system));
  const qvJSONArray* disks = Member(system, "storage_devices")->getArray();

  // lsblk sorts as it likes; the report goes by name.
  std::vector<std::pair<std::string, const qvJSONNode*>> expected;
  for (uint32_t i = 0; i < devices->getCount(); i++) {
    const qvJSONNode& d = *devices->get(i);
    const std::string name = Text(Member(d, "name"));
    if ((Text(Member(d, "type")) == "disk" || Text(Member(d, "type")) == "rom") && IsListedDisk(name))
      expected.push_back({name, &d});
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(disks->getCount(), expected.size());
  for (uint32_t i = 0; i < disks->getCount(); i++) {
    const qvJSONNode& disk = *disks->get(i);
    const qvJSONNode& want = *expected[i].second;
    const uint64_t size = Member(want, "size")->getUInt64();
    const qvJSONNode* capacity = Member(disk, "capacity");
    if (size == 0) {
      EXPECT_EQ(capacity, nullptr) << expected[i].first;
      continue;
    }
    ASSERT_NE(capacity, nullptr) << expected[i].first;
    EXPECT_EQ(capacity->getUInt64(), size) << expected[i].first;
    std::map<std::string, std::string> mounted, labels;
    Mounted(want, &mounted, &labels);
    const qvJSONNode* volumes = Member(disk, "volumes");
    ASSERT_NE(volumes, nullptr) << expected[i].first;
    std::map<std::string, uint64_t> totals;
    for (uint32_t v = 0; v < volumes->getArray()->getCount(); v++) {
      const qvJSONNode& volume = *volumes->getArray()->get(v);
      const std::string path = Text(Member(volume, "device_path"));
      if (const qvJSONNode* total = Member(volume, "total_bytes")) totals[path] = total->getUInt64();
      if (labels.count(path)) {
        EXPECT_EQ(Text(Member(volume, "name")), labels[path]) << path;
      }
    }
    // Every mounted partition (or the disk itself) is a volume of the mount's size; stacked
    // devices (lvm, crypt, md) may add more.
    for (const auto& [path, mountPoint] : mounted) {
      struct statvfs space;
      ASSERT_EQ(statvfs(mountPoint.c_str(), &space), 0) << mountPoint;
      ASSERT_EQ(totals.count(path), 1u) << path;
      EXPECT_EQ(totals[path], static_cast<uint64_t>(space.f_blocks) * space.f_frsize) << path;
    }
  }
}

}  // namespace
