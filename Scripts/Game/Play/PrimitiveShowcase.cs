using QuarnEngine;

// Drops a stack of cubes, each given a body, onto the board's floor. Only
// cubes: the player registers no collider class for the other shapes, so
// making them here would only log the refusals.
public class PrimitiveShowcase : MonoBehaviour
{
    public Vector3 stackBase = new Vector3(-2.5f, -1.2f, 0);
    public int stackHeight = 3;
    public float cubeSize = 0.5f;

    void Start()
    {
        for (int i = 0; i < stackHeight; i++)
        {
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.name = "Stacked Cube " + i;
            cube.transform.position = stackBase + new Vector3(0, i * (cubeSize + 0.3f), 0);
            cube.transform.localScale = Vector3.one * cubeSize;
            cube.AddComponent("Rigidbody");
        }
    }
}
