using System;
using QuarnEngine;

// What the native transform tests ask a script to do to a transform, by name,
// so that one table of cases drives the whole managed transform API.
namespace ScriptingTests
{
    public static class TransformMoves
    {
        public static void Apply(Transform t, string move, Vector3 a, Vector3 b, float angle, Transform other, int space)
        {
            switch (move)
            {
                case "Translate": t.Translate(a, (Space)space); break;
                case "TranslateDefault": t.Translate(a); break;
                case "TranslateFloats": t.Translate(a.x, a.y, a.z, (Space)space); break;
                case "TranslateRelative": t.Translate(a, other); break;
                case "Rotate": t.Rotate(a, (Space)space); break;
                case "RotateDefault": t.Rotate(a); break;
                case "RotateFloats": t.Rotate(a.x, a.y, a.z, (Space)space); break;
                case "RotateAxis": t.Rotate(a, angle, (Space)space); break;
                case "RotateAxisDefault": t.Rotate(a, angle); break;
                case "Orbit": t.RotateAround(a, b, angle); break;
                case "RotateAroundRadians": t.RotateAround(a, angle); break;
                case "RotateAroundLocalRadians": t.RotateAroundLocal(a, angle); break;
                case "LookAtPoint": t.LookAt(a, b); break;
                case "LookAtPointDefault": t.LookAt(a); break;
                case "LookAtTransform": t.LookAt(other, b); break;
                case "SetEulerAngles": t.eulerAngles = a; break;
                case "SetLocalEulerAngles": t.localEulerAngles = a; break;
                case "SetRight": t.right = a; break;
                case "SetUp": t.up = a; break;
                case "SetForward": t.forward = a; break;
                case "SetPosition": t.position = a; break;
                case "SetLocalPosition": t.localPosition = a; break;
                case "SetLocalScale": t.localScale = a; break;
                case "SetParent": t.parent = other; break;
                default: throw new ArgumentException("no move named " + move);
            }
        }

        // What a script reads, by name.
        public static Vector3 Read(Transform t, string what, Vector3 a)
        {
            switch (what)
            {
                case "position": return t.position;
                case "localPosition": return t.localPosition;
                case "eulerAngles": return t.eulerAngles;
                case "localEulerAngles": return t.localEulerAngles;
                case "right": return t.right;
                case "up": return t.up;
                case "forward": return t.forward;
                case "lossyScale": return t.lossyScale;
                case "TransformPoint": return t.TransformPoint(a);
                case "InverseTransformPoint": return t.InverseTransformPoint(a.x, a.y, a.z);
                case "TransformDirection": return t.TransformDirection(a);
                case "InverseTransformDirection": return t.InverseTransformDirection(a.x, a.y, a.z);
                case "localToWorldMatrix": return t.localToWorldMatrix.MultiplyPoint(a);
                case "worldToLocalMatrix": return t.worldToLocalMatrix.MultiplyPoint(a);
                default: throw new ArgumentException("nothing to read named " + what);
            }
        }
    }
}
