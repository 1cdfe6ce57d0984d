using System.Collections.Generic;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The scripts that the physics tests put on game objects. They write what
    // they hear into PhysicsLog as "<game object> <message> <other>".
    static class PhysicsLog
    {
        public static readonly List<string> lines = new List<string>();
        public static readonly List<Collision> collisions = new List<Collision>();
        public static readonly List<ControllerColliderHit> hits = new List<ControllerColliderHit>();

        public static void Clear()
        {
            lines.Clear();
            collisions.Clear();
            hits.Clear();
            JointBreakListener.forces.Clear();
        }

        public static string[] Take()
        {
            string[] taken = lines.ToArray();
            lines.Clear();
            return taken;
        }

        public static void Write(Component receiver, string message, Object other)
        {
            lines.Add(receiver.name + " " + message + (other != null ? " " + other.name : ""));
        }
    }

    // Start and end of touch only.
    public class ImpactListener : MonoBehaviour
    {
        void OnCollisionEnter(Collision collision)
        {
            PhysicsLog.Write(this, "OnCollisionEnter", collision.collider);
            PhysicsLog.collisions.Add(collision);
        }

        void OnCollisionExit(Collision collision)
        {
            PhysicsLog.Write(this, "OnCollisionExit", collision.collider);
        }
    }

    // Every touching step as well.
    public class TouchListener : ImpactListener
    {
        void OnCollisionStay(Collision collision)
        {
            PhysicsLog.Write(this, "OnCollisionStay", collision.collider);
        }
    }

    public class TriggerListener : MonoBehaviour
    {
        // Destroyed at once and later, on the first enter, when set.
        public Object destroyAtOnce;
        public Object destroyLater;

        void OnTriggerEnter(Collider other)
        {
            PhysicsLog.Write(this, "OnTriggerEnter", other);
            if (destroyAtOnce != null)
                Object.DestroyImmediate(destroyAtOnce);
            if (destroyLater != null)
                Object.Destroy(destroyLater);
            destroyAtOnce = null;
            destroyLater = null;
        }

        void OnTriggerStay(Collider other)
        {
            PhysicsLog.Write(this, "OnTriggerStay", other);
        }

        void OnTriggerExit(Collider other)
        {
            PhysicsLog.Write(this, "OnTriggerExit", other);
        }
    }

    public class ControllerHitListener : MonoBehaviour
    {
        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            PhysicsLog.lines.Add(name + " OnControllerColliderHit");
            PhysicsLog.hits.Add(hit);
        }
    }

    // Building the scenes of the physics tests.
    // Writes down the force of a breaking joint.
    public class JointBreakListener : MonoBehaviour
    {
        public static readonly List<float> forces = new List<float>();

        void OnJointBreak(float force)
        {
            forces.Add(force);
            PhysicsLog.Write(this, "OnJointBreak", null);
        }
    }

    static class PhysicsScene
    {
        // A static box: a unit box collider scaled by size.
        public static Collider Box(string name, Vector3 position, Vector3 size)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.transform.position = position;
            gameObject.transform.localScale = size;
            return (Collider)gameObject.AddComponent("BoxCollider");
        }

        // A unit box on a body.
        public static Rigidbody Body(string name, Vector3 position)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.transform.position = position;
            Rigidbody body = gameObject.AddComponent<Rigidbody>();
            gameObject.AddComponent("BoxCollider");
            return body;
        }

        // Frames of one fixed step each until the log has lines; the lines.
        public static string[] RunUntilHeard(int limit)
        {
            for (int i = 0; i < limit; i++)
            {
                EngineState.PlayerFrame(0.02f);
                if (PhysicsLog.lines.Count > 0)
                    return PhysicsLog.Take();
            }
            return new string[0];
        }

        // An empty scene, and time running at its normal pace (other tests
        // may have stopped it).
        public static void Clear()
        {
            Scene.Clear();
            PhysicsLog.Clear();
            EngineState.SetDeltaTime(0.02f);
        }
    }
}
