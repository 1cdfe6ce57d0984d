// Lights, ambient light and fog as the vertex-lit loop sets them, against
// plain OpenGL ES 1.1 setting the same fixed-function state by hand.

#include "Runtime/Export/Tests/Graphics/GraphicsScriptTest.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/WindowReferenceGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderState.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <fstream>
#include <set>
#include <sstream>

namespace LightPixelTests
{

namespace
{
// The material is plain white for diffuse and ambient and no texture is set, so a pixel shows the
// sum of ambient and light directly. Cull Off keeps the triangles' winding out of the comparison.
const char* const kLitShaderSource = R"(
Shader "Test/LitWhite" {
    SubShader {
        Pass { Tags { "LightMode" = "Vertex" } Cull Off Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) } Lighting On }
    }
})";

// A 6 x 4 grid facing -z (towards the camera), 13 x 9 vertices, so that the
// per-vertex light shows where each light falls.
const int kColumns = 13, kRows = 9;

// Row by row from the bottom left, x running fastest, so vertex (x, y) has index y * kColumns + x.
// The last one, x = 12 and y = 8, lands on (3, 2, 0). GridIndices relies on this order.
std::vector<Vector3f> GridVertices()
{
    std::vector<Vector3f> vertices;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            vertices.push_back(Vector3f(-3.0f + 0.5f * static_cast<float>(x), -2.0f + 0.5f * static_cast<float>(y), 0.0f));
    return vertices;
}

// Two triangles for each of the 12 x 8 cells, 576 indices in all. The first cell has a = 0, b = 1,
// c = 13, d = 14 and gives 0, 13, 1 and 1, 13, 14. The loops stop one short of the last row and
// column because a cell reaches one vertex further each way.
std::vector<UInt16> GridIndices()
{
    std::vector<UInt16> indices;
    for (int y = 0; y + 1 < kRows; ++y)
        for (int x = 0; x + 1 < kColumns; ++x)
        {
            const UInt16 a = static_cast<UInt16>(y * kColumns + x), b = static_cast<UInt16>(a + 1), c = static_cast<UInt16>(a + kColumns),
                         d = static_cast<UInt16>(c + 1);
            indices.insert(indices.end(), { a, c, b, b, c, d });
        }
    return indices;
}

// One light of the picture, as the reference sets it.
struct ReferenceLight
{
    int type;
    // AddLight turns the object for (0, -1, 0) and for no other forward, so any light that is not
    // pointing straight down has to be given as (0, 0, 1), the direction of an unturned object.
    // Otherwise the engine and the reference would light differently.
    Vector3f position, forward;
    ColorRGBAf color;
    // The spot angle is the full cone in degrees; Reference halves it for GL. Range divides in the
    // attenuation, so it must not be zero for a point or spot light.
    float range, spotAngle;
};
} // namespace

