// A 64 MiB entry written and read back through the disk cache against pwrite/pread of a plain
// file, and the patch pipeline (copy, decrypt, inflate, hash) against OpenSSL and zlib directly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/community/cached_content.h"
#include "online/community/disk_cache.h"

namespace fs = std::filesystem;

namespace {

// Sets up a temporary game folder with a running file system and disk cache, then times two pairs
// of benchmarks on 64 MiB of generated data. The first pair writes and reads back one entry,
// through the cache and through a plain file. The second pair turns an encrypted, compressed patch
// back into that data, through cache streams and through library calls in memory. Shared() and
// SharedPatch() build the inputs on first use, outside the timed loops.
constexpr uint32_t kSize = 64u << 20;

struct Folder {
  Folder() {
    Sys_InitMainThread();
    // The clock's one calibration at start-up, outside the timed work.
    Sys_InitTimers();
    Hunk_Init();
    // The process id keeps runs at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("q7_dcache_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "main");
    // The working directory changes for the whole process, and the check file is written before
    // FS_Start runs.
    fs::current_path(dir);
    std::ofstream(dir / "main/fileSysCheck.cfg") << "// start check\n";
    Dvar_Init();
    FS_Start();
    DiskCache_RegisterDvars();
    DiskCache_Init();
    data.resize(kSize);
    // The low byte of i * 31 repeats every 256 bytes and i >> 9 changes every 512, so the data
    // compresses well but its blocks differ: byte 0 is 0 and byte 512 is 1.
    for (uint32_t i = 0; i < kSize; ++i) data[i] = static_cast<uint8_t>((i * 31u) ^ (i >> 9));
  }
  ~Folder() {
    // The cache and file system shut down before the folder beneath them is deleted.
    DiskCache_Shutdown();
    FS_Shutdown();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::vector<uint8_t> data;
  ComErrorJumpPoint jumpPoint;
};

Folder& Shared() {
  static Folder folder;
  return folder;
}

void BM_CacheWriteRead(benchmark::State& state) {
  Folder& f = Shared();
  std::vector<uint8_t> back(kSize);
  for (auto _ : state) {
    DiskCache_WriteEntry(0, 1, DCKIND_STORAGE_FILE, "big", 3, 0, 0, 0, false, kSize, f.data.data());
    benchmark::DoNotOptimize(DiskCache_ReadEntry(0, 1, DCKIND_STORAGE_FILE, kSize, back.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_CacheWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteRead(benchmark::State& state) {
  Folder& f = Shared();
  std::vector<uint8_t> back(kSize);
  const int fd = open((f.dir / "plain.bin").c_str(), O_RDWR | O_CREAT, 0644);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pwrite(fd, f.data.data(), kSize, 0));
    // Forces the data to storage within the timed work. The pread after it may still be served
    // from the page cache.
    fdatasync(fd);
    benchmark::DoNotOptimize(pread(fd, back.data(), kSize, 0));
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_PlainWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The patch: compressed, then each 1024-byte chunk encrypted from one IV.
struct Patch {
  // Calling Shared() here finishes the folder before the patch, so at exit the patch is destroyed
  // first.
  Patch() {
    const std::vector<uint8_t>& plain = Shared().data;
    // Capacity going in, actual compressed length coming out; the second resize drops the unused
    // tail.
    uLongf size = compressBound(plain.size());
    packed.resize(size);
    compress2(packed.data(), &size, plain.data(), plain.size(), 6);
    packed.resize(size);
    for (int i = 0; i < 48; ++i) key[i] = static_cast<uint8_t>(i + 3);
    // Rounds up to whole chunks: 1500 packed bytes would take 2 chunks, or 2048 bytes with zero
    // fill.
    const size_t chunks = (packed.size() + 1023) / 1024;
    std::vector<uint8_t> padded(chunks * 1024, 0);
    std::copy(packed.begin(), packed.end(), padded.begin());
    encrypted.resize(padded.size());
    for (size_t c = 0; c < chunks; ++c) {
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int n = 0;
      // The first 32 bytes of key are the AES key and the last 16 the IV. A new context per chunk
      // restarts the chain, so a chunk can be decrypted without the one before it.
      EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, key + 32);
      // 1024 is a multiple of the 16-byte block, so without padding the output keeps the input's
      // length and no final call is needed.
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      EVP_EncryptUpdate(ctx, encrypted.data() + c * 1024, &n, padded.data() + c * 1024, 1024);
      EVP_CIPHER_CTX_free(ctx);
    }
  }
  std::vector<uint8_t> packed, encrypted;
  uint8_t key[48];
};

Patch& SharedPatch() {
  static Patch patch;
  return patch;
}

// Readers below pass size 0; writers pass the number of bytes their stage will produce.
CachedContentDescriptor Key(int cache, uint64_t id, uint32_t kind, uint32_t size) {
  CachedContentDescriptor d{};
  d.cache = static_cast<uint32_t>(cache);
  d.entry.id = id;
  d.entry.kind = kind;
  d.entry.size = size;
  return d;
}

void BM_CachePipeline(benchmark::State& state) {
  Patch& p = SharedPatch();
  // The resets come before the source entry is written, as it must last through every iteration.
  DiskCache_Reset(0);
  DiskCache_Reset(1);
  DiskCache_WriteEntry(0, 1, DCKIND_ENCRYPTED, "p", 1, 0, 0, 0, false, static_cast<uint32_t>(p.encrypted.size()),
                       p.encrypted.data());
  for (auto _ : state) {
    {
      // The braces end both streams before the next stage opens the entry just written.
      CachedContentIOStreamDCache from(Key(0, 1, DCKIND_ENCRYPTED, 0), CACHEDCONTENT_MODE_READ);
      CachedContentIOStreamDCache to(Key(1, 1, DCKIND_ENCRYPTED, static_cast<uint32_t>(p.encrypted.size())),
                                     CACHEDCONTENT_MODE_WRITE);
      CachedContent_CopyStream(&from, &to);
    }
    {
      CachedContentIOStreamDCache from(Key(1, 1, DCKIND_ENCRYPTED, 0), CACHEDCONTENT_MODE_READ);
      CachedContentIOStreamDCache to(Key(1, 1, DCKIND_DECRYPTED_ARCHIVE, static_cast<uint32_t>(p.packed.size())),
                                     CACHEDCONTENT_MODE_WRITE);
      // The packed length, not the padded one, so the zero fill stays out of the archive.
      CachedContentCrypto_Get()->Decrypt(p.key, &from, &to, static_cast<uint32_t>(p.packed.size()));
    }
    {
      CachedContentIOStreamDCache from(Key(1, 1, DCKIND_DECRYPTED_ARCHIVE, 0), CACHEDCONTENT_MODE_READ);
      CachedContentIOStreamDCache to(Key(1, 2, DCKIND_LIVE, kSize), CACHEDCONTENT_MODE_WRITE);
      CachedContentCompressor_Get()->Decompress(&from, &to);
    }  // each finished entry is hashed as it closes
    // Clears the three results in cache 1 so that the next iteration writes them anew; the source
    // in cache 0 stays.
    DiskCache_RemoveEntry(1, 1, DCKIND_ENCRYPTED);
    DiskCache_RemoveEntry(1, 1, DCKIND_DECRYPTED_ARCHIVE);
    DiskCache_RemoveEntry(1, 2, DCKIND_LIVE);
  }
  // Counts the inflated size once per iteration, not the bytes moved by all stages, as
  // BM_LibraryPipeline does too.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_CachePipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work in memory with the libraries alone: copy, decrypt, inflate, hash each result.
void BM_LibraryPipeline(benchmark::State& state) {
  Patch& p = SharedPatch();
  std::vector<uint8_t> copy(p.encrypted.size()), plain(p.encrypted.size()), out(kSize);
  uint8_t digest[32];
  for (auto _ : state) {
    memcpy(copy.data(), p.encrypted.data(), copy.size());
    // The three hashes here stand for the three entries the cache pipeline finishes.
    SHA256(copy.data(), copy.size(), digest);
    for (size_t c = 0; c < copy.size(); c += 1024) {
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int n = 0;
      EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, p.key, p.key + 32);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      EVP_DecryptUpdate(ctx, plain.data() + c, &n, copy.data() + c, 1024);
      EVP_CIPHER_CTX_free(ctx);
    }
    SHA256(plain.data(), p.packed.size(), digest);
    // Reset on each pass, because uncompress reads it as capacity and overwrites it with the
    // length produced.
    uLongf size = kSize;
    uncompress(out.data(), &size, plain.data(), p.packed.size());
    SHA256(out.data(), size, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_LibraryPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
