#pragma once

// An asset that carries text: the base of scripts and shaders.

#include "Runtime/BaseClasses/NamedObject.h"

#include <string>

class TextAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
public:
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void Awake(int mode) override { (void)mode; }

    // Stores text. Text that is not valid UTF-8 (scripts could not see it as a
    // string) loses every byte above 126, unless keepAsIs. Returns true.
    virtual bool SetScriptChecked(const std::string& text, bool keepAsIs);
    // SetScriptChecked (text, false); a shader re-parses its text and answers
    // whether that succeeded.
    virtual bool SetScript(const std::string& text) { return SetScriptChecked(text, false); }
    // An empty string here; a script's class name, a shader's parsed name.
    virtual const std::string& GetScriptName() const;

    // Stores text without any check.
    void AssignScript(const std::string& text) { m_Script = text; }
    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& pathName) { m_PathName = pathName; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~TextAsset() override = default;

private:
    std::string m_Script;
    std::string m_PathName;
};

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_PathName, "m_PathName");
}

// Whether bytes are well-formed UTF-8: no stray continuation bytes, no
// truncated, overlong or surrogate sequences, nothing above U+10FFFF.
bool IsValidUTF8(const char* bytes, std::size_t length);
