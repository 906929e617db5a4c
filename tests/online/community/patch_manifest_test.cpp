/*
 * Builds small patch manifests as text, signs them with a key made for the run, and checks how
 * they are parsed, verified, read back from the disk cache and used to check a patch file. Fields
 * supplies the members a case varies, Text lays them out, and Signed parses that text to get the
 * record whose bytes are signed. The installed public key is shared by the whole process: Key()
 * installs the run's key again at each call, while the key-file and patchtool tests replace it. A
 * test that verifies must therefore have the matching key installed just before.
 */
#include "online/community/patch_manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "online/community/cached_content.h"
#include "online/community/disk_cache_fixture.h"
#include "online/community/manifest_signing.h"
#include "online/community/patch_streamer.h"

namespace {

// Each value is a raw piece of JSON, so strings bring their own quotes and a case can put text
// where a number belongs. The defaults form a manifest that parses.
struct Fields {
  std::string count = "2";
  std::string dataVersion = "66";
  std::string name0 = "\"mp_patch.ff\"";
  std::string rawHash0 = "\"" + std::string(64, 'a') + "\"";
  std::string key0 = "\"\"";
};

// The text with members in the given spacing; the entries keep a fixed shape.
std::string Text(const Fields& f, const std::string& signature, bool compact) {
  const char* sep = compact ? "," : ",\n   ";
  std::string entry0 = std::string("{\"name\":") + f.name0 + sep + "\"mode\":3" + sep + "\"version\":4" + sep +
                       "\"sizeRaw\":1000" + sep + "\"sizeEnc\":1008" + sep + "\"sizeCmp\":0" + sep + "\"restart\":0" +
                       sep + "\"minTU\":0" + sep + "\"isDormant\":0" + sep + "\"rawHash\":" + f.rawHash0 + sep +
                       "\"encHash\":\"\"" + sep + "\"zipHash\":\"\"" + sep + "\"key\":" + f.key0 + "}";
  // Fixed for all cases: empty hashes and a dormant entry, next to the filled first one.
  std::string entry1 = R"({"name":"b.ff","mode":1,"version":1,"sizeRaw":1,"sizeEnc":0,"sizeCmp":0,"restart":1,)"
                       R"("minTU":0,"isDormant":1,"rawHash":"","encHash":"","zipHash":"","key":""})";
  if (compact) {
    return "{\"count\":" + f.count + ",\"manifestver\":12,\"dataverff\":" + f.dataVersion +
           ",\"purgeCache\":0,\"entry0\":" + entry0 + ",\"entry1\":" + entry1 + ",\"signature\":\"" + signature + "\"}";
  }
  // Another member order and spacing: the signature covers the record, not the text.
  return "{ \"signature\" : \"" + signature + "\",\n \"entry1\" : " + entry1 + ",\n \"entry0\" : " + entry0 +
         ",\n \"purgeCache\" : 0, \"dataverff\" : " + f.dataVersion + ", \"manifestver\" : 12, \"count\" : " +
         f.count + " }";
}

// The text signed over its own record.
std::string Signed(const Fields& f, bool compact = true) {
  // The signature covers the parsed record, so the text is built twice: first with 512 zeros to
  // get the record, then with the real signature. The zeros are needed because the parser refuses
  // any other length, and they do not affect the result because the signature lies outside the
  // signed bytes.
  auto record = std::make_unique<PatchManifestRecord>();
  const std::string zeros(512, '0');
  // An empty string tells the caller that the fields did not parse.
  if (!PatchManifest_Parse(Text(f, zeros, true).c_str(), record.get())) return "";
  return Text(f, Key().Sign(*record), compact);
}

TEST(PatchManifestTest, ParsesIntoTheRecordAndVerifies) {
  auto record = std::make_unique<PatchManifestRecord>();
  const Fields fields;
  // Has to come before the checks of the key below: signedResult stays at -1 until something has
  // been signed.
  ASSERT_FALSE(Signed(fields).empty());
  ASSERT_EQ(Key().made, CRYPT_OK);
  ASSERT_EQ(Key().exported, CRYPT_OK);
  ASSERT_TRUE(Key().installed);
  ASSERT_EQ(Key().signedResult, CRYPT_OK);
  for (bool compact : {true, false}) {
    SCOPED_TRACE(compact);
    const std::string text = Signed(fields, compact);
    ASSERT_TRUE(PatchManifest_Parse(text.c_str(), record.get()));
    EXPECT_EQ(record->count, 2u);
    EXPECT_EQ(record->manifestVersion, 12);
    EXPECT_STREQ(record->entries[0].name, "mp_patch.ff");
    // 64 digits make 32 bytes, so index 31 is the last one and shows that the whole hash was
    // converted.
    EXPECT_EQ(record->entries[0].rawHash[31], 0xAA);
    EXPECT_EQ(record->entries[0].sizeEnc, 1008u);
    EXPECT_EQ(record->entries[1].isDormant, 1u);
    const uint8_t zero[32] = {};
    EXPECT_EQ(memcmp(record->entries[1].rawHash, zero, 32), 0) << "an empty hash is 32 zero bytes";
    // Parsing leaves nothing of earlier contents behind: the signed bytes depend on the text only.
    auto again = std::make_unique<PatchManifestRecord>();
    // Dirty memory in place of the zeroed record: a byte the parser left unwritten, such as the
    // rest of a name, would differ in the comparison and change the digest.
    memset(again.get(), 0x5A, sizeof(*again));
    ASSERT_TRUE(PatchManifest_Parse(Text(fields, std::string(512, '0'), true).c_str(), again.get()));
    EXPECT_EQ(memcmp(again.get(), record.get(), PATCH_MANIFEST_SIGNED_SIZE), 0);
    EXPECT_TRUE(PatchManifest_Verify(record.get()));
  }
  // Changed in the record after parsing, so the signature still belongs to version 1.
  record->entries[1].version = 2;
  EXPECT_FALSE(PatchManifest_Verify(record.get()));
  // Another data version is the streamer's to refuse; the manifest itself still holds.
  Fields old;
  old.dataVersion = "65";
  ASSERT_TRUE(PatchManifest_Parse(Signed(old).c_str(), record.get()));
  EXPECT_EQ(record->dataVersion, 65);
  EXPECT_TRUE(PatchManifest_Verify(record.get()));
}

TEST(PatchManifestTest, BadMembersFailTheParse) {
  const std::string sig(512, '0');
  // Each row spoils one member of a text that otherwise parses. The zero signature is no reason
  // for a failure, since parsing checks only its form.
  const struct {
    const char* name;
    Fields fields;
    std::string signature;
  } cases[] = {
      {"count 513", [] { Fields f; f.count = "513"; return f; }(), sig},
      {"count beyond the entries", [] { Fields f; f.count = "3"; return f; }(), sig},
      {"count as text", [] { Fields f; f.count = "\"2\""; return f; }(), sig},
      {"63 hash digits", [] { Fields f; f.rawHash0 = "\"" + std::string(63, 'a') + "\""; return f; }(), sig},
      {"65 hash digits", [] { Fields f; f.rawHash0 = "\"" + std::string(65, 'a') + "\""; return f; }(), sig},
      {"hash not hexadecimal", [] { Fields f; f.rawHash0 = "\"" + std::string(64, 'x') + "\""; return f; }(), sig},
      {"97 key digits", [] { Fields f; f.key0 = "\"" + std::string(97, '1') + "\""; return f; }(), sig},
      {"name of 256", [] { Fields f; f.name0 = "\"" + std::string(256, 'n') + "\""; return f; }(), sig},
      {"signature of 511 digits", Fields{}, std::string(511, '0')},
      {"signature of 513 digits", Fields{}, std::string(513, '0')},
  };
  auto record = std::make_unique<PatchManifestRecord>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PatchManifest_Parse(Text(c.fields, c.signature, true).c_str(), record.get()));
  }
  // The other side of the limits above: 255 characters of name and 96 key digits still fit. Those
  // digits are 48 bytes, so key[47] is the last.
  Fields longest;
  longest.name0 = "\"" + std::string(255, 'n') + "\"";
  longest.key0 = "\"" + std::string(96, '1') + "\"";
  EXPECT_TRUE(PatchManifest_Parse(Text(longest, sig, true).c_str(), record.get()));
  EXPECT_EQ(record->entries[0].key[47], 0x11);
  // No text, an array instead of an object, an object that lacks members, and one that is never
  // closed.
  for (const char* text : {"", "[1]", "{\"count\":0}", "{\"count\":0,\"manifestver\":1"}) {
    EXPECT_FALSE(PatchManifest_Parse(text, record.get())) << text;
  }
}

