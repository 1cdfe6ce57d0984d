#pragma once

// What the grammar's actions share with the parse driver: the value types of
// the parser's token-value slot and the parser's globals. Internal to the
// front end.

#include "External/matscript/Library/MatscriptParser.h"

#include <deque>

namespace Matscript
{
// Plain forms of the shader values, for the parser's value slot.
struct ParsedFloat
{
    float val;
    int property; // a property id; -1 for a literal
};

struct ParsedVector
{
    ParsedFloat components[4];
    int property; // whole-vector property; -1 none
};

struct ParsedVec4
{
    float v[4];
};

ParserFloat ToFloatValue(const ParsedFloat& parsed);
ParserVector ToVectorValue(const ParsedVector& parsed);

// One parse's globals (main thread, one parse at a time).
struct ParserGlobals
{
    std::deque<ParserState*> states; // the bottom is the driver's root state
    std::unique_ptr<ParserSubProgramList> programs[ParserPass::kProgramSlotCount];
    std::unique_ptr<ParserSubProgramList> program; // the "Program" block being read
    std::unique_ptr<ParserSubProgram> subProgram;   // null while a subprogram is skipped
    bool skipSubProgram = false;
    int rendererType = 0;
    ParserShader* shader = nullptr;
    std::unique_ptr<ParserSubShader> subShader;
    std::unique_ptr<ParserGrabPass> grabPass;
    std::vector<ParserTextureStage> stages;
    ParserTextureStage stage;
    ParserTagMap tagBlock;
    std::uint32_t keywordMask = 0;
    ShaderMessageList* messages = nullptr;
    const ParserNames* names = nullptr;
};

ParserGlobals& Parser();
ParserState& TopParserState();
void PushParserState();
void PopParserState();
// Whether a subprogram of this name is for another renderer than the target.
bool SkipsSubProgram(const char* name, int rendererType);
} // namespace Matscript

int matscriptparse();
void matscripterror(const char* message);
