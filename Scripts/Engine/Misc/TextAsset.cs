namespace QuarnEngine
{
    // A text the game ships as an asset (loaded with Resources.Load).
    public partial class TextAsset
    {
        public override string ToString()
        {
            return text;
        }
    }
}
