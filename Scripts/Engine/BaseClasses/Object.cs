using System;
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
        IntPtr m_CachedPtr;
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
        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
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