// Each test builds a scene, lets the engine draw it and reads the window, then draws the same
// picture with bare GL calls and compares the two. m_Settings carries ambient light, fog and sky
// from the test to the engine through the manager table.
class LightPixelTest : public GraphicsScriptTest
{
protected:
    void SetUp() override
    {
        GraphicsScriptTest::SetUp();
        m_Settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::GetClassIDStatic()));
        m_Settings->SetDefaults();
        GetManagerTable().managers[kRenderSettingsManager] = m_Settings;
    }
    void TearDown() override
    {
        // The base class goes first, while the settings object in the manager table is still
        // alive; only then is that object deleted.
        GraphicsScriptTest::TearDown();
        DeleteObjectLowLevel(m_Settings);
        // The fog mode is global and would outlast the fixture, so it is put back for whichever
        // test runs next.
        Matscript::SetGlobalFogMode(kFogDisabled);
    }

    Light* AddLight(const ReferenceLight& l)
    {
        Quarn::GameObject* gameObject = NewGameObject("Light", l.position);
        // A quarter turn about +x carries +z to -y, which is the forward asked for.
        if (l.forward == Vector3f(0, -1, 0))
            gameObject->QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        std::string error;
        Light* light = static_cast<Light*>(AddComponent(*gameObject, Light::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(l.type);
        light->SetColor(l.color);
        light->SetRange(l.range);
        light->SetSpotAngle(l.spotAngle);
        // Comes after the placement and every setter, so that the light is told of its transform
        // once all its values are final.
        light->TransformChanged(0);
        return light;
    }

    // The hand-written frame: the lights in the order given (the engine's
    // best first), the halved ambient, the fog, then the grid.
    std::vector<uint8_t> Reference(const std::vector<ReferenceLight>& lights, const ColorRGBAf& ambient, int fogMode, float fogStart, float fogEnd,
                                   float fogDensity, const ColorRGBAf& fogColor)
    {
        ReferenceDrawing reference;
        reference.Begin(kBackground);
        // Has to describe the same view as NewOrthographicCamera, or the grids would not cover the
        // same pixels. It must also precede the lights, since GL transforms a light's position and
        // spot direction by the model-view current at the call.
        reference.OrthographicCamera(3.0f, 10.0f, 1.0f, 20.0f);
        glEnable(GL_LIGHTING);
        // Ambient (0.4, 0.2, 0.6) becomes (0.2, 0.1, 0.3). With the white material this is the
        // amount a vertex gets even where no light reaches it.
        const float halfAmbient[4] = { ambient.r * 0.5f, ambient.g * 0.5f, ambient.b * 0.5f, ambient.a * 0.5f };
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, halfAmbient);
        // Black goes into each light's own ambient term, so the light model's ambient is the one
        // ambient source.
        const float white[4] = { 1, 1, 1, 1 }, black[4] = { 0, 0, 0, 0 };
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const ReferenceLight& l = lights[i];
            // GL numbers its lights consecutively from GL_LIGHT0. ES 1.1 promises no more than
            // eight, so the list passed in should not be longer than that.
            const GLenum name = GL_LIGHT0 + static_cast<GLenum>(i);
            glEnable(name);
            // Positions and directions in world space: the model-view holds the view alone.
            if (l.type == kLightDirectional)
            {
                // GL wants the vector towards the light, hence the negated forward; w = 0 marks it
                // as a direction, for which attenuation is not applied. Forward (0, 0, 1) gives
                // (0, 0, -1), the grid's own normal, so the whole grid gets the full colour.
                const float towards[4] = { -l.forward.x, -l.forward.y, -l.forward.z, 0 };
                glLightfv(name, GL_POSITION, towards);
            }
            else
            {
                const float position[4] = { l.position.x, l.position.y, l.position.z, 1 };
                glLightfv(name, GL_POSITION, position);
                glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
                // Together with the constant term this gives 1 / (1 + 25 * d^2 / range^2). For
                // range 10 the factor is 0.25, so at distance 2 half the light is left, and at
                // distance 10 it is 1/26, not zero: there is no cut at the range.
                glLightf(name, GL_QUADRATIC_ATTENUATION, 25.0f / (l.range * l.range));
            }
            if (l.type == kLightSpot)
            {
                const float direction[4] = { l.forward.x, l.forward.y, l.forward.z, 0 };
                glLightfv(name, GL_SPOT_DIRECTION, direction);
                // GL measures the cutoff from the axis to the edge of the cone, so a spot angle of
                // 60 is set as 30.
                glLightf(name, GL_SPOT_CUTOFF, l.spotAngle * 0.5f);
                // Narrower cones fall off more sharply from the axis: a spot angle of 60 gives
                // exponent 12, and 30 gives 15.
                glLightf(name, GL_SPOT_EXPONENT, 18.0f - 0.1f * l.spotAngle);
            }
            const float color[4] = { l.color.r, l.color.g, l.color.b, l.color.a };
            glLightfv(name, GL_DIFFUSE, color);
            glLightfv(name, GL_SPECULAR, color);
            glLightfv(name, GL_AMBIENT, black);
        }
        if (fogMode != kFogDisabled)
        {
            // Indexed by the engine's fog mode, so the entries must stay in the order of
            // kFogLinear, kFogExp and kFogExp2. Entry 0 only fills the place of the disabled mode,
            // which never gets here.
            static const GLenum kModes[4] = { 0, GL_LINEAR, GL_EXP, GL_EXP2 };
            glEnable(GL_FOG);
            glFogx(GL_FOG_MODE, static_cast<GLfixed>(kModes[fogMode]));
            // Start and end count only for linear fog and density only for the two exponential
            // modes, so all three can be set whatever the mode. From 5 to 25, a point at eye
            // distance 15 keeps (25 - 15) / 20 = half of its own colour.
            glFogf(GL_FOG_START, fogStart);
            glFogf(GL_FOG_END, fogEnd);
            glFogf(GL_FOG_DENSITY, fogDensity);
            const float color[4] = { fogColor.r, fogColor.g, fogColor.b, fogColor.a };
            glFogfv(GL_FOG_COLOR, color);
        }
        const std::vector<Vector3f> vertices = GridVertices();
        const std::vector<Vector3f> normals(vertices.size(), Vector3f(0, 0, -1));
        const std::vector<UInt16> indices = GridIndices();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // GL keeps only the pointers, so the vectors must stay alive and unchanged until
        // glDrawElements has returned.
        glVertexPointer(3, GL_FLOAT, sizeof(Vector3f), vertices.data());
        glNormalPointer(GL_FLOAT, sizeof(Vector3f), normals.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        // Switched off again because the next case may use fewer lights, and one left on in a
        // later slot would add to its picture.
        for (size_t i = 0; i < lights.size(); ++i)
            glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        return reference.Read();
    }

    // Uses the same vertices, normals and indices as Reference. Light is computed at the vertices
    // and interpolated across triangles, so cells split along the other diagonal would already
    // give different pixels.
    Mesh* NewGrid()
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        const std::vector<Vector3f> vertices = GridVertices();
        const std::vector<Vector3f> normals(vertices.size(), Vector3f(0, 0, -1));
        const std::vector<UInt16> indices = GridIndices();
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), vertices.size()));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
        EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
        // Must follow SetVertices, as the bounds are worked out from the positions.
        mesh->RecalculateBounds();
        return mesh;
    }

    // Made in SetUp and deleted in TearDown; the tests change it but must not delete it.
    RenderSettings* m_Settings = nullptr;
};

