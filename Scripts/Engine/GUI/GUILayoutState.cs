namespace QuarnEngine
{
    // The automatic layout's per-behaviour records. Until automatic layout
    // exists a pass selects and lays out nothing.
    internal static class GUILayoutState
    {
        // Makes the layout record of the behaviour (or of its windows) current.
        internal static void SelectLayoutRecord(int instanceID, bool windowBlock)
        {
        }

        // Starts the behaviour's layout for a pass.
        internal static void Begin(int instanceID)
        {
        }

        // Lays out what the layout pass gathered.
        internal static void Layout()
        {
        }
    }
}
