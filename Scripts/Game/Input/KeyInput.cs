using QuarnEngine;

// The game's one keyboard gate: every keyboard control asks through it, so a
// popup can silence the whole keyboard by clearing KeysEnabled. Main thread only.
public static class KeyInput
{
    public static bool KeysEnabled = true;

    // Held (or went down this frame); false while the gate is closed.
    public static bool GetKey(KeyCode key)
    {
        return KeysEnabled && Input.GetKey(key);
    }

    // Went down this frame; false while the gate is closed.
    public static bool GetKeyDown(KeyCode key)
    {
        return KeysEnabled && Input.GetKeyDown(key);
    }

    // Whether any key or button is held or went down this frame; false while
    // the gate is closed. False means no GetKeyDown can be true: one question
    // to the engine in place of one per key on a frame without keys.
    public static bool AnyKey()
    {
        return KeysEnabled && Input.anyKey;
    }
}
