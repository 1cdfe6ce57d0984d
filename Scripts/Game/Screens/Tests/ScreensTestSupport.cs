using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    static class ScreensScene
    {
        public const int Width = 320;
        public const int Height = 480;

        public static void Clear()
        {
            InputController.InputEnabled = true;
            EngineState.DestroyAllGameObjects();
            EngineState.ResetInput();
            EngineState.SetScreenSize(Width, Height);
            Screen.orientation = ScreenOrientation.Portrait;
            Ball.Frozen = false;
            PlayScreen.Instance = null;
            EngineState.TakeLog();
        }

        // Warnings, errors and exceptions logged since the last call.
        public static List<string> Problems()
        {
            List<string> problems = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (!line.StartsWith("log "))
                    problems.Add(line);
            }
            return problems;
        }

        public static void Frames(int count, float seconds = 1.0f / 60.0f)
        {
            for (int i = 0; i < count; i++)
                EngineState.InputFrame(seconds);
        }

        // A click by a finger at screen pixel (x, y) from the bottom left.
        public static void Tap(float x, float y)
        {
            EngineState.SetTouch(7, 0, x, Height - y);
            EngineState.InputFrame(1.0f / 60.0f);
            EngineState.SetTouch(7, 3, x, Height - y);
            EngineState.InputFrame(1.0f / 60.0f);
        }
    }
}
