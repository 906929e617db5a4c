/*
 * Parses a playlist text into tables of gametypes, playlists, menu categories and weighted map
 * entries, then serves them and runs the map rotation. Playlist_ParseFile fills a work set line by
 * line and replaces the live set only when no error was counted, so a bad file leaves the former
 * playlists in use. Playlist_PickEntry draws an entry by the picks it has left, and Playlist_Apply
 * turns an entry into settings and console commands. Parsing, rotation and getters share one
 * global without locking, and the getters hand out pointers into the live set.
 */
#include "online/party/playlist.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_console.h"
#include "core/text/parse.h"

namespace {

constexpr uint32_t PLAYLIST_AGGR_FILENAME_HASH = 0x0B5C8E27;
constexpr const char* PLAYLIST_AGGR_DEFAULT = "playlists_tu1.aggr";

// Everything one playlist file fills. Rule texts and map names are pool offsets, so a parse
// builds a whole set aside and a good one is copied over the live set in one step.
struct PlaylistTables {
  PlaylistRecord records[PLAYLIST_MAX_RECORDS];
  PlaylistGametype gametypes[PLAYLIST_MAX_GAMETYPES];
  uint8_t gametypeCount;
  PlaylistCategory categories[PLAYLIST_MAX_CATEGORIES];
  PlaylistEntry entries[PLAYLIST_MAX_ENTRIES];
  uint16_t entryCount;
  // Offsets into pool, in the order in which map indices were given out.
  uint32_t mapNames[PLAYLIST_MAX_MAPS];
  uint8_t mapCount;
  uint32_t globalRules;
  char pool[PLAYLIST_TEXT_POOL_SIZE];
  // First free byte of pool. Texts lie one after another, and only the last one can still grow.
  uint32_t poolNext;
  int32_t version;
};

struct PlaylistGlobals {
  PlaylistTables live;
  PlaylistTables work;
  // Set by the first good parse; a later failed one does not clear it.
  bool loaded;
};
PlaylistGlobals s_playlist;

// Which block is open decides which keys are allowed and where their values go. BLOCK_NONE holds
// only until the first block opens, so global rules must come before that.
enum PlaylistBlock { BLOCK_NONE, BLOCK_GAMETYPE, BLOCK_PLAYLIST, BLOCK_CATEGORY };

// The parse's cursor state. A rejected "playlist" or "category" line leaves the index at -1 so
// that the lines after it write nothing.
struct PlaylistParse {
  PlaylistTables* t;
  const char* cursor;
  int errors;
  // Set by Fatal: the line loop ends and the closing steps are skipped.
  bool stop;
  PlaylistBlock block;
  int gametype, playlist, category;
  int entryPlaylist;  // the record entry lines join: the last "playlist" line's
  uint32_t* rules;    // the open block's rule text
  // Whether a text in the current language has been taken for this block. An english fallback does
  // not set them, so it can still be replaced.
  bool haveName, haveDesc, haveAbbrv;
  int globalXpScale;
  // Map names wait here during the parse, because a name put into the pool between two rule lines
  // would cut off the rule text that is still growing.
  char mapScratch[PLAYLIST_MAX_MAPS][PLAYLIST_MAP_NAME_SIZE];
  uint32_t mapHash[PLAYLIST_MAX_MAPS];  // of the lower-case name: most look-ups compare no text
  int mapScratchCount;
};

// Cuts to size - 1 characters and always terminates; a null text gives an empty one.
void Copy(char* out, int size, const char* text) {
  if (size <= 0) return;
  const size_t n = text ? strnlen(text, static_cast<size_t>(size - 1)) : 0;
  if (n) memcpy(out, text, n);
  out[n] = 0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The usual decimal conversion; an empty text gives `empty`.
int IntOr(const char* text, int empty) { return text[0] ? atoi(text) : empty; }

const char* Token(PlaylistParse* p) { return p->cursor ? Com_ParseTokenOnLine(&p->cursor) : ""; }

void Error(PlaylistParse* p) { p->errors++; }

void Fatal(PlaylistParse* p) {
  p->errors++;
  p->stop = true;
}

// A new, empty text one byte after the previous one.
uint32_t BeginText(PlaylistTables* t) {
  // A full pool yields its last byte, which is already a terminator. The text reads as empty, and
  // the first rule added to it fails in AppendRule.
  if (t->poolNext >= PLAYLIST_TEXT_POOL_SIZE) return PLAYLIST_TEXT_POOL_SIZE - 1;
  const uint32_t at = t->poolNext;
  t->pool[at] = 0;
  t->poolNext = at + 1;
  return at;
}

// Appends rule text and ";" to the text at *rules (which must be the last one begun).
bool AppendRule(PlaylistTables* t, uint32_t rules, const char* rule) {
  const size_t have = strlen(&t->pool[rules]);
  const size_t len = strlen(rule) + 1;
  // Needs room for the rule, its ";" and the terminator, and the text must end right at poolNext,
  // or a later text would be overwritten. Adding "abc" to an empty text at 10 writes 10 to 13, the
  // terminator at 14, and moves poolNext from 11 to 15.
  if (rules + have + len + 1 > PLAYLIST_TEXT_POOL_SIZE || rules + have + 1 != t->poolNext) return false;
  memcpy(&t->pool[rules + have], rule, len - 1);
  t->pool[rules + have + len - 1] = ';';
  t->pool[rules + have + len] = 0;
  t->poolNext = static_cast<uint32_t>(rules + have + len + 1);
  return true;
}

bool StartsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, strlen(prefix)) == 0; }

// Gives a record its defaults when its "playlist" line opens. Repeating a number drops the entries
// the record had so far, since its run starts again from nothing.
void ResetRecord(PlaylistRecord* r, uint32_t rules, int xpScale) {
  r->image[0] = 0;
  r->rules = rules;
  r->unlockXp = r->dlcFlags = r->flags = 0;
  r->cobalt = 0;
  r->firstEntry = r->entryCount = 0;
  r->clan = r->userGenerated = r->noGuests = r->showOnlyWhenHaveMaps = r->numRounds = r->maxHumanPlayers = 0;
  r->maxPlayers = r->minPlayers = r->maxParty = r->minParty = 1;
  // The global scale is the default; a "scr_xpscale" rule inside the playlist replaces it.
  r->xpScale = static_cast<uint8_t>(xpScale);
}

