using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

// Classes that the native embedding tests find and call by name.
namespace ScriptingTests
{
    public class CallTarget
    {
        public static string lastCall = "";

        public int counter;

        public void Increment() { counter++; }
        public bool IsPositive() { return counter > 0; }
        public void Throw() { throw new InvalidOperationException("boom from a script"); }

        public string TakeInt(int value) { lastCall = "int " + value; return lastCall; }
        public string TakeFloat(float value) { lastCall = "float " + value; return lastCall; }
        public string TakeString(string value) { lastCall = "string " + value; return lastCall; }
        public string TakeBase(BaseClass value) { lastCall = "base " + value.Name(); return lastCall; }
        public string TakeObject(object value) { lastCall = "object " + value; return lastCall; }
        public string TakePoint(Point value) { lastCall = "point " + value.x + "," + value.y; return lastCall; }
        public string TakeTwo(int a, int b) { return "two"; }
        public string TakeNothing() { lastCall = "nothing"; return lastCall; }

        public static string StaticTakeInt(int value) { lastCall = "static int " + value; return lastCall; }
        public static string Same() { return "static"; }
        public string Same(int unused) { return "instance"; }
    }

    public struct Point
    {
        public int x;
        public int y;
    }

    public class BaseClass
    {
        public virtual string Name() { return "base"; }
        public void OnlyInBase() { }
    }

    public class DerivedClass : BaseClass
    {
        public override string Name() { return "derived"; }
    }

    public class WithConstructor
    {
        public static int constructed;
        public WithConstructor() { constructed++; }
    }

    public class WithoutOwnConstructor : WithConstructor
    {
        public WithoutOwnConstructor(int unused) { }
    }

    public class Enumerable : IEnumerator
    {
        object IEnumerator.Current { get { return null; } }
        public bool MoveNext() { return false; }
        public void Reset() { }
    }

    public static class Exceptions
    {
        public static void Nested()
        {
            try
            {
                try
                {
                    throw new ArgumentException("innermost");
                }
                catch (Exception inner)
                {
                    throw new InvalidOperationException("middle", inner);
                }
            }
            catch (Exception middle)
            {
                throw new Exception("outer", middle);
            }
        }

        public static void Blank()
        {
            throw new InvalidOperationException("   ");
        }
    }

    // Internal calls that the tests register themselves, to check the raise helpers.
    public static class Raisers
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseQuarn(int code);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseNull();

        public static string CatchQuarn()
        {
            try
            {
                RaiseQuarn(7);
                return "returned";
            }
            catch (QuarnEngine.QuarnException e)
            {
                return "QuarnException: " + e.Message;
            }
        }

        public static string CatchNull()
        {
            try
            {
                RaiseNull();
                return "returned";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException: [" + e.Message + "]";
            }
        }
    }
}
