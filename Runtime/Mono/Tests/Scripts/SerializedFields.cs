using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QuarnEngine;

// Scripts whose fields the native script-field serialization tests store,
// read back and describe. Fill() gives every stored field a value other than
// its default; FieldText.Of(object) describes an object's fields so that two
// objects can be compared as text.
namespace ScriptingTests
{
    public enum ByteKind : byte { None, Some = 7, Most = 200 }
    public enum IntKind { Low = -3, High = 1 << 20 }
    public enum ShortKind : short { Small = 1, Big = 300 }

    public static class FieldText
    {
        // Every instance field of the object, its bases first; engine objects
        // as "#" and their instance ID (or "null"), floats exactly.
        public static string Of(object value)
        {
            StringBuilder text = new StringBuilder();
            Append(text, value, 0);
            return text.ToString();
        }

        static void Append(StringBuilder text, object value, int depth)
        {
            if (depth > 12)
            {
                text.Append("...");
                return;
            }
            if (value == null)
                text.Append("null");
            else if (value is QuarnEngine.Object)
            {
                QuarnEngine.Object engineObject = (QuarnEngine.Object)value;
                text.Append(engineObject == null ? "#dead" : "#" + engineObject.GetInstanceID());
            }
            else if (value is float)
                text.Append(((float)value).ToString("R", CultureInfo.InvariantCulture));
            else if (value is double)
                text.Append(((double)value).ToString("R", CultureInfo.InvariantCulture));
            else if (value is string)
                text.Append('"').Append((string)value).Append('"');
            else if (value is AnimationCurve)
            {
                AnimationCurve curve = (AnimationCurve)value;
                text.Append("curve ").Append(curve.preWrapMode).Append(' ').Append(curve.postWrapMode);
                Append(text, curve.keys, depth + 1);
            }
            else if (value is System.Collections.IList)
            {
                System.Collections.IList list = (System.Collections.IList)value;
                text.Append(value is Array ? "[" : "list[");
                for (int i = 0; i < list.Count; ++i)
                {
                    if (i != 0)
                        text.Append(", ");
                    Append(text, list[i], depth + 1);
                }
                text.Append(']');
            }
            else if (value.GetType().IsPrimitive || value.GetType().IsEnum)
                text.Append(Convert.ToString(value, CultureInfo.InvariantCulture));
            else
            {
                text.Append('{');
                bool first = true;
                foreach (FieldInfo field in Fields(value.GetType()))
                {
                    text.Append(first ? "" : " ").Append(field.Name).Append('=');
                    Append(text, field.GetValue(value), depth + 1);
                    first = false;
                }
                text.Append('}');
            }
        }

