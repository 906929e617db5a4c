/*
 * Sets up fixed animation classes and omnvar definitions, and fills network state fields with
 * random values shaped to suit each field's kind. The install calls hand pointers to static tables
 * to the game code, and the matching remove calls put null or empty tables back. SetCanonical
 * switches on the field kind, often derives the new value from the old state so that near changes
 * turn up as well as arbitrary ones, and stores the result through SetRaw. The class sizes and
 * omnvar groupings are repeated as plain numbers in the code, so the tables and those numbers must
 * change together.
 */
#include "msg_delta_support.h"

#include <bit>
#include <cmath>

#include "anim/anim_class.h"
#include "net/omnvar.h"

namespace deltatest {

// Class 1: five states of 1..5 animations; class 2: 100 states of 3.
static AnimClassState s_states1[5];
static AnimClassState s_states2[100];
// The second value must match the length of the state array, and the animation case of
// SetCanonical repeats 5 and 100 as its index limits.
static AnimClassGroup s_group1 = {0, 5, 0, s_states1, nullptr};
static AnimClassGroup s_group2 = {0, 100, 0, s_states2, nullptr};
static AnimClass s_class1, s_class2;

// Animation counts are filled in before the classes are registered. State i of class 1 gets i + 1
// animations, which SetCanonical relies on when it draws a variant.
void InstallAnimClasses() {
  s_class1.group = &s_group1;
  s_class2.group = &s_group2;
  for (int i = 0; i < 5; i++) s_states1[i].animCount = static_cast<uint8_t>(i + 1);
  for (AnimClassState& s : s_states2) s.animCount = 3;
  BG_SetAnimClassForTest(1, &s_class1);
  BG_SetAnimClassForTest(2, &s_class2);
}

void RemoveAnimClasses() {
  BG_SetAnimClassForTest(1, nullptr);
  BG_SetAnimClassForTest(2, nullptr);
}

static OmnvarDef Def(uint32_t flags, uint32_t type, int bits) {
  OmnvarDef d = {};
  d.name = "test";
  d.flags = flags;
  d.type = type;
  d.bits = bits;
  return d;
}

// Entries are grouped by scope: two with neither scope flag, then three per client, then six in
// the player state. InstallOmnvars passes these group sizes as 2, 3, 6, so an entry added to a
// group needs its count raised too.
static const OmnvarDef s_omnvars[] = {
    Def(0, OMNVAR_TYPE_INT, 7),
    Def(OMNVAR_FLAG_TIMED, OMNVAR_TYPE_BOOL, 1),
    Def(OMNVAR_FLAG_PER_CLIENT, OMNVAR_TYPE_FLOAT, 0),
    Def(OMNVAR_FLAG_PER_CLIENT, OMNVAR_TYPE_INT, -31),
    Def(OMNVAR_FLAG_PER_CLIENT, OMNVAR_TYPE_STRING, 3),
    Def(OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_TIME, 0),
    Def(OMNVAR_FLAG_PLAYERSTATE | OMNVAR_FLAG_TIMED, OMNVAR_TYPE_INT, 5),
    Def(OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_FLOAT, 0),
    Def(OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_BOOL, 1),
    Def(OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_STRING, 0),
    Def(OMNVAR_FLAG_PLAYERSTATE, OMNVAR_TYPE_INT, -12),
};

void InstallOmnvars() { Omnvar_SetDefinitionsForTest(s_omnvars, 2, 3, 6); }
void RemoveOmnvars() { Omnvar_SetDefinitionsForTest(nullptr, 0, 0, 0); }

// A negative size marks a signed member; its magnitude is the width in bytes.
static int Width(const NetField* f) { return f->size < 0 ? -f->size : f->size; }

// Reads at most four bytes, so an eight-byte event pair yields just its type. Narrow members come
// back zero-extended, with the low byte first in memory.
uint32_t Raw(const void* state, const NetField* f) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(state) + f->offset, static_cast<size_t>(Width(f) > 4 ? 4 : Width(f)));
  return v;
}

void SetRaw(void* state, const NetField* f, uint32_t v) {
  uint64_t q = v;  // an event pair takes the value as its type and parameter 0
  std::memcpy(static_cast<uint8_t*>(state) + f->offset, &q, static_cast<size_t>(Width(f)));
}

