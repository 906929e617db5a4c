// The volumes of one disk: the mounted file systems on its partitions, found through the block
// devices built on them (device-mapper, md), described by statvfs.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <string_view>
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
  const SysInfoMount* mount = nullptr;  // where it is mounted, found by Volume_Stack
};

// The block devices' numbers by name, from the kernel's partition table: one read for every
// device instead of each device's "dev". Not known in a tree without the table: each device's
// "dev" and "size" are read instead.
using VolumeNumbers = VolumeTables;

void Volume_ReadNumbers(const char* root, VolumeTables* tables) {
  tables->partitionsKnown = SysInfo_ReadPartitions(root, &tables->partitions, &tables->partitionText) == 0;
  if (!tables->partitionsKnown) {
    tables->partitions.clear();
    return;
  }
  std::stable_sort(tables->partitions.begin(), tables->partitions.end(),
                   [](const SysInfoPartition& a, const SysInfoPartition& b) { return a.name < b.name; });
}

const SysInfoPartition* Volume_FindNumbers(const VolumeNumbers& numbers, const std::string& name) {
  const auto found = std::lower_bound(numbers.partitions.begin(), numbers.partitions.end(), name,
                                      [](const SysInfoPartition& entry, const std::string& n) { return entry.name < n; });
  return found != numbers.partitions.end() && found->name == name ? &*found : nullptr;
}

// File systems whose names match without regard to case.
constexpr std::string_view VOLUME_CASE_BLIND[] = {"vfat", "msdos", "exfat", "ntfs", "hfs", "hfsplus", "cifs", "smb3", "fuseblk"};
constexpr std::string_view VOLUME_NETWORK[] = {"nfs", "nfs4", "cifs", "smb3", "9p", "fuse.sshfs", "afs", "ceph", "glusterfs"};

