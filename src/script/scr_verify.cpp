/*
 * Checks script byte code without running it, and answers what a suspended function's frame looks
 * like at a given position. A linear scan walks each function, uses up the header entries its
 * instructions call for and marks instruction starts, jump targets and function starts in one flag
 * byte per code byte. An abstract run then follows the same bytes with a model of the frame
 * (height, locals, registers, call markers) and demands that paths meeting at a byte agree on it.
 * The run relies on the flags, so a successful scan of the same range must come first.
 */
#include "script/scr_verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/hunk.h"
#include "script/scr_animtree.h"
#include "script/scr_opcodes.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

constexpr uint8_t VF_START = 1;    // an instruction begins here
constexpr uint8_t VF_TARGET = 2;   // a jump or case lands here
constexpr uint8_t VF_SKIPPED = 4;  // the byte the loop steps over after 73 and 135
// Set on the first byte of each scanned function. Near calls must land on such a byte, and the
// file check finds where a function ends by looking for the next one.
constexpr uint8_t VF_FUNCTION = 8;
constexpr uint8_t VF_DEFAULT = 16;  // a case table whose last entry will be the default

// The special heights are negative so that no real height, which starts at 0, can equal them. A
// single test for h below 0 therefore catches them together.
constexpr int16_t VS_UNREACHED = -3;
constexpr int16_t VS_DYNAMIC = SCR_HEIGHT_DYNAMIC;
constexpr int16_t VS_PARAMS = -1;  // before 50: the arguments above the call's marker

// Bits of VerifyState::regs: which register the instruction just before has set.
constexpr uint8_t REG_OBJECT = 1;
constexpr uint8_t REG_FIELD = 2;

// A frame as the byte code leaves it before an instruction.
struct VerifyState {
  // h is the number of stacked values, or one of the negative VS_ values. Slots count from 1, so
  // the top value is in slot h.
  int16_t h;
  uint8_t locals;
  uint8_t regs;
  uint64_t markers[4];

  // Comparing the whole marker set works because bits above h stay 0: pops refuse markers, and the
  // places that drop a marker clear its bit first. A stale bit would make two equal frames look
  // different. The members are compared one by one, as the struct can hold padding.
  bool operator==(const VerifyState& o) const {
    return h == o.h && locals == o.locals && regs == o.regs && memcmp(markers, o.markers, sizeof(markers)) == 0;
  }
  // The slot must be at least 1, since slot 0 would index before the array; callers test the
  // height first. Slot 1 is bit 0 of markers[0], slot 64 its bit 63, and slot 65 is bit 0 of
  // markers[1].
  bool IsMarker(int slot) const { return (markers[(slot - 1) >> 6] >> ((slot - 1) & 63)) & 1; }
  void SetMarker(int slot, bool on) {
    const uint64_t bit = uint64_t{1} << ((slot - 1) & 63);
    if (on) {
      markers[(slot - 1) >> 6] |= bit;
    } else {
      markers[(slot - 1) >> 6] &= ~bit;
    }
  }
};

VerifyState Unreached() {
  VerifyState s{};
  s.h = VS_UNREACHED;
  return s;
}

// The calls after which a suspended caller can be found. Thread calls and builtin calls are not in
// the list, so a resume query right behind one of them fails.
bool IsCallOp(uint8_t op) {
  switch (op) {
    case OP_CallFar0Args:
    case OP_CallFar:
    case OP_Call0Args:
    case OP_Call:
    case OP_MethodCall:
    case OP_MethodCallFar:
    case OP_MethodCallPointer:
    case OP_CallPointer:
      return true;
    default:
      return false;
  }
}

bool IsWaitOp(uint8_t op) {
  return op == OP_WaitTillFrameEnd || op == OP_WaitNextStep || op == OP_Wait || op == OP_WaitTill ||
         op == OP_WaitTillMatch;
}

class Verifier {
 public:
  Verifier(const uint8_t* code, int32_t codeLen, uint8_t* flags, char* error, size_t errorSize)
      : code_(code), codeLen_(codeLen), flags_(flags), error_(error), errorSize_(errorSize) {}

  void SetHeader(const uint8_t* header, uint32_t len) {
    header_ = header;
    headerEnd_ = header + len;
  }

  // Walks one function's instructions, taking its header entries when there is a header.
  bool Scan(int32_t start, int32_t end);
  bool CheckNearCalls();
  // The abstract run; with query set, stops at query and gives the shape there.
  bool Run(int32_t start, int32_t end, int32_t query, bool waiting, ScriptResumeShape* shape);

  bool HeaderDone() const { return !header_ || header_ == headerEnd_; }
  const uint8_t* HeaderAt() const { return header_; }
  bool ReadFunctionHeader(uint32_t* length);

