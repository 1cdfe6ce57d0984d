using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    // A play field as the play level sets it up, without the stage: a session
    // with two balls (slot 0 on the left, keys S and W; slot 1 on the right,
    // keys K and I) on a 320 x 480 screen, stepped at 60 frames and fixed
    // steps a second, with every dispatched event written to a log, and the swipe detector.
    class Field
    {
        public const float Step = 1.0f / 60.0f;
        public const int Width = 320;
        public const int Height = 480;

        public GameSession session;
        public Ball first;
        public Ball second;
        public readonly List<string> events = new List<string>();
        // Clock time of every event, beside the log.
        public readonly List<float> times = new List<float>();

        static readonly string[] kEvents =
        {
            GameEvents.BallSpawned, GameEvents.BallPushed, GameEvents.BallFalling, GameEvents.BallNearFloor,
            GameEvents.BallBounced, GameEvents.BallMissed, GameEvents.BallLost, GameEvents.ComboScored,
            GameEvents.SessionReset, GameEvents.GameOver, GameEvents.FirstPlayerJoined, GameEvents.FirstBallJoined,
            GameEvents.SecondPlayerJoined, GameEvents.SecondBallJoined, GameEvents.TutorialStarted,
        };

        public static Field Make(int playMode)
        {
            Scene.Clear();
            EngineState.ResetInput();
            EngineState.SetScreenSize(Width, Height);
            // Earlier tests may have turned the screen.
            Screen.orientation = ScreenOrientation.Portrait;
            EngineState.SetFixedTimestep(Step);
            EngineState.SeedScriptRandom(11);
            KeyInput.KeysEnabled = true;
            Ball.Frozen = false;
            GameSession.Instance = null;
            GameSession.playMode = playMode;

            Field field = new Field();
            EventDispatcher dispatcher = EventDispatcher.Instance;
            for (int i = 0; i < kEvents.Length; i++)
                dispatcher.AddListener(kEvents[i], field.Hear);
            // Before the balls, which subscribe to it as they start.
            new GameObject("Swipes").AddComponent<InputSwipe>();
            field.first = MakeBall("FirstBall", -1, KeyCode.S, KeyCode.W, KeyCode.A, KeyCode.D);
            field.second = MakeBall("SecondBall", 1, KeyCode.K, KeyCode.I, KeyCode.J, KeyCode.L);
            GameObject go = new GameObject("Session");
            field.session = go.AddComponent<GameSession>();
            field.session.balls = new Ball[] { field.first, field.second };
            field.Frame();
            field.events.Clear();
            field.times.Clear();
            EngineState.TakeLog();
            return field;
        }

        static Ball MakeBall(string name, int side, KeyCode down, KeyCode up, KeyCode left, KeyCode right)
        {
            GameObject go = new GameObject(name);
            Ball ball = go.AddComponent<Ball>();
            ball.side = side;
            ball.downKey = down;
            ball.upKey = up;
            ball.leftKey = left;
            ball.rightKey = right;
            ball.upLeftKey = KeyCode.None;
            ball.upRightKey = KeyCode.None;
            return ball;
        }

        void Hear(string eventName, object data)
        {
            string payload = "";
            Ball ball = data as Ball;
            if (ball != null)
                payload = " " + ball.name;
            else if (data is BallCombo)
                payload = " " + ((BallCombo)data).name;
            else if (data != null)
                payload = " " + data;
            events.Add(eventName + payload);
            times.Add(Time.time);
        }

        public void Frame()
        {
            EngineState.InputFrame(Step);
        }

        public void Frames(int count)
        {
            for (int i = 0; i < count; i++)
                Frame();
        }

        public void Seconds(float seconds)
        {
            Frames(Mathf.RoundToInt(seconds / Step));
        }

        // Steps until the ball is falling (its next push can register).
        public void UntilFalling(Ball ball, int limit = 600)
        {
            for (int i = 0; i < limit && !(ball.velocity.y < 0.0f); i++)
                Frame();
        }

        // Steps until an event that starts with the text is logged (after
        // `from` entries); false when the limit ran out first.
        public bool Until(string eventStart, int from, int limit = 1200)
        {
            for (int i = 0; i < limit; i++)
            {
                for (int e = from; e < events.Count; e++)
                    if (events[e].StartsWith(eventStart))
                        return true;
                Frame();
            }
            return false;
        }

        public int Count(string entry)
        {
            int n = 0;
            foreach (string e in events)
                if (e == entry)
                    n++;
            return n;
        }

        // A key goes down for one frame.
        public void Tap(KeyCode key)
        {
            EngineState.SetKey((int)key, true);
            Frame();
            EngineState.SetKey((int)key, false);
        }
    }

    // Records what the session shows: the combo titles and messages it pops up.
    static class Popups
    {
        public static T Make<T>(string name) where T : TextPopup
        {
            GameObject go = new GameObject(name);
            GameObject label = new GameObject(TextPopup.LabelChildName);
            label.transform.parent = go.transform;
            T popup = go.AddComponent<T>();
            return popup;
        }
    }
}
