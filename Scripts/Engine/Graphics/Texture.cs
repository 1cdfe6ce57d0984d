namespace QuarnEngine
{
    // An image on the graphics device.
    public partial class Texture : Object
    {
        public virtual int width
        {
            get { return Internal_GetWidth(this); }
        }

        public virtual int height
        {
            get { return Internal_GetHeight(this); }
        }
    }
}
