/*
 * Checks how a stream file id is built, hashed and copied, and how it leads to an open file: a
 * numbered pack, whose file stays in a shared table, or a loose sound, whose file belongs to the
 * handle. The module reaches files through the global DB_ActiveFileSys, which the fixture points
 * at an in-memory back-end that logs opens, reads and closes. Stream_OpenPackFile turns an id into
 * a handle, and Stream_ReadAligned reads from that handle. The pack table outlives the handles, so
 * it has to be emptied before the fake back-end is gone.
 */
#include "core/files/stream_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"

namespace {

// An in-memory back-end: names with their path kind, byte contents, and a log of the reads.
struct FakeFile {
  std::string key;
  uint64_t pendingOffset = 0, pendingSize = 0;
  void* pendingBuffer = nullptr;
};

// Handles are FakeFile objects passed as opaque DBFile pointers. OpenFile creates them and
// CloseFile deletes them; live lists the ones in between, so TearDown can spot a leak.
class FakeFS final : public DB_FileSysInterface {
 public:
  std::map<std::string, std::vector<char>> files;
  std::vector<std::string> opens;  // every attempt, "kind:name"
  std::vector<std::pair<uint64_t, uint64_t>> reads;
  int closes = 0;
  std::vector<FakeFile*> live;

  static std::string Key(int kind, const char* name) { return std::to_string(kind) + ":" + name; }

  DBFile* OpenFile(int kind, const char* name) override {
    opens.push_back(Key(kind, name));
    if (!files.count(Key(kind, name))) return nullptr;
    FakeFile* f = new FakeFile{Key(kind, name)};
    live.push_back(f);
    return reinterpret_cast<DBFile*>(f);
  }
  // Notes the request; the bytes are copied in WaitRead, so the buffer has to stay valid until
  // then. A file holds one pending read, and a second BeginRead replaces it.
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override {
    FakeFile* f = reinterpret_cast<FakeFile*>(file);
    reads.push_back({offset, size});
    f->pendingOffset = offset;
    f->pendingSize = size;
    f->pendingBuffer = buffer;
    return offset >= files[f->key].size() ? DB_READ_EOF : DB_READ_OK;
  }
  int WaitRead(DBFile* file, uint64_t* bytes) override {
    FakeFile* f = reinterpret_cast<FakeFile*>(file);
    const std::vector<char>& data = files[f->key];
    uint64_t n = 0;
    if (f->pendingOffset < data.size()) {
      n = std::min<uint64_t>(f->pendingSize, data.size() - f->pendingOffset);
      memcpy(f->pendingBuffer, data.data() + f->pendingOffset, n);
    }
    if (bytes) *bytes = n;
    // A short or empty read also returns DB_READ_OK here, so callers have to go by the byte count.
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile* file) override {
    return files[reinterpret_cast<FakeFile*>(file)->key].size();
  }
  void CloseFile(DBFile* file) override {
    closes++;
    FakeFile* f = reinterpret_cast<FakeFile*>(file);
    live.erase(std::find(live.begin(), live.end(), f));
    delete f;
  }
  bool FileExists(int kind, const char* name) override { return files.count(Key(kind, name)); }
};

std::vector<char> Pattern(size_t size, int seed) {
  std::vector<char> data(size);
  for (size_t i = 0; i < size; i++) data[i] = static_cast<char>((i * 13 + seed) & 0xff);
  return data;
}

class StreamPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool ready = false;
    if (!ready) {
      Sys_InitMainThread();
      ready = true;
    }
    previous_ = DB_ActiveFileSys;
    DB_ActiveFileSys = &fs_;
  }
  void TearDown() override {
    // Has to come before the back-end is switched back: the pack table holds files of fs_, and
    // left there they would outlive it.
    Stream_ClosePackFiles();
    EXPECT_TRUE(fs_.live.empty());
    DB_ActiveFileSys = previous_;
  }
  FakeFS fs_;
  DB_FileSysInterface* previous_ = nullptr;
};

