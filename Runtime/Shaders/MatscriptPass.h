#pragma once

// Passes of the shader language. What exists so far: the remembered last
// applied pass, which must be forgotten before the objects it belongs to are
// deleted. Main thread.

namespace Matscript
{
class Pass;

// The pass applied last, or null; a pass that is applied again while
// remembered skips its state setup.
Pass* GetCurrentPass();
void SetCurrentPass(Pass* pass);

class Pass
{
public:
    static void ForgetCurrentPass() { SetCurrentPass(nullptr); }
};
} // namespace Matscript
