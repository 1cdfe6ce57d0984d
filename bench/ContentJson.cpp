// The data tool's read of a content source whose one object holds many keys
// (ParseJsonText: the tool's ordered JSON with its source checks), then a
// lookup of every key, beside the JSON library's plain parse of the same text
// into its sorted objects and the same lookups. At 1,000 and 50,000 keys the
// time per key shows whether the tool's read stays linear in the source.

#include "Tools/DataBuilder/ContentProject.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace
{
struct Source
{
    std::string text;
    std::vector<std::string> keys;
};

// { "Entry000001": "Assets/Level.json:Entry000001", ... }: names of one
// length, as a generated table's would be, so no key is told from another by
// its length alone.
Source MakeSource(int keys)
{
    Source source;
    source.text = "{\n";
    for (int i = 0; i < keys; ++i)
    {
        std::string key = std::to_string(1000000 + i);
        key[0] = 'E';
        source.text += (i == 0 ? "  \"" : ",\n  \"") + key + "\": \"Assets/Level.json:" + key + "\"";
        source.keys.push_back(std::move(key));
    }
    source.text += "\n}\n";
    return source;
}

void BM_ContentJsonToolRead(benchmark::State& state)
{
    const Source source = MakeSource(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Json document;
        std::string error;
        if (!ParseJsonText(source.text, document, error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        for (const std::string& key : source.keys)
            benchmark::DoNotOptimize(document.find(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContentJsonToolRead)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The baseline: the library's own parse, objects sorted by key, nothing checked.
void BM_ContentJsonLibraryRead(benchmark::State& state)
{
    const Source source = MakeSource(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        const nlohmann::json document = nlohmann::json::parse(source.text);
        for (const std::string& key : source.keys)
            benchmark::DoNotOptimize(document.find(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContentJsonLibraryRead)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
} // namespace
