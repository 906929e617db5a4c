// The contacts block of a migrating host, read into a populated server world (bodies resting on
// a mesh and on each other), which then steps. The world block is the one the target saved from
// its own scene at start-up. An input whose first byte is odd is a contacts block of its own;
// otherwise it patches the saved one: bytes 1 and 2 give an offset, the rest is XORed in from
// there, and with bit 1 of the first byte set the block ends where the patch does. A malformed
// block may only raise its error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_archive_scene.h"

namespace {

struct Saved {
  PhysArchiveScene scene{4};
  std::vector<uint8_t> world;
  std::vector<uint8_t> contacts;
};

Saved* Start() {
  Sys_InitMainThread();
  Dvar_Init();
  Phys_Startup();
  auto* saved = new Saved;
  saved->scene.CreateWorld();
  saved->scene.Drop(9);
  PhysArchiveScene::Step(40);
  std::vector<uint8_t> buffer(1 << 20);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  const uint64_t start = file.position;
  Phys_ArchiveServerWorld(&file);
  const uint64_t middle = file.position;
  Phys_ArchiveServerWorldContacts(&file);
  saved->world.assign(buffer.begin() + start, buffer.begin() + middle);
  saved->contacts.assign(buffer.begin() + middle, buffer.begin() + file.position);
  MemFile_StartSegment(&file, -1, 0);
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Saved* saved = Start();
  std::vector<uint8_t> block;
  if (size > 0 && (data[0] & 1)) {
    block.assign(data + 1, data + size);
  } else {
    block = saved->contacts;
    const size_t offset = size >= 3 ? (data[1] | data[2] << 8) % (block.size() + 1) : block.size();
    size_t end = offset;
    for (size_t i = 3; i < size && end < block.size(); i++) block[end++] ^= data[i];
    if (size > 0 && (data[0] & 2)) block.resize(end);
  }
  static std::vector<uint8_t> buffer;
  buffer.assign(saved->world.size() + block.size() + 256, 0);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  MemFile_WriteData(&file, saved->world.size(), saved->world.data());
  MemFile_WriteData(&file, block.size(), block.data());
  MemFile_StartSegment(&file, -1, 0);
  if (file.failed) return 0;
  try {
    ComErrorJumpPoint jumpPoint;
    saved->scene.Load(&file, buffer.data(), file.size);
    MemFile_BeginSegmentRead(&file, -1);
    PhysArchiveScene::Step(3);
  } catch (const ComErrorJump&) {
    MemFile_BeginSegmentRead(&file, -1);
    Com_ResetErrorState();
    PhysArchiveScene::Step(1);
  }
  return 0;
}
