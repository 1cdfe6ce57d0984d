namespace QuarnEngine
{
    // The renderer that draws its game object's mesh filter's mesh.
    public class MeshRenderer : Renderer
    {
    }
}
