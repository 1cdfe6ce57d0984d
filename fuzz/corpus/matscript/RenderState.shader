// Every render state command once.
Shader "Corpus/RenderState" {
    SubShader {
        LOD 200
        Tags { "Queue" = "Transparent" RenderType = Opaque }
        Pass {
            Name "Base"
            Color (1, 1, 1, 0.5)
            Color [_Color]
            Lighting On
            SeparateSpecular Off
            AlphaToMask Off
            ZTest LEqual
            ZWrite Off
            ColorMaterial AmbientAndDiffuse
            ColorMask RGB
            AlphaTest Greater [_Cutoff]
            Cull Front
            Blend SrcAlpha OneMinusSrcAlpha
            Blend One One, Zero One
            Offset -1, -1
            BindChannels { Bind "vertex", vertex Bind "normal", normal Bind "texcoord", texcoord0 }
        }
        Pass { ZTest Off Cull Off AlphaTest Off Blend Off ColorMask 0 }
    }
}
