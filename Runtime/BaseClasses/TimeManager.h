#pragma once

// The frame clock as the rest of the engine reads it. So far this holds only the
// frame delta, which is set from outside (the player loop, tests); the time manager
// with its clocks, fixed steps and settings grows here in place.
class TimeManager
{
public:
    // Seconds the current frame advanced by: what scripts read as Time.deltaTime.
    float GetDeltaTime() const { return m_DeltaTime; }
    void SetDeltaTime(float seconds) { m_DeltaTime = seconds; }

private:
    float m_DeltaTime = 0.0f;
};

// The one time manager; main thread.
TimeManager& GetTimeManager();
