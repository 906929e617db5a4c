#pragma once
// Canonical names: texts that the byte code, spawn keys and field tables name by a number
// from 42990 on.

#include <cstdint>

constexpr uint32_t SCR_FIRST_CANONICAL_ID = 42990;

// Not built yet: the canonical id of a text, made on first use.
uint32_t Scr_GetCanonicalId(const char* text);