using PatchManifestStoreTest = DiskCacheTest;

TEST_F(PatchManifestStoreTest, StoredManifestSetsTheStatusWord) {
  char name[PATCH_MANIFEST_NAME_SIZE];
  // The name is filled in although the call returns false; the store helper below depends on it.
  EXPECT_FALSE(PatchManifest_GetName(name));
  EXPECT_STREQ(name, "patch_manifest_pc_1.4.txt");
  // Writes under the same id and name each time, so a case replaces the manifest of the one
  // before.
  const auto store = [&](const std::string& text) {
    return DiskCache_WriteEntry(1, 9, DCKIND_MANIFEST, name, static_cast<int>(strlen(name)), 0, 0, 0, false,
                                static_cast<uint32_t>(text.size()), text.data());
  };
  Online_PatchStreamer streamer{};
  uint16_t status = 0;
  EXPECT_FALSE(PatchManifest_CheckStored(&streamer, &status));
  EXPECT_EQ(status, PATCH_MANIFEST_STATUS_NONE);

  std::string good = Signed(Fields{});
  std::string forged = good;
  // Swaps the 11 characters of the first entry's version. The text stays valid JSON and keeps its
  // old signature, so only the signature check can refuse it.
  forged.replace(forged.find("\"version\":4"), 11, "\"version\":5");
  // Padded to the whole read buffer: no terminator inside it.
  std::string full = good + std::string(PATCH_MANIFEST_TEXT_MAX - good.size(), ' ');
  // On success the status is the manifest's own version, 12 in these texts; on failure it is one
  // of the named codes. In the last row the spaces leave room for only ten characters of the
  // manifest, so the part that is read is unfinished JSON.
  const struct {
    const char* name;
    std::string text;
    bool ok;
    uint16_t status;
  } cases[] = {
      {"signed", good, true, 12},
      {"forged entry", forged, false, PATCH_MANIFEST_STATUS_BAD_SIGNATURE},
      {"not JSON", "manifest", false, PATCH_MANIFEST_STATUS_UNREADABLE},
      {"fills the buffer", full, true, 12},
      {"cut at the buffer", std::string(PATCH_MANIFEST_TEXT_MAX - 10, ' ') + good, false,
       PATCH_MANIFEST_STATUS_UNREADABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store(c.text));
    // Set again in each round because a failed check leaves the streamer in the failed state; a
    // good manifest must leave the state as it was.
    streamer.state = PATCH_STATE_PENDING;
    EXPECT_EQ(PatchManifest_CheckStored(&streamer, &status), c.ok);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(streamer.state, c.ok ? PATCH_STATE_PENDING : PATCH_STATE_FAILED);
  }
  // The unreadable manifest of the last row is still stored, yet with patching disabled the check
  // passes and reports no manifest.
  DiskCache_SetPatchingDisabled(true);
  EXPECT_TRUE(PatchManifest_CheckStored(&streamer, &status));
  EXPECT_EQ(status, PATCH_MANIFEST_STATUS_NONE);
}

