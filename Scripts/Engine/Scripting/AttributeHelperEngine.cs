using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // What the engine asks of script classes' attributes; called by name from
    // native code.
    internal static class AttributeHelperEngine
    {
        // The component types that the class and its bases up to MonoBehaviour
        // require, in attribute order; null when none. A single attribute on a
        // class derived directly from MonoBehaviour gives its three slots as
        // they are, unset ones null.
        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                object[] attributes = klass.GetCustomAttributes(typeof(RequireComponent), false);
                Type baseType = klass.BaseType;
                foreach (RequireComponent attribute in attributes)
                {
                    if (required == null && attributes.Length == 1 && baseType == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
                klass = baseType;
            }
            return required == null ? null : required.ToArray();
        }

        // Whether the class belongs to the editor; the player has no editor
        // scripts, so none does.
        public static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }
    }
}