// Each case adds its lights to the scene in list order and hands the reference the order worked
// out by hand in best. The same ambient, fog numbers and fog colour go to both sides.
TEST_F(LightPixelTest, LightsAmbientAndFogDrawAsTheHandWrittenState)
{
    // Scores from the grid's centre (the origin): directional lum; point and
    // spot lum / (1 + 25 / range^2 * d^2). The reference sets them best first.
    const ReferenceLight sun { kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 1), ColorRGBAf(0.2f, 0.3f, 0.4f, 1), 10, 30 };     // 0.281
    // The luminance here is 0.3 * 0.3 + 0.59 * 0.9 + 0.11 * 0.3 = 0.654. The squared distance to
    // the origin is 4 + 9 = 13, and 1 + 0.25 * 13 = 4.25.
    const ReferenceLight spot { kLightSpot, Vector3f(-2, 0, -3), Vector3f(0, 0, 1), ColorRGBAf(0.3f, 0.9f, 0.3f, 1), 10, 60 };         // 0.654 / 4.25 = 0.154
    const ReferenceLight lamp { kLightPoint, Vector3f(1, 0.5f, -2), Vector3f(0, 0, 1), ColorRGBAf(1, 0.5f, 0.25f, 1), 6, 30 };         // 0.6225 / 4.82 = 0.129
    struct Case
    {
        const char* what;
        std::vector<ReferenceLight> lights; // in list order
        // GL adds the lights up before clamping, so order alone hardly shows in the pixels. What
        // does show is which lights are in: of the ten in the last case, indices 0 and 2 are
        // missing here.
        std::vector<int> best;              // indices into lights, best first
        // When false, the settings still receive a fog mode, so the case also checks that the flag
        // by itself keeps fog off. The reference is then given kFogDisabled.
        bool fog;
        int fogMode;
    };
    const Case cases[] = {
        { "one point light", { lamp }, { 0 }, false, 3 },
        { "a spot light", { spot }, { 0 }, false, 3 },
        { "three kinds, best first", { lamp, spot, sun }, { 2, 1, 0 }, false, 3 },
        { "linear fog", { lamp, sun }, { 1, 0 }, true, kFogLinear },
        { "exponential fog", { lamp }, { 0 }, true, kFogExp },
        { "squared exponential fog", { spot, sun }, { 1, 0 }, true, kFogExp2 },
        // Ten point lights of range 10 (25 / range^2 = 0.25) at z -4 to -1:
        // score lum / (1 + 0.25 d^2) from the origin. The device takes eight;
        // the red top left (0.0238) and blue bottom left (0.0148) are left out.
        { "ten lights, the best eight",
          {
              { kLightPoint, Vector3f(-3, 2, -2), Vector3f(0, 0, 1), ColorRGBAf(0.30f, 0.05f, 0.05f, 1), 10, 30 },  // 0.125 / 5.25 = 0.0238
              { kLightPoint, Vector3f(3, 2, -2), Vector3f(0, 0, 1), ColorRGBAf(0.05f, 0.30f, 0.05f, 1), 10, 30 },   // 0.1975 / 5.25 = 0.0376
              { kLightPoint, Vector3f(-3, -2, -2), Vector3f(0, 0, 1), ColorRGBAf(0.05f, 0.05f, 0.30f, 1), 10, 30 }, // 0.0775 / 5.25 = 0.0148
              { kLightPoint, Vector3f(3, -2, -2), Vector3f(0, 0, 1), ColorRGBAf(0.25f, 0.25f, 0.05f, 1), 10, 30 },  // 0.228 / 5.25 = 0.0434
              { kLightPoint, Vector3f(0, 0, -4), Vector3f(0, 0, 1), ColorRGBAf(0.05f, 0.25f, 0.25f, 1), 10, 30 },   // 0.19 / 5 = 0.0380
              { kLightPoint, Vector3f(-1, 1, -1), Vector3f(0, 0, 1), ColorRGBAf(0.10f, 0.10f, 0.10f, 1), 10, 30 },  // 0.1 / 1.75 = 0.0571
              { kLightPoint, Vector3f(1, -1, -1), Vector3f(0, 0, 1), ColorRGBAf(0.15f, 0.05f, 0.20f, 1), 10, 30 },  // 0.0965 / 1.75 = 0.0551
              { kLightPoint, Vector3f(0, 2, -3), Vector3f(0, 0, 1), ColorRGBAf(0.20f, 0.20f, 0.20f, 1), 10, 30 },   // 0.2 / 4.25 = 0.0471
              { kLightPoint, Vector3f(2, 0, -1), Vector3f(0, 0, 1), ColorRGBAf(0.08f, 0.08f, 0.08f, 1), 10, 30 },   // 0.08 / 2.25 = 0.0356
              { kLightPoint, Vector3f(-2, 0, -3), Vector3f(0, 0, 1), ColorRGBAf(0.30f, 0.30f, 0.30f, 1), 10, 30 },  // 0.3 / 4.25 = 0.0706
          },
          { 9, 5, 6, 7, 3, 4, 1, 8 },
          false,
          3 },
    };
    const ColorRGBAf ambient(0.4f, 0.2f, 0.6f, 1);
    const ColorRGBAf fogColor(0.5f, 0.6f, 0.7f, 1);
    for (const Case& c : cases)
    {
        m_Settings->SetAmbientLight(ambient);
        m_Settings->SetUseFog(c.fog);
        m_Settings->SetFogMode(c.fogMode);
        m_Settings->SetLinearFog(5.0f, 25.0f);
        m_Settings->SetFogDensity(0.08f);
        m_Settings->SetFogColor(fogColor);
        // Called after the setters so that it sees the finished values of this case.
        m_Settings->Awake(kAwakeCreatedAtRunTime);
        for (const ReferenceLight& l : c.lights)
            AddLight(l);
        NewMeshObject("Grid", NewGrid(), { NewMaterial(NewShaderFromSource(kLitShaderSource), ColorRGBAf(1, 1, 1, 1)) });
        NewOrthographicCamera();
        RenderFrame();
        // The reference draws into the same window, so the engine's picture has to be copied out
        // first.
        const std::vector<uint8_t> engine = ReadWindow();
        // Reference enables only the slots of its own list. A light the engine left on in a higher
        // slot would otherwise brighten the expected picture.
        gGfxDevice->DisableLights(0);
        std::vector<ReferenceLight> ordered;
        for (int i : c.best)
            ordered.push_back(c.lights[static_cast<size_t>(i)]);
        const std::vector<uint8_t> expected = Reference(ordered, ambient, c.fog ? c.fogMode : kFogDisabled, 5.0f, 25.0f, 0.08f, fogColor);
        // Reference has changed GL state without the device knowing. Whatever the device remembers
        // of that state must be dropped before the next RenderFrame relies on it.
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(SamePixels(expected, engine, kWidth)) << c.what;
        // Byte offset of the middle pixel at four bytes a pixel. Its red, green and blue are
        // compared with those of the first pixel, a corner outside the grid; without this, two
        // empty pictures would count as a match.
        const size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
        EXPECT_NE(std::vector<uint8_t>(engine.begin() + centre, engine.begin() + centre + 3),
                  std::vector<uint8_t>(engine.begin(), engine.begin() + 3)) << c.what << ": the grid is drawn over the background";
        // Lights, grid and camera must go before the next case, or its scene would hold the lights
        // of both.
        DeleteAllGameObjectsAndComponents();
    }
}

