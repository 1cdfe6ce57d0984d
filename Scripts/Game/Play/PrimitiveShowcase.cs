using QuarnEngine;

// Makes one of each primitive shape in a row above the board at start, and
// drops a stack of cubes, each given a body, onto the board's floor.
public class PrimitiveShowcase : MonoBehaviour
{
    public Vector3 rowStart = new Vector3(-3.2f, 5, 1);
    public float spacing = 1.6f;
    public float rowScale = 0.6f;
    public Vector3 stackBase = new Vector3(-2.5f, -1.2f, 0);
    public int stackHeight = 3;
    public float cubeSize = 0.5f;

    void Start()
    {
        for (int i = 0; i < 5; i++)
        {
            GameObject shape = GameObject.CreatePrimitive((PrimitiveType)i);
            if (shape == null)
                continue;
            shape.transform.position = rowStart + new Vector3(spacing * i, 0, 0);
            if ((PrimitiveType)i == PrimitiveType.Plane)
            {
                // Ten units across, lying flat: a tenth of the size, turned to face the camera.
                shape.transform.localScale = Vector3.one * (rowScale * 0.1f);
                shape.transform.rotation = Quaternion.Euler(-90, 0, 0);
            }
            else
                shape.transform.localScale = Vector3.one * rowScale;
        }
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
