// The floor of the start-up benchmark: one process doing only what no start
// of the player can leave out, with no engine code. It starts the managed
// runtime on the player's Managed folder and opens its assemblies, makes the
// OpenGL ES 1.1 context on Mesa's surfaceless EGL platform at the player's
// surface size, reads the first level's atlas (RGBA, 8 bits a channel) from
// the data file that holds it (mapped, as the player reads it), uploads it, clears, draws it as one blended,
// tinted quad, finishes and presents; then it says so on its output with the
// processor time of all its threads, as the player's start-up trace does.
// With QUARN_TRACE_STARTUP=1 in its environment it prints its steps before
// that line as the player's trace prints the player's, to be read beside
// them (the bench runs it without).
//
//   startup_floor <Managed folder> <data file> <offset> <width> <height>
//                 <surface width> <surface height>

#include "Platform/Base/CommandLine.h"
#include "Platform/Base/StartupStepLine.h"
#include "Platform/Base/WholeFile.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/image.h>
#include <mono/metadata/mono-config.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
bool gTraceSteps = false;

void MarkStep(const char* step)
{
    if (gTraceSteps)
        PrintStartupStepLine(step);
}

bool OpenAssemblies(const std::string& managed)
{
    mono_set_assemblies_path(managed.c_str());
    mono_config_parse(nullptr);
    if (mono_jit_init_version("Floor Root Domain", "v4.0.30319") == nullptr)
        return false;
    MarkStep("managed runtime started");
    for (const auto& entry : std::filesystem::directory_iterator(managed))
    {
        if (entry.path().extension() != ".dll")
            continue;
        std::string bytes;
        if (!ReadRegularFile(entry.path().string(), bytes))
            return false;
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoImage* image = mono_image_open_from_data_full(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0);
        if (image == nullptr || status != MONO_IMAGE_OK)
            return false;
        if (mono_assembly_load_from_full(image, entry.path().c_str(), &status, 0) == nullptr)
            return false;
    }
    return true;
}

bool MakeContext(int width, int height, EGLDisplay& display, EGLSurface& surface)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
    const EGLint configAttributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE };
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0 || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    const EGLint surfaceAttributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    return surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context);
}

// The texels stay in the file's pages, mapped, as the player keeps a large
// texture's: the upload reads them from there.
const unsigned char* MapTexels(const char* path, long offset, size_t bytes)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    const long page = sysconf(_SC_PAGESIZE);
    const long start = offset / page * page;
    void* mapped = mmap(nullptr, bytes + static_cast<size_t>(offset - start), PROT_READ, MAP_PRIVATE, file, start);
    close(file);
    return mapped == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(mapped) + (offset - start);
}

void DrawTexturedQuad(const unsigned char* texels, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat positions[] = { -1, -1, 1, -1, 1, 1, -1, 1 };
    const GLfloat uvs[] = { 0, 0, 1, 0, 1, 1, 0, 1 };
    const GLubyte colors[] = { 255, 255, 255, 255, 255, 200, 200, 255, 200, 255, 200, 255, 200, 200, 255, 255 };
    const GLushort indices[] = { 0, 1, 2, 0, 2, 3 };
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
}
} // namespace

int main(int argc, char** argv)
{
    const char* trace = std::getenv("QUARN_TRACE_STARTUP");
    gTraceSteps = trace != nullptr && std::string(trace) == "1";
    MarkStep("process loaded");
    std::vector<std::string> operands;
    CommandLine commandLine("startup_floor", { "<Managed folder> <data file> <offset> <width> <height> <surface width> <surface height>" },
                            "Does what no start of the player can leave out, and says how long it took.");
    commandLine.SetOperands(operands, 7, 7);
    const int parsed = commandLine.Parse(argc, argv);
    if (parsed != CommandLine::kGoOn)
        return parsed;
    long long numbers[5] = {};
    const char* const names[5] = { "offset", "width", "height", "surface width", "surface height" };
    for (int i = 0; i < 5; ++i)
    {
        if (!CommandLine::ParseWhole(operands[2 + i], i == 0 ? 0 : 1, i == 0 ? (1ll << 40) : 16384, numbers[i]))
            return commandLine.Refuse(std::string("the ") + names[i] + " " + operands[2 + i] + " is out of range or not a whole number");
    }
    const long offset = static_cast<long>(numbers[0]);
    const int width = static_cast<int>(numbers[1]);
    const int height = static_cast<int>(numbers[2]);
    const int surfaceWidth = static_cast<int>(numbers[3]);
    const int surfaceHeight = static_cast<int>(numbers[4]);
    if (!OpenAssemblies(operands[0]))
        return 1;
    MarkStep("assemblies opened");
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    if (!MakeContext(surfaceWidth, surfaceHeight, display, surface))
        return 1;
    MarkStep("EGL display and context");
    const unsigned char* texels = MapTexels(operands[1].c_str(), offset, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (texels == nullptr)
        return 1;
    MarkStep("atlas mapped");
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawTexturedQuad(texels, width, height);
    glFinish();
    MarkStep("atlas uploaded, frame drawn and finished");
    eglSwapBuffers(display, surface);
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("presented, processor %.1f ms\n", static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) * 1e-6);
    std::fflush(stdout);
    // Nothing is torn down: the start is over, and the exit frees it all.
    return 0;
}
