// zonetool: writes the engine's zone files from text manifests, and lists a zone file's assets
// as the engine itself loads them.
//
//   zonetool build <manifest> -o <file.ff> [--compression zlib|stored|zlib-blocks|lz4-blocks]
//                  [--key <private key .der>] [--name <zone name>]
//   zonetool list <file.ff> [--key <public key .der>]
//   zonetool pack <part list> -o <imagefileN.pak> --key <private key .der> [--compression ...]
//   zonetool transient <manifest> -o <folder> --list <list.asslist> [--compression ...] [--key ...]
//
// A manifest line "imagepack <N> <part list>" makes build write the image pack imagefile<N>.pak
// beside the zone, in the zone's compression and signed with its key, from the part files that
// the list names; the zone's streamed images name their parts by those names (zonetool_json.h)
// and the zone's part records say where in the pack each one lies.
//
// A manifest line "soundpack <N> <sound list>" makes build write the sound pack soundfile<N>.pak
// beside the zone: each list line "<name> <channels> <rate> <PCM file>" (16-bit little-endian
// samples, interleaved) is encoded as the engine's FLAC sounds are and appended; the zone's
// streamed sounds name their place in the pack with {"soundpack": "<name>"} (zonetool_json.h).
// Sound packs are read as they stand: they are not signed.
//
// A netconststrings source begins with the lines "category <short name or number>" and
// "kind <0, 1 or 2>"; every further non-empty line is one string.
//
// pack writes an image pack from a list of part files (one a line, relative to the list's
// folder; "#" and "//" lines skipped) and prints "<start> <end> <part file>" for each part: the
// range a zone's part record names.
//
// list verifies a signed file with the engine's built-in key unless another one is given.
//
// A manifest line is "<asset type> <asset name> <source file>" (the source relative to the
// manifest's folder); blank lines and lines beginning with "#" or "//" are skipped. Raw files,
// string tables and localized texts come from text, a collision map and a physics world map from
// a brush list when the source ends in ".map" (zonetool_colmap.h), a room list when a "gfx_map" source ends in ".rooms"
// (zonetool_gfxworld.h), a map's glass and its "glass_map" from a pane list when an "fx_map"
// source ends in ".glass" (zonetool_fxmap.h), a DDL definition from its text form when the
// source ends in ".ddl" (zonetool_ddl.h), a message schema from protocol-buffers text when a
// "proto" source ends in ".proto" (zonetool_proto.h); every other type with stored records from a JSON
// source laid out through its record table (zonetool_json.h). A line "rendererstate <label>
// <file.json>" gives the zone's renderer-state record, laid out the same way.

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/stream_pack.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_stream.h"
#include "database/db_rawfile.h"
#include "ui/lui/lui.h"
#include "database/db_stringtable.h"
#include "database/load/db_records.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "net/net_const_strings.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"
#include "script/scr_compile.h"
#include "script/scr_report.h"
#include "scriptasm_lib.h"
#include "zonetool_colmap.h"
#include "zonetool_gfxworld.h"
#include "zonetool_ddl.h"
#include "zonetool_flac.h"
#include "zonetool_fxmap.h"
#include "zonetool_json.h"
#include "zonetool_list.h"
#include "zonetool_proto.h"
#include "zonetool_shader.h"
#include "zonetool_collision.h"
#include "zonetool_skin.h"
#include "zonetool_subdiv.h"
#include "zonetool_transient.h"

namespace {

// An image pack the zone's build writes: its number, and its part files in the list's order.
struct ImagePackSource {
  uint16_t index;
  std::string list;
  std::vector<std::string> names;
  std::vector<std::string> bytes;
};

// Everything the records point to lives here until the file is written.
struct ZoneSources {
  std::deque<std::string> texts;
  std::deque<std::vector<uint8_t>> blobs;
  std::deque<RawFile> rawfiles;
  std::deque<TtfDef> fonts;
  std::deque<LuaFile> luaFiles;
  std::deque<StringTable> tables;
  std::deque<std::vector<StringTableCell>> cells;
  std::deque<std::vector<const char*>> localize;  // {text, name}
  std::deque<ScriptFileAsset> scripts;
  std::deque<NetConstStringList> netConstStrings;
  std::deque<std::vector<const void*>> netConstEntries;
  ZoneJsonBuilder json;
  std::vector<ZoneWriteAsset> assets;
  std::vector<ImagePackSource> packs;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> soundPacks;
  const uint8_t* rendererState = nullptr;  // the zone's renderer-state record, when a line gives one

