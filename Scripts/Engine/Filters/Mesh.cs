namespace QuarnEngine
{
    // Geometry that scripts can build: positions, normals, texture
    // coordinates, colours and triangles.
    public sealed partial class Mesh : Object
    {
        // An empty mesh.
        public Mesh()
        {
            Internal_Create(this);
        }

        // Empties the geometry.
        public void Clear()
        {
            INTERNAL_CALL_Clear(this);
        }

        // The bounds of the vertices as they are now.
        public void RecalculateBounds()
        {
            INTERNAL_CALL_RecalculateBounds(this);
        }
    }
}
