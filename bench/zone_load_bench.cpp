// Loading a zone of 64 MiB payload against the bare decoders on the same payload, and a signed
// zone against the same zone unsigned.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/database/zone/zone_container_writer.h"
#include "bench_zone_read.h"
#include "core/memory/vmem.h"
#include "database/db_assettypes.h"
#include "database/db_local.h"
#include "database/db_mark.h"
#include "database/zone/db_zone.h"

namespace {

// Builds one synthetic 64 MiB payload, wraps it in containers by codec and signature, and times
// reading and unloading them. The same payload also goes through LZ4 and zlib directly, so the
// difference is what zone loading adds. Shared() creates the payload and keys on first use and
// installs the public key, and the later steps that need any of these go through it. Digest and
// signature checks are timed on their own as well, to show what signing costs.
constexpr size_t kPayloadTarget = 64u << 20;
constexpr uint16_t kZone = 1;

// Text-like bytes: compressible, as configuration and script text are.
std::vector<uint8_t> TextBytes(size_t size) {
  static const char* words[] = {"set ", "bind ", "seta ", "player_", "weapon", " 1\n", " \"0.5\"\n", "_mp", "exec "};
  std::vector<uint8_t> out;
  out.reserve(size);
  uint32_t seed = 7;
  while (out.size() < size) {
    // The fixed seed gives the same bytes in each run. The first step yields 3429651764, which
    // picks the word at index 6 and then the letter f.
    seed = seed * 1103515245u + 12345u;
    const char* w = words[(seed >> 16) % 9];
    out.insert(out.end(), w, w + strlen(w));
    out.push_back(static_cast<uint8_t>('a' + (seed >> 8) % 26));
  }
  // The last word can overshoot, so the tail is cut to the exact size.
  out.resize(size);
  return out;
}

// One raw-file asset whose stored data makes the payload 64 MiB.
std::vector<uint8_t> Payload() {
  using zonetest::PTR_INLINE;
  const char name[] = "bench.cfg";
  // The terms match the groups of Put calls below, and the name counts 10 bytes with its
  // terminator, 162 in all. The data is then 67108864 - 162 = 67108702 bytes and the payload
  // exactly 64 MiB. A field added below has to be added here too.
  const size_t fixed = 72 + 40 + 16 + 24 + sizeof(name);
  const std::vector<uint8_t> data = TextBytes(kPayloadTarget - fixed);
  std::vector<uint8_t> p;
  zonetest::Put64(&p, 0);
  zonetest::Put64(&p, 0);
  // The 24 at index 0 equals the raw-file record written below, and the sum at index 3 equals the
  // 16-byte asset entry plus name and data, so these values must follow changes to those records.
  for (int i = 0; i < 7; i++) zonetest::Put64(&p, i == 0 ? 24 : i == 3 ? 16 + sizeof(name) + data.size() : 0);
  zonetest::Put32(&p, 0);
  zonetest::Put32(&p, 0);
  zonetest::Put64(&p, 0);
  zonetest::Put32(&p, 1);
  zonetest::Put32(&p, 0);
  zonetest::Put64(&p, PTR_INLINE);
  zonetest::Put64(&p, 0);
  zonetest::Put32(&p, ASSET_TYPE_RAWFILE);
  zonetest::Put32(&p, 0);
  zonetest::Put64(&p, PTR_INLINE);
  zonetest::Put64(&p, PTR_INLINE);
  zonetest::Put32(&p, static_cast<uint32_t>(data.size()));
  zonetest::Put32(&p, static_cast<uint32_t>(data.size()));
  zonetest::Put64(&p, PTR_INLINE);
  // The bytes follow in the order of the record's inline pointers: name first, then data.
  p.insert(p.end(), name, name + sizeof(name));
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// The project's own content key pair, beside the sources.
std::string KeyPath(const char* file) { return std::string(Q7_SOURCE_DIR) + "/tools/zonetool/keys/" + file; }

struct Fixture {
  std::vector<uint8_t> payload = Payload();
  std::vector<uint8_t> privateKey;
  std::vector<uint8_t> publicKey;
  // The payload member is already built when this body runs. The public key must be in place
  // before a signed zone or a signature is checked.
  Fixture() {
    VMem_Init();
    DB_InitThread();
    privateKey = zonetest::ReadFileBytes(KeyPath("zone_signing_private.der"));
    publicKey = zonetest::ReadFileBytes(KeyPath("zone_signing_public.der"));
    DB_SetZonePublicKey(publicKey.data(), publicKey.size());
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

std::vector<uint8_t> Container(zonetest::Codec codec, bool isSigned) {
  zonetest::ContainerOptions o;
  o.codec = codec;
  if (isSigned) {
    o.privateKey = &Shared().privateKey;
    // The same name that LoadZone passes to BenchReadZone; change both together.
    o.signedName = "bench_zone";
  }
  return zonetest::BuildContainer(Shared().payload, o);
}

void LoadZone(benchmark::State& state, zonetest::Codec codec, bool isSigned) {
  const std::vector<uint8_t> file = Container(codec, isSigned);
  for (auto _ : state) {
    BenchReadZone(kZone, "bench_zone", file);
    // Empties the slot for the next pass, and counts towards the measured time.
    BenchUnloadZone(kZone);
  }
  // Counts payload bytes rather than file size, so zones and bare decoders share one unit whatever
  // the codec.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Shared().payload.size()));
}

void BM_ZoneLz4Blocks(benchmark::State& state) { LoadZone(state, zonetest::BLOCKS_LZ4, false); }
void BM_ZoneLz4BlocksSigned(benchmark::State& state) { LoadZone(state, zonetest::BLOCKS_LZ4, true); }
void BM_ZoneZlibStream(benchmark::State& state) { LoadZone(state, zonetest::STREAM_ZLIB, false); }
void BM_ZoneZlibStreamSigned(benchmark::State& state) { LoadZone(state, zonetest::STREAM_ZLIB, true); }

// The baselines: the same payload through the bare decoders into one buffer.
std::vector<std::vector<char>> Lz4Blocks(const std::vector<uint8_t>& payload) {
  std::vector<std::vector<char>> blocks;
  // 64 MiB splits into 1024 blocks, each compressed on its own.
  for (size_t at = 0; at < payload.size(); at += 65536) {
    const int n = static_cast<int>(std::min<size_t>(65536, payload.size() - at));
    // Sized for the worst case, then cut to the returned length, so that block.size() is the
    // compressed size the decoder needs.
    std::vector<char> block(LZ4_compressBound(n));
    block.resize(LZ4_compress_default(reinterpret_cast<const char*>(payload.data() + at), block.data(), n,
                                      static_cast<int>(block.size())));
    blocks.push_back(block);
  }
  return blocks;
}

void DecodeLz4Blocks(const std::vector<std::vector<char>>& blocks, char* out, size_t size) {
  size_t at = 0;
  for (const std::vector<char>& block : blocks) {
    const int cap = static_cast<int>(std::min<size_t>(65536, size - at));
    // The offset advances by the decoded length, so blocks land back to back; cap limits the last
    // one to the space left.
    at += LZ4_decompress_safe(block.data(), out + at, static_cast<int>(block.size()), cap);
  }
  benchmark::DoNotOptimize(out);
}

void BM_BaselineLz4DecompressSafe(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Shared().payload;
  const std::vector<std::vector<char>> blocks = Lz4Blocks(payload);
  std::vector<char> out(payload.size());
  for (auto _ : state) DecodeLz4Blocks(blocks, out.data(), out.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}

// The same into memory never touched before, as a zone's blocks are: the page faults are the
// part of a zone load that a reused buffer does not pay.
void BM_BaselineLz4DecompressSafeFreshMemory(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Shared().payload;
  const std::vector<std::vector<char>> blocks = Lz4Blocks(payload);
  for (auto _ : state) {
    // new char[] leaves the bytes unwritten; a vector would zero them and take the page faults
    // before the decoder runs.
    std::unique_ptr<char[]> out(new char[payload.size()]);
    DecodeLz4Blocks(blocks, out.get(), payload.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}

void BM_BaselineZlibUncompress(benchmark::State& state) {
  const std::vector<uint8_t>& payload = Shared().payload;
  uLongf size = compressBound(payload.size());
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, payload.data(), payload.size(), 6);
  z.resize(size);
  std::vector<uint8_t> out(payload.size());
  for (auto _ : state) {
    // uncompress reads the capacity from n and writes the decoded length back, so n is set again
    // in each pass.
    uLongf n = out.size();
    uncompress(out.data(), &n, z.data(), z.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}

// The signed stream's two costs against LibTomCrypt, which did both before: the digest of one
// 16 KiB chunk and the signature check of the signed header.
void BM_Sha256Chunk(benchmark::State& state) {
  const std::vector<uint8_t> chunk = TextBytes(ZONE_CHUNK_SIZE);
  uint8_t digest[ZONE_DIGEST_SIZE];
  for (auto _ : state) {
    DB_Sha256(chunk.data(), chunk.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk.size()));
}

void BM_BaselineSha256ChunkTomCrypt(benchmark::State& state) {
  const std::vector<uint8_t> chunk = TextBytes(ZONE_CHUNK_SIZE);
  uint8_t digest[ZONE_DIGEST_SIZE];
  for (auto _ : state) {
    zonetest::Sha256(chunk.data(), chunk.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk.size()));
}

// Signs a fixed digest directly, so no message is needed. The math provider, hash and generator
// are set up before the key is used. Calling Shared() here also installs the public key for
// DB_VerifyRsaSignature, which takes no key argument.
struct SignedDigest {
  uint8_t digest[ZONE_DIGEST_SIZE] = {1, 2, 3};
  uint8_t signature[ZONE_SIGNATURE_SIZE];
  SignedDigest() {
    ltc_mp = ltm_desc;
    const int hash = register_hash(&sha256_desc);
    const int prng = register_prng(&sprng_desc);
    rsa_key key;
    rsa_import(Shared().privateKey.data(), static_cast<unsigned long>(Shared().privateKey.size()), &key);
    unsigned long size = sizeof(signature);
    rsa_sign_hash_ex(digest, sizeof(digest), signature, &size, LTC_PKCS_1_PSS, nullptr, prng, hash,
                     ZONE_PSS_SALT_LENGTH, &key);
    rsa_free(&key);
  }
};

void BM_VerifySignature(benchmark::State& state) {
  SignedDigest s;
  for (auto _ : state) benchmark::DoNotOptimize(DB_VerifyRsaSignature(s.digest, s.signature));
}

void BM_BaselineVerifySignatureTomCrypt(benchmark::State& state) {
  SignedDigest s;
  const std::vector<uint8_t>& der = Shared().publicKey;
  // Finds the hash because constructing s has registered it.
  const int hash = find_hash("sha256");
  for (auto _ : state) {
    // The key is parsed again in each pass, so import and release are part of this baseline's
    // time.
    rsa_key key;
    rsa_import(der.data(), static_cast<unsigned long>(der.size()), &key);
    int valid = 0;
    rsa_verify_hash_ex(s.signature, sizeof(s.signature), s.digest, sizeof(s.digest), LTC_PKCS_1_PSS, hash,
                       ZONE_PSS_SALT_LENGTH, &valid, &key);
    rsa_free(&key);
    benchmark::DoNotOptimize(valid);
  }
}

}  // namespace

// Benchmarks run in the order of registration, which puts baselines next to the lines they are
// compared with.
BENCHMARK(BM_BaselineSha256ChunkTomCrypt);
BENCHMARK(BM_Sha256Chunk);
BENCHMARK(BM_BaselineVerifySignatureTomCrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifySignature)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineLz4DecompressSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineLz4DecompressSafeFreshMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneLz4Blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneLz4BlocksSigned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneZlibStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneZlibStreamSigned)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
