#pragma once

// The application delegate of the player: starts the engine once launching
// has finished, then drives every frame from a second thread, the pacing
// thread, which has the main thread run one Repaint per frame period and
// waits for it (FramePacing.h). It pauses the player while the application
// is inactive and cleans up when the platform terminates it.
//
// Threads: every method runs on the main thread except StartRendering, which
// is the pacing thread's body.

#include "Platform/App/Application.h"

class AppController : public ApplicationDelegate
{
public:
    AppController() = default;
    // Takes down what start-up made of the graphics: the device, the window
    // surface, the context and the window (while the GL host still exists).
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    void DidFinishLaunching(Application& app) override;
    // Pauses the player and remembers that it was this delegate that did.
    void WillResignActive(Application& app) override;
    // Resumes only a pause made by WillResignActive; a pause set by anyone
    // else stays.
    void DidBecomeActive(Application& app) override;
    void DidEnterBackground(Application& app) override;
    void WillEnterForeground(Application& app) override;
    void DidReceiveMemoryWarning(Application& app) override;
    // The window's keys reach the input manager, where scripts read them.
    void KeyChanged(Application& app, int key, bool down) override;
    // Cleans up (even while paused); does not end the process.
    void WillTerminate(Application& app) override;

    // Start-up, the pacing thread, then two frames at once, before the pacing
    // thread's first request is served.
    void StartQuarn(Application& app);
    // The pacing loop; returns once the application no longer runs posted work.
    void StartRendering(Application& app);
    // One frame: the touches age, then the player loop runs.
    void Repaint();
    // A sample of the accelerometer (g along the device's axes, the
    // platform's seconds). The controller leaves the accelerometer
    // unregistered, so the platform sends none unless a layer of its own
    // registers for them.
    void AccelerometerDidAccelerate(float x, float y, float z, double timestamp);

    bool IsPausedByResign() const { return m_PausedByResign; }

private:
    void LogCollectionsOfTheFrame();
    void LogLoadedLevel();

    bool m_PausedByResign = false;
    int m_LoggedCollections = -1; // collections counted at the last frame; -1 before the first
    int m_LoggedLevel = -1;       // the level last said to be loaded
};
