using QuarnEngine;

// Names the sprite set of the sliced or animated sprite on the same object and
// gives the object's renderer the set's material.
public class SpriteSetHolder : MonoBehaviour
{
    [SerializeField] SpriteSet m_SpriteSet;

    // Null and the set already held are ignored.
    public SpriteSet spriteSet
    {
        get { return m_SpriteSet; }
        set
        {
            if (value == null || value == m_SpriteSet)
                return;
            m_SpriteSet = value;
            ApplyMaterial();
        }
    }

    void Start()
    {
        ApplyMaterial();
    }

    public void ApplyMaterial()
    {
        if (m_SpriteSet == null)
            return;
        Renderer target = renderer as Renderer;
        if (target == null)
            return;
        // The material comes from the set at run time: keep it out of saves.
        target.hideFlags = HideFlags.DontSave;
        target.sharedMaterial = m_SpriteSet.GetMaterial();
        target.hideFlags = 0;
    }

    // Sent by whatever rebuilt the set's atlas.
    public void OnSpriteSetRebuilt(object unused1, object unused2)
    {
        if (m_SpriteSet != null)
            m_SpriteSet.RefreshTextures();
        ApplyMaterial();
    }
}

// What the sprite renderers share: finding their set, owning their mesh, and
// rebuilding without marking anything for saving.
public static class SpriteRendering
{
    // The set named by the holder on c's object; null without a holder.
    public static SpriteSet FindSpriteSet(Component c)
    {
        SpriteSetHolder holder = c.GetComponent<SpriteSetHolder>();
        return holder != null ? holder.spriteSet : null;
    }

    // A copied object shows its original's mesh until its first build: when
    // another renderer of the same class shows this mesh, the reference is
    // dropped (not the mesh) so that the build makes a fresh one. True when
    // no other object shows it. A mesh the renderer made itself (madeHere)
    // is kept without looking: whoever else shows it is a copy, which lets go
    // at its own build, and a scene of many renderers is not searched once
    // per build.
    public static bool ReleaseSharedMesh(Component self, ref Mesh mesh, Mesh madeHere)
    {
        if (mesh == null || (object)mesh == (object)madeHere)
            return true;
        Object[] all = Resources.FindObjectsOfTypeAll(self.GetType());
        for (int i = 0; i < all.Length; i++)
        {
            Component other = all[i] as Component;
            if (other == null || other == self)
                continue;
            MeshFilter filter = other.GetComponent<MeshFilter>();
            if (filter != null && filter.sharedMesh == mesh)
            {
                mesh = null;
                return false;
            }
        }
        return true;
    }

    // Hands the mesh to the object's filter; an object without one shows nothing.
    public static void ShowMesh(Component self, Mesh mesh)
    {
        MeshFilter filter = self.GetComponent<MeshFilter>();
        if (filter != null)
            filter.sharedMesh = mesh;
    }

    // Rebuilds with the component, its mesh and its filter kept out of saves.
    public static void RebuildUnsaved(MonoBehaviour self, System.Func<Mesh> currentMesh, System.Action rebuild)
    {
        MeshFilter filter = self.GetComponent<MeshFilter>();
        self.hideFlags = HideFlags.DontSave;
        Mesh before = currentMesh();
        if (before != null)
            before.hideFlags = HideFlags.DontSave;
        if (filter != null)
            filter.hideFlags = HideFlags.DontSave;
        rebuild();
        if (filter != null)
            filter.hideFlags = 0;
        Mesh after = currentMesh();
        if (after != null)
            after.hideFlags = 0;
        self.hideFlags = 0;
    }
}
