/*
 * Turns a sampled box of grid cells into an octree with bit-packed leaves. ZoneLightGrid_BuildTree
 * sizes the tree from the box, walks it breadth-first and writes one 32-bit word per node, while
 * R_WriteLeafBlock appends the leaf data for nodes of the last level, with values that
 * R_BlockValues fetches through the caller's sample function. A node word has a child mask in its
 * top 8 bits and, below it, the first child's node number or a leaf's byte offset, so the order of
 * writing is part of the result. ZoneLightGrid_EncodeEntries is independent of the tree.
 */
#include "zonetool_lightgrid.h"

#include <algorithm>
#include <bit>
#include <deque>

namespace {

// Least significant bit first, as the engine's reader takes them.
struct BitWriter {
  std::vector<uint8_t>* out;
  // Counted from the start of out, so a writer that appends must begin at out->size() * 8.
  uint32_t bitPos;
  void Put(uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; i++, bitPos++) {
      if ((bitPos >> 3) >= out->size()) out->push_back(0);
      if ((value >> i) & 1u) (*out)[bitPos >> 3] |= static_cast<uint8_t>(1u << (bitPos & 7));
    }
  }
  void Align() {
    bitPos = (bitPos + 7) & ~7u;
    out->resize(bitPos >> 3);
  }
};

constexpr uint32_t kValueBits = 16;
constexpr uint32_t kMaxValue = (1u << kValueBits) - 2;  // stored as value + 1
constexpr uint32_t kLightSetHeaderFlags = 8;            // the light-set channel has a base and a width
constexpr uint32_t kBlockRunLists = 4 | 32;             // both channels: one run list each
constexpr uint32_t kMaxChildBytes = 127;

struct NodeRef {
  uint32_t level;
  uint32_t prefix[3];  // key bits above the level's test bit
};

// The 16 values of one 4 x 4 block of a channel, by sample number.
void R_BlockValues(const LightGridBuild& b, const uint32_t* key, bool lightSets, uint32_t* values) {
  for (uint32_t ly = 0; ly < 4; ly++) {
    for (uint32_t lx = 0; lx < 4; lx++) {
      const uint32_t x = b.mins[0] + 4 * key[0] + lx, y = b.mins[1] + 4 * key[1] + ly, z = b.mins[2] + key[2];
      const uint32_t s = R_LightGridSampleNumber(x, y);
      values[s] = 0;
      // Edge blocks can reach past the box; those samples stay 0 and the callback is not asked for
      // them. With x cells 0 to 9, the third key covers 8 to 11, so 10 and 11 are empty.
      if (x > b.maxs[0] || y > b.maxs[1] || z > b.maxs[2]) continue;
      const LightGridBuildSample sample = b.sample(x, y, z);
      values[s] = lightSets ? sample.lightSet : sample.entry;
    }
  }
}

bool R_WriteLeafBlock(LightGridBuild* b, const uint32_t* base, uint32_t mask, std::string* error) {
  std::vector<std::vector<uint8_t>> children;
  for (uint32_t c = 0; c < 8; c++) {
    if (!(mask & (1u << c))) continue;
    const uint32_t key[3] = {base[0] + (c & 1), base[1] + ((c >> 1) & 1), base[2] + ((c >> 2) & 1)};
    std::vector<uint8_t>& block = children.emplace_back();
    BitWriter w = {&block, 0};
    w.Put(kBlockRunLists, 8);
    for (bool lightSets : {false, true}) {
      uint32_t values[GFX_LIGHT_GRID_LEAF_SAMPLES];
      R_BlockValues(*b, key, lightSets, values);
      w.Put(0, 2);  // all sixteen values
      for (uint32_t v : values) {
        if (v > kMaxValue) {
          *error = (lightSets ? "light-set index " : "entry index ") + std::to_string(v) + " is past the grid's 16 bits";
          return false;
        }
        // Zero stays 0 and other values go up by one: 5 is written as 6, and 65534 as 65535, the
        // most that 16 bits hold.
        w.Put(v ? v + 1 : 0, kValueBits);
      }
    }
    w.Align();
    // A block is 8 bits plus twice 2 + 16 * 16, so 524 bits or 66 bytes once aligned. The limit is
    // the largest size the 7-bit field below can carry.
    if (block.size() > kMaxChildBytes) {
      *error = "a grid block takes more than 127 bytes";
      return false;
    }
  }
  // The header precedes the blocks but needs their sizes, which is why they were built apart.
  BitWriter w = {&b->leafData, static_cast<uint32_t>(b->leafData.size() * 8)};
  w.Put(kLightSetHeaderFlags, 8);
  for (const std::vector<uint8_t>& block : children) w.Put(static_cast<uint32_t>(block.size()), 7);
  // The light-set channel: base 0 and the full width.
  w.Put(0, b->lightSetBits);
  // With a 16-bit width this field is bit_width(15) = 4 bits wide and holds 15, the width less
  // one.
  w.Put(kValueBits - 1, std::bit_width(std::max(b->lightSetBits - 1, 1u)));
  w.Align();
  for (const std::vector<uint8_t>& block : children) b->leafData.insert(b->leafData.end(), block.begin(), block.end());
  return true;
}

}  // namespace