// The old value as the coders load it: sign-extended for signed members.
static uint32_t Loaded(const void* state, const NetField* f) {
  // With no old state, deltas start from zero.
  if (!state) return 0;
  uint32_t v = Raw(state, f);
  switch (f->size) {
    case -1: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    case -2: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    default: return v;
  }
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case for full width.
static uint32_t Mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// Mixes whole numbers, fractions in 1/64 steps and both zeros, which compare equal but differ in
// their bits. The default case takes any bit pattern, NaN and infinity included, so results need
// comparing as bits.
static float AnyFloat(Rng& rng) {
  switch (rng.Below(6)) {
    case 0: return static_cast<float>(rng.Range(-5000, 5000));
    case 1: return 0.0f;
    case 2: return -0.0f;
    case 3: return static_cast<float>(rng.Range(-100000, 100000)) / 64.0f;
    case 4: return static_cast<float>(rng.Range(-2048, 2047));
    default: return std::bit_cast<float>(rng.Next());
  }
}

static float Whole(Rng& rng) { return static_cast<float>(rng.Range(-16000, 16000)); }

// old may be null, in which case the old value counts as 0. With exactOrigin false, origins are
// whole numbers only.
void SetCanonical(Rng& rng, const NetField* f, void* state, const void* old, bool exactOrigin, int time) {
  int width = Width(f) * 8;
  uint32_t o = Loaded(old, f);
  switch (f->kind) {
    case NETF_BITS: SetRaw(state, f, rng.Next() & Mask(f->bits < width ? f->bits : width)); break;
    case NETF_SIGNED_BITS: {
      int bits = -f->bits;
      uint32_t sign = 1u << (bits - 1);
      // Sign-extends the low bits: with 5 bits, sign is 16, and 31 becomes 15 after the xor and -1
      // after the subtraction.
      SetRaw(state, f, ((rng.Next() & Mask(bits)) ^ sign) - sign);
      break;
    }
    case NETF_FLOAT:
    case NETF_XOR32:
    case NETF_RAW32:
    case NETF_SMALL_FLOAT:
    case NETF_WHOLE_FLOAT: SetRaw(state, f, std::bit_cast<uint32_t>(AnyFloat(rng))); break;
    case NETF_BYTE: SetRaw(state, f, rng.Next() & 0xFF); break;
    case NETF_TIME:
      SetRaw(state, f, rng.Chance(50) ? static_cast<uint32_t>(time - rng.Range(0, 300)) : rng.Next());
      break;
    case NETF_ENTITY_OR_WORLD: {
      static const uint32_t common[] = {2046, 0, 2047};
      SetRaw(state, f, rng.Chance(50) ? common[rng.Below(3)] : rng.Below(2048));
      break;
    }
    case NETF_EVENT: {
      uint32_t type = rng.Below(NETF_EVENT_TYPE_COUNT);
      int w = MSG_EventParmBits(type);
      uint32_t parm = rng.Next() & Mask(w);
      // Both halves are written directly because SetRaw would leave the parameter at 0. The
      // parameter is masked to the width that belongs to this event type.
      uint8_t* p = static_cast<uint8_t*>(state) + f->offset;
      std::memcpy(p, &type, 4);
      std::memcpy(p + 4, &parm, 4);
      break;
    }
    case NETF_BITS31: SetRaw(state, f, rng.Next() & 0x7FFFFFFF); break;
    case NETF_BITS9: SetRaw(state, f, rng.Next() & 0x1FF); break;
    case NETF_COORD_X:
    case NETF_COORD_Y:
    case NETF_COORD_Z: SetRaw(state, f, std::bit_cast<uint32_t>(Whole(rng))); break;
    case NETF_ORIGIN_X:
    case NETF_ORIGIN_Y:
    case NETF_ORIGIN_Z:
      // Positions stay within the world, so that the whole-number form can reach them.
      SetRaw(state, f, std::bit_cast<uint32_t>(exactOrigin && rng.Chance(70)
                                                   ? static_cast<float>(rng.Range(-16000 * 64, 16000 * 64)) / 64.0f
                                                   : Whole(rng)));
      break;
    case NETF_ANGLE12:
      // 4095 steps per turn: step 4095 is the whole turn, which reads back as step 0.
      SetRaw(state, f, std::bit_cast<uint32_t>(static_cast<float>(rng.Below(4095)) * 0.08791209f));
      break;
    case NETF_ANGLE16_DELTA:
    case NETF_ANGLE16: {
      // Small turns hit the step table and the 12-bit form, others the absolute form.
      int32_t s = static_cast<int16_t>(rng.Next());
      // Works in units of 1/65536 turn: an old angle of 90 degrees gives base 16384, and adding
      // 364 gives 16748, about 92 degrees. The int16_t cast wraps past half a turn. The old float
      // must be finite and small enough for the integer conversion.
      if (rng.Chance(50) && old) {
        static const int steps[] = {364, 546, 182, 1, 910, 1092, 729, 20, 4095};
        int32_t base = static_cast<int32_t>(std::floor(std::bit_cast<float>(o) * 182.04445f + 0.5f));
        s = static_cast<int16_t>(base + (rng.Chance(50) ? 1 : -1) * steps[rng.Below(9)]);
      }
      SetRaw(state, f, std::bit_cast<uint32_t>(static_cast<float>(s) * 0.005493164f));
      break;
    }
    // Half the draws flip one of the 29 bits. The rest of the old value passes through unmasked,
    // so it must already fit in 29 bits.
    case NETF_FLAGS29: SetRaw(state, f, rng.Chance(50) ? o ^ ((1u << rng.Below(29)) & 0x1FFFFFFF) : rng.Next() & 0x1FFFFFFF); break;
    case NETF_ANIM: {
      // Bit 0 stays clear in this form, with 10 bits of payload from bit 1 and 12 bits from bit
      // 11. The other form sets bit 0 and holds the index from bit 1, the variant from bit 8 and
      // the class from bit 13.
      if (rng.Chance(40)) {
        SetRaw(state, f, ((rng.Next() & 0xFFF) << 11) | ((rng.Next() & 0x3FF) << 1));
        break;
      }
      uint32_t cls = rng.Below(4);
      uint32_t v = 1 | (cls << 13);
      if (cls == 1 || cls == 2) {
        uint32_t n = cls == 1 ? 5 : 100;
        uint32_t index = rng.Below(n);
        // Keeps the variant below the state's animation count: index 4 of class 1 allows variants
        // 0 to 4.
        uint32_t variants = cls == 1 ? index + 1 : 3;
        v |= (index << 1) | (rng.Below(variants) << 8);
      } else {
        v |= o & 0x1FFE;  // a class without animations keeps the old index and variant
      }
      SetRaw(state, f, v);
      break;
    }
    case NETF_PACKED_4_2_4: SetRaw(state, f, rng.Next() & 0x3FF); break;
    case NETF_MSEC50:
    case NETF_MSEC250: {
      uint32_t unit = f->kind == NETF_MSEC50 ? 50 : 250;
      // Either a small multiple of the unit, up to 750 or 3750, or any 16-bit value, which need
      // not be a multiple.
      SetRaw(state, f, rng.Chance(50) ? rng.Below(16) * unit : rng.Next() & 0xFFFF);
      break;
    }
    case NETF_TENTHS6:
      SetRaw(state, f, std::bit_cast<uint32_t>(static_cast<float>(rng.Below(64)) / 10.0f));
      break;
    case NETF_COLOR: {
      uint32_t rgb = rng.Chance(30) ? o & 0xFFFFFF : rng.Next() & 0xFFFFFF;
      // The top byte is a multiple of 8 from 0 to 248, so its low three bits are zero.
      SetRaw(state, f, rgb | (rng.Below(32) * 8) << 24);
      break;
    }
    case NETF_SMALL_DELTA:
      // Near steps wrap as unsigned and SetRaw cuts them to the member's width. The xor changes
      // the low byte alone, and may leave the value as it was.
      SetRaw(state, f, rng.Chance(50) ? o + static_cast<uint32_t>(rng.Range(-7, 7)) : o ^ (rng.Next() & 0xFF));
      break;
    case NETF_INCREMENT:
      SetRaw(state, f, rng.Chance(50) ? o + static_cast<uint32_t>(rng.Range(1, 16)) : o ^ (rng.Next() & 0xFF));
      break;
    case NETF_OFFSET10: SetRaw(state, f, static_cast<uint32_t>(rng.Range(-10, 21))); break;
    case NETF_KIND_INVALID: break;
  }
}

}  // namespace deltatest