template <size_t Count>
bool Volume_InList(std::string_view name, const std::string_view (&list)[Count]) {
  for (const std::string_view& entry : list)
    if (name == entry) return true;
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

// Fills in the device's number: from the partition table where it is known, else its "dev".
// False when the number cannot be read from "dev".
bool Volume_Number(const char* root, const std::string& folder, const VolumeNumbers& numbers, VolumeDevice* device) {
  if (numbers.partitionsKnown) {
    if (const SysInfoPartition* found = Volume_FindNumbers(numbers, device->name)) {
      device->major = found->major;
      device->minor = found->minor;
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

// The partition and every device stacked on it, the partition first. A device's folder is its
// name below parent, made only when its holders are listed.
void Volume_Stack(const char* root, const std::string& parent, const VolumeDevice& base, const VolumeNumbers& numbers,
                  const std::vector<SysInfoMount>& mounts, int depth, std::vector<VolumeDevice>* out) {
  out->push_back(base);
  VolumeDevice& device = out->back();
  device.mount = Volume_FindMount(mounts, device);
  // A mounted device is held by its file system alone: device-mapper and md claim their devices
  // exclusively, as a mount does, so its holders need not be listed.
  if (depth == VOLUME_MAX_STACK || device.mount) return;
  const bool encrypted = device.encrypted;
  std::vector<std::string> holders;
  SysInfo_ListFolder(root, (parent + "/" + base.name + "/holders").c_str(), SurveyDevices_CollectName, &holders);
  std::sort(holders.begin(), holders.end());
  static const std::string blockFolder = "sys/block";
  for (const std::string& holder : holders) {
    VolumeDevice stacked = {holder, 0, 0, encrypted || Volume_IsCrypt(root, holder), false};
    if (!Volume_Number(root, blockFolder + "/" + holder, numbers, &stacked)) continue;
    Volume_Stack(root, blockFolder, stacked, numbers, mounts, depth + 1, out);
  }
}

// The file-system labels udev links in dev/disk/by-label, by the name of the device each link
// leads to; read once for a disk, not once a volume.
using VolumeLabels = std::vector<std::pair<std::string, std::string>>;

// udev writes each byte of a label that is not plain in a link name as \xHH.
std::string Volume_DecodeLabel(const std::string& name) {
  std::string raw;
  for (size_t i = 0; i < name.size(); i++) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      const char hex[3] = {name[i + 2], name[i + 3], 0};
      raw.push_back(static_cast<char>(strtol(hex, nullptr, 16)));
      i += 3;
    } else {
      raw.push_back(name[i]);
    }
  }
  std::vector<char> valid(raw.size() * 3 + 1);
  SysInfo_MakeValidUtf8(raw.data(), raw.size(), valid.data(), valid.size());
  return valid.data();
}

void Volume_ReadLabels(const char* root, VolumeLabels* out) {
  VolumeLabels& labels = *out;
  labels.clear();
  std::vector<std::string> names, leaves;
  SysInfo_ListFolder(root, "dev/disk/by-label", SurveyDevices_CollectName, &names);
  std::sort(names.begin(), names.end());
  if (names.empty() || SysInfo_ReadLinkLeaves(root, "dev/disk/by-label", names, &leaves) != 0) return;
  for (size_t i = 0; i < names.size(); i++) {
    if (leaves[i].empty()) continue;
    std::string label = Volume_DecodeLabel(names[i]);
    if (!label.empty()) labels.push_back({leaves[i], std::move(label)});
  }
  // Two links to one device: the first by name.
  std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const char* Volume_FindLabel(const VolumeLabels& labels, const std::string& device) {
  const auto found = std::lower_bound(labels.begin(), labels.end(), device,
                                      [](const auto& entry, const std::string& name) { return entry.first < name; });
  return found != labels.end() && found->first == device ? found->second.c_str() : nullptr;
}

}  // namespace

namespace {

// What one volume's object says, read before the object is made: which members it holds decides
// the object's shape.
struct VolumeFacts {
  bool described;  // its sizes were read: the members from "uuid" to "is_case_sensitive"
  bool haveUuid;
  char uuid[SURVEY_UUID_TEXT_SIZE];
  const char* label;  // null without one
  const SysInfoMount* mount;
  SysInfoFileSystemSpace space;
};

bool Volume_ReadFacts(const SysInfoMount& mount, const char* label, VolumeFacts* out) {
  out->mount = &mount;
  out->label = label;
  out->haveUuid = false;
  // The mount point views its table: terminated here. Only mounts that did not come from a table
  // line can be longer; a decoded zero byte would cut the path short, so it names no volume.
  char point[SYSINFO_MOUNT_LINE_MAX + 1];
  const size_t length = mount.mountPoint.size();
  out->described = length < sizeof(point) && !memchr(mount.mountPoint.data(), 0, length);
  if (!out->described) return false;
  memcpy(point, mount.mountPoint.data(), length);
  point[length] = 0;
  out->described = SysInfo_StatFileSystem(HardwareReport_GetRoot(), point, &out->space) == 0;
  return out->described;
}

// The uuid of a volume whose sizes were read. machineId: the machine identifier's text.
void Volume_MakeUuid(const std::string& machineId, VolumeFacts* facts) {
  facts->haveUuid = facts->described && MakeVolumeUuid(machineId, facts->space.serial, facts->uuid);
}

// The most members one volume's object holds.
constexpr int VOLUME_MAX_MEMBERS = 16;

// Where one volume's members go: found by name (made when missing), or, in a copy of the entry's
// shape, taken in turn from where the shape holds each member written.
struct VolumeOut {
  qvJSONNode* object;
  const uint8_t* slots = nullptr;  // the copied member of each write in turn; null: by name
  const char** names = nullptr;    // when the shape is made: the names in the order written
  int written = 0;
  qvJSONNode* member(const char* name);
};

qvJSONNode* VolumeOut::member(const char* name) {
  const int at = written++;
  if (slots) return at < VOLUME_MAX_MEMBERS ? object->getObject()->copiedMember(slots[at]) : nullptr;
  if (names && at < VOLUME_MAX_MEMBERS) names[at] = name;
  qvJSONObject* members = object->getObject();
  return members ? members->getOrAdd(name) : nullptr;
}

void Volume_PutText(VolumeOut* out, const char* name, const char* text) {
  if (qvJSONNode* member = out->member(name)) member->initFromString(text);
}

void Volume_PutShared(VolumeOut* out, const char* name, const qvString& text) {
  if (qvJSONNode* member = out->member(name)) member->initFromString(text);
}

void Volume_PutNumber(VolumeOut* out, const char* name, uint64_t value) {
  if (qvJSONNode* member = out->member(name)) member->initFromUInt64(value);
}

void Volume_PutBool(VolumeOut* out, const char* name, bool value) {
  if (qvJSONNode* member = out->member(name)) member->initFromBool(value);
}

// What a file-system type says of its volumes, worked out once for the volumes of one type in a
// row, which share its text.
struct VolumeType {
  qvString text;
  bool caseSensitive = true;
  bool network = false;
  void take(std::string_view type);
};

void VolumeType::take(std::string_view type) {
  if (text.getLength() == type.size() && !memcmp(text.getBuffer(), type.data(), type.size())) return;
  text = qvString(type.data(), type.size());
  caseSensitive = !Volume_InList(type, VOLUME_CASE_BLIND);
  network = Volume_InList(type, VOLUME_NETWORK);
}

void Volume_WriteInfo(VolumeOut* out, const VolumeFacts& facts, const VolumeType& fileSystem) {
  if (facts.haveUuid) Volume_PutText(out, "uuid", facts.uuid);
  if (facts.label) Volume_PutText(out, "name", facts.label);
  Volume_PutShared(out, "filesystem", fileSystem.text);
  Volume_PutNumber(out, "free_bytes", facts.space.freeBytes);
  Volume_PutNumber(out, "total_bytes", facts.space.totalBytes);
  Volume_PutBool(out, "is_case_sensitive", fileSystem.caseSensitive);
}

// A whole entry of the disk's list.
void Volume_Write(VolumeOut* out, const VolumeFacts& facts, const VolumeDevice& device, const VolumeType& fileSystem) {
  if (facts.described) {
    Volume_WriteInfo(out, facts, fileSystem);
    Volume_PutBool(out, "is_encrypted", device.encrypted);
    Volume_PutBool(out, "is_network_volume", fileSystem.network);
  }
  // Device names are at most SYSINFO_BLOCK_NAME_MAX bytes: the path always fits.
  char path[sizeof("/dev/") + SYSINFO_BLOCK_NAME_MAX];
  const size_t length = std::min(device.name.size(), SYSINFO_BLOCK_NAME_MAX);
  memcpy(path, "/dev/", 5);
  memcpy(path + 5, device.name.data(), length);
  path[5 + length] = 0;
  Volume_PutText(out, "device_path", path);
}

// The members an entry holds, as bits: one object of empty members a shape, made by the first
// entry of that shape. Each entry starts as a copy of it, so that it neither grows nor makes
// names, and is filled through the shape's slots without a name looked up; the copy keeps the
// shape's layout, which was written in the entry's own order, so it prints as an object written
// afresh would.
constexpr int VOLUME_SHAPE_DESCRIBED = 1, VOLUME_SHAPE_UUID = 2, VOLUME_SHAPE_NAME = 4, VOLUME_SHAPES = 8;

struct VolumeShape {
  qvJSONNode object;  // null until made
  bool bySlots = false;
  uint8_t slots[VOLUME_MAX_MEMBERS];  // each write's member, counted in the object's order
};

int Volume_Shape(const VolumeFacts& facts) {
  if (!facts.described) return 0;
  return VOLUME_SHAPE_DESCRIBED | (facts.haveUuid ? VOLUME_SHAPE_UUID : 0) | (facts.label ? VOLUME_SHAPE_NAME : 0);
}

// Where each name written lies in the object's order of members; false when one is not there.
bool Volume_FindSlots(const qvJSONObject& members, const char* const* names, int count, uint8_t* slots) {
  if (count > VOLUME_MAX_MEMBERS) return false;
  for (int k = 0; k < count; k++) {
    int index = 0;
    const qvJSONObject::Entry* e = members.first();
    for (; e && e->name != names[k]; e = members.next(e)) index++;
    if (!e) return false;
    slots[k] = static_cast<uint8_t>(index);
  }
  return true;
}

const VolumeShape& Volume_Prototype(VolumeShape (&shapes)[VOLUME_SHAPES], const VolumeFacts& facts,
                                    const VolumeDevice& device, const VolumeType& fileSystem) {
  VolumeShape& shape = shapes[Volume_Shape(facts)];
  if (shape.object.getType() == QV_JSON_OBJECT) return shape;
  shape.object.assign(qvJSONNode(QV_JSON_OBJECT));
  const char* names[VOLUME_MAX_MEMBERS];
  VolumeOut out{&shape.object};
  out.names = names;
  Volume_Write(&out, facts, device, fileSystem);
  if (const qvJSONObject* members = shape.object.getObject()) {
    shape.bySlots = Volume_FindSlots(*members, names, out.written, shape.slots);
    for (const qvJSONObject::Entry* e = members->first(); e; e = members->next(e)) members->find(e->name.getBuffer())->clear();
  }
  return shape;
}

}  // namespace

bool MakeVolumeUuid(const std::string& machineId, uint64_t serial, char out[SURVEY_UUID_TEXT_SIZE]) {
  char digits[24];
  const std::string_view serialText(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof(digits), serial).ptr - digits));
  uint8_t digest[16];
  if (!HashTexts(machineId, serialText, digest)) return false;
  SurveyUuid uuid;
  memcpy(&uuid, digest, sizeof(uuid));
  return UuidToText(out, SURVEY_UUID_TEXT_SIZE, uuid);
}