PlaylistRecord* OpenRecord(PlaylistParse* p) { return p->playlist >= 0 ? &p->t->records[p->playlist] : nullptr; }
PlaylistGametype* OpenGametype(PlaylistParse* p) { return p->gametype >= 0 ? &p->t->gametypes[p->gametype] : nullptr; }
PlaylistCategory* OpenCategory(PlaylistParse* p) { return p->category >= 0 ? &p->t->categories[p->category] : nullptr; }

// A gametype is complete only when its block ends, so its required script and display name are
// checked here. It must run before OpenBlock or a new index changes what is open, or the wrong
// gametype, or none, would be checked.
void CloseGametype(PlaylistParse* p) {
  if (p->block != BLOCK_GAMETYPE || p->gametype < 0) return;
  const PlaylistGametype* g = &p->t->gametypes[p->gametype];
  if (!g->script[0]) Error(p);
  if (!g->displayName[0]) Error(p);
}

void OpenBlock(PlaylistParse* p, PlaylistBlock block) {
  p->block = block;
  p->haveName = p->haveDesc = p->haveAbbrv = false;
  // Stays null for a category or a rejected playlist; KeyRule relies on that.
  p->rules = nullptr;
}

void KeyGametype(PlaylistParse* p) {
  const char* id = Token(p);
  CloseGametype(p);
  // A gametype too many counts as an error and leaves the previous block open.
  if (p->gametype + 1 >= PLAYLIST_MAX_GAMETYPES) {
    Error(p);
    return;
  }
  PlaylistGametype* g = &p->t->gametypes[++p->gametype];
  OpenBlock(p, BLOCK_GAMETYPE);
  Copy(g->id, sizeof(g->id), id);
  g->script[0] = g->displayName[0] = 0;
  // 255 means no recipe: Playlist_Apply then uses the script and the flags instead.
  g->recipe = 255;
  g->teamBased = g->hardcore = g->oldSchool = 0;
  g->rules = BeginText(p->t);
  p->rules = &g->rules;
}

void KeyPlaylist(PlaylistParse* p) {
  const char* value = Token(p);
  CloseGametype(p);
  OpenBlock(p, BLOCK_PLAYLIST);
  // An empty value becomes -1 and is refused with the other numbers out of range.
  const int n = value[0] ? atoi(value) : -1;
  if (n < 0 || n >= PLAYLIST_MAX_RECORDS) {
    p->playlist = -1;
    Error(p);
    return;
  }
  p->playlist = p->entryPlaylist = n;
  PlaylistRecord* r = &p->t->records[n];
  ResetRecord(r, BeginText(p->t), p->globalXpScale);
  p->rules = &r->rules;
}

// "TOP" is category 0 and a single letter is its place in the alphabet: "C" is 67 - 64 = 3.
// Anything else leaves the index at -1.
void KeyCategory(PlaylistParse* p) {
  const char* value = Token(p);
  CloseGametype(p);
  OpenBlock(p, BLOCK_CATEGORY);
  int c = -1;
  if (strcmp(value, "TOP") == 0) c = 0;
  else if (value[0] && !value[1] && value[0] - 64 >= 0 && value[0] - 64 < PLAYLIST_MAX_CATEGORIES) c = value[0] - 64;
  p->category = c;
  if (c < 0) {
    Error(p);
    return;
  }
  PlaylistCategory* cat = &p->t->categories[c];
  cat->image[0] = 0;
  cat->itemCount = 0;
  cat->unlockXp = cat->dlcFlags = 0;
  cat->categoryClass = 1;
}

// A non-zero number is taken as it is, otherwise one of the words below in any case; a word not
// listed gives 0.
uint32_t CategoryClassOf(const char* v) {
  if (v[0] >= '0' && v[0] <= '9' && atoi(v) != 0) return static_cast<uint32_t>(atoi(v));
  struct Word {
    const char* word;
    uint32_t value;
  };
  static const Word kWords[] = {{"DEFAULT", 1}, {"ANY", 1},    {"ALL", 1},      {"ON", 1},           {"CORE", 2},
                                {"MP", 2},      {"MPCORE", 2}, {"ALIENS", 3},   {"ALIEN", 3},        {"SURVIVAL", 7},
                                {"DIRECTDISPLAY", 8},          {"ZOMBIE", 9}};
  for (const Word& w : kWords) {
    if (strcasecmp(v, w.word) == 0) return w.value;
  }
  return 0;
}

// Reads a list of playlist numbers and, in the top category only, category letters: "3,5,B" there
// adds playlists 3 and 5 and category 2. An item of any other kind is an error and ends the list,
// while items beyond the limit are dropped without one.
void KeyInclude(PlaylistParse* p, PlaylistCategory* cat) {
  // In this mode a comma comes back as a token of its own, which the loop skips. The mode is
  // global to the parser, so it is put back at the end.
  Com_SetParseSpaceDelimited(0);
  for (;;) {
    const char* item = Token(p);
    if (!item[0]) break;
    if (strcmp(item, ",") == 0) continue;
    if (cat->itemCount >= PLAYLIST_MAX_CATEGORY_ITEMS) break;
    const int n = atoi(item);
    if (item[0] >= '0' && item[0] <= '9' && n >= 1 && n < PLAYLIST_MAX_RECORDS) {
      cat->items[cat->itemCount++] = {0, static_cast<uint8_t>(n)};
    } else if (p->category == 0 && item[0] >= 'A' && item[0] <= 'S' && !item[1]) {
      cat->items[cat->itemCount++] = {1, static_cast<uint8_t>(item[0] - 64)};
    } else {
      Error(p);
      break;
    }
  }
  Com_SetParseSpaceDelimited(1);
}

