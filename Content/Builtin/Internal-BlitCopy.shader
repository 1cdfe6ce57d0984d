// Copies a texture onto the target as it is: no depth, no culling, no fog.
Shader "Hidden/BlitCopy" {
    Properties {
        _MainTex ("Source", Any) = "" {}
    }
    SubShader {
        Pass {
            ZTest Always
            ZWrite Off
            Cull Off
            Fog { Mode Off }
            SetTexture [_MainTex] { combine texture }
        }
    }
    Fallback Off
}
