// Text in two forms. The GUI text-mesh cache: a hit among 300 entries (the
// last one, the longest walk) beside generating the same text on a miss, which
// makes its mesh (and here deletes it again); the hit allocates nothing. A
// text mesh set to a new six-digit score beside the layout of that text alone,
// and beside what no text mesh can skip when its score changes: the new text
// converted, laid out with the range and bounds its glyphs use, and written
// into a mesh (its arrays, bounds and range, its users told). The component's
// own share is what it costs over that.

#include "bench/AllocationCounter.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/GUI/TextLayout.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Text/TextMesh.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
Font* SetUp()
{
    static Font* font = nullptr;
    if (font != nullptr)
        return font;
    SetUpTestClasses([] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Transform>();
        RegisterObjectClass<Mesh>();
        RegisterObjectClass<Font>();
        RegisterObjectClass<TextMesh>(&TextMesh::InitializeClass);
    }, kSetUpMessages | kSetUpManagerTable);
    font = NewTestFont(9.0f, 14.0f);
    return font;
}

const std::u16string kLabel = u"High score: 120 450";

Utf16Text View(const std::u16string& text)
{
    return Utf16Text(reinterpret_cast<const UInt16*>(text.data()), static_cast<int>(text.size()));
}

void BM_CacheHitAmong300(benchmark::State& state)
{
    Font* font = SetUp();
    TextMeshGenerator2::Clear();
    std::vector<std::u16string> texts;
    for (int i = 0; i < 299; ++i)
        texts.push_back(u"Label " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + std::u16string(static_cast<size_t>(i / 26 + 1), u'x'));
    for (const std::u16string& text : texts)
        TextMeshGenerator2::Get(View(text), font, 0, 0.0f, 36.0f, 0, 0);
    TextMeshGenerator2::Get(View(kLabel), font, 0, 0.0f, 36.0f, 0, 0);
    // The same characters elsewhere: the hit compares units, not storage.
    const std::u16string request = kLabel;
    const long before = gAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextMeshGenerator2::Get(View(request), font, 0, 0.0f, 36.0f, 0, 0));
    state.counters["AllocationsPerHit"] = static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    TextMeshGenerator2::Clear();
}
BENCHMARK(BM_CacheHitAmong300);

void BM_CacheMissGenerates(benchmark::State& state)
{
    Font* font = SetUp();
    TextMeshGenerator2::Clear();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextMeshGenerator2::Get(View(kLabel), font, 0, 0.0f, 36.0f, 0, 0));
        TextMeshGenerator2::Clear();
    }
}
BENCHMARK(BM_CacheMissGenerates);

void BM_TextMeshSetScore(benchmark::State& state)
{
    Font* font = SetUp();
    Quarn::GameObject* gameObject = NewRunTimeGameObject("Score");
    std::string error;
    TextMesh* text = static_cast<TextMesh*>(AddComponentUnchecked(*gameObject, TextMesh::GetClassIDStatic(), nullptr, error));
    text->SetFont(font);
    const std::string scores[2] = { "120450", "120460" };
    int i = 0;
    for (auto _ : state)
        text->SetText(scores[i++ & 1]);
    DeleteGameObjectAndComponents(*gameObject);
}
BENCHMARK(BM_TextMeshSetScore);

void BM_LayoutGenerateScore(benchmark::State& state)
{
    Font* font = SetUp();
    TextLayout layout;
    layout.SetFont(font);
    layout.characterSize = 0.1f;
    layout.lineSpacing = 1.0f;
    layout.SetText("120450");
    std::vector<TextVertex> vertices(24);
    std::vector<UInt16> indices(36);
    int vertexCount = 0;
    int indexCount = 0;
    AABB box;
    for (auto _ : state)
    {
        layout.Generate(vertices.data(), indices.data(), vertexCount, indexCount, box);
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_LayoutGenerateScore);

void BM_LayoutIntoMeshScore(benchmark::State& state)
{
    Font* font = SetUp();
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetDefaults();
    mesh->Awake(kAwakeCreatedAtRunTime);
    TextLayout layout;
    layout.SetFont(font);
    layout.characterSize = 0.1f;
    layout.lineSpacing = 1.0f;
    const std::string scores[2] = { "120450", "120460" };
    int i = 0;
    for (auto _ : state)
    {
        layout.SetText(scores[i++ & 1]);
        TextMesh::GenerateMesh(layout, *mesh);
    }
    DeleteObjectLowLevel(mesh);
}
BENCHMARK(BM_LayoutIntoMeshScore);
} // namespace
