// The scoreboard as a local service: the local player, friends, other players'
// scores, the achievement and leaderboard registry come from the settings;
// what the player does (signing in, scores, achievements) is kept in a state
// file across runs. Requests are answered from the worker thread.
//
// Two players on one settings folder share the state file: each save merges
// what the other wrote since (SharedUserFile.h), keeping the best score per
// board and the highest progress per achievement of both, and the other's
// sign-in unless this player signed in or out since its last save.

#include "External/StorePlugins/ScoreboardBridge.h"
#include "External/StorePlugins/StorePlugins.h"
#include "External/StorePlugins/StorePluginsInternal.h"
#include "Platform/Preferences/SharedUserFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using nlohmann::json;
using namespace storeplugins;

namespace
{
const char* const kScoreboardReceiver = "GameCenterManager";
const char* const kFailure = "The scoreboard service is set to fail requests";
const char* const kScoreboardNotAuthenticated = "The local player is not authenticated";

struct Player
{
    std::string playerId;
    // Absent when the settings name no alias, which the answers show as null; an empty alias is a
    // different thing and stays an empty string.
    std::optional<std::string> alias;
    bool isFriend = false;
    std::map<std::string, int64_t> scores; // category -> value
};

struct AchievementInfo
{
    std::string identifier;
    std::string title;
    std::string description;
    std::string unachievedDescription;
    bool hidden = false;
    int64_t maximumPoints = 0;
};

struct Progress
{
    // From 0 to 100: ReadState refuses other values and a report is clamped to this range. The
    // date beside it is in seconds since the epoch, as Now gives it.
    double percentComplete = 0.0;
    double lastReportedDate = 0.0;
};

struct StoredScore
{
    // The best value so far, with the date on which that value was reached rather than that of the
    // latest report.
    int64_t value = 0;
    double date = 0.0;
};

struct Service
{
    // From the settings.
    bool enabled = false;
    bool available = false;
    Player local;
    bool underage = false;
    std::vector<Player> others;
    std::vector<AchievementInfo> registry;
    std::map<std::string, std::string> leaderboards; // category -> title
    std::string defaultCategory;
    SharedUserFile stateFile;
    // Switches.
    bool failing = false;
    // Kept across runs.
    bool signedIn = false;
    std::map<std::string, StoredScore> scores;
    std::map<std::string, Progress> achievements;
    // How the state and this player's changes stand against the file.
    bool unsaved = false;         // changes the file does not hold yet
    bool signedInChanged = false; // since the last save: ours goes to the file
    bool signedInOnFile = false;  // as the file held it when last read or written
    // When this player last reset its achievements, until the next save:
    // progress the file holds from before then is not brought back.
    double achievementsResetAt = -1.0;
};

// Guards gService. It is not recursive, so SaveState and the other helpers that take a Service
// expect the caller to hold it already, while Authenticated, Available and AnswerLocked take it
// themselves and must be called without it.
std::mutex gScoreboardMutex;
Service gService;

double Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A missing member, a member of another type and an object that is not one all read as empty text,
// so malformed settings do not throw.
std::string TextOf(const json& object, const char* key)
{
    auto member = object.is_object() ? object.find(key) : object.end();
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// Only a JSON true counts; 1 or "true" reads as false.
bool BoolOf(const json& object, const char* key)
{
    auto member = object.is_object() ? object.find(key) : object.end();
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

// A fraction is cut toward zero: 12.9 gives 12 and -12.9 gives -12. Converting a double outside
// the int64_t range is undefined, so the limit of 9.0e18 stays below the type's maximum of about
// 9.22e18, and larger numbers give 0.
int64_t IntOf(const json& value)
{
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float())
    {
        const double number = value.get<double>();
        return std::isfinite(number) && std::fabs(number) < 9.0e18 ? static_cast<int64_t>(number) : 0;
    }
    return 0;
}

// Accepts an entry of whatever shape; what is missing or of the wrong type keeps its default. An
// entry without a playerId is still returned, with an empty identifier.
Player PlayerFromSettings(const json& entry)
{
    Player player;
    player.playerId = TextOf(entry, "playerId");
    if (entry.is_object() && entry.contains("alias") && entry["alias"].is_string())
        player.alias = entry["alias"].get<std::string>();
    player.isFriend = BoolOf(entry, "isFriend");
    if (entry.is_object() && entry.contains("scores") && entry["scores"].is_object())
        for (const auto& [category, value] : entry["scores"].items())
            player.scores[category] = IntOf(value);
    return player;
}

// Expects a freshly constructed service: the players and achievements are appended and the
// leaderboards added without clearing what was there. It leaves the kept state alone, which
// LoadState fills in.
void LoadSettings(Service& service, const json& settings, const std::string& systemVersion)
{
    service.enabled = BoolOf(settings, "enabled");
    // Both conditions are needed: with the service enabled, system version 4.0 still leaves it
    // unavailable, and 4.1 is the first that has it.
    service.available = service.enabled && CompareSystemVersions(systemVersion, "4.1") >= 0;
    service.failing = BoolOf(settings, "failRequests");
    service.underage = false;
    if (settings.is_object() && settings.contains("localPlayer"))
    {
        service.local = PlayerFromSettings(settings["localPlayer"]);
        service.underage = BoolOf(settings["localPlayer"], "underage");
    }
    if (settings.is_object() && settings.contains("players") && settings["players"].is_array())
        for (const json& entry : settings["players"])
            service.others.push_back(PlayerFromSettings(entry));
    if (settings.is_object() && settings.contains("achievements") && settings["achievements"].is_array())
        for (const json& entry : settings["achievements"])
        {
            AchievementInfo info;
            info.identifier = TextOf(entry, "identifier");
            info.title = TextOf(entry, "title");
            info.description = TextOf(entry, "description");
            info.unachievedDescription = TextOf(entry, "unachievedDescription");
            info.hidden = BoolOf(entry, "hidden");
            info.maximumPoints = entry.is_object() && entry.contains("maximumPoints") ? IntOf(entry["maximumPoints"]) : 0;
            // An achievement without an identifier could not be reported or matched with stored
            // progress, so it is left out of the registry.
            if (!info.identifier.empty())
                service.registry.push_back(info);
        }
    if (settings.is_object() && settings.contains("leaderboards") && settings["leaderboards"].is_object())
        for (const auto& [category, title] : settings["leaderboards"].items())
            service.leaderboards[category] = title.is_string() ? title.get<std::string>() : std::string();
    // Without a configured default the first category of the map is taken. The map is ordered by
    // key, so boards "b" and "a" give "a", whatever their order in the settings.
    service.defaultCategory = TextOf(settings, "defaultCategory");
    if (service.defaultCategory.empty() && !service.leaderboards.empty())
        service.defaultCategory = service.leaderboards.begin()->first;
}

// The state is a small object of three members; anything deeper is damage.
const int kMaxStateNesting = 8;

// The number check comes first because get<double> throws on a value that is not a number.
bool IsFiniteNumber(const json& value)
{
    return value.is_number() && std::isfinite(value.get<double>());
}

// The parser keeps non-negative integers as unsigned, so a value above INT64_MAX would turn
// negative when read as int64_t. Such a value is refused, and so is a fraction such as 12.5.
bool IsStoredScoreValue(const json& value)
{
    return value.is_number_integer() && (value.is_number_unsigned() ? value.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX) : true);
}

// Whether entry is an object whose members the check all accepts (each may
// be missing); names the first one it does not in problem. what names the
// entry ("a score under \"hs\""), "" the state itself.
template<class Check>
bool HasOnlyMembers(const json& entry, const std::string& what, Check check, std::string& problem)
{
    if (!entry.is_object())
    {
        problem = "has " + what + " that is not an object";
        return false;
    }
    for (auto member = entry.begin(); member != entry.end(); ++member)
    {
        if (!check(member.key(), member.value()))
        {
            // A score under "hs" whose value is text gives: has a score under "hs" with a member
            // "value" that is not what the scoreboard keeps there. The sentence has no subject
            // because it is handed to SetAside as a reason.
            problem = "has " + (what.empty() ? std::string() : what + " with ") + "a member \"" + member.key() +
                      "\" that is not what the scoreboard keeps there";
            return false;
        }
    }
    return true;
}

// The whole state as written by SaveState, or a problem: whatever the file
// holds is either taken whole or set aside whole, so nothing in it is lost by
// the next save.
bool ReadState(const json& state, Service& service, std::string& problem)
{
    // An unknown member is refused too, since SaveState writes only the three it knows and would
    // drop the rest. An empty object is accepted and means signed out with nothing achieved.
    const bool known = HasOnlyMembers(state, "", [](const std::string& key, const json& value) {
        return (key == "signedIn" && value.is_boolean()) || ((key == "scores" || key == "achievements") && value.is_object());
    }, problem);
    if (!known)
        return false;
    // Collected in local maps and moved into the service only after the last check, so a refused
    // file leaves the service exactly as it was.
    std::map<std::string, StoredScore> scores;
    std::map<std::string, Progress> achievements;
    if (state.contains("scores"))
        for (const auto& [category, entry] : state["scores"].items())
        {
            const std::string what = "a score under \"" + category + "\"";
            if (!HasOnlyMembers(entry, what, [](const std::string& key, const json& value) {
                    return (key == "value" && IsStoredScoreValue(value)) || (key == "date" && IsFiniteNumber(value));
                }, problem))
                return false;
            scores[category] = StoredScore { entry.contains("value") ? entry["value"].get<int64_t>() : 0,
                                             entry.contains("date") ? entry["date"].get<double>() : 0.0 };
        }
    if (state.contains("achievements"))
        for (const auto& [identifier, entry] : state["achievements"].items())
        {
            const std::string what = "an achievement under \"" + identifier + "\"";
            if (!HasOnlyMembers(entry, what, [](const std::string& key, const json& value) {
                    return (key == "percentComplete" && IsFiniteNumber(value) && value.get<double>() >= 0.0 && value.get<double>() <= 100.0) ||
                           (key == "lastReportedDate" && IsFiniteNumber(value));
                }, problem))
                return false;
            achievements[identifier] = Progress { entry.contains("percentComplete") ? entry["percentComplete"].get<double>() : 0.0,
                                                  entry.contains("lastReportedDate") ? entry["lastReportedDate"].get<double>() : 0.0 };
        }
    // The members are read without further type checks, because the checks above have already
    // settled what each one holds.
    service.signedIn = state.contains("signedIn") && state["signedIn"].get<bool>();
    service.scores = std::move(scores);
    service.achievements = std::move(achievements);
    return true;
}

// Fills the kept part of a service that still has its defaults. A file that cannot be loaded or is
// refused by ReadState leaves those defaults: signed out, no scores, no achievements.
void LoadState(Service& service)
{
    json state;
    const UserFile::Outcome outcome = service.stateFile.Load(state);
    std::string problem;
    // The state is set aside before the error is looked at below, so that a refusal by ReadState
    // can be reported along with the errors of the load itself.
    if (outcome == UserFile::kLoaded && !ReadState(state, service, problem))
        service.stateFile.SetAside(problem);
    if (!service.stateFile.GetLoadError().empty())
        std::fprintf(stderr, "Scoreboard: %s\n", service.stateFile.GetLoadError().c_str());
    // The starting point for later saves: until this player signs in or out, or another player's
    // file is merged, a save writes this value back.
    service.signedInOnFile = service.signedIn;
}

// Brings what another player wrote into this one's state: the better score
// of each board, the higher progress of each achievement (not what this
// player reset since), and the file's sign-in.
void MergeState(Service& service, const Service& file)
{
    // Taking the better of both makes the merge repeatable: when a commit fails after merging, the
    // next attempt merges the same file again with the same result. With equal values the own
    // score and its date stay.
    for (const auto& [category, score] : file.scores)
    {
        auto own = service.scores.find(category);
        if (own == service.scores.end() || score.value > own->second.value)
            service.scores[category] = score;
    }
    for (const auto& [identifier, progress] : file.achievements)
    {
        // After a reset at 1000, progress reported at 990 is skipped and progress from 1010 comes
        // in. Without a reset the limit is -1, so even an entry with no date, which reads as 0, is
        // merged.
        if (progress.lastReportedDate <= service.achievementsResetAt)
            continue;
        auto own = service.achievements.find(identifier);
        if (own == service.achievements.end())
        {
            service.achievements[identifier] = progress;
            continue;
        }
        // Progress and date are raised independently: 40 percent at 1000 here and 30 percent at
        // 1200 in the file become 40 percent at 1200.
        own->second.percentComplete = std::max(own->second.percentComplete, progress.percentComplete);
        own->second.lastReportedDate = std::max(own->second.lastReportedDate, progress.lastReportedDate);
    }
    // Only the record of the file changes. This player's own signedIn stays as it is, so another
    // player signing out does not sign this one out while it runs.
    service.signedInOnFile = file.signedIn;
}

void SaveState(Service& service, SaveUrgency urgency);

// A save that found the settings folder held, at a later frame. The
// service's lock before the folder's, as every save takes them.
void SaveStateLater(SaveUrgency urgency)
{
    // Takes the mutex itself, so it must not be called from within SaveState. It works on gService
    // as it is by then, and does nothing if another save has succeeded in the meantime.
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    if (gService.unsaved)
        SaveState(gService, urgency);
}

// Under gScoreboardMutex, after every change of what is kept across runs.
void SaveState(Service& service, SaveUrgency urgency = SaveUrgency::kDuringPlay)
{
    // Set before anything can fail, so each early return below leaves the mark for SaveStateLater
    // and ConfigureScoreboard to find.
    service.unsaved = true;
    // Without a path the state lives in memory only, for as long as the service does.
    if (service.stateFile.GetPath().empty())
        return;
    SharedUserFile::Save save(service.stateFile, urgency);
    if (!save.Notice().empty())
        std::fprintf(stderr, "Scoreboard: %s\n", save.Notice().c_str());
    // The change stays in memory and the same save is asked for again later, so the caller does
    // not wait and need not know.
    if (!save.MayWrite())
    {
        DeferUserFileSave(&SaveStateLater);
        return;
    }
    // Kept outside the lambda because the value written may differ from service.signedIn and is
    // needed again after the commit.
    bool signedIn = service.signedIn;
    // Called by Commit with what happened to the file since this player last read or wrote it.
    // Merging comes before the text is built, so the bytes hold both players' results, and the
    // merged values stay in this service as well.
    auto compose = [&](SharedUserFile::Change change, const json& onFile, std::string& bytes, std::string&) {
        if (change == SharedUserFile::kReplaced)
        {
            Service file;
            std::string problem;
            if (ReadState(onFile, file, problem))
                MergeState(service, file);
            else
                service.stateFile.SetAside(problem);
        }
        if (change == SharedUserFile::kLeftBehind)
        {
            // Its scores and achievements merge in any order; whether its
            // sign-in is newer is not known, and a state this process cannot
            // read is nobody's to keep.
            Service file;
            std::string problem;
            // MergeState overwrites signedInOnFile, so it is saved here and put back after the
            // merge; only the scores and achievements of this file are wanted.
            const bool signedInOnFile = service.signedInOnFile;
            if (ReadState(onFile, file, problem))
                MergeState(service, file);
            service.signedInOnFile = signedInOnFile;
        }
        if (change == SharedUserFile::kReplaced || change == SharedUserFile::kDamaged)
            if (!service.stateFile.GetLoadError().empty())
                std::fprintf(stderr, "Scoreboard: %s\n", service.stateFile.GetLoadError().c_str());
        // If the other player signed out and this one merely reports a score, signedInChanged is
        // false and the file keeps "signed out". Had this player signed in since its last save,
        // its own value would be written instead.
        signedIn = service.signedInChanged ? service.signedIn : service.signedInOnFile;
        json state = json::object();
        state["signedIn"] = signedIn;
        json scores = json::object();
        for (const auto& [category, score] : service.scores)
            scores[category] = json { { "value", score.value }, { "date", score.date } };
        state["scores"] = scores;
        json achievements = json::object();
        for (const auto& [identifier, progress] : service.achievements)
            achievements[identifier] = json { { "percentComplete", progress.percentComplete }, { "lastReportedDate", progress.lastReportedDate } };
        state["achievements"] = achievements;
        // The replace handler puts U+FFFD in place of invalid UTF-8. With the default handler, a
        // category name holding such bytes would make dump throw and no save would get through.
        bytes = state.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
        return SharedUserFile::kWriteBytes;
    };
    std::string error;
    // After a failure the flags and the reset time keep their values, so the next attempt still
    // knows that the sign-in changed and which old achievements to leave out.
    if (!save.Commit(compose, error))
    {
        // Tried again with the next change, which writes the whole state.
        std::fprintf(stderr, "Scoreboard: %s\n", error.c_str());
        return;
    }
    // The file now agrees with this state. The reset time can be dropped because the old progress
    // is gone from the file, so later merges have nothing to bring back.
    service.unsaved = false;
    service.signedInChanged = false;
    service.signedInOnFile = signedIn;
    service.achievementsResetAt = -1.0;
}

// Compact JSON for the answers. As in SaveState, invalid UTF-8 is replaced rather than thrown on,
// since names from callers can reach it.
std::string Dump(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The progress list as sent to the receiver. When signed out it is empty although the progress is
// still kept, so signing in again brings it back. Achievements without progress do not appear.
json AchievementsJson(const Service& service)
{
    json list = json::array();
    if (!service.signedIn)
        return list;
    for (const auto& [identifier, progress] : service.achievements)
    {
        // The state file may hold achievements that the settings no longer register; these are
        // still listed, as not hidden.
        bool hidden = false;
        for (const AchievementInfo& info : service.registry)
            if (info.identifier == identifier)
                hidden = info.hidden;
        list.push_back(json { { "identifier", identifier },
                              { "hidden", hidden },
                              { "completed", progress.percentComplete >= 100.0 },
                              { "percentComplete", progress.percentComplete },
                              { "lastReportedDate", progress.lastReportedDate } });
    }
    return list;
}

json PlayerJson(const Player& player)
{
    // A missing alias becomes a JSON null rather than an empty string, so the receiver can tell
    // the two apart.
    return json { { "playerId", player.playerId }, { "alias", player.alias ? json(*player.alias) : json() }, { "isFriend", player.isFriend } };
}

// One row of a ranking. It points at a Player inside the Service, so it must not outlive the lock
// under which the ranking was made: ConfigureScoreboard replaces the whole service.
struct Entry
{
    const Player* player;
    int64_t value;
    double date;
};

// Everybody's score in the category, best first (ties by player identifier).
std::vector<Entry> Ranking(const Service& service, const std::string& category)
{
    std::vector<Entry> entries;
    // Scores in the settings carry no date, so other players' scores count as made now and fall
    // within each time scope.
    const double now = Now();
    for (const Player& player : service.others)
    {
        auto score = player.scores.find(category);
        if (score != player.scores.end())
            entries.push_back(Entry { &player, score->second, now });
    }
    // The local player's value comes from the kept scores, and only while signed in; after signing
    // out the others move up a rank.
    auto own = service.scores.find(category);
    if (service.signedIn && own != service.scores.end())
        entries.push_back(Entry { &service.local, own->second.value, own->second.date });
    // Two players with 500 points and the identifiers "p1" and "p2" come out in that order and
    // take different ranks, one after the other. The fixed order keeps ranks the same from one
    // request to the next.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.value != b.value ? a.value > b.value : a.player->playerId < b.player->playerId;
    });
    return entries;
}

