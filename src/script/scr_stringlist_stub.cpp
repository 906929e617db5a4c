#include "script/scr_stringlist.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "script/scr_stringlist_text.h"

// Not built yet: a growing table; ids are 1-based indices. A string whose references reach 0 is
// freed in its counts only: its text stays in place (a deque never moves it), so handed-out
// pointers stay valid, and the same text takes the same id again.
namespace {

struct SLStubEntry {
  std::string text;
  uint32_t refs;
  uint32_t users;
};

struct SLStub {
  std::mutex mutex;
  std::deque<SLStubEntry> entries;
  std::unordered_map<std::string, uint32_t> ids;
};

SLStub& Stub() {
  static SLStub stub;
  return stub;
}

SLStubEntry* Entry(SLStub& stub, uint32_t id) {
  return id == 0 || id > stub.entries.size() ? nullptr : &stub.entries[id - 1];
}

void DropReference(SLStubEntry* entry) {
  if (entry->refs && --entry->refs == 0) entry->users = 0;
}

}  // namespace

uint32_t SL_GetString(const char* text, uint32_t userMask) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  auto found = stub.ids.find(text);
  uint32_t id;
  if (found != stub.ids.end()) {
    id = found->second;
  } else {
    stub.entries.push_back({text, 0, 0});
    id = static_cast<uint32_t>(stub.entries.size());
    stub.ids.emplace(text, id);
  }
  SLStubEntry* entry = Entry(stub, id);
  entry->refs++;
  entry->users |= userMask & 0xFF;
  return id;
}

const char* SL_ConvertToString(uint32_t id) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  SLStubEntry* entry = Entry(stub, id);
  return entry ? entry->text.c_str() : nullptr;
}

void SL_RemoveRefToString(uint32_t id) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  if (SLStubEntry* entry = Entry(stub, id)) DropReference(entry);
}

void SL_AddUser(uint32_t id, uint32_t user) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  SLStubEntry* entry = Entry(stub, id);
  if (!entry) return;
  const uint32_t bit = user & 0xFF;
  if (bit && (entry->users & bit)) return;
  entry->users |= bit;
  entry->refs++;
}

void SL_TransferUser(uint32_t fromUser, uint32_t toUser) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  for (SLStubEntry& entry : stub.entries) {
    if (!(entry.users & fromUser)) continue;
    entry.users &= ~fromUser;
    // A string that already held the second bit keeps one reference for it.
    if (entry.users & toUser) {
      DropReference(&entry);
    } else {
      entry.users |= toUser;
    }
  }
}

void SL_RemoveUser(uint32_t userMask) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  for (SLStubEntry& entry : stub.entries) {
    if (!(entry.users & userMask)) continue;
    entry.users &= ~userMask;
    DropReference(&entry);
  }
}

void SL_ShutdownUser(uint32_t user) { SL_RemoveUser(user); }

uint32_t SL_GetRefCount(uint32_t id) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  SLStubEntry* entry = Entry(stub, id);
  return entry ? entry->refs : 0;
}

uint32_t SL_GetUserMask(uint32_t id) {
  SLStub& stub = Stub();
  std::lock_guard<std::mutex> lock(stub.mutex);
  SLStubEntry* entry = Entry(stub, id);
  return entry ? entry->users : 0;
}
