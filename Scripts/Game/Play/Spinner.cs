using QuarnEngine;

// Turns its game object about the vertical axis a little every frame.
public class Spinner : MonoBehaviour
{
    public float degreesPerFrame = 2.0f;

    void Update()
    {
        transform.Rotate(0.0f, degreesPerFrame, 0.0f);
    }
}
