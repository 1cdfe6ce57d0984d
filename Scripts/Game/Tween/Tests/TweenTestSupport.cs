using System.Collections;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // Receives the tweens' callbacks and writes them into the shared record.
    // A callback without a parameter calls a method without one.
    public class CallbackProbe : MonoBehaviour
    {
        public void Began()
        {
            Tweens.Record("begin");
        }

        public void Stepped()
        {
            Tweens.Record("step");
        }

        public void Ended()
        {
            Tweens.Record("end");
        }

        public void Got(object value)
        {
            Tweens.Record("got " + value);
        }
    }

    // A scene for one test, tweens launched as the entry points launch them,
    // and frames of the player loop on the test clock. Every launched tween
    // gets an applier that records "apply <progress>" (the kinds' own
    // appliers are not what these tests look at), so the record shows
    // applies and callbacks in the order they happened.
    static class Tweens
    {
        // One frame: a binary fraction, so that clock sums are exact.
        public const float kFrame = 0.125f;

        static readonly List<string> s_Record = new List<string>();

        public static void Record(string what)
        {
            s_Record.Add(what);
        }

        public static string[] Take()
        {
            string[] taken = s_Record.ToArray();
            s_Record.Clear();
            return taken;
        }

        public static void Clear()
        {
            TweenEngine.registry.Clear();
            EngineState.DestroyAllGameObjects();
            Time.timeScale = 1.0f;
            s_Record.Clear();
            EngineState.TakeLog();
        }

        // A game object with a CallbackProbe.
        public static GameObject Probe(string name)
        {
            GameObject target = new GameObject(name);
            target.AddComponent<CallbackProbe>();
            return target;
        }

        // Builds, normalises and launches the table; the new tween, its
        // applier recording.
        public static TweenEngine Launch(GameObject target, params object[] items)
        {
            Hashtable args = TweenEngine.NormalizeArguments(TweenEngine.BuildArguments(items));
            TweenEngine.Launch(target, args);
            foreach (TweenEngine tween in target.GetComponents<TweenEngine>())
            {
                if (tween.arguments == args)
                {
                    TweenEngine recorded = tween;
                    recorded.applier = () => Record("apply " + recorded.progress.ToString("R"));
                    return recorded;
                }
            }
            Assert.Fail("the launched tween has no component");
            return null;
        }

        public static void Frames(int count)
        {
            for (int i = 0; i < count; i++)
                EngineState.PlayerFrame(kFrame);
        }

        public static void Frame(float seconds)
        {
            EngineState.PlayerFrame(seconds);
        }

        // The warnings and errors logged since the last call.
        public static List<string> Problems()
        {
            List<string> problems = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (line.StartsWith("warning ") || line.StartsWith("error ") || line.StartsWith("exception "))
                    problems.Add(line);
            }
            return problems;
        }

        public static bool IsDestroyed(Object target)
        {
            return target == null;
        }
    }
}
