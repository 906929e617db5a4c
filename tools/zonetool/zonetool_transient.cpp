// zonetool transient <manifest> -o <folder> --list <list.asslist> [--compression ...] [--key ...]
//
// The manifest names the transient categories, the zone files of each and the models each file
// holds, one per line ("#" and "//" lines and blank lines are skipped):
//
//   category <name> [<slot size in bytes>]
//   file <zone name> <asset manifest, relative to this one>
//   model <model name>
//
// Every file becomes <folder>/<zone name>.ff; the list gives each category the largest memory
// any of its files takes (or the size given, when larger), as the engine's transient slots
// need it. The list is a raw file for the map's zone: "rawfile transient/<map>.asslist <list>".

#include "zonetool_transient.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "database/db_asslist.h"
#include "database/db_transient.h"

namespace {

// Reads a manifest into a tree of categories, files and model hashes, builds a zone from each file
// entry, then packs the tree into one binary list. The tree is the shared state: parsing fills all
// of it but the memory figures, which the zone builds add, and packing reads both. So packing has
// to come after the last build. Errors go to stderr and stop the run with exit code 1, while bad
// arguments end in the usage text.
struct TransientFileSource {
  std::string name;
  std::string manifest;
  std::vector<uint32_t> models;
  // Stays 0 until ZoneTool_WriteZone fills it in.
  uint64_t memory = 0;
};

struct TransientCategorySource {
  std::string name;
  uint64_t slotSize = 0;
  std::vector<TransientFileSource> files;
};

// Copies the value as it lies in memory, so the list takes the byte order of the machine running
// the tool.
void AppendU32(std::string* out, uint32_t v) { out->append(reinterpret_cast<const char*>(&v), 4); }

bool ReadTransientManifest(const std::string& path, std::vector<TransientCategorySource>* categories) {
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "zonetool: cannot read manifest '%s'\n", path.c_str());
    return false;
  }
  // The slash is kept: "maps/a.txt" gives "maps/", and a bare "a.txt" gives an empty folder, so
  // asset manifests then resolve against the working directory.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string line;
  for (int lineNum = 1; std::getline(in, line); lineNum++) {
    std::istringstream words(line);
    std::string kind, name, extra;
    if (!(words >> kind) || kind[0] == '#' || kind.rfind("//", 0) == 0) continue;
    auto fail = [&](const char* text) {
      fprintf(stderr, "%s:%d: %s\n", path.c_str(), lineNum, text);
      return false;
    };
    if (!(words >> name)) return fail("expected a name");
    if (kind == "category") {
      if (name.size() >= DB_TRANSIENT_CATEGORY_NAME_SIZE) return fail("the category name is too long");
      TransientCategorySource& category = categories->emplace_back();
      category.name = name;
      if (words >> extra) {
        char* end = nullptr;
        category.slotSize = strtoull(extra.c_str(), &end, 10);
        // A stop before the end of the word means stray text, as in "4096k". A number too big for
        // strtoull comes back as its maximum, which the range check refuses.
        if (!end || *end || category.slotSize > UINT32_MAX) return fail("expected a slot size in bytes");
      }
    } else if (kind == "file") {
      if (categories->empty()) return fail("a file before any category");
      if (name.size() >= DB_TRANSIENT_FILE_NAME_SIZE) return fail("the zone name is too long for a transient file");
      std::string manifest;
      if (!(words >> manifest)) return fail("expected \"file <zone name> <asset manifest>\"");
      TransientFileSource& file = categories->back().files.emplace_back();
      file.name = name;
      file.manifest = folder + manifest;
    } else if (kind == "model") {
      if (categories->empty() || categories->back().files.empty()) return fail("a model before any file");
      std::vector<uint32_t>& models = categories->back().files.back().models;
      // BuildAssetList stores the count in a single byte, so 255 is the most it can hold.
      if (models.size() == 255) return fail("more than 255 models in one file");
      models.push_back(DB_HashTransientName(name.c_str(), DB_TRANSIENT_NAME_SEED_MODEL));
    } else {
      return fail("expected \"category\", \"file\" or \"model\"");
    }
    // Also refuses a trailing remark: "model crate # note" fails, since comments are only
    // recognised at the start of a line.
    if (words >> extra) return fail("unexpected text after the line");
  }
  return true;
}

