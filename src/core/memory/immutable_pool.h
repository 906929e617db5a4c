#pragma once
// Shared, reference-counted byte strings that never change once created: equal contents get
// one 16-bit index. Reading the bytes of a referenced entry needs no lock.

#include <cstdint>

constexpr int IMMUTABLE_POOL_UNIT_COUNT = 8192;
constexpr int IMMUTABLE_POOL_UNIT_SIZE = 32;
constexpr int IMMUTABLE_POOL_CLASS_COUNT = 16;
constexpr int IMMUTABLE_POOL_BUCKET_COUNT = 128;
constexpr int IMMUTABLE_POOL_HEADER_SIZE = 16;
constexpr int IMMUTABLE_POOL_MAX_OBJECT = 68 * IMMUTABLE_POOL_UNIT_SIZE - IMMUTABLE_POOL_HEADER_SIZE;

// 0 for an empty object; equal bytes give the same index with one more reference.
uint16_t ImmutablePool_Intern(const void* bytes, int length);
const void* ImmutablePool_GetData(uint16_t index);
void ImmutablePool_AddRef(uint16_t* index);
// The last release frees the entry and sets *index to 0.
void ImmutablePool_Release(uint16_t* index);
