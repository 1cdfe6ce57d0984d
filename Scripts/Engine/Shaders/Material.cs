namespace QuarnEngine
{
    // A shader and the values of its properties that a renderer draws with.
    public partial class Material : Object
    {
        // The names of the main colour and main texture in the engine's shaders.
        const string kMainColor = "_Color";
        const string kMainTexture = "_MainTex";

        public Material(Shader shader)
        {
            Internal_CreateWithShader(this, shader);
        }

        // A copy of source: its name, shader and values.
        public Material(Material source)
        {
            Internal_CreateWithMaterial(this, source);
        }

        public Color color
        {
            get { return GetColor(kMainColor); }
            set { SetColor(kMainColor, value); }
        }

        public Texture texture
        {
            set { SetTexture(kMainTexture, value); }
        }
    }
}
