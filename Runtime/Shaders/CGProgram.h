#pragma once

// A shader program's source kept as a text asset of its own. The class has a
// factory and type information but no entry in the start-up list: no file
// can make one, and Object::Produce refuses its class ID.

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/TextAsset.h"

#include <string>

class CGProgram : public TextAsset
{
    DECLARE_OBJECT_CLASS(CGProgram, TextAsset, 109)
public:
    CGProgram(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Neither string is stored: the text asset's fields are the stored form.
    const std::string& GetProgramText() const { return m_ProgramText; }
    void SetProgramText(const std::string& text) { m_ProgramText = text; }
    const std::string& GetScriptName() const override { return m_ScriptName; }
    void SetScriptName(const std::string& name) { m_ScriptName = name; }

protected:
    ~CGProgram() override = default;

private:
    std::string m_ProgramText;
    std::string m_ScriptName;
};
