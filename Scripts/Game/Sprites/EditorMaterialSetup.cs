using System;
using QuarnEngine;

// Gives the object's renderer a private copy of a material holding the low-
// or high-resolution texture for the device class, again whenever one of
// the settings changes.
public class EditorMaterialSetup : MonoBehaviour
{
    public const string LowResMaterialName = "Low-res";
    public const string HighResMaterialName = "Hi-res";

    public Material sourceMaterial;
    // Resource paths of the two textures.
    public string highResTexturePath = "";
    public string lowResTexturePath = "";
    // The private copy, made on demand.
    [NonSerialized]
    public Material materialInstance;
    // Bit n set: device class n draws with the high-resolution texture.
    public int highResDeviceMask;

    public Material SourceMaterial
    {
        get { return sourceMaterial; }
        set
        {
            if (value == sourceMaterial)
                return;
            sourceMaterial = value;
            if (materialInstance != null)
                DestroyImmediate(materialInstance);
            materialInstance = null;
            Refresh();
        }
    }

    public string HighResTexturePath
    {
        get { return highResTexturePath; }
        set
        {
            if (string.Equals(value, highResTexturePath, StringComparison.Ordinal))
                return;
            highResTexturePath = value;
            Refresh();
        }
    }

    public string LowResTexturePath
    {
        get { return lowResTexturePath; }
        set
        {
            if (string.Equals(value, lowResTexturePath, StringComparison.Ordinal))
                return;
            lowResTexturePath = value;
            Refresh();
        }
    }

    public int HighResDeviceMask
    {
        get { return highResDeviceMask; }
        set
        {
            if (value == highResDeviceMask)
                return;
            highResDeviceMask = value;
            Refresh();
        }
    }

    void Start()
    {
        Refresh();
    }

    // For editor tooling; the arguments are not used.
    public void RefreshWithHiddenRenderer(object unused0, object unused1)
    {
        Renderer target = renderer as Renderer;
        if (target != null)
            target.hideFlags = HideFlags.HideAndDontSave;
        Refresh();
        if (target != null)
            target.hideFlags = HideFlags.None;
    }

    public void Refresh()
    {
        if (materialInstance == null && sourceMaterial != null)
        {
            materialInstance = new Material(sourceMaterial);
            if (Application.isEditor)
                materialInstance.hideFlags = HideFlags.HideAndDontSave;
        }
        if (materialInstance == null)
            return;
        bool high = (highResDeviceMask & (1 << (QuadBuilder.GetDeviceClass() & 31))) != 0;
        // A missing texture leaves the material without one, silently.
        materialInstance.texture = Resources.Load(high ? highResTexturePath : lowResTexturePath, typeof(Texture2D)) as Texture2D;
        materialInstance.name = high ? HighResMaterialName : LowResMaterialName;
        Renderer target = renderer as Renderer;
        if (target != null)
            target.sharedMaterial = materialInstance;
    }
}