  // Returns false so that a check can fail and report in one statement. Without an error buffer
  // just the result remains, which is how the resume query uses it. In the format attribute the
  // hidden this pointer counts as argument 1, so the format is 2.
  bool Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (error_ && errorSize_) {
      va_list args;
      va_start(args, fmt);
      vsnprintf(error_, errorSize_, fmt, args);
      va_end(args);
    }
    return false;
  }

 private:
  bool ReadHeader(uint32_t size, const uint8_t** out) {
    // Compares the bytes left with the size instead of moving the pointer first. On failure
    // header_ stays where it was and out is not written.
    if (static_cast<uint32_t>(headerEnd_ - header_) < size) return false;
    *out = header_;
    header_ += size;
    return true;
  }
  bool ReadText(int32_t at, uint32_t maxLength);
  bool ReadName(int32_t at);
  bool ReadAnimTree(int32_t at, bool animation);
  bool ScanInstruction(int32_t o, int32_t start, int32_t end, int size);
  bool MarkTarget(int32_t o, int64_t target, int32_t start, int32_t end);
  bool Step(int32_t o, int32_t start, int32_t end, VerifyState* s);
  bool Branch(int32_t o, int32_t target, const VerifyState& s);
  bool CallEffect(int32_t o, VerifyState* s, int popFirst);

  VerifyState* StateAt(int32_t target);
  // The room for both arrays of a run. The added 16 bytes keep the request above zero for a
  // function without jump targets. With a 40-byte state, 100 targets need 100 * 44 + 16 = 4416
  // bytes.
  static size_t RunBytes(int targets) { return static_cast<size_t>(targets) * (sizeof(int32_t) + sizeof(VerifyState)) + 16; }

  const uint8_t* code_;
  int32_t codeLen_;
  uint8_t* flags_;
  char* error_;
  size_t errorSize_;
  const uint8_t* header_ = nullptr;
  const uint8_t* headerEnd_ = nullptr;
  bool usingAnimTree_ = false;  // a tree was named earlier in the file
  // Targets of the function being run, ascending, and their states.
  int32_t* targets_ = nullptr;
  VerifyState* states_ = nullptr;
  int targetCount_ = 0;
  uint8_t* runMemory_ = nullptr;  // room for Run's targets and states, when given
  size_t runMemorySize_ = 0;

 public:
  // Room for the runs of functions with up to targets jump targets.
  void SetRunMemory(uint8_t* memory, int targets) {
    runMemory_ = memory;
    runMemorySize_ = RunBytes(targets);
  }
  static size_t RunMemoryBytes(int targets) { return RunBytes(targets); }
};

// Moves past one zero-terminated text. The search is bounded by the end of the stream, so an
// unterminated text fails instead of being read beyond it. maxLength does not count the
// terminator. Without a header there is nothing to take and the check passes, which lets the
// resume query share Scan.
bool Verifier::ReadText(int32_t at, uint32_t maxLength) {
  if (!header_) return true;
  const uint8_t* end = static_cast<const uint8_t*>(memchr(header_, 0, static_cast<size_t>(headerEnd_ - header_)));
  if (!end) return Fail("the header stream ends inside a text (for byte %d)", at);
  if (static_cast<uint32_t>(end - header_) > maxLength) {
    return Fail("a header text of %d bytes is longer than %u (for byte %d)", static_cast<int>(end - header_),
                maxLength, at);
  }
  header_ = end + 1;
  return true;
}

// A u16, and when it is 0 a text.
bool Verifier::ReadName(int32_t at) {
  if (!header_) return true;
  const uint8_t* p;
  if (!ReadHeader(2, &p)) return Fail("the header stream ends before a name (for byte %d)", at);
  return Scr_ReadU16(p) != 0 || ReadText(at, SL_MAX_SIZE - 1);
}

// A tree name of 147 and 149: given, it must be an identifier and becomes current; an
// animation needs a current tree.
bool Verifier::ReadAnimTree(int32_t at, bool animation) {
  // usingAnimTree_ is not reset between functions, so a tree named in one function still serves
  // animations in later ones. An empty name keeps the current tree.
  if (!header_) return true;
  const uint8_t* text = header_;
  if (!ReadText(at, SCR_ANIMTREE_PATH_SIZE)) return false;
  const char* name = reinterpret_cast<const char*>(text);
  if (name[0]) {
    if (!Scr_IsIdentifier(name)) return Fail("bad anim tree name: %s (for byte %d)", name, at);
    usingAnimTree_ = true;
  }
  if (animation && !usingAnimTree_) return Fail("#using_animtree was not specified (for byte %d)", at);
  return true;
}

// Takes a 32-bit length and then the function's name. It is called once per function just before
// that function's Scan, because the instructions' entries follow directly in the stream. The 0
// given to ReadName merely fills the byte number in its messages.
bool Verifier::ReadFunctionHeader(uint32_t* length) {
  const uint8_t* p;
  if (!ReadHeader(4, &p)) return Fail("the header stream ends before a function header");
  *length = Scr_ReadU32(p);
  return ReadName(0);
}

// The target is 64 bits wide so that a large operand cannot wrap around before the range test.
// Since the test precedes the write to flags_, a target outside the function marks nothing.
bool Verifier::MarkTarget(int32_t o, int64_t target, int32_t start, int32_t end) {
  if (target < start || target >= end) {
    return Fail("the %s at byte %d jumps to byte %lld, outside its function (%d to %d)", g_scrOpInfo[code_[o]].name,
                o, static_cast<long long>(target), start, end - 1);
  }
  flags_[target] |= VF_TARGET;
  return true;
}

