// A reply from the online services, as the middleware reads it: walked through the lazy view
// (every member and element, their names, strings and numbers), and parsed into a document
// that prints and parses back into the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_memory.h"

namespace {

// The root is depth 0. A value at depth 16 is still converted and checked, but its children are
// not visited, which bounds the recursion on deeply nested input.
constexpr uint32_t kWalkDepth = 16;
constexpr uint32_t kWalkWidth = 64;

// malloc(0) may return null, which would look like a failed allocation, so an empty request
// becomes one byte. realloc(p, 0) may also free p, hence the same step below.
void* Allocate(size_t size) { return malloc(size ? size : 1); }
void* Reallocate(void* p, size_t size) { return realloc(p, size ? size : 1); }

void Check(bool ok) {
  if (!ok) abort();
}

void Walk(const qvJSONValue& v, uint32_t depth) {
  char text[64];
  int32_t i32;
  uint32_t u32;
  uint64_t u64;
  // The results are ignored on purpose: a value of any type is asked for every number form, and
  // the calls only have to return.
  v.toInt32(i32);
  v.toUInt32(u32);
  v.toUInt64(u64);
  // A true result promises a terminator inside the 64 bytes, so the longest text is 63 characters.
  if (v.getString(text, sizeof(text))) Check(std::strlen(text) < sizeof(text));
  Check(!v.isValid() || (v.getTextStart() < v.getTextEnd()));
  if (depth >= kWalkDepth) return;
  qvJSONValue child;
  if (v.isObject()) {
    char name[QV_JSON_MAX_KEY];
    for (uint32_t i = 0; i < kWalkWidth && v.getMemberAt(i, name, sizeof(name), child); i++) {
      // A child that ended beyond its parent would let the walk leave the container's text.
      Check(child.getTextEnd() <= v.getTextEnd());
      Walk(child, depth + 1);
      qvJSONValue byName;
      // The results are not compared with child, because two members may share a name and the
      // lookup may find the other one.
      v.getMember(name, byName, false);
      v.getMemberString(name, text, sizeof(text));
      v.getMemberUInt64(name, u64);
    }
  } else if (v.getType() == QV_JSON_ARRAY) {
    for (uint32_t i = 0; i < kWalkWidth && v.getElement(i, child); i++) {
      Check(child.getTextEnd() <= v.getTextEnd());
      Walk(child, depth + 1);
    }
  }
}

// Takes the maximum over the whole tree: names of 4 and 7 characters with a nested one of 9 give
// 9. A node that is neither array nor object gives 0.
uint32_t LongestEscapedName(const qvJSONNode& node) {
  uint32_t longest = 0;
  if (const qvJSONArray* a = node.getArray()) {
    for (uint32_t i = 0; i < a->getCount(); i++) {
      const uint32_t inner = LongestEscapedName(*a->get(i));
      if (inner > longest) longest = inner;
    }
  } else if (const qvJSONObject* o = node.getObject()) {
    for (const qvJSONObject::Entry* e = o->first(); e; e = o->next(e)) {
      // With no buffer the call only measures, and the length it returns leaves out the
      // terminator.
      const uint32_t length =
          qvJSON_EscapeCounted(e->name.getBuffer(), static_cast<uint32_t>(e->name.getLength()), nullptr, 0);
      const uint32_t inner = LongestEscapedName(e->value);
      if (length > longest) longest = length;
      if (inner > longest) longest = inner;
    }
  }
  return longest;
}

// Lengths are compared first, so memcmp stays inside both buffers. Counted bytes rather than
// strcmp keep an embedded zero from ending the comparison early.
bool SameText(const qvString& a, const qvString& b) {
  return a.getLength() == b.getLength() && std::memcmp(a.getBuffer(), b.getBuffer(), a.getLength()) == 0;
}

// Objects compare as maps: a reparsed object may hold its members in another bucket order.
bool SameTree(const qvJSONNode& a, const qvJSONNode& b) {
  // Later steps dereference b's text, array or object without a null check, relying on equal types
  // giving both nodes the same accessor.
  if (a.getType() != b.getType()) return false;
  if (const qvString* text = a.getText()) return SameText(*text, *b.getText());
  if (const qvJSONArray* x = a.getArray()) {
    const qvJSONArray* y = b.getArray();
    if (x->getCount() != y->getCount()) return false;
    for (uint32_t i = 0; i < x->getCount(); i++) {
      if (!SameTree(*x->get(i), *y->get(i))) return false;
    }
    return true;
  }
  if (const qvJSONObject* x = a.getObject()) {
    const qvJSONObject* y = b.getObject();
    if (x->getCount() != y->getCount()) return false;
    // Each entry of x is searched for from the start of y. As the counts are equal, finding them
    // all leaves no extra member in y, provided names are unique within an object.
    for (const qvJSONObject::Entry* e = x->first(); e; e = x->next(e)) {
      const qvJSONObject::Entry* f = y->first();
      while (f && !SameText(e->name, f->name)) f = y->next(f);
      if (!f || !SameTree(e->value, f->value)) return false;
    }
    return true;
  }
  // Nodes with no text, array or object are equal once their types are.
  return true;
}

// The printed text of a tree, through both the measuring and the writing call.
std::vector<char> Print(const qvJSONNode& node) {
  const int32_t length = node.writeText(nullptr, 0);
  Check(length >= 0);
  std::vector<char> text(static_cast<size_t>(length) + 1);
  // One byte short must fail with -1, as the terminator has no room: a text of 2 characters fails
  // with size 2 and succeeds with size 3.
  if (length > 0) Check(node.writeText(text.data(), static_cast<uint32_t>(length)) == -1);
  Check(node.writeText(text.data(), static_cast<uint32_t>(text.size())) == length);
  // A shorter strlen would mean a raw zero byte inside the printed text.
  Check(std::strlen(text.data()) == static_cast<size_t>(length));
  qvString viaString;
  Check(node.toText(viaString));
  // text.size() is length + 1, so the terminator of the string is compared as well.
  Check(viaString.getLength() == static_cast<size_t>(length) && std::memcmp(viaString.getBuffer(), text.data(), text.size()) == 0);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs on the first input only, before any node exists, so that blocks are allocated and freed
  // through the same hooks.
  static bool hooked = [] {
    qvMemory::setAllocateHook(Allocate);
    qvMemory::setDeallocateHook(free);
    qvMemory::setReallocateHook(Reallocate);
    return true;
  }();
  (void)hooked;
  // The view and the parser get no length, so the copy needs a terminator. A zero byte within the
  // input remains, while the escape calls below are given the full size.
  std::vector<char> text(data, data + size);
  text.push_back('\0');

  qvJSONValue view(text.data());
  Walk(view, 0);

  // Escaping both ways measures what it writes.
  const uint32_t raw = static_cast<uint32_t>(size);
  const uint32_t escapedLength = qvJSON_EscapeCounted(text.data(), raw, nullptr, 0);
  std::vector<char> escaped(escapedLength + 1);
  Check(qvJSON_EscapeCounted(text.data(), raw, escaped.data(), escapedLength + 1) == escapedLength);
  const uint32_t unescapedLength = qvJSONValue::unescapeString(text.data(), raw, nullptr, 0);
  std::vector<char> unescaped(unescapedLength + 1);
  Check(qvJSONValue::unescapeString(text.data(), raw, unescaped.data(), unescapedLength + 1) == unescapedLength);

  qvJSONNode first;
  const char* end = nullptr;
  if (!first.parse(text.data(), &end)) {
    // A failed parse must not leave a partly built tree behind.
    Check(first.getType() == QV_JSON_NULL);
    return 0;
  }
  // Success consumes at least one character and stops at the appended terminator at the latest.
  // Bytes left over after end are allowed.
  Check(end > text.data() && end <= text.data() + size);
  qvJSONNode copy(first);
  Check(SameTree(first, copy));

  // Printing may lengthen a name past what a document may hold; otherwise the text parses
  // back, and from then on a round trip keeps the tree.
  if (LongestEscapedName(first) > QV_JSON_MAX_NAME) return 0;
  const std::vector<char> printed = Print(first);
  qvJSONNode second;
  Check(second.parse(printed.data(), nullptr));
  if (LongestEscapedName(second) > QV_JSON_MAX_NAME) return 0;
  const std::vector<char> again = Print(second);
  qvJSONNode third;
  Check(third.parse(again.data(), nullptr));
  // The second and third trees are compared, not the first and second: only text that was itself
  // printed from a parsed print is held to an exact round trip.
  Check(SameTree(second, third));
  return 0;
}
