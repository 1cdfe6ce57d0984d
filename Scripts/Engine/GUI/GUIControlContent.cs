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

        // The array overloads' shared arrays, one per length (a grid takes
        // its button count from the array's length): like the single contents,
        // valid until the next call for an array as long, never to be kept.
        static GUIControlContent[][] s_Arrays = new GUIControlContent[8][];

        static GUIControlContent[] TempArray(int length)
        {
            if (length >= s_Arrays.Length)
                System.Array.Resize(ref s_Arrays, System.Math.Max(length + 1, 2 * s_Arrays.Length));
            GUIControlContent[] contents = s_Arrays[length];
            if (contents == null)
            {
                contents = new GUIControlContent[length];
                for (int i = 0; i < length; ++i)
                    contents[i] = new GUIControlContent();
                s_Arrays[length] = contents;
            }
            return contents;
        }

        public static GUIControlContent[] Temp(string[] texts)
        {
            GUIControlContent[] contents = TempArray(texts.Length);
            for (int i = 0; i < texts.Length; ++i)
            {
                contents[i].m_Text = texts[i];
                contents[i].m_Image = null;
            }
            return contents;
        }

        public static GUIControlContent[] Temp(Texture[] images)
        {
            GUIControlContent[] contents = TempArray(images.Length);
            for (int i = 0; i < images.Length; ++i)
            {
                contents[i].m_Text = "";
                contents[i].m_Image = images[i];
            }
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