  const char* Keep(const std::string& text) { return texts.emplace_back(text).c_str(); }
};

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

bool AddRawFile(ZoneSources* zone, const std::string& name, const std::string& text) {
  uLongf len = compressBound(static_cast<uLong>(text.size()));
  std::vector<uint8_t>& packed = zone->blobs.emplace_back(len);
  if (compress2(packed.data(), &len, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(len);
  RawFile& raw = zone->rawfiles.emplace_back();
  raw = {zone->Keep(name), static_cast<uint32_t>(len), static_cast<uint32_t>(text.size()),
         reinterpret_cast<const char*>(packed.data())};
  zone->assets.push_back({ASSET_TYPE_RAWFILE, &raw});
  return true;
}

// A font file's bytes as they stand, with one terminating zero after them.
void AddTtf(ZoneSources* zone, const std::string& name, const std::string& bytes) {
  std::vector<uint8_t>& file = zone->blobs.emplace_back(bytes.begin(), bytes.end());
  file.push_back(0);
  TtfDef& ttf = zone->fonts.emplace_back();
  // The record is written whole: the padding after the size must not depend on the memory it
  // was made in, or two builds of one zone differ and a server refuses the other's clients.
  memset(&ttf, 0, sizeof(ttf));
  ttf.name = zone->Keep(name);
  ttf.fileLen = static_cast<uint32_t>(bytes.size());
  ttf.file = file.data();
  zone->assets.push_back({ASSET_TYPE_TTF, &ttf});
}

// A UI script is carried as its source text, uncompressed (flag byte 0).
void AddLuaFile(ZoneSources* zone, const std::string& name, const std::string& text) {
  const std::string& kept = zone->texts.emplace_back(text);
  LuaFile& file = zone->luaFiles.emplace_back();
  // The record is written whole: its padding too must not depend on the memory it was made in.
  memset(&file, 0, sizeof(file));
  file.name = zone->Keep(name);
  file.len = static_cast<int32_t>(kept.size());
  file.buffer = kept.data();
  zone->assets.push_back({ASSET_TYPE_LUAFILE, &file});
}

// A table asset keeps its cells as written: "@" keys are translated where the table is used.
bool AddStringTable(ZoneSources* zone, const std::string& name, const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t columns = 0;
  Com_BeginParseSession(name.c_str());
  Com_SetParseCsvMode(1);
  const char* cursor = text.c_str();
  while (cursor && *cursor) {
    const char* first = Com_ParseToken(&cursor);
    if (!first[0] || first[0] == '#') {
      Com_SkipRestOfLine(&cursor);
      continue;
    }
    std::vector<std::string>& row = rows.emplace_back();
    row.emplace_back(first);
    while (cursor && *cursor && *cursor != '\n' && *cursor != '\r') row.emplace_back(Com_ParseTokenOnLine(&cursor));
    while (row.size() > 1 && row.back().empty()) row.pop_back();
    if (row.size() > columns) columns = row.size();
    Com_SkipRestOfLine(&cursor);
  }
  Com_EndParseSession();
  std::vector<StringTableCell>& cells = zone->cells.emplace_back(rows.size() * columns);
  for (size_t r = 0; r < rows.size(); r++) {
    for (size_t c = 0; c < columns; c++) {
      const char* cell = zone->Keep(c < rows[r].size() ? rows[r][c] : "");
      cells[r * columns + c] = {cell, StringTable_HashString(cell), 0};
    }
  }
  StringTable& table = zone->tables.emplace_back();
  table = {zone->Keep(name), static_cast<int32_t>(columns), static_cast<int32_t>(rows.size()),
           cells.empty() ? nullptr : cells.data()};
  zone->assets.push_back({ASSET_TYPE_STRINGTABLE, &table});
  return true;
}

bool AddLocalize(ZoneSources* zone, const std::string& name, std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<const char*>& entry = zone->localize.emplace_back();
  entry = {zone->Keep(text), zone->Keep(name)};
  zone->assets.push_back({ASSET_TYPE_LOCALIZE, entry.data()});
  return true;
}

// A compiled script file as scriptasm writes it, or a ".gsa" source that the same assembler
// compiles here (builtins by "#<id>"); its one file directive must name the asset. Its line
// map goes beside it as the raw file "<name>.lines": made here from a source, or taken from
// the file scriptasm wrote beside a compiled one.
bool AddScriptFile(ZoneSources* zone, const std::string& name, const std::string& folder, const std::string& source,
                   const std::string& data, std::string* error) {
  ScriptAsmFile file;
  std::vector<uint8_t>& compressed = zone->blobs.emplace_back();
  std::string lineMap;
  if (source.size() > 4 && source.compare(source.size() - 4, 4, ".gsa") == 0) {
    std::vector<ScriptAsmFile> files;
    if (!ScriptAsm_Assemble(data, ScriptAsm_DefaultBuiltins(), &files, error)) return false;
    if (files.size() != 1 || files[0].name != name) {
      *error = "the source must hold exactly one file, named '" + name + "'";
      return false;
    }
    file = std::move(files[0]);
    if (!ScriptAsm_Compress(file.header, &compressed)) {
      *error = "its header does not compress";
      return false;
    }
    lineMap = ScriptAsm_WriteLineMap(file, source);
  } else if (!ScriptAsm_ReadBinary(std::vector<uint8_t>(data.begin(), data.end()), &file, &compressed, error)) {
    return false;
  } else {
    ReadFile(folder + source + SCR_LINE_MAP_SUFFIX, &lineMap);
  }
  if (!lineMap.empty() && !AddRawFile(zone, name + SCR_LINE_MAP_SUFFIX, lineMap)) {
    *error = "its line map cannot be packed";
    return false;
  }
  std::vector<uint8_t>& code = zone->blobs.emplace_back(std::move(file.bytecode));
  // Field by field into the zeroed record: a whole-record copy would carry the stack's bytes
  // in its padding into the zone, which then differs from build to build.
  ScriptFileAsset& asset = zone->scripts.emplace_back();
  asset.name = zone->Keep(name);
  asset.compressedLen = static_cast<int32_t>(compressed.size());
  asset.len = static_cast<int32_t>(file.header.size());
  asset.bytecodeLen = static_cast<int32_t>(code.size());
  asset.buffer = compressed.data();
  asset.bytecode = code.data();
  zone->assets.push_back({ASSET_TYPE_SCRIPTFILE, &asset});
  return true;
}

bool ParseNetConstCategory(const std::string& word, uint32_t* category) {
  for (uint32_t c = 0; c < NCS_ASSET_CATEGORY_COUNT; c++) {
    if (word == NetConstStrings_GetCategory(c)->shortName) {
      *category = c;
      return true;
    }
  }
  char* end;
  const unsigned long number = strtoul(word.c_str(), &end, 10);
  if (word.empty() || *end || number >= NCS_CATEGORY_COUNT) return false;
  *category = static_cast<uint32_t>(number);
  return true;
}

bool AddNetConstStrings(ZoneSources* zone, const std::string& name, const std::string& text, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  bool haveCategory = false, haveKind = false;
  uint32_t category = 0, kind = 0;
  std::vector<const void*>& entries = zone->netConstEntries.emplace_back();
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!haveCategory || !haveKind) {
      std::istringstream words(line);
      std::string key, value, extra;
      words >> key >> value;
      if (key == "category" && !(words >> extra) && ParseNetConstCategory(value, &category)) {
        haveCategory = true;
      } else if (key == "kind" && !(words >> extra) && (value == "0" || value == "1" || value == "2")) {
        kind = static_cast<uint32_t>(value[0] - '0');
        haveKind = true;
      } else {
        *error = "expected \"category <short name or number>\" and \"kind <0, 1 or 2>\" before the strings, got \"" +
                 line + "\"";
        return false;
      }
      continue;
    }
    entries.push_back(zone->Keep(line));
  }
  if (!haveCategory || !haveKind) {
    *error = "no \"category\" or \"kind\" line";
    return false;
  }
  NetConstStringList& list = zone->netConstStrings.emplace_back();
  list = {zone->Keep(name), category, kind, static_cast<uint32_t>(entries.size()), entries.empty() ? nullptr : entries.data()};
  zone->assets.push_back({ASSET_TYPE_NETCONSTSTRINGS, &list});
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The part files a pack list names (one a line, relative to the list; "#" and "//" lines
// skipped), in order.
bool ReadPartList(const std::string& list, const std::string& text, std::vector<std::string>* names,
                  std::vector<std::string>* bytes) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0) continue;
    std::string part;
    if (!ReadFile(FolderOf(list) + line, &part)) {
      fprintf(stderr, "zonetool: %s: cannot read part '%s'\n", list.c_str(), line.c_str());
      return false;
    }
    names->push_back(line);
    bytes->push_back(std::move(part));
  }
  return true;
}

