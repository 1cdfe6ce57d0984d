#pragma once

// A shared library opened when the first of its functions is needed rather
// than when the process starts. Mapping and relocating even a small library
// costs a start most of a millisecond, and some serve only what a first
// frame never does (a web image, a compressed web stream). The engine calls
// the library's functions by their own names; functions of those names
// forward through Find (CodecLibraries.cpp). A library that cannot be opened
// is named once in the log, with what goes without it. Any thread.

#include <atomic>
#include <mutex>

class LazyLibrary
{
public:
    // fileName is the library's versioned name; withoutIt completes "cannot
    // load <file> (<reason>): " in the log. Both must outlive the object.
    LazyLibrary(const char* fileName, const char* withoutIt);

    // Opens the library the first time it is asked; whether it is open.
    bool Load();
    // Whether it is open; never opens it.
    bool IsLoaded() const { return m_Handle.load(std::memory_order_acquire) != nullptr; }
    // The library's function (or object) of that name, opening the library
    // first; null without the library or without the name.
    void* Find(const char* name);

private:
    const char* m_FileName;
    const char* m_WithoutIt;
    std::once_flag m_Once;
    std::atomic<void*> m_Handle { nullptr };
};

// In a forwarding function named after the library's own: function is the
// library's, looked up once (null without the library).
#define QUARN_LAZY_FUNCTION(library, name) static const auto function = reinterpret_cast<decltype(&::name)>((library).Find(#name))
