// One frame (layout and repaint) of a behaviour whose OnGUI draws N controls
// (a toolbar of three, then labels, boxes, buttons and toggles) through the
// GUI manager and the managed immediate-mode GUI, beside a native loop that
// draws the same backgrounds with DrawGUITexture and looks the same texts up
// in the text-mesh cache, same run; and the same controls inside a scroll
// view inside a window. The managed bytes a steady frame takes
// are reported as a counter: they must not grow with N.

#include "bench/BenchDevice.h"
#include "bench/ScriptingBenchSupport.h"

#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Shaders/Material.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace ScriptingBench;

BenchDevice& Device()
{
    static BenchDevice device;
    return device;
}

Font* TestFont()
{
    static Font* font = [] {
        Font* made = NewTestFont();
        SetGUIDefaultFont(made);
        return made;
    }();
    return font;
}

MonoClass* FrameClass()
{
    return ScriptClass("ControlFrame");
}

void CallFrameMethod(const char* name)
{
    MonoMethod* method = mono_class_get_method_from_name(FrameClass(), name, 0);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, nullptr, nullptr, &exception);
}

void SetControlCount(int count)
{
    mono_class_init(FrameClass());
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), FrameClass());
    mono_field_static_set_value(vtable, mono_class_get_field_from_name(FrameClass(), "controlCount"), &count);
}

void SetNested(bool nested)
{
    mono_class_init(FrameClass());
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), FrameClass());
    MonoBoolean value = nested ? 1 : 0;
    mono_field_static_set_value(vtable, mono_class_get_field_from_name(FrameClass(), "nested"), &value);
}

Texture* Background()
{
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), FrameClass());
    MonoObject* texture = nullptr;
    mono_field_static_get_value(vtable, mono_class_get_field_from_name(FrameClass(), "background"), &texture);
    return static_cast<Texture*>(ScriptObjectToObject(texture));
}

int64_t ManagedBytesAllocated()
{
    static MonoMethod* method = mono_class_get_method_from_name(mono_class_from_name(mono_get_corlib(), "System", "GC"),
                                                                "GetAllocatedBytesForCurrentThread", 0);
    MonoObject* exception = nullptr;
    MonoObject* boxed = mono_runtime_invoke(method, nullptr, nullptr, &exception);
    return boxed != nullptr ? *static_cast<int64_t*>(mono_object_unbox(boxed)) : -1;
}

void RegisterFont()
{
    RegisterObjectClass<Font>();
}

void Prepare()
{
    InitializeOnce(&RegisterFont);
    Device();
    TestFont();
    InitializeGUIManager();
    CallFrameMethod("Prepare");
}

void RunFrame(benchmark::State& state, bool nested)
{
    Prepare();
    const int count = static_cast<int>(state.range(0));
    SetControlCount(count);
    SetNested(nested);
    const std::vector<MonoBehaviour*> behaviours = MakeBehaviours("ControlFrame", 1);
    GUIManager& gui = *GetGUIManagerState();
    for (int i = 0; i < 8; ++i)
        gui.Repaint();
    // The managed bytes this thread allocated over 16 steady frames.
    const int64_t before = ManagedBytesAllocated();
    for (int i = 0; i < 16; ++i)
        gui.Repaint();
    const double bytes = static_cast<double>(ManagedBytesAllocated() - before) / 16.0;
    for (auto _ : state)
        gui.Repaint();
    state.counters["controls"] = count;
    state.counters["managedBytesPerFrame"] = bytes;
    DestroyBehaviours(behaviours);
    SetNested(false);
    CleanupGUIManager();
}

void BM_IMGUIFrame(benchmark::State& state)
{
    RunFrame(state, false);
}
BENCHMARK(BM_IMGUIFrame)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same controls inside a scroll view inside a window.
void BM_IMGUIFrameInScrollViewInWindow(benchmark::State& state)
{
    RunFrame(state, true);
}
BENCHMARK(BM_IMGUIFrameInScrollViewInWindow)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same backgrounds (the toolbar's three, then one per control) and the
// same texts, natively: a clip pass, DrawGUITexture with the style's borders,
// and each text's mesh from the text-mesh cache drawn with the GUI's clipped
// text material.
void BM_NativeGUIFrameBaseline(benchmark::State& state)
{
    Prepare();
    const int count = static_cast<int>(state.range(0));
    Texture* background = Background();
    Font* font = TestFont();
    struct Item
    {
        Rectf rect;
        std::u16string text;
    };
    std::vector<Item> items;
    const char16_t* segments[] = { u"One", u"Two", u"Three" };
    for (int i = 0; i < 3; ++i)
        items.push_back(Item { Rectf(i * 80.0f, 0.0f, 80.0f, 20.0f), segments[i] });
    const char16_t* texts[] = { u"Label", u"Box", u"Button", u"Toggle" };
    for (int i = 1; i < count; ++i)
        items.push_back(Item { Rectf((i % 4) * 80.0f, (i / 4) * 22.0f + 22.0f, 76.0f, 20.0f), texts[i % 4] });
    const ColorRGBA32 white(255, 255, 255, 255);
    Quarn::Material* textMaterial = GetGUIClipTextMaterial();
    static const FastPropertyName colorName("_Color");
    static const FastPropertyName mainTexName("_MainTex");
    const float pixelScale = font->GetPixelScale();
    GfxDevice& device = *gGfxDevice;
    for (auto _ : state)
    {
        GUIEvent event;
        event.type = GUIEvent::kRepaint;
        GUIClip::Begin(event, GUIEvent::kRepaint);
        textMaterial->SetColor(colorName, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f));
        textMaterial->SetTexture(mainTexName, font->m_Texture.Resolve());
        for (const Item& item : items)
        {
            DrawGUITexture(item.rect, background, 6, 6, 6, 6, white, GetGUIClipMaterial());
            // The text's mesh from the cache, drawn centred in the rectangle.
            const Utf16Text text(reinterpret_cast<const UInt16*>(item.text.data()), static_cast<int>(item.text.size()));
            TextMeshGenerator2* generator = TextMeshGenerator2::Get(text, font, 4, 0.0f, 16.0f, 0, 0);
            if (generator == nullptr)
                continue;
            const Vector2f offset = generator->GetTextOffset(item.rect);
            Matrix4x4f view;
            view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
            view.Scale(Vector3f(1.0f / pixelScale, 1.0f / pixelScale, 1.0f));
            device.SetViewMatrix(view.GetPtr());
            device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
            if (const ChannelBindings* channels = textMaterial->SetPass(0))
                generator->Render(*channels);
        }
        GUIClip::End(GUIEvent::kRepaint);
    }
    state.counters["controls"] = count;
}
BENCHMARK(BM_NativeGUIFrameBaseline)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
} // namespace