bool ZoneLightGrid_BuildTree(LightGridBuild* b, std::string* error) {
  b->nodes.clear();
  b->leafData.clear();
  b->entryBits = kValueBits;
  b->lightSetBits = kValueBits;
  uint32_t keyCount[3];
  for (int a = 0; a < 3; a++) {
    if (b->mins[a] > b->maxs[a] || b->maxs[a] > 0xFFFF) {
      *error = "the grid's box is empty or past the cell range";
      return false;
    }
    // Keys step four cells in x and y but one in z: cells 0 to 9 make 3 keys in x and 10 in z.
    keyCount[a] = a < 2 ? ((b->maxs[a] - b->mins[a]) >> 2) + 1 : b->maxs[a] - b->mins[a] + 1;
  }
  const uint32_t largest = std::max({keyCount[0], keyCount[1], keyCount[2]}) - 1;
  // The root tests the top bit of the largest key: for 9 that is bit value 8, so levels is 3. A
  // box of one key gives 0, and the root then points straight at leaf data.
  b->levels = static_cast<uint8_t>(std::max<int>(std::bit_width(largest) - 1, 0));
  std::deque<NodeRef> queue = {{0, {0, 0, 0}}};
  b->nodes.push_back(0);
  // Nodes enter the queue and the nodes array in the same order, so index is the number of the
  // node being popped.
  for (uint32_t index = 0; !queue.empty(); index++) {
    const NodeRef node = queue.front();
    queue.pop_front();
    const uint32_t bit = 1u << (b->levels - node.level);
    uint32_t mask = 0;
    uint32_t childPrefix[8][3];
    for (uint32_t c = 0; c < 8; c++) {
      const uint32_t p[3] = {node.prefix[0] | ((c & 1) ? bit : 0), node.prefix[1] | ((c & 2) ? bit : 0),
                             node.prefix[2] | ((c & 4) ? bit : 0)};
      // Child 0 keeps the node's own prefix, which has passed this test already, so the mask is
      // never empty.
      if (p[0] >= keyCount[0] || p[1] >= keyCount[1] || p[2] >= keyCount[2]) continue;
      mask |= 1u << c;
      std::copy(p, p + 3, childPrefix[c]);
    }
    if (node.level == b->levels) {
      // The node's children are the leaf blocks themselves: the keys with this node's prefix.
      const uint32_t offset = static_cast<uint32_t>(b->leafData.size());
      if (offset > 0xFFFFFF) {
        *error = "the grid's leaf data passes 16 MB";
        return false;
      }
      if (!R_WriteLeafBlock(b, node.prefix, mask, error)) return false;
      b->nodes[index] = mask << 24 | offset;
      continue;
    }
    // The children are appended together below, so the size before those pushes is the first
    // child's number.
    b->nodes[index] = mask << 24 | static_cast<uint32_t>(b->nodes.size());
    for (uint32_t c = 0; c < 8; c++) {
      if (!(mask & (1u << c))) continue;
      queue.push_back({node.level + 1, {childPrefix[c][0], childPrefix[c][1], childPrefix[c][2]}});
      b->nodes.push_back(0);
    }
  }
  return true;
}

void ZoneLightGrid_EncodeEntries(LightGridThresholds thresholds, const std::vector<std::array<float, 36>>& entries,
                                 std::vector<uint32_t>* offsets, std::vector<uint8_t>* data) {
  offsets->clear();
  data->clear();
  for (const std::array<float, 36>& e : entries) {
    uint8_t bytes[GFX_LIGHT_GRID_MAX_ENTRY_BYTES];
    const uint32_t size = R_EncodeLightGridEntry(thresholds, reinterpret_cast<const float(*)[4]>(e.data()), bytes);
    offsets->push_back(static_cast<uint32_t>(data->size()));
    data->insert(data->end(), bytes, bytes + size);
  }
}
