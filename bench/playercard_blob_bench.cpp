// Player cards: encoding 100 cards into their 512-byte public-profile blobs and decoding them
// back, against a memcpy of the same 100 cards into 512-byte blocks and back. Compare the items
// per second of the pair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "online/community/playercard.h"

namespace {

// Builds one set of cards and sends it through two round trips: the real encoder and decoder, and
// plain block copies. Each benchmark makes its cards and output vectors before the timed loop, so
// the loop holds conversion work alone. kCards sizes the vectors, bounds the loops and scales the
// item count, so the two rates stay comparable when it changes.
constexpr int kCards = 100;

std::vector<PlayerCard> Cards() {
  std::vector<PlayerCard> cards(kCards);
  for (int i = 0; i < kCards; i++) {
    PlayerCard& c = cards[i];
    c = {};
    c.rank = 10 + static_cast<uint32_t>(i);
    // Runs from 0 to 10 and wraps: card 10 gets 10, card 11 gets 0 again.
    c.prestige = static_cast<uint8_t>(i % 11);
    c.emblemPatch[0] = c.emblemPatch[1] = static_cast<uint16_t>(i * 7 % 1024);
    c.emblemBackground[0] = c.emblemBackground[1] = static_cast<uint16_t>(i * 3 % 1024);
    std::strcpy(c.clanTag, "TAG");
    std::strcpy(c.memberClanTag, "MEM");
    c.clanTagType = 1;
    c.clanLevel = static_cast<uint16_t>(i);
    c.head = 1;
    c.shirt = 2;
    c.gender = 3;
    c.accountId = 0x1000 + static_cast<uint64_t>(i);
    c.customRankIcon = 4;
  }
  return cards;
}

void BM_EncodeDecode(benchmark::State& state) {
  const std::vector<PlayerCard> cards = Cards();
  std::vector<PlayerCardBlob> blobs(kCards);
  std::vector<PlayerCard> back(kCards);
  for (auto _ : state) {
    for (int i = 0; i < kCards; i++) PlayerCard_Encode(cards[i], &blobs[i]);
    for (int i = 0; i < kCards; i++) PlayerCard_Decode(blobs[i], &back[i]);
    // Together with the clobber below, this makes the compiler treat the decoded cards as read, so
    // it can't drop the stores that fill them.
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_EncodeDecode);

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::vector<PlayerCard> cards = Cards();
  std::vector<PlayerCardBlob> blobs(kCards);
  std::vector<PlayerCard> back(kCards);
  static_assert(sizeof(PlayerCard) <= sizeof(PlayerCardBlob));
  for (auto _ : state) {
    for (int i = 0; i < kCards; i++) {
      // Clears the whole block although the copy may cover less of it, so the baseline also writes
      // all of a blob's bytes.
      std::memset(blobs[i].bytes, 0, sizeof(blobs[i].bytes));
      std::memcpy(blobs[i].bytes, &cards[i], sizeof(PlayerCard));
    }
    for (int i = 0; i < kCards; i++) std::memcpy(&back[i], blobs[i].bytes, sizeof(PlayerCard));
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_MemcpyBaseline);

}  // namespace

BENCHMARK_MAIN();