// "name", "abbrv", "description": the current language wins, english is the fallback.
// Returns the text to store, or null (the line is skipped or was an error).
const char* LocalizedText(PlaylistParse* p, bool* flag, bool allowed) {
  const char* lang = Token(p);
  char language[64];
  Copy(language, sizeof(language), lang);
  const char* current = Loc_GetCurrentLanguageName();
  const bool isCurrent = current && strcasecmp(language, current) == 0;
  // The fallback counts only until a text in the current language has been stored. With french
  // current, an english line is taken, a later french line replaces it, and english lines after
  // that are skipped.
  const bool fallback = !isCurrent && strcasecmp(language, "english") == 0 && !(flag && *flag);
  if (!isCurrent && !fallback) return nullptr;
  // Comes after the language test, so a misplaced line in a language nobody asked for is no error.
  if (!allowed || !flag) {
    Error(p);
    return nullptr;
  }
  if (isCurrent && *flag) return nullptr;  // the first text of the current language stays
  if (isCurrent) *flag = true;
  return Token(p);
}

// Picks out the few rules whose values the record itself must hold; the text is stored for
// execution as well. The offsets 17 and 12 are the lengths of the prefixes with their space, so
// "party_maxplayers 24" reads 24 and is cut to 18.
void InspectPlaylistRule(PlaylistParse* p, PlaylistRecord* r, const char* rule) {
  if (StartsWith(rule, "party_minplayers ")) r->minPlayers = static_cast<uint8_t>(Clamp(IntOr(rule + 17, 1), 1, 18));
  else if (StartsWith(rule, "party_maxplayers ")) r->maxPlayers = static_cast<uint8_t>(Clamp(IntOr(rule + 17, 1), 1, 18));
  else if (StartsWith(rule, "scr_xpscale ")) r->xpScale = static_cast<uint8_t>(Clamp(IntOr(rule + 12, 1), 1, 4));
  else if (strcasecmp(rule, "noguests") == 0) r->noGuests = 1;
  (void)p;
}

void KeyRule(PlaylistParse* p) {
  if (p->block == BLOCK_CATEGORY) {
    Fatal(p);
    return;
  }
  char rule[PARSE_REST_OF_LINE_SIZE];
  Copy(rule, sizeof(rule), p->cursor ? Com_ParseRestOfLine(&p->cursor) : "");
  // Before any block the line joins the global rules, otherwise the open block's text.
  uint32_t* text = p->block == BLOCK_NONE ? &p->t->globalRules : p->rules;
  if (!text) return;  // a block whose opening line was rejected
  // A rule that does not fit ends the whole parse, so no playlist can go live with part of its
  // rules.
  if (!AppendRule(p->t, *text, rule)) {
    Fatal(p);
    return;
  }
  // The record cannot be null here: a rejected playlist has no rule text and returned above.
  if (p->block == BLOCK_PLAYLIST) InspectPlaylistRule(p, OpenRecord(p), rule);
  if (p->block == BLOCK_NONE && StartsWith(rule, "scr_xpscale ")) p->globalXpScale = Clamp(IntOr(rule + 12, 1), 1, 4);
}

// Folds A to Z to lower case and stops at the length at which names are kept. Names that
// strcasecmp calls equal must hash alike, or MapIndex would store one map twice.
uint32_t NameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (int i = 0; name[i] && i < PLAYLIST_MAP_NAME_SIZE - 1; i++) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
    h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  return h;
}

// Names are kept cut to 15 characters, and looked up so.
int MapIndex(PlaylistParse* p, const char* name) {
  char kept[PLAYLIST_MAP_NAME_SIZE];
  Copy(kept, sizeof(kept), name);
  const uint32_t h = NameHash(kept);
  for (int i = 0; i < p->mapScratchCount; i++) {
    if (p->mapHash[i] == h && strcasecmp(p->mapScratch[i], kept) == 0) return i;
  }
  if (p->mapScratchCount >= PLAYLIST_MAX_MAPS) return -1;
  Copy(p->mapScratch[p->mapScratchCount], PLAYLIST_MAP_NAME_SIZE, kept);
  p->mapHash[p->mapScratchCount] = h;
  return p->mapScratchCount++;
}

