#pragma once
// The server state of the level's breakable glass: how much damage each pane has taken, the
// self-shatter timers of cracked panes, the notifies to the scripts, and the panes' states in
// snapshots and in the game-state archive.

#include <cstdint>

struct GlassMap;
struct MemFile;
struct NetMsg;

struct GlassPaneState {
  uint16_t damage;  // 0xffff removed
  uint16_t selfShatterTimer;  // 100 ms units after the change; 0 never
  int32_t changeTime;
  uint8_t shatterDir;  // 255 none
  uint8_t shatterX;
  uint8_t shatterY;
  uint8_t reserved;
};
static_assert(sizeof(GlassPaneState) == 12);

enum GlassState : uint32_t { GLASS_INTACT, GLASS_CRACKED, GLASS_SHATTERED, GLASS_REMOVED };

// Pane indexes travel in 11 bits and the sparse form ends with 1536.
constexpr uint32_t GLASS_MAX_PANES = 1536;
constexpr uint32_t GLASS_SNAPSHOT_END = 1536;
constexpr uint16_t GLASS_DAMAGE_REMOVED = 0xffff;
constexpr uint16_t GLASS_DAMAGE_MAX = 65534;
constexpr float GLASS_RADIUS_MAX = 256.0f;

constexpr uint32_t G_DVAR_GLASS_CRACK = 0x3f68a39d;
constexpr uint32_t G_DVAR_GLASS_SHATTER = 0xc1681e64;
constexpr uint32_t G_DVAR_GLASS_MELEE_DAMAGE = 0x49a5d689;
constexpr uint32_t G_DVAR_GLASS_RADIUS_SCALE = 0xb01a5ffe;
constexpr uint32_t G_DVAR_GLASS_BULLET_DAMAGE = 0x8c2d7f3e;

void G_RegisterGlassDvars();
// The level's glass from the map's asset; a map whose panes need more than the limit is refused.
void G_GlassInit(const char* mapName);
// The same from a glass map in hand (null: no glass).
void G_GlassInitFromMap(const GlassMap* map);
void G_GlassShutdown();

void G_GlassDamage(uint32_t pane, int amount, const float* point, const float* dir);
void G_GlassShatter(uint32_t pane, const float* point, const float* dir);
void G_GlassRemove(uint32_t pane);
void G_GlassRadiusDamage(const float* origin, float radius, float coneCos, const float* coneDir, float maxDamage,
                         float minDamage);
void G_GlassFrame();
bool G_GlassIsSolid(uint32_t pane);
uint32_t G_GlassGetState(uint32_t pane);
bool G_GlassIsValidPane(uint32_t pane);
void G_GlassGetPaneOrigin(uint32_t pane, float* out);
// The panes of a named group; null and 0 for an unknown name.
const uint16_t* G_GlassFindGroup(uint32_t name, int* count);
uint16_t G_GlassForceShattered(uint32_t pane);
void G_GlassSetDamage(uint32_t pane, uint16_t value);
void G_GlassShatterOnSegment(const float* point, const float* normal);

void G_GlassWriteSnapshot(NetMsg* msg, int sinceTime);
void G_GlassWriteNone(NetMsg* msg);
void G_GlassWriteArchive(MemFile* file);
void G_GlassReadArchive(MemFile* file);

const GlassPaneState* G_GlassGetPaneState(uint32_t pane);
uint32_t G_GlassGetPaneCount();