// The rank is passed in because it depends on the list the entry was picked from: RankedScores
// counts the filtered entries, PlayerScores the whole board.
json ScoreJson(const Entry& entry, const std::string& category, int rank)
{
    return json { { "category", category },
                  { "formattedValue", std::to_string(entry.value) },
                  { "value", entry.value },
                  { "playerId", entry.player->playerId },
                  { "rank", rank },
                  { "isFriend", entry.player->isFriend },
                  { "alias", entry.player->alias ? json(*entry.player->alias) : json() },
                  { "date", entry.date } };
}

bool InScope(double date, int timeScope)
{
    // The scopes are sliding windows of 24 hours and seven days back from now, not calendar days
    // or weeks. A value other than 0 or 1 means all time, and a date in the future lies within
    // each scope.
    const double age = Now() - date;
    return timeScope == 0 ? age <= 86400.0 : timeScope == 1 ? age <= 7 * 86400.0 : true;
}

std::string RankedScores(const Service& service, bool friendsOnly, int timeScope, int rangeStart, int rangeLength, const std::string& category)
{
    json list = json::array();
    std::vector<Entry> entries = Ranking(service, category);
    // Filtering comes before ranks are given, so a rank counts only the entries that remain: a
    // friend fourth overall behind three strangers is first among friends. The local player,
    // recognised by address, stays in a friends-only list.
    std::erase_if(entries, [&](const Entry& entry) {
        return (friendsOnly && !entry.player->isFriend && entry.player != &service.local) || !InScope(entry.date, timeScope);
    });
    // A start below 1 is taken as 1 and a negative length as 0. Start 3 with length 2 covers ranks
    // 3 and 4; length 0 puts last before first, so nothing matches. The sum is made in 64 bits
    // because two large ints could overflow.
    const int64_t first = std::max(rangeStart, 1);
    const int64_t last = first + std::max(rangeLength, 0) - 1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int64_t rank = static_cast<int64_t>(i) + 1;
        if (rank >= first && rank <= last)
            list.push_back(ScoreJson(entries[i], category, static_cast<int>(rank)));
    }
    return Dump(list);
}

