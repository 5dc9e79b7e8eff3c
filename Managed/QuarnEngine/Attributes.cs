using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    [AttributeUsage(AttributeTargets.Field, Inherited = true)]
    public sealed class SerializeField : Attribute { public SerializeField() {} }

    [AttributeUsage(AttributeTargets.Class, Inherited = true)]
    public sealed class SerializePrivateVariables : Attribute { public SerializePrivateVariables() {} }

    [AttributeUsage(AttributeTargets.Field, Inherited = true)]
    public sealed class HideInInspector : Attribute { public HideInInspector() {} }

    // Components that must exist on a game object before this script is added to it.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true, Inherited = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2) { m_Type0 = requiredComponent; m_Type1 = requiredComponent2; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        { m_Type0 = requiredComponent; m_Type1 = requiredComponent2; m_Type2 = requiredComponent3; }
    }

    // Marks a script class that only the authoring tools may run.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class EditorOnlyScript : Attribute {}

    internal class AttributeHelperEngine
    {
        public AttributeHelperEngine() {}

        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> result = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                object[] attrs = klass.GetCustomAttributes(typeof(RequireComponent), false);
                // The common case, one attribute on a direct script class, needs no list.
                if (result == null && attrs.Length == 1 && klass.BaseType == typeof(MonoBehaviour))
                {
                    RequireComponent only = (RequireComponent)attrs[0];
                    return new Type[] { only.m_Type0, only.m_Type1, only.m_Type2 };
                }
                foreach (RequireComponent attr in attrs)
                {
                    if (result == null)
                        result = new List<Type>();
                    if (attr.m_Type0 != null) result.Add(attr.m_Type0);
                    if (attr.m_Type1 != null) result.Add(attr.m_Type1);
                    if (attr.m_Type2 != null) result.Add(attr.m_Type2);
                }
                klass = klass.BaseType;
            }
            return result == null ? null : result.ToArray();
        }

        public static bool CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                if (klass.GetCustomAttributes(typeof(EditorOnlyScript), false).Length != 0)
                    return true;
                klass = klass.BaseType;
            }
            return false;
        }
    }
}
