// GUI textures: the texture times the vertex colour, blended over what is
// behind by its alpha; unlit, double sided, drawn over everything.
Shader "Hidden/Internal-GUITexture" {
    Properties {
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Overlay" "IgnoreProjector" = "True" }
        Pass {
            Lighting Off
            Cull Off
            ZTest Always
            ZWrite Off
            Fog { Mode Off }
            Blend SrcAlpha OneMinusSrcAlpha
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
                Bind "TexCoord", texcoord
            }
            SetTexture [_MainTex] { combine texture * primary }
        }
    }
    Fallback Off
}