// One player's score in a single category, or in each registered leaderboard when category is
// null. Boards on which the player has no score are left out, so an unknown player gives an empty
// array.
std::string PlayerScores(const Service& service, const std::string& playerId, const std::string* category)
{
    json list = json::array();
    std::vector<std::string> categories;
    if (category)
        categories.push_back(*category);
    else
        for (const auto& [name, title] : service.leaderboards)
            categories.push_back(name);
    for (const std::string& name : categories)
    {
        // The entire board is ranked to find one player's place; no time scope or friends filter
        // applies to this rank.
        std::vector<Entry> entries = Ranking(service, name);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].player->playerId == playerId)
                list.push_back(ScoreJson(entries[i], name, static_cast<int>(i) + 1));
    }
    return Dump(list);
}

// Requests go to the worker only while the service is available: on a device
// without the scoreboard nothing ever answers.
bool Available()
{
    // The answer can be out of date once the lock is released, so it only decides whether a
    // request is started. Code that reads the state takes the lock again.
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    return gService.available;
}


// Signs the local player in and sends the two messages that follow from it. It takes the lock
// itself, so a caller must have released it.
void Authenticated()
{
    std::string alias;
    std::string achievements;
    {
        std::lock_guard<std::mutex> lock(gScoreboardMutex);
        gService.signedIn = true;
        gService.signedInChanged = true;
        SaveState(gService);
        alias = gService.local.alias.value_or("");
        // Built after signedIn is set, as AchievementsJson gives an empty list to a player who is
        // signed out.
        achievements = Dump(AchievementsJson(gService));
    }
    // Both texts were copied out under the lock and are posted without it, the sign-in first and
    // the achievements that depend on it second.
    PostAnswer(kScoreboardReceiver, "playerDidAuthenticate", alias);
    PostAnswer(kScoreboardReceiver, "achievementsDidLoad", achievements);
}

