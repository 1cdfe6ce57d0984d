using System;

namespace QuarnEngine
{
    // How an object is hidden from the editor and the engine's searches.
    [Flags]
    public enum HideFlags
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        // Not saved, survives level loads and is left out of FindObjectsOfType.
        DontSave = 4,
        NotEditable = 8,
        HideAndDontSave = 13,
    }
}
