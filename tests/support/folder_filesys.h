#pragma once
// Zone files served from folders, as the database thread reads them through its file-system
// back-end: each opened file is read whole into memory. Tests and benchmarks alike.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/db_filesys.h"

namespace zonefiles {

namespace fs = std::filesystem;

// Every file of the folder by its name; each opened file is read whole into memory.
class FolderFileSys final : public DB_FileSysInterface {
 public:
  explicit FolderFileSys(fs::path folder) : folder_(std::move(folder)) {}

  DBFile* OpenFile(int, const char* name) override {
    std::ifstream in(folder_ / name, std::ios::binary);
    if (!in) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto* file = new Open;
    file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return reinterpret_cast<DBFile*>(file);
  }
  int BeginRead(DBFile* handle, uint64_t offset, uint64_t size, void* buffer) override {
    Open* file = reinterpret_cast<Open*>(handle);
    if (offset >= file->bytes.size()) return DB_READ_EOF;
    file->last = std::min<uint64_t>(size, file->bytes.size() - offset);
    memcpy(buffer, file->bytes.data() + offset, file->last);
    return DB_READ_OK;
  }
  int WaitRead(DBFile* handle, uint64_t* bytesRead) override {
    if (bytesRead) *bytesRead = reinterpret_cast<Open*>(handle)->last;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile* handle) override { return reinterpret_cast<Open*>(handle)->bytes.size(); }
  void CloseFile(DBFile* handle) override { delete reinterpret_cast<Open*>(handle); }
  bool FileExists(int, const char* name) override { return fs::exists(folder_ / name); }

 private:
  struct Open {
    std::vector<char> bytes;
    uint64_t last = 0;
  };
  fs::path folder_;
  std::mutex mutex_;
};

// A game folder's zones, the English ones below "english", as the engine finds them.
class GameFolderFileSys final : public DB_FileSysInterface {
 public:
  explicit GameFolderFileSys(const fs::path& zoneFolder) : zones_(zoneFolder), english_(zoneFolder / "english") {}
  DBFile* OpenFile(int pathKind, const char* name) override { return Pick(pathKind).OpenFile(pathKind, name); }
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override {
    return zones_.BeginRead(file, offset, size, buffer);
  }
  int WaitRead(DBFile* file, uint64_t* bytesRead) override { return zones_.WaitRead(file, bytesRead); }
  uint64_t GetFileSize(DBFile* file) override { return zones_.GetFileSize(file); }
  void CloseFile(DBFile* file) override { zones_.CloseFile(file); }
  bool FileExists(int pathKind, const char* name) override { return Pick(pathKind).FileExists(pathKind, name); }

 private:
  FolderFileSys& Pick(int pathKind) { return pathKind == 1 ? english_ : zones_; }
  FolderFileSys zones_;
  FolderFileSys english_;
};

}  // namespace zonefiles
