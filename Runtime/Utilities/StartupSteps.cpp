#include "Runtime/Utilities/StartupSteps.h"

#include <algorithm>
#include <vector>

namespace
{
struct StandingStep
{
    bool* mark;
    void (*undo)();
};

// Made on first use: a static initializer may begin a step.
std::vector<StandingStep>& Standing()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static std::vector<StandingStep>* const steps = new std::vector<StandingStep>();
    return *steps;
}

void Undo(std::vector<StandingStep>::iterator step)
{
    const StandingStep undone = *step;
    Standing().erase(step);
    *undone.mark = false;
    if (undone.undo != nullptr)
        undone.undo();
}
} // namespace

bool BeginStartupStep(bool& mark, void (*undo)())
{
    if (mark)
        return false;
    mark = true;
    Standing().push_back(StandingStep { &mark, undo });
    return true;
}

bool UndoStartupStep(bool& mark)
{
    std::vector<StandingStep>& steps = Standing();
    auto found = std::find_if(steps.begin(), steps.end(), [&mark](const StandingStep& step) { return step.mark == &mark; });
    if (found == steps.end())
    {
        mark = false;
        return false;
    }
    Undo(found);
    return true;
}

void UndoStartupSteps()
{
    // An undo may undo other steps itself: take the last standing one each time.
    while (!Standing().empty())
        Undo(Standing().end() - 1);
}
