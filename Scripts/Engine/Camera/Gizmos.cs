namespace QuarnEngine
{
    // Debug drawings for the editor's scene view. The player has no scene
    // view, so nothing it is told is drawn.
    public sealed class Gizmos
    {
        Gizmos()
        {
        }

        // The colour of the drawings that follow.
        public static Color color
        {
            set { }
        }

        public static void DrawLine(Vector3 from, Vector3 to)
        {
        }
    }
}