// Checks one instruction's operand and takes its header entries. The entries carry no code
// positions, so they match up just because instructions are visited in address order and each
// takes exactly its own share. Scan has already made sure that size bytes lie inside the function.
bool Verifier::ScanInstruction(int32_t o, int32_t start, int32_t end, int size) {
  const uint8_t* op = code_ + o;
  const ScriptOperandKind kind = g_scrOpInfo[*op].operand;
  const int32_t next = o + size;
  switch (kind) {
    case SCR_OPND_NAME:
      return Scr_ReadU16(op + 1) < SCR_FIRST_PLACEHOLDER_NAME || ReadName(o);
    case SCR_OPND_FAR:
    case SCR_OPND_FAR_COUNT: {
      if (header_) {
        const uint8_t* p;
        if (!ReadHeader(2, &p)) return Fail("the header stream ends before a file reference (for byte %d)", o);
        if (Scr_ReadU16(p) == 0 && !ReadText(o, SL_MAX_FILENAME_LENGTH)) return false;
      }
      return ReadName(o);
    }
    case SCR_OPND_STRING:
    case SCR_OPND_ISTRING:
      return ReadText(o, SL_MAX_SIZE - 1);
    case SCR_OPND_ANIMATION:
      return ReadAnimTree(o, true) && ReadText(o, SL_MAX_SIZE - 1);
    case SCR_OPND_ANIMTREE:
      return ReadAnimTree(o, false);
    case SCR_OPND_BUILTIN:
    case SCR_OPND_COUNT_BUILTIN: {
      if (!header_) return true;
      // The kinds with a count have the count byte first, which moves the id from op + 1 to op +
      // 2.
      const uint32_t id = Scr_ReadU16(op + (kind == SCR_OPND_BUILTIN ? 1 : 2));
      if (!Scr_GetBuiltinFunction(id)) return Fail("the %s at byte %d names builtin function %u, which is not registered", g_scrOpInfo[*op].name, o, id);
      return true;
    }
    case SCR_OPND_METHOD:
    case SCR_OPND_COUNT_METHOD: {
      if (!header_) return true;
      const uint32_t id = Scr_ReadU16(op + (kind == SCR_OPND_METHOD ? 1 : 2));
      if (!Scr_GetBuiltinMethod(id)) return Fail("the %s at byte %d names builtin method 0x%X, which is not registered", g_scrOpInfo[*op].name, o, id);
      return true;
    }
    case SCR_OPND_JUMP16:
      // Distances count from the next instruction. A 3-byte jump at byte 10 has next = 13: a
      // forward distance of 4 lands at 17, a backward distance of 5 at 8.
      return MarkTarget(o, int64_t{next} + Scr_ReadU16(op + 1), start, end);
    case SCR_OPND_BACK16:
      return MarkTarget(o, int64_t{next} - Scr_ReadU16(op + 1), start, end);
    case SCR_OPND_JUMP32:
      return MarkTarget(o, int64_t{next} + Scr_ReadI32(op + 1), start, end);
    case SCR_OPND_SWITCH: {
      // The table is checked once the whole function is known.
      const int64_t table = int64_t{next} + Scr_ReadI32(op + 1) - 1;
      if (table < start || table >= end) return Fail("the Switch at byte %d has its case table outside its function", o);
      return true;
    }
    case SCR_OPND_CASES: {
      // Without a header the operands are patched already: a default entry holds 0.
      const int count = static_cast<int>(Scr_ReadU16(op + 1));
      bool lastIsDefault = false;
      for (int i = 0; i < count; i++) {
        const int32_t entry = o + 3 + i * SCR_CASE_ENTRY_SIZE;
        const uint32_t value = Scr_ReadU32(code_ + entry);
        bool isDefault = value == 0;
        if (header_ && value < SCR_CASE_STRING_LIMIT) {
          // With a header, a value of 0 alone does not mean default: the entry's text must also
          // begin with the byte 1. This has to be looked at before ReadText moves header_ past the
          // text.
          isDefault = value == 0 && header_ < headerEnd_ && *header_ == 1;
          if (!ReadText(o, SL_MAX_SIZE - 1)) return false;
        }
        // Overwritten by each entry, so after the loop it tells about the last one. A default
        // entry earlier in the table does not set VF_DEFAULT.
        lastIsDefault = isDefault;
        if (!MarkTarget(o, Scr_CodeOffsetTarget(code_ + entry + 4) - code_, start, end)) return false;
      }
      if (lastIsDefault) flags_[o] |= VF_DEFAULT;
      // Where a switch goes on when no case matches.
      if (next < end) flags_[next] |= VF_TARGET;
      return true;
    }
    case SCR_OPND_SKIP_NEXT: {
      if (next >= end || g_scrOpInfo[code_[next]].operand != SCR_OPND_NONE) {
        return Fail("the %s at byte %d must be followed by a one-byte instruction", g_scrOpInfo[*op].name, o);
      }
      // The following byte is still scanned as an instruction of its own and gets VF_START. This
      // flag is what later keeps jumps and case tables from landing on it, as Run never executes
      // it.
      flags_[next] |= VF_SKIPPED;
      return true;
    }
    case SCR_OPND_MATCH:
      if (op[1] > 127 || op[2] != OP_WaitTillMatchMark) {
        return Fail("the WaitTillMatch at byte %d needs a count of at most 127 and the byte %d", o, OP_WaitTillMatchMark);
      }
      return true;
    default:
      return true;
  }
}

// Marks and checks the instructions from start up to but not including end. It must cover the
// range before Run does, since Run takes sizes, targets and case tables as already checked.
bool Verifier::Scan(int32_t start, int32_t end) {
  flags_[start] |= VF_FUNCTION;
  for (int32_t o = start; o < end;) {
    const int size = Scr_InstructionSize(code_ + o, end - o);
    // A negative size or one that crosses the end stops the walk here, before any operand is read.
    if (size < 0 || size > end - o) {
      return Fail("the %s at byte %d runs past the end of its function (byte %d)",
                  g_scrOpInfo[code_[o]].name ? g_scrOpInfo[code_[o]].name : "byte", o, end - 1);
    }
    flags_[o] |= VF_START;
    if (!ScanInstruction(o, start, end, size)) return false;
    o += size;
  }
  // Landing places are judged in a second pass because a forward jump or a Switch can point at
  // bytes the first pass had not reached. By now each instruction start in the function is
  // flagged.
  for (int32_t o = start; o < end; o++) {
    if ((flags_[o] & VF_TARGET) && (!(flags_[o] & VF_START) || (flags_[o] & VF_SKIPPED))) {
      return Fail("a jump lands at byte %d, which is not the start of an instruction", o);
    }
    if ((flags_[o] & VF_START) && code_[o] == OP_Switch) {
      const int32_t table = o + 5 + Scr_ReadI32(code_ + o + 1) - 1;
      if (!(flags_[table] & VF_START) || code_[table] != OP_SwitchTable || (flags_[table] & VF_SKIPPED)) {
        return Fail("the Switch at byte %d does not lead to a case table", o);
      }
    }
  }
  return true;
}

