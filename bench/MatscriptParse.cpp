// Shader source throughput over the parser's test corpus: the scanner alone
// (every token, nothing built) beside the full parse into a parse result.

#include "External/matscript/Library/MatscriptParser.h"
#include "External/matscript/Library/MatscriptScanner.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "MatscriptGrammar.hpp"
#include "Platform/Base/WholeFile.h"
#include "Runtime/Shaders/ShaderConstruction.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Both benchmarks load the corpus into memory before timing, so file access is not measured, and
// one iteration covers every text. The scan drives the tokenizer by hand between BeginScan and
// EndScan, with token values arriving in matscriptlval; the parse is a single call per text. Both
// report the same byte count per iteration, so their rates can be compared directly.
std::vector<std::string> LoadCorpus()
{
    std::vector<std::string> sources;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_MATSCRIPT_CORPUS_DIR))
    {
        std::string text;
        // An entry that cannot be read is left out, and its bytes are not counted either.
        if (ReadRegularFile(entry.path().string(), text))
            sources.push_back(std::move(text));
    }
    return sources;
}

int64_t Bytes(const std::vector<std::string>& sources)
{
    int64_t bytes = 0;
    for (const std::string& source : sources)
        bytes += static_cast<int64_t>(source.size());
    return bytes;
}
}

static void BM_ScanCorpus(benchmark::State& state)
{
    const std::vector<std::string> sources = LoadCorpus();
    ShaderMessageList messages;
    for (auto _ : state)
    {
        for (const std::string& source : sources)
        {
            // NextToken takes no argument, so the scanner keeps its position itself: one text at a
            // time, closed by EndScan before the next begins.
            Matscript::BeginScan(source.data(), static_cast<int>(source.size()), &messages);
            int tokens = 0;
            // A token of zero or below ends the text and is not counted.
            for (int token = Matscript::NextToken(); token > 0; token = Matscript::NextToken())
            {
                ++tokens;
                // Texts belong to whoever takes the token, as they do in the parser.
                if (token == IDENT || token == STRING || token == REF)
                    std::free(matscriptlval.str);
            }
            Matscript::EndScan();
            benchmark::DoNotOptimize(tokens);
        }
    }
    state.SetBytesProcessed(state.iterations() * Bytes(sources));
}
BENCHMARK(BM_ScanCorpus);

static void BM_ParseCorpus(benchmark::State& state)
{
    const std::vector<std::string> sources = LoadCorpus();
    for (auto _ : state)
    {
        for (const std::string& source : sources)
        {
            // One list per text, made and destroyed within the timing, where the scan shares a
            // single list.
            ShaderMessageList messages;
            auto shader = Matscript::ParseShaderSource(source.data(), static_cast<int>(source.size()), 7, Matscript::GetRuntimeParserNames(), messages);
            benchmark::DoNotOptimize(shader.get());
        }
    }
    state.SetBytesProcessed(state.iterations() * Bytes(sources));
}
BENCHMARK(BM_ParseCorpus);