bool AddVolumeInfo(qvJSONNode* volume, const SysInfoMount& mount, const char* label) {
  VolumeFacts facts;
  if (!Volume_ReadFacts(mount, label, &facts)) return false;
  std::string machineId;  // empty without an identifier
  GetMachineIdString(&machineId);
  Volume_MakeUuid(machineId, &facts);
  VolumeOut out{volume};
  VolumeType fileSystem;
  fileSystem.take(mount.fsType);
  Volume_WriteInfo(&out, facts, fileSystem);
  return true;
}

// stack is the caller's, kept from one partition to the next so as not to be made again.
static bool FindVolumeForPartition(const char* root, const std::string& parent, const VolumeDevice& partition,
                                   const VolumeNumbers& numbers, const std::vector<SysInfoMount>& mounts,
                                   std::vector<VolumeDevice>* stack, std::vector<const VolumeDevice*>* out) {
  stack->clear();
  out->clear();
  Volume_Stack(root, parent, partition, numbers, mounts, 0, stack);
  for (const VolumeDevice& device : *stack)
    if (device.mount) out->push_back(&device);
  return !out->empty();
}

// Whether the kernel would name a partition of the disk so: the disk's name, "p" when that ends in
// a digit ("nvme0n1p2", "mmcblk0p1"), then the partition's number ("sda3").
static bool Volume_IsPartitionName(std::string_view name, const std::string& disk) {
  if (name.size() <= disk.size() || name.compare(0, disk.size(), disk) != 0) return false;
  size_t at = disk.size();
  if (!disk.empty() && isdigit(static_cast<unsigned char>(disk.back())) && name[at++] != 'p') return false;
  if (at == name.size()) return false;
  for (; at < name.size(); at++)
    if (!isdigit(static_cast<unsigned char>(name[at]))) return false;
  return true;
}

