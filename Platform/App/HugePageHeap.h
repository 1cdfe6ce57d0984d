#pragma once

// The player's heap in huge pages. Its start touches a great deal of fresh
// memory (the GL driver's contexts and texture storage, the loaded objects,
// the managed runtime's tables), and on a virtual machine each first touch of
// a 4 KiB page can cost tens of microseconds, several times the work done in
// it. Called once, before anything else allocates much, this grows the heap
// by bytes in one step and asks the kernel to back that part with huge pages
// (2 MiB, one fault each) where it can; it also keeps blocks below 32 MiB in
// the heap, where a freed block is used again, rather than in mappings of
// their own that come back untouched each time. Where it marks the heap,
// every thread allocates from it (one arena), not from an arena of its own in
// small pages.
//
// A huge page pays only when the kernel hands it over at once. Where its
// policy has a fault in a marked region wait while it compacts memory to make
// one, and the free memory holds no whole 2 MiB blocks for it (a busy machine
// whose memory is held by the file cache), that wait costs milliseconds, far
// more than the small pages it saves: then the heap is neither marked nor
// grown ahead (a block from a top grown ahead is one that calloc must clear
// itself, touching every page of it), and only the settings above are made;
// so too where the kernel has no transparent huge pages or refuses them.
// False when nothing is marked: no huge pages without stalls, or the heap
// could not be grown in one piece.
#include <cstddef>
#include <string_view>

bool ReserveHugePageHeap(std::size_t bytes);

// Whether faults in bytes of a region marked for huge pages get them without
// waiting for compaction, from the texts of the kernel's transparent huge
// page settings "enabled" and "defrag" (each lists the choices with the one
// in force in brackets) and of /proc/buddyinfo (per zone, the count of free
// blocks of each order, an order-n block being pageBytes << n). True only
// when marked regions get huge pages, and either the defrag policy leaves
// compaction to the kernel's own threads ("defer") or does none at a fault
// ("never"), or the free blocks of 2 MiB and more outside the small DMA zone
// already hold bytes; false for a text it cannot read.
bool HugePagesComeWithoutStalls(std::string_view enabled, std::string_view defrag, std::string_view freeBlocks,
                                std::size_t pageBytes, std::size_t bytes);
