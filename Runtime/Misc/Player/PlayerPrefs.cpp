/*
 * Puts one process-wide preferences store, created on first use, behind free functions. Setters
 * leave the file to PlayerPrefsSync, which saves only a changed store and logs a repeated error
 * once. Merge rules are also listed outside the store, so that a reload can hand them to its
 * replacement.
 */
#include "Runtime/Misc/Player/PlayerPrefs.h"

#include "Platform/Preferences/PreferencesStore.h"
#include "Runtime/Utilities/LogAssert.h"

#include <memory>
#include <utility>
#include <vector>

namespace
{
std::unique_ptr<PreferencesStore> gStore;
// The last write error, so that a full disk is reported once, not every frame.
std::string gLastSaveError;
// In the order said: a later rule for the same keys replaces the earlier.
std::vector<std::pair<std::string, PreferenceMergeRule>> gMergeRules;

PreferencesStore& Store()
{
    // The reload assigns gStore first, so the dereference below has a store.
    if (!gStore)
        PlayerPrefsReload();
    return *gStore;
}
} // namespace

void PlayerPrefsReload(const std::string& path)
{
    gStore = std::make_unique<PreferencesStore>(path.empty() ? PreferencesStore::DefaultPath() : path);
    gLastSaveError.clear();
    for (const auto& [keys, rule] : gMergeRules)
        gStore->SetMergeRule(keys, rule);
    if (!gStore->GetLoadError().empty())
        LogDebugMessageString(gStore->GetLoadError(), 0, "Runtime/Misc/Player/PlayerPrefs.cpp", __LINE__, kError);
}

void PlayerPrefsMergeKeys(const std::string& keys, const std::string& rule)
{
    PreferenceMergeRule parsed;
    std::string error;
    if (!PreferenceMergeRule::Parse(rule, parsed, error))
    {
        LogDebugMessageString("Player preferences: " + error + " (for " + keys + ")", 0, "Runtime/Misc/Player/PlayerPrefs.cpp", __LINE__, kError);
        return;
    }
    gMergeRules.emplace_back(keys, parsed);
    // If this call creates the store, the reload has already applied the new rule and this sets it
    // again.
    Store().SetMergeRule(keys, parsed);
}

bool PlayerPrefsSetInt(const std::string& key, int32_t value)
{
    Store().SetInt(key, value);
    return true;
}

int32_t PlayerPrefsGetInt(const std::string& key, int32_t defaultValue)
{
    int32_t value = defaultValue;
    return Store().GetIntForm(key, value) ? value : defaultValue;
}

bool PlayerPrefsSetString(const std::string& key, const std::string& value)
{
    Store().SetString(key, value);
    return true;
}

std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue)
{
    std::string value;
    return Store().GetStringForm(key, value) ? value : defaultValue;
}

void PlayerPrefsSync(SaveUrgency urgency)
{
    // Tests gStore rather than calling Store(), so a sync before any preference is used creates no
    // store.
    if (!gStore || !gStore->IsDirty())
        return;
    std::string error;
    const bool saved = gStore->Save(error, urgency);
    // Once as the wait starts (the frames go on), and when the last chance
    // writes without the lock.
    if (!gStore->GetNotice().empty())
        WarningString(gStore->GetNotice());
    if (saved)
    {
        gLastSaveError.clear();
        return;
    }
    // Waiting is not logged as an error and leaves gLastSaveError unchanged.
    if (gStore->IsWaitingForFolder())
        return;
    // The same text in three successive frames logs once; after a successful save it would log
    // again.
    if (error != gLastSaveError)
        LogDebugMessageString(error, 0, "Runtime/Misc/Player/PlayerPrefs.cpp", __LINE__, kError);
    gLastSaveError = error;
}