// ---- Lightmaps and skies ----

namespace
{
// Checker bytes as the test scripts' Checker lays them out: a in the bottom
// left and top right, b in the other two. Colours are given in bytes so
// that the texture holds them exactly.
struct CheckerColours
{
    uint8_t a[4], b[4];
    // A and B feed the engine's texture as floats, while Bytes feeds the reference. Both come from
    // the same stored bytes, so the two textures cannot drift apart when a colour is edited.
    ColorRGBAf A() const { return ColorRGBAf(a[0] / 255.0f, a[1] / 255.0f, a[2] / 255.0f, a[3] / 255.0f); }
    ColorRGBAf B() const { return ColorRGBAf(b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f); }
    // Sixteen bytes for a 2 x 2 RGBA image, bottom row first as GL reads it: a b, then b a.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes;
        for (const uint8_t* c : { a, b, b, a })
            bytes.insert(bytes.end(), c, c + 4);
        return bytes;
    }
};

// Reads the shader from the source tree unchanged, line ends included. A file that cannot be
// opened yields an empty string, with no error raised here.
std::string ReadBuiltinShader(const char* file)
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/Builtin/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixed names instead of generated ones, so they must not meet any texture name the engine has in
// use. The sky takes seven in a row: 60110 to 60115 for the faces and 60116 for the backdrop.
const GLuint kLightmapReferenceName = 60101, kMainReferenceName = 60102, kSkyReferenceNames = 60110;
} // namespace