        // LayerMask has no public face for its bits yet.
        public static LayerMask Mask(int bits)
        {
            object mask = new LayerMask();
            typeof(LayerMask).GetField("m_Mask", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(mask, bits);
            return (LayerMask)mask;
        }

        static List<FieldInfo> Fields(Type type)
        {
            List<FieldInfo> fields = new List<FieldInfo>();
            if (type.BaseType != null && type.BaseType != typeof(MonoBehaviour) && type.BaseType != typeof(object) && type.BaseType != typeof(ValueType))
                fields.AddRange(Fields(type.BaseType));
            foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly))
                fields.Add(field);
            return fields;
        }
    }

    // The four public fields of the stored-form example.
    public class FourFields : MonoBehaviour
    {
        public int count;
        public bool alive;
        public string title;
        public Vector3 position;
    }

    public class SelectionBase : MonoBehaviour
    {
        public int baseValue = 1;
        int basePrivate = 2;
        public int BasePrivate { get { return basePrivate; } }
    }

    // Which fields are stored: public ones, marked ones and those that count
    // as public; none of the others.
    public class Selection : SelectionBase
    {
        public int shown = 3;
        int hidden = 4;
        [SerializeField] int marked = 5;
        protected int family = 6;
        protected internal int familyOrAssembly = 7;
        internal int assembly = 8;
        private protected int familyAndAssembly = 9;
        [NonSerialized] public int notSerialized = 10;
        public readonly int readOnly = 11;
        public static int shared = 12;
        public const int constant = 13;

        public void Fill()
        {
            baseValue = 101; shown = 103; hidden = 104; marked = 105; family = 106; familyOrAssembly = 107;
            assembly = 108; familyAndAssembly = 109; notSerialized = 110;
        }
        public string Stored() { return baseValue + " " + shown + " " + marked + " " + familyAndAssembly; }
        public string NotStored() { return BasePrivate + " " + hidden + " " + family + " " + familyOrAssembly + " " + assembly + " " + notSerialized; }
    }

    [SerializePrivateVariables]
    public class PrivateBase : MonoBehaviour
    {
        int basePrivate = 1;
        protected int baseProtected = 2;
        public int BasePrivate { get { return basePrivate; } set { basePrivate = value; } }
    }

    // The marked base's private fields are stored, this class's are not.
    public class DerivedFromPrivateBase : PrivateBase
    {
        int ownPrivate = 3;
        public int ownPublic = 4;
        public void Fill() { BasePrivate = 11; baseProtected = 12; ownPrivate = 13; ownPublic = 14; }
        public string Values() { return BasePrivate + " " + baseProtected + " " + ownPrivate + " " + ownPublic; }
    }

    [Serializable]
    public class Inner
    {
        public int number = 1;
        public string label = "inner";
        public Vector2 point;
    }

    [Serializable]
    public class Outer
    {
        public float weight = 0.5f;
        public Inner inner;
        public Outer self;
    }

    // Two nested classes alike but for the mark that stores private fields,
    // met in turn in fields, an array and a list of one behaviour.
    [Serializable, SerializePrivateVariables]
    public class MarkedNested
    {
        int hidden = 1;
        public int shown = 2;
        public void Set(int value) { hidden = value; shown = value + 1; }
        public override string ToString() { return hidden + "/" + shown; }
    }

    [Serializable]
    public class UnmarkedNested
    {
        int hidden = 1;
        public int shown = 2;
        public void Set(int value) { hidden = value; shown = value + 1; }
        public override string ToString() { return hidden + "/" + shown; }
    }

    public class MixedNestedRules : MonoBehaviour
    {
        public UnmarkedNested firstUnmarked;
        public MarkedNested marked;
        public UnmarkedNested unmarked;
        public MarkedNested[] markedArray;
        public List<UnmarkedNested> unmarkedList;
        public Transform transformField;
        public GameObject owner;

        public void Fill(Transform t, GameObject g)
        {
            firstUnmarked = new UnmarkedNested(); firstUnmarked.Set(10);
            marked = new MarkedNested(); marked.Set(20);
            unmarked = new UnmarkedNested(); unmarked.Set(30);
            markedArray = new MarkedNested[] { new MarkedNested(), new MarkedNested() };
            markedArray[0].Set(40); markedArray[1].Set(50);
            unmarkedList = new List<UnmarkedNested> { new UnmarkedNested(), new UnmarkedNested() };
            unmarkedList[0].Set(60); unmarkedList[1].Set(70);
            transformField = t; owner = g;
        }

        public string Stored()
        {
            return firstUnmarked + " " + marked + " " + unmarked + " " + markedArray[0] + " " + markedArray[1] + " " + unmarkedList[0] + " " +
                unmarkedList[1] + " " + (transformField != null ? transformField.name : "null") + " " + (owner != null ? owner.name : "null");
        }
    }

    // Every value kind, in place and in arrays and lists, with the kinds that
    // are skipped between them.
    public class ValueKinds : MonoBehaviour
    {
        public bool flag;
        public byte small;
        public ByteKind byteKind;
        public int number;
        public IntKind intKind;
        public float ratio;
        public double precise;
        public string text;
        public string nullText;
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Quaternion rotation;
        public Rect area;
        public Matrix4x4 matrix;
        public Color tint;
        public LayerMask mask;
        public AnimationCurve curve;
        public AnimationCurve nullCurve;
        public ShortKind shortKind;
        public long skippedLong;
        public char skippedChar;
        public int afterSkipped;
        public Outer outer;
        public Plain plain;
        public Version corlibSerializable;

        public int[] ints;
        public float[] floats;
        public byte[] bytes;
        public bool[] flags;
        public string[] texts;
        public Vector3[] points;
        public Color[] colors;
        public Matrix4x4[] matrices;
        public LayerMask[] masks;
        public IntKind[] intKinds;
        public ByteKind[] byteKinds;
        public ShortKind[] shortKinds;
        public double[] doubles;
        public int[,] grid;
        public int[] nullInts;
        public List<int> intList;
        public List<string> textList;
        public List<double> doubleList;
        public List<int> nullList;
        public Dictionary<int, int> table;
        public Outer[] outers;
        public List<Inner> inners;
        public int last;
        [NonSerialized] Outer markedOuter;
        [NonSerialized] Inner markedInner;

        public void MarkElements() { markedOuter = outers[1]; markedInner = inners[1]; }
        public string ElementsKept() { return "array " + ReferenceEquals(markedOuter, outers[1]) + " list " + ReferenceEquals(markedInner, inners[1]); }
        public int IntListCapacity() { return intList.Capacity; }
        public bool OutersFilled() { return outers[1] != null && outers[1].inner != null; }

        public void Fill()
        {
            flag = true; small = 250; byteKind = ByteKind.Most; number = -123456; intKind = IntKind.High; ratio = 0.1f;
            precise = Math.PI / 3.0; text = "héllo wörld ✓"; nullText = null;
            v2 = new Vector2(1.5f, -2.5f); v3 = new Vector3(1, 2, 3); v4 = new Vector4(4, 5, 6, 7);
            rotation = new Quaternion(0.5f, 0.5f, 0.5f, 0.5f); area = new Rect(10, 20, 30, 40);
            matrix.m00 = 0.25f; matrix.m01 = 1.25f; matrix.m02 = 2.25f; matrix.m03 = 3.25f;
            matrix.m10 = 10.25f; matrix.m11 = 11.25f; matrix.m12 = 12.25f; matrix.m13 = 13.25f;
            matrix.m20 = 20.25f; matrix.m21 = 21.25f; matrix.m22 = 22.25f; matrix.m23 = 23.25f;
            matrix.m30 = 30.25f; matrix.m31 = 31.25f; matrix.m32 = 32.25f; matrix.m33 = 33.25f;
            tint = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            mask = FieldText.Mask(0x1234);
            curve = new AnimationCurve(new Keyframe(0, 1, 0, 0), new Keyframe(2, 3, 0.5f, -0.5f));
            curve.preWrapMode = WrapMode.Loop; curve.postWrapMode = WrapMode.PingPong;
            nullCurve = null;
            shortKind = ShortKind.Big; skippedLong = 77; skippedChar = 'x'; afterSkipped = 31;
            outer = new Outer(); outer.weight = 2.5f; outer.inner = new Inner(); outer.inner.number = 42; outer.inner.label = "deep";
            outer.inner.point = new Vector2(8, 9);
            plain = new Plain(); plain.value = 5; corlibSerializable = new Version(1, 2);
            ints = new int[] { 1, -2, 3 }; floats = new float[] { 0.5f, float.MaxValue }; bytes = new byte[] { 1, 2, 3, 4, 5 };
            flags = new bool[] { true, false, true }; texts = new string[] { "a", null, "ü" };
            points = new Vector3[] { new Vector3(1, 2, 3), new Vector3(-1, -2, -3) };
            colors = new Color[] { new Color(1, 0, 0, 1) }; matrices = new Matrix4x4[] { matrix, Matrix4x4.identity };
            masks = new LayerMask[] { FieldText.Mask(0), FieldText.Mask(8) };
            intKinds = new IntKind[] { IntKind.Low, IntKind.High }; byteKinds = new ByteKind[] { ByteKind.Some };
            shortKinds = new ShortKind[] { ShortKind.Small }; doubles = new double[] { 1.0 }; grid = new int[2, 2];
            nullInts = null;
            intList = new List<int>(8); intList.Add(7); intList.Add(8); intList.Add(9);
            textList = new List<string>(); textList.Add("one"); textList.Add("");
            doubleList = new List<double>(); doubleList.Add(2.0);
            nullList = null;
            table = new Dictionary<int, int>(); table[1] = 2;
            outers = new Outer[] { new Outer(), null };
            inners = new List<Inner>(); inners.Add(new Inner()); inners.Add(new Inner()); inners[1].number = 99;
            last = 1001;
        }

        public string Stored()
        {
            return FieldText.Of(new object[] { flag, small, byteKind, number, intKind, ratio, precise, text, nullText, v2, v3, v4, rotation, area,
                matrix, tint, mask, curve, nullCurve, afterSkipped, outer, ints, floats, bytes, flags, texts, points, colors, matrices,
                masks, intKinds, byteKinds, nullInts, intList, textList, nullList, outers, inners, last });
        }

        public string Skipped()
        {
            return FieldText.Of(new object[] { shortKind, skippedLong, skippedChar, plain == null ? 0 : plain.value, corlibSerializable,
                shortKinds, doubles, grid == null ? "null" : "grid", doubleList, table == null ? "null" : "table" });
        }
    }

    public class Plain
    {
        public int value;
    }

    // Two classes that refer to each other: the walk goes down until the
    // depth limit, each level holding its depth. Their base lets the holder
    // walk the chain; it declares only the level.
    [Serializable]
    public abstract class Link
    {
        public int level;
        public abstract Link Next { get; }
        public abstract int After { get; set; }
    }

    [Serializable]
    public class Ping : Link
    {
        public Pong pong;
        public int afterPong;
        public override Link Next { get { return pong; } }
        public override int After { get { return afterPong; } set { afterPong = value; } }
    }

    [Serializable]
    public class Pong : Link
    {
        public Ping ping;
        public Ping[] pings;
        public int afterPing;
        public override Link Next { get { return ping; } }
        public override int After { get { return afterPing; } set { afterPing = value; } }
    }

    public class PingPongHolder : MonoBehaviour
    {
        public Ping ping;

        IEnumerable<Link> Chain()
        {
            for (Link node = ping; node != null; node = node.Next)
                yield return node;
        }

        // Every level's "level", as deep as the chain goes.
        public string Levels()
        {
            List<string> levels = new List<string>();
            foreach (Link node in Chain())
                levels.Add(node.level.ToString());
            return string.Join(" ", levels.ToArray());
        }

        // Every level's field after its class-typed one.
        public string Afters()
        {
            List<string> afters = new List<string>();
            foreach (Link node in Chain())
                afters.Add(node.After.ToString());
            return string.Join(" ", afters.ToArray());
        }

        // Numbers each level by its depth, its "after" field by depth + 100.
        public void Number()
        {
            int depth = 1;
            foreach (Link node in Chain())
            {
                node.level = depth;
                node.After = depth + 100;
                ++depth;
            }
        }
    }

    // A chain through arrays of the class itself, one element a level.
    [Serializable]
    public class ArrayChain
    {
        public int level;
        public ArrayChain[] children;
        public int after;
    }

    public class ArrayChainHolder : MonoBehaviour
    {
        public ArrayChain root;

        public void Build(int levels)
        {
            root = new ArrayChain();
            ArrayChain node = root;
            for (int depth = 1; depth <= levels; ++depth)
            {
                node.level = depth;
                node.after = depth + 100;
                if (depth == levels)
                    break;
                node.children = new ArrayChain[] { new ArrayChain() };
                node = node.children[0];
            }
        }

        // Each level's number and "after", until a level without children.
        public string Levels()
        {
            StringBuilder text = new StringBuilder();
            for (ArrayChain node = root; node != null; node = node.children != null && node.children.Length != 0 ? node.children[0] : null)
                text.Append(node.level).Append('/').Append(node.after).Append(' ');
            return text.ToString().Trim();
        }
    }

    // A script that others refer to.
    public class Target : MonoBehaviour
    {
        public int id;
    }

    public class OtherTarget : MonoBehaviour
    {
    }

    // References to engine objects in fields, arrays and lists.
    public class References : MonoBehaviour
    {
        public Transform transformField;
        public Behaviour behaviour;
        public GameObject owner;
        public Target target;
        public MonoBehaviour anyScript;
        public QuarnEngine.Object anything;
        public Transform[] transforms;
        public Transform[] nullTransforms;
        public List<Target> targets;
        public int after;
        [NonSerialized] Transform[] markedTransforms;

        public void Point(Transform t1, Target s1, GameObject g3, Target s2, OtherTarget s3, Transform t6, Transform t7, Target s8)
        {
            transformField = t1; behaviour = s1; owner = g3; target = s2; anyScript = s3; anything = t6;
            transforms = new Transform[] { t7, null };
            nullTransforms = null;
            targets = new List<Target>(4);
            targets.Add(s8);
            after = 5;
        }

        public void MarkArrays() { markedTransforms = transforms; }
        public bool ArraysKept() { return ReferenceEquals(markedTransforms, transforms); }

        public string Stored()
        {
            return FieldText.Of(new object[] { transformField, behaviour, owner, target, anyScript, anything, transforms, nullTransforms, targets, after });
        }
    }

    // A class name longer than any fixed buffer: references to it must keep it whole.
    public class AReferenceTargetWhoseClassNameIsLongerThanAnyFixedTypeNameBufferWouldHoldSoThatTheTypeTreeMustCarryTheWholeNameWithoutCuttingItAnywhereAtAllForSureYes : MonoBehaviour
    {
    }

    public class LongNameReferences : MonoBehaviour
    {
        public AReferenceTargetWhoseClassNameIsLongerThanAnyFixedTypeNameBufferWouldHoldSoThatTheTypeTreeMustCarryTheWholeNameWithoutCuttingItAnywhereAtAllForSureYes single;
        public AReferenceTargetWhoseClassNameIsLongerThanAnyFixedTypeNameBufferWouldHoldSoThatTheTypeTreeMustCarryTheWholeNameWithoutCuttingItAnywhereAtAllForSureYes[] many;
    }

    // Stands in for GUIStyle: it writes when it is told to apply its values.
    [Serializable]
    public class StyleStandIn
    {
        public int fontSize;
        public void Apply() { Trace.Write("Apply " + fontSize); }
    }

    public class StyleHolder : MonoBehaviour
    {
        public StyleStandIn style;
    }

    // A nested class whose constructor throws: logged, and the object is used.
    [Serializable]
    public class ThrowingNested
    {
        public int value = 3;
        public ThrowingNested() { throw new InvalidOperationException("nested constructor"); }
    }

    public class HoldsThrowingNested : MonoBehaviour
    {
        public ThrowingNested nested;
        public int after = 4;
        public string Stored() { return (nested == null ? "null" : nested.value.ToString()) + " " + after; }
    }

    [Serializable]
    public class Empty
    {
    }

    // Elements that store nothing: their count alone says how many.
    public class EmptyElements : MonoBehaviour
    {
        public Empty[] empties;
        public int after = 6;
        public string Stored() { return (empties == null ? "null" : empties.Length.ToString()) + " " + after; }
    }

    // Its fields are given values by the scripted player's scene.
    public class Configured : MonoBehaviour
    {
        public int count;
        public string title;
        public Vector3 offset;
        public bool flag;
        public List<string> words;
        public Inner inner;
        public Transform heroTransform;
        public ThrowsInUpdate thrower;
        public IntKind kind;

        public string Describe()
        {
            return FieldText.Of(new object[] { count, title, offset, flag, words, inner, heroTransform, thrower, kind });
        }
    }

    // The benchmark's behaviour: 64 fields of the common kinds.
    public class SixtyFourFields : MonoBehaviour
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12, i13, i14, i15;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15;
        public bool b0, b1, b2, b3, b4, b5, b6, b7;
        public Vector3 v0, v1, v2, v3, v4, v5, v6, v7;
        public string s0 = "zero", s1 = "one", s2 = "two", s3 = "three", s4 = "four", s5 = "five", s6 = "six", s7 = "seven";
        public Color c0, c1, c2, c3, c4, c5, c6, c7;
    }

    [Serializable]
    public class BenchElement
    {
        public int id;
        public float weight;
        public Vector3 position;
        public string name = "element";
    }

    // The benchmark's list of nested elements.
    public class NestedList : MonoBehaviour
    {
        public List<BenchElement> elements;

        public void Fill(int count)
        {
            elements = new List<BenchElement>(count);
            for (int i = 0; i < count; ++i)
            {
                BenchElement element = new BenchElement();
                element.id = i;
                element.weight = i * 0.5f;
                element.position = new Vector3(i, -i, 0.25f * i);
                elements.Add(element);
            }
        }
    }
}
