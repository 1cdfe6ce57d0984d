// A camera's GUI layer drawing 50 GUI textures (nine-sliced panels of three
// images, tinted) and 10 GUI texts of thirty characters in the built-in
// font, on the game's 480 x 320 screen; beside a hand-written OpenGL ES 1.1
// loop that draws the same quads from arrays made once: each panel's nine
// quads with its image and colour, each text's glyph quads with the font's
// texture. Both end with glFinish, so each counts the driver's drawing too.
// The target is at most 2 times the hand-written loop, with no heap
// allocation in the layer's drawing (counted as a counter, and an error when
// not 0).

#include "bench/AllocationCounter.h"
#include "bench/BenchDevice.h"
#include "Platform/GLContext/GLES.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextLayout.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds one engine world with a camera, a GUI layer, panels and texts, and times it against raw
// GL calls fed from the same placement and texel functions. The world is made for whichever
// benchmark asks first and shared with the other; when its ready flag is false, both skip with an
// error. The hand-written side also borrows the world's texts and font, so its glyph quads come
// from the same layout code. Both sides draw through one GL context, so each invalidates the
// device's state before its timed loop.
const int kWidth = 480;
const int kHeight = 320;
const int kTextures = 50;
const int kTexts = 10;
const int kBorder = 6;
// Panel images: a power-of-two panel, a small button, a non-power-of-two card.
const int kImageSizes[3][2] = { { 32, 32 }, { 16, 16 }, { 24, 20 } };

// Tightly packed RGBA rows, width * 4 bytes each. The opaque frame is kBorder texels wide, the
// same width the nine-slice cuts off, so corners and edges hold only frame colour: in the 24 x 20
// image the see-through middle is x 6 to 17 and y 6 to 13. The middle's red tells the images
// apart: 60, 120, 180.
std::vector<uint8_t> ImageTexels(int image, int width, int height)
{
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
            const bool edge = x < kBorder || y < kBorder || x >= width - kBorder || y >= height - kBorder;
            t[0] = static_cast<uint8_t>(edge ? 200 : 60 + image * 60);
            t[1] = static_cast<uint8_t>(edge ? 180 : 90);
            t[2] = static_cast<uint8_t>(edge ? 40 : 160);
            t[3] = static_cast<uint8_t>(edge ? 255 : 220);
        }
    return texels;
}

// Thirty characters a line.
std::string TextLine(int index)
{
    // This comes to 31 characters for a one-digit level and 32 for level 10, so the resize below
    // cuts the tail and every line ends up equally long: the first one ends in "Time 0:".
    std::string line = "Score " + std::to_string(100000 + index * 4321) + "  Level " + std::to_string(index + 1) + "  Time 0:4";
    line.resize(30, '0');
    return line;
}

// One panel's rectangle in window pixels, its index into kImageSizes and its tint. The engine's
// elements and the hand-written arrays are both filled from it, which keeps the two sides
// comparable.
struct PanelPlace
{
    float x, y, w, h;
    int image;
    ColorRGBAf color;
};

// Ten panels to a row, in steps of 47 x 30 pixels, so the 44 x 28 panels never overlap. Index 23
// is column 3, row 2: x = 4 + 141 = 145, y = 8 + 60 = 68, image 2. The last, 49, starts at (427,
// 128) and ends at (471, 156), inside the 480 x 320 window.
PanelPlace PanelAt(int index)
{
    const int column = index % 10, row = index / 10;
    const float x = 4.0f + column * 47.0f, y = 8.0f + row * 30.0f;
    const ColorRGBAf colors[3] = { ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBAf(0.6f, 0.4f, 0.3f, 0.5f), ColorRGBAf(0.3f, 0.5f, 0.6f, 0.4f) };
    return PanelPlace { x, y, 44.0f, 28.0f, index % 3, colors[index % 3] };
}

