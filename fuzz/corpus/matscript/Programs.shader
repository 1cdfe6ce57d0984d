/* Program blocks: recognised kinds, all parameter items. */
Shader "Corpus/Programs" {
    SubShader {
        Pass {
            Program "vp" {
                SubProgram "opengl " {
                    Keywords { "SHADOWS_OFF" "LIGHTMAP_ON" }
                    Bind "vertex" Vertex
                    Bind "texcoord" TexCoord0
                    Vector 0 [_MainTex_ST]
                    Float 1 [_Cutoff]
                    Matrix 2 [_Object2World]
                    Matrix 6 [_Projector] 3
                    ConstBuffer "Globals" 64
                    Vector 0 [_Color]
                    BindCB "Globals" 0
                    "!!ARBvp1.0
                    END"
                }
                SubProgram {
                    "!!GLES"
                }
            }
            Program "fp" {
                SubProgram "gles " {
                    "!!GLES"
                    SetTexture 0 [_MainTex] 2D
                    SetTexture [_Detail] 2D
                }
            }
        }
    }
}