TEST_F(LightPixelTest, ALightmappedQuadDrawsTheLightmapOnTheSecondCoordinatesAsTheHandWrittenTwoUnits)
{
    // The built-in lit shader's lightmapped pass: the lightmap through the
    // renderer's tiling and offset, times the tint, times the texture.
    Shader* shader = NewShaderFromSource(ReadBuiltinShader("Normal-Diffuse.shader").c_str());
    ASSERT_NE(shader, nullptr);
    const CheckerColours lightmapColours { { 200, 180, 120, 255 }, { 60, 90, 150, 255 } };
    const CheckerColours mainColours { { 255, 255, 255, 255 }, { 40, 200, 170, 255 } };
    ColorRGBAf la = lightmapColours.A(), lb = lightmapColours.B(), ma = mainColours.A(), mb = mainColours.B();
    Texture2D* lightmap = Native<Texture2D>(Probe("Checker", { &la, &lb }));
    Texture2D* mainTexture = Native<Texture2D>(Probe("Checker", { &ma, &mb }));
    ASSERT_TRUE(lightmap != nullptr && mainTexture != nullptr);

    // The fixture does not provide lightmap settings, so this test makes its own, puts them in the
    // manager table and takes them out again at the end.
    LightmapSettings* lightmaps = static_cast<LightmapSettings*>(Object::Produce(LightmapSettings::GetClassIDStatic()));
    lightmaps->SetDefaults();
    GetManagerTable().managers[kLightmapSettingsManager] = lightmaps;
    LightmapData pair;
    pair.m_Lightmap = lightmap;
    lightmaps->SetLightmaps({ pair });

    // A quad whose second coordinates run the other way from its first, so
    // that a unit given the wrong set shows.
    const Vector3f corners[4] = { Vector3f(-2, -1.5f, 0), Vector3f(2, -1.5f, 0), Vector3f(2, 1.5f, 0), Vector3f(-2, 1.5f, 0) };
    const Vector2f uv[4] = { Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1) };
    const Vector2f uv1[4] = { Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0), Vector2f(0, 1) };
    const Vector3f normals[4] = { Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1) };
    // Clockwise as seen from the camera, like the grid's cells: bottom left, top right, bottom
    // right, then bottom left, top left, top right.
    const UInt16 indices[6] = { 0, 2, 1, 0, 3, 2 };
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetDefaults();
    mesh->Awake(kAwakeCreatedAtRunTime);
    ASSERT_TRUE(mesh->SetVertices(corners, 4));
    ASSERT_TRUE(mesh->SetNormals(normals, 4));
    ASSERT_TRUE(mesh->SetUv(uv, 4));
    // The second coordinates are written straight into the mesh's own array, so SetChannelsDirty
    // has to follow to mark the vertex data as changed.
    mesh->GetUv1().assign(uv1, uv1 + 4);
    mesh->SetChannelsDirty(true, false);
    ASSERT_TRUE(mesh->SetIndicesUInt16(indices, 6, 0, false));
    mesh->RecalculateBounds();

    const ColorRGBAf tint(0.8f, 0.9f, 0.7f, 1.0f);
    Quarn::Material* material = NewMaterial(shader, tint);
    material->SetTexture(FastPropertyName("_MainTex"), mainTexture);
    MeshRenderer* renderer = NewMeshObject("Floor tile", mesh, { material });
    // SetLightmaps was given a single entry, so 0 is the only index that names a lightmap.
    renderer->SetLightmapIndex(0);
    // Scale in x and y, offset in z and w. Second coordinates (1, 1) become (0.75, 0.625), and (0,
    // 0) becomes (0.25, -0.125), which is below zero and so also exercises the repeat wrapping.
    const Vector4f tilingOffset(0.5f, 0.75f, 0.25f, -0.125f);
    renderer->SetLightmapTilingOffset(tilingOffset);
    // A light that a lightmapped object must not take.
    AddLight({ kLightPoint, Vector3f(0, 0, -2), Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0, 1), 10, 30 });
    NewOrthographicCamera();
    RenderFrame();
    const std::vector<uint8_t> engine = ReadWindow();

    ReferenceDrawing reference;
    reference.Begin(kBackground);
    reference.OrthographicCamera(3.0f, 10.0f, 1.0f, 20.0f);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    UploadReferenceTexture(kLightmapReferenceName, lightmapColours.Bytes(), GL_REPEAT);
    // Unit 0 yields lightmap times tint, the tint being the unit's constant colour set just below.
    CombineModulate(GL_TEXTURE, GL_CONSTANT, 1.0f);
    const float constant[4] = { tint.r, tint.g, tint.b, tint.a };
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glMatrixMode(GL_TEXTURE);
    // The scale is applied first and the offset after it. The other way round the offset would be
    // scaled too: x = 1 would give (1 + 0.25) * 0.5 = 0.625 instead of 0.75.
    const glm::mat4 tiling = glm::translate(glm::mat4(1.0f), glm::vec3(tilingOffset.z, tilingOffset.w, 0)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(tilingOffset.x, tilingOffset.y, 1));
    // Each unit has its own texture matrix and this one goes to unit 0, still active here, so the
    // main texture's coordinates stay untouched.
    glLoadMatrixf(glm::value_ptr(tiling));
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    UploadReferenceTexture(kMainReferenceName, mainColours.Bytes(), GL_REPEAT);
    // Multiplies unit 0's result by the main texture. Lightmap (200, 180, 120) times the tint is
    // (160, 162, 84); over the main checker's (40, 200, 170) that becomes about (25, 127, 56).
    CombineModulate(GL_TEXTURE, GL_PREVIOUS, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vector3f), corners);
    // Coordinate arrays follow glClientActiveTexture, a selector separate from glActiveTexture.
    // Unit 0 reads the second set for the lightmap and unit 1 the first set for the main texture.
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vector2f), uv1);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vector2f), uv);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    // The matrix mode is still GL_TEXTURE and unit 0 is active again, so this clears the
    // lightmap's tiling.
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    const std::vector<uint8_t> expected = reference.Read();
    const GLuint names[2] = { kLightmapReferenceName, kMainReferenceName };
    glDeleteTextures(2, names);
    EXPECT_TRUE(SamePixels(expected, engine, kWidth));

    // The table entry is cleared and the renderer deleted before the settings themselves, so
    // nothing is left pointing at a deleted object.
    GetManagerTable().managers[kLightmapSettingsManager] = nullptr;
    DeleteAllGameObjectsAndComponents();
    DeleteObjectLowLevel(lightmaps);
}

