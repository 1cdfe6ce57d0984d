// The cost the platform adds to every frame: presenting the drawable's
// renderbuffer headless (two context switches, no read-back) and posting a
// frame to the main thread and waiting for it, as the frame pacing does.

#include "Platform/App/Application.h"
#include "Platform/App/HeadlessEventSource.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/GLContext/GLES.h"
#include "Platform/GLContext/HeadlessGLHost.h"

#include <benchmark/benchmark.h>

#include <thread>

// Measures two fixed per-frame costs with no game attached. One benchmark sets up a headless
// context and a renderbuffer backed by a drawable, then times the presents alone. The other runs
// an application whose delegate starts a second thread at launch; that thread times round trips to
// the main thread and then ends the application.
static void BM_PresentRenderbufferHeadless(benchmark::State& state)
{
    auto host = HeadlessGLHost::Create(640, 960);
    auto context = host ? GLContext::Create(GLContext::kOpenGLES1, host.get()) : nullptr;
    if (!context || !GLContext::SetCurrent(context.get()))
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    GLDrawable drawable;
    // 320 x 480 at a scale of 2 gives 640 x 960 pixels, the size the host was made with.
    drawable.SetBounds(320, 480);
    drawable.SetContentsScale(2.0f);
    GLuint color = 0;
    glGenRenderbuffersOES(1, &color);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, color);
    context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, drawable);
    for (auto _ : state)
        benchmark::DoNotOptimize(context->PresentRenderbuffer(GL_RENDERBUFFER_OES));
    glDeleteRenderbuffersOES(1, &color);
    GLContext::SetCurrent(nullptr);
}
BENCHMARK(BM_PresentRenderbufferHeadless);

static void BM_PerformOnMainThreadAndWait(benchmark::State& state)
{
    HeadlessEventSource events;
    Application app(events);
    struct Delegate : ApplicationDelegate
    {
        benchmark::State* state = nullptr;
        void DidFinishLaunching(Application& application) override
        {
            // The timed loop needs a thread of its own, so that each post crosses over to the main
            // thread, which is inside Run.
            application.DetachNewThread([this, &application] {
                int frames = 0;
                for (auto _ : *state)
                    application.PerformOnMainThread([&frames] { ++frames; }, true);
                benchmark::DoNotOptimize(frames);
                application.Terminate();
            });
        }
    } delegate;
    delegate.state = &state;
    app.Run(delegate);
}
// Wall time counts the blocked wait, which the looping thread's CPU time would leave out.
BENCHMARK(BM_PerformOnMainThreadAndWait)->UseRealTime();
