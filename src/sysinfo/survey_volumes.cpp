// The volumes of one disk: the mounted file systems on its partitions, found through the block
// devices built on them (device-mapper, md), described by statvfs.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_devices.h"
#include "sysinfo/survey_utils.h"
#include "sysinfo/system_identity.h"

namespace {

// Device-mapper and md devices stacked on one partition, at most this deep.
constexpr int VOLUME_MAX_STACK = 8;

struct VolumeDevice {
  std::string name;  // the block device's name, "sda1", "dm-0"
  uint32_t major;
  uint32_t minor;
  bool encrypted;    // it or a device between it and the partition is dm-crypt
  bool numbered;     // major and minor are known; a device without them holds no mount
};

// The block devices holding the mounts' file systems, by name, and their numbers: the kernel
// links sys/dev/block/MAJ:MIN to each device's folder, so one link read a mount replaces
// reading every partition's "dev". Not known in a tree without that folder: each device's
// "dev" is read instead.
struct VolumeNumbers {
  bool known;
  std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> byName;
};

VolumeNumbers Volume_MountedNumbers(const char* root, const std::vector<SysInfoMount>& mounts) {
  VolumeNumbers numbers = {false, {}};
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  std::vector<std::string> names;
  for (const SysInfoMount& mount : mounts) {
    // Major 0 numbers file systems without a block device.
    if (mount.major == 0 || std::find(seen.begin(), seen.end(), std::make_pair(mount.major, mount.minor)) != seen.end())
      continue;
    seen.push_back({mount.major, mount.minor});
    names.push_back(std::to_string(mount.major) + ":" + std::to_string(mount.minor));
  }
  std::vector<std::string> leaves;
  if (SysInfo_ReadLinkLeaves(root, "sys/dev/block", names, &leaves) != 0) return numbers;
  numbers.known = true;
  for (size_t i = 0; i < leaves.size(); i++)
    if (!leaves[i].empty()) numbers.byName.push_back({leaves[i], seen[i]});
  std::sort(numbers.byName.begin(), numbers.byName.end());
  return numbers;
}

// File systems whose names match without regard to case.
const char* const VOLUME_CASE_BLIND[] = {"vfat", "msdos", "exfat", "ntfs", "hfs", "hfsplus", "cifs", "smb3", "fuseblk"};
const char* const VOLUME_NETWORK[] = {"nfs", "nfs4", "cifs", "smb3", "9p", "fuse.sshfs", "afs", "ceph", "glusterfs"};

bool Volume_InList(const std::string& name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (name == list[i]) return true;
  return false;
}

bool Volume_ReadDev(const char* root, const std::string& folder, uint32_t* major, uint32_t* minor) {
  char text[64];
  if (SysInfo_ReadText(root, (folder + "/dev").c_str(), text, sizeof(text)) != 0) return false;
  unsigned a = 0, b = 0;
  char end = 0;
  if (sscanf(text, "%u:%u%c", &a, &b, &end) != 2) return false;
  *major = a;
  *minor = b;
  return true;
}

bool Volume_IsCrypt(const char* root, const std::string& name) {
  char uuid[256];
  return SysInfo_ReadText(root, ("sys/block/" + name + "/dm/uuid").c_str(), uuid, sizeof(uuid)) == 0 &&
         !strncmp(uuid, "CRYPT-", 6);
}

// Fills in the device's number: from the mounts' links where they are known, else its "dev".
// False when the number cannot be read from "dev".
bool Volume_Number(const char* root, const std::string& folder, const VolumeNumbers& numbers, VolumeDevice* device) {
  if (numbers.known) {
    const auto found = std::lower_bound(numbers.byName.begin(), numbers.byName.end(), device->name,
                                        [](const auto& entry, const std::string& name) { return entry.first < name; });
    if (found != numbers.byName.end() && found->first == device->name) {
      device->major = found->second.first;
      device->minor = found->second.second;
      device->numbered = true;
    }
    return true;
  }
  return device->numbered = Volume_ReadDev(root, folder, &device->major, &device->minor);
}

// The mount of a device: the first that shows its file system's own root, else the first.
const SysInfoMount* Volume_FindMount(const std::vector<SysInfoMount>& mounts, const VolumeDevice& device) {
  const SysInfoMount* found = nullptr;
  if (!device.numbered) return nullptr;
  for (const SysInfoMount& mount : mounts) {
    if (mount.major != device.major || mount.minor != device.minor) continue;
    if (mount.root == "/") return &mount;
    if (!found) found = &mount;
  }
  return found;
}

// The partition and every device stacked on it, the partition first.
void Volume_Stack(const char* root, const std::string& folder, const VolumeDevice& base, const VolumeNumbers& numbers,
                  const std::vector<SysInfoMount>& mounts, int depth, std::vector<VolumeDevice>* out) {
  out->push_back(base);
  // A mounted device is held by its file system alone: device-mapper and md claim their devices
  // exclusively, as a mount does, so its holders need not be listed.
  if (depth == VOLUME_MAX_STACK || Volume_FindMount(mounts, base)) return;
  std::vector<std::string> holders;
  SysInfo_ListFolder(root, (folder + "/holders").c_str(), SurveyDevices_CollectName, &holders);
  std::sort(holders.begin(), holders.end());
  for (const std::string& holder : holders) {
    const std::string holderFolder = "sys/block/" + holder;
    VolumeDevice device = {holder, 0, 0, base.encrypted || Volume_IsCrypt(root, holder), false};
    if (!Volume_Number(root, holderFolder, numbers, &device)) continue;
    Volume_Stack(root, holderFolder, device, numbers, mounts, depth + 1, out);
  }
}


// The file system's label from the udev database, where blkid wrote it.
bool Volume_ReadLabel(const char* root, const VolumeDevice& device, std::string* label) {
  char path[64];
  snprintf(path, sizeof(path), "run/udev/data/b%u:%u", device.major, device.minor);
  std::string data;
  if (SysInfo_ReadFile(root, path, &data, SYSINFO_READ_LIMIT * 4) != 0) return false;
  std::string raw;
  if (!SurveyDevices_FindLine(data, "E:ID_FS_LABEL=", &raw)) return false;
  std::vector<char> valid(raw.size() * 3 + 1);
  SysInfo_MakeValidUtf8(raw.data(), raw.size(), valid.data(), valid.size());
  *label = valid.data();
  return !label->empty();
}

}  // namespace

