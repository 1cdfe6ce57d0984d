#pragma once

// From shader source to a runtime parsed shader: the parse (the shader
// language's MatscriptParser.h, with the runtime's property, tag and keyword
// registries numbering the names) and the construction of the parse result
// into property defaults,
// subshaders, passes (with their device state, program sets and texture
// stages), use passes shared from other shaders and grab passes; then the
// fallback and dependencies (IntShader.h). The shader asset calls
// ParseShader for every parse, the built-in default shader's included.
//
// Main thread: the parser is not re-entrant, and building looks other shaders
// up by name.

#include "External/matscript/Library/MatscriptParser.h"
#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/Shaders/PropertyTable.h"

#include <memory>
#include <vector>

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

// The runtime's registries as the parser numbers names: property names
// (FastPropertyName), shader tags and shader keywords.
const ParserNames& GetRuntimeParserNames();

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
FloatValue ConvertFloatValue(const ParserFloat& parsed);
VectorValue ConvertVectorValue(const ParserVector& parsed);
// The bindings as the source states them, each set in turn.
ChannelBindings ConvertChannelBindings(const ParserChannelBindings& parsed);

// Every bound target of other, in target order, without the validity check.
void MergeChannelBindings(ChannelBindings& bindings, const ChannelBindings& other);
// The targets and masks of source, with the direct flag worked out anew.
void CopyChannelBindings(ChannelBindings& destination, const ChannelBindings& source);
} // namespace Matscript