// Everything the layer needs to draw, set up in the constructor in dependency order: device,
// resource path, engine, managers, then textures and scene objects. A step that fails leaves ready
// false, and the benchmarks test that before touching any other member.
struct World
{
    BenchDevice device { kWidth, kHeight };
    std::unique_ptr<PathNamePersistentManager> persistent;
    RenderManager* renderManager = nullptr;
    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
    Texture2D* images[3] = {};
    std::vector<GUIText*> texts;
    bool ready = false;

    World()
    {
        if (device.Get() == nullptr)
            return;
        SetMainThreadID(CurrentThreadID());
        // The built-in shaders and font come from the built data folder.
        persistent = std::make_unique<PathNamePersistentManager>(0, 2);
        std::string resources = QUARN_DATA_DIR;
        resources += "/quarn default resources";
        // The path has to be mapped before the engine is initialized below, since the built-in
        // shaders and font are read from it.
        persistent->SetPathRemap(kResourcesLibraryPath, resources);
        InstallRuntimeHooks();
        InitializeEngine();
        InitializeEngineGraphics();
        ManagerTable& table = GetManagerTable();
        renderManager = static_cast<RenderManager*>(CreateDefaultGameManager(RenderManager::GetClassIDStatic()));
        table.managers[kRenderManager] = renderManager;
        table.managers[kTimeManager] = CreateDefaultGameManager(TimeManager::GetClassIDStatic());
        table.managers[kSceneManager] = CreateDefaultGameManager(Quarn::Scene::GetClassIDStatic());
        renderManager->SetWindowRect(Rectf(0, 0, kWidth, kHeight));

        for (int i = 0; i < 3; ++i)
        {
            const int w = kImageSizes[i][0], h = kImageSizes[i][1];
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
            texture->SetDefaults();
            texture->InitTexture(w, h, kTexFormatRGBA32);
            ImageReference image;
            texture->GetWriteImageReference(&image, 0, 0);
            const std::vector<uint8_t> texels = ImageTexels(i, w, h);
            for (int y = 0; y < h; ++y)
                std::copy(&texels[static_cast<size_t>(y) * w * 4], &texels[static_cast<size_t>(y + 1) * w * 4], image.GetImageData() + y * image.GetRowBytes());
            texture->GetSettings().m_FilterMode = kTexFilterNearest;
            texture->GetSettings().m_WrapMode = kTexWrapClamp;
            texture->Awake(kAwakeCreatedAtRunTime);
            texture->Apply();
            texture->ApplySettings();
            images[i] = texture;
        }

        std::string error;
        Quarn::GameObject* eye = CreateGameObjectWithComponents("GUI Camera", { "Transform" });
        camera = static_cast<Camera*>(AddComponent(*eye, Camera::GetClassIDStatic(), nullptr, error));
        layer = static_cast<GUILayer*>(AddComponent(*eye, GUILayer::GetClassIDStatic(), nullptr, error));
        for (int i = 0; i < kTextures; ++i)
        {
            const PanelPlace place = PanelAt(i);
            Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Panel", { "Transform" });
            Transform* transform = gameObject->QueryComponent<Transform>();
            // With no scale in x and y, the panel's size comes from the pixel inset alone, as in
            // the hand-written arrays. Each panel gets a z of its own, 0 to 49, and the texts
            // start at 100, matching the order of the hand-written loop: panels by index, then
            // texts.
            transform->SetLocalScale(Vector3f(0, 0, 1));
            transform->SetPosition(Vector3f(0, 0, static_cast<float>(i)));
            GUITexture* element = static_cast<GUITexture*>(AddComponent(*gameObject, GUITexture::GetClassIDStatic(), nullptr, error));
            element->m_PixelInset = Rectf(place.x, place.y, place.w, place.h);
            element->m_LeftBorder = element->m_RightBorder = element->m_TopBorder = element->m_BottomBorder = kBorder;
            element->SetTexture(images[place.image]);
            element->SetColor(place.color);
        }
        for (int i = 0; i < kTexts; ++i)
        {
            Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Text", { "Transform" });
            // A text's position is a fraction of the window: x is 0.05 * 480 = 24 pixels, and y
            // runs from 0.95 * 320 = 304 down to 0.14 * 320 = 44.8 for the tenth text.
            gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.05f, 0.95f - i * 0.09f, 100.0f + i));
            GUIText* text = static_cast<GUIText*>(AddComponent(*gameObject, GUIText::GetClassIDStatic(), nullptr, error));
            text->m_Text = TextLine(i);
            texts.push_back(text);
        }
        // The font is asked for only once the camera and layer are known to exist. A null font
        // means the built-in one did not load, and the texts would have no glyphs to draw.
        ready = camera != nullptr && layer != nullptr && texts.back()->GetFontAndMaterial().first != nullptr;
    }
};

