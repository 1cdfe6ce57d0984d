using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The base of every managed wrapper of an engine object. The native side
    // fills the two fields when it binds the wrapper; when the object is
    // destroyed it clears the address, and from then on the wrapper equals null.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
#pragma warning disable 0169, 0649
        int m_InstanceID;
        // A raw pointer rather than IntPtr: comparing IntPtrs calls into the
        // class library's operators, and scripts compare wrappers every frame.
        internal unsafe void* m_CachedPtr;
#pragma warning restore 0169, 0649

        public override bool Equals(object other)
        {
            return CompareBaseObjects(this, other as Object);
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        // False for null and for a destroyed object.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static unsafe implicit operator bool(Object exists)
        {
            // The test against null on its own: inlined where a script asks
            // every frame, it has no second reference to test.
            if ((object)exists == null)
                return false;
            if (exists.m_CachedPtr != null)
                return true;
            return !CompareBaseObjects(exists, null);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator ==(Object x, Object y)
        {
            return Compare(x, y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator !=(Object x, Object y)
        {
            return !Compare(x, y);
        }

        // Whether the wrapper is bound to a live engine object: a null or
        // destroyed wrapper, and one never bound (its object not loaded yet),
        // are not.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static unsafe bool IsBound(Object o)
        {
            return !ReferenceEquals(o, null) && o.m_CachedPtr != null;
        }

        // Wrappers bound to live objects, and a null reference, answer
        // without the engine: scripts compare with null every frame. The rest
        // (a destroyed wrapper, one whose object is not loaded yet) ask it.
        // The test against null comes first and takes the fewest steps: it is
        // by far the most common. Inlined with the operators: a call costs
        // several times the test against null.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static unsafe bool Compare(Object x, Object y)
        {
            // Tests of the references as objects rather than through
            // ReferenceEquals: its answer is kept as a value before the
            // branch, and the branch on the reference itself is one test.
            if ((object)y == null)
            {
                if ((object)x == null)
                    return true;
                if (x.m_CachedPtr != null)
                    return false;
                return CompareBaseObjects(x, y);
            }
            if ((object)x == null)
            {
                if (y.m_CachedPtr != null)
                    return false;
                return CompareBaseObjects(x, y);
            }
            void* xPtr = x.m_CachedPtr;
            void* yPtr = y.m_CachedPtr;
            if (xPtr != null && yPtr != null)
                return xPtr == yPtr;
            return CompareBaseObjects(x, y);
        }

        // A copy of original: a game object, or a component's whole game
        // object, is copied with all its children. The copy is named
        // "<name>(Clone)".
        public static Object Instantiate(Object original)
        {
            CheckNullArgument(original, "The object to instantiate is null.");
            return Internal_CloneSingle(original);
        }

        // The same, the copy's game object placed at position with rotation.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, "The object to instantiate is null.");
            return Internal_InstantiateSingle(original, position, rotation);
        }

        static void CheckNullArgument(object argument, string message)
        {
            if (argument == null)
                throw new ArgumentException(message);
        }

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0F);
        }

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        // The first object that FindObjectsOfType finds, or null.
        public static Object FindObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            return objects.Length > 0 ? objects[0] : null;
        }
    }
}
