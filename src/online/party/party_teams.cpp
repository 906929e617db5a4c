/*
 * Divides a party's groups between teams 1 and 2 so that head counts differ by at most one and no
 * group is broken up, then brings the skill sums closer. PartyTeams_Balance works on a copy and
 * picks one of two methods by a setting: one tries the combinations around the largest group, the
 * other lists up to three ways to split the sizes, deals the groups into each and keeps the
 * closest. PartyTeams_CanBalance answers from the same size checks. Both methods draw from the
 * game's random generator, so the number and order of draws belong to the result of a seed.
 */
#include "online/party/party_teams.h"

#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"

namespace {

constexpr int TEAMS_SPLIT_SIZES = PARTY_TEAMS_MAX_GROUPS;  // one team may hold every group
constexpr int TEAMS_MAX_SPLITS = 3;
constexpr int TEAMS_MAX_GROUP_SIZE = PARTY_GROUP_SLOTS;

struct SizeItem {
  int16_t group;
  int16_t size;
  int32_t skill;
};

// A run of equal sizes in the sorted list; chosen is how many of its groups are on the side being
// built.
struct SizeLevel {
  int32_t size;
  int32_t groups;
  int32_t chosen;
};

// Groups whose sizes are in list A play on team 2, those in list B on team 1.
struct SizeSplit {
  int32_t a[TEAMS_SPLIT_SIZES];
  int32_t b[TEAMS_SPLIT_SIZES];
  int32_t countA;
  int32_t countB;
};

// Groups alike in both size and skill, so chance may decide which is dealt next. The place of a
// dealt group in the list becomes -1.
struct SizeBucket {
  int32_t groups[PARTY_TEAMS_MAX_GROUPS];
  int32_t count;
  int32_t left;
  int32_t skill;
  int32_t size;
};

struct TeamsGlobals {
  // Row 17 is the last one needed, as at most 17 groups stand beside the largest, and only the
  // first half of each row is filled.
  int32_t binomial[18][10];
  bool binomialFilled;
};
TeamsGlobals s_teams;

bool PlayersCoop() { return Dvar_GetBoolByHash(Dvar_HashName("party_playersCoop")); }

// A missing setting counts as mode 1, the split by size; any other value selects the split by
// skill.
int BalanceMode() {
  const uint32_t hash = Dvar_HashName("party_teamBalanceMode");
  return Dvar_FindByHash(hash) ? Dvar_GetIntByHash(hash) : 1;
}

int Coin() { return Math_RandomIntRange(0, 2); }

void FillBinomial() {
  if (s_teams.binomialFilled) return;
  for (int n = 0; n < 18; n++) {
    s_teams.binomial[n][0] = 1;
    // Multiplying before dividing keeps each step exact: the row for 5 runs 1, 5, then 5 * 4 / 2 =
    // 10.
    for (int k = 1; k <= n / 2; k++) s_teams.binomial[n][k] = s_teams.binomial[n][k - 1] * (n - k + 1) / k;
  }
  s_teams.binomialFilled = true;
}

// The unfilled half of a row is read by symmetry: 4 out of 5 is looked up as 1 out of 5.
// FillBinomial must have run.
int Binomial(int n, int k) { return s_teams.binomial[n][k <= (n) / 2 ? k : n - k]; }

// Groups a caller hands over: at most 18, each of 1 to 20 members.
bool ValidGroups(const PartyGroup* groups, int count) {
  // The fixed arrays below are sized for these limits, so both entry points check them before any
  // split is tried.
  if (!groups || count < 1 || count > PARTY_TEAMS_MAX_GROUPS) return false;
  for (int i = 0; i < count; i++) {
    if (groups[i].count < 1 || groups[i].count > TEAMS_MAX_GROUP_SIZE) return false;
  }
  return true;
}

// Subset sum: can some of the groups make up exactly half the heads? An odd total gets a phantom
// group of one, which stands for the one head of difference: 3, 2, 2 becomes 3, 2, 2, 1 and splits
// 4 to 4. Only a maxTeamDiff of 0 has an effect, as it refuses odd totals; values above 1 do not
// loosen the split.
bool SizesSplit(const PartyGroup* groups, int count, int maxTeamDiff) {
  int sizes[PARTY_TEAMS_MAX_GROUPS + 1];
  int n = 0, total = 0;
  for (int i = 0; i < count; i++) total += sizes[n++] = groups[i].count;
  if (total % 2) {
    if (maxTeamDiff == 0) return false;
    sizes[n++] = 1;
    total++;
  }
  // reach[k]: sum k can be made from the sizes seen so far.
  bool reach[PARTY_TEAMS_MAX_GROUPS * TEAMS_MAX_GROUP_SIZE / 2 + 2] = {};
  const int half = total / 2;
  reach[0] = true;
  for (int j = 0; j < n; j++) {
    // Going down uses each group once; going up would let a size add to a sum it had just made
    // itself.
    for (int k = half; k >= sizes[j]; k--) reach[k] = reach[k] || reach[k - sizes[j]];
  }
  return reach[half];
}

// Fixes the largest group on one side and tries sets of the others, held as bit masks, as its
// company. If none fits beside it the mask stays 0 and it plays alone, which is balanced only
// because SizesSplit has already shown that a split exists.
int BySize(PartyGroup* groups, int count, int maxTeamDiff) {
  if (!SizesSplit(groups, count, maxTeamDiff)) return 0;
  FillBinomial();
  SizeItem items[PARTY_TEAMS_MAX_GROUPS];
  int total = 0, skill = 0;
  for (int i = 0; i < count; i++) {
    items[i] = {static_cast<int16_t>(i), static_cast<int16_t>(groups[i].count), groups[i].skillSum};
    total += groups[i].count;
    skill += groups[i].skillSum;
  }
  // Largest first; equal sizes keep the group order on every machine.
  for (int i = 1; i < count; i++) {
    for (int j = i; j > 0 && items[j].size > items[j - 1].size; j--) {
      const SizeItem t = items[j];
      items[j] = items[j - 1];
      items[j - 1] = t;
    }
  }
  const int lo = total / 2, hi = (total + 1) / 2;
  int minCount = 0;
  // The fewest companions that can lift the largest group to lo, biggest first; the next loop
  // finds the most that fit under hi, smallest first. Sizes 4, 3, 2, 2, 1 need 6 a side and give 1
  // for both, so only single companions are tried.
  for (int sum = items[0].size; sum < lo && minCount + 1 < count;) sum += items[++minCount].size;
  int maxCount = 0;
  for (int sum = items[0].size, j = count - 1; j > 0 && sum + items[j].size <= hi; j--) {
    sum += items[j].size;
    maxCount++;
  }
  uint32_t mask = 0;
  if (maxCount > 0) {
    const int others = count - 1;
    int best = -1;
    for (int k = minCount; k <= maxCount; k++) {
      if (k == 0) continue;
      uint32_t v = (1u << k) - 1;
      for (int left = Binomial(others, k); left > 0; left--) {
        int heads = items[0].size, sk = items[0].skill;
        for (int b = 0; b < others; b++) {
          if (v & (1u << b)) {
            heads += items[b + 1].size;
            sk += items[b + 1].skill;
          }
        }
        // The gap between the two sides' skill sums, since the other side holds skill - sk. On
        // equal scores the earlier mask stays.
        const int score = std::abs(skill - 2 * sk);
        if (heads >= lo && heads <= hi && (best < 0 || score < best)) {
          best = score;
          mask = v;
        }
        // Steps to the next higher mask with the same number of bits: 0011 becomes 0101, and 0110
        // becomes 1001. The combination count ends the loop, not the mask's value.
        const uint32_t c = v & (0u - v), r = v + c;
        v = (((r ^ v) >> 2) / c) | r;
      }
    }
  }
  // The coin only decides which team number the largest group's side gets.
  const int r = Coin();
  const int anchorTeam = r == 1 ? 2 : 1;
  groups[items[0].group].team = anchorTeam;
  for (int b = 0; b + 1 < count; b++) groups[items[b + 1].group].team = (mask & (1u << b)) ? anchorTeam : 3 - anchorTeam;
  return 1;
}

// The split enumeration: `sizes` descending, at most `wanted` splits into `out`.
struct SplitSearch {
  SizeLevel levels[PARTY_TEAMS_MAX_GROUPS];
  int levelCount;
  int deeper[PARTY_TEAMS_MAX_GROUPS];  // head count of the levels after each
  int total;
  SizeSplit* out;
  int found, wanted;
};

// Turns the chosen counts into two size lists, with one coin per split for which list gets the
// chosen side. Levels run from large to small, so both lists are descending, as the merge in
// AssignSplit needs.
void RecordSplit(SplitSearch* s) {
  SizeSplit& split = s->out[s->found++];
  split = {};
  const bool chosenToA = Coin() == 1;
  for (int l = 0; l < s->levelCount; l++) {
    const SizeLevel& level = s->levels[l];
    const int toA = chosenToA ? level.chosen : level.groups - level.chosen;
    for (int i = 0; i < level.groups; i++) {
      if (i < toA && split.countA < TEAMS_SPLIT_SIZES) split.a[split.countA++] = level.size;
      else if (i >= toA && split.countB < TEAMS_SPLIT_SIZES) split.b[split.countB++] = level.size;
    }
  }
}

bool Balanced(int heads, int total) { return std::abs(2 * heads - total) <= 1; }

// Chooses, size by size, how many groups join a side that holds heads so far. A side and its
// complement are separate splits: sizes 2, 1, 1 give both 1 + 1 and 2. Each level puts its chosen
// count back to 0 on leaving, because RecordSplit reads all levels.
void SearchLevel(SplitSearch* s, int l, int heads) {
  SizeLevel& level = s->levels[l];
  const int r = s->deeper[l];
  if (l == s->levelCount - 1) {
    level.chosen = 0;
    if (Balanced(heads, s->total)) {
      RecordSplit(s);
      return;
    }
    // At the last size the missing heads must be a whole number of its groups. An odd total may
    // aim at either half, the lower first; an even one has a single target.
    for (int need : {s->total / 2 - heads, (s->total + 1) / 2 - heads}) {
      if (need >= 0 && need % level.size == 0 && need / level.size <= level.groups &&
          std::abs(2 * (heads + need) - s->total) < 2) {
        level.chosen = need / level.size;
        RecordSplit(s);
        break;
      }
      if (s->total % 2 == 0) break;
    }
    level.chosen = 0;
    return;
  }
  for (level.chosen = 0; level.chosen <= level.groups && s->found < s->wanted; level.chosen++) {
    const int a = heads + level.chosen * level.size;
    if (Balanced(a, s->total)) {
      // The side is full, so all smaller groups go to the other one.
      for (int d = l + 1; d < s->levelCount; d++) s->levels[d].chosen = 0;
      RecordSplit(s);
    } else if (std::abs(s->total - 2 * a - r) <= r + 1) {
      // Goes deeper only while the r heads below can still close the gap. With 10 heads in total,
      // a side of 4 with 6 below passes, while a side of 6 is already over and is dropped.
      SearchLevel(s, l + 1, a);
    }
  }
  level.chosen = 0;
}

// Only neighbouring equal sizes are folded into one level, so an unsorted list would repeat
// splits. Returns how many were written, at most wanted.
int EnumerateSplits(const int* sizes, int count, int wanted, int maxTeamDiff, SizeSplit* out) {
  SplitSearch s = {};
  s.out = out;
  s.wanted = wanted;
  for (int i = 0; i < count; i++) {
    s.total += sizes[i];
    if (s.levelCount && s.levels[s.levelCount - 1].size == sizes[i]) s.levels[s.levelCount - 1].groups++;
    else s.levels[s.levelCount++] = {sizes[i], 1, 0};
  }
  if (maxTeamDiff == 0 && s.total % 2) return 0;
  for (int l = s.levelCount - 1, below = 0; l >= 0; l--) {
    s.deeper[l] = below;
    below += s.levels[l].size * s.levels[l].groups;
  }
  SearchLevel(&s, 0, 0);
  return s.found;
}

int SortedSizes(const PartyGroup* groups, int count, int* sizes) {
  for (int i = 0; i < count; i++) sizes[i] = groups[i].count;
  for (int i = 0; i < count; i++) {
    int best = i;
    for (int j = i + 1; j < count; j++) {
      if (sizes[j] > sizes[best]) best = j;
    }
    const int t = sizes[i];
    sizes[i] = sizes[best];
    sizes[best] = t;
  }
  return count;
}

struct Assignment {
  PartyGroup* groups;
  int count;
  const PartyMember* members;
  SizeBucket buckets[PARTY_TEAMS_MAX_GROUPS];
  int bucketCount;
  // Indexed by team number, so element 0 is unused; bestSkill works the same way.
  int total[3];
  int bestSkill[3];
};

// Gives -32768 when no member is known; slots outside the member table are passed over.
int BestMemberSkill(const Assignment& a, const PartyGroup& g) {
  int best = -32768;
  for (int i = 0; a.members && i < g.count && i < PARTY_GROUP_SLOTS; i++) {
    const int slot = g.slots[i];
    if (slot >= 0 && slot < PARTY_MEMBER_SLOTS && a.members[slot].info.skill > best) best = a.members[slot].info.skill;
  }
  return best;
}

// Deals the strongest remaining group of this size to the team. One random draw is made even when
// a single group is left.
void Take(Assignment* a, int size, int team) {
  SizeBucket* bucket = nullptr;
  for (int i = 0; i < a->bucketCount; i++) {
    SizeBucket& b = a->buckets[i];
    if (b.size == size && b.left > 0 && (!bucket || b.skill > bucket->skill)) bucket = &b;
  }
  if (!bucket) return;
  int r = Math_RandomIntRange(0, bucket->left);
  for (int i = 0; i < bucket->count; i++) {
    // Places already dealt do not use up r: with -1, 4, 7 and an r of 1, group 4 is passed and 7
    // is taken.
    if (bucket->groups[i] < 0 || r-- > 0) continue;
    PartyGroup& g = a->groups[bucket->groups[i]];
    bucket->groups[i] = -1;
    bucket->left--;
    a->total[team] += g.skillSum;
    const int best = BestMemberSkill(*a, g);
    if (best > a->bestSkill[team]) a->bestSkill[team] = best;
    g.team = team;
    return;
  }
}

void RecountTotals(Assignment* a) {
  a->total[1] = a->total[2] = 0;
  for (int i = 0; i < a->count; i++) {
    if (a->groups[i].team == 1 || a->groups[i].team == 2) a->total[a->groups[i].team] += a->groups[i].skillSum;
  }
}

// Trades one pair of equally large groups, so head counts hold. A trade moves the gap by twice the
// pair's skill difference d, so d must lie strictly between 0 and the gap, and half the gap is
// best: with a gap of 10, a d of 4 leaves 2.
bool SwapOnce(Assignment* a) {
  const int diff = a->total[2] - a->total[1];
  const int half = diff / 2;
  if (half == 0) return false;
  int bestG = -1, bestH = -1, bestScore = 0;
  for (int g = 0; g < a->count; g++) {
    if (a->groups[g].team != 2) continue;
    for (int h = 0; h < a->count; h++) {
      if (a->groups[h].team != 1 || a->groups[h].count != a->groups[g].count) continue;
      const int d = a->groups[g].skillSum - a->groups[h].skillSum;
      const bool eligible = diff > 0 ? (d > 0 && d < diff) : (d < 0 && d > diff);
      const int score = std::abs(half - d);
      if (eligible && (bestG < 0 || score < bestScore)) {
        bestG = g;
        bestH = h;
        bestScore = score;
      }
    }
  }
  if (bestG < 0) return false;
  a->groups[bestG].team = 1;
  a->groups[bestH].team = 2;
  RecountTotals(a);
  return true;
}

// Deals one split to the teams and returns the skill gap that remains. The working record is
// static, so two calls must not overlap.
int AssignSplit(PartyGroup* groups, int count, const PartyMember* members, const SizeSplit& split) {
  static Assignment a;
  a = {};
  a.groups = groups;
  a.count = count;
  a.members = members;
  // One below the floor of BestMemberSkill, so a team's first group always registers.
  a.bestSkill[1] = a.bestSkill[2] = -32769;
  for (int i = 0; i < count; i++) {
    SizeBucket* bucket = nullptr;
    for (int b = 0; b < a.bucketCount && !bucket; b++) {
      if (a.buckets[b].size == groups[i].count && a.buckets[b].skill == groups[i].skillSum) bucket = &a.buckets[b];
    }
    if (!bucket) {
      bucket = &a.buckets[a.bucketCount++];
      bucket->size = groups[i].count;
      bucket->skill = groups[i].skillSum;
    }
    bucket->groups[bucket->count++] = i;
    bucket->left++;
  }
  // Merges the two lists, larger size first. On equal sizes the team with less total skill is
  // served first, then the one with the weaker best member, then a coin decides.
  int i = 0, j = 0;
  while (i < split.countA || j < split.countB) {
    if (j >= split.countB) {
      Take(&a, split.a[i++], 2);
    } else if (i >= split.countA) {
      Take(&a, split.b[j++], 1);
    } else if (split.b[j] > split.a[i]) {
      Take(&a, split.b[j++], 1);
    } else if (split.b[j] < split.a[i]) {
      Take(&a, split.a[i++], 2);
    } else {
      int team;
      if (a.total[2] != a.total[1]) team = a.total[2] > a.total[1] ? 1 : 2;
      else if (a.bestSkill[2] != a.bestSkill[1]) team = a.bestSkill[2] < a.bestSkill[1] ? 2 : 1;
      else team = Coin() == 1 ? 2 : 1;
      if (team == 2) Take(&a, split.a[i++], 2);
      else Take(&a, split.b[j++], 1);
    }
  }
  for (int pass = 0; pass < 3 && SwapOnce(&a); pass++) {
  }
  return std::abs(a.total[2] - a.total[1]);
}

int BySkill(PartyGroup* groups, int count, const PartyMember* members, int maxTeamDiff) {
  int sizes[PARTY_TEAMS_MAX_GROUPS];
  SortedSizes(groups, count, sizes);
  SizeSplit splits[TEAMS_MAX_SPLITS];
  const int found = EnumerateSplits(sizes, count, TEAMS_MAX_SPLITS, maxTeamDiff, splits);
  if (found == 0) return 0;
  if (found == 1) {
    AssignSplit(groups, count, members, splits[0]);
    return 1;
  }
  uint32_t* state = Math_GetRandomSeed();
  int kept = 0, keptDiff = 0;
  uint32_t keptState = 0;
  static PartyGroup trial[PARTY_TEAMS_MAX_GROUPS];
  for (int s = 0; s < found; s++) {
    // Each trial overwrites the last one, so the state before the best is kept and its deal
    // replayed, draw for draw, on the real groups.
    const uint32_t start = *state;
    memcpy(trial, groups, sizeof(PartyGroup) * static_cast<size_t>(count));
    const int diff = AssignSplit(trial, count, members, splits[s]);
    if (s == 0 || diff < keptDiff) {
      kept = s;
      keptDiff = diff;
      keptState = start;
    }
  }
  // Restored after the replay, so the generator moves on as if only the trials had run.
  const uint32_t after = *state;
  *state = keptState;
  AssignSplit(groups, count, members, splits[kept]);
  *state = after;
  return 1;
}

}  // namespace