// Per category the layout is name, slot size, file count, the memory of all files in a row, then
// each file's name, model count and hashes. Names end in a zero byte. One category "a" with one
// file "b" of one model takes 5 + 10 + 4 + 7 = 26 bytes.
std::string BuildAssetList(const std::vector<TransientCategorySource>& categories) {
  std::string list(1, '\0');
  AppendU32(&list, static_cast<uint32_t>(categories.size()));
  for (const TransientCategorySource& category : categories) {
    uint64_t slot = category.slotSize;
    // A given size of 1000 with files of 600 and 1500 yields 1500; with no files the given size
    // stands.
    for (const TransientFileSource& file : category.files) slot = file.memory > slot ? file.memory : slot;
    list.append(category.name).push_back('\0');
    // The narrowing loses nothing: the given size was range-checked in parsing and each file's
    // memory right after its build.
    AppendU32(&list, static_cast<uint32_t>(slot));
    AppendU32(&list, static_cast<uint32_t>(category.files.size()));
    for (const TransientFileSource& file : category.files) AppendU32(&list, static_cast<uint32_t>(file.memory));
    for (const TransientFileSource& file : category.files) {
      list.append(file.name).push_back('\0');
      list.push_back(static_cast<char>(file.models.size()));
      for (uint32_t hash : file.models) AppendU32(&list, hash);
    }
  }
  return list;
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A stream that failed to open stays failed through the write, so this catches that case too.
  if (!out) {
    fprintf(stderr, "zonetool: cannot write '%s'\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int ZoneTool_Transient(int argc, char** argv) {
  std::string manifest, folder, listPath, keyPath;
  ZoneWriteCompression compression = ZONE_WRITE_ZLIB_STREAM;
  for (int i = 2; i < argc; i++) {
    const std::string arg = argv[i];
    // An option in last place has no value, matches no branch and ends in the usage text.
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      folder = argv[++i];
    } else if (arg == "--list" && hasValue) {
      listPath = argv[++i];
    } else if (arg == "--key" && hasValue) {
      keyPath = argv[++i];
    } else if (arg == "--compression" && hasValue) {
      if (!ZoneTool_ParseCompression(argv[++i], &compression)) return ZoneTool_Usage();
    } else if (manifest.empty() && arg[0] != '-') {
      manifest = arg;
    } else {
      return ZoneTool_Usage();
    }
  }
  if (manifest.empty() || folder.empty() || listPath.empty()) return ZoneTool_Usage();
  std::vector<TransientCategorySource> categories;
  if (!ReadTransientManifest(manifest, &categories)) return 1;
  // Checked before the first build, so a refused manifest leaves no zone files behind.
  if (categories.size() > DB_TRANSIENT_MAX_CATEGORIES) {
    fprintf(stderr, "zonetool: %s: more than %d categories\n", manifest.c_str(), DB_TRANSIENT_MAX_CATEGORIES);
    return 1;
  }
  std::string key;
  if (!keyPath.empty() && !ZoneTool_ReadFile(keyPath, &key)) {
    fprintf(stderr, "zonetool: cannot read key '%s'\n", keyPath.c_str());
    return 1;
  }
  for (TransientCategorySource& category : categories) {
    for (TransientFileSource& file : category.files) {
      std::vector<uint8_t> bytes;
      // The loops hold references, not copies, so that the memory figure lands in the tree
      // BuildAssetList reads.
      if (!ZoneTool_WriteZone(file.manifest, file.name, compression, key, &bytes, &file.memory)) return 1;
      if (file.memory > UINT32_MAX) {
        fprintf(stderr, "zonetool: '%s' is too large for a transient slot\n", file.name.c_str());
        return 1;
      }
      // The stream does not create directories, so the output folder has to exist already.
      if (!WriteBytes(folder + "/" + file.name + ".ff", bytes.data(), bytes.size())) return 1;
    }
  }
  const std::string list = BuildAssetList(categories);
  std::string why;
  // What the engine would refuse is not written.
  if (!DB_CheckTransientAssetList(reinterpret_cast<const uint8_t*>(list.data()), static_cast<uint32_t>(list.size()),
                                  &why)) {
    fprintf(stderr, "zonetool: %s: the asset list is malformed: %s\n", manifest.c_str(), why.c_str());
    return 1;
  }
  // Written last: a failure further up can leave finished zone files on disk, but leaves whatever
  // list was at this path untouched.
  return WriteBytes(listPath, list.data(), list.size()) ? 0 : 1;
}