World& GetWorld()
{
    // Made on first use and never deleted, so the raw engine pointers it holds stay good for both
    // benchmarks, in whatever order they run.
    static World* world = new World();
    return *world;
}

// Draws a few untimed frames, checks by reading pixels back that something reaches the window, and
// only then times the layer. Without that check, a layer that silently draws nothing would look
// like a very fast one.
void BM_GUILayerFrame(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device or no built-in font");
        return;
    }
    // The hand-written benchmark changes GL state behind the device's back, so nothing the device
    // remembers may be relied on here.
    gGfxDevice->InvalidateState();
    world.renderManager->SetCurrentCamera(world.camera);
    glViewport(0, 0, kWidth, kHeight);
    // The registry's changes and the text cache settle in the first frames.
    for (int i = 0; i < 4; ++i)
    {
        world.layer->RenderAfterScene();
        // The arena is emptied after each draw, here and in the timed loop, so that one frame's
        // temporary memory does not pile up on the next.
        GetTemporaryArena().Reset();
    }
    // The layer must draw: a black window gets the panels' colours.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    world.layer->RenderAfterScene();
    GetTemporaryArena().Reset();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The window was cleared to zero in all four channels, so only a buffer in which all 614,400
    // bytes are still zero counts as nothing drawn.
    if (std::count(pixels.begin(), pixels.end(), uint8_t(0)) == static_cast<long>(pixels.size()))
    {
        state.SkipWithError("the GUI layer drew nothing");
        return;
    }
    long allocations = 0;
    for (auto _ : state)
    {
        // The count is zeroed just before the draw and read just after it, so allocations made by
        // the arena reset or the driver's finish are not charged to the layer. Both of those are
        // still part of the measured time.
        gAllocations = 0;
        world.layer->RenderAfterScene();
        allocations += gAllocations.load();
        GetTemporaryArena().Reset();
        glFinish();
    }
    state.counters["heapAllocationsPerFrame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["elements"] = kTextures + kTexts;
    // The test uses the total, not the average per frame: a single allocation in the whole run is
    // enough to report an error.
    if (allocations != 0)
        state.SkipWithError("the GUI layer allocated on the heap while drawing");
    world.renderManager->SetCurrentCamera(nullptr);
}
BENCHMARK(BM_GUILayerFrame)->Unit(benchmark::kMicrosecond);

// One textured, coloured nine-slice panel: 16 vertices, 54 indices.
struct PanelArrays
{
    // A 4 x 4 grid of vertices: two floats of position, two of texture coordinates and four colour
    // bytes for each of the 16. Neighbouring cells share vertices, and the indices are the same
    // for every panel.
    GLfloat positions[32];
    GLfloat uvs[32];
    GLubyte colors[64];
};

