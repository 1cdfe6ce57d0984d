// The floor of the start-up benchmark: one process doing only what no start
// of the player can leave out, with no engine code. It starts the managed
// runtime on the player's Managed folder and opens its assemblies, makes the
// OpenGL ES 1.1 context on Mesa's surfaceless EGL platform at the player's
// surface size, reads the first level's atlas (RGBA, 8 bits a channel) from
// the data file that holds it (mapped, as the player reads it), uploads it, clears, draws it as one blended,
// tinted quad, finishes and presents; then it says so on its output with the
// processor time of all its threads, as the player's start-up trace does.
//
//   startup_floor <Managed folder> <data file> <offset> <width> <height>
//                 <surface width> <surface height>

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
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
bool OpenAssemblies(const std::string& managed)
{
    mono_set_assemblies_path(managed.c_str());
    mono_config_parse(nullptr);
    if (mono_jit_init_version("Floor Root Domain", "v4.0.30319") == nullptr)
        return false;
    for (const auto& entry : std::filesystem::directory_iterator(managed))
    {
        if (entry.path().extension() != ".dll")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
    if (argc != 8)
    {
        std::fprintf(stderr, "usage: %s <Managed folder> <data file> <offset> <width> <height> <surface width> <surface height>\n", argv[0]);
        return 2;
    }
    const long offset = std::atol(argv[3]);
    const int width = std::atoi(argv[4]);
    const int height = std::atoi(argv[5]);
    const int surfaceWidth = std::atoi(argv[6]);
    const int surfaceHeight = std::atoi(argv[7]);
    if (width <= 0 || height <= 0 || surfaceWidth <= 0 || surfaceHeight <= 0 || offset < 0)
        return 2;
    if (!OpenAssemblies(argv[1]))
        return 1;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    if (!MakeContext(surfaceWidth, surfaceHeight, display, surface))
        return 1;
    const unsigned char* texels = MapTexels(argv[2], offset, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (texels == nullptr)
        return 1;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawTexturedQuad(texels, width, height);
    glFinish();
    eglSwapBuffers(display, surface);
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("presented, processor %.1f ms\n", static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) * 1e-6);
    std::fflush(stdout);
    // Nothing is torn down: the start is over, and the exit frees it all.
    return 0;
}
