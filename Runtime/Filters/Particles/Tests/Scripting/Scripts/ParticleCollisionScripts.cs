using QuarnEngine;

// A script that hears particles hit: on the particle system's game object it
// is told what they hit, on a collider's game object what hit it.
namespace ScriptingTests
{
    public class ParticleCollisionListener : MonoBehaviour
    {
        void OnParticleCollision(GameObject other)
        {
            Trace.Write(gameObject.name + " OnParticleCollision " + other.name);
        }
    }
}
