#pragma once
// The base of every asset: an engine object with a stored name.
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"

class NamedObject : public EditorExtension
{
    REGISTER_DERIVED_ABSTRACT_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE(NamedObject)
public:
    NamedObject(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // Leaves the stored text untouched when the name does not change.
    void SetName(const char* name) override;

protected:
    std::string m_Name;
};
