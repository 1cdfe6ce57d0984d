namespace QuarnEngine
{
    // What a scene is seen through; cameras draw in the order of their depth.
    public sealed partial class Camera : Behaviour
    {
        public float nearClipAlias
        {
            get { return nearClipPlane; }
        }

        public float farClipAlias
        {
            get { return farClipPlane; }
        }

        public bool orthographicAlias
        {
            get { return orthographic; }
            set { orthographic = value; }
        }
    }
}
