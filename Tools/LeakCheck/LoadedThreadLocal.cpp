// A loaded library with a 24-byte thread-local block, the size of the GL
// driver's compiler library's: the C library allocates such a block on a
// thread's first use, from the process's heap.

extern "C" __attribute__((visibility("default"))) void* UseLoadedThreadLocal()
{
    static thread_local void* slots[3];
    slots[0] = &slots;
    return slots;
}