// A comma-separated value without the spaces around it.
const char* CsvValue(PlaylistParse* p, char* out, int size) {
  const char* v = Token(p);
  while (*v == ' ' || *v == '\t') v++;
  // The text is cut to size before the blanks at its end are removed.
  Copy(out, size, v);
  for (int n = static_cast<int>(strlen(out)); n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t'); n--) out[n - 1] = 0;
  return out;
}

// Reads "map, gametype, weight" in comma mode and adds an entry to the last accepted playlist.
// False makes Line count one error, whatever was wrong with the line.
bool EntryLine(PlaylistParse* p) {
  char map[64], gt[64], weight[64];
  CsvValue(p, map, sizeof(map));
  CsvValue(p, gt, sizeof(gt));
  CsvValue(p, weight, sizeof(weight));
  PlaylistTables* t = p->t;
  if (t->entryCount >= PLAYLIST_MAX_ENTRIES || !map[0] || !gt[0]) return false;
  const int mapIndex = MapIndex(p, map);
  if (mapIndex < 0) return false;
  int g = -1;
  // Only gametypes defined above this line are found, so the file must list them before the
  // entries that use them.
  for (int i = 0; i <= p->gametype; i++) {
    if (strcasecmp(t->gametypes[i].id, gt) == 0) {
      g = i;
      break;
    }
  }
  // Only the low eight bits are kept, and a weight that comes out as 0 is refused below.
  const uint8_t w = static_cast<uint8_t>(atoi(weight));
  if (g < 0 || !weight[0] || w == 0) return false;
  PlaylistRecord* r = &t->records[p->entryPlaylist];
  // The first entry fixes where the record's run begins in the shared entry table.
  if (r->entryCount == 0) r->firstEntry = t->entryCount;
  // Entries of one record stay one run: a record whose run is broken by another's entries
  // cannot take more.
  if (r->firstEntry + r->entryCount != t->entryCount) return false;
  // The entry starts with its weight but no picks left; Playlist_ResetRotation hands those out.
  t->entries[t->entryCount++] = {static_cast<uint8_t>(mapIndex), static_cast<uint8_t>(g), w, 0};
  r->entryCount++;
  return true;
}

// Collects a comma-separated list of numbers into a bit mask, each number setting the bit one
// above it: "0,3" sets bits 1 and 4, which is 18. Several such lines in a block add up. An empty
// list is an error.
void KeyDlc(PlaylistParse* p, uint32_t* flags) {
  Com_SetParseCsvMode(1);
  char v[64];
  bool first = true;
  uint32_t mask = 0;
  for (;;) {
    CsvValue(p, v, sizeof(v));
    if (!v[0]) {
      if (first) Error(p);
      break;
    }
    mask |= 1u << ((atoi(v) + 1) & 31);
    first = false;
  }
  // Comma mode must end here, as the main loop puts back only the space mode.
  Com_SetParseCsvMode(0);
  if (flags) *flags |= mask;
  else Error(p);
}

struct FlagKey {
  const char* word;
  uint32_t bit;
};
constexpr FlagKey kFlagKeys[] = {{"nojip", PLAYLIST_FLAG_NOJIP},           {"partyteams", PLAYLIST_FLAG_PARTYTEAMS},
                                 {"nolooping", PLAYLIST_FLAG_NOLOOPING},   {"allowdupes", PLAYLIST_FLAG_ALLOWDUPES},
                                 {"alwayssearch", PLAYLIST_FLAG_ALWAYSSEARCH},
                                 {"nojoinonpresence", PLAYLIST_FLAG_NOJOINONPRESENCE}};

bool Is(const char* key, const char* word) { return strcasecmp(key, word) == 0; }

// One keyword line; false when the first token is no keyword (an entry line).
bool Keyword(PlaylistParse* p, const char* key) {
  // At most one of r, g and c is set, and none when the block's opening line was rejected. The
  // keys below lean on this to find the target of a value.
  PlaylistRecord* r = p->block == BLOCK_PLAYLIST ? OpenRecord(p) : nullptr;
  PlaylistGametype* g = p->block == BLOCK_GAMETYPE ? OpenGametype(p) : nullptr;
  PlaylistCategory* c = p->block == BLOCK_CATEGORY ? OpenCategory(p) : nullptr;
  const bool inBlock = p->block != BLOCK_NONE;
  // Counts an error for a key in the wrong kind of block. In a rejected block the kind is right
  // but the pointer is null, so the value is dropped without a second error.
  auto need = [p](bool ok) {
    if (!ok) Error(p);
    return ok;
  };
  if (Is(key, "protocol")) {
    const char* v = Token(p);
    if (!v[0]) Error(p);
    else if (atoi(v) != 0) Fatal(p);
  } else if (Is(key, "version")) {
    const char* v = Token(p);
    if (!v[0] || atoi(v) < 0) Error(p);
    else p->t->version = atoi(v);
  } else if (Is(key, "gametype")) {
    KeyGametype(p);
  } else if (Is(key, "playlist")) {
    KeyPlaylist(p);
  } else if (Is(key, "category")) {
    KeyCategory(p);
  } else if (Is(key, "categoryclass")) {
    const char* v = Token(p);
    if (need(p->block == BLOCK_CATEGORY) && c) c->categoryClass = CategoryClassOf(v);
  } else if (Is(key, "include")) {
    if (need(p->block == BLOCK_CATEGORY) && c) KeyInclude(p, c);
  } else if (Is(key, "recipe")) {
    const char* v = Token(p);
    if (need(p->block == BLOCK_GAMETYPE) && g) g->recipe = static_cast<uint8_t>(atoi(v));
  } else if (Is(key, "script")) {
    const char* v = Token(p);
    if (need(p->block == BLOCK_GAMETYPE) && g) Copy(g->script, sizeof(g->script), v);
  } else if (Is(key, "name")) {
    const char* v = LocalizedText(p, &p->haveName, inBlock);
    // Whichever block is open supplies the target; the shared size limit is applied by the copy
    // below.
    char* out = g ? g->displayName : (r ? r->name : (c ? c->name : nullptr));
    if (v && out) Copy(out, PLAYLIST_NAME_SIZE, v);
  } else if (Is(key, "abbrv")) {
    const char* v = LocalizedText(p, &p->haveAbbrv, p->block == BLOCK_GAMETYPE);
    if (v && g) Copy(g->abbreviation, sizeof(g->abbreviation), v);
  } else if (Is(key, "description")) {
    const char* v = LocalizedText(p, &p->haveDesc, p->block == BLOCK_PLAYLIST || p->block == BLOCK_CATEGORY);
    char* out = r ? r->description : (c ? c->description : nullptr);
    if (v && out) {
      // Copied first and unescaped in place, so the size limit applies to the text as written in
      // the file.
      Copy(out, PLAYLIST_DESCRIPTION_SIZE, v);
      Playlist_UnescapeNewlines(out, PLAYLIST_DESCRIPTION_SIZE);
    }
  } else if (Is(key, "image")) {
    const char* v = Token(p);
    char* out = r ? r->image : (c ? c->image : nullptr);
    if (need(p->block == BLOCK_PLAYLIST || p->block == BLOCK_CATEGORY) && out) Copy(out, PLAYLIST_IMAGE_SIZE, v);
  } else if (Is(key, "teambased") || Is(key, "hardcore") || Is(key, "oldschool")) {
    // The nested choice selects the field itself, and the 1 is assigned to it; the flag has no
    // value on its line.
    if (need(p->block == BLOCK_GAMETYPE) && g) (Is(key, "teambased") ? g->teamBased : Is(key, "hardcore") ? g->hardcore : g->oldSchool) = 1;
  } else if (Is(key, "ranked") || Is(key, "user_generated") || Is(key, "showonlywhenhavemaps")) {
    if (need(p->block == BLOCK_PLAYLIST) && r) (Is(key, "ranked") ? r->ranked : Is(key, "user_generated") ? r->userGenerated : r->showOnlyWhenHaveMaps) = 1;
  } else if (Is(key, "cobalt")) {
    if (need(p->block == BLOCK_PLAYLIST || p->block == BLOCK_CATEGORY)) {
      if (r) r->cobalt = 1;
      if (c) c->cobalt = 1;
    }
  } else if (Is(key, "unlockxp")) {
    const int v = IntOr(Token(p), 0);
    if (need(p->block == BLOCK_PLAYLIST || p->block == BLOCK_CATEGORY)) {
      // A negative amount counts as 0, as does an empty one.
      const uint32_t xp = v < 0 ? 0 : static_cast<uint32_t>(v);
      if (r) r->unlockXp = xp;
      if (c) c->unlockXp = xp;
    }
  } else if (Is(key, "maxparty") || Is(key, "minparty") || Is(key, "maxhumanplayers") || Is(key, "numrounds") ||
             Is(key, "clan")) {
    const char* v = Token(p);
    if (need(p->block == BLOCK_PLAYLIST) && r) {
      // An empty value means 1 for these keys, except for clan, which reads the text again with 0
      // as its default.
      const int n = IntOr(v, 1);
      if (Is(key, "maxparty")) r->maxParty = static_cast<uint8_t>(Clamp(n, 1, 18));
      else if (Is(key, "minparty")) r->minParty = static_cast<uint8_t>(Clamp(n, 1, 18));
      else if (Is(key, "maxhumanplayers")) r->maxHumanPlayers = static_cast<uint8_t>(Clamp(n, 1, 17));
      else if (Is(key, "numrounds")) r->numRounds = static_cast<uint8_t>(n < 1 ? 1 : n);
      else r->clan = Clamp(IntOr(v, 0), 0, 1) == 1;
    }
  } else if (Is(key, "dlc")) {
    if (need(p->block == BLOCK_PLAYLIST || p->block == BLOCK_CATEGORY)) KeyDlc(p, r ? &r->dlcFlags : (c ? &c->dlcFlags : nullptr));
  } else if (Is(key, "rule") || Is(key, "set")) {
    KeyRule(p);
  } else if (Is(key, "dsrule") || Is(key, "tournament") || Is(key, "numaislots") || Is(key, "squad_assault") ||
             Is(key, "squad_mode")) {
  } else {
    // The words that only set a bit in the record's flags; a word not found here either is no
    // keyword.
    for (const FlagKey& f : kFlagKeys) {
      if (!Is(key, f.word)) continue;
      if (need(p->block == BLOCK_PLAYLIST) && r) r->flags |= f.bit;
      return true;
    }
    return false;
  }
  // Also reached by keys that are known but not used, such as "dsrule"; the main loop skips the
  // rest of their line.
  return true;
}

void Line(PlaylistParse* p) {
  const char* first = Token(p);
  if (!first[0]) return;
  char key[64];
  // Keyword goes on comparing the key after reading further tokens, so it needs a copy of its own.
  Copy(key, sizeof(key), first);
  // Kept for going back: an entry line is read a second time from its first word, now split at
  // commas.
  const char* lineStart = Com_GetLastTokenPos();
  // No keyword holds a comma: such a first word begins an entry line.
  if (!strchr(key, ',') && Keyword(p, key)) return;
  p->cursor = lineStart;
  Com_SetParseCsvMode(1);
  if (!EntryLine(p)) Error(p);
  Com_SetParseCsvMode(0);
}

// Moves the names into the pool once no more rules can come, in scratch order, so the map indices
// already stored in entries stay right. If the pool runs out, the error keeps the incomplete table
// from going live.
void FinishMapNames(PlaylistParse* p) {
  PlaylistTables* t = p->t;
  for (int i = 0; i < p->mapScratchCount; i++) {
    const size_t len = strlen(p->mapScratch[i]) + 1;
    if (t->poolNext + len > PLAYLIST_TEXT_POOL_SIZE) {
      Error(p);
      break;
    }
    memcpy(&t->pool[t->poolNext], p->mapScratch[i], len);
    t->mapNames[t->mapCount++] = t->poolNext;
    t->poolNext += static_cast<uint32_t>(len);
  }
}

// A file without a top menu gets one: its categories, else its playlists.
void FillTopCategory(PlaylistParse* p) {
  PlaylistCategory* top = &p->t->categories[0];
  if (top->itemCount) return;
  // Only categories that hold items are listed.
  for (int i = 1; i < PLAYLIST_MAX_CATEGORIES && top->itemCount < PLAYLIST_MAX_CATEGORY_ITEMS; i++) {
    if (p->t->categories[i].itemCount) top->items[top->itemCount++] = {1, static_cast<uint8_t>(i)};
  }
  // Runs only if the loop above added nothing, since its first item would be a category. Record 0
  // is not listed, just as "include" does not accept it.
  for (int n = 1; !top->items[0].isCategory && n < PLAYLIST_MAX_RECORDS && top->itemCount < PLAYLIST_MAX_CATEGORY_ITEMS; n++) {
    if (p->t->records[n].entryCount) top->items[top->itemCount++] = {0, static_cast<uint8_t>(n)};
  }
  if (!top->itemCount) Error(p);
  const char* title = Loc_LocalizeTextMessage("MENU_PUBLIC_PLAYLISTS", "playlist title", 0);
  // A title that has no translation shows its key instead.
  Copy(top->name, sizeof(top->name), title && title[0] ? title : "MENU_PUBLIC_PLAYLISTS");
}

const PlaylistTables& Live() { return s_playlist.live; }

bool ValidEntry(const PlaylistRecord* r, int e) { return e >= 0 && e < r->entryCount; }

// Whether entry i may follow entry c. An invalid c, such as -1, allows every entry. Otherwise c
// itself is out and, unless the playlist allows duplicates, so is any entry on the same map,
// whatever its gametype.
bool Candidate(const PlaylistTables& t, const PlaylistRecord* r, int i, int c) {
  if (!ValidEntry(r, c)) return true;
  if (i == c) return false;
  return (r->flags & PLAYLIST_FLAG_ALLOWDUPES) || t.entries[r->firstEntry + i].mapIndex != t.entries[r->firstEntry + c].mapIndex;
}

// The "playlist" setting holds a menu number, which counts only playlists with entries, so it has
// to be turned into a record index. Anything out of range gives 0.
int CurrentIndex(int controller) {
  const int index = Playlist_GetIndexFromNumber(controller, Dvar_GetIntByHash(Dvar_HashName("playlist")));
  return index >= 0 && index < PLAYLIST_MAX_RECORDS ? index : 0;
}

// Null until a file is loaded and for an index out of range; most getters build on this.
const PlaylistRecord* Record(int index) {
  return s_playlist.loaded && index >= 0 && index < PLAYLIST_MAX_RECORDS ? &Live().records[index] : nullptr;
}

// The entry is counted within the controller's current playlist, not within the whole entry table.
const PlaylistGametype* EntryGametype(int controller, int entry) {
  const int index = Playlist_GetCurrentIndex(controller);
  const PlaylistRecord* r = Record(index);
  if (!r || !ValidEntry(r, entry)) return nullptr;
  return &Live().gametypes[Live().entries[r->firstEntry + entry].gametypeIndex];
}

}  // namespace

