#pragma once

// From shader source to a runtime parsed shader: the parse (MatscriptParser.h)
// and the construction of the parse result into property defaults,
// subshaders, passes (with their device state, program sets and texture
// stages), use passes shared from other shaders and grab passes; then the
// fallback and dependencies (IntShader.h). The shader asset calls
// ParseShader for every parse, the built-in default shader's included.
//
// Main thread: the parser is not re-entrant, and building looks other shaders
// up by name.

#include "External/matscript/Library/MatscriptParser.h"

#include <memory>
#include <vector>

class ChannelBindings;
class ShaderMessageList;

namespace Matscript
{
class IntShader;
class Pass;
class Program;
class ProgramVariantSet;
class SubShader;

// Clears messages and parses length bytes of text for the graphics device's
// renderer (the OpenGL ES 1.x one without a device). parsed receives the
// parse result whenever the parser made one, also when the answer is null;
// the caller deletes it. Null when the parse failed, when messages hold any
// error, or when no subshader can run (with the warning "No subshaders can
// run on this graphics card" unless the source said "Fallback Off").
IntShader* ParseShader(const char* text, int length, std::unique_ptr<ParserShader>& parsed, ShaderMessageList& messages);

// The construction steps, in the order ParseShader runs them.
IntShader* BuildIntShader(const ParserShader& parsed, ShaderMessageList& messages);
// Null when a use pass adds no pass (the subshader is dropped).
SubShader* BuildSubShader(const ParserSubShader& parsed, std::vector<int>& usedShaders, ShaderMessageList& messages);
Pass* BuildPass(const ParserPass& parsed, ShaderMessageList& messages);
Pass* BuildGrabPass(const ParserGrabPass& parsed);
// One reference for the caller.
ProgramVariantSet* BuildProgramSet(const ParserSubProgramList& programs, ShaderMessageList& messages);
// Null for a source of a kind the device recognises (and runs none of).
Program* BuildProgram(const ParserSubProgram& subProgram, ShaderMessageList& messages);
void AddProgramParameters(Program& program, const std::vector<ParserVectorParam>& vectors, const std::vector<ParserMatrixParam>& matrices);

// A literal stays a literal; a property reference keeps its property and
// gets the value 0.
FloatValue ConvertFloatValue(const FloatValue& parsed);
VectorValue ConvertVectorValue(const VectorValue& parsed);

// Every bound target of other, in target order, without the validity check.
void MergeChannelBindings(ChannelBindings& bindings, const ChannelBindings& other);
// The targets and masks of source, with the direct flag worked out anew.
void CopyChannelBindings(ChannelBindings& destination, const ChannelBindings& source);
} // namespace Matscript