using ScoreboardAnswers = std::vector<std::pair<const char*, std::string>>;

// Runs body under the service's lock and posts its answers after: a message
// is never posted under the lock, which the main thread takes from inside
// message delivery.
template <class Body>
void AnswerLocked(Body&& body)
{
    ScoreboardAnswers answers;
    {
        std::lock_guard<std::mutex> lock(gScoreboardMutex);
        // The body returns its messages instead of posting them. The method names are held as bare
        // pointers, so they must be string literals or other text that outlives the call.
        answers = body();
    }
    for (const auto& [method, argument] : answers)
        PostAnswer(kScoreboardReceiver, method, argument);
}

std::string Percent(double value)
{
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 50 gives "50%" and 33.3333333
    // gives "33.3333%". The doubled sign in the format prints one.
    std::snprintf(text, sizeof(text), "%g%%", value);
    return text;
}
} // namespace

namespace storeplugins
{
// Replaces the whole service with one made from new settings. The new one is built on the side,
// and under the lock it is only moved into place, so readers see either the old service or the new
// one.
void ConfigureScoreboard(const json& settings, const std::string& systemVersion, const std::string& stateFile)
{
    // Requests already under way are waited for first, since they would still change the old
    // service, whose state is about to be saved and read back.
    WaitForStorePluginRequests(10.0);
    Service service;
    service.stateFile = SharedUserFile(stateFile, "Scoreboard state file",
                                       "the scoreboard starts afresh (signed out, no scores or achievements)", kMaxStateNesting);
    LoadSettings(service, settings, systemVersion);
    {
        // What still waits for the folder goes to the file before it is
        // read again.
        std::lock_guard<std::mutex> lock(gScoreboardMutex);
        // This must come before LoadState below. The new service knows only what the file holds,
        // so a change still waiting in the old one would be lost when it is replaced.
        if (gService.unsaved)
            SaveState(gService, SaveUrgency::kLastChance);
    }
    LoadState(service);
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    gService = std::move(service);
}

// Gives the identifier of the signed-in player. playerId is left untouched when the result is
// false, which includes a local player configured without an identifier.
bool GetSignedInPlayer(std::string& playerId)
{
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    if (!gService.available || !gService.signedIn || gService.local.playerId.empty())
        return false;
    playerId = gService.local.playerId;
    return true;
}
} // namespace storeplugins