TEST_F(LightPixelTest, BothSkiesDrawAroundAPerspectiveCameraAsTheHandWrittenInfiniteProjection)
{
    // The six-sided sky of the built-in shader, one clamped checker a face,
    // tinted and doubled; then a sky of one pass, which is one quad facing
    // the camera whatever its turn.
    Shader* sixSided = NewShaderFromSource(ReadBuiltinShader("skybox.shader").c_str());
    // This pass multiplies by the primary colour without doubling, unlike the six-sided shader, so
    // the reference uses a scale of 1 here and 2 there.
    Shader* onePass = NewShaderFromSource(R"(
Shader "Test/BackdropSky" {
    Properties { _MainTex ("Backdrop", 2D) = "white" {} }
    SubShader { Cull Off ZWrite Off Lighting Off Color [_Color] Pass { SetTexture [_MainTex] { combine texture * primary } } }
})");
    ASSERT_TRUE(sixSided != nullptr && onePass != nullptr);
    // Every face has its own hue, with the second colour a darker shade of the first, so swapped
    // faces and turned checkers both show up.
    const CheckerColours faces[6] = {
        { { 250, 40, 40, 255 }, { 120, 20, 20, 255 } },   { { 40, 250, 40, 255 }, { 20, 120, 20, 255 } },
        { { 40, 40, 250, 255 }, { 20, 20, 120, 255 } },   { { 250, 250, 40, 255 }, { 120, 120, 20, 255 } },
        { { 40, 250, 250, 255 }, { 20, 120, 120, 255 } }, { { 250, 40, 250, 255 }, { 120, 20, 120, 255 } },
    };
    // The order ties three things together: the colours in faces, the material's texture slots and
    // the face numbers given to DrawReferenceSkyFace.
    static const char* const kFaceNames[6] = { "_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex" };
    const ColorRGBAf tint(0.5f, 0.4f, 0.3f, 1.0f);
    Quarn::Material* sixSidedMaterial = NewMaterial(sixSided, ColorRGBAf(1, 1, 1, 1));
    sixSidedMaterial->SetColor(FastPropertyName("_Tint"), tint);
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBAf a = faces[face].A(), b = faces[face].B();
        Texture2D* texture = Native<Texture2D>(Probe("Checker", { &a, &b }));
        ASSERT_NE(texture, nullptr);
        // With repeat wrapping, filtering at a face's edge would blend in texels from the opposite
        // edge and draw seams. The reference clamps in the same way.
        texture->SetWrapMode(kTexWrapClamp);
        sixSidedMaterial->SetTexture(FastPropertyName(kFaceNames[face]), texture);
    }
    const CheckerColours backdrop { { 230, 200, 90, 255 }, { 70, 60, 140, 255 } };
    ColorRGBAf ba = backdrop.A(), bb = backdrop.B();
    Texture2D* backdropTexture = Native<Texture2D>(Probe("Checker", { &ba, &bb }));
    ASSERT_NE(backdropTexture, nullptr);
    const ColorRGBAf backdropColor(0.9f, 0.8f, 1.0f, 1.0f);
    Quarn::Material* onePassMaterial = NewMaterial(onePass, backdropColor);
    onePassMaterial->SetTexture(FastPropertyName("_MainTex"), backdropTexture);

    // Looking up (35 degrees) and to the right (40): the front, left and up
    // faces meet in the picture.
    const Vector3f position(1, 2, 3);
    Camera* camera = NewCamera("Sky camera", position);
    camera->SetOrthographic(false);
    // Field of view, near and far are repeated by hand in the projection further down and must be
    // changed in both places.
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    camera->SetClearFlags(Camera::kClearSkybox);
    const float yaw = 40.0f * 3.14159265f / 180.0f, pitch = -35.0f * 3.14159265f / 180.0f;
    // Pitch about the camera's own x axis comes first, then yaw about the upright axis, so the
    // picture does not roll. A negative pitch looks up, because a positive turn about x carries +z
    // downwards. The reference's turn multiplies in the same order.
    camera->QueryComponent<Transform>()->SetRotation(QuaternionMultiply(AxisAngleToQuaternion(Vector3f(0, 1, 0), yaw), AxisAngleToQuaternion(Vector3f(1, 0, 0), pitch)));

    // The sky's projection: the camera's with a near plane a hundredth of
    // its own, its depth row pushed to just inside the far end.
    const float aspect = static_cast<float>(kWidth) / kHeight;
    glm::mat4 projection = glm::perspective(glm::radians(60.0f), aspect, 0.3f * 0.01f, 50.0f);
    // Indices are column, then row. With n = 0.003 the depth is (0.999999 * d - 1.999999 * n) / d
    // at distance d: -1 at d = n, and approaching 0.999999 as d grows. So no distance is clipped
    // at the far end, and the sky may lie well beyond the far plane of 50.
    projection[2][2] = -0.999999f;
    projection[2][3] = -1.0f;
    projection[3][2] = -1.999999f * 0.3f * 0.01f;
    const float size = 50.0f * 10.0f;
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0)) * glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0));
    // The engine's camera looks along +z and GL's along -z, so the view ends by negating z. The
    // turn is a pure rotation, which makes its transpose its inverse.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));
    // The view, then the sky scaled around the camera: the translations cancel.
    const glm::mat4 sixSidedModelView = flip * glm::transpose(turn) * glm::scale(glm::mat4(1.0f), glm::vec3(size));
    // One pass: no view at all.
    const glm::mat4 onePassModelView = glm::scale(glm::mat4(1.0f), glm::vec3(size));

    auto drawReferenceFace = [](int face) {
        glEnableClientState(GL_VERTEX_ARRAY);
        DrawReferenceSkyFace(face);
        glDisableClientState(GL_VERTEX_ARRAY);
    };

    struct Case
    {
        const char* what;
        Quarn::Material* material;
    };
    for (const Case& c : { Case { "six sides", sixSidedMaterial }, Case { "one pass", onePassMaterial } })
    {
        // Only the sky material changes between the two cases; camera and settings object stay the
        // same.
        m_Settings->SetSkyboxMaterial(c.material);
        RenderFrame();
        const std::vector<uint8_t> engine = ReadWindow();

        ReferenceDrawing reference;
        reference.Begin(kBackground);
        // The sky leaves depth unwritten. The mask is turned on again before the next pass because
        // glClear obeys it too.
        glDepthMask(0);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(projection));
        glMatrixMode(GL_MODELVIEW);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        if (c.material == sixSidedMaterial)
        {
            glLoadMatrixf(glm::value_ptr(sixSidedModelView));
            glColor4f(tint.r, tint.g, tint.b, tint.a);
            for (int face = 0; face < 6; ++face)
            {
                UploadReferenceTexture(kSkyReferenceNames + static_cast<GLuint>(face), faces[face].Bytes(), GL_CLAMP_TO_EDGE);
                // The scale of 2 is the shader's doubling: tint (0.5, 0.4, 0.3) acts as (1.0, 0.8,
                // 0.6), so (250, 40, 40) comes out as (250, 32, 24).
                CombineModulate(GL_TEXTURE, GL_PRIMARY_COLOR, 2.0f);
                drawReferenceFace(face);
            }
        }
        else
        {
            glLoadMatrixf(glm::value_ptr(onePassModelView));
            glColor4f(backdropColor.r, backdropColor.g, backdropColor.b, backdropColor.a);
            // Repeat here, since the backdrop texture, unlike the faces, was not set to clamp.
            UploadReferenceTexture(kSkyReferenceNames + 6, backdrop.Bytes(), GL_REPEAT);
            CombineModulate(GL_TEXTURE, GL_PRIMARY_COLOR, 1.0f);
            // With neither view nor flip the eye looks down -z, so the one quad drawn has to be a
            // face on that side.
            drawReferenceFace(1);
        }
        glDisable(GL_TEXTURE_2D);
        glDepthMask(1);
        const std::vector<uint8_t> expected = reference.Read();
        GLuint names[7];
        for (GLuint i = 0; i < 7; ++i)
            names[i] = kSkyReferenceNames + i;
        // Each case uploads only some of the seven names; glDeleteTextures silently ignores those
        // not in use.
        glDeleteTextures(7, names);
        EXPECT_TRUE(SamePixels(expected, engine, kWidth)) << c.what;
        // Not one colour: the faces and their checkers show.
        std::set<uint32_t> colours;
        // Packs red, green and blue into one number and leaves alpha out. A frame showing nothing
        // but the clear colour would give a single entry.
        for (size_t i = 0; i < engine.size(); i += 4)
            colours.insert(static_cast<uint32_t>(engine[i]) | engine[i + 1] << 8 | engine[i + 2] << 16);
        EXPECT_GT(colours.size(), 3u) << c.what;
    }
    // The settings live on until TearDown, so they let go of the test's material here.
    m_Settings->SetSkyboxMaterial(nullptr);
}
} // namespace LightPixelTests
