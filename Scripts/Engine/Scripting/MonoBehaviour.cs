using System.Collections;

namespace QuarnEngine
{
    // The base of every script that runs as a component. The engine makes the
    // instance and calls the methods it defines by name: Awake, OnEnable,
    // Start, FixedUpdate, Update, LateUpdate, OnDisable, OnDestroy and the
    // engine messages. A method that returns IEnumerator runs as a coroutine.
    public partial class MonoBehaviour : Behaviour
    {
        // Steps routine now and then as its yielded values say. A Coroutine
        // while it still runs after its first step, else null.
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        // Runs the script's method of that name as a coroutine.
        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }
    }
}
