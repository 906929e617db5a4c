// The game-state archive of a full level (18 playing clients, every entity number in use, each
// entity with its class and target names): the save into the migration buffer and the level
// restart that reads it back, against zlib's compress2 and uncompress of the same record images
// (entities, clients and HUD elements) in the same run. The goal: 50 ms for each.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include "bench_level.h"

#include <cstring>
#include <vector>

#include "core/memory/mem_file.h"
#include "game/g_archive.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_hud_elem.h"
#include "net/net_signature.h"
#include "script/scr_stringlist.h"
#include "server/server.h"

namespace {

// Each benchmark starts a level, fills it with FillLevel, times one job in its loop and shuts the
// level down again, so none depends on what another left behind. The save and load runs share
// SaveLevel and the migration buffer, which has to be allocated before the save and freed only
// after the last restart. The two zlib runs work on a flat copy from RecordImages and leave the
// level alone while the clock runs.
void FillLevel() {
  GameEntity* ents = G_GetEntities();
  GameClient* clients = G_GetLevel()->clients;
  g_svs.clientCount = SV_MAX_CLIENTS;
  for (int c = 0; c < MAX_GAME_CLIENTS; c++) {
    GameEntity* e = &ents[c];
    G_InitEntity(e);
    e->s.number = static_cast<uint16_t>(c);
    e->client = &clients[c];
    clients[c].connected = 2;
    g_svs.clients[c].state = CS_ACTIVE;
  }
  // The loop below adds one reference to each name for every entity that stores it, on top of the
  // reference taken here. A shared string must carry as many references as it has holders.
  const uint32_t names[2] = {SL_GetString("script_model", 0), SL_GetString("crate", 0)};
  while (G_GetLevel()->num_entities < ENTITYNUM_WORLD) {
    GameEntity* e = G_Spawn();
    e->classname = names[0];
    e->targetname = names[1];
    SL_AddRefToString(names[0]);
    SL_AddRefToString(names[1]);
  }
}

// The record images a baseline compresses: what the archive's largest sections hold.
std::vector<uint8_t> RecordImages() {
  // The bytes are copied as they lie in memory, pointers and padding included, so the images serve
  // to measure zlib and can't restore a level. The entity table goes in at its full length of
  // MAX_GENTITIES, whatever num_entities says.
  std::vector<uint8_t> images;
  const auto append = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    images.insert(images.end(), b, b + n);
  };
  append(G_GetEntities(), sizeof(GameEntity) * MAX_GENTITIES);
  append(G_GetLevel()->clients, sizeof(GameClient) * MAX_GAME_CLIENTS);
  for (int i = 0; i < HUDELEM_MAX; i++) append(HudElem_Get(i), sizeof(GameHudElem));
  return images;
}

uint32_t SaveLevel() {
  MemFile file;
  MemFile_InitForWriting(&file, NET_GetMigrationBufferSize(), NET_GetMigrationBuffer(), true, true);
  G_SaveGameStateArchive(&file);
  MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
  // The header is filled last, from the file as it stands once the state and the closing raw
  // segment have been started.
  G_FillArchiveHeader("migration", "migration", "", 0, 0, 0, G_GetGameStateArchive(0)->header, &file);
  return static_cast<uint32_t>(file.size);
}

void BM_ArchiveSave(benchmark::State& state) {
  BenchStartLevel();
  FillLevel();
  NET_AllocMigrationBuffer();
  uint32_t bytes = 0;
  for (auto _ : state) bytes = SaveLevel();
  state.counters["archive_bytes"] = bytes;
  NET_FreeMigrationBuffer();
  G_ShutdownLevel(true);
}
BENCHMARK(BM_ArchiveSave)->Unit(benchmark::kMillisecond);

void BM_ArchiveLoad(benchmark::State& state) {
  BenchStartLevel();
  FillLevel();
  NET_AllocMigrationBuffer();
  SaveLevel();
  for (auto _ : state) {
    // The time of a load covers the shutdown as well as the start. Each pass ends with a running
    // level, which is what the next pass shuts down, and all of them read the one save made above.
    G_ShutdownLevel(false);
    G_InitLevel(1000, 1, false, true, true);
  }
  NET_FreeMigrationBuffer();
  G_ShutdownLevel(true);
}
BENCHMARK(BM_ArchiveLoad)->Unit(benchmark::kMillisecond);

void BM_Compress2Baseline(benchmark::State& state) {
  BenchStartLevel();
  FillLevel();
  const std::vector<uint8_t> images = RecordImages();
  std::vector<uint8_t> out(compressBound(images.size()));
  uLongf length = 0;
  for (auto _ : state) {
    // compress2 reads length as the room in out and overwrites it with the packed size, so it's
    // set back on each pass; otherwise the second pass would be offered only the first one's
    // packed size.
    length = out.size();
    compress2(out.data(), &length, images.data(), images.size(), Z_DEFAULT_COMPRESSION);
  }
  state.counters["compressed_bytes"] = static_cast<double>(length);
  G_ShutdownLevel(true);
}
BENCHMARK(BM_Compress2Baseline)->Unit(benchmark::kMillisecond);

void BM_UncompressBaseline(benchmark::State& state) {
  BenchStartLevel();
  FillLevel();
  const std::vector<uint8_t> images = RecordImages();
  std::vector<uint8_t> packed(compressBound(images.size()));
  uLongf packedLength = packed.size();
  compress2(packed.data(), &packedLength, images.data(), images.size(), Z_DEFAULT_COMPRESSION);
  std::vector<uint8_t> out(images.size());
  for (auto _ : state) {
    uLongf length = out.size();
    uncompress(out.data(), &length, packed.data(), packedLength);
  }
  G_ShutdownLevel(true);
}
BENCHMARK(BM_UncompressBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
