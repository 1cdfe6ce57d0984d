#pragma once

// Shader keywords ("SHADOWS_OFF", "LIGHTMAP_ON"): names that select GPU
// program variants, each given a small index that is a bit of a 32-bit
// keyword mask. Fifteen built-in keywords always hold indices 0..14; at most
// 31 keywords are stored, and every later new name shares index 31 without
// being remembered.
//
// Threads: any; the registry takes the same lock as the property names.

#include <cstdint>
#include <string>

// The index of name (case-sensitive), registering it when it is new; the
// first call registers the built-in keywords first.
int GetShaderKeywordIndex(const std::string& name);
// Makes the registry and registers the built-in keywords in order.
void InitShaderKeywords();
// Frees the registry; a later lookup builds it again.
void CleanupShaderKeywords();

// The keywords that are on, one bit per index; rendering sets and clears bits
// (lightmaps, soft particles). Nothing on this device reads it back: it would
// choose among GPU program variants, which this device never runs.
extern std::uint32_t gShaderKeywordMask;
