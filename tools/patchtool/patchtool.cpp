// patchtool: writes patch files and their signed manifest.
//
//   patchtool <private key DER> <output folder> <manifest version> <file>[:flags]...
//
// flags: z compressed (zlib), e encrypted (AES-256-CBC, a fresh key per file, each 1024-byte
// chunk from the same IV), d dormant, r restart; a digit 1-3 the game mode. Each file is written
// to the output folder as <name> (plain), <name>.zlib and <name>.enc where asked, and the
// manifest "patch_manifest_pc_1.4.txt" lists them; its signature covers the parsed record, so
// the record is made by the engine's own parser.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "online/community/cached_content.h"
#include "online/community/patch_manifest.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers test
// empty() to catch both.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Two lowercase digits per byte, high half first: 0xA7 becomes "a7", so the text is twice as long
// as the bytes.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string HashHex(const std::vector<uint8_t>& bytes) {
  uint8_t digest[32];
  SHA256(bytes.data(), bytes.size(), digest);
  return Hex(digest, 32);
}

// Zero-padded to whole 1024-byte chunks, each encrypted from the IV.
bool Encrypt(const std::vector<uint8_t>& plain, const uint8_t* keyMaterial, std::vector<uint8_t>* out) {
  // Rounds up to whole chunks: with 1024-byte chunks, 1025 bytes of input take 2 chunks and give
  // 2048 bytes of output.
  const size_t chunks = (plain.size() + CACHEDCONTENT_CRYPT_CHUNK - 1) / CACHEDCONTENT_CRYPT_CHUNK;
  out->assign(chunks * CACHEDCONTENT_CRYPT_CHUNK, 0);
  std::vector<uint8_t> padded(out->size(), 0);
  std::copy(plain.begin(), plain.end(), padded.begin());
  // A new context per chunk restarts the CBC chaining from the IV, so a chunk can be decrypted
  // without the ones before it.
  for (size_t c = 0; c < chunks; ++c) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The first 32 bytes of the key material are the AES key and the IV follows them. With padding
    // off and a chunk a multiple of the 16-byte block, the update call puts out the whole chunk,
    // so no final call is needed and the size stays the same.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, keyMaterial, keyMaterial + 32) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_EncryptUpdate(ctx, out->data() + c * CACHEDCONTENT_CRYPT_CHUNK, &n,
                                      padded.data() + c * CACHEDCONTENT_CRYPT_CHUNK, CACHEDCONTENT_CRYPT_CHUNK) == 1;
    // Freed before the result is tested, so the failure path releases it too; a null context is
    // accepted here.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
  }
  return true;
}

// One file argument taken apart; mode stays 0 when no digit is given.
struct Spec {
  fs::path path;
  bool compress = false, encrypt = false, dormant = false, restart = false;
  int mode = 0;
};

bool ParseSpec(const std::string& arg, Spec* spec) {
  // The last colon splits path from flags, so "a:b.txt:z" gives the path "a:b.txt". With no colon,
  // rfind returns npos and substr keeps the whole argument.
  const size_t colon = arg.rfind(':');
  spec->path = arg.substr(0, colon);
  if (colon == std::string::npos) return true;
  // Flags may come in any order; of several digits the last wins, and an unknown letter refuses
  // the argument.
  for (char c : arg.substr(colon + 1)) {
    if (c == 'z') spec->compress = true;
    else if (c == 'e') spec->encrypt = true;
    else if (c == 'd') spec->dormant = true;
    else if (c == 'r') spec->restart = true;
    else if (c >= '1' && c <= '3') spec->mode = c - '0';
    else return false;
  }
  return true;
}

// One entry member list; its forms written beside it.
bool PackFile(const Spec& spec, const fs::path& outDir, int index, std::string* json) {
  const std::vector<uint8_t> plain = ReadAll(spec.path);
  const std::string name = spec.path.filename().string();
  if (plain.empty() || name.size() >= PATCH_MANIFEST_NAME_SIZE) {
    fprintf(stderr, "patchtool: %s: empty, unreadable or its name too long\n", spec.path.c_str());
    return false;
  }
  if (!WriteAll(outDir / name, plain)) return false;
  std::vector<uint8_t> packed;
  if (spec.compress) {
    // compressBound gives the worst-case size for the buffer; compress2 then sets size to the
    // bytes really used, and the second resize cuts the rest off.
    uLongf size = compressBound(plain.size());
    packed.resize(size);
    if (compress2(packed.data(), &size, plain.data(), plain.size(), 9) != Z_OK) return false;
    packed.resize(size);
    if (!WriteAll(outDir / (name + ".zlib"), packed)) return false;
  }
  std::vector<uint8_t> encrypted;
  uint8_t keyMaterial[CACHEDCONTENT_KEY_MATERIAL_SIZE] = {};
  if (spec.encrypt) {
    if (RAND_bytes(keyMaterial, sizeof(keyMaterial)) != 1) return false;
    // Compression comes first, so with both flags the .enc file decrypts to the zlib stream plus
    // its zero padding.
    if (!Encrypt(spec.compress ? packed : plain, keyMaterial, &encrypted)) return false;
    if (!WriteAll(outDir / (name + ".enc"), encrypted)) return false;
  }
  char head[512];
  // A form that was not asked for has an empty vector and so a size of 0. sizeEnc counts the
  // padding; the length before it is sizeCmp for a compressed file, else sizeRaw.
  snprintf(head, sizeof(head),
           "\"entry%d\":{\"name\":\"%s\",\"mode\":%d,\"version\":1,\"sizeRaw\":%zu,\"sizeEnc\":%zu,\"sizeCmp\":%zu,"
           "\"restart\":%d,\"minTU\":0,\"isDormant\":%d,",
           index, name.c_str(), spec.mode, plain.size(), encrypted.size(), packed.size(), spec.restart ? 1 : 0,
           spec.dormant ? 1 : 0);
  *json += head;
  *json += "\"rawHash\":\"" + HashHex(plain) + "\",\"encHash\":\"" + (spec.encrypt ? HashHex(encrypted) : "") +
           "\",\"zipHash\":\"" + (spec.compress ? HashHex(packed) : "") + "\",\"key\":\"" +
           (spec.encrypt ? Hex(keyMaterial, sizeof(keyMaterial)) : "") + "\"}";
  return true;
}

}  // namespace