// Returns the number of errors, 0 meaning that the new set is live. The parser state and the work
// set are static, so parses must not overlap.
int Playlist_ParseFile(const char* text) {
  static PlaylistParse p;
  memset(&p, 0, sizeof(p));
  PlaylistTables* t = &s_playlist.work;
  memset(t, 0, sizeof(*t));
  // A file without a "version" line keeps the version of the set it replaces.
  t->version = s_playlist.live.version;
  p.t = t;
  p.cursor = text ? text : "";
  p.gametype = p.playlist = p.category = -1;
  p.globalXpScale = 1;
  t->globalRules = BeginText(t);
  Com_BeginParseSession("playlists");
  Com_SetParseSpaceDelimited(1);
  while (!p.stop && p.cursor && *p.cursor) {
    const char* before = p.cursor;
    Line(&p);
    // A handler may have changed the mode, so it is set again before the rest of the line is
    // skipped.
    Com_SetParseSpaceDelimited(1);
    Com_SkipRestOfLine(&p.cursor);
    // Ends the loop when a pass has not moved the cursor, which would otherwise repeat forever.
    if (p.cursor == before) break;
  }
  Com_EndParseSession();
  // A parse ended early reports only the error that ended it.
  if (!p.stop) {
    // The last gametype has no block after it to close it. Map names follow when the rule texts
    // are final, and the top menu comes last because it depends on which playlists and categories
    // got content.
    CloseGametype(&p);
    FinishMapNames(&p);
    FillTopCategory(&p);
  }
  if (p.errors) {
    char message[96];
    snprintf(message, sizeof(message), "There were %i error(s) parsing the playlist.\n", p.errors);
    Sys_Print(message);
    return p.errors;
  }
  // The index of the last gametype plus one; with none it is -1 + 1 = 0.
  t->gametypeCount = static_cast<uint8_t>(p.gametype + 1);
  // Overwrites the live set in place: pointers handed out earlier now show the new file's
  // contents, and the progress of every rotation is lost.
  s_playlist.live = *t;
  s_playlist.loaded = true;
  return 0;
}