extern "C"
{
// Signs the local player in or out from outside the game's own calls. Unlike
// _gameCenterAuthenticateLocalPlayer it does not look at failing, so it works even while requests
// are set to fail.
void QuarnScoreboardSignIn(int signedIn)
{
    if (!Available())
        return;
    const bool in = signedIn != 0;
    // The flag is captured by value because the request may run after this function has returned.
    RunRequest(__func__, [in] {
        if (in)
        {
            Authenticated();
            return;
        }
        {
            // The braces end the lock before the message is posted. The scores and achievements
            // are kept; only the sign-in changes.
            std::lock_guard<std::mutex> lock(gScoreboardMutex);
            gService.signedIn = false;
            gService.signedInChanged = true;
            SaveState(gService);
        }
        PostAnswer(kScoreboardReceiver, "playerDidLogOut", "");
    });
}

void QuarnScoreboardSetFailing(int failing)
{
    // Requests read the flag when they run, so one already waiting is affected as well. The value
    // is not saved and lasts until the next ConfigureScoreboard.
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    gService.failing = failing != 0;
}

int _gameCenterIsGameCenterAvailable()
{
    Record("_gameCenterIsGameCenterAvailable()");
    return Available() ? 1 : 0;
}

void _gameCenterAuthenticateLocalPlayer()
{
    Record("_gameCenterAuthenticateLocalPlayer()");
    if (!Available())
        return;
    RunRequest(__func__, [] {
        // The flag is copied out because neither branch may run under the lock: one posts a
        // message, and Authenticated locks the same mutex, which would deadlock.
        bool failing;
        {
            std::lock_guard<std::mutex> lock(gScoreboardMutex);
            failing = gService.failing;
        }
        if (failing)
            PostAnswer(kScoreboardReceiver, "playerAuthenticationFailed", kFailure);
        else
            Authenticated();
    });
}

int _gameCenterIsPlayerAuthenticated()
{
    Record("_gameCenterIsPlayerAuthenticated()");
    // Answers at once from the current state. After an authentication request it changes only when
    // the worker has run that request, so callers wait for playerDidAuthenticate.
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    return gService.available && gService.signedIn ? 1 : 0;
}

char* _gameCenterPlayerAlias()
{
    Record("_gameCenterPlayerAlias()");
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    // Null stands for no alias in each of the three cases: service unavailable, player signed out,
    // or none configured.
    if (!gService.available || !gService.signedIn || !gService.local.alias)
        return nullptr;
    return CopyResult(&*gService.local.alias);
}

char* _gameCenterPlayerIdentifier()
{
    Record("_gameCenterPlayerIdentifier()");
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    if (!gService.available || !gService.signedIn || gService.local.playerId.empty())
        return nullptr;
    // CopyResult is called with the lock still held, because its argument points into gService.
    return CopyResult(&gService.local.playerId);
}

int _gameCenterIsUnderage()
{
    Record("_gameCenterIsUnderage()");
    std::lock_guard<std::mutex> lock(gScoreboardMutex);
    // Reports 0 while signed out, even when the settings mark the player as underage.
    return gService.available && gService.signedIn && gService.underage ? 1 : 0;
}

void _gameCenterRetrieveFriends()
{
    Record("_gameCenterRetrieveFriends()");
    {
        std::lock_guard<std::mutex> lock(gScoreboardMutex);
        // A signed-out player gets no answer at all, not even a failure message. The check is made
        // when the call comes in, so signing out afterwards does not stop the request.
        if (!gService.available || !gService.signedIn)
            return;
    }
    RunRequest(__func__, [] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        if (gService.failing)
        {
            return { { "loadPlayerDataDidFail", kFailure } };
        }
        // Friends are the players the settings mark as such, in the order of the settings. Having
        // none is a success with an empty list.
        json list = json::array();
        for (const Player& player : gService.others)
            if (player.isFriend)
                list.push_back(PlayerJson(player));
        return { { "loadPlayerDataDidLoad", Dump(list) } };
        });
    });
}

