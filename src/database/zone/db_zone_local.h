#pragma once
// What the zone reader's own files share: the decoder of the compression mode over one input
// and output cursor, and the signed stream that feeds it verified chunks.

#include <zlib.h>

#include "database/zone/db_zone.h"

// Decoder results.
constexpr int DB_DECODE_OK = 0;
constexpr int DB_DECODE_FAILED = -1;

// Decodes from the stream's input into its output by the process's compression mode; returns
// with the output full or the input used up.
int DB_DecodeByMode(z_stream* stream);
// Sets up and ends the mode's decoder on a stream (inflate for mode 1, the block state for 4).
void DB_BeginModeDecoder(z_stream* stream);
void DB_EndModeDecoder(z_stream* stream);

// The signed payload: verifies chunks as they arrive and decodes the data chunks.
void DB_BeginSignedStream(const char* zoneName);
void DB_EndSignedStream();
int DB_ReadSignedStream(z_stream* outer);
void DB_CopySignedStreamSignature(uint8_t* destination);
