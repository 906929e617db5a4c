/*
 * Works out how skilled a lobby is and turns that into matchmaking rules: which joiners a host
 * accepts, which skill range a search covers and which buckets it asks for. Nearly every decision
 * reads its settings by name at call time and combines them with one shared state block holding
 * the lobby's tier, skill, backoff step and a per-slot skill cache. SetInitialLobbySkill fills
 * tier and skill and resets the backoff; later backoff steps widen the window, and the unenforced
 * step lifts the tier rules. Simple mode, on by default, uses tiers 0 and 1 only and replaces the
 * bucket and curve logic with one threshold and a linear window.
 */
#include "online/party/matchmaking_skill.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_timeline.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"

namespace {

constexpr int SKILL_TOP_KD = 6000;
// The truncated midpoint of the 0 to 32767 scale. The simple window subtracts it so that a step
// setting of 0 gives zero width.
constexpr int SKILL_HALF = 16383;
// Equals the skill of a rating of 0, so a player without a known skill counts as average rather
// than as the lowest.
constexpr int SKILL_FETCH_FLOOR = 16383;
constexpr int SKILL_SCALE_SETTINGS = 18;

MatchmakingSkillGlobals s_skill;
int (*s_rank)(int controller) = nullptr;
int (*s_prestige)(int controller) = nullptr;

struct IntSettingDef {
  const char* name;
  int value, min, max;
};
constexpr IntSettingDef INT_SETTINGS[] = {
    {"mm_skill_enforcement", 1, 0, 2},
    {"mm_skill_strict_enforcement", 0, 0, 1},
    {"mm_skill_calculation_type", 2, 0, 2},
    {"mm_skill_lower_bucket", 485, 0, MATCHMAKING_SKILL_MAX},
    {"mm_skill_upper_bucket", 1085, 0, MATCHMAKING_SKILL_MAX},
    {"mm_test_type", 0, 0, 4},
    {"mm_skill_type", 0, 0, 4},
    {"mm_country_code", 21333, 0, 65535},
    {"mm_test_country_gate", 0, 0, 1},
    {"mm_skill_tier_flags", 0, 0, 0x7FFFFFFF},
    {"mm_skill_script_setting_1", 2, 0, 2},
    {"mm_skill_script_setting_2", 500, 0, 0x7FFFFFFF},
    {"mm_skill_script_setting_3", 500, 0, 0x7FFFFFFF},
    {"mm_skill_new_player_rank", 6, 0, 255},
    {"mm_use_onboarding_skill", 0, 0, 1},
    {"mm_skill_simple_mode", 1, 0, 1},
    {"mm_skill_new_player_threshold", 13434, 0, MATCHMAKING_SKILL_MAX},
};
struct FloatSettingDef {
  const char* name;
  float value, min, max;
};
constexpr FloatSettingDef FLOAT_SETTINGS[] = {
    {"mm_skill_param_gamma", -1.489f, -10.0f, 10.0f},  {"mm_skill_param_delta", 1.893f, -10.0f, 10.0f},
    {"mm_skill_param_xi", 0.41224f, -10.0f, 10.0f},    {"mm_skill_param_lambda", 0.57623f, -10.0f, 10.0f},
    {"mm_skill_new_tier_chance", 0.5f, 0.0f, 1.0f},    {"mm_skill_window_step", 0.4f, 0.0f, 100.0f},
};

// Looks the setting up on every call, so a changed dvar takes effect at once. Before registration
// the table default is used; a name in neither place reads as 0.
int Int(const char* name) {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
  if (d) return Dvar_GetInt(d);
  for (const IntSettingDef& s : INT_SETTINGS) {
    if (strcmp(s.name, name) == 0) return s.value;
  }
  return 0;
}
// Does not consult FLOAT_SETTINGS: the fallback passed by the caller has to agree with the default
// registered there.
float Float(const char* name, float fallback) {
  const Dvar* d = Dvar_FindByHash(Dvar_HashName(name));
  return d ? Dvar_GetFloat(d) : fallback;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool SimpleMode() { return Int("mm_skill_simple_mode") != 0; }
// Neither setting is in INT_SETTINGS, so both read as 0 and this stays false unless they are
// registered elsewhere.
bool TierMatching() { return Int("mm_skill_tiers_enabled") != 0 && Int("mm_skill_tiers_active") != 0; }
bool SlotUsed(uint8_t status) { return status == PARTY_STATUS_JOINING || status >= PARTY_STATUS_IN_MATCH; }

const PartyData* Lobby() { return Party_GetLobbyParty(); }
const PartyData* PartyOrDefault(const PartyData* party) { return party ? party : Party_GetPartyRecord(); }

// Skill of the members in slots[0..count) that are present.
int AggregateSlots(const PartyData* party, const uint8_t* slots, int count, int type) {
  // The extremes start at the opposite ends so that the first present member replaces them. With
  // nobody present, lowest stays 32767, highest stays 0 and the average case returns 0.
  int sum = 0, n = 0, lowest = MATCHMAKING_SKILL_MAX, highest = 0;
  for (int i = 0; i < count; i++) {
    if (slots[i] >= PARTY_MEMBER_SLOTS) continue;
    const PartyMember& m = party->members[slots[i]];
    if (m.status < PARTY_STATUS_PRESENT) continue;
    const int s = m.info.skill;
    sum += s;
    n++;
    if (s < lowest) lowest = s;
    if (s > highest) highest = s;
  }
  float result = 0.0f;
  switch (type) {
    case MATCHMAKING_SKILL_AVERAGE: {
      if (n == 0) return 0;
      char name[40];
      // The scale is picked by the number of present members, not by the number of slots passed
      // in. Skills 400 and 600 with a scale of 1.5 for two give 500 * 1.5 = 750.
      snprintf(name, sizeof(name), "mm_skill_party_size_scale_%d", n);
      result = static_cast<float>(sum) / static_cast<float>(n) * Float(name, 1.0f);
      break;
    }
    case MATCHMAKING_SKILL_LOWEST:
      result = static_cast<float>(lowest);
      break;
    default:
      result = static_cast<float>(highest);
      break;
  }
  // Needed after scaling: a scale setting may be as large as 100, which would push the average far
  // past the skill range.
  return Clamp(static_cast<int>(result), 0, MATCHMAKING_SKILL_MAX);
}

int AggregateAll(const PartyData* party, int type) {
  uint8_t slots[PARTY_MEMBER_SLOTS];
  for (int i = 0; i < PARTY_MEMBER_SLOTS; i++) slots[i] = static_cast<uint8_t>(i);
  return AggregateSlots(party, slots, PARTY_MEMBER_SLOTS, type);
}

// erf by Abramowitz and Stegun 7.1.28.
float Erf(float x) {
  // The polynomial is only used for non-negative input; erf is odd, so the sign is put back at the
  // end. For a large input p16 overflows to infinity and the result settles at 1.
  const float a = std::fabs(x);
  const float p = 1.0f + a * (0.0705230784f + a * (0.0422820123f + a * (0.0092705272f +
                  a * (0.0001520143f + a * (0.0002765672f + a * 0.0000430638f)))));
  float p16 = p * p;  // p^2
  p16 *= p16;         // p^4
  p16 *= p16;         // p^8
  p16 *= p16;         // p^16
  const float e = 1.0f - 1.0f / p16;
  return x < 0.0f ? -e : e;
}
// Cumulative standard normal distribution: the share of a normal population below z, 0.5 at z = 0.
float Phi(float z) { return (1.0f + Erf(z / std::sqrt(2.0f))) * 0.5f; }
// Approximate inverse of Phi, with one rational formula for the middle and another for the tails.
// An input of exactly 0 or 1 yields no finite number, which GetSkillWindow catches.
float PhiInverse(float q) {
  if (q >= 0.0465f && q <= 0.9535f) {
    const float r = q - 0.5f;
    const float t = r * r;
    return r * (1.2468997f + (0.19574012f - 0.6528714f * t) / (t * t - 0.8392932f * t + 0.15533108f));
  }
  // Both tails are computed as the lower one, using symmetry; the sign is flipped at the end for
  // the upper tail.
  const float u = q < 0.5f ? q : 1.0f - q;
  const float v = std::sqrt(std::log(1.0f / (u * u)));
  const float z = 0.029814187f - 1.0001825f * v + (4.1204114f * v + 16.62832f) / (v * v + 8.759693f * v + 7.1737876f);
  return q > 0.9535f ? -z : z;
}

// The tier-flag join rule of a lobby in tier c; adopt set when the joiner's tier would become
// the lobby's.
bool TierRule(uint32_t c, uint32_t j, bool* adopt) {
  const uint32_t flags = static_cast<uint32_t>(Int("mm_skill_tier_flags"));
  // Flag 1 keeps tiers 0 and 1 apart only until the onboarding timeout is set.
  const bool strictNew = !s_skill.onboardingTimedOut && (flags & 1u);
  const bool strict = (flags & 2u) != 0;
  *adopt = false;
  switch (c) {
    case 0:
      return j == 0 || (j == 1 && !strictNew);
    case 1:
      // Without flag 2 a tier 1 lobby takes tiers 0 to 2, whatever flag 1 says. With it, tier 2 is
      // refused and tier 0 depends on flag 1.
      return strict ? (j == 1 || (j == 0 && !strictNew)) : j <= 2;
    // Tier 2 is the undecided middle, and the first joiner from either side can settle it. With no
    // flags set, a tier 3 joiner is accepted and moves the lobby to 3, after which a tier 1 joiner
    // is refused.
    case 2:
      if (strict) {
        *adopt = j == 3;
        return j == 2 || j == 3;
      }
      *adopt = j == 1 || j == 3;
      // A tier 0 joiner is accepted here as well but leaves the lobby at tier 2.
      return true;
    case 3:
      return j == 2 || j == 3;
    default:
      return false;
  }
}

// The checks run from loosest to strictest override: no enforcement accepts everyone, enforcement
// 2 demands an equal tier, and only then do simple mode or the flag table decide. Only the table
// can ask for adoption.
bool CanJoin(uint32_t j, bool* adopt) {
  *adopt = false;
  const int enforcement = Int("mm_skill_enforcement");
  if (enforcement == 0 || s_skill.skillBackoff == MATCHMAKING_SKILL_UNENFORCED) return true;
  if (enforcement == 2) return j == s_skill.skillTier;
  // In simple mode a tier 1 lobby takes anyone, while a tier 0 lobby takes only tier 0.
  if (SimpleMode()) return s_skill.skillTier == j || s_skill.skillTier == 1;
  return TierRule(s_skill.skillTier, j, adopt);
}

}  // namespace

MatchmakingSkillGlobals* Matchmaking_GetSkillState() { return &s_skill; }

void Matchmaking_InitSkill() {
  for (const IntSettingDef& s : INT_SETTINGS) Dvar_RegisterInt(Dvar_HashName(s.name), s.name, s.value, s.min, s.max, 0);
  for (const FloatSettingDef& s : FLOAT_SETTINGS) {
    Dvar_RegisterFloat(Dvar_HashName(s.name), s.name, s.value, s.min, s.max, 0);
  }
  char name[40];
  for (int i = 1; i <= SKILL_SCALE_SETTINGS; i++) {
    snprintf(name, sizeof(name), "mm_skill_party_size_scale_%d", i);
    Dvar_RegisterFloat(Dvar_HashName(name), name, 1.0f, 0.0001f, 100.0f, 0);
  }
}

void Matchmaking_SetPlayerRankHooks(int (*rank)(int), int (*prestige)(int)) {
  s_rank = rank;
  s_prestige = prestige;
}

bool Matchmaking_IsNewPlayer(int controller) {
  // The defaults already give false twice over, with onboarding off and simple mode on. Both hooks
  // must be set before either is called.
  if (Int("mm_use_onboarding_skill") == 0 || SimpleMode() || !s_rank || !s_prestige) return false;
  if (s_prestige(controller) > 0) return false;
  return s_rank(controller) < Int("mm_skill_new_player_rank");
}

int Matchmaking_GetPlayerSkill(int controller) {
  // 65535 lies above the valid skill range, so callers must be ready for a value that is not a
  // skill.
  if (Int("mm_skill_type") != 0) return MATCHMAKING_SKILL_UNKNOWN;  // no statistics are kept yet
  if (!Party_GetPartyRecord()->inUse) return 0;
  const uint64_t id = Live_GetXuid(controller);
  for (const MatchmakingSkillCacheEntry& e : s_skill.cache) {
    // Unused cache entries have player id 0, so an id of 0 must not match or it would pick up an
    // empty entry.
    if (id != 0 && e.playerId == id) return Clamp(e.skill, 0, MATCHMAKING_SKILL_MAX);
  }
  return 0;
}

int Matchmaking_AggregateSkill(const PartyData* party, int type) { return party ? AggregateAll(party, type) : 0; }
int Matchmaking_GetLobbySkill() { return Matchmaking_AggregateSkill(Lobby(), Int("mm_skill_calculation_type")); }
int Matchmaking_GetPartySkill(const PartyData* party) {
  return Matchmaking_AggregateSkill(party, Int("mm_skill_calculation_type"));
}

int Matchmaking_GetSkillTierOfSkill(int skill) {
  // Skill 0 means none is known and goes to tier 1. With the default threshold, 1 to 13433 is tier
  // 0 and 13434 upwards is tier 1.
  if (SimpleMode()) return skill > 0 && skill < Int("mm_skill_new_player_threshold") ? 0 : 1;
  // Both bounds belong to tier 2: with the defaults 484 gives 1, 485 and 1085 give 2, and 1086
  // gives 3.
  if (skill < Int("mm_skill_lower_bucket")) return 1;
  return skill > Int("mm_skill_upper_bucket") ? 3 : 2;
}

// Outside simple mode each group is rated as a unit and marks one tier; the marks then decide the
// lobby's tier. A null party means this machine's own party.
int Matchmaking_ComputeSkillTier(const PartyData* partyIn) {
  const PartyData* party = PartyOrDefault(partyIn);
  const int type = Int("mm_skill_calculation_type");
  if (SimpleMode()) {
    const int s = Matchmaking_AggregateSkill(party, type);
    return s > 0 && s < Int("mm_skill_new_player_threshold") ? 0 : 1;
  }
  bool inTier[4] = {};
  bool skippedNew = false;
  const bool tierMatching = TierMatching();
  const int groups = Clamp(party->groupCount, 0, PARTY_MEMBER_SLOTS);
  for (int g = 0; g < groups; g++) {
    const PartyGroup& group = party->groups[g];
    uint8_t gathered[PARTY_MEMBER_SLOTS];
    int n = 0;
    const int count = Clamp(static_cast<int>(group.count), 0, static_cast<int>(sizeof(group.slots)));
    for (int i = 0; i < count && n < PARTY_MEMBER_SLOTS; i++) {
      const uint8_t slot = group.slots[i];
      if (slot >= PARTY_MEMBER_SLOTS || !SlotUsed(party->members[slot].status)) continue;
      // New players are left out of their group's skill unless tier matching is on; a group made
      // up only of them marks no tier.
      if (party->members[slot].info.newPlayer && !tierMatching) {
        skippedNew = true;
        continue;
      }
      gathered[n++] = slot;
    }
    if (n == 0) continue;
    const int s = AggregateSlots(party, gathered, n, type);
    inTier[s < Int("mm_skill_lower_bucket") ? 1 : (s > Int("mm_skill_upper_bucket") ? 3 : 2)] = true;
  }
  // The outer tiers win over the middle, and 3 wins over 1. Groups rated 400, 700 and 1200 under
  // the default bounds give 3; without the last one the result is 1.
  if (inTier[3]) return 3;
  if (inTier[1]) return 1;
  if (inTier[2]) return 2;
  // No group was rated: 0 if that was because new players were skipped, otherwise the neutral
  // middle tier.
  return skippedNew ? 0 : 2;
}

uint32_t Matchmaking_GetSkillTier() { return s_skill.skillTier; }

void Matchmaking_SetInitialLobbySkill() {
  const PartyData* lobby = Lobby();
  s_skill.skillTier = static_cast<uint32_t>(Matchmaking_ComputeSkillTier(lobby));
  // The aggregate is clamped to 32767, so it fits the signed 16-bit field.
  s_skill.lobbySkill = static_cast<int16_t>(Matchmaking_GetLobbySkill());
  if (SimpleMode() && s_skill.skillTier == 0) {
    const int host = lobby->hostSlot;
    // While the lobby is migrating, a host in bucket 0 keeps the lobby at tier 0 without a draw.
    const bool keepsNewHost = lobby->migration.migrating && host >= 0 && host < PARTY_MEMBER_SLOTS &&
                              SlotUsed(lobby->members[host].status) && lobby->members[host].info.skillBucket == 0;
    // A higher chance setting keeps tier 0 more often. At 0.5 a draw of 0.3 moves the lobby to
    // tier 1 and a draw of 0.7 leaves it.
    if (!keepsNewHost && 1.0f - Float("mm_skill_new_tier_chance", 0.5f) > Math_RandomUnit()) s_skill.skillTier = 1;
  }
  s_skill.skillBackoff = 0;
  s_skill.onboardingTimedOut = 0;
}

void Matchmaking_SetSkillBackoff(uint32_t step) { s_skill.skillBackoff = step; }
void Matchmaking_ResetSkillBackoff() {
  s_skill.skillBackoff = 0;
  s_skill.onboardingTimedOut = 0;
}
// Lifts flag 1 for both joining and searching until the next backoff reset or initial skill setup
// clears it.
void Matchmaking_SetOnboardingTimeout() { s_skill.onboardingTimedOut = 1; }
bool Matchmaking_IsSkillUnenforced() { return s_skill.skillBackoff == MATCHMAKING_SKILL_UNENFORCED; }

bool Matchmaking_IsSkillMatchingActive() {
  return (SimpleMode() && s_skill.skillTier == 0 && s_skill.skillBackoff != MATCHMAKING_SKILL_UNENFORCED) ||
         TierMatching();
}

// The timeline is consulted only while skill matching is active; otherwise the search stays at
// step 0.
int32_t Matchmaking_GetSkillBackoff(uint64_t key) {
  return Matchmaking_IsSkillMatchingActive() ? Matchmaking_IndexSkillTimeline(key) : 0;
}

void Matchmaking_GetSkillWindow(int* min, int* max) {
  const int top = Int("mm_skill_type") == 2 ? SKILL_TOP_KD : MATCHMAKING_SKILL_MAX;
  const int s = s_skill.lobbySkill;
  *min = 0;
  *max = top;
  if (Int("mm_skill_enforcement") == 0) return;
  if (SimpleMode()) {
    float step = Float("mm_skill_window_step", 0.4f);
    step = step < -1.0f ? -1.0f : (step > 1.0f ? 1.0f : step);
    // Maps the step from [-1, 1] onto the skill scale. The default 0.4 gives 22936, which is 6553
    // above the midpoint.
    const int h = Clamp(static_cast<int>((step + 1.0f) * 0.5f * 32767.0f), 0, MATCHMAKING_SKILL_MAX);
    // The half-width grows linearly with backoff. For lobby skill 10000 and the default step,
    // backoff 0 gives 3447 to 16553 and backoff 1 gives 0 to 23106.
    const uint32_t d = static_cast<uint32_t>(h - SKILL_HALF) * (s_skill.skillBackoff + 1u);
    // Widened to 64 bits so that the lower end can go negative before it is cut to 0.
    const int64_t lo = static_cast<int64_t>(s) - d, hi = static_cast<int64_t>(s) + d;
    *min = static_cast<int>(lo < 0 ? 0 : lo);
    *max = static_cast<int>(hi > top ? top : hi);
    return;
  }
  if (s_skill.skillBackoff == MATCHMAKING_SKILL_UNENFORCED) return;
  // The timeline step is a percentage of the player population to reach on each side of the lobby,
  // not a distance in skill points.
  const float w = static_cast<float>(Matchmaking_GetSkillTimelineStep(static_cast<int32_t>(s_skill.skillBackoff))) * 0.01f;
  // The curve parameters work in thousands of skill points; the results are multiplied by 1000
  // again at the end.
  const float x = static_cast<float>(s) * 0.001f;
  const float gamma = Float("mm_skill_param_gamma", -1.489f), delta = Float("mm_skill_param_delta", 1.893f);
  const float xi = Float("mm_skill_param_xi", 0.41224f), lambda = Float("mm_skill_param_lambda", 0.57623f);
  const float topK = static_cast<float>(top) * 0.001f;
  // The Johnson SU transform turns the lobby's skill into its percentile p. The bounds are the
  // skills at p - w and p + w, so the window is narrow where players are dense and wide where they
  // are sparse.
  const float p = Phi(gamma + delta * std::asinh((x - xi) / lambda));
  // A window reaching past the bottom of the population starts at 0: with p = 0.05 and w = 0.10
  // the lower end is 0 and the upper end is the skill at 0.15.
  float lower = w > p ? 0.0f : xi + lambda * std::sinh((PhiInverse(p - w) - gamma) / delta);
  float upper = w > 1.0f - p ? topK : xi + lambda * std::sinh((PhiInverse(p + w) - gamma) / delta);
  // A zero or wild parameter setting gives no number: the window is then the whole range.
  if (!std::isfinite(lower)) lower = 0.0f;
  if (!std::isfinite(upper)) upper = topK;
  lower = lower < 0.0f ? 0.0f : (lower > topK ? topK : lower);
  upper = upper < 0.0f ? 0.0f : (upper > topK ? topK : upper);
  *min = static_cast<int>(lower * 1000.0f);
  *max = static_cast<int>(upper * 1000.0f);
}

bool Matchmaking_IsSkillInWindow(int skill) {
  int lo = 0, hi = 0;
  Matchmaking_GetSkillWindow(&lo, &hi);
  // Both ends of the window count as inside.
  return lo <= skill && skill <= hi;
}

// The array must hold four entries: an unenforced tier 0 search outside simple mode lists 1, 2, 3
// and 0.
int Matchmaking_GetSkillBuckets(uint32_t t, int32_t* out) {
  int n = 0;
  const uint32_t flags = static_cast<uint32_t>(Int("mm_skill_tier_flags"));
  const int enforcement = Int("mm_skill_enforcement");
  const auto add = [&](uint32_t b) { out[n++] = static_cast<int32_t>(b); };
  if (enforcement != 0 && s_skill.skillBackoff != MATCHMAKING_SKILL_UNENFORCED) {
    if (enforcement == 2 || SimpleMode()) {
      add(t);
      return n;
    }
    // These lists have to stay in step with TierRule, or searches ask for lobbies that turn them
    // away. They are narrower in places: tier 1 never asks for 0 here, though TierRule can let it
    // into such a lobby.
    switch (t) {
      case 0:
        add(0);
        if (s_skill.onboardingTimedOut || !(flags & 1u)) add(1);
        break;
      case 1:
        add(1);
        if (!(flags & 2u)) add(2);
        break;
      case 2:
        add(2);
        add(3);
        if (!(flags & 2u)) add(1);
        break;
      case 3:
        add(2);
        add(3);
        break;
      // An unknown tier adds nothing, so the count can be 0.
      default:
        break;
    }
    return n;
  }
  if (SimpleMode()) {
    add(t);
    if (t == 0) add(1);
    return n;
  }
  add(1);
  add(2);
  add(3);
  // Even without enforcement, bucket 0 is asked for only by a tier 0 search.
  if (t == 0) add(0);
  return n;
}

int Matchmaking_GetSearchSkillBuckets(int32_t* out) {
  if (!Int("mm_skill_tier_queries")) {
    if (TierMatching()) {
      out[0] = 0;
      return 1;
    }
    return Matchmaking_GetSkillBuckets(s_skill.skillTier, out);
  }
  const int enforcement = Int("mm_skill_enforcement");
  // The single value given for tiers 0, 1 and 3 is one that TierRule refuses for that lobby,
  // unlike the list above; tier 2 gets no bucket.
  if (enforcement == 1 && s_skill.skillTier < 2) {
    out[0] = 3;
  } else if (enforcement == 1 && s_skill.skillTier == 3) {
    out[0] = 1;
  } else {
    out[0] = MATCHMAKING_NO_BUCKET;
  }
  return 1;
}

// Only asks: a tier the joiner would bring is discarded and the lobby stays as it is.
bool Matchmaking_CanTierJoin(uint32_t joinerTier) {
  bool adopt = false;
  return CanJoin(joinerTier, &adopt);
}

// Changes the lobby's tier when the rule calls for adoption, which alters the answer for later
// joiners, so it belongs where a joiner is really admitted.
bool Matchmaking_CanTierJoinAndAdopt(uint32_t joinerTier) {
  bool adopt = false;
  if (!CanJoin(joinerTier, &adopt)) return false;
  if (adopt) s_skill.skillTier = joinerTier;
  return true;
}

int Matchmaking_GetTestType() {
  const int gate = Int("mm_test_country_gate");
  // With the gate at 0 the country code is ignored; at 1 the test type applies only to that one
  // code.
  if (gate == 0 || (gate == 1 && Int("mm_country_code") == 21333)) return Int("mm_test_type");
  return 0;
}

// Updates existing entries only: a skill for a player who is not cached yet is dropped. The new
// time stamp also postpones the next fetch.
void Matchmaking_SetMemberSkill(uint64_t playerId, int skill) {
  for (MatchmakingSkillCacheEntry& e : s_skill.cache) {
    if (e.playerId == playerId && playerId != 0) {
      e.skill = static_cast<uint16_t>(Clamp(skill, 0, MATCHMAKING_SKILL_MAX));
      e.time = Sys_GetTimeMs();
    }
  }
}

// Cache entry and party member share the same slot index. The caller's array needs room for all 18
// slots.
int Matchmaking_CollectSkillFetches(uint64_t* ids) {
  const PartyData* party = Party_GetPartyRecord();
  const uint32_t now = Sys_GetTimeMs();
  int n = 0;
  for (int slot = 0; slot < MATCHMAKING_SKILL_CACHE_SIZE; slot++) {
    const PartyMember& m = party->members[slot];
    MatchmakingSkillCacheEntry& e = s_skill.cache[slot];
    if (m.status < PARTY_STATUS_PRESENT || m.xuid == 0) {
      e = {};
      continue;
    }
    // An entry stays fresh for 1200000 ms, or 20 minutes. Unsigned subtraction keeps the age right
    // when the millisecond clock wraps.
    if (e.playerId == m.xuid && e.time != 0 && now - e.time <= MATCHMAKING_SKILL_CACHE_MS) continue;
    e.playerId = m.xuid;
    // Stamped when the fetch is asked for, not when it is answered, so the same member is not
    // listed again on every frame.
    e.time = now;
    if (e.skill < 1) e.skill = SKILL_FETCH_FLOOR;
    ids[n++] = m.xuid;
  }
  return n;
}

void Matchmaking_SkillFrame(int) {
  if (Party_GetPartyRecord()->inUse && Live_IsOnlineGame()) {
    uint64_t ids[MATCHMAKING_SKILL_CACHE_SIZE];
    // No skill service task is built yet: the fetched entries keep their floor skill.
    Matchmaking_CollectSkillFetches(ids);
  }
  // Under tier matching the tier follows the lobby's members on each frame, replacing an adopted
  // one. Otherwise it stays as initial setup or adoption left it.
  if (TierMatching()) s_skill.skillTier = static_cast<uint32_t>(Matchmaking_ComputeSkillTier(Lobby()));
}

int Matchmaking_SkillFromRating(float rating) {
  const float r = rating < -1.0f ? -1.0f : (rating > 1.0f ? 1.0f : rating);
  // Linear mapping: -1 gives 0, 0 gives 16383 and 1 gives 32767.
  return Clamp(static_cast<int>((r + 1.0f) * 0.5f * 32767.0f), 0, MATCHMAKING_SKILL_MAX);
}
