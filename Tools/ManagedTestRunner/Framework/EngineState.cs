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

        // Seconds between fixed steps from now on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetFixedTimestep(float seconds);

        // An audio manager whose mix goes offline into the WAV file at path
        // (32-bit float samples), one block of `block` frames at rate each
        // time the player loop updates audio.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StartAudioRender(string path, int rate, int block);

        // Closes the render file and removes that audio manager.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FinishAudioRender();

        // A 2D clip (a QuarnEngine.AudioClip) from the bytes of a sound file.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object MakeAudioClip(string name, byte[] bytes);

        // Restarts the script random generator behind QuarnEngine.Random.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SeedScriptRandom(uint seed);

        // Application.loadedLevelName answers name from now on (a build of
        // that one level); "" takes the build away again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLoadedLevel(string name);

        // Runs one frame of the player loop (without drawing) that lasted
        // the given seconds: delayed destruction and coroutines go on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PlayerFrame(float seconds);

        // Makes target (an engine object's wrapper) loadable by
        // Resources.Load at path.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddResource(string path, object target);

        // What the engine logged since the last call, one "<type> <message>"
        // each; type is error, assert, warning, log or exception.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeLog();

        // Destroys every game object and forgets every resource path, for the next test.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyAllGameObjects();

        // Makes collider (a QuarnEngine.Collider) a trigger, or solid again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetIsTrigger(object collider, bool trigger);

        // Gives joint (a QuarnEngine.Joint) the force in newtons that breaks it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBreakForce(object joint, float force);

        // Gives renderer (a QuarnEngine.Renderer) count material slots; new
        // slots are empty, so 0 leaves it without any.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetMaterialCount(object renderer, int count);

        // Gives renderer (a QuarnEngine.SkinnedMeshRenderer) mesh (a
        // QuarnEngine.Mesh, or null) to deform, as loaded data would.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetSkinnedMesh(object renderer, object mesh);

        // The texture that material (a QuarnEngine.Material) holds for the
        // property, or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object MaterialTexture(object material, string propertyName);

        // Services the web requests' network work, waiting up to seconds
        // for activity, as the player does between frames.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ServiceWeb(float seconds);

        // Has web requests trust the PEM certificate authorities in the file
        // beside the system's ("" for the system's alone); false when it
        // holds none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TrustAuthorities(string pemFile);

        // The runner of this run and its arguments (the test assembly and
        // the managed folder, quoted), to run tests of it in another process;
        // add "--filter NAME" to pick them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string RunnerPath();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string RunnerArguments();

        // Lists a script for type, as the data folder lists the game's
        // scripts, so that data scripts (ScriptableObject) of it can be made.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddScript(System.Type type);

        // A user tag of that name, as the game's tag settings add it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddTag(string name);

        // A screen of width x height pixels (turned to portrait, as the
        // screen starts) that cameras render into.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenSize(int width, int height);

        // One platform touch callback for a finger the test numbers itself:
        // phase 0 puts it down, 1 moves it, 3 lifts it, 4 cancels it. x and
        // y are window points from the top left (on a SetScreenSize screen,
        // screen y is the height minus y).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTouch(int finger, int phase, float x, float y);

        // An engine key code (mouse button 0 is 323) goes down or up, as the
        // platform reports keys to the input manager.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetKey(int key, bool down);

        // The mouse position in screen pixels from the bottom left.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetMousePosition(float x, float y);

        // What an input method is composing for the focused text field
        // (null or empty: nothing).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCompositionString(string composition);

        // One frame as the player's shell runs it, lasting the given seconds:
        // the touches age (those without news turn stationary), then the
        // player loop runs, and the frame's key presses and releases clear.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InputFrame(float seconds);

        // Every finger lifted without a trace, every key and the mouse let go.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetInput();

        // A shader (QuarnEngine.Shader) made from source and listed under the
        // name the source gives it, as the data folder's name map lists shaders.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object MakeShader(string source);

        // Gives textMesh (a QuarnEngine.TextMesh) a font whose every printable
        // glyph advances that many font units; ten make one unit of the mesh.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTextMeshFont(object textMesh, float advance);

        // Ends a replacing load of an empty level with that build index:
        // objects not kept across loads are destroyed, the kept ones hear
        // OnLevelWasLoaded.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadEmptyLevel(int index);

        // What Application.platform answers from now on (8, the iPhone
        // player, at start), for scripts' off-device paths.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPlatform(int platform);

        // What Application.isEditor answers from now on (false at start).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEditor(bool editor);

        // Loads the engine's built-in resources (meshes, materials, shaders)
        // from the built data folder, as the player does at start; false when
        // there is none. They stay for the rest of the run.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool LoadBuiltinResources();

        // Whether the platform may turn by itself to the orientation (1
        // portrait to 4 landscape right).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetAutorotation(int orientation);
    }
}
