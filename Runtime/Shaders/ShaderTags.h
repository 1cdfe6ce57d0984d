#pragma once

// Shader tag strings ("Queue", "Transparent", "LightMode") turned into small
// integer ids, compared without regard to ASCII case. Tag names and values
// share the one registry, so a subshader's or pass's tags map an id to an id.
// Ids count 0, 1, 2 ... in order of first registration; a string keeps the
// letter case of its first registration. Main thread.

#include <map>
#include <string>

typedef std::map<int, int> ShaderTagMap;

// The id of tag, registering it with the next id when it is new.
int ShaderTagNameToID(const std::string& tag);
// The string of id as first registered; "<unknown tag>" for an id no string has.
std::string ShaderTagIDToName(int id);
// Forgets every tag; ids start again at 0. Part of the language's clean-up.
void CleanupShaderTags();