// Baseline: the same quads drawn by hand from arrays made before the loop.
void BM_HandWrittenGUIQuads(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device or no built-in font");
        return;
    }
    // Names 0 to 2 are the panel images, indexed by PanelPlace's image; name 3 stands in for the
    // font's texture.
    GLuint textures[4] = {};
    glGenTextures(4, textures);
    for (int i = 0; i < 3; ++i)
    {
        const int w = kImageSizes[i][0], h = kImageSizes[i][1];
        const std::vector<uint8_t> texels = ImageTexels(i, w, h);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Rows are read without padding. The RGBA rows are multiples of four bytes anyway, but the
        // setting carries over to the one-byte alpha upload below, whose width need not be.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, so without
        // this the texture would be incomplete and not applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The font's glyph texture: an alpha image of the font texture's size.
    Font* font = world.texts.front()->GetFontAndMaterial().first;
    Texture* fontTexture = font->m_Texture.Resolve();
    const int fontWidth = fontTexture != nullptr ? fontTexture->GetDataWidth() : 256;
    const int fontHeight = fontTexture != nullptr ? fontTexture->GetDataHeight() : 256;
    {
        // Every texel is full alpha, so glyphs come out as solid boxes; the quads and the
        // texture's size, not the letter shapes, are what the comparison needs.
        std::vector<uint8_t> alpha(static_cast<size_t>(fontWidth) * fontHeight, 255);
        glBindTexture(GL_TEXTURE_2D, textures[3]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, fontWidth, fontHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    // The panels' nine-slice grids in window pixels, y up.
    std::vector<PanelArrays> panels(kTextures);
    std::vector<int> panelImages(kTextures);
    for (int i = 0; i < kTextures; ++i)
    {
        const PanelPlace place = PanelAt(i);
        const float tw = static_cast<float>(kImageSizes[place.image][0]), th = static_cast<float>(kImageSizes[place.image][1]);
        // Panel 0 is cut at x = 4, 10, 42, 48. In its 32-texel image the matching cuts are 0,
        // 0.1875, 0.8125 and 1, so the 6-pixel borders map one to one onto 6 texels and only the
        // middle is stretched.
        const float xs[4] = { place.x, place.x + kBorder, place.x + place.w - kBorder, place.x + place.w };
        const float ys[4] = { place.y, place.y + kBorder, place.y + place.h - kBorder, place.y + place.h };
        const float us[4] = { 0, kBorder / tw, 1 - kBorder / tw, 1 };
        const float vs[4] = { 0, kBorder / th, 1 - kBorder / th, 1 };
        PanelArrays& arrays = panels[static_cast<size_t>(i)];
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                const int v = row * 4 + column;
                arrays.positions[v * 2] = xs[column];
                arrays.positions[v * 2 + 1] = ys[row];
                arrays.uvs[v * 2] = us[column];
                arrays.uvs[v * 2 + 1] = vs[row];
                // Adding 0.5 rounds to the nearest byte: 0.5 * 255 + 0.5 gives 128.
                const GLubyte rgba[4] = { static_cast<GLubyte>(place.color.r * 255 + 0.5f), static_cast<GLubyte>(place.color.g * 255 + 0.5f),
                                          static_cast<GLubyte>(place.color.b * 255 + 0.5f), static_cast<GLubyte>(place.color.a * 255 + 0.5f) };
                std::copy(rgba, rgba + 4, &arrays.colors[v * 4]);
            }
        panelImages[static_cast<size_t>(i)] = place.image;
    }
    GLushort nineSlice[54];
    {
        int k = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const GLushort a = static_cast<GLushort>(row * 4 + column), b = static_cast<GLushort>(a + 1), c = static_cast<GLushort>(a + 4),
                               d = static_cast<GLushort>(a + 5);
                // Two triangles that share the diagonal b-c. The first cell gives 0, 4, 1 and 1,
                // 4, 5; the last starts at vertex 10 and ends at 15, the grid's last vertex. Nine
                // cells of six indices fill the 54 entries exactly.
                const GLushort quad[6] = { a, c, b, b, c, d };
                for (GLushort index : quad)
                    nineSlice[k++] = index;
            }
    }

    // The texts' glyph quads, laid out once as the element lays them out,
    // placed at the element's pixel position.
    struct TextArrays
    {
        std::vector<TextVertex> vertices;
        std::vector<GLushort> indices;
        float x, y, scale;
    };
    std::vector<TextArrays> texts;
    for (GUIText* text : world.texts)
    {
        TextLayout layout;
        text->FillLayout(layout, font);
        // Sized for the most that can be written, four vertices and six indices a unit: 30 units
        // would take 120 and 180. Generate reports how many it really wrote, and the arrays are
        // then cut to that, because the draw call takes its index count from the array's size.
        const int units = layout.GetLaidOutLength();
        TextArrays arrays;
        arrays.vertices.resize(static_cast<size_t>(units) * 4);
        arrays.indices.resize(static_cast<size_t>(units) * 6);
        int vertexCount = 0, indexCount = 0;
        AABB box;
        layout.Generate(arrays.vertices.data(), arrays.indices.data(), vertexCount, indexCount, box);
        arrays.vertices.resize(static_cast<size_t>(vertexCount));
        arrays.indices.resize(static_cast<size_t>(indexCount));
        const Vector3f p = text->GetGameObject().QueryComponent<Transform>()->GetPosition();
        // Rounded to whole pixels, so glyphs are not drawn between them: the tenth text's 44.8
        // becomes 45.
        arrays.x = std::floor(kWidth * p.x + 0.5f);
        arrays.y = std::floor(kHeight * p.y + 0.5f);
        // Brings the layout's coordinates back to window pixels; a font pixel scale of 2 gives
        // 0.5.
        arrays.scale = 1.0f / font->GetPixelScale();
        texts.push_back(std::move(arrays));
    }

    gGfxDevice->InvalidateState();
    // While a buffer is bound, GL takes the array and index pointers as offsets into it. With none
    // bound they are plain addresses, which is what the loop passes.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (auto _ : state)
    {
        // All the state is set again in every iteration, so its cost is measured as part of the
        // frame.
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel with the origin at the bottom left, as the panel and text
        // positions assume. The panels' two-component vertices get z = 0, which lies inside the
        // depth range.
        glOrthof(0, kWidth, 0, kHeight, -1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        for (int i = 0; i < kTextures; ++i)
        {
            const PanelArrays& arrays = panels[static_cast<size_t>(i)];
            glBindTexture(GL_TEXTURE_2D, textures[panelImages[static_cast<size_t>(i)]]);
            glVertexPointer(2, GL_FLOAT, 0, arrays.positions);
            glTexCoordPointer(2, GL_FLOAT, 0, arrays.uvs);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, arrays.colors);
            glDrawElements(GL_TRIANGLES, 54, GL_UNSIGNED_SHORT, nineSlice);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        // Drawing with a colour array leaves the current colour undefined, so it has to be set
        // before the texts, which have no array of their own.
        glColor4f(1, 1, 1, 1);
        glBindTexture(GL_TEXTURE_2D, textures[3]);
        for (const TextArrays& text : texts)
        {
            // Starting from identity keeps one text's placement from adding to the last. The scale
            // is given after the translation and so acts on the vertices first, leaving the offset
            // in whole pixels.
            glLoadIdentity();
            glTranslatef(text.x, text.y, 0);
            glScalef(text.scale, text.scale, 1);
            // Position and texture coordinate sit side by side in each TextVertex, so both
            // pointers step by its full size.
            glVertexPointer(3, GL_FLOAT, sizeof(TextVertex), &text.vertices[0].position);
            glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &text.vertices[0].uv);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(text.indices.size()), GL_UNSIGNED_SHORT, text.indices.data());
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glFinish();
    }
    glDeleteTextures(4, textures);
    // The bindings, matrices and blending were changed without the device's knowledge; it must not
    // go on trusting its record of them.
    gGfxDevice->InvalidateState();
    state.counters["elements"] = kTextures + kTexts;
}
BENCHMARK(BM_HandWrittenGUIQuads)->Unit(benchmark::kMicrosecond);
} // namespace
