using QuarnEngine;

// Shifts the render queue of the renderer's own material (or of every
// renderer below, with includeChildren) once, when it starts. Shared
// materials are not changed.
public class RenderQueueSetter : MonoBehaviour
{
    public int renderQueueOffset;
    public bool includeChildren;

    void Start()
    {
        if (!includeChildren)
        {
            Shift(renderer as Renderer);
            return;
        }
        Renderer[] renderers = gameObject.GetComponentsInHierarchy<Renderer>();
        for (int i = 0; i < renderers.Length; i++)
            Shift(renderers[i]);
    }

    void Shift(Renderer target)
    {
        if (target == null)
            return;
        Material material = target.material;
        material.renderQueue += renderQueueOffset;
    }
}
