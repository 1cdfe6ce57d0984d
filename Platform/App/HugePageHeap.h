#pragma once

// The player's heap in huge pages. Its start touches a great deal of fresh
// memory (the GL driver's contexts and texture storage, the loaded objects,
// the managed runtime's tables), and on a virtual machine each first touch of
// a 4 KiB page can cost tens of microseconds, several times the work done in
// it. Called once, before anything else allocates much, this grows the heap
// by bytes in one step and asks the kernel to back that part with huge pages
// (2 MiB, one fault each) where it can; it also keeps blocks below 32 MiB in
// the heap, where a freed block is used again, rather than in mappings of
// their own that come back untouched each time.
//
// Where the kernel has no transparent huge pages or refuses them, the heap is
// only reserved. False when the heap could not be grown in one piece (then
// nothing is marked).
#include <cstddef>

bool ReserveHugePageHeap(std::size_t bytes);