// A device the disk's volumes may be on, and its line of the kernel's table where that is known.
struct VolumeCandidate {
  std::string name;
  const SysInfoPartition* entry;
};

// The disk's partitions in name order, then the disk itself for a file system written on the
// whole disk: from the kernel's table where it is known, else from the disk's folder. False when
// the folder cannot be listed.
static bool Volume_Candidates(const char* root, const std::string& disk, const VolumeNumbers& numbers,
                              const SysInfoPartition* whole, std::vector<VolumeCandidate>* out) {
  if (numbers.partitionsKnown) {
    auto entry = std::lower_bound(numbers.partitions.begin(), numbers.partitions.end(), disk,
                                  [](const SysInfoPartition& e, const std::string& n) { return e.name < n; });
    for (; entry != numbers.partitions.end() && !entry->name.compare(0, disk.size(), disk); ++entry)
      if (Volume_IsPartitionName(entry->name, disk)) out->push_back({std::string(entry->name), &*entry});
  } else {
    std::vector<std::string> names;
    if (SysInfo_ListFolder(root, ("sys/block/" + disk).c_str(), SurveyDevices_CollectName, &names) != 0) return false;
    std::sort(names.begin(), names.end());
    // Its device number below tells a partition from anything else of that name.
    for (const std::string& name : names)
      if (name.size() > disk.size() && StartsWith(name, disk) && isdigit(static_cast<unsigned char>(name.back())))
        out->push_back({name, nullptr});
  }
  out->push_back({disk, whole});
  return true;
}

void ReadVolumeTables(VolumeTables* out) {
  const char* root = HardwareReport_GetRoot();
  const SysInfoRootHold hold(root);
  SysInfo_ReadMounts(root, &out->mounts, &out->mountText);
  Volume_ReadNumbers(root, out);
  Volume_ReadLabels(root, &out->labels);
}

bool AddDiskVolumes(qvJSONNode* device, const char* disk, const std::vector<SysInfoMount>& mounts) {
  const SysInfoRootHold hold(HardwareReport_GetRoot());
  VolumeTables tables;
  Volume_ReadNumbers(HardwareReport_GetRoot(), &tables);
  Volume_ReadLabels(HardwareReport_GetRoot(), &tables.labels);
  return AddDiskVolumes(device, disk, mounts, tables);
}