// Reference FNV-1a, written apart from the module.
uint32_t Fnv1a(const std::vector<unsigned char>& bytes) {
  // The standard 32-bit offset basis; the next line xors before it multiplies by the prime, and
  // the product wraps modulo 2^32.
  uint32_t h = 2166136261u;
  for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
  // 0xFFFFFFFF is not used as a hash value; 1 takes its place.
  return h == 0xFFFFFFFFu ? 1 : h;
}

StreamFileId Packed(uint16_t language, uint16_t pack, uint64_t offset, uint64_t size) {
  StreamFileSource source{language, pack, nullptr, nullptr, offset, size};
  StreamFileId id;
  Stream_MakeFileId(&source, &id);
  return id;
}

StreamFileId Loose(uint16_t language, const char* folder, const char* name) {
  // Pack index 0 marks a loose file, which is found by folder and name instead of by offset and
  // size.
  StreamFileSource source{language, 0, folder, name, 0, 0};
  StreamFileId id;
  Stream_MakeFileId(&source, &id);
  return id;
}

TEST(StreamFileIdTest, HashesKeyBytesOrLooseName) {
  // Published FNV-1a vector: "a" -> 0xe40c292c. Loose names hash without the zero.
  StreamFileId a{};
  a.name[0] = 'a';
  EXPECT_EQ(Stream_HashFileId(&a), 0xe40c292cu);

  const StreamFileId packed = Packed(1, 3, 0x0102030405060708ull, 0x1122334455667788ull);
  // Twenty bytes, low byte first: offset (8), size (8), language (2) and pack index (2).
  const std::vector<unsigned char> key = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                          0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                          0x01, 0x00, 0x03, 0x00};
  EXPECT_EQ(Stream_HashFileId(&packed), Fnv1a(key));

  const StreamFileId common = Packed(0, 3, 4096, 100);
  const StreamFileId localized = Packed(1, 3, 4096, 100);
  EXPECT_NE(Stream_HashFileId(&common), Stream_HashFileId(&localized));

  const StreamFileId loose = Loose(0, "sfx", "shot");
  EXPECT_STREQ(loose.name, "sfx\\shot");
  const std::string text = "sfx\\shot";
  EXPECT_EQ(Stream_HashFileId(&loose), Fnv1a({text.begin(), text.end()}));
}