TEST_F(PatchManifestStoreTest, KeyComesFromTheFileTheSettingNames) {
  const std::string text = Signed(Fields{});  // installs the run's key
  auto record = std::make_unique<PatchManifestRecord>();
  ASSERT_TRUE(PatchManifest_Parse(text.c_str(), record.get()));
  uint8_t der[1024];
  unsigned long length = sizeof(der);
  ASSERT_EQ(rsa_export(der, &length, PK_PUBLIC, &Key().key), CRYPT_OK);
  // The temporary stream closes at the end of the statement, so the file is complete before a key
  // is loaded from it.
  std::ofstream(dir_ / "main/run_key.der", std::ios::binary).write(reinterpret_cast<const char*>(der), length);
  std::ofstream(dir_ / "main/bad_key.der") << "not a key";
  PatchManifest_RegisterDvars();
  const uint32_t setting = Dvar_HashName(PATCH_MANIFEST_KEY_DVAR_NAME);
  // The run's key is still installed from signing when the first row starts. Its missing file must
  // therefore also remove that key, or the record would go on verifying.
  const struct {
    const char* file;
    bool loaded;
  } cases[] = {{"missing.der", false}, {"bad_key.der", false}, {"run_key.der", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Dvar_SetStringByHash(setting, PATCH_MANIFEST_KEY_DVAR_NAME, c.file);
    EXPECT_EQ(PatchManifest_LoadKey(), c.loaded);
    EXPECT_EQ(PatchManifest_Verify(record.get()), c.loaded) << "no key, no valid manifest";
  }
  // The last row left no key that verifies, so the run's key is loaded once more before the test
  // ends.
  Dvar_SetStringByHash(setting, PATCH_MANIFEST_KEY_DVAR_NAME, "run_key.der");
  PatchManifest_LoadKey();
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size or
// the parse that follows.
std::vector<uint8_t> SourceFile(const std::string& path) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// patchtool's output, checked with the project's key and run through the whole pipeline:
// decrypt, inflate, each stage's digest against the manifest.
TEST_F(PatchManifestStoreTest, PatchtoolFilesPassThePipeline) {
  const std::vector<uint8_t> key = SourceFile("content/main/patch_manifest_key.der");
  ASSERT_EQ(key.size(), 270u);
  // Replaces the run's key for the rest of the test; the next call of Key() puts that one back.
  ASSERT_TRUE(CachedContentCrypto_Get()->SetPublicKey(key.data(), static_cast<uint32_t>(key.size())));
  std::vector<uint8_t> text = SourceFile("tests/online/community/patch_fixture/patch_manifest_pc_1.4.txt");
  // The parser takes a C string, and the bytes read from the file have no terminator.
  text.push_back(0);
  auto record = std::make_unique<PatchManifestRecord>();
  ASSERT_TRUE(PatchManifest_Parse(reinterpret_cast<const char*>(text.data()), record.get()));
  ASSERT_TRUE(PatchManifest_Verify(record.get()));
  const PatchManifestEntry& entry = record->entries[0];
  EXPECT_STREQ(entry.name, "mp_patch.ff");
  EXPECT_EQ(record->dataVersion, PATCH_MANIFEST_DATA_VERSION);

  const std::vector<uint8_t> encrypted = SourceFile("tests/online/community/patch_fixture/mp_patch.ff.enc");
  ASSERT_EQ(encrypted.size(), entry.sizeEnc);
  // Cache 0, id 1: the first stage reads its input from this entry.
  ASSERT_TRUE(Put(0, 1, encrypted, DCKIND_ENCRYPTED, entry.name));
  {
    // The first stage stays in cache 0 under the same id and changes only the kind, so input and
    // output exist side by side.
    CachedContentDescriptor from{0, {}}, to{0, {}};
    from.entry.id = 1;
    from.entry.kind = DCKIND_ENCRYPTED;
    to.entry.id = 1;
    to.entry.kind = DCKIND_DECRYPTED_ARCHIVE;
    // The expected size goes into the descriptor before the write stream is made from it; the
    // output is sizeCmp bytes, not the sizeEnc of the input.
    to.entry.size = entry.sizeCmp;
    CachedContentIOStreamDCache source(from, CACHEDCONTENT_MODE_READ);
    CachedContentIOStreamDCache destination(to, CACHEDCONTENT_MODE_WRITE);
    ASSERT_TRUE(CachedContentCrypto_Get()->Decrypt(entry.key, &source, &destination, entry.sizeCmp));
    // The output is closed, and the close checked, before the digest of the stored entry is
    // compared below.
    ASSERT_TRUE(destination.Close());
  }
  EXPECT_TRUE(DiskCache_DigestMatches(0, 1, DCKIND_DECRYPTED_ARCHIVE, entry.zipHash));
  {
    // The second stage moves from cache 0 to cache 1, where the inflated file becomes the live
    // entry.
    CachedContentDescriptor from{0, {}}, to{1, {}};
    from.entry.id = 1;
    from.entry.kind = DCKIND_DECRYPTED_ARCHIVE;
    to.entry.id = 1;
    to.entry.kind = DCKIND_LIVE;
    to.entry.size = entry.sizeRaw;
    // The live entry needs its name, as the lookup at the end finds it by name alone; snprintf
    // keeps it terminated within the field.
    snprintf(to.entry.name, sizeof(to.entry.name), "%s", entry.name);
    CachedContentIOStreamDCache source(from, CACHEDCONTENT_MODE_READ);
    CachedContentIOStreamDCache destination(to, CACHEDCONTENT_MODE_WRITE);
    ASSERT_TRUE(CachedContentCompressor_Get()->Decompress(&source, &destination));
    ASSERT_TRUE(destination.Close());
  }
  EXPECT_TRUE(DiskCache_DigestMatches(1, 1, DCKIND_LIVE, entry.rawHash));
  EXPECT_EQ(DiskCache_FindIdByName("mp_patch.ff", 1, DCKIND_LIVE), 1u);
}

}  // namespace
