namespace QuarnEngine
{
    // Queries and settings of the simulation.
    public partial class Physics
    {
        // Every layer but 2 ("Ignore Raycast").
        const int kDefaultRaycastLayers = ~(1 << 2);

        // The closest collider on the ray from origin along direction (of any
        // length but zero) within distance, in the layers of layerMask.
        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance, int layerMask)
        {
            return Internal_Raycast(origin, direction, out hitInfo, distance, layerMask);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance)
        {
            return Raycast(origin, direction, out hitInfo, distance, kDefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo)
        {
            return Raycast(origin, direction, out hitInfo, float.PositiveInfinity, kDefaultRaycastLayers);
        }

        // Colliders of the two layers pass through each other.
        public static void IgnoreLayerCollision(int layer1, int layer2)
        {
            IgnoreLayerCollision(layer1, layer2, true);
        }
    }
}
