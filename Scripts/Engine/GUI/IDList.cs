using System;

namespace QuarnEngine
{
    // A behaviour's control-ID list (or the in-game windows' list), made by
    // the engine around its native list. Once the behaviour goes the list
    // equals null and using it raises NullReferenceException.
    public sealed partial class IDList
    {
        internal IDList(IntPtr list)
        {
            m_Ptr = list;
        }

        // Back to the start of the list for a new pass.
        internal void BeginPass()
        {
            ResetIdx(m_Ptr);
        }

        internal int GetNextControlID(int hint)
        {
            return CalculateNextFromHintList(m_Ptr, hint);
        }

        internal void SkipToControlID(int id)
        {
            Internal_SkipToControlID(m_Ptr, id);
        }
    }
}
