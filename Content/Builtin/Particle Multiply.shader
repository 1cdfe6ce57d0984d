// Particles: what is behind darkened by the particle's colour.
Shader "Particles/Multiply" {
    Properties {
        _TintColor ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Particle texture", 2D) = "white" {}
    }
    Category {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Blend Zero SrcColor
        Fog { Color (1, 1, 1, 1) }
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
