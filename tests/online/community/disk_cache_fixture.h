#pragma once
// A private game folder with the file system started on it and both disk caches open.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "online/community/disk_cache.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

inline uint32_t TocCrc(const std::vector<uint8_t>& toc) {
  return static_cast<uint32_t>(crc32(0L, toc.data() + 4, DISKCACHE_TOC_SIZE - 4));
}

class DiskCacheTest : public ::testing::Test {
 protected:
  static bool StartMainThread() {
    static bool ready = false;
    if (!ready) {
      Sys_InitMainThread();
      Hunk_Init();
      ready = true;
    }
    return ready;
  }

  void SetUp() override {
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_dcache_");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "main");
    fs::current_path(dir_);
    std::ofstream(dir_ / "main/fileSysCheck.cfg") << "// start check\n";
    Dvar_Shutdown();
    Dvar_Init();
    FS_Start();
    DiskCache_RegisterDvars();
    ASSERT_TRUE(DiskCache_Init());
  }
  void TearDown() override {
    DiskCache_Shutdown();
    FS_Shutdown();
    Dvar_Shutdown();
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }

  void Restart() {
    DiskCache_Shutdown();
    ASSERT_TRUE(DiskCache_Init());
  }

  fs::path CacheFile(const std::string& name) const {
    for (const auto& item : fs::recursive_directory_iterator(dir_)) {
      if (item.path().filename() == name) return item.path();
    }
    return {};
  }

  std::vector<uint8_t> ReadFile(const std::string& name) const {
    std::ifstream in(CacheFile(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(CacheFile(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static bool Put(int cache, uint64_t id, const std::vector<uint8_t>& data, uint32_t kind = DCKIND_LIVE,
                  const char* name = "zone.ff") {
    return DiskCache_WriteEntry(cache, id, kind, name, static_cast<int>(strlen(name)), 7, 1, 2, false,
                                static_cast<uint32_t>(data.size()), data.data());
  }
  static int Blocks(int cache, uint64_t id, uint32_t kind = DCKIND_LIVE) {
    DiskCacheEntry entry;
    if (!DiskCache_GetEntry(cache, id, kind, &entry)) return -1;
    int count = 0;
    for (uint8_t b : entry.blocks) count += __builtin_popcount(b);
    return count;
  }

  bool threadReady_ = StartMainThread();
  ComErrorJumpPoint jumpPoint_;
  fs::path oldDir_;
  fs::path dir_;
};

