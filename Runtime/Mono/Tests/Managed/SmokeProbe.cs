using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Managed half of the embedding smoke test (a call into native code and
    // back) and of the native crash tests (a fault in managed code).
    public static class SmokeProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NativeTwice(int value);

        public static int CallNativeTwiceAndAddOne(int value)
        {
            return NativeTwice(value) + 1;
        }

        public static string Greeting(string name)
        {
            return "hello, " + name;
        }

        // Null text faults in the compiled code, which the runtime turns
        // into a NullReferenceException.
        public static int LengthOf(string text)
        {
            return text.Length;
        }
    }
}
