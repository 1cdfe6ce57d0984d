// Lens flares: the flare texture times the vertex colour, added to what is
// behind; drawn over everything (a flare hidden by geometry fades out by its
// own visibility test), unlit, double sided, no depth writes.
Shader "Hidden/Internal-Flare" {
    SubShader {
        Tags { "Queue" = "Overlay" "IgnoreProjector" = "True" }
        Pass {
            Lighting Off
            Cull Off
            ZTest Always
            ZWrite Off
            Fog { Mode Off }
            Blend One One
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
                Bind "TexCoord", texcoord
            }
            SetTexture [_FlareTexture] { combine texture * primary }
        }
    }
    Fallback Off
}
