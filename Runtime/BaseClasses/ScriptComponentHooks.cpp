/*
 * Publishes one process-wide table pointer; the release store pairs with the acquire load, so
 * readers also see the table's earlier-written contents.
 */
#include "Runtime/BaseClasses/ScriptComponentHooks.h"

#include <atomic>

namespace
{
std::atomic<const ScriptComponentHooks*> gScriptComponentHooks{nullptr};
} // namespace

void SetScriptComponentHooks(const ScriptComponentHooks* hooks)
{
    gScriptComponentHooks.store(hooks, std::memory_order_release);
}

const ScriptComponentHooks* GetScriptComponentHooks()
{
    return gScriptComponentHooks.load(std::memory_order_acquire);
}