void _gameCenterLoadPlayerData(const char* playerIds)
{
    Record("_gameCenterLoadPlayerData(" + Quoted(playerIds) + ")");
    if (!Available())
        return;
    std::vector<std::string> ids;
    const std::string joined = Text(playerIds);
    // Without a further comma find gives npos, which min turns into the text's length; start then
    // lies past the end and the loop stops. "p1,p2" gives two identifiers, "p1,,p2" an empty one
    // between them, and empty text none.
    for (size_t start = 0; !joined.empty() && start <= joined.size();)
    {
        const size_t end = std::min(joined.find(',', start), joined.size());
        ids.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    RunRequest(__func__, [ids] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        if (gService.failing)
        {
            return { { "loadPlayerDataDidFail", kFailure } };
        }
        json list = json::array();
        // The answer follows the order of the request. Unknown identifiers are left out without an
        // error, and one asked for twice is answered twice.
        for (const std::string& id : ids)
        {
            if (id == gService.local.playerId)
                list.push_back(PlayerJson(gService.local));
            for (const Player& player : gService.others)
                if (player.playerId == id)
                    list.push_back(PlayerJson(player));
        }
        return { { "loadPlayerDataDidLoad", Dump(list) } };
        });
    });
}

void _gameCenterLoadLeaderboardCategoryTitles()
{
    Record("_gameCenterLoadLeaderboardCategoryTitles()");
    if (!Available())
        return;
    RunRequest(__func__, [] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        if (gService.failing)
        {
            return { { "loadCategoryTitlesDidFail", kFailure } };
        }
        // Sent as one object that maps each category to its title. No sign-in is needed for it.
        json titles = json::object();
        for (const auto& [category, title] : gService.leaderboards)
            titles[category] = title;
        return { { "categoriesDidLoad", Dump(titles) } };
        });
    });
}

void _gameCenterReportScore(int64_t score, const char* category)
{
    Record("_gameCenterReportScore(" + std::to_string(score) + ", " + Quoted(category) + ")");
    if (!Available())
        return;
    // Copied before the request is queued, because the caller's text need not last until the
    // worker runs.
    const std::string name = Text(category);
    RunRequest(__func__, [score, name] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        // Both failures, and the success below, carry the category as their argument, so this
        // failure gives no reason. The category is not checked against the leaderboards, and a
        // score under an unknown one is kept as well.
        if (gService.failing || !gService.signedIn)
        {
            return { { "reportScoreDidFail", name } };
        }
        // The board keeps each player's best score.
        auto stored = gService.scores.find(name);
        // With 500 stored, a report of 300 changes nothing and is not saved, yet still answers
        // reportScoreDidFinish; 700 replaces both the value and its date.
        if (stored == gService.scores.end() || score > stored->second.value)
        {
            gService.scores[name] = StoredScore { score, Now() };
            SaveState(gService);
        }
        // What the local service took, as a server's log would have it.
        std::printf("Scoreboard: score %lld reported under %s\n", static_cast<long long>(score), Quoted(name.c_str()).c_str());
        std::fflush(stdout);
        return { { "reportScoreDidFinish", name } };
        });
    });
}

