using QuarnEngine;

// The tutorial of the play level, a step machine over the ball events.
public static class TutorialFlow
{
    public static int Step;

    public static void Begin()
    {
        EventDispatcher.Instance.Dispatch(GameEvents.TutorialStarted, null);
        Step = 0;
        if (GameSession.Instance != null)
            GameSession.Instance.secondJoinAllowed = false;
    }
}
