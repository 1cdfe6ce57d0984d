using System;
using System.Collections;
using QuarnEngine;

// Scripts for the animation component's tests: event handlers that write down,
// stop and destroy, a script whose fields curves drive, and the managed
// animation API as the game uses it. Each writes through Trace.Write.
namespace ScriptingTests
{
    // "<game object> Step <float parameter>" for every event it hears.
    public class StepRecorder : MonoBehaviour
    {
        void Step(float at) { Trace.Write(name + " Step " + at); }
    }

    // Stops its game object's animation at the event whose parameter is stopAt.
    public class StepStopper : MonoBehaviour
    {
        public static float stopAt = -1;

        void Step(float at)
        {
            Trace.Write(name + " Step " + at);
            if (at == stopAt)
                animation.Stop();
        }
    }

    // Destroys victim at once when it hears an event.
    public class StepDestroyer : MonoBehaviour
    {
        public static QuarnEngine.Object victim;

        void Step(float at)
        {
            Trace.Write(name + " Step " + at);
            if (victim != null)
            {
                QuarnEngine.Object.DestroyImmediate(victim);
                victim = null;
            }
        }
    }

    // Fields that curves of a clip drive.
    public class Glow : MonoBehaviour
    {
        public float intensity;
        public bool lit;
        public int count;
    }

    public static class AnimationApi
    {
        static AnimationState kept;

        // Play, cross-fade, stop and look-ups, written down in order.
        public static void PlayAndLookUp(Animation animation)
        {
            Trace.Write("Play() " + animation.Play());
            Trace.Write("Play(Missing) " + animation.Play("Missing"));
            animation.CrossFade("Walk", 0.3f);
            AnimationState walk = animation["Walk"];
            Trace.Write("indexer " + (walk != null) + " same object " + ReferenceEquals(walk, animation["Walk"]));
            Trace.Write("missing " + (animation["Missing"] == null));
            walk.layer = 2;
            int count = 0;
            foreach (AnimationState state in animation)
            {
                count++;
                if (ReferenceEquals(state, walk))
                    Trace.Write("walk at " + count);
            }
            Trace.Write("count " + count);
            animation.Stop();
        }

        // Where each named state comes in the enumeration.
        public static void Enumerate(Animation animation)
        {
            string order = "";
            foreach (string name in new string[] { "Idle", "Walk", "Wave" })
            {
                AnimationState state = animation[name];
                int index = 0;
                foreach (AnimationState s in animation)
                {
                    if (ReferenceEquals(s, state))
                        break;
                    index++;
                }
                order += name + "=" + index + " ";
            }
            Trace.Write(order.Trim());
        }

        // The enumerator's Current before the first and after the last state.
        public static void OutOfBounds(Animation animation)
        {
            IEnumerator before = animation.GetEnumerator();
            WriteCurrent(before);
            IEnumerator after = animation.GetEnumerator();
            while (after.MoveNext())
            {
            }
            WriteCurrent(after);
        }

        static void WriteCurrent(IEnumerator enumerator)
        {
            try
            {
                object current = enumerator.Current;
                Trace.Write("current " + (current != null));
            }
            catch (QuarnException e)
            {
                Trace.Write("QuarnException " + e.Message);
            }
        }

        // Queues Walk and keeps the clone's wrapper.
        public static void QueueAndKeep(Animation animation)
        {
            animation.Play("Walk", PlayMode.Queue);
            foreach (AnimationState state in animation)
                kept = state;
            Trace.Write("kept " + (kept != null));
        }

        public static void UseKept()
        {
            Trace.Write("kept == null " + (kept == null));
            try
            {
                kept.layer = 1;
                Trace.Write("layer set");
            }
            catch (NullReferenceException)
            {
                Trace.Write("NullReferenceException");
            }
            kept = null;
        }

        public static void PlayWithoutDefault(Animation animation)
        {
            Trace.Write("Play() " + animation.Play());
        }

        public static void Sample(GameObject target, AnimationClip clip, float time)
        {
            target.SampleAnimation(clip, time);
        }
    }
}
