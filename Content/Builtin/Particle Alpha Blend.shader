// Particles: blended over what is behind by their alpha.
Shader "Particles/Alpha Blended" {
    Properties {
        _TintColor ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Particle texture", 2D) = "white" {}
    }
    Category {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Blend SrcAlpha OneMinusSrcAlpha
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