// Exits with 2 on wrong usage and 1 on a failure. The manifest is written last, so a failure on
// the way may leave packed files in the folder but no new manifest naming them.
int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: patchtool <private key DER> <output folder> <manifest version> <file>[:flags]...\n");
    return 2;
  }
  // The program name and three fixed arguments come before the files: an argc of 6 means 2 files,
  // starting at argv[4].
  const int count = argc - 4;
  if (count > static_cast<int>(PATCH_MANIFEST_MAX_ENTRIES)) {
    fprintf(stderr, "patchtool: more than %u files\n", PATCH_MANIFEST_MAX_ENTRIES);
    return 1;
  }
  const std::vector<uint8_t> der = ReadAll(argv[1]);
  // Must come before rsa_import, which needs the math provider, and before the find_hash lookup at
  // signing.
  CachedContentCrypto_Get();  // the math provider and SHA-256 registered
  rsa_key key;
  // rsa_import takes public keys as well, hence the test of the key type.
  if (der.empty() || rsa_import(der.data(), static_cast<unsigned long>(der.size()), &key) != CRYPT_OK ||
      key.type != PK_PRIVATE) {
    fprintf(stderr, "patchtool: %s is not an RSA private key\n", argv[1]);
    return 1;
  }
  const fs::path outDir = argv[2];
  std::error_code error;
  // The error is not looked at here; if the folder is absent, the first WriteAll into it fails.
  fs::create_directories(outDir, error);
  // The object stays open, with no closing brace, so that the entries and then the signature can
  // be appended.
  std::string body = "{\"count\":" + std::to_string(count) + ",\"manifestver\":" + std::to_string(atoi(argv[3])) +
                     ",\"dataverff\":" + std::to_string(PATCH_MANIFEST_DATA_VERSION) + ",\"purgeCache\":0";
  for (int i = 0; i < count; ++i) {
    Spec spec;
    if (!ParseSpec(argv[4 + i], &spec)) {
      fprintf(stderr, "patchtool: bad flags in %s\n", argv[4 + i]);
      return 1;
    }
    body += ",";
    if (!PackFile(spec, outDir, i, &body)) return 1;
  }
  // The record the engine will parse, signed.
  auto record = std::make_unique<PatchManifestRecord>();
  // The signature depends on the parsed record, so this parse gets 512 zero digits, as many as a
  // 256-byte signature takes in hex.
  if (!PatchManifest_Parse((body + ",\"signature\":\"" + std::string(512, '0') + "\"}").c_str(), record.get())) {
    fprintf(stderr, "patchtool: the manifest does not parse\n");
    return 1;
  }
  uint8_t digest[32];
  // The digest is over the leading bytes of the record in memory, not the JSON text, so a change
  // to the layout of that part changes what is signed.
  SHA256(reinterpret_cast<const uint8_t*>(record.get()), PATCH_MANIFEST_SIGNED_SIZE, digest);
  // PSS draws a random salt, so signing needs a generator; this one reads the system's randomness.
  const int prng = register_prng(&sprng_desc);
  uint8_t signature[CACHEDCONTENT_SIGNATURE_SIZE];
  unsigned long signatureLength = sizeof(signature);
  // signatureLength goes in as the room in the buffer and comes back as the length written. A
  // longer key does not fit and a shorter one fails the length test.
  if (rsa_sign_hash_ex(digest, sizeof(digest), signature, &signatureLength, LTC_PKCS_1_PSS, nullptr, prng,
                       find_hash("sha256"), CACHEDCONTENT_PSS_SALT, &key) != CRYPT_OK ||
      signatureLength != sizeof(signature)) {
    fprintf(stderr, "patchtool: signing failed (a 2048-bit key is needed)\n");
    return 1;
  }
  rsa_free(&key);
  char name[PATCH_MANIFEST_NAME_SIZE];
  PatchManifest_GetName(name);
  // Built from the same body that was parsed, so the signed fields match the text; only the
  // signature digits and the final newline differ.
  const std::string text = body + ",\"signature\":\"" + Hex(signature, sizeof(signature)) + "\"}\n";
  if (!WriteAll(outDir / name, std::vector<uint8_t>(text.begin(), text.end()))) return 1;
  printf("%s\n", (outDir / name).c_str());
  return 0;
}
