#pragma once
// Loose stream files in memory for the stream reads: the file-system back-end they open and
// read through, with open and close counts and a hook that runs inside a read (where another
// thread could cancel the job), and the names the reads look the files up by.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/files/db_filesys.h"
#include "core/files/stream_pack.h"

namespace sndtest {

// Loose stream files in memory, with open and close counts and a hook that runs inside a read
// (where another thread could cancel the job).
class MemoryStreamFS final : public DB_FileSysInterface {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  int opens = 0, closes = 0;
  std::function<void()> duringRead;

  DBFile* OpenFile(int, const char* name) override {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    opens++;
    return reinterpret_cast<DBFile*>(new Open{&it->second});
  }
  int BeginRead(DBFile* handle, uint64_t offset, uint64_t size, void* buffer) override {
    Open* f = reinterpret_cast<Open*>(handle);
    f->last = offset < f->bytes->size() ? std::min<uint64_t>(size, f->bytes->size() - offset) : 0;
    if (f->last) memcpy(buffer, f->bytes->data() + offset, f->last);
    return f->last ? DB_READ_OK : DB_READ_EOF;
  }
  int WaitRead(DBFile* handle, uint64_t* bytes) override {
    if (duringRead) duringRead();
    *bytes = reinterpret_cast<Open*>(handle)->last;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile* handle) override { return reinterpret_cast<Open*>(handle)->bytes->size(); }
  void CloseFile(DBFile* handle) override {
    closes++;
    delete reinterpret_cast<Open*>(handle);
  }
  bool FileExists(int, const char* name) override { return files.count(name) != 0; }

 private:
  struct Open {
    const std::vector<uint8_t>* bytes;
    uint64_t last = 0;
  };
};

inline std::vector<uint8_t> Pattern(size_t size, int seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; i++) data[i] = static_cast<uint8_t>((i * 7 + seed) & 0xff);
  return data;
}

inline StreamFileId Loose(const char* name) {
  StreamFileSource source{0, 0, "music", name, 0, 0};
  StreamFileId id;
  Stream_MakeFileId(&source, &id);
  return id;
}

inline std::string LoosePath(const char* name) { return std::string("raw\\sound\\music\\") + name + ".flac"; }

}  // namespace sndtest
