Shader "Corpus/Properties" {
    Properties {
        _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
        _Tint ("Tint", Color) = (0.2, 0.3, 0.4)
        _Dir ("Direction", Vector) = (0, 1, 0, 0)
        _Packed ("Packed", Float) = (1, 2, 3, 4)
        _Shininess ("Shininess", Float) = 0.078125
        _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _Cube ("Reflection", Cube) = "" { TexGen CubeReflect }
        _Volume ("Volume", 3D) = "" { 3D }
        _Any ("Any", Any) = "gray" { Matrix [_Rotation] LightmapMode }
        _Rect ("Rect", Rect) = "black" {}
    }
    SubShader { Pass { } }
}
