using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Managed half of the embedding smoke test: a call into native code and back.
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
    }
}
