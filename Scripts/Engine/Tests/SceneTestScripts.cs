using System.Collections;
using System.Collections.Generic;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The scripts that the scene tests put on game objects; they write what
    // happens to them into Recorder.log as "<game object> <what>".
    public interface IGreeter
    {
    }

    public class Recorder : MonoBehaviour, IGreeter
    {
        public static readonly List<string> log = new List<string>();

        public static string[] Take()
        {
            string[] taken = log.ToArray();
            log.Clear();
            return taken;
        }

        public void Hello()
        {
            log.Add(name + " Hello");
        }

        public void Greet(string who)
        {
            log.Add(name + " Greet " + who);
        }

        void OnDisable()
        {
            log.Add(name + " OnDisable");
        }

        void OnDestroy()
        {
            log.Add(name + " OnDestroy");
        }

        IEnumerator Twice()
        {
            log.Add(name + " Twice 0");
            yield return null;
            log.Add(name + " Twice 1");
        }
    }

    public class DerivedRecorder : Recorder
    {
    }

    public class Bystander : MonoBehaviour
    {
    }

    // Setting up and clearing the scene of a test.
    static class Scene
    {
        public static void Clear()
        {
            EngineState.DestroyAllGameObjects();
            Recorder.log.Clear();
            EngineState.TakeLog();
        }

        // A root with a child, the child with a grandchild.
        public static GameObject[] Chain(params string[] names)
        {
            GameObject[] chain = new GameObject[names.Length];
            for (int i = 0; i < names.Length; i++)
            {
                chain[i] = new GameObject(names[i]);
                if (i > 0)
                    chain[i].transform.parent = chain[i - 1].transform;
            }
            return chain;
        }

        // Whether the engine logged a line that contains text.
        public static bool Logged(string[] log, string text)
        {
            foreach (string line in log)
            {
                if (line.Contains(text))
                    return true;
            }
            return false;
        }
    }
}
