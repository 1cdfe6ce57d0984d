using QuarnEngine;

// The tutorial of the play level: a step machine over the ball events. It
// stops a ball above the floor, shows a lesson and lets the ball go on only
// when it is pushed as the lesson asks; then it brings in the second player
// for two lessons with both balls.
public static class TutorialFlow
{
    public const string TutorialIntroText = Literals.TutorialIntroText;
    public const string TutorialJoinText = Literals.TutorialJoinText;
    public const string TutorialAchievement = Literals.TutorialAchievement;
    public const string TutorialLesson1Text = Literals.TutorialLesson1Text;
    public const string TutorialLesson1Anim = Literals.TutorialLesson1Anim;
    public const string TutorialLesson2Text = Literals.TutorialLesson2Text;
    public const string TutorialLesson2Anim = Literals.TutorialLesson2Anim;
    public const string TutorialLesson3Text = Literals.TutorialLesson3Text;
    public const string TutorialLesson3Anim = Literals.TutorialLesson3Anim;
    public const string TutorialLesson4Text = Literals.TutorialLesson4Text;
    public const string TutorialLesson4Anim = Literals.TutorialLesson4Anim;
    public const string TutorialLesson5Text = Literals.TutorialLesson5Text;
    public const string TutorialLesson5Anim = Literals.TutorialLesson5Anim;
    public const string TutorialLesson6Text = Literals.TutorialLesson6Text;
    public const string TutorialLesson6Anim = Literals.TutorialLesson6Anim;
    public const string TutorialLesson7Text = Literals.TutorialLesson7Text;
    public const string TutorialLesson7Anim = Literals.TutorialLesson7Anim;
    public const string TutorialLesson8Text = Literals.TutorialLesson8Text;
    public const string TutorialLesson8Anim = Literals.TutorialLesson8Anim;

    public const int JoinStep = 6;
    public const int FinalStep = 11;

    static readonly string[] kLessonTexts =
    {
        TutorialLesson1Text, TutorialLesson2Text, TutorialLesson3Text, TutorialLesson4Text,
        TutorialLesson5Text, TutorialLesson6Text, TutorialLesson7Text, TutorialLesson8Text,
    };
    static readonly string[] kLessonAnims =
    {
        TutorialLesson1Anim, TutorialLesson2Anim, TutorialLesson3Anim, TutorialLesson4Anim,
        TutorialLesson5Anim, TutorialLesson6Anim, TutorialLesson7Anim, TutorialLesson8Anim,
    };
    // The move each single-ball lesson (steps 0 to 5) asks for: direction, height.
    static readonly Vector2I[] kSingleMoves =
    {
        new Vector2I(0, 0), new Vector2I(0, 1), new Vector2I(1, 0),
        new Vector2I(-1, 0), new Vector2I(1, 1), new Vector2I(-1, 1),
    };

    public static int Step;

    static readonly GameEventHandler s_NearFloor = OnNearFloor;
    static readonly GameEventHandler s_SecondJoined = OnSecondJoined;
    static readonly GameEventHandler s_Spawned = OnSpawned;
    static readonly GameEventHandler s_Bounced = OnBounced;
    static readonly GameEventHandler s_Reset = OnSessionReset;
    static readonly Ball.PushedCallback s_Check = CheckLesson;
    static EventDispatcher s_Bus;

    public static void Begin()
    {
        StartOver();
        // A second start in the same run replaces the first one's listeners.
        End();
        s_Bus = EventDispatcher.Instance;
        s_Bus.AddListener(GameEvents.BallNearFloor, s_NearFloor);
        s_Bus.AddListener(GameEvents.SecondBallJoined, s_SecondJoined);
        s_Bus.AddListener(GameEvents.BallSpawned, s_Spawned);
        s_Bus.AddListener(GameEvents.BallBounced, s_Bounced);
        s_Bus.AddListener(GameEvents.SessionReset, s_Reset);
    }

    static void StartOver()
    {
        PlayScreen.SetExtraPanelVisible(false);
        Show(TutorialIntroText, null);
        EventDispatcher.Instance.Dispatch(GameEvents.TutorialStarted, null);
        Step = 0;
        if (GameSession.Instance != null)
            GameSession.Instance.secondJoinAllowed = false;
    }

    // Lets go of the bus. The listeners have no object for the bus to see
    // destroyed, so the level that holds the tutorial ends them as it goes;
    // otherwise they would hold the balls of the next normal game.
    public static void End()
    {
        if (s_Bus == null)
            return;
        s_Bus.RemoveListener(GameEvents.BallNearFloor, s_NearFloor);
        s_Bus.RemoveListener(GameEvents.SecondBallJoined, s_SecondJoined);
        s_Bus.RemoveListener(GameEvents.BallSpawned, s_Spawned);
        s_Bus.RemoveListener(GameEvents.BallBounced, s_Bounced);
        s_Bus.RemoveListener(GameEvents.SessionReset, s_Reset);
        s_Bus = null;
    }