int Playlist_FindGametypeIndex(const char* id) {
  // The index is that of the first match, ignoring case; empty slots are passed over, so an empty
  // id finds nothing.
  if (!id) return -1;
  for (int i = 0; i < PLAYLIST_MAX_GAMETYPES; i++) {
    if (Live().gametypes[i].id[0] && strcasecmp(Live().gametypes[i].id, id) == 0) return i;
  }
  return -1;
}

int Playlist_FindMapIndex(const char* name) {
  for (int i = 0; name && i < Live().mapCount; i++) {
    if (strcasecmp(Playlist_GetMapName(i), name) == 0) return i;
  }
  // 255 means not found, also for a null name; it is not -1 as for gametypes.
  return 255;
}

const char* Playlist_GetMapName(int index) {
  return index >= 0 && index < Live().mapCount ? &Live().pool[Live().mapNames[index]] : nullptr;
}

// Turns each backslash followed by n into one line break and closes the gap by moving the rest of
// the buffer down a byte. The size must be that of the whole buffer, because its last byte is
// cleared after each move.
void Playlist_UnescapeNewlines(char* text, int size) {
  for (int i = 0; i + 1 < size && text[i]; i++) {
    if (text[i] != '\\' || text[i + 1] != 'n') continue;
    text[i] = '\n';
    memmove(&text[i + 1], &text[i + 2], static_cast<size_t>(size - i - 2));
    text[size - 1] = 0;
  }
}

bool Playlist_AreLoaded() { return s_playlist.loaded; }

const char* Playlist_GetRuleText(uint32_t offset) {
  return offset < PLAYLIST_TEXT_POOL_SIZE ? &Live().pool[offset] : "";
}

const PlaylistCategory* Playlist_GetCategory(int index) {
  return s_playlist.loaded && index >= 0 && index < PLAYLIST_MAX_CATEGORIES ? &Live().categories[index] : nullptr;
}

int Playlist_GetCurrentIndex(int controller) { return CurrentIndex(controller); }

// --- rotation ---

void Playlist_ResetRotation(int recordIndex) {
  if (recordIndex < 0 || recordIndex >= PLAYLIST_MAX_RECORDS) return;
  PlaylistRecord* r = &s_playlist.live.records[recordIndex];
  for (int i = 0; i < r->entryCount; i++) {
    PlaylistEntry* e = &s_playlist.live.entries[r->firstEntry + i];
    // An entry can be picked as often per round as its weight says.
    e->remaining = e->weight;
  }
}

// Sums the picks left among the entries that may follow the current one. It must use the same
// Candidate test as Playlist_PickWeightedEntry, or a value drawn from this total could miss.
int Playlist_GetTotalWeight(int recordIndex, int currentEntry) {
  if (recordIndex < 0 || recordIndex >= PLAYLIST_MAX_RECORDS) return 0;
  const PlaylistRecord* r = &Live().records[recordIndex];
  int total = 0;
  for (int i = 0; i < r->entryCount; i++) {
    if (Candidate(Live(), r, i, currentEntry)) total += Live().entries[r->firstEntry + i].remaining;
  }
  return total;
}

// Walks the candidates adding up their picks until the sum passes value. With 2, 3 and 1 left,
// value 4 gives sums of 2 and 5, so entry 1 is chosen. The value must be from 0 to the total less
// one; with a total of 0 the answer is entry 0.
int Playlist_PickWeightedEntry(int recordIndex, int value, int currentEntry) {
  if (recordIndex < 0 || recordIndex >= PLAYLIST_MAX_RECORDS) return 0;
  const PlaylistRecord* r = &Live().records[recordIndex];
  int running = 0;
  for (int i = 0; i < r->entryCount; i++) {
    if (!Candidate(Live(), r, i, currentEntry)) continue;
    running += Live().entries[r->firstEntry + i].remaining;
    if (value < running) return i;
  }
  const int total = Playlist_GetTotalWeight(recordIndex, currentEntry);
  if (total == 0) return 0;
  Com_Error(ERR_DROP, "Invalid selectedWeight of %i for playlist %i, total weight for this playlist is %i", value,
            recordIndex, total);
  return 0;
}

