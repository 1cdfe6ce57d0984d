/*
 * Gathers the internal-call tables of the binding sources, and either registers their entries with
 * Mono or returns them as one list.
 */
#include "Runtime/Mono/InternalCallRegistry.h"

#include <mono/metadata/loader.h>

// One function per binding source file, each returning that file's table.
InternalCallTable GetBaseClassInternalCalls();
InternalCallTable GetMathInternalCalls();

namespace
{
// Both functions below walk this array, so a table left out of it is neither registered nor
// listed.
InternalCallTable (*const kTables[])() = {
    &GetBaseClassInternalCalls,
    &GetMathInternalCalls,
};
}

void RegisterAllInternalCalls()
{
    for (InternalCallTable (*table)() : kTables)
    {
        for (const InternalCall& call : table())
            mono_add_internal_call(call.name, call.function);
    }
}

std::vector<InternalCall> GetAllInternalCalls()
{
    std::vector<InternalCall> all;
    for (InternalCallTable (*table)() : kTables)
    {
        const InternalCallTable entries = table();
        all.insert(all.end(), entries.begin(), entries.end());
    }
    return all;
}
