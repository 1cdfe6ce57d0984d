using QuarnEngine;

// Writes on its label the force that broke a joint of its game object (the
// showcase logs nothing in a sound run, so the label is the only trace).
public class JointBreakReport : MonoBehaviour
{
    public TextMesh label;
    public string prefix = "The hinge let go at ";
    // The force of the last break, in newtons; 0 until one broke.
    public float brokenAt;

    void OnJointBreak(float force)
    {
        brokenAt = force;
        string text = prefix + force.ToString("0.0") + " N";
        if (label != null)
            label.text = text;
    }
}
