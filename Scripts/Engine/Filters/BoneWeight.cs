using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The bones that move one vertex of a skinned mesh and their weights;
    // laid out as the mesh stores them (four weights, then four indices).
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        float m_Weight0;
        float m_Weight1;
        float m_Weight2;
        float m_Weight3;
        int m_BoneIndex0;
        int m_BoneIndex1;
        int m_BoneIndex2;
        int m_BoneIndex3;

        public float weight0 { get { return m_Weight0; } }
        public float weight1 { get { return m_Weight1; } }
        public float weight2 { get { return m_Weight2; } }
        public float weight3 { get { return m_Weight3; } }
        public int boneIndex0 { get { return m_BoneIndex0; } }
        public int boneIndex1 { get { return m_BoneIndex1; } }
        public int boneIndex2 { get { return m_BoneIndex2; } }
        public int boneIndex3 { get { return m_BoneIndex3; } }

        public override int GetHashCode()
        {
            return m_BoneIndex0 ^ (m_BoneIndex1 << 2) ^ (m_BoneIndex2 >> 2) ^ (m_BoneIndex3 >> 1) ^
                   (Mathf.Bits(m_Weight0) << 5) ^ (Mathf.Bits(m_Weight1) << 4) ^ (Mathf.Bits(m_Weight2) >> 4) ^ (Mathf.Bits(m_Weight3) >> 3);
        }

        // Equal bone indices and weights equal as Vector4 finds them.
        public override bool Equals(object other)
        {
            if (!(other is BoneWeight))
                return false;
            BoneWeight weight = (BoneWeight)other;
            return m_BoneIndex0 == weight.m_BoneIndex0 && m_BoneIndex1 == weight.m_BoneIndex1 &&
                   m_BoneIndex2 == weight.m_BoneIndex2 && m_BoneIndex3 == weight.m_BoneIndex3 &&
                   new Vector4(m_Weight0, m_Weight1, m_Weight2, m_Weight3).Equals(
                       new Vector4(weight.m_Weight0, weight.m_Weight1, weight.m_Weight2, weight.m_Weight3));
        }
    }
}
