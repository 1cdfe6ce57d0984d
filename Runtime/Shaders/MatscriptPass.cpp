#include "Runtime/Shaders/MatscriptPass.h"

namespace
{
Matscript::Pass* gCurrentPass = nullptr;
}

Matscript::Pass* Matscript::GetCurrentPass()
{
    return gCurrentPass;
}

void Matscript::SetCurrentPass(Pass* pass)
{
    gCurrentPass = pass;
}
