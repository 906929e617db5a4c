#pragma once
// A map "mp_art" with a fog script of two fogs, two light sets and a sound table, for the map-art
// load and the art volumes; each test builds its collision map.

#include <zlib.h>

#include <deque>
#include <string>
#include <vector>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_sound_tables.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "database/db_rawfile.h"

namespace q7test {

class CgArtTest : public q7test::CgSoundTest {
 protected:
  virtual std::string SoundTable() const {
    return "reverb_names\nroom,room_preset,0.5,0.5,0\nyard,yard_preset,1,1,0\n"
           "zone_names\nmp_art,,,,,room\nzone_a,,,,,yard\n";
  }
  void SetUp() override {
    CgSoundTest::SetUp();
    CmInitOnce();
    Dvar_SetStringByHash(CG_DVAR_MAPNAME, "mapname", "mp_art");
    AddRawFile("maps/createart/mp_art_fog_hdr.gsc",
               "main()\n{\n"
               "\tent = maps\\mp\\_art::create_vision_set_fog( \"mp_art\" );\n\tent.startDist = 10;\n"
               "\tent = maps\\mp\\_art::create_vision_set_fog( \"mp_art_fog\" );\n\tent.startDist = 20;\n"
               "}\n");
    sndtest::AddStringTable("name,veil\nls_a,1\nmp_art,0\n", "maps/createart/mp_art_lightsets_hdr.csv");
    sndtest::AddStringTable(SoundTable(), "soundtables/mp_art.csv");
  }
  void TearDown() override {
    CG_ClearSoundTables();
    CgSoundTest::TearDown();
  }
  // A raw file as a zone carries it: its text deflated.
  void AddRawFile(const char* name, const std::string& text) {
    std::vector<uint8_t>& packed = blobs_.emplace_back(compressBound(text.size()));
    uLongf size = packed.size();
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    RawFile* file = &files_.emplace_back();
    *file = RawFile{names_.emplace_back(name).c_str(), static_cast<uint32_t>(size), static_cast<uint32_t>(text.size()),
                    reinterpret_cast<const char*>(packed.data())};
    XAssetHeader slot = file;
    DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
  }
  void Install(CmMapBuilder* map) {
    map->AddBox(-64, -64, -16, 64, 64, 0);
    CmInstall(map);
  }
  static const CgArtBindings& B() { return *CG_GetArtBindings(); }
  std::deque<std::vector<uint8_t>> blobs_;
  std::deque<RawFile> files_;
  std::deque<std::string> names_;
};

}  // namespace q7test
