/*
 * Serves scratch memory by moving a pointer through the last block of a linked list, appending a
 * block when a request does not fit. m_First and m_Last are both null until the first block is
 * added. What is left of an earlier block stays unused until Reset. TemporaryAllocator puts the
 * BaseAllocator interface on top.
 */
#include "Runtime/Utilities/TemporaryArena.h"

#include <cstdint>
#include <new>

namespace
{
// Freed at exit; a request after that starts the arena again.
constinit TemporaryArena gTemporaryArena;

char* AlignUp(char* p, size_t alignment)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(p);
    // Works only for powers of two: 0x1003 aligned to 16 becomes 0x1012, then 0x1010.
    return reinterpret_cast<char*>((value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
}

// A fresh block's bytes are 16-aligned; larger alignments need room to move.
size_t PaddedSize(size_t size, size_t alignment)
{
    return alignment > 16 ? size + alignment - 1 : size;
}
}

TemporaryArena::~TemporaryArena()
{
    Block* block = m_First;
    while (block != nullptr)
    {
        Block* next = block->next;
        ::operator delete[](block);
        block = next;
    }
    m_First = nullptr;
    m_Last = nullptr;
}

void TemporaryArena::AddBlock(size_t size)
{
    if (size < kDefaultBlockSize)
        size = kDefaultBlockSize;
    // Keeps header plus size from wrapping round to a tiny allocation.
    if (size > SIZE_MAX - sizeof(Block))
        return;
    Block* block = static_cast<Block*>(::operator new[](sizeof(Block) + size, std::nothrow));
    if (block == nullptr)
        return;
    block->next = nullptr;
    block->current = block->Start();
    block->end = block->Start() + size;
    if (m_Last != nullptr)
        m_Last->next = block;
    else
        m_First = block;
    m_Last = block;
}

void* TemporaryArena::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Last != nullptr)
    {
        char* p = AlignUp(m_Last->current, alignment);
        // Aligning can move p past end; the difference would then be negative and, cast to size_t,
        // pass as huge free space.
        if (p <= m_Last->end && size <= static_cast<size_t>(m_Last->end - p))
        {
            m_Last->current = p + size;
            return p;
        }
    }
    Block* previous = m_Last;
    AddBlock(PaddedSize(size, alignment));
    // AddBlock returns nothing, so an unchanged m_Last is how a failure shows.
    if (m_Last == previous)
        return nullptr;
    char* p = AlignUp(m_Last->current, alignment);
    m_Last->current = p + size;
    return p;
}

void TemporaryArena::Reset()
{
    if (m_First == nullptr)
        return;
    Block* block = m_First->next;
    while (block != nullptr)
    {
        Block* next = block->next;
        ::operator delete[](block);
        block = next;
    }
    // The blocks behind this link are gone, so it must be cut before the list is walked again.
    m_First->next = nullptr;
    m_First->current = m_First->Start();
    m_Last = m_First;
}

size_t TemporaryArena::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

TemporaryArena& GetTemporaryArena()
{
    return gTemporaryArena;
}

void* TemporaryAllocator::Allocate(size_t size)
{
    return m_Arena->Allocate(size, alignof(std::max_align_t));
}

void TemporaryAllocator::Deallocate(void*)
{
}
