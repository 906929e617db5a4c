#pragma once
// Facts of the machine's devices for the hardware survey, read below a root like the readers of
// sysinfo_linux.h: larger bounded files, file-system sizes, the mount table, HID report
// descriptors' collections and the ATA IDENTIFY words libata keeps.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The most bytes of a table file (the mount table) read whole.
constexpr size_t SYSINFO_TABLE_LIMIT = 1u << 20;
// The longest mount-table line taken; a longer one is refused.
constexpr size_t SYSINFO_MOUNT_LINE_MAX = 4096;
constexpr size_t SYSINFO_MAX_MOUNTS = 4096;
// Collections one report descriptor may open, and how deep they may nest.
constexpr int SYSINFO_HID_MAX_COLLECTIONS = 256;
constexpr int SYSINFO_HID_MAX_DEPTH = 32;
// The ATA IDENTIFY DEVICE data: 256 words.
constexpr int SYSINFO_ATA_ID_WORDS = 256;

// A whole file of at most limit bytes; EFBIG (out then holds the first limit) past it.
int SysInfo_ReadFile(const char* root, const char* path, std::string* out, size_t limit);

// A table file read whole. The entries parsed from it view its bytes, so it must live as long as
// they do; a move keeps the bytes where they are.
struct SysInfoTableText {
  std::unique_ptr<char[]> bytes;
  size_t length = 0;
};
// The file of at most limit bytes; EFBIG past it, and then nothing is kept.
int SysInfo_ReadTableText(const char* root, const char* path, size_t limit, SysInfoTableText* out);
// The room a table's first read is given; a larger table doubles it.
constexpr size_t SYSINFO_TABLE_FIRST_READ = 16384;

// The last component of the target of each link names[i] in folder below root ("8:1" in
// sys/dev/block gives "sda1"): links are read, never followed. leaves[i] is empty where the name is
// missing, not a link, or not one plain name. Fails only when the folder cannot be opened.
int SysInfo_ReadLinkLeaves(const char* root, const char* folder, const std::vector<std::string>& names,
                           std::vector<std::string>* leaves);

// Where path below root leads once every link in it is followed, as a path from the root with no
// leading slash ("sys/devices/pci0000:00/0000:00:1f.3"); the root itself gives "".
int SysInfo_ResolvePath(const char* root, const char* path, std::string* out);

struct SysInfoFileSystemSpace {
  uint64_t totalBytes;
  uint64_t freeBytes;  // available to the calling user
  uint64_t serial;     // the file system's id
};
// statvfs of the file system that holds path below root.
int SysInfo_StatFileSystem(const char* root, const char* path, SysInfoFileSystemSpace* out);

// One line of /proc/self/mountinfo, its octal escapes (\040 and the like) decoded. The fields
// view the line they were parsed from (not terminated).
struct SysInfoMount {
  uint32_t major;
  uint32_t minor;
  std::string_view root;        // the folder of the file system mounted here
  std::string_view mountPoint;
  std::string_view fsType;
  std::string_view source;
};
// False for a malformed line or one past SYSINFO_MOUNT_LINE_MAX bytes. The fields' escapes are
// decoded in the line itself.
bool SysInfo_ParseMountInfoLine(char* line, size_t length, SysInfoMount* out);
// The mounts of proc/self/mountinfo in order, malformed lines skipped; E2BIG past
// SYSINFO_MAX_MOUNTS, EFBIG past SYSINFO_TABLE_LIMIT. They view text.
int SysInfo_ReadMounts(const char* root, std::vector<SysInfoMount>* out, SysInfoTableText* text);

// The block devices the kernel lists in proc/partitions: whole disks and partitions of non-zero
// size, device-mapper and md devices among them.
constexpr size_t SYSINFO_MAX_PARTITIONS = 4096;
constexpr size_t SYSINFO_BLOCK_NAME_MAX = 255;
struct SysInfoPartition {
  uint32_t major;
  uint32_t minor;
  uint64_t blocks;        // of 1024 bytes
  std::string_view name;  // as sysfs names it: "sda1", "dm-0", "cciss!c0d0"; views the line
};
// One line "major minor blocks name"; false for the heading, a blank or malformed line, a name
// past SYSINFO_BLOCK_NAME_MAX bytes or a line past SYSINFO_MOUNT_LINE_MAX. The name is made
// sysfs's in the line itself.
bool SysInfo_ParsePartitionLine(char* line, size_t length, SysInfoPartition* out);
// The devices of proc/partitions in order, malformed lines skipped; E2BIG past
// SYSINFO_MAX_PARTITIONS, EFBIG past SYSINFO_TABLE_LIMIT. They view text.
int SysInfo_ReadPartitions(const char* root, std::vector<SysInfoPartition>* out, SysInfoTableText* text);