bool AddDiskVolumes(qvJSONNode* device, const char* disk, const std::vector<SysInfoMount>& mounts,
                    const VolumeTables& tables) {
  const char* root = HardwareReport_GetRoot();
  const SysInfoRootHold hold(root);  // several reads a volume
  const std::string folder = std::string("sys/block/") + disk;
  const VolumeNumbers& numbers = tables;
  // No medium: like a drive whose layout cannot be read. The table leaves out disks of no size;
  // its kibibytes read 0 for a disk of one sector, which its own size tells apart.
  const SysInfoPartition* whole = numbers.partitionsKnown ? Volume_FindNumbers(numbers, disk) : nullptr;
  char size[64];
  if ((!whole || whole->blocks == 0) &&
      (SysInfo_ReadText(root, (folder + "/size").c_str(), size, sizeof(size)) != 0 || !strcmp(size, "0")))
    return false;
  std::vector<VolumeCandidate> candidates;
  if (!Volume_Candidates(root, disk, numbers, whole, &candidates)) return false;
  const VolumeLabels& labels = tables.labels;
  // The list is filled where it lies in the device: writing a filled one would copy it whole.
  if (!HardwareReport_WriteMember(device, "volumes", qvJSONNode(QV_JSON_ARRAY))) return false;
  qvJSONArray* list = device->getObject()->find("volumes")->getArray();
  // Room for a volume a candidate at once, instead of growing a volume at a time.
  list->reserve(static_cast<uint32_t>(candidates.size()));
  std::vector<VolumeDevice> stack;
  std::vector<const VolumeDevice*> found;
  struct VolumeFound {
    VolumeFacts facts;
    VolumeDevice device;
  };
  std::vector<VolumeFound> volumes;
  volumes.reserve(candidates.size());
  VolumeShape shapes[VOLUME_SHAPES];
  VolumeType fileSystem;  // the last volume's
  static const std::string blockFolder = "sys/block";
  for (const VolumeCandidate& candidate : candidates) {
    const std::string& name = candidate.name;
    const std::string& parent = name == disk ? blockFolder : folder;
    VolumeDevice partition = {name, 0, 0, false, false};
    // An empty slot: the kernel's table leaves it out.
    if (numbers.partitionsKnown) {
      const SysInfoPartition* entry = candidate.entry;
      if (!entry || entry->blocks == 0) continue;
      partition.major = entry->major;
      partition.minor = entry->minor;
      partition.numbered = true;
    } else {
      const std::string partitionFolder = parent + "/" + name;
      char sectors[64];
      if (SysInfo_ReadText(root, (partitionFolder + "/size").c_str(), sectors, sizeof(sectors)) != 0 ||
          !strcmp(sectors, "0") || !Volume_Number(root, partitionFolder, numbers, &partition))
        continue;
    }
    if (!FindVolumeForPartition(root, parent, partition, numbers, mounts, &stack, &found)) continue;
    for (const VolumeDevice* volumeDevice : found) {
      volumes.push_back({{}, *volumeDevice});
      Volume_ReadFacts(*volumeDevice->mount, Volume_FindLabel(labels, volumeDevice->name), &volumes.back().facts);
    }
  }
  // Written once every volume is read: the reads run together, and so do the writes.
  std::string machineId;  // empty without an identifier; asked for by the first described volume
  bool askedMachineId = false;
  for (VolumeFound& got : volumes) {
    if (got.facts.described && !askedMachineId) {
      GetMachineIdString(&machineId);
      askedMachineId = true;
    }
    Volume_MakeUuid(machineId, &got.facts);
    fileSystem.take(got.device.mount->fsType);
    const VolumeShape& shape = Volume_Prototype(shapes, got.facts, got.device, fileSystem);
    if (!list->append(qvJSONNode())) continue;
    qvJSONNode* volume = list->get(list->getCount() - 1);
    volume->initCopy(shape.object);
    VolumeOut out{volume};
    // A copy short of its members (no memory for them) is written by name.
    const qvJSONObject* copied = volume->getObject();
    if (shape.bySlots && copied && copied->getCount() == shape.object.getObject()->getCount()) out.slots = shape.slots;
    Volume_Write(&out, got.facts, got.device, fileSystem);
  }
  return true;
}
