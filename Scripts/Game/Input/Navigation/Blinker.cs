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
    // Its own renderer, found when blinking starts, as the label's is.
    [System.NonSerialized] Renderer m_OwnRenderer;
    // One wait for every blink: a steady menu frame allocates nothing.
    static readonly WaitForSeconds s_HalfPeriod = new WaitForSeconds(HalfPeriodSeconds);

    void OnEnable()
    {
        Transform label = transform.Find(LabelChildName);
        ChildRenderer = label != null ? label.GetComponent<Renderer>() : null;
        m_OwnRenderer = GetComponent<Renderer>();
        if (m_OwnRenderer != null)
            m_OwnRenderer.enabled = true;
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
            if (m_OwnRenderer != null)
                m_OwnRenderer.enabled = !m_OwnRenderer.enabled;
            if (ChildRenderer != null)
                ChildRenderer.enabled = !ChildRenderer.enabled;
        }
    }
}
