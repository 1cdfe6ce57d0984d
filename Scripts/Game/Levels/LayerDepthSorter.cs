using System;
using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;
using Object = QuarnEngine.Object;

// Orders a level's layers (its children) far to near: numbers their names
// in that order and queues each layer's edge decoration 20 after the one
// before it, counted from the first grid layer.
public class LayerDepthSorter : MonoBehaviour
{
    public const char NameNumberSeparator = ' ';
    public const string NoLayerSorterWarning = Literals.NoLayerSorterWarning;

    static Comparison<Transform> s_Comparison;

    void Start()
    {
        DepthSort(true);
    }

    public static void DepthSortAll(bool setQueues)
    {
        LayerDepthSorter sorter = (LayerDepthSorter)Object.FindObjectOfType(typeof(LayerDepthSorter));
        if (sorter == null)
        {
            Debug.LogWarning(NoLayerSorterWarning);
            return;
        }
        sorter.DepthSort(setQueues);
    }

    // Greatest z first. Two distinct layers of one z each claim to come
    // first, so their order is not defined.
    public static int CompareDepth(Transform a, Transform b)
    {
        if (a == b)
            return 0;
        return a.position.z < b.position.z ? 1 : -1;
    }

    public void DepthSort(bool setQueues)
    {
        List<Transform> layers = new List<Transform>();
        foreach (Transform child in transform)
            layers.Add(child);
        if (s_Comparison == null)
            s_Comparison = CompareDepth;
        SortLayers(layers, s_Comparison);
        int firstGrid = 0;
        for (int j = 0; j < layers.Count; j++)
        {
            if (layers[j].GetComponent<GridSceneBuilder>() != null)
            {
                firstGrid = j;
                break;
            }
        }
        for (int j = 0; j < layers.Count; j++)
        {
            Transform layer = layers[j];
            layer.name = j.ToString(CultureInfo.InvariantCulture) + NameNumberSeparator + StripNumber(layer.name);
            if (!setQueues)
                continue;
            int offset = (j - firstGrid) * 20 - 5;
            GridSceneBuilder grid = layer.GetComponent<GridSceneBuilder>();
            if (grid != null)
                grid.SetEdgeRenderQueueOffset(offset);
            SceneObjectBuilder objects = layer.GetComponent<SceneObjectBuilder>();
            if (objects != null)
                objects.SetEdgeRenderQueueOffset(offset);
        }
    }

    // An insertion sort: the comparison is not a consistent order (equal
    // depths each claim to come first), which the runtime's own sort may
    // refuse with an exception; this one only ever asks whether to swap.
    static void SortLayers(List<Transform> layers, Comparison<Transform> compare)
    {
        for (int i = 1; i < layers.Count; i++)
        {
            Transform moving = layers[i];
            int j = i - 1;
            while (j >= 0 && compare(layers[j], moving) > 0)
            {
                layers[j + 1] = layers[j];
                j--;
            }
            layers[j + 1] = moving;
        }
    }

    // Drops an earlier number prefix, so sorting again does not stack them.
    static string StripNumber(string name)
    {
        int p = name.IndexOf(' ');
        int number;
        if (p > 0 && int.TryParse(name.Substring(0, p), NumberStyles.Integer, CultureInfo.InvariantCulture, out number))
            return name.Substring(p + 1);
        return name;
    }

    // Where a perspective camera's centre may move (grid units) so that its
    // view stays inside the largest grid layer; a negative distance widens
    // the area instead of narrowing it.
    public static Rect ComputeCameraBounds(Camera camera, float aspect, float distance, bool useDistance)
    {
        float t = Mathf.Tan(camera.fieldOfView / 2 * 0.017453292f);
        float h = useDistance ? t * -distance : t * Mathf.Abs(camera.transform.position.z);
        float w = h * aspect;
        float gridWidth = 0, gridHeight = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(GridSceneBuilder)))
        {
            Vector2 size = ((GridSceneBuilder)found).Size;
            gridWidth = Mathf.Max(gridWidth, size.x);
            gridHeight = Mathf.Max(gridHeight, size.y);
        }
        float s = distance >= 0 ? 1 : -1;
        return new Rect(w, h, gridWidth - 2 * w * s, gridHeight - 2 * h * s);
    }
}