bool AddImagePack(ZoneSources* zone, const std::string& number, const std::string& list, const std::string& text,
                  std::string* error) {
  char* end;
  const unsigned long index = strtoul(number.c_str(), &end, 10);
  // Pack slot 0 is never a file and 95 marks a part without data.
  if (number.empty() || *end || index < 1 || index >= DB_IMAGE_PACK_SLOTS || index == ZONE_STREAM_FILE_NONE) {
    *error = "an image pack number is 1 to " + std::to_string(DB_IMAGE_PACK_SLOTS - 1) + " but " +
             std::to_string(ZONE_STREAM_FILE_NONE) + ", not '" + number + "'";
    return false;
  }
  for (const ImagePackSource& pack : zone->packs) {
    if (pack.index == index) {
      *error = "image pack " + number + " is named twice";
      return false;
    }
  }
  ImagePackSource& pack = zone->packs.emplace_back();
  pack.index = static_cast<uint16_t>(index);
  pack.list = list;
  if (!ReadPartList(list, text, &pack.names, &pack.bytes)) {
    *error = "its parts cannot be read";
    return false;
  }
  if (pack.names.empty()) {
    *error = "image pack " + number + " has no parts";
    return false;
  }
  return true;
}

bool AddSoundPack(ZoneSources* zone, const std::string& number, const std::string& list, const std::string& text,
                  std::string* error) {
  char* end;
  const unsigned long index = strtoul(number.c_str(), &end, 10);
  // The engine's pack tables hold this many entries, and 0 is a loose file.
  if (number.empty() || *end || index < 1 || index >= STREAM_PACK_TABLE_SIZE) {
    *error = "a sound pack number is 1 to " + std::to_string(STREAM_PACK_TABLE_SIZE - 1) + ", not '" + number + "'";
    return false;
  }
  for (const auto& pack : zone->soundPacks) {
    if (pack.first == index) {
      *error = "sound pack " + number + " is named twice";
      return false;
    }
  }
  std::vector<uint8_t> bytes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, file, extra;
    uint32_t channels = 0, rate = 0;
    if (!(words >> name) || name[0] == '#' || name.rfind("//", 0) == 0) continue;
    if (!(words >> channels >> rate >> file) || (words >> extra)) {
      *error = "expected \"<name> <channels> <rate> <PCM file>\", not '" + line + "'";
      return false;
    }
    if (zone->json.soundLocations.count(name)) {
      *error = "sound '" + name + "' is named twice";
      return false;
    }
    std::string pcm;
    if (!ReadFile(FolderOf(list) + file, &pcm)) {
      *error = "cannot read '" + file + "'";
      return false;
    }
    if (pcm.empty() || pcm.size() % (2 * size_t{channels ? channels : 1})) {
      *error = "'" + file + "' is not whole frames of 16-bit samples";
      return false;
    }
    std::vector<int16_t> samples(pcm.size() / 2);
    memcpy(samples.data(), pcm.data(), pcm.size());
    ZtFlacOptions options;
    options.channels = channels;
    options.rate = rate;
    std::vector<uint8_t> flac;
    std::string why;
    if (!ZT_EncodeFlac(samples, options, &flac, &why)) {
      *error = "sound '" + name + "': " + why;
      return false;
    }
    std::array<uint8_t, 24> location{};
    const uint16_t pack = static_cast<uint16_t>(index);
    const uint64_t offset = bytes.size(), size = flac.size();
    memcpy(location.data() + 2, &pack, sizeof(pack));
    memcpy(location.data() + 8, &offset, sizeof(offset));
    memcpy(location.data() + 16, &size, sizeof(size));
    zone->json.soundLocations[name] = location;
    bytes.insert(bytes.end(), flac.begin(), flac.end());
  }
  if (bytes.empty()) {
    *error = "sound pack " + number + " has no sounds";
    return false;
  }
  zone->soundPacks.emplace_back(static_cast<uint16_t>(index), std::move(bytes));
  return true;
}

