#pragma once
// Bot player names drawn from "mp/namesTable.csv" in one shuffled order for the whole process,
// and the slow brain tick each AI brain runs once every 14 server steps. Server thread only.

struct BotBrain;
struct StringTable;

constexpr const char* BOT_NAMES_TABLE = "mp/namesTable.csv";
constexpr const char* BOT_FALLBACK_NAME = "BotPlayer";
// The shuffled order holds offsets of one byte: rows past the 256th bot row are never read.
constexpr int BOT_NAME_ORDER_SIZE = 256;
constexpr int BOT_NAME_SIZE = 32;  // longer cells are cut to 31 characters

// The next free bot name; the last one tried when every name is taken. The text stays valid
// until the next call.
const char* SV_BotGetName();
// The same from the given table (null: no table, the fallback name); the order is built from the
// first table a call sees.
const char* SV_BotGetNameFrom(const StringTable* table);
// Forgets the order, so that the next call shuffles again (tests, a new table).
void SV_BotForgetNames();
// A connected, playing client other than the brain's own entity has the name, letter case aside.
bool SV_BotNameInUse(const BotBrain* brain, const char* name);
// The slow tick: the zone flag, the fire random value, the sight of aerial targets, and a new
// name when a client took the bot's.
void SV_BotSlowTick(BotBrain* brain);
