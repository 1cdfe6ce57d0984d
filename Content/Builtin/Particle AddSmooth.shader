// Particles: light added to what is behind, less where it is bright already.
Shader "Particles/Additive (Soft)" {
    Properties {
        _TintColor ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Particle texture", 2D) = "white" {}
    }
    Category {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Blend One OneMinusSrcColor
        Fog { Color (0, 0, 0, 0) }
        Cull Off
        Lighting Off
        ZWrite Off
        BindChannels {
            Bind "Vertex", vertex
            Bind "Color", color
            Bind "TexCoord", texcoord
        }
        SubShader {
            Pass {
                SetTexture [_MainTex] { combine texture * primary }
                SetTexture [_MainTex] { constantColor [_TintColor] combine previous * constant }
            }
        }
    }
}