bool ReadManifest(const std::string& path, ZoneSources* zone) {
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "zonetool: cannot read manifest '%s'\n", path.c_str());
    return false;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string line;
  for (int lineNum = 1; std::getline(in, line); lineNum++) {
    std::istringstream words(line);
    std::string type, name, source, extra;
    if (!(words >> type) || type[0] == '#' || type.rfind("//", 0) == 0) continue;
    if (!(words >> name >> source) || (words >> extra)) {
      fprintf(stderr, "%s:%d: expected \"<type> <name> <source file>\"\n", path.c_str(), lineNum);
      return false;
    }
    std::string text;
    // Files the system installs (fonts) are named by their absolute path.
    const std::string sourcePath = source[0] == '/' ? source : folder + source;
    if (!ReadFile(sourcePath, &text)) {
      fprintf(stderr, "%s:%d: cannot read '%s'\n", path.c_str(), lineNum, sourcePath.c_str());
      return false;
    }
    bool ok = false;
    std::string error;
    if (type == "soundpack") {
      if (!AddSoundPack(zone, name, folder + source, text, &error)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, source.c_str(), error.c_str());
        return false;
      }
      continue;
    }
    if (type == "imagepack") {
      if (!AddImagePack(zone, name, folder + source, text, &error)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, source.c_str(), error.c_str());
        return false;
      }
      continue;
    }
    // The zone's shared renderer state: the depth-stencil, blend and constant-buffer
    // descriptors its materials' state entries and passes name by index.
    if (type == "rendererstate") {
      if (zone->rendererState) {
        fprintf(stderr, "%s:%d: a zone has one renderer state\n", path.c_str(), lineNum);
        return false;
      }
      zone->rendererState =
          ZoneJson_BuildRecord(&zone->json, g_zoneRendererStateRefRecord.fields[0].record, text);
      if (!zone->rendererState) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      continue;
    }
    // Network constant strings take their text form, not JSON.
    if (type == "netconststrings") {
      if (!AddNetConstStrings(zone, name, text, &error)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, source.c_str(), error.c_str());
        return false;
      }
      continue;
    }
    uint32_t jsonType = 0;
    if (type == "rawfile") {
      ok = AddRawFile(zone, name, text);
    } else if (type == "ttf") {
      AddTtf(zone, name, text);
      ok = true;
    } else if (type == "luafile") {
      AddLuaFile(zone, name, text);
      ok = true;
    } else if (type == "stringtable") {
      ok = AddStringTable(zone, name, text);
    } else if (type == "localize") {
      ok = AddLocalize(zone, name, text);
    } else if (type == "scriptfile") {
      ok = AddScriptFile(zone, name, folder, source, text, &error);
      if (!ok) fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), error.c_str());
    } else if (type == "col_map_mp" && source.size() > 4 && source.compare(source.size() - 4, 4, ".map") == 0) {
      if (!ZoneColMap_AddBrushMap(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "phys_worldmap" && source.size() > 4 && source.compare(source.size() - 4, 4, ".map") == 0) {
      if (!ZoneColMap_AddPhysicsMap(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "phys_collmap" && source.size() > 4 && source.compare(source.size() - 4, 4, ".map") == 0) {
      if (!ZoneColMap_AddPhysicsCollmap(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "gfx_map" && source.size() > 6 && source.compare(source.size() - 6, 6, ".rooms") == 0) {
      if (!ZoneGfxWorld_AddRoomMap(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "fx_map" && source.size() > 6 && source.compare(source.size() - 6, 6, ".glass") == 0) {
      if (!ZoneFxMap_AddPaneList(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "ddl" && source.size() > 4 && source.compare(source.size() - 4, 4, ".ddl") == 0) {
      if (!ZoneDdl_AddDefinition(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "proto" && source.size() > 6 && source.compare(source.size() - 6, 6, ".proto") == 0) {
      if (!ZoneProto_AddSchema(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "collision") {
      if (!ZoneCollision_AddModelParts(&zone->json, name, text)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "xmodelsurfs" && ZoneSkin_IsSkinnedSource(source)) {
      if (!ZoneSkin_AddSkinnedSurfs(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (type == "xmodelsurfs" && ZoneSubdiv_IsSubdivSource(source)) {
      if (!ZoneSubdiv_AddSubdivSurfs(&zone->json, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else if (ZoneShader_IsGlslSource(source) && ZoneJson_FindType(type, &jsonType)) {
      if (!ZoneShader_AddGlsl(&zone->json, jsonType, name, folder + source, &zone->assets, &error)) {
        fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), lineNum, (folder + source).c_str(), error.c_str());
        return false;
      }
      ok = true;
    } else if (ZoneJson_FindType(type, &jsonType) && DB_HasXAssetLoader(jsonType)) {
      if (!ZoneJson_AddAsset(&zone->json, jsonType, name, text, &zone->assets)) {
        fprintf(stderr, "%s:%d: '%s': %s\n", path.c_str(), lineNum, name.c_str(), zone->json.error.c_str());
        return false;
      }
      ok = true;
    } else {
      fprintf(stderr,
              "%s:%d: asset type '%s' cannot be built (rawfile, ttf, luafile, stringtable, localize, netconststrings, scriptfile, or a "
              "JSON source of a type with stored records)\n",
              path.c_str(), lineNum, type.c_str());
      return false;
    }
    if (!ok) {
      fprintf(stderr, "%s:%d: cannot build '%s'\n", path.c_str(), lineNum, name.c_str());
      return false;
    }
  }
  return ZoneJson_Link(&zone->json);
}

// The zone's payload with the script strings its JSON sources named; images receives the image
// headers in the order the loader registers them.
bool WritePayload(ZoneSources* zone, std::vector<uint8_t>* payload, std::string* error,
                  std::vector<const void*>* images = nullptr) {
  const std::vector<const char*>& strings = zone->json.scriptStrings;
  const int stringCount = strings.size() > 1 ? static_cast<int>(strings.size()) : 0;
  return DB_WriteZonePayload(zone->assets.data(), static_cast<int>(zone->assets.size()), payload, error, strings.data(),
                             stringCount, zone->rendererState, images);
}

// The cumulative decoded size in a stream part descriptor's word (the mip count is above it).
constexpr uint32_t kPartSizeMask = 0x3FFFFFF;

// Where a part file lies once packed.
struct PackedPart {
  uint16_t pack;
  uint64_t start;
  uint64_t end;
  uint64_t size;  // decoded
};

// Every image pack of the zone, as files, and where each of their parts lies.
bool WriteImagePacks(const ZoneSources& zone, ZoneWriteCompression compression, const std::string& key,
                     std::vector<std::pair<uint16_t, std::vector<uint8_t>>>* files,
                     std::map<std::string, PackedPart>* parts, std::string* error) {
  if (!zone.packs.empty() && key.empty()) {
    *error = "image packs are signed: give --key";
    return false;
  }
  for (const ImagePackSource& pack : zone.packs) {
    std::vector<ImagePackWritePart> in;
    for (const std::string& bytes : pack.bytes) in.push_back({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    std::vector<ImagePackWriteRange> ranges;
    std::vector<uint8_t>& file = files->emplace_back(pack.index, std::vector<uint8_t>()).second;
    if (!DB_WriteImagePack(in.data(), static_cast<int>(in.size()), compression, reinterpret_cast<const uint8_t*>(key.data()),
                           key.size(), &file, &ranges, error)) {
      *error = pack.list + ": " + *error;
      return false;
    }
    for (size_t i = 0; i < pack.names.size(); i++) {
      if (!parts->emplace(pack.names[i], PackedPart{pack.index, ranges[i].start, ranges[i].end, pack.bytes[i].size()}).second) {
        *error = "part '" + pack.names[i] + "' is in two image packs";
        return false;
      }
    }
  }
  return true;
}

// The part records of the streamed images, four per image in the order they register: a part
// named in "parts" where its pack holds it, any other one without data. A part's own decoded
// size (its cumulative size at 64 + 8 x level, less the level below's when that one has data)
// must be its file's.
bool BuildPartRecords(const ZoneSources& zone, const std::vector<const void*>& images,
                      const std::map<std::string, PackedPart>& parts, std::vector<StreamFileRecord>* records,
                      std::string* error) {
  for (const void* header : images) {
    const GfxImage* image = static_cast<const GfxImage*>(header);
    if (!image->streamingKind) continue;
    XAsset asset = {ASSET_TYPE_IMAGE, const_cast<void*>(header)};
    const std::string name = DB_GetXAssetName(&asset);
    auto named = zone.json.imageParts.find(header);
    uint32_t below = 0;
    for (size_t level = 0; level < ZONE_JSON_IMAGE_PARTS; level++) {
      StreamFileRecord record = {0, ZONE_STREAM_FILE_NONE, 0, 0, 0};
      const uint32_t cumulative = image->streamParts[level].sizeAndMips & kPartSizeMask;
      if (named != zone.json.imageParts.end() && level < named->second.size() && named->second[level]) {
        const std::string& file = *named->second[level];
        auto packed = parts.find(file);
        if (packed == parts.end()) {
          *error = "image '" + name + "': part '" + file + "' is in none of the zone's image packs";
          return false;
        }
        if (cumulative < below || cumulative - below != packed->second.size) {
          *error = "image '" + name + "': part " + std::to_string(level) + " is " + std::to_string(packed->second.size) +
                   " bytes ('" + file + "') but its size at " + std::to_string(64 + 8 * level) + " leaves it " +
                   std::to_string(static_cast<int64_t>(cumulative) - below);
          return false;
        }
        record = {0, packed->second.pack, 0, packed->second.start, packed->second.end};
        below = cumulative;
      } else {
        below = 0;
      }
      records->push_back(record);
    }
  }
  if (records->size() > ZONE_MAX_STREAM_FILE_RECORDS) {
    *error = "the streamed images have " + std::to_string(records->size()) + " part records; a zone holds at most " +
             std::to_string(ZONE_MAX_STREAM_FILE_RECORDS);
    return false;
  }
  return true;
}

bool ParseCompression(const std::string& text, ZoneWriteCompression* mode) {
  static const struct {
    const char* name;
    ZoneWriteCompression mode;
  } kModes[] = {{"zlib", ZONE_WRITE_ZLIB_STREAM},
                {"stored", ZONE_WRITE_STORED},
                {"zlib-blocks", ZONE_WRITE_ZLIB_BLOCKS},
                {"lz4-blocks", ZONE_WRITE_LZ4_BLOCKS}};
  for (const auto& m : kModes) {
    if (text == m.name) {
      *mode = m.mode;
      return true;
    }
  }
  return false;
}

std::string ZoneNameOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = base.rfind(".ff");
  return dot != std::string::npos && dot + 3 == base.size() ? base.substr(0, dot) : base;
}

}  // namespace

int ZoneTool_Usage() {
  fprintf(stderr,
          "usage: zonetool build <manifest> -o <file.ff> [--compression zlib|stored|zlib-blocks|lz4-blocks]\n"
          "                      [--key <private key .der>] [--name <zone name>]\n"
          "       zonetool list <file.ff> [--key <public key .der>]\n"
          "       zonetool pack <part list> -o <file.pak> --key <private key .der> [--compression ...]\n"
          "       zonetool transient <manifest> -o <folder> --list <list.asslist>\n"
          "                      [--compression ...] [--key <private key .der>]\n");
  return 2;
}

bool ZoneTool_ReadFile(const std::string& path, std::string* out) { return ReadFile(path, out); }

bool ZoneTool_ParseCompression(const std::string& text, ZoneWriteCompression* mode) {
  return ParseCompression(text, mode);
}

bool ZoneTool_WriteZone(const std::string& manifest, const std::string& zoneName, ZoneWriteCompression compression,
                        const std::string& key, std::vector<uint8_t>* file, uint64_t* memory) {
  ZoneSources zone;
  if (!ReadManifest(manifest, &zone)) return false;
  if (!zone.packs.empty() || !zone.soundPacks.empty()) {
    fprintf(stderr, "zonetool: %s: a transient zone writes no image or sound packs\n", manifest.c_str());
    return false;
  }
  std::vector<uint8_t> payload;
  std::string error;
  if (!WritePayload(&zone, &payload, &error)) {
    fprintf(stderr, "zonetool: %s: %s\n", manifest.c_str(), error.c_str());
    return false;
  }
  // What the zone's blocks take once loaded: each block in whole 4 KiB steps.
  *memory = 0;
  for (int i = 0; i < 7; i++) {
    uint64_t size;
    memcpy(&size, payload.data() + 16 + 8 * i, 8);
    *memory += (size + 4095) / 4096 * 4096;
  }
  ZoneWriteOptions options = {compression, zoneName.c_str(),
                              key.empty() ? nullptr : reinterpret_cast<const uint8_t*>(key.data()), key.size()};
  if (!DB_WrapZonePayload(payload, &options, file, &error)) {
    fprintf(stderr, "zonetool: %s: %s\n", manifest.c_str(), error.c_str());
    return false;
  }
  return true;
}

namespace {

int Usage() { return ZoneTool_Usage(); }

bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    fprintf(stderr, "zonetool: cannot write '%s'\n", path.c_str());
    return false;
  }
  return true;
}

int Build(int argc, char** argv) {
  std::string manifest, output, keyPath, name;
  ZoneWriteCompression compression = ZONE_WRITE_ZLIB_STREAM;
  for (int i = 2; i < argc; i++) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      output = argv[++i];
    } else if (arg == "--key" && hasValue) {
      keyPath = argv[++i];
    } else if (arg == "--name" && hasValue) {
      name = argv[++i];
    } else if (arg == "--compression" && hasValue) {
      if (!ParseCompression(argv[++i], &compression)) return Usage();
    } else if (manifest.empty() && arg[0] != '-') {
      manifest = arg;
    } else {
      return Usage();
    }
  }
  if (manifest.empty() || output.empty()) return Usage();
  if (name.empty()) name = ZoneNameOf(output);

  ZoneSources zone;
  if (!ReadManifest(manifest, &zone)) return 1;
  std::string key;
  if (!keyPath.empty() && !ReadFile(keyPath, &key)) {
    fprintf(stderr, "zonetool: cannot read key '%s'\n", keyPath.c_str());
    return 1;
  }
  ZoneWriteOptions options = {compression, name.c_str(),
                              keyPath.empty() ? nullptr : reinterpret_cast<const uint8_t*>(key.data()), key.size()};
  std::vector<uint8_t> payload, file;
  std::vector<const void*> images;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> packs;
  std::map<std::string, PackedPart> parts;
  std::vector<StreamFileRecord> records;
  std::string error;
  if (!WriteImagePacks(zone, compression, key, &packs, &parts, &error) || !WritePayload(&zone, &payload, &error, &images) ||
      !BuildPartRecords(zone, images, parts, &records, &error)) {
    fprintf(stderr, "zonetool: %s: %s\n", manifest.c_str(), error.c_str());
    return 1;
  }
  options.streamRecords = records.data();
  options.streamRecordCount = static_cast<uint32_t>(records.size());
  if (!DB_WrapZonePayload(payload, &options, &file, &error)) {
    fprintf(stderr, "zonetool: %s: %s\n", manifest.c_str(), error.c_str());
    return 1;
  }
  if (!WriteOutput(output, file)) return 1;
  for (const auto& [index, bytes] : packs) {
    if (!WriteOutput(FolderOf(output) + "imagefile" + std::to_string(index) + ".pak", bytes)) return 1;
  }
  for (const auto& [index, bytes] : zone.soundPacks) {
    if (!WriteOutput(FolderOf(output) + "soundfile" + std::to_string(index) + ".pak", bytes)) return 1;
  }
  return 0;
}

int Pack(int argc, char** argv) {
  std::string list, output, keyPath;
  ZoneWriteCompression compression = ZONE_WRITE_ZLIB_STREAM;
  for (int i = 2; i < argc; i++) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      output = argv[++i];
    } else if (arg == "--key" && hasValue) {
      keyPath = argv[++i];
    } else if (arg == "--compression" && hasValue) {
      if (!ParseCompression(argv[++i], &compression)) return Usage();
    } else if (list.empty() && arg[0] != '-') {
      list = arg;
    } else {
      return Usage();
    }
  }
  if (list.empty() || output.empty() || keyPath.empty()) return Usage();
  std::string text, key;
  if (!ReadFile(list, &text)) {
    fprintf(stderr, "zonetool: cannot read '%s'\n", list.c_str());
    return 1;
  }
  if (!ReadFile(keyPath, &key)) {
    fprintf(stderr, "zonetool: cannot read key '%s'\n", keyPath.c_str());
    return 1;
  }
  std::vector<std::string> names, bytes;
  if (!ReadPartList(list, text, &names, &bytes)) return 1;
  std::vector<ImagePackWritePart> parts;
  for (const std::string& part : bytes) parts.push_back({reinterpret_cast<const uint8_t*>(part.data()), part.size()});
  std::vector<uint8_t> file;
  std::vector<ImagePackWriteRange> ranges;
  std::string error;
  if (!DB_WriteImagePack(parts.data(), static_cast<int>(parts.size()), compression,
                         reinterpret_cast<const uint8_t*>(key.data()), key.size(), &file, &ranges, &error)) {
    fprintf(stderr, "zonetool: %s: %s\n", list.c_str(), error.c_str());
    return 1;
  }
  if (!WriteOutput(output, file)) return 1;
  for (size_t i = 0; i < ranges.size(); i++) {
    printf("%llu %llu %s\n", static_cast<unsigned long long>(ranges[i].start),
           static_cast<unsigned long long>(ranges[i].end), names[i].c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  Sys_InitMainThread();
  Com_InitParse();
  const std::string command = argv[1];
  ComErrorJumpPoint point;
  try {
    if (command == "build") return Build(argc, argv);
    if (command == "transient") return ZoneTool_Transient(argc, argv);
    if (command == "pack") return Pack(argc, argv);
    if (command == "list" && (argc == 3 || (argc == 5 && std::string(argv[3]) == "--key"))) {
      std::string file, key;
      if (!ReadFile(argv[2], &file)) {
        fprintf(stderr, "zonetool: cannot read '%s'\n", argv[2]);
        return 1;
      }
      if (argc == 5) {
        if (!ReadFile(argv[4], &key)) {
          fprintf(stderr, "zonetool: cannot read key '%s'\n", argv[4]);
          return 1;
        }
        DB_SetZonePublicKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
      }
      return ZoneTool_List(argv[2], ZoneNameOf(argv[2]).c_str(), reinterpret_cast<const uint8_t*>(file.data()),
                           file.size());
    }
  } catch (const ComErrorJump&) {
    fprintf(stderr, "zonetool: %s\n", Com_GetErrorText());
    return 1;
  }
  return Usage();
}