// Needs the function flags of the whole file, because a call can name a function that comes later.
// It therefore runs after the last Scan and not as part of it.
bool Verifier::CheckNearCalls() {
  for (int32_t o = 1; o < codeLen_; o++) {
    if (!(flags_[o] & VF_START)) continue;
    const ScriptOperandKind kind = g_scrOpInfo[code_[o]].operand;
    if (kind != SCR_OPND_NEAR && kind != SCR_OPND_NEAR_COUNT) continue;
    const int64_t target = Scr_CodeOffsetTarget(code_ + o + 1) - code_;
    if (target < 1 || target >= codeLen_ || !(flags_[target] & VF_FUNCTION)) {
      return Fail("the %s at byte %d calls byte %lld, which is no function of this file", g_scrOpInfo[code_[o]].name,
                  o, static_cast<long long>(target));
    }
  }
  return true;
}

// Finds the first entry not below target by halving the range. The result is not compared with
// target, so the caller must pass a byte flagged VF_TARGET; for any other byte it would give
// another target's state or one past the end.
VerifyState* Verifier::StateAt(int32_t target) {
  int lo = 0;
  int hi = targetCount_;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (targets_[mid] < target) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return &states_[lo];
}

// Hands the frame s to a jump target. The first arrival stores it, and later ones must match it
// exactly. For a loop this means that one pass through the body leaves height, locals and markers
// as they were: entering with 2 values and jumping back with 3 fails.
bool Verifier::Branch(int32_t o, int32_t target, const VerifyState& s) {
  VerifyState* at = StateAt(target);
  if (at->h == VS_UNREACHED) {
    // A backward target the walk passed while it was not reached yet.
    if (target <= o) return Fail("the %s at byte %d jumps back to byte %d, which nothing reaches before it", g_scrOpInfo[code_[o]].name, o, target);
    *at = s;
    return true;
  }
  if (!(*at == s)) {
    return Fail("the %s at byte %d goes to byte %d with %d values and %d locals, which is reached with %d and %d "
                "by another path",
                g_scrOpInfo[code_[o]].name, o, target, s.h, s.locals, at->h, at->locals);
  }
  return true;
}

// The values from the topmost marker up are the call's: the marker's slot takes the result.
bool Verifier::CallEffect(int32_t o, VerifyState* s, int popFirst) {
  for (int i = 0; i < popFirst; i++) {
    if (s->h < 1 || s->IsMarker(s->h)) return Fail("the %s at byte %d needs a value on the stack", g_scrOpInfo[code_[o]].name, o);
    s->h--;
  }
  int m = s->h;
  while (m >= 1 && !s->IsMarker(m)) m--;
  if (m < 1) return Fail("the %s at byte %d has no call marker below its arguments", g_scrOpInfo[code_[o]].name, o);
  s->SetMarker(m, false);
  s->h = static_cast<int16_t>(m);
  return true;
}