TEST(StreamFileIdTest, CopyAndNullRules) {
  // A loose id is null when it has no folder and its name is empty or "null", in upper or lower
  // case. A packed id is null when offset and size are both 0; either one being set makes it real.
  struct Case {
    StreamFileId id;
    bool isNull;
  } cases[] = {
      {Loose(0, "", ""), true},
      {Loose(0, "", "NULL"), true},
      {Loose(0, "", "null"), true},
      {Loose(0, "sfx", "null"), false},
      {Loose(0, "sfx", "shot"), false},
      {Packed(0, 2, 0, 0), true},
      {Packed(0, 2, 0, 10), false},
      {Packed(0, 2, 4096, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stream_IsNullFileId(&c.id), c.isNull) << c.id.packIndex;
    StreamFileId copy;
    // Filler bytes, so a field that the copy misses does not happen to be zero.
    memset(&copy, 0x5a, sizeof(copy));
    Stream_CopyFileId(&c.id, &copy);
    EXPECT_EQ(Stream_HashFileId(&copy), Stream_HashFileId(&c.id));
    EXPECT_EQ(Stream_IsNullFileId(&copy), c.isNull);
  }
  // A name longer than the field is cut, always terminated.
  const std::string longName(100, 'x');
  const StreamFileId cut = Loose(0, "f", longName.c_str());
  EXPECT_EQ(strlen(cut.name), static_cast<size_t>(STREAM_LOOSE_NAME_SIZE - 1));
}

TEST_F(StreamPackTest, PacksOpenByLanguageAndKeepTheirHandle) {
  fs_.files[FakeFS::Key(DB_PATH_ZONE_4, "soundfile3.pak")] = Pattern(3 * 4096, 1);
  fs_.files[FakeFS::Key(DB_PATH_ZONE_LOCALIZED_5, "eng_soundfile3.pak")] = Pattern(3 * 4096, 2);
  StreamFileId common = Packed(0, 3, 4096, 200);
  StreamFileId localized = Packed(1, 3, 4096, 200);
  StreamHandle a{}, b{}, again{};
  Stream_OpenPackFile(&a, &common);
  Stream_OpenPackFile(&b, &localized);
  Stream_OpenPackFile(&again, &common);
  ASSERT_TRUE(Stream_IsOpen(&a));
  ASSERT_TRUE(Stream_IsOpen(&b));
  EXPECT_NE(a.file, b.file);
  EXPECT_EQ(again.file, a.file);
  EXPECT_TRUE(a.shared);
  // Length and base come from the id, not from the pack, which is 12288 bytes long.
  EXPECT_EQ(a.length, 200u);
  EXPECT_EQ(a.baseOffset, 4096u);
  EXPECT_EQ(fs_.opens, (std::vector<std::string>{"4:soundfile3.pak", "5:eng_soundfile3.pak"}));
  // Shared: closing the handle leaves the pack open.
  Stream_CloseHandle(&a);
  EXPECT_TRUE(Stream_IsClosed(&a));
  EXPECT_EQ(fs_.closes, 0);
  Stream_ClosePackFiles();
  // One close per pack. b and again still point at the closed files and may not be used after
  // this.
  EXPECT_EQ(fs_.closes, 2);
}

TEST_F(StreamPackTest, ImagePacksAndRefusedIndices) {
  fs_.files[FakeFS::Key(DB_PATH_ZONE_4, "imagefile7.pak")] = Pattern(4096, 3);
  DBFile* table[STREAM_IMAGE_PACK_TABLE_SIZE] = {};
  // The table belongs to this test, so Stream_ClosePackFiles does not know it and the image is
  // closed by hand further down.
  DBFile* image = Stream_OpenPack(table, STREAM_IMAGE_PACK_TABLE_SIZE, true, 7, false);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(table[7], image);
  EXPECT_EQ(Stream_OpenPack(table, STREAM_IMAGE_PACK_TABLE_SIZE, true, 97, false), nullptr);
  EXPECT_EQ(Stream_OpenPack(table, STREAM_IMAGE_PACK_TABLE_SIZE, true, -1, false), nullptr);
  // A pack that does not open stays out of the table and is tried again next time.
  EXPECT_EQ(Stream_OpenPack(table, STREAM_IMAGE_PACK_TABLE_SIZE, true, 8, false), nullptr);
  EXPECT_EQ(Stream_OpenPack(table, STREAM_IMAGE_PACK_TABLE_SIZE, true, 8, false), nullptr);
  EXPECT_EQ(std::count(fs_.opens.begin(), fs_.opens.end(), "4:imagefile8.pak"), 2);
  fs_.CloseFile(image);
  // An id with a pack index beyond the sound table opens nothing.
  StreamFileId far = Packed(0, STREAM_PACK_TABLE_SIZE, 0, 10);
  StreamHandle h{};
  Stream_OpenPackFile(&h, &far);
  EXPECT_TRUE(Stream_IsClosed(&h));
}

TEST_F(StreamPackTest, LooseSoundsFallBackToDevraw) {
  fs_.files[FakeFS::Key(DB_PATH_NONE, "devraw\\english\\sound\\vo\\line.flac")] = Pattern(5000, 4);
  fs_.files[FakeFS::Key(DB_PATH_NONE, "raw\\sound\\sfx\\shot.flac")] = Pattern(300, 5);
  StreamFileId localized = Loose(1, "vo", "line");
  StreamHandle h{};
  Stream_OpenPackFile(&h, &localized);
  ASSERT_TRUE(Stream_IsOpen(&h));
  // A loose id carries no size, so the length is that of the file.
  EXPECT_EQ(h.length, 5000u);
  EXPECT_EQ(h.baseOffset, 0u);
  // This handle owns its file, so closing the handle closes the file too, unlike with a pack.
  EXPECT_FALSE(h.shared);
  EXPECT_EQ(fs_.opens, (std::vector<std::string>{"6:raw\\english\\sound\\vo\\line.flac",
                                                 "6:devraw\\english\\sound\\vo\\line.flac"}));
  Stream_CloseHandle(&h);
  EXPECT_EQ(fs_.closes, 1);

  StreamFileId common = Loose(0, "sfx", "shot");
  Stream_OpenPackFile(&h, &common);
  EXPECT_TRUE(Stream_IsOpen(&h));
  Stream_CloseHandle(&h);

  StreamFileId missing = Loose(0, "sfx", "none");
  Stream_OpenPackFile(&h, &missing);
  EXPECT_TRUE(Stream_IsClosed(&h));
  EXPECT_EQ(h.length, 0u);
}

TEST_F(StreamPackTest, AlignedReadsRoundAndMoveThePointer) {
  const std::vector<char> data = Pattern(4 * 4096, 6);
  fs_.files[FakeFS::Key(DB_PATH_ZONE_4, "soundfile1.pak")] = data;
  // The read runs from the start rounded down to the end rounded up, in units of 4096, and head is
  // the distance from there to the wanted byte. Offset 4000 with size 200 ends at 4200, hence 0 to
  // 8192. The fifth row wants 16334 to 16434: it reads from 12288, gets the last 4096 bytes, and
  // 4096 - 4046 leaves 50.
  struct Case {
    uint64_t base, length, offset, size;
    uint64_t readStart, readSize, head, result;
  } cases[] = {
      // Offsets within a pack entry add the entry's base.
      {0, 0, 5000, 100, 4096, 4096, 904, 100},
      {4096, 1000, 904, 100, 4096, 4096, 904, 100},
      {0, 0, 4000, 200, 0, 8192, 4000, 200},
      {0, 0, 8192, 4096, 8192, 4096, 0, 4096},
      // Past the end only what exists is counted; nothing beyond head gives 0.
      {0, 0, 4 * 4096 - 50, 100, 3 * 4096, 8192, 4096 - 50, 50},
      {0, 0, 4 * 4096 + 10, 100, 4 * 4096, 4096, 10, 0},
  };
  StreamFileId id = Packed(0, 1, 0, 4 * 4096);
  StreamHandle h{};
  Stream_OpenPackFile(&h, &id);
  ASSERT_TRUE(Stream_IsOpen(&h));
  alignas(4096) static char buffer[4096 * 4];
  for (const Case& c : cases) {
    h.baseOffset = c.base;
    h.length = c.length;
    fs_.reads.clear();
    char* p = buffer;
    EXPECT_EQ(Stream_ReadAligned(&h, 0, &p, c.offset, c.size), c.result) << c.offset;
    ASSERT_EQ(fs_.reads.size(), 1u);
    // Pattern repeats every 256 bytes, so this check tells which page was read; the byte
    // comparison below cannot tell pages apart.
    EXPECT_EQ(fs_.reads[0], std::make_pair(c.readStart, c.readSize)) << c.offset;
    EXPECT_EQ(p - buffer, static_cast<ptrdiff_t>(c.head));
    // The base counts when the handle has a length: in the second row 904 + 4096 = 5000, the same
    // bytes as in the first.
    const uint64_t at = c.offset + (c.length ? c.base : 0);
    // The last row starts past the end of data, where there is nothing to compare.
    if (c.result) {
      EXPECT_EQ(memcmp(p, data.data() + at, c.result), 0);
    }
  }
}

}  // namespace
