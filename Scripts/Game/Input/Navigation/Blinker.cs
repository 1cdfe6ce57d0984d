using System.Collections;
using QuarnEngine;

// Blinks its renderer and its label child's together, every quarter second,
// while it is active.
public class Blinker : MonoBehaviour
{
    public const string LabelChildName = Literals.LabelChildName;
    // The name of the blink coroutine, which starts and stops by it.
    public const string BlinkRoutineName = Literals.BlinkRoutineName;
    public const float HalfPeriodSeconds = 0.25f;

    [System.NonSerialized] public Renderer ChildRenderer;
    // One wait for every blink: a steady menu frame allocates nothing.
    static readonly WaitForSeconds s_HalfPeriod = new WaitForSeconds(HalfPeriodSeconds);

    void OnEnable()
    {
        Transform label = transform.Find(LabelChildName);
        ChildRenderer = label != null ? label.GetComponent<Renderer>() : null;
        Renderer own = GetComponent<Renderer>();
        if (own != null)
            own.enabled = true;
        if (ChildRenderer != null)
            ChildRenderer.enabled = true;
        StartCoroutine(BlinkRoutineName, null);
    }

    void OnDisable()
    {
        StopCoroutine(BlinkRoutineName);
    }

    IEnumerator Blink()
    {
        while (true)
        {
            yield return s_HalfPeriod;
            Renderer own = GetComponent<Renderer>();
            if (own != null)
                own.enabled = !own.enabled;
            if (ChildRenderer != null)
                ChildRenderer.enabled = !ChildRenderer.enabled;
        }
    }
}