// Applies one instruction to the frame. After Return, End and the unconditional jumps the state
// becomes unreached, and Run then skips ahead to the next target that some path has reached.
bool Verifier::Step(int32_t o, int32_t start, int32_t end, VerifyState* s) {
  const uint8_t* p = code_ + o;
  const uint8_t op = *p;
  const char* name = g_scrOpInfo[op].name ? g_scrOpInfo[op].name : "byte";
  const int size = Scr_InstructionSize(p, end - o);
  const int32_t next = o + size;
  (void)start;
  const uint8_t regs = s->regs;
  // A register lasts for one instruction. The old value is kept in regs for uses(), so a case can
  // set s->regs for its successor before testing what it needs itself. EvalSelfObject,
  // EvalObjectFieldRef, SetField is a valid chain. Jumps hand on a frame with no registers, so a
  // branch cannot enter the middle of such a chain.
  s->regs = 0;

  // Checks k values without removing them. A marker among them is refused, which keeps an
  // instruction from reaching below the arguments of a call being prepared. Negative heights fail
  // even for k = 0.
  auto need = [&](int k) -> bool {
    if (s->h < 0) return Fail("the %s at byte %d cannot run before CheckParamsEnd or after a WaitTill", name, o);
    if (s->h < k) return Fail("the %s at byte %d needs %d values on the stack and has %d", name, o, k, s->h);
    for (int i = 0; i < k; i++) {
      if (s->IsMarker(s->h - i)) return Fail("the %s at byte %d would take a call marker as a value", name, o);
    }
    return true;
  };
  auto pop = [&](int k) -> bool {
    if (!need(k)) return false;
    s->h = static_cast<int16_t>(s->h - k);
    return true;
  };
  auto push = [&](bool marker) -> bool {
    if (s->h < 0) return Fail("the %s at byte %d cannot run before CheckParamsEnd or after a WaitTill", name, o);
    if (s->h >= SCR_MAX_FRAME_HEIGHT) return Fail("the %s at byte %d stacks more than %d values", name, o, SCR_MAX_FRAME_HEIGHT);
    // The height grows first because SetMarker addresses the new top slot. The bit is written for
    // plain values as well.
    s->h++;
    s->SetMarker(s->h, marker);
    return true;
  };
  auto local = [&](int index) -> bool {
    if (index >= s->locals) return Fail("the %s at byte %d uses local %d of %d", name, o, index, s->locals);
    return true;
  };
  auto create = [&]() -> bool {
    if (s->locals >= SCR_MAX_FRAME_LOCALS) return Fail("the %s at byte %d makes more than %d locals", name, o, SCR_MAX_FRAME_LOCALS);
    s->locals++;
    return true;
  };
  auto body = [&]() -> bool {
    if (s->h < 0) return Fail("the %s at byte %d cannot run before CheckParamsEnd or after a WaitTill", name, o);
    return true;
  };
  auto uses = [&](uint8_t reg) -> bool {
    if (!(regs & reg)) {
      return Fail("the %s at byte %d uses the %s register without the instruction that sets it just before", name, o,
                  reg == REG_OBJECT ? "object" : "field");
    }
    return true;
  };
  // Taking a parameter: a marker stays, anything else is popped.
  auto param = [&]() -> bool {
    // In the prologue the number of arguments is not known, so nothing is counted and h stays
    // VS_PARAMS until CheckParamsEnd turns it into 0.
    if (s->h == VS_PARAMS) return true;
    if (s->h < 1) return Fail("the %s at byte %d would take the frame marker", name, o);
    if (!s->IsMarker(s->h)) s->h--;
    return true;
  };

  // Instructions that can occur while the height is negative are handled in this first switch,
  // each with its own test. The others pass through body() below, which refuses the prologue and
  // the unknown height after a WaitTill.
  switch (op) {
    case OP_CheckParamsEnd:
      if (s->h != VS_PARAMS) return Fail("the CheckParamsEnd at byte %d is not in the function's prologue", o);
      s->h = 0;
      return true;
    case OP_CreateLocalFromParam:
      return param() && create();
    case OP_SetLocal0FromParam:
      return param() && local(0);
    case OP_SetLocalFromParam:
      return param() && local(p[1]);
    case OP_CreateLocal:
      return create();
    case OP_Nop:
    case OP_Nop2:
    case OP_WaitTillMatchMark:
    case OP_SwitchTable:
      return true;
    case OP_SetLocalOrClear:
      if (!local(p[1])) return false;
      // After a WaitTill the number of values is unknown, so the height stays dynamic however many
      // locals are filled. With a known height of 0 the instruction takes nothing; otherwise it
      // pops one value.
      if (s->h == VS_DYNAMIC) return true;
      if (!body()) return false;
      if (s->h == 0) return true;
      return pop(1);
    case OP_PopToFrame:
      if (s->h == VS_PARAMS) return Fail("the PopToFrame at byte %d is in the function's prologue", o);
      // This also ends the dynamic height after a WaitTill: from here on the height is known
      // again. The markers go too, since no slot is left to hold them.
      s->h = 0;
      memset(s->markers, 0, sizeof(s->markers));
      return true;
    case OP_ClearLocal0:
      return local(0);
    case OP_ClearLocal:
      return local(p[1]);
    case OP_End:
      if (s->h == VS_PARAMS) return Fail("the End at byte %d is in the function's prologue", o);
      *s = Unreached();
      return true;
    default:
      break;
  }
  if (op < SCR_OP_FIRST || op > SCR_OP_LAST) return true;
  if (!body()) return false;

  switch (op) {
    // Pushes.
    case OP_PushThisThread:
    case OP_PushFloat:
    case OP_PushNewArray:
    case OP_PushU16:
    case OP_PushSelf:
    case OP_PushString:
    case OP_PushVector:
    case OP_PushFunctionFar:
    case OP_PushLevel:
    case OP_PushZero:
    case OP_PushInt:
    case OP_PushBuiltinFunction:
    case OP_EvalGame:
    case OP_PushGlobalObject:
    case OP_PushUndefined:
    case OP_PushAnimation:
    case OP_PushAnimTree:
    case OP_PushLocalizedString:
    case OP_PushNegU8:
    case OP_PushBuiltinMethod:
    case OP_PushU8:
    case OP_PushFunction:
    case OP_PushNegU16:
      return push(false);
    case OP_PushLocal0:
    case OP_PushLocal1:
    case OP_PushLocal2:
    case OP_PushLocal3:
    case OP_PushLocal4:
    case OP_PushLocal5:
      return local(op - OP_PushLocal0) && push(false);
    case OP_PushLocal:
      return local(p[1]) && push(false);
    case OP_PushMarker:
    case OP_PushMarker2:
      return push(true);
    case OP_EvalSelfField:
    case OP_EvalLevelField:
    case OP_EvalGlobalObjectField:
      s->regs = REG_OBJECT;
      return push(false);
    case OP_EvalObjectField:
      s->regs = REG_OBJECT;
      return uses(REG_OBJECT) && push(false);

    // The object and field registers.
    case OP_EvalSelfObject:
    case OP_EvalLevelObject:
    case OP_EvalGlobalObject:
      s->regs = REG_OBJECT;
      return true;
    case OP_EvalLocalObject:
      s->regs = REG_OBJECT;
      return local(p[1]);
    case OP_EvalObjectFromTop:
      s->regs = REG_OBJECT;
      return pop(1);
    case OP_EvalObjectFieldRef:
      s->regs = REG_FIELD;
      return uses(REG_OBJECT);
    case OP_EvalSelfFieldRef:
    case OP_EvalLevelFieldRef:
    case OP_EvalGlobalObjectFieldRef:
    case OP_EvalGameRef:
      s->regs = REG_FIELD;
      return true;
    case OP_EvalLocal0Ref:
      s->regs = REG_FIELD;
      return local(0);
    case OP_EvalLocalRef:
      s->regs = REG_FIELD;
      return local(p[1]);
    case OP_EvalLocal0ArrayRef:
      s->regs = REG_FIELD;
      return local(0) && pop(1);
    case OP_EvalLocalArrayRef:
      s->regs = REG_FIELD;
      return local(p[1]) && pop(1);
    case OP_CreateLocalAndEvalArrayRef:
      s->regs = REG_FIELD;
      // The index is popped before the local is made, so the new local is counted only when the
      // index was there.
      return pop(1) && create();
    case OP_EvalFieldArrayRef:
      s->regs = REG_FIELD;
      return uses(REG_FIELD) && pop(1);
    case OP_ClearObjectField:
      return uses(REG_OBJECT);
    case OP_SetField:
      return uses(REG_FIELD) && pop(1);
    case OP_IncField:
    case OP_DecField:
      return uses(REG_FIELD);
    case OP_ClearArrayElement:
      return uses(REG_FIELD) && pop(1);
    case OP_SetSelfField:
    case OP_SetLevelField:
    case OP_SetGlobalObjectField:
      return pop(1);

    // Locals.
    case OP_CreateLocalAndSet:
      return pop(1) && create();
    case OP_SetLocal0:
      return local(0) && pop(1);
    case OP_SetLocal:
      return local(p[1]) && pop(1);
    case OP_RemoveLocals:
      if (p[1] > s->locals) return Fail("the RemoveLocals at byte %d removes %d of %d locals", o, p[1], s->locals);
      s->locals = static_cast<uint8_t>(s->locals - p[1]);
      return true;
    case OP_EvalLocalArray:
      // The index is replaced by the element in the same slot, so the value is required but the
      // height does not change.
      return local(p[1]) && need(1);

    // Operators.
    case OP_BoolNot:
    case OP_CastBool:
    case OP_BitNot:
    case OP_Size:
      return need(1);
    case OP_NotEqual:
    case OP_BitAnd:
    case OP_LessEqual:
    case OP_Divide:
    case OP_Plus:
    case OP_GreaterEqual:
    case OP_Less:
    case OP_ShiftLeft:
    case OP_Greater:
    case OP_Minus:
    case OP_Multiply:
    case OP_Mod:
    case OP_BitXor:
    case OP_Equal:
    case OP_BitOr:
    case OP_ShiftRight:
    case OP_EvalArray:
    case OP_AppendToArray:
      // Two operands become one result: both must be plain values, but h drops by just 1.
      // BuildVector works likewise, with three values becoming one.
      return need(2) && pop(1);
    case OP_BuildVector:
      return need(3) && pop(2);
    case OP_Pop:
      return pop(1);

    // Control.
    case OP_Return:
      if (!pop(1)) return false;
      *s = Unreached();
      return true;
    case OP_JumpIfTrue:
    case OP_JumpIfFalse:
      return pop(1) && Branch(o, next + static_cast<int32_t>(Scr_ReadU16(p + 1)), *s);
    case OP_JumpOnTrueKeep:
    case OP_JumpOnFalseKeep: {
      // The two ways differ in height. With h = 3 the jump target receives 3, because the tested
      // value is kept there, while the next instruction starts with 2.
      if (!need(1) || !Branch(o, next + static_cast<int32_t>(Scr_ReadU16(p + 1)), *s)) return false;
      s->h--;
      return true;
    }
    case OP_Jump:
      if (!Branch(o, next + Scr_ReadI32(p + 1), *s)) return false;
      *s = Unreached();
      return true;
    case OP_LoopBack:
      if (!Branch(o, next - static_cast<int32_t>(Scr_ReadU16(p + 1)), *s)) return false;
      *s = Unreached();
      return true;
    case OP_Switch: {
      if (!pop(1)) return false;
      const int32_t table = next + Scr_ReadI32(p + 1) - 1;
      const int count = static_cast<int>(Scr_ReadU16(code_ + table + 1));
      for (int i = 0; i < count; i++) {
        const int32_t entry = table + 3 + i * SCR_CASE_ENTRY_SIZE;
        // Each case starts with the frame left after the switch value is popped. Scan has flagged
        // these bytes as targets while reading the table, so StateAt can find them.
        if (!Branch(o, static_cast<int32_t>(Scr_CodeOffsetTarget(code_ + entry + 4) - code_), *s)) return false;
      }
      const int32_t after = table + 3 + count * SCR_CASE_ENTRY_SIZE;
      // With no matching case control goes on behind the table. If the function ends there, the
      // last entry must be the default, or there would be nothing to run.
      if (after < end) {
        if (!Branch(o, after, *s)) return false;
      } else if (!(flags_[table] & VF_DEFAULT)) {
        return Fail("the Switch at byte %d has no default case and its table ends the function", o);
      }
      *s = Unreached();
      return true;
    }

    // Calls in the thread.
    case OP_CallFar0Args:
    case OP_Call0Args:
      // A call without arguments has no marker to reuse, so the result takes a new slot.
      return push(false);
    case OP_CallFar:
    case OP_Call:
      return CallEffect(o, s, 0);
    case OP_MethodCall:
    case OP_MethodCallFar:
    case OP_CallPointer:
      return CallEffect(o, s, 1);
    case OP_MethodCallPointer:
      return CallEffect(o, s, 2);

    // Thread calls: the arguments (and the object or function value) go, the result comes.
    case OP_MethodThreadCallFar:
    case OP_MethodLinkedThreadCallFar:
    case OP_MethodThreadCall:
    case OP_MethodLinkedThreadCall:
      // The count is in p[4] here and in p[1] for the pointer forms, whose function value comes
      // from the stack. With p[4] = 2 the object and two arguments go and one result comes, so the
      // height falls by 2.
      return pop(1 + p[4]) && push(false);
    case OP_LinkedThreadCallFar:
    case OP_LinkedThreadCall:
    case OP_ThreadCallFar:
    case OP_ThreadCall:
      return pop(p[4]) && push(false);
    case OP_MethodThreadCallPointer:
    case OP_MethodLinkedThreadCallPointer:
      return pop(2 + p[1]) && push(false);
    case OP_ThreadCallPointer:
    case OP_LinkedThreadCallPointer:
      return pop(1 + p[1]) && push(false);

    // Builtins.
    case OP_CallBuiltin0:
    case OP_CallBuiltin1:
    case OP_CallBuiltin2:
    case OP_CallBuiltin3:
    case OP_CallBuiltin4:
    case OP_CallBuiltin5:
      return pop(op - OP_CallBuiltin0) && push(false);
    case OP_CallBuiltin:
      return pop(p[1]) && push(false);
    case OP_CallBuiltinPointer:
      return pop(1 + p[1]) && push(false);
    case OP_CallBuiltinMethod0:
    case OP_CallBuiltinMethod1:
    case OP_CallBuiltinMethod2:
    case OP_CallBuiltinMethod3:
    case OP_CallBuiltinMethod4:
    case OP_CallBuiltinMethod5:
      return pop(1 + op - OP_CallBuiltinMethod0) && push(false);
    case OP_CallBuiltinMethod:
      return pop(1 + p[1]) && push(false);
    case OP_CallBuiltinMethodPointer:
      return pop(2 + p[1]) && push(false);

    // Notifies and waits.
    case OP_Notify: {
      // Takes two values, then the arguments down to the marker, and the marker itself, as a
      // Notify leaves no result. With the marker in slot 2, arguments in 3 and 4 and the two
      // values in 5 and 6, h goes from 6 to 4 and ends at 1.
      if (!need(2)) return false;
      s->h = static_cast<int16_t>(s->h - 2);
      int m = s->h;
      while (m >= 1 && !s->IsMarker(m)) m--;
      if (m < 1) return Fail("the Notify at byte %d has no marker below its arguments", o);
      s->SetMarker(m, false);
      s->h = static_cast<int16_t>(m - 1);
      return true;
    }
    case OP_EndOn:
      return pop(2);
    case OP_Wait:
      return pop(1);
    case OP_WaitTillFrameEnd:
    case OP_WaitNextStep:
      return true;
    case OP_WaitTill:
      if (!pop(2)) return false;
      // The two operands must be the whole stack. Once the height is dynamic, values left
      // underneath could no longer be counted.
      if (s->h != 0) return Fail("the WaitTill at byte %d leaves %d values under it", o, s->h);
      s->h = VS_DYNAMIC;
      return true;
    case OP_WaitTillMatch:
      // The p[1] values below the top two must be present but stay on the stack, so the height
      // falls by 2 whatever the count.
      return need(2 + p[1]) && pop(2);
    default:
      return Fail("the %s at byte %d is not handled by the verifier", name, o);
  }
}

