#include "Platform/App/NativeStack.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace NativeStackTests
{
[[gnu::noinline]] uintptr_t ReturnAddressOfThisCall()
{
    return reinterpret_cast<uintptr_t>(__builtin_return_address(0));
}

// An address this function's call returns to, and the line of that call.
[[gnu::noinline]] uintptr_t ReturnAddressInsideProbe(int& line)
{
    line = __LINE__ + 1;
    const uintptr_t address = ReturnAddressOfThisCall();
    asm volatile("" ::: "memory"); // no tail call: the call returns here
    return address;
}

TEST(NativeStackNames, NameFunctionFileAndLineWhereTheModuleAllows)
{
    const NativeStackNames names;
    ASSERT_TRUE(names.IsAvailable()) << "libdw.so.1 (Debian's libdw1) could not be opened";

    int probeLine = 0;
    const uintptr_t insideProbe = ReturnAddressInsideProbe(probeLine);
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);

    struct Case
    {
        const char* name;
        uintptr_t address;
        bool returnAddress;
        const char* function;
        const char* module;
        const char* file; // null: none expected (this unit always has line tables)
        int line;
    };
    const Case cases[] = {
        { "a return address in this program", insideProbe, true, "NativeStackTests::ReturnAddressInsideProbe(int&)", "Platform_tests",
          "Platform/App/Tests/NativeStackTests.cpp", probeLine },
        // One that no checker's runtime takes over (the thread checker's has
        // its own abort) and that the C library names only once.
        { "the exact address of a C library function", reinterpret_cast<uintptr_t>(static_cast<div_t (*)(int, int)>(&::div)), false, "div",
          "libc.so.6", nullptr, 0 },
        { "code in no module (a runtime's generated code)", reinterpret_cast<uintptr_t>(page) + 16, false, "", "", nullptr, 0 },
        { "no address", 0, false, "", "", nullptr, 0 },
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const NativeFrameName name = names.Name(each.address, each.returnAddress);
        EXPECT_STREQ(name.function, each.function);
        EXPECT_STREQ(name.module, each.module);
        if (each.file != nullptr)
        {
            EXPECT_STREQ(name.file, each.file);
            EXPECT_EQ(name.line, each.line);
        }
        else
        {
            EXPECT_STREQ(name.file, "");
            EXPECT_EQ(name.line, 0);
        }
    }
    ::munmap(page, 4096);
}
} // namespace NativeStackTests