    public static bool Listening
    {
        get { return s_Bus != null; }
    }

    static void Show(string text, string animationName)
    {
        AnimationTrigger trigger = AnimationTrigger.Instance;
        if (trigger != null)
            trigger.Show(text, animationName);
    }

    static void HidePanels()
    {
        AnimationTrigger trigger = AnimationTrigger.Instance;
        if (trigger != null)
            trigger.Hide();
    }

    static void ShowLesson(int lesson)
    {
        Show(kLessonTexts[lesson], kLessonAnims[lesson]);
    }

    static void Hold(Ball ball)
    {
        ball.held = true;
        ball.pushedCallback = s_Check;
    }

    static void OnNearFloor(string eventName, object data)
    {
        Ball ball = data as Ball;
        GameSession session = GameSession.Instance;
        if (Step <= 5)
        {
            if (ball == null)
                return;
            ShowLesson(Step);
            Hold(ball);
        }
        else if (Step == JoinStep)
        {
            Show(TutorialJoinText, null);
            EventDispatcher.Instance.Dispatch(GameEvents.TutorialJoinPrompt, null);
            if (ball != null)
                ball.held = true;
            if (session != null)
                session.secondJoinAllowed = true;
        }
        else if (Step == 8)
        {
            ShowLesson(6);
            if (session != null)
            {
                session.SetBallsHeld(true);
                for (int i = 0; i < session.balls.Length; i++)
                    if (session.balls[i] != null)
                        session.balls[i].pushedCallback = s_Check;
            }
        }
        else if (Step == 9)
        {
            if (ball == null)
                return;
            ShowLesson(7);
            Hold(ball);
        }
        else if (Step == 10)
        {
            PlayScreen.ShowTutorialGroup();
            EventDispatcher.Instance.Dispatch(GameEvents.TutorialCompleted, null);
            GameCenterAchievements.ReportAchievement(TutorialAchievement);
            Step = FinalStep;
        }
    }

    static void OnSecondJoined(string eventName, object data)
    {
        if (Step != JoinStep)
            return;
        HidePanels();
        Step = 7;
        if (GameSession.Instance != null)
            GameSession.Instance.SpawnNextBall();
    }

    static void OnSpawned(string eventName, object data)
    {
        PlayScreen.HideMessages();
        HidePanels();
        if (Step == 7)
            Step = 8;
    }

    static void OnBounced(string eventName, object data)
    {
    }

    // A restart (the pause menu's) takes the balls away: the tutorial
    // begins again with its first player's join, rather than showing a
    // lesson for a ball that is gone.
    static void OnSessionReset(string eventName, object data)
    {
        PlayScreen.HideMessages();
        StartOver();
    }

    // Called by a ball each time a push registers on it while it is held for a lesson.
    public static void CheckLesson(Ball ball)
    {
        if (ball == null)
            return;
        if (Step >= 0 && Step <= 5)
        {
            Vector2I move = ball.GetMove();
            Vector2I wanted = kSingleMoves[Step];
            if (!ball.IsPushed || move.x != wanted.x || move.y != wanted.y)
                return;
            Pass(ball);
            Step++;
            PlayScreen.HideMessages();
            HidePanels();
        }
        else if (Step == 8 || Step == 9)
        {
            GameSession session = GameSession.Instance;
            if (session == null || !BothPass(session.balls, Step))
                return;
            for (int i = 0; i < session.balls.Length; i++)
                if (session.balls[i] != null && session.balls[i].IsInPlay)
                    Pass(session.balls[i]);
            Step++;
            PlayScreen.HideMessages();
            HidePanels();
        }
    }

    static bool BothPass(Ball[] balls, int step)
    {
        int count = 0;
        for (int i = 0; i < balls.Length; i++)
        {
            Ball b = balls[i];
            if (b == null || !b.IsInPlay)
                continue;
            count++;
            if (!b.IsPushed)
                return false;
            Vector2I move = b.GetMove();
            if (step == 8 && (move.x != 0 || move.y != 0))
                return false;
            if (step == 9 && (!b.held || move.x != (b.position.x <= 0.0f ? 1 : -1)))
                return false;
        }
        return count >= 2;
    }

    static void Pass(Ball ball)
    {
        ball.inputLocked = true;
        ball.held = false;
        ball.pushedCallback = null;
    }
}