// Goes through the function once in address order, carrying the frame along and storing it at the
// targets. One pass is enough because Branch refuses a backward jump to a byte not reached before
// it. A negative query checks the whole function and leaves shape alone; otherwise shape is filled
// when query is reached, and the rest of the function is not looked at.
bool Verifier::Run(int32_t start, int32_t end, int32_t query, bool waiting, ScriptResumeShape* shape) {
  targetCount_ = 0;
  for (int32_t o = start; o < end; o++) {
    if (flags_[o] & VF_TARGET) targetCount_++;
  }
  const size_t bytes = RunBytes(targetCount_);
  // A file's functions share one block: taking and giving back temporary memory per function
  // maps and unmaps pages.
  uint8_t* memory = runMemory_;
  if (!memory || bytes > runMemorySize_) memory = static_cast<uint8_t*>(Hunk_AllocateTempMemory(bytes));
  states_ = reinterpret_cast<VerifyState*>(memory);
  // The states come first because they need the stricter alignment; the 32-bit targets can follow
  // them without padding.
  targets_ = reinterpret_cast<int32_t*>(memory + static_cast<size_t>(targetCount_) * sizeof(VerifyState));
  int n = 0;
  for (int32_t o = start; o < end; o++) {
    if (!(flags_[o] & VF_TARGET)) continue;
    targets_[n] = o;
    states_[n] = Unreached();
    n++;
  }
  VerifyState s{};
  s.h = VS_PARAMS;
  int32_t previous = -1;
  bool ok = true;
  bool found = false;
  for (int32_t o = start; o < end && ok;) {
    if (flags_[o] & VF_TARGET) {
      // The frame arriving from the instruction above meets what jumps have stored here. If
      // nothing falls in, the stored frame is taken over, which can itself be unreached. If both
      // exist they must be equal, as in Branch.
      VerifyState* at = StateAt(o);
      if (s.h == VS_UNREACHED) {
        s = *at;
      } else if (at->h == VS_UNREACHED) {
        *at = s;
      } else if (!(*at == s)) {
        ok = Fail("byte %d is reached with %d values and %d locals by one path and %d and %d by another path", o,
                  s.h, s.locals, at->h, at->locals);
        break;
      }
    }
    // Comes after the merging above, so the shape also accounts for jumps landing on the query
    // byte. The position must directly follow a wait, or a call when waiting is false. The
    // previous instruction is the one before it in the code, not the one on some jump path.
    if (o == query) {
      const uint8_t op = previous >= 0 ? code_[previous] : 0;
      if (previous < 0 || s.h == VS_UNREACHED || (waiting ? !IsWaitOp(op) : !IsCallOp(op))) {
        ok = false;
        break;
      }
      shape->height = s.h;
      shape->locals = s.locals;
      memcpy(shape->markers, s.markers, sizeof(s.markers));
      found = true;
      break;
    }
    const int size = Scr_InstructionSize(code_ + o, end - o);
    previous = o;
    // Unreached bytes are stepped over by size alone, so their frame effects are not checked.
    if (s.h != VS_UNREACHED) ok = Step(o, start, end, &s);
    o += size;
    // The loop steps over the byte after 73 and 135.
    if (code_[previous] == OP_IncField || code_[previous] == OP_DecField) o++;
  }
  // A reachable end means control would run on into whatever follows the function.
  if (ok && query < 0 && s.h != VS_UNREACHED) ok = Fail("the function at byte %d runs past its end", start);
  if (query >= 0 && !found) ok = false;
  // Early exits leave the loop by break so that they come through here. The shared room belongs to
  // the caller and is not given back.
  if (memory != runMemory_) Hunk_FreeTempMemory(memory);
  targets_ = nullptr;
  states_ = nullptr;
  return ok;
}

