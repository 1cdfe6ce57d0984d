/*
 * Stores an asset's name, taking null as empty text before the comparison.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(NamedObject)
