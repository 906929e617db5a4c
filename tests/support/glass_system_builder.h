#pragma once
// A map's breakable glass built in code, as the map compiler would size it: the definitions,
// the panes with their outlines in raw units (1/32 unit), and the run-time pools.

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "cgame/glass/cg_glass.h"

class GlassSystemBuilder {
 public:
  using Outline = std::vector<std::pair<int, int>>;

  explicit GlassSystemBuilder(uint32_t capacity = 256, uint32_t vertexCapacity = 8192, uint32_t cellCount = 0)
      : capacity_(capacity), vertexCapacity_(vertexCapacity), cellCount_(cellCount) {}

  GlassDef& AddDef(float thickness = 0.25f) {
    GlassDef def{};
    def.thickness = thickness;
    def.texMatrix[0] = def.texMatrix[3] = 1.0f / 64.0f;
    defs_.push_back(def);
    return defs_.back();
  }

  // A pane whose outline (clockwise, raw units around its origin) lies in the x-y plane
  // unless a quaternion is given; every edge in the frame unless a mask is given.
  // Fan words (four vertex bytes each) follow the outline when given.
  uint32_t AddPane(const Outline& outline, const float* origin, uint32_t frameMask = 0xffffffffu, uint8_t def = 0,
                   const float* quat = nullptr, const std::vector<uint32_t>& fans = {}) {
    GlassPaneDef pane{};
    static const float kIdentity[4] = {0, 0, 0, 1};
    std::memcpy(pane.quat, quat ? quat : kIdentity, sizeof(pane.quat));
    std::memcpy(pane.origin, origin, sizeof(pane.origin));
    double area = 0.0, far = 0.0;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; i++) {
      const auto& p = outline[(i + n - 1) % n];
      const auto& c = outline[i];
      const auto& q = outline[(i + 1) % n];
      area += c.first / 32.0 * (p.second / 32.0 - q.second / 32.0);
      far = std::fmax(far, std::hypot(c.first / 32.0, c.second / 32.0));
    }
    pane.radius = static_cast<float>(far);
    pane.frameMask = n < 32 ? frameMask & ~(0xffffffffu >> n) : frameMask;
    pane.area = static_cast<float>(area);
    pane.lightPane = static_cast<uint16_t>(panes_.size());
    pane.defIndex = def;
    pane.outlineCount = static_cast<uint8_t>(n);
    for (const auto& p : outline) {
      initial_.push_back((static_cast<uint32_t>(p.first) & 0xffff) | (static_cast<uint32_t>(p.second) << 16));
    }
    initial_.insert(initial_.end(), fans.begin(), fans.end());
    pane.fanWords = static_cast<uint8_t>(fans.size());
    panes_.push_back(pane);
    return static_cast<uint32_t>(panes_.size() - 1);
  }

  static Outline Rectangle(int halfWidth, int halfHeight) {
    // Clockwise in the raw frame (y up): top left, top right, bottom right, bottom left.
    return {{-halfWidth, halfHeight}, {halfWidth, halfHeight}, {halfWidth, -halfHeight}, {-halfWidth, -halfHeight}};
  }

  // The asset as the zone would hold it; the builder owns every array.
  GlassSystem* Build() {
    if (defs_.empty()) AddDef();
    GlassSystem& s = asset_.system;
    s = {};
    asset_.name = "glass_test";
    s.defCount = static_cast<uint32_t>(defs_.size());
    s.capacity = capacity_;
    s.maskWords = (capacity_ + 31) / 32;
    s.cellCount = cellCount_;
    s.vertexCapacity = vertexCapacity_;
    s.initialVertexCount = static_cast<uint32_t>(initial_.size());
    s.paneCount = static_cast<uint32_t>(panes_.size());
    poses_.assign(capacity_, GlassPose{});
    shapes_.assign(capacity_, GlassShape{});
    motions_.assign(capacity_, GlassMotion{});
    words_.assign(vertexCapacity_ + 1, 0xdeadbeefu);  // one guard word past the end
    live_.assign(s.maskWords, 0);
    cells_.assign(size_t{cellCount_} * s.maskWords + 1, 0);
    visibility_.assign((capacity_ + 15) & ~15u, 0);
    linked_.assign(3 * capacity_, 0.0f);
    thickness_.assign(capacity_, 0.0f);
    lightCache_.assign(panes_.size() + 1, 0);
    initialCopy_ = initial_;
    initialCopy_.push_back(0);
    s.defs = defs_.data();
    s.poses = poses_.data();
    s.shapes = shapes_.data();
    s.motions = motions_.data();
    s.vertexWords = words_.data();
    s.liveMask = live_.data();
    s.cellMasks = cells_.data();
    s.visibility = visibility_.data();
    s.linkedPositions = linked_.data();
    s.slotThickness = thickness_.data();
    s.lightCache = lightCache_.data();
    s.initialVertexWords = initialCopy_.data();
    s.panes = panes_.data();
    return &s;
  }

  GlassMapAsset* Asset() { return &asset_; }
  uint32_t GuardWord() const { return words_.back(); }

 private:
  uint32_t capacity_, vertexCapacity_, cellCount_;
  std::vector<GlassDef> defs_;
  std::vector<GlassPaneDef> panes_;
  std::vector<uint32_t> initial_, initialCopy_;
  std::vector<GlassPose> poses_;
  std::vector<GlassShape> shapes_;
  std::vector<GlassMotion> motions_;
  std::vector<uint32_t> words_, live_, cells_;
  std::vector<uint8_t> visibility_;
  std::vector<float> linked_, thickness_;
  std::vector<uint16_t> lightCache_;
  GlassMapAsset asset_{};
};