// The working memory of files up to this size: temporary memory would map and unmap pages for
// every file of a level.
alignas(16) uint8_t s_verifyBlock[0x10000];

}  // namespace

// The order matters: all functions are scanned first, then the header must be used up, then near
// calls are checked against the complete set of function starts, and the runs come last. The first
// failure ends the check, so the error text tells about that one.
bool Scr_VerifyScriptFile(const ScriptFileAsset* asset, const uint8_t* header, uint32_t headerLen, char* error,
                          size_t errorSize) {
  Verifier v(asset->bytecode, asset->bytecodeLen, nullptr, error, errorSize);
  if (asset->bytecodeLen < 1 || !asset->bytecode) return v.Fail("it has no byte code");
  // Rounding up to 16 keeps the run room behind the flags aligned for its states: 1000 code bytes
  // take 1008 flag bytes.
  const size_t flagBytes = (static_cast<size_t>(asset->bytecodeLen) + 15) & ~size_t{15};
  const bool inBlock = flagBytes <= sizeof(s_verifyBlock);
  auto* flags = inBlock ? s_verifyBlock : static_cast<uint8_t*>(Hunk_AllocateTempMemory(flagBytes));
  memset(flags, 0, static_cast<size_t>(asset->bytecodeLen));
  Verifier file(asset->bytecode, asset->bytecodeLen, flags, error, errorSize);
  file.SetHeader(header, headerLen);
  bool ok = true;
  int functions = 0;
  // Functions lie back to back from byte 1, and each header length tells where the next one
  // begins. Byte 0 belongs to none of them.
  for (int32_t at = 1; ok && at < asset->bytecodeLen;) {
    uint32_t length = 0;
    if (!file.ReadFunctionHeader(&length)) {
      // A length of 0 would leave at in place, and one beyond the remaining bytes would send Scan
      // past the flags.
      ok = false;
    } else if (length == 0 || length > static_cast<uint32_t>(asset->bytecodeLen - at)) {
      ok = file.Fail("the function at byte %d has a length of %u, and %d bytes are left", at, length,
                     asset->bytecodeLen - at);
    } else if (++functions > SCR_MAX_FILE_FUNCTIONS) {
      ok = file.Fail("it has more than %d functions", SCR_MAX_FILE_FUNCTIONS);
    } else {
      ok = file.Scan(at, at + static_cast<int32_t>(length));
      at += static_cast<int32_t>(length);
    }
  }
  if (ok && !file.HeaderDone()) {
    ok = file.Fail("%d bytes of the header stream are left over", static_cast<int>(header + headerLen - file.HeaderAt()));
  }
  ok = ok && file.CheckNearCalls();
  // Every function's targets fit the room for all of the file's.
  int targets = 0;
  // Counting over the whole file gives an upper bound for each single function, so the room taken
  // once is enough for every run.
  for (int32_t o = 1; ok && o < asset->bytecodeLen; o++) {
    if (flags[o] & VF_TARGET) targets++;
  }
  const size_t runBytes = Verifier::RunMemoryBytes(targets);
  const bool runInBlock = inBlock && flagBytes + runBytes <= sizeof(s_verifyBlock);
  uint8_t* runMemory = nullptr;
  if (ok) runMemory = runInBlock ? s_verifyBlock + flagBytes : static_cast<uint8_t*>(Hunk_AllocateTempMemory(runBytes));
  file.SetRunMemory(runMemory, targets);
  for (int32_t at = 1; ok && at < asset->bytecodeLen;) {
    int32_t end = at + 1;
    while (end < asset->bytecodeLen && !(flags[end] & VF_FUNCTION)) end++;
    ok = file.Run(at, end, -1, false, nullptr);
    at = end;
  }
  // The run room is given back before the flags, the reverse of the order in which they were
  // taken. Neither is freed when it lies in the static block.
  if (runMemory && !runInBlock) Hunk_FreeTempMemory(runMemory);
  if (!inBlock) Hunk_FreeTempMemory(flags);
  return ok;
}