int PartyTeams_Balance(PartyGroup* groups, int count, const PartyMember* members, int, int maxTeamDiff,
                       uint32_t seed) {
  if (!ValidGroups(groups, count)) return 0;
  if (PlayersCoop()) {
    for (int i = 0; i < count; i++) groups[i].team = 2;
    return 1;
  }
  uint32_t* state = Math_GetRandomSeed();
  // With a seed, equal input gives equal teams and the generator ends where it began; with 0 the
  // draws advance it.
  const uint32_t saved = *state;
  if (seed) *state = seed;
  // Teams are written only on success: run on a copy.
  PartyGroup work[PARTY_TEAMS_MAX_GROUPS];
  memcpy(work, groups, sizeof(PartyGroup) * static_cast<size_t>(count));
  const int ok = BalanceMode() == 1 ? BySize(work, count, maxTeamDiff) : BySkill(work, count, members, maxTeamDiff);
  if (seed) *state = saved;
  if (ok) memcpy(groups, work, sizeof(PartyGroup) * static_cast<size_t>(count));
  return ok;
}

// In co-op the answer is 1 before the groups are looked at.
int PartyTeams_CanBalance(const PartyGroup* groups, int count, int maxTeamDiff) {
  if (PlayersCoop()) return 1;
  if (!ValidGroups(groups, count)) return 0;
  if (BalanceMode() == 1) return SizesSplit(groups, count, maxTeamDiff) ? 1 : 0;
  int sizes[PARTY_TEAMS_MAX_GROUPS];
  SortedSizes(groups, count, sizes);
  // Asking costs a coin per split; the generator is put back, since nothing is written.
  uint32_t* state = Math_GetRandomSeed();
  const uint32_t saved = *state;
  SizeSplit split;
  const int found = EnumerateSplits(sizes, count, 1, maxTeamDiff, &split);
  *state = saved;
  return found > 0;
}
