namespace QuarnEngine
{
    // What a control shows: a text, an image and a tooltip.
    public sealed class GUIControlContent
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        // The shared contents of the convenience overloads: valid until the
        // next call of the same overload, never to be kept.
        public static readonly GUIControlContent none = new GUIControlContent("");
        static readonly GUIControlContent s_Text = new GUIControlContent();
        static readonly GUIControlContent s_Image = new GUIControlContent();
        static readonly GUIControlContent s_TextImage = new GUIControlContent();

        public GUIControlContent()
        {
        }

        public GUIControlContent(string text)
        {
            m_Text = text;
        }

        public GUIControlContent(Texture image)
        {
            m_Image = image;
        }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        public static GUIControlContent Temp(string text)
        {
            s_Text.m_Text = text;
            return s_Text;
        }

        public static GUIControlContent Temp(Texture image)
        {
            s_Image.m_Image = image;
            return s_Image;
        }

        public static GUIControlContent Temp(string text, Texture image)
        {
            s_TextImage.m_Text = text;
            s_TextImage.m_Image = image;
            return s_TextImage;
        }

        public static GUIControlContent[] Temp(string[] texts)
        {
            GUIControlContent[] contents = new GUIControlContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIControlContent(texts[i]);
            return contents;
        }

        public static GUIControlContent[] Temp(Texture[] images)
        {
            GUIControlContent[] contents = new GUIControlContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                contents[i] = new GUIControlContent(images[i]);
            return contents;
        }

        // The control-ID hint of controls that take a content: equal texts
        // give equal hints.
        public override int GetHashCode()
        {
            return string.IsNullOrEmpty(m_Text) ? 0 : m_Text.GetHashCode() * 37;
        }
    }
}