// Draws the next entry in proportion to the picks left; consume also uses one up. Even a call that
// does not consume may refill a finished rotation.
int Playlist_PickEntry(int controller, int currentEntry, bool consume) {
  const int index = Playlist_GetCurrentIndex(controller);
  const PlaylistRecord* r = Live().records + index;
  if (!r->entryCount) Com_Error(ERR_DROP, "Playlist %s has no entries\n", Playlist_GetRecordName(r));
  int total = Playlist_GetTotalWeight(index, currentEntry);
  // Nothing is left, or only entries that may not follow the current one. After a parse this holds
  // as well, so a playlist that does not loop needs Playlist_ResetRotation before its first
  // consuming pick.
  if (total == 0) {
    if (r->flags & PLAYLIST_FLAG_NOLOOPING) {
      if (!consume) return currentEntry;
      Com_Error(ERR_DROP, "\x1fPlaylist complete\n");
    }
    Playlist_ResetRotation(index);
    // Still 0 when no entry may follow the current one, as in a playlist with a single entry; the
    // pick is then entry 0.
    total = Playlist_GetTotalWeight(index, currentEntry);
  }
  // Scales 0 to 32767 to the range below total: a draw of 16384 with a total of 6 gives 3. The
  // product is formed in 64 bits so that it cannot overflow.
  const int value = static_cast<int>(static_cast<int64_t>(rand() & 0x7fff) * total / 32768);
  const int pick = Playlist_PickWeightedEntry(index, value, currentEntry);
  PlaylistEntry* e = Playlist_GetEntry(index, pick);
  if (consume && e && e->remaining > 0) e->remaining--;
  return pick;
}

// Gives the picks left afterwards; 0 stands both for a used-up entry and for an invalid one.
int Playlist_ConsumeEntry(int controller, int entry) {
  const int index = Playlist_GetCurrentIndex(controller);
  if (!ValidEntry(&Live().records[index], entry)) return 0;
  PlaylistEntry* e = Playlist_GetEntry(index, entry);
  if (e->remaining > 0) e->remaining--;
  return e->remaining;
}

// Rebuilds a rotation from the entries already played: all picks are handed out again, then one is
// taken for each listed entry, so repeating the call changes nothing. 255 and invalid entries are
// skipped, and a null list only resets.
void Playlist_RestoreRotation(int controller, const uint8_t* entries, int count) {
  const int index = Playlist_GetCurrentIndex(controller);
  Playlist_ResetRotation(index);
  for (int i = 0; entries && i < count; i++) {
    if (entries[i] < 255 && ValidEntry(&Live().records[index], entries[i])) {
      PlaylistEntry* e = Playlist_GetEntry(index, entries[i]);
      if (e->remaining > 0) e->remaining--;
    }
  }
}

namespace {
// Empty until set: Playlist_Apply then refuses a gametype with a recipe but runs one without.
PlaylistRulesHooks s_rulesHooks{};
}  // namespace

void Playlist_SetRulesHooks(const PlaylistRulesHooks& hooks) { s_rulesHooks = hooks; }

// Puts an entry of the controller's current playlist into effect: map name first, then gametype,
// rules and the values shown to the player.
void Playlist_Apply(int controller, int entry) {
  const int index = Playlist_GetCurrentIndex(controller);
  const PlaylistRecord* r = &Live().records[index];
  if (!ValidEntry(r, entry)) Com_Error(ERR_DROP, "Invalid playlist\n");
  const PlaylistEntry& e = Live().entries[r->firstEntry + entry];
  const PlaylistGametype& g = Live().gametypes[e.gametypeIndex];
  const char* map = Playlist_GetMapName(e.mapIndex);
  const char* old = Dvar_GetStringByHash(Dvar_HashName("ui_oldmapname"));
  // Must come before "ui_mapname" is overwritten. An old name that is already stored is kept.
  if (!old || !old[0]) Dvar_SetStringByHash(Dvar_HashName("ui_oldmapname"), "ui_oldmapname", Dvar_GetStringByHash(Dvar_HashName("ui_mapname")));
  Dvar_SetStringByHash(Dvar_HashName("ui_mapname"), "ui_mapname", map ? map : "");
  // With a recipe the hook receives the script and loads the rules; the gametype settings below
  // are written only without one.
  if (g.recipe < 255) {
    if (!s_rulesHooks.loadRecipe || !s_rulesHooks.loadRecipe(controller, g.script, g.recipe)) {
      Com_Error(ERR_DROP, "Invalid playlist\n");
    }
  } else {
    if (s_rulesHooks.setMatchRulesInUse) s_rulesHooks.setMatchRulesInUse(false);
    Dvar_SetStringByHash(Dvar_HashName("ui_gametype"), "ui_gametype", g.script);
    Dvar_SetBoolByHash(Dvar_HashName("g_hardcore"), "g_hardcore", g.hardcore != 0);
    Dvar_SetBoolByHash(Dvar_HashName("g_oldschool"), "g_oldschool", g.oldSchool != 0);
  }
  Cmd_ExecuteString(0, controller, "exec default_xboxlive.cfg");
  // Cleared before the rule texts, so that a rule can still switch it on; PartyTeams_Balance then
  // puts everyone on one team.
  Dvar_SetBoolByHash(Dvar_HashName("party_playersCoop"), "party_playersCoop", false);
  const char* global = Playlist_GetRuleText(Live().globalRules);
  if (global[0]) CmdBuf_ExecuteBuffer(0, controller, global);
  // The texts run from general to particular, global, playlist, gametype, so the last one has the
  // final word on a setting they share.
  CmdBuf_ExecuteBuffer(0, controller, Playlist_GetRuleText(r->rules));
  const char* own = Playlist_GetRuleText(g.rules);
  if (own[0]) CmdBuf_ExecuteBuffer(0, controller, own);
  // Written after the rules, so the gametype's own flag decides.
  Dvar_SetBoolByHash(Dvar_HashName("party_teambased"), "party_teambased", g.teamBased != 0);
  Dvar_SetStringByHash(Dvar_HashName("playlist_name"), "playlist_name", r->name);
  Dvar_SetStringByHash(Dvar_HashName("playlist_image"), "playlist_image", r->image);
}