bool AddVolumeInfo(qvJSONNode* volume, const SysInfoMount& mount, const char* label) {
  SysInfoFileSystemSpace space;
  if (SysInfo_StatFileSystem(HardwareReport_GetRoot(), mount.mountPoint.c_str(), &space) != 0) return false;
  std::string machine, text;
  GetMachineIdString(&machine);
  uint8_t digest[16];
  SurveyUuid uuid;
  char uuidText[SURVEY_UUID_TEXT_SIZE];
  if (FormatString(&text, "%s%" PRIu64, machine.c_str(), space.serial) && HashString(text.c_str(), digest)) {
    memcpy(&uuid, digest, sizeof(uuid));
    if (UuidToText(uuidText, sizeof(uuidText), uuid)) HardwareReport_WriteString(volume, "uuid", uuidText);
  }
  if (label) HardwareReport_WriteString(volume, "name", label);
  HardwareReport_WriteString(volume, "filesystem", mount.fsType.c_str());
  HardwareReport_WriteUInt64(volume, "free_bytes", space.freeBytes);
  HardwareReport_WriteUInt64(volume, "total_bytes", space.totalBytes);
  HardwareReport_WriteBool(volume, "is_case_sensitive",
                           !Volume_InList(mount.fsType, VOLUME_CASE_BLIND, std::size(VOLUME_CASE_BLIND)));
  return true;
}

static bool FindVolumeForPartition(const char* root, const std::string& folder, const VolumeDevice& partition,
                                   const VolumeNumbers& numbers, const std::vector<SysInfoMount>& mounts,
                                   std::vector<std::pair<VolumeDevice, const SysInfoMount*>>* out) {
  std::vector<VolumeDevice> stack;
  Volume_Stack(root, folder, partition, numbers, mounts, 0, &stack);
  for (const VolumeDevice& device : stack)
    if (const SysInfoMount* mount = Volume_FindMount(mounts, device)) out->push_back({device, mount});
  return !out->empty();
}

bool AddDiskVolumes(qvJSONNode* device, const char* disk, const std::vector<SysInfoMount>& mounts) {
  const char* root = HardwareReport_GetRoot();
  const SysInfoRootHold hold(root);  // several reads a volume
  const std::string folder = std::string("sys/block/") + disk;
  char size[64];
  // No medium: like a drive whose layout cannot be read.
  if (SysInfo_ReadText(root, (folder + "/size").c_str(), size, sizeof(size)) != 0 || !strcmp(size, "0")) return false;
  std::vector<std::string> names;
  if (SysInfo_ListFolder(root, folder.c_str(), SurveyDevices_CollectName, &names) != 0) return false;
  std::sort(names.begin(), names.end());
  // The partitions, then the disk itself for a file system written on the whole disk.
  // A partition's folder is named for the disk and ends in its number; its device number below
  // tells it from anything else of that name.
  std::vector<std::pair<std::string, std::string>> candidates;
  for (const std::string& name : names)
    if (name.size() > strlen(disk) && StartsWith(name, disk) && isdigit(static_cast<unsigned char>(name.back())))
      candidates.push_back({name, folder + "/" + name});
  candidates.push_back({disk, folder});
  const VolumeNumbers numbers = Volume_MountedNumbers(root, mounts);
  qvJSONNode volumes(QV_JSON_ARRAY);
  for (const auto& [name, path] : candidates) {
    // An empty slot. Known numbers make the read needless: a device holding a mounted file
    // system, or holding one that does, has a medium.
    char sectors[64];
    if (!numbers.known &&
        (SysInfo_ReadText(root, (path + "/size").c_str(), sectors, sizeof(sectors)) != 0 || !strcmp(sectors, "0")))
      continue;
    VolumeDevice partition = {name, 0, 0, false, false};
    if (!Volume_Number(root, path, numbers, &partition)) continue;
    std::vector<std::pair<VolumeDevice, const SysInfoMount*>> found;
    if (!FindVolumeForPartition(root, path, partition, numbers, mounts, &found)) continue;
    for (const auto& [volumeDevice, mount] : found) {
      qvJSONNode volume(QV_JSON_OBJECT);
      std::string label;
      const bool haveLabel = Volume_ReadLabel(root, volumeDevice, &label);
      if (AddVolumeInfo(&volume, *mount, haveLabel ? label.c_str() : nullptr)) {
        HardwareReport_WriteBool(&volume, "is_encrypted", volumeDevice.encrypted);
        HardwareReport_WriteBool(&volume, "is_network_volume",
                                 Volume_InList(mount->fsType, VOLUME_NETWORK, std::size(VOLUME_NETWORK)));
      }
      HardwareReport_WriteString(&volume, "device_path", ("/dev/" + volumeDevice.name).c_str());
      volumes.getArray()->append(volume);
    }
  }
  HardwareReport_WriteMember(device, "volumes", volumes);
  return true;
}
