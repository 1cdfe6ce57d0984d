#pragma once

// A shader property name ("_MainTex", "_Color") interned as a small integer,
// so that materials, shaders and the device compare names as integers.
// Interning happens on first use of a name; static initialisers may intern.
// Main thread (and static initialisation).

#include <compare>

struct FastPropertyName
{
    int index = -1; // -1: no name

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Interns name (the same name always gets the same index).
    void Init(const char* name);
    // The interned text; "" for no name.
    const char* GetName() const;
    bool IsValid() const { return index >= 0; }

    auto operator<=>(const FastPropertyName&) const = default;
};
