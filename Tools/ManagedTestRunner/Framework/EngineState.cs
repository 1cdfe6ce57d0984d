using System.Runtime.CompilerServices;

namespace QuarnTesting
{
    // Engine state that tests set up before they exercise the scripting API.
    // quarn-managed-tests registers these calls; other hosts do not have them.
    public static class EngineState
    {
        // What Time.deltaTime answers from now on, in seconds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDeltaTime(float seconds);

        // Restarts the script random generator behind QuarnEngine.Random.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SeedScriptRandom(uint seed);
    }
}
