using System.Runtime.CompilerServices;
using QuarnEngine;

// Loops of scripting-API calls that the scripting benchmarks time, each beside
// the same loop over an internal call that does nothing, which the benchmark
// registers.
namespace ScriptingTests
{
    public static class BenchLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyCall(Transform transform, out Vector3 value);

        public static void EmptyCalls(Transform transform, int count)
        {
            Vector3 value;
            for (int i = 0; i < count; i++)
                EmptyCall(transform, out value);
        }

        public static float GetPositions(Transform transform, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += transform.position.x;
            return sum;
        }

        public static void SetPositions(Transform transform, int count)
        {
            Vector3 position = new Vector3(1.0f, 2.0f, 3.0f);
            for (int i = 0; i < count; i++)
                transform.position = position;
        }

        public static int GetTransformsByType(GameObject gameObject, int count)
        {
            int found = 0;
            System.Type type = typeof(Transform);
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.GetComponent(type) != null)
                    found++;
            }
            return found;
        }

        public static int GetTransformShortcuts(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.transform != null)
                    found++;
            }
            return found;
        }

        // Rays straight down from a height of 5 over a grid of 40 x 25 unit cells.
        public static int Raycasts(float height, int count)
        {
            int hits = 0;
            RaycastHit hit;
            Vector3 down = new Vector3(0.0f, -1.0f, 0.0f);
            for (int i = 0; i < count; i++)
            {
                Vector3 origin = new Vector3((i % 40) - 19.75f, height, (i / 40 % 25) - 12.25f);
                if (Physics.Raycast(origin, down, out hit))
                    hits++;
            }
            return hits;
        }

        public static int GetTransforms(GameObject gameObject, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.GetComponent<Transform>() != null)
                    found++;
            }
            return found;
        }
    }
}