// Rebuilds the frame of a suspended function from its byte code alone. There is no header, so Scan
// takes the operands as already patched and skips the name and builtin checks. Failures give no
// text, just false, and shape is then not filled.
bool Scr_GetResumeShape(const uint8_t* functionStart, const uint8_t* functionEnd, const uint8_t* pos, bool waiting,
                        ScriptResumeShape* shape) {
  // The very first byte is refused because no call or wait can stand before it.
  if (pos <= functionStart || pos >= functionEnd) return false;
  const int32_t length = static_cast<int32_t>(functionEnd - functionStart);
  // Offsets count from one byte before the function, so that the function starts at 1.
  const uint8_t* base = functionStart - 1;
  auto* flags = static_cast<uint8_t*>(Hunk_AllocateTempMemory(static_cast<size_t>(length) + 1));
  memset(flags, 0, static_cast<size_t>(length) + 1);
  // The code length is one more than the function's to count the unused byte at offset 0. A
  // 50-byte function thus covers offsets 1 to 50 and ends at 51.
  Verifier v(base, length + 1, flags, nullptr, 0);
  bool ok = v.Scan(1, length + 1) && v.Run(1, length + 1, static_cast<int32_t>(pos - base), waiting, shape);
  Hunk_FreeTempMemory(flags);
  return ok;
}
