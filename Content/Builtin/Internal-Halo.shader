// Halos: the halo falloff texture times the vertex colour, added to what is
// behind; depth tested so geometry in front hides them, unlit, double sided,
// no depth writes.
Shader "Hidden/Internal-Halo" {
    SubShader {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Pass {
            Lighting Off
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            Blend One One
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
                Bind "TexCoord", texcoord
            }
            SetTexture [_HaloFalloff] { combine texture * primary }
        }
    }
    Fallback Off
}