// The collections of a HID report descriptor, in the order they open.
struct SysInfoHidUsage {
  uint16_t page;
  uint16_t usage;
};
struct SysInfoHidCollections {
  bool haveTop;            // the first top-level collection
  SysInfoHidUsage top;
  int count;               // the collections below the top ones, as link collections
  SysInfoHidUsage links[SYSINFO_HID_MAX_COLLECTIONS];
  int buttonInputUsages;   // the most Button-page usages input reports can carry at once
};
// False on a malformed descriptor: an item past the end, a long item, collections deeper than
// SYSINFO_HID_MAX_DEPTH or more than SYSINFO_HID_MAX_COLLECTIONS, an end without a collection.
bool SysInfo_ParseHidCollections(const uint8_t* descriptor, size_t length, SysInfoHidCollections* out);

// The words of a libata "id" file (256 hexadecimal words of four digits) as the 512 bytes of
// IDENTIFY data, each word little-endian. False unless exactly 256 words are there.
bool SysInfo_ParseAtaIdWords(const char* text, size_t length, uint8_t out[SYSINFO_ATA_ID_WORDS * 2]);

// IDENTIFY DEVICE sent to a disk's block node through the SCSI layer's ATA PASS-THROUGH (16)
// command, for ATA drives libata does not drive (behind a USB bridge or a SAS adapter). The node
// must be a block device; EIO when the drive refuses the command or answers with less than the
// whole block, EINVAL when the block fails SysInfo_IsAtaIdentifyValid.
constexpr int SYSINFO_ATA_PASS_THROUGH_TIMEOUT_MS = 3000;
int SysInfo_AtaPassThroughIdentify(const char* node, uint8_t out[SYSINFO_ATA_ID_WORDS * 2]);
// Whether a block reads as IDENTIFY data: not all zeros, and when word 255 carries the integrity
// signature 0xA5 in its low byte, the bytes summing to 0 modulo 256.
bool SysInfo_IsAtaIdentifyValid(const uint8_t data[SYSINFO_ATA_ID_WORDS * 2]);

// What a Bluetooth controller says of itself through the HCI informational commands, which a raw
// HCI socket may send without privileges: Read Local Version Information, Read Local Supported
// Features and Read Local Extended Features.
constexpr uint16_t SYSINFO_HCI_READ_LOCAL_VERSION = 0x1001;
constexpr uint16_t SYSINFO_HCI_READ_LOCAL_FEATURES = 0x1003;
constexpr uint16_t SYSINFO_HCI_READ_LOCAL_EXT_FEATURES = 0x1004;
// How long one command waits for its answer, and the other packets read meanwhile at most.
constexpr int SYSINFO_HCI_TIMEOUT_MS = 500;
constexpr int SYSINFO_HCI_MAX_PACKETS = 16;
// The longest event packet: type, code, length and 255 parameter bytes.
constexpr size_t SYSINFO_HCI_EVENT_MAX = 258;

struct SysInfoHciVersion {
  uint8_t hciVersion;
  uint16_t hciRevision;
  uint8_t lmpVersion;
  uint16_t manufacturer;
  uint16_t lmpSubversion;
};
// The return parameters of an event packet read from an HCI socket when it completes opcode,
// status byte first; false for any other packet or one whose lengths do not hold.
bool SysInfo_ParseHciCommandComplete(const uint8_t* packet, size_t length, uint16_t opcode, const uint8_t** params,
                                     size_t* count);
// Whether the packet is a Command Status event refusing opcode (its answer will not come).
bool SysInfo_IsHciCommandRefused(const uint8_t* packet, size_t length, uint16_t opcode);
// Return parameters of the three commands; false unless the status is 0 and every byte is there.
bool SysInfo_ParseHciVersion(const uint8_t* params, size_t count, SysInfoHciVersion* out);
bool SysInfo_ParseHciFeatures(const uint8_t* params, size_t count, uint64_t* features);
bool SysInfo_ParseHciExtendedFeatures(const uint8_t* params, size_t count, uint8_t page, uint64_t* features);
// Sends one command with count parameter bytes to controller hciN and copies the return
// parameters of its answer into answer; ETIMEDOUT when none comes in SYSINFO_HCI_TIMEOUT_MS,
// EIO when it is refused, errno when the socket cannot be made (no Bluetooth in the kernel).
int SysInfo_HciCommand(int device, uint16_t opcode, const uint8_t* params, size_t count, uint8_t* answer, size_t size,
                       size_t* length);
