using System.Collections;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // The frame Translate and Rotate read their argument in.
    public enum Space
    {
        World = 0,
        Self = 1,
    }

    // Position, rotation and scale of a game object, and its place in the
    // hierarchy. Every property reads or writes the engine's transform (world
    // values are worked out from the hierarchy each time); what is built here
    // from them makes several calls, so hold a value in a local when it is
    // needed more than once. Enumerating a transform gives its children.
    public partial class Transform : Component, IEnumerable
    {
        static readonly int s_LocalPositionOffset = GetLocalPositionOffset();
        static readonly int s_FatherOffset = GetFatherOffset();

        // World position. A bound root (its father's word is 0: no father,
        // none waiting to be found) reads its local position in place, which
        // is its world position; the rest ask the engine, which works it out
        // from the hierarchy, loads an object not loaded yet or raises
        // NullReferenceException.
        public unsafe Vector3 position
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                byte* native = (byte*)m_CachedPtr;
                if (native != null && *(void**)(native + s_FatherOffset) == null)
                    return *(Vector3*)(native + s_LocalPositionOffset);
                return PositionFromEngine();
            }
            set { INTERNAL_set_position(ref value); }
        }

        // Apart from the getters, whose read in place stays small enough to
        // be inlined where scripts read it.
        Vector3 PositionFromEngine()
        {
            Vector3 value;
            INTERNAL_get_position(out value);
            return value;
        }

        Vector3 LocalPositionFromEngine()
        {
            Vector3 value;
            INTERNAL_get_localPosition(out value);
            return value;
        }

        // Position in the father's space, as stored. A bound wrapper reads it
        // in place, where the engine keeps it: scripts read it every frame,
        // and a call into the engine costs many times the read. One not bound
        // (destroyed, or its object not loaded yet) asks the engine, which
        // loads the object or raises NullReferenceException. A bound wrapper
        // hands the engine its transform with the new value, so that the
        // engine need not find the transform again; the move is told to the
        // same listeners either way.
        public unsafe Vector3 localPosition
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                byte* native = (byte*)m_CachedPtr;
                if (native != null)
                    return *(Vector3*)(native + s_LocalPositionOffset);
                return LocalPositionFromEngine();
            }
            set
            {
                void* native = m_CachedPtr;
                if (native != null)
                    SetLocalPositionAt((System.IntPtr)native, ref value);
                else
                    INTERNAL_set_localPosition(ref value);
            }
        }

        // The world rotation as Euler angles, in degrees.
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 value;
                Internal_GetEulerAngles(out value);
                return value;
            }
            set { rotation = Quaternion.Euler(value); }
        }

        // The transform's own axes in world space.
        public Vector3 right
        {
            get { return rotation * Vector3.right; }
            set { rotation = Quaternion.FromToRotation(Vector3.right, value); }
        }

        public Vector3 up
        {
            get { return rotation * Vector3.up; }
            set { rotation = Quaternion.FromToRotation(Vector3.up, value); }
        }

        public Vector3 forward
        {
            get { return rotation * Vector3.forward; }
            set { rotation = Quaternion.LookRotation(value); }
        }

        // Moves by translation: along world axes for World, along its own
        // axes for any other value.
        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position = position + translation;
            else
                position = position + TransformDirection(translation);
        }

        public void Translate(Vector3 translation)
        {
            Translate(translation, Space.Self);
        }

        public void Translate(float x, float y, float z)
        {
            Translate(new Vector3(x, y, z), Space.Self);
        }

        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Moves along the axes of relativeTo; without it (null or destroyed),
        // along world axes.
        public void Translate(Vector3 translation, Transform relativeTo)
        {
            if (relativeTo)
                position = position + relativeTo.TransformDirection(translation);
            else
                position = position + translation;
        }

        public void Translate(float x, float y, float z, Transform relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Turns by Euler angles in degrees: about its own axes for Self,
        // about world axes for any other value.
        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion turn = Quaternion.Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z);
            if (relativeTo == Space.Self)
                localRotation = localRotation * turn;
            else
                rotation = rotation * (Quaternion.Inverse(rotation) * turn * rotation);
        }

        public void Rotate(Vector3 eulerAngles)
        {
            Rotate(eulerAngles, Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }

        // Turns by angle degrees about axis: its own axis for Self, a world
        // axis for any other value.
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            if (relativeTo == Space.Self)
                RotateAround(TransformDirection(axis), angle * Mathf.kDeg2Rad);
            else
                RotateAround(axis, angle * Mathf.kDeg2Rad);
        }

        public void Rotate(Vector3 axis, float angle)
        {
            Rotate(axis, angle, Space.Self);
        }

        // Orbits angle degrees about the world axis through point, turning as it goes.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 worldPosition = position;
            Quaternion turn = Quaternion.AngleAxis(angle, axis);
            Vector3 offset = worldPosition - point;
            offset = turn * offset;
            position = point + offset;
            RotateAround(axis, angle * Mathf.kDeg2Rad);
        }

        public void LookAt(Vector3 worldPosition)
        {
            LookAt(worldPosition, Vector3.up);
        }

        // Nothing happens without a target (null or destroyed).
        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target)
                LookAt(target.position, worldUp);
        }

        public void LookAt(Transform target)
        {
            LookAt(target, Vector3.up);
        }

        public Vector3 TransformDirection(float x, float y, float z)
        {
            return TransformDirection(new Vector3(x, y, z));
        }

        public Vector3 InverseTransformDirection(float x, float y, float z)
        {
            return InverseTransformDirection(new Vector3(x, y, z));
        }

        public Vector3 TransformPoint(float x, float y, float z)
        {
            return TransformPoint(new Vector3(x, y, z));
        }

        public Vector3 InverseTransformPoint(float x, float y, float z)
        {
            return InverseTransformPoint(new Vector3(x, y, z));
        }

        // The same as Find.
        public Transform FindChildByName(string name)
        {
            return Find(name);
        }

        public IEnumerator GetEnumerator()
        {
            return new Enumerator(this);
        }

        // Walks the children by index; the count is read anew at every step,
        // so children added or removed meanwhile change where it ends.
        sealed class Enumerator : IEnumerator
        {
            Transform outer;
            int currentIndex = -1;

            internal Enumerator(Transform outer)
            {
                this.outer = outer;
            }

            public object Current
            {
                get { return outer.GetChild(currentIndex); }
            }

            public bool MoveNext()
            {
                int childCount = outer.childCount;
                return ++currentIndex < childCount;
            }

            public void Reset()
            {
                currentIndex = -1;
            }
        }
    }
}