// --- getters ---

int Playlist_GetCount() {
  if (!s_playlist.loaded) return 0;
  int count = 0;
  for (const PlaylistRecord& r : Live().records) count += r.entryCount > 0;
  return count;
}

// Finds the record with the given menu number, counting only records that have entries: if those
// are 1, 4 and 7, number 1 is index 4. A number past the end gives 0, the same as a real index 0.
int Playlist_GetIndexFromNumber(int, int number) {
  if (!s_playlist.loaded) return 0;
  int seen = 0;
  for (int i = 0; i < PLAYLIST_MAX_RECORDS; i++) {
    if (Live().records[i].entryCount && seen++ == number) return i;
  }
  return 0;
}

// The reverse count: index 4 in that example has one filled record before it, so its number is 1.
// It does not check that the record itself has entries.
int Playlist_GetNumberFromIndex(int, int index) {
  if (!s_playlist.loaded || index < 1) return 0;
  int number = 0;
  for (int i = 0; i < index && i < PLAYLIST_MAX_RECORDS; i++) number += Live().records[i].entryCount > 0;
  return number;
}

const PlaylistRecord* Playlist_GetRecord(int, int index) { return Record(index); }
const char* Playlist_GetRecordName(const PlaylistRecord* record) { return record ? record->name : ""; }

// Takes a menu number, unlike the getters below, which take a record index.
int Playlist_GetEntryCount(int controller, int number) {
  const PlaylistRecord* r = Record(Playlist_GetIndexFromNumber(controller, number));
  return r ? r->entryCount : 0;
}

// Checks the entry against the whole table, not against the record's own run, so callers use
// ValidEntry first. The pointer is writable and reaches the live rotation.
PlaylistEntry* Playlist_GetEntry(int recordIndex, int entry) {
  if (recordIndex < 0 || recordIndex >= PLAYLIST_MAX_RECORDS) return nullptr;
  const int at = s_playlist.live.records[recordIndex].firstEntry + entry;
  return entry >= 0 && at < PLAYLIST_MAX_ENTRIES ? &s_playlist.live.entries[at] : nullptr;
}

// Accepts any slot of the table, filled or not; Playlist_GetGameType stops at the number of
// gametypes parsed.
const PlaylistGametype* Playlist_GetGametype(int index) {
  return index >= 0 && index < PLAYLIST_MAX_GAMETYPES ? &Live().gametypes[index] : nullptr;
}

int Playlist_GetGameTypeCount() { return Live().gametypeCount; }

const PlaylistGametype* Playlist_GetGameType(int index) {
  return index >= 0 && index < Live().gametypeCount ? &Live().gametypes[index] : nullptr;
}

const char* Playlist_GetGameTypeShortName(int index) {
  const PlaylistGametype* g = Playlist_GetGameType(index);
  return g ? g->abbreviation : "";
}

uint8_t Playlist_GetGameTypeFlag(int index) {
  const PlaylistGametype* g = Playlist_GetGameType(index);
  return g ? g->teamBased : 0;
}

// Null for an entry that does not exist, as in the two functions after it, where the record's text
// getters give an empty string.
const char* Playlist_GetEntryScript(int controller, int entry) {
  const PlaylistGametype* g = EntryGametype(controller, entry);
  return g ? g->script : nullptr;
}
const char* Playlist_GetEntryAbbreviation(int controller, int entry) {
  const PlaylistGametype* g = EntryGametype(controller, entry);
  return g ? g->abbreviation : nullptr;
}
const char* Playlist_GetEntryDisplayName(int controller, int entry) {
  const PlaylistGametype* g = EntryGametype(controller, entry);
  return g ? g->displayName : nullptr;
}

const char* Playlist_GetDescription(int, int index) {
  const PlaylistRecord* r = Record(index);
  return r ? r->description : "";
}
const char* Playlist_GetImage(int, int index) {
  const PlaylistRecord* r = Record(index);
  return r ? r->image : "";
}
int Playlist_GetVersion() { return Live().version; }

// An unset or empty setting falls back to the default name.
const char* Playlist_GetAggregateFileName() {
  const char* name = Dvar_GetStringByHash(PLAYLIST_AGGR_FILENAME_HASH);
  return name && name[0] ? name : PLAYLIST_AGGR_DEFAULT;
}

// Here and in the next four, 0 also stands for a missing record or playlists not yet loaded.
int Playlist_GetMaxHumanPlayers(int, int index) { return Record(index) ? Record(index)->maxHumanPlayers : 0; }
int Playlist_GetMaxParty(int, int index) { return Record(index) ? Record(index)->maxParty : 0; }
int Playlist_GetMinParty(int, int index) { return Record(index) ? Record(index)->minParty : 0; }
int Playlist_GetNumRounds(int, int index) { return Record(index) ? Record(index)->numRounds : 0; }
int Playlist_GetNoGuests(int, int index) { return Record(index) ? Record(index)->noGuests : 0; }
bool Playlist_IsNoJip(int, int index) { return Record(index) && (Record(index)->flags & PLAYLIST_FLAG_NOJIP); }
bool Playlist_IsPartyTeams(int, int index) { return Record(index) && (Record(index)->flags & PLAYLIST_FLAG_PARTYTEAMS); }
bool Playlist_IsNoJoinOnPresence(int, int index) {
  return Record(index) && (Record(index)->flags & PLAYLIST_FLAG_NOJOINONPRESENCE);
}
bool Playlist_HasFlag4(const PlaylistRecord* playlist) {
  return s_playlist.loaded && playlist && (playlist->flags & PLAYLIST_FLAG_ALWAYSSEARCH);
}
bool Playlist_IsAlwaysSearch(int, int index) { return Playlist_HasFlag4(Record(index)); }

// Replaces the live set with bare records: entries, gametypes and rule texts stay zeroed, so a
// record's entries all read as zero. A null or empty list leaves the playlists unloaded.
void Playlist_SetRecordsForTest(const PlaylistRecord* records, int count) {
  memset(&s_playlist.live, 0, sizeof(s_playlist.live));
  s_playlist.loaded = records && count > 0;
  for (int i = 0; s_playlist.loaded && i < count && i < PLAYLIST_MAX_RECORDS; i++) s_playlist.live.records[i] = records[i];
}
