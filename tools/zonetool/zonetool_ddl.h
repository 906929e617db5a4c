#pragma once
// DDL definitions from their text form. The source is read line by line; "#" and "//" lines and
// blank lines are skipped:
//
//   version <1..65535>          the definition's version (required)
//   checksum <u32>              the checksum the "ddlchecksum" header section carries
//   header <section>...         header sections: checksum, codeversion, userflags:<bytes>,
//                               nopadding, reserve:<bytes>, ddlchecksum
//   enum <name>                 an enum; its value names follow one a line up to "end"
//   struct <name>               a struct; its members follow one a line up to "end"
//   end
//
// The first struct is the root. A member line is "<type> <name>", the name optionally followed
// by "[<count>]" (a plain array) or "[<enum>]" (an array indexed by the enum's names). Types:
// byte, short, int, int:<bits>, uint, uint:<bits> (1 to 32 bits, 32 when not given), uint64,
// float, fixed:<bits>:<fraction bits>, string:<bytes>, pad:<bits>, the name of an enum (the
// fewest bits that hold its last value) or of a struct (defined anywhere in the file). Members
// lie one after the other from bit 0 of their struct.

#include <string>
#include <vector>

#include "zonetool_json.h"

// Builds the "ddl" asset of that name from the text; false with builder->error set (naming the
// line) on a malformed source.
bool ZoneDdl_AddDefinition(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                           std::vector<ZoneWriteAsset>* assets);
