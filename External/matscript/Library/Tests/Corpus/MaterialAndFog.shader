Shader "Corpus/MaterialAndFog" {
    SubShader {
        Pass {
            Material {
                Ambient (0.2, 0.2, 0.2, 1)
                Diffuse [_Color]
                Specular (1, 1, 1)
                Emission (0, 0, 0, 0)
                Shininess [_Shininess]
            }
            Fog { Mode Linear Color (0.5, 0.5, 0.5, 1) Density 0.1 Range 10, 200 }
        }
        Pass { Fog { Mode Off } }
    }
}
