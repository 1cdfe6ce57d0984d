Shader "Corpus/TextureStages" {
    SubShader {
        Pass {
            SetTexture [_MainTex]
            SetTexture [_MainTex] { combine texture }
            SetTexture [_Detail] { combine previous * texture Double, previous }
            SetTexture [_Detail] { combine texture + previous Quad }
            SetTexture [_Detail] { combine texture + - previous }
            SetTexture [_Detail] { combine texture - previous }
            SetTexture [_Bump] { combine texture Dot3 primary }
            SetTexture [_Bump] { combine texture Dot3RGBA primary }
            SetTexture [_Mask] { ConstantColor (1, 1, 1, 0.5) combine texture lerp (constant alpha) previous }
            SetTexture [_Mask] { ConstantColor [_Tint] combine texture * primary + previous }
            SetTexture [_Mask] { combine texture * primary + - previous }
            SetTexture [_Mask] { combine texture * primary - one - previous }
            SetTexture [_Ref] { Matrix [_Rotation] combine one - texture alpha }
        }
    }
}