// Runs on the calling thread rather than through RunRequest, and is not affected by failing. A
// null category means the default one, and a board without an entry in the settings is shown under
// its category name.
static void ShowLeaderboard(int timeScope, const std::string* category)
{
    std::string logTitle;
    SystemScreenContent screen;
    {
        std::lock_guard<std::mutex> lock(gScoreboardMutex);
        if (!gService.available)
            return;
        const std::string name = category ? *category : gService.defaultCategory;
        auto found = gService.leaderboards.find(name);
        const std::string boardTitle = found != gService.leaderboards.end() ? found->second : name;
        const char* scope = timeScope == 0 ? "today" : timeScope == 1 ? "this week" : "all time";
        logTitle = "Scoreboard leaderboard \"" + boardTitle + "\" (" + scope + ")";
        screen.title = boardTitle + " (" + scope + ")";
        screen.columns = { { "Rank", true }, { "Player", false }, { "Score", true } };
        screen.emptyText = "No scores yet";
        std::vector<Entry> entries = Ranking(gService, name);
        int rank = 0;
        for (const Entry& entry : entries)
        {
            // Counted before the scope check, so a row shows the place on the whole board: if the
            // leader's score is too old for the scope, the list begins with rank 2. RankedScores
            // counts the other way.
            ++rank;
            if (InScope(entry.date, timeScope))
                screen.rows.push_back({ std::to_string(rank), entry.player->alias.value_or(entry.player->playerId), std::to_string(entry.value) });
        }
    }
    // Called after the lock has ended; the screen holds its own copies of the texts and no
    // pointers into the service.
    ShowScreen(logTitle, std::move(screen));
}

void _gameCenterShowLeaderboardWithTimeScope(int timeScope)
{
    Record("_gameCenterShowLeaderboardWithTimeScope(" + std::to_string(timeScope) + ")");
    ShowLeaderboard(timeScope, nullptr);
}

void _gameCenterShowLeaderboardWithTimeScopeAndCategoryId(int timeScope, const char* category)
{
    Record("_gameCenterShowLeaderboardWithTimeScopeAndCategoryId(" + std::to_string(timeScope) + ", " + Quoted(category) + ")");
    const std::string name = Text(category);
    ShowLeaderboard(timeScope, &name);
}

static void RetrieveScores(bool friendsOnly, int timeScope, int rangeStart, int rangeLength, const std::string* category)
{
    if (!Available())
        return;
    // category points at a local of the calling function, which is gone by the time the worker
    // runs. The text and the fact that it was null are therefore copied here, and the lambda
    // captures those instead.
    const std::string name = category ? *category : std::string();
    const bool useDefault = category == nullptr;
    RunRequest(__func__, [=] {
        std::string answer;
        bool failing;
        {
            std::lock_guard<std::mutex> lock(gScoreboardMutex);
            failing = gService.failing;
            // The default category is looked up when the request runs, so it is the one of the
            // settings then in force.
            answer = failing ? "[]" : RankedScores(gService, friendsOnly, timeScope, rangeStart, rangeLength, useDefault ? gService.defaultCategory : name);
        }
        // A failure sends two messages: retrieveScoresDidFail and then retrieveScoresDidLoad with
        // an empty list. Success sends only the second.
        if (failing)
            PostAnswer(kScoreboardReceiver, "retrieveScoresDidFail", kFailure);
        PostAnswer(kScoreboardReceiver, "retrieveScoresDidLoad", answer);
    });
}

void _gameCenterRetrieveScores(int friendsOnly, int timeScope, int rangeStart, int rangeLength)
{
    Record("_gameCenterRetrieveScores(" + std::to_string(Flag(friendsOnly)) + ", " + std::to_string(timeScope) + ", " + std::to_string(rangeStart)
           + ", " + std::to_string(rangeLength) + ")");
    RetrieveScores(Flag(friendsOnly), timeScope, rangeStart, rangeLength, nullptr);
}

void _gameCenterRetrieveScoresForCategory(int friendsOnly, int timeScope, int rangeStart, int rangeLength, const char* category)
{
    Record("_gameCenterRetrieveScoresForCategory(" + std::to_string(Flag(friendsOnly)) + ", " + std::to_string(timeScope) + ", "
           + std::to_string(rangeStart) + ", " + std::to_string(rangeLength) + ", " + Quoted(category) + ")");
    const std::string name = Text(category);
    RetrieveScores(Flag(friendsOnly), timeScope, rangeStart, rangeLength, &name);
}

// An absent category asks for each registered leaderboard. The arguments are captured by value, as
// the worker may run after the caller's strings are gone.
static void RetrieveScoresForPlayer(const std::string& playerId, const std::optional<std::string>& category)
{
    if (!Available())
        return;
    RunRequest(__func__, [playerId, category] {
        std::string answer;
        bool failing;
        {
            std::lock_guard<std::mutex> lock(gScoreboardMutex);
            failing = gService.failing;
            answer = failing ? "[]" : PlayerScores(gService, playerId, category ? &*category : nullptr);
        }
        // As in RetrieveScores, a failure is followed by the load message with an empty list.
        if (failing)
            PostAnswer(kScoreboardReceiver, "retrieveScoresForPlayerIdDidFail", kFailure);
        PostAnswer(kScoreboardReceiver, "retrieveScoresForPlayerIdDidLoad", answer);
    });
}

