using System;
using System.Collections;
using System.Runtime.CompilerServices;
using QuarnEngine;

// Script behaviours that the native script-component tests attach to game
// objects. They write what happens to them through Trace.Write, which the
// tests register.
namespace ScriptingTests
{
    public static class Trace
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Write(string text);
    }

    // Every fixed method of a component script, each writing "<name> <method>".
    public class Lifecycle : MonoBehaviour
    {
        void Awake() { Trace.Write(name + " Awake"); }
        void OnEnable() { Trace.Write(name + " OnEnable"); }
        void Start() { Trace.Write(name + " Start"); }
        void FixedUpdate() { Trace.Write(name + " FixedUpdate"); }
        void Update() { Trace.Write(name + " Update"); }
        void LateUpdate() { Trace.Write(name + " LateUpdate"); }
        void OnDisable() { Trace.Write(name + " OnDisable"); }
        void OnDestroy() { Trace.Write(name + " OnDestroy"); }
    }

    // Awake and Update only: no OnEnable, so a loaded one awakes late.
    public class AwakeOnly : MonoBehaviour
    {
        void Awake() { Trace.Write(name + " Awake"); }
        void Start() { Trace.Write(name + " Start"); }
        void Update() { Trace.Write(name + " Update"); }
    }

    // Only an Update: joins no other manager.
    public class UpdateOnly : MonoBehaviour
    {
        public static int updates;
        void Update() { updates++; }
    }

    public class ThrowsInUpdate : MonoBehaviour
    {
        int frame;

        void Update()
        {
            frame++;
            Trace.Write("Update " + frame);
            if (frame == 1)
                throw new InvalidOperationException("thrown in Update");
        }
    }

    // Throws once it has been running a while, when the engine calls it its
    // per-frame way.
    public class ThrowsInALaterUpdate : MonoBehaviour
    {
        int frame;

        void Update()
        {
            frame++;
            Trace.Write("Update " + frame);
            if (frame == 3)
                throw new InvalidOperationException("thrown in a later Update");
        }
    }

    // Each method has a form the engine refuses.
    public class WrongSignatures : MonoBehaviour
    {
        void Update(int frame) { Trace.Write("Update"); }
        IEnumerator LateUpdate() { Trace.Write("LateUpdate"); yield break; }
        void OnRenderImage(object source) { }
        void OnCollisionEnter(int contact) { }
        void OnApplicationPause(int paused) { }
        void OnLevelWasLoaded(int level, int other) { }
        void OnBecameVisible(int what) { }
        void OnSerializeNetworkView(int a, int b, int c) { }
        // Accepted: Start as a coroutine, a bool pause, anything for a managed object.
        IEnumerator Start() { Trace.Write("Start"); yield break; }
        void OnApplicationFocus(bool focused) { }
        void OnControllerColliderHit(string hit) { }
    }

    // Engine messages with each kind of data.
    public class MessageReceiver : MonoBehaviour
    {
        void OnLevelWasLoaded(int level) { Trace.Write("OnLevelWasLoaded " + level); }
        void OnApplicationPause(bool paused) { Trace.Write("OnApplicationPause " + paused); }
        void OnJointBreak(float force) { Trace.Write("OnJointBreak " + force); }
        void OnParticleCollision(object other) { Trace.Write("OnParticleCollision " + ((QuarnEngine.Object)other).name); }
        void OnControllerColliderHit(Version hit) { Trace.Write("OnControllerColliderHit " + hit); }
        void OnWillRenderObject() { Trace.Write("OnWillRenderObject"); }
        void OnApplicationQuit() { throw new InvalidOperationException("quit refused"); }
    }

    // Methods called by name with one argument.
    public class NumberTaker : MonoBehaviour
    {
        public string TakeInt(int value) { return "int " + value; }
        public string TakeFloat(float value) { return "float " + value; }
        public string TakeDouble(double value) { return "double " + value; }
        public string TakeTwo(int a, int b) { return "two"; }
    }

    // Destroys its own component in Update: nothing of it runs afterwards.
    public class DestroysItself : MonoBehaviour
    {
        void Update() { Trace.Write("Update"); QuarnEngine.Object.DestroyImmediate(this); Trace.Write("after DestroyImmediate"); }
        void LateUpdate() { Trace.Write("LateUpdate"); }
        void OnDisable() { Trace.Write("OnDisable"); }
        void OnDestroy() { Trace.Write("OnDestroy"); }
    }

    // Destroys its own component, or its whole game object, in Awake while
    // AddComponent is still adding it. With OnEnable the awake runs while the
    // behaviour joins the managers; without, after.
    public class DestroysItselfInAwake : MonoBehaviour
    {
        public static bool wholeObject;
        void Awake() { Trace.Write("Awake"); if (wholeObject) DestroyImmediate(gameObject); else DestroyImmediate(this); Trace.Write("after DestroyImmediate"); }
        void OnEnable() { Trace.Write("OnEnable"); }
        void Start() { Trace.Write("Start"); }
        void Update() { Trace.Write("Update"); }
        void OnDisable() { Trace.Write("OnDisable"); }
        void OnDestroy() { Trace.Write("OnDestroy"); }

        public static string AddTo(bool whole, bool byName)
        {
            wholeObject = whole;
            GameObject target = new GameObject("Target");
            Component added = byName ? target.AddComponent("DestroysItselfInAwake") : target.AddComponent<DestroysItselfInAwake>();
            return Describe(added, target);
        }

        public static string Describe(Component added, GameObject target)
        {
            return (added == null ? "null" : "component") + ", " + (target == null ? "object gone" : "object has " + target.GetComponents<Component>().Length);
        }
    }

    public class DestroysItselfInAwakeNoEnable : MonoBehaviour
    {
        void Awake() { Trace.Write("Awake"); if (DestroysItselfInAwake.wholeObject) DestroyImmediate(gameObject); else DestroyImmediate(this); Trace.Write("after DestroyImmediate"); }
        void Update() { Trace.Write("Update"); }
        void OnDestroy() { Trace.Write("OnDestroy"); }

        public static string AddTo(bool whole)
        {
            DestroysItselfInAwake.wholeObject = whole;
            GameObject target = new GameObject("Target");
            Component added = target.AddComponent<DestroysItselfInAwakeNoEnable>();
            return DestroysItselfInAwake.Describe(added, target);
        }
    }

    // Destroys its own component with Destroy: it stops at once and goes in
    // the next pass of the delayed calls.
    public class DestroysItselfLater : MonoBehaviour
    {
        public static QuarnEngine.Object destroyed;
        void Update() { Trace.Write("Update"); destroyed = this; Destroy(this); Trace.Write("after Destroy " + (this != null)); }
        void OnDisable() { Trace.Write("OnDisable"); }
        void OnDestroy() { Trace.Write("OnDestroy"); }
    }

    // Keeps a reference for the tests to look at later.
    public class Holder : MonoBehaviour
    {
        public static QuarnEngine.Object held;
        public static string Describe() { return ObjectChecks.Describe(held); }
        public static string DescribeObject(QuarnEngine.Object target) { return ObjectChecks.Describe(target); }
        void Awake() { held = this; }
    }

    // Traces every instance made, so that a rebuilt instance shows.
    public class Counted : MonoBehaviour
    {
        public Counted() { Trace.Write("Counted constructed"); }
    }

    // Stands in for the built-in terrain script, which is told when the
    // lightmaps of an additively loaded level move.
    public class LightmapUser : MonoBehaviour
    {
        void ShiftLightmapIndex(int offset) { Trace.Write(name + " ShiftLightmapIndex " + offset); }
    }

    // What the unloading tests let scripts hold.
    public static class Keeper
    {
        static readonly System.Collections.Generic.List<object> kept = new System.Collections.Generic.List<object>();
        public static void Keep(object target) { kept.Add(target); }
        public static void Clear() { kept.Clear(); }
    }

    public class Required : MonoBehaviour
    {
    }

    [RequireComponent(typeof(Required))]
    public class NeedsRequired : MonoBehaviour
    {
    }

    public class InheritsNeedsRequired : NeedsRequired
    {
    }

    public abstract class AbstractBehaviour : MonoBehaviour
    {
    }

    public class NotABehaviour
    {
    }

    // A data script: no game object, so OnEnable comes before Awake.
    public class DataScript : ScriptableObject
    {
        void Awake() { Trace.Write("Data Awake"); }
        void OnEnable() { Trace.Write("Data OnEnable"); }
        void OnDisable() { Trace.Write("Data OnDisable"); }
    }

    // A data script that no script asset stands for.
    public class UnregisteredData : ScriptableObject
    {
    }

    public static class DataScripts
    {
        public static string MadeWithNew()
        {
            return ObjectChecks.Describe(new DataScript());
        }

        public static string UnregisteredMadeWithNew()
        {
            return ObjectChecks.Describe(new UnregisteredData());
        }
    }

    // The derived Update wins over the base's.
    public class BaseUpdate : MonoBehaviour
    {
        protected void Update() { Trace.Write("base Update"); }
    }

    public class DerivedUpdate : BaseUpdate
    {
        new void Update() { Trace.Write("derived Update"); }
    }

    // What a script's method map is built from: a static method never enters
    // it (the base's instance method of its name does), the first declared
    // of a name's overloads does, and a derived method hides its base's.
    public class MethodNamesBase : MonoBehaviour
    {
        protected void Shared() { }
        protected void Hidden() { }
        protected void BaseOnly() { }
    }

    public class MethodNames : MethodNamesBase
    {
        static void Shared(int value) { }
        new void Hidden() { }
        void Overloaded(int value) { }
        void Overloaded() { }
        static void OnlyStatic() { }
    }

    public class MethodNamesGenericBase<T> : MonoBehaviour
    {
        protected T Held() { return default(T); }
        protected void Shared() { }
    }

    public class MethodNamesOnAGenericBase : MethodNamesGenericBase<int>
    {
        void Own() { }
    }

    // Finds objects of its own type and of the engine's.
    public static class Searches
    {
        public static int CountOf(Type type)
        {
            QuarnEngine.Object[] found = QuarnEngine.Object.FindObjectsOfType(type);
            return found == null ? -1 : found.Length;
        }

        public static string FirstName(Type type)
        {
            QuarnEngine.Object found = QuarnEngine.Object.FindObjectOfType(type);
            return found == null ? "none" : found.ToString();
        }

        public static void Hide(QuarnEngine.Object target)
        {
            target.hideFlags = HideFlags.DontSave;
        }
    }
}
