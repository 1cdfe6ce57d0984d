using QuarnEngine;

// The colour of a text label's renderer, kept in a material of the effect's
// own. A label puts its font's shared material back whenever its text
// changes; tinting that one would fade every label of the font, and asking
// the renderer for a fresh copy each time would leave one material behind
// per text. So one copy is made per font material and put back in its place.
public struct LabelTint
{
    Material m_Own;
    Material m_Source;

    public void Write(Renderer target, string property, Color color)
    {
        if (target == null)
            return;
        Material current = target.sharedMaterial;
        if (current == null)
            return;
        if (current != m_Own)
        {
            if (m_Own == null || current != m_Source)
            {
                if (m_Own != null)
                    Object.Destroy(m_Own);
                m_Own = new Material(current);
                m_Source = current;
            }
            target.sharedMaterial = m_Own;
        }
        m_Own.SetColor(property, color);
    }

    // The colour the renderer draws with now. A label that has not built its
    // text yet has no material: white then, which tints nothing.
    public static Color Read(Renderer target, string property)
    {
        Material current = target != null ? target.sharedMaterial : null;
        return current != null ? current.GetColor(property) : Color.white;
    }
}