void _gameCenterRetrieveScoresForPlayerId(const char* playerId)
{
    Record("_gameCenterRetrieveScoresForPlayerId(" + Quoted(playerId) + ")");
    RetrieveScoresForPlayer(Text(playerId), std::nullopt);
}

void _gameCenterRetrieveScoresForPlayerIdAndCategory(const char* playerId, const char* category)
{
    Record("_gameCenterRetrieveScoresForPlayerIdAndCategory(" + Quoted(playerId) + ", " + Quoted(category) + ")");
    // Text makes the optional hold a value even when the category is empty, so this asks for one
    // board by that name and does not widen to all of them.
    RetrieveScoresForPlayer(Text(playerId), Text(category));
}

void _gameCenterReportAchievement(const char* identifier, float percentComplete)
{
    char percent[32];
    std::snprintf(percent, sizeof(percent), "%g", static_cast<double>(percentComplete));
    Record("_gameCenterReportAchievement(" + Quoted(identifier) + ", " + percent + ")");
    if (!Available())
        return;
    const std::string id = Text(identifier);
    RunRequest(__func__, [id, percentComplete] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        if (gService.failing)
        {
            return { { "reportAchievementDidFail", kFailure } };
        }
        if (!gService.signedIn)
        {
            return { { "reportAchievementDidFail", kScoreboardNotAuthenticated } };
        }
        const bool known = std::any_of(gService.registry.begin(), gService.registry.end(), [&](const AchievementInfo& info) { return info.identifier == id; });
        // An infinity would otherwise be clamped to 100 and complete the achievement. It is
        // refused with the same message as an unknown identifier.
        if (!known || !std::isfinite(percentComplete))
        {
            return { { "reportAchievementDidFail", "No achievement \"" + id + "\" is registered" } };
        }
        // Progress never goes back.
        Progress& progress = gService.achievements[id];
        progress.percentComplete = std::max(progress.percentComplete, std::clamp(static_cast<double>(percentComplete), 0.0, 100.0));
        progress.lastReportedDate = Now();
        SaveState(gService);
        std::printf("Scoreboard: achievement %s reported at %g%%\n", Quoted(id.c_str()).c_str(), progress.percentComplete);
        std::fflush(stdout);
        return { { "reportAchievementDidFinish", id } };
        });
    });
}

void _gameCenterGetAchievements()
{
    Record("_gameCenterGetAchievements()");
    if (!Available())
        return;
    // From the set loaded at authentication: no query, no failure.
    RunRequest(__func__, [] {
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(gScoreboardMutex);
            // Signed out, this answers with an empty list rather than a failure, as
            // AchievementsJson decides.
            answer = Dump(AchievementsJson(gService));
        }
        PostAnswer(kScoreboardReceiver, "achievementsDidLoad", answer);
    });
}

void _gameCenterResetAchievements()
{
    Record("_gameCenterResetAchievements()");
    if (!Available())
        return;
    RunRequest(__func__, [] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        if (gService.failing || !gService.signedIn)
        {
            return { { "resetAchievementsDidFail", gService.failing ? kFailure : kScoreboardNotAuthenticated } };
        }
        gService.achievements.clear();
        // Set before the save, which may merge a file that still holds the old progress; without
        // this time the merge would bring it straight back. If the save is put off, the time stays
        // until one succeeds.
        gService.achievementsResetAt = Now();
        SaveState(gService);
        return { { "resetAchievementsDidFinish", "" } };
        });
    });
}

void _gameCenterShowAchievements()
{
    Record("_gameCenterShowAchievements()");
    // The screen is filled on the calling thread under the lock and shown after it. An unavailable
    // service shows nothing, not even an empty screen.
    SystemScreenContent screen;
    screen.title = "Achievements";
    screen.columns = { { "Achievement", false }, { "Achieved", false }, { "Progress", true } };
    screen.emptyText = "No achievements";
    {
        std::lock_guard<std::mutex> lock(gScoreboardMutex);
        if (!gService.available)
            return;
        for (const AchievementInfo& info : gService.registry)
        {
            auto progress = gService.achievements.find(info.identifier);
            // A signed-out player sees the registered achievements at 0 percent, although the kept
            // progress is untouched.
            const double percent = progress != gService.achievements.end() && gService.signedIn ? progress->second.percentComplete : 0.0;
            // A hidden achievement appears only once there is some progress on it, so its title is
            // not given away before.
            if (info.hidden && percent <= 0.0)
                continue;
            screen.rows.push_back({ info.title, percent >= 100.0 ? "Yes" : "No", Percent(percent) });
        }
    }
    ShowScreen("Scoreboard achievements", std::move(screen));
}

void _gameCenterRetrieveAchievementMetadata()
{
    Record("_gameCenterRetrieveAchievementMetadata()");
    if (!Available())
        return;
    RunRequest(__func__, [] {
        AnswerLocked([&]() -> ScoreboardAnswers {
        if (gService.failing)
        {
            return { { "retrieveAchievementsMetaDataDidFail", kFailure } };
        }
        // Describes the whole registry without regard to sign-in or progress. Hidden achievements
        // are included with their flag, so keeping them from the player is left to the receiver.
        json list = json::array();
        for (const AchievementInfo& info : gService.registry)
            list.push_back(json { { "identifier", info.identifier },
                                  { "description", info.description },
                                  { "unachievedDescription", info.unachievedDescription },
                                  { "hidden", info.hidden },
                                  { "maximumPoints", info.maximumPoints },
                                  { "title", info.title } });
        return { { "achievementMetadataDidLoad", Dump(list) } };
        });
    });
}
}
