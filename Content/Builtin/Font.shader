// Text: the tint's colour, with the glyph texture's coverage times the tint's
// alpha as alpha, blended over what is behind; unlit, double sided, no depth
// written. The glyph textures are Alpha8.
Shader "Quarn/Font" {
    Properties {
        _Color ("Text colour", Color) = (1, 1, 1, 1)
        _MainTex ("Glyph texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
        Pass {
            Cull Off
            Lighting Off
            ZWrite Off
            Fog { Mode Off }
            Blend SrcAlpha OneMinusSrcAlpha
            SetTexture [_MainTex] { constantColor [_Color] combine constant, texture * constant }
        }
    }
}
