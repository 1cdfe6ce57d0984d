%{
// The Matscript grammar: one action per production, run in source order.
// Render state commands write into the state on top of the parser's state
// stack; blocks push a copy at their "{" and pop it at their "}".

#include "External/matscript/Library/MatscriptScanner.h"
#include "External/matscript/Library/ParserInternal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Matscript;

#define matscriptlex Matscript::NextToken

namespace
{
// Takes a scanner text: the caller frees it through the returned string's copy.
std::string Take(char* text)
{
    std::string result(text != nullptr ? text : "");
    std::free(text);
    return result;
}

// A number written where a whole number is meant; one beyond the int range
// stops at its end, with a warning at the current line.
int WholeNumber(float value, const char* what)
{
    bool clamped = false;
    const int result = TruncateToInt(value, &clamped);
    if (clamped && Parser().messages != nullptr)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "%s %g is beyond the integer range; clamped to %d", what, value, result);
        Parser().messages->AddError(message, GetCurrentLine(), true);
    }
    return result;
}

// Names as the caller numbers them.
int PropertyID(char* name)
{
    return Parser().names->propertyID(Take(name).c_str());
}

int TagID(char* name)
{
    return Parser().names->tagID(Take(name));
}

// Names are compared as their upper-case ASCII forms.
std::string ToUpper(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::uint32_t Word(int a, int operation, int b)
{
    return static_cast<std::uint32_t>((a & 0xFF) << 16 | (operation & 0xFF) << 8 | (b & 0xFF));
}

void AddProperty(char* name, char* description, int kind, const float* values)
{
    ParserProperty property;
    property.name = Take(name);
    property.description = Take(description);
    property.kind = kind;
    for (int i = 0; i < 4; ++i)
        property.values[i] = values[i];
    Parser().shader->properties.push_back(std::move(property));
}

void MergeTagBlock(ParserTagMap& tags)
{
    // A tag already present (from an enclosing or earlier block) keeps its value.
    for (const auto& tag : Parser().tagBlock)
        tags.insert(tag);
    Parser().tagBlock.clear();
}

void AddVectorParam(char* name, int index, int components)
{
    ParserSubProgram* sub = Parser().subProgram.get();
    std::string text = Take(name);
    if (sub == nullptr)
        return;
    ParserVectorParam param { text, index, components };
    if (!sub->constantBuffers.empty())
        sub->constantBuffers.back().vectorParams.push_back(param);
    else
        sub->vectorParams.push_back(param);
}

void AddMatrixParam(char* name, int index, int rows)
{
    ParserSubProgram* sub = Parser().subProgram.get();
    std::string text = Take(name);
    if (sub == nullptr)
        return;
    ParserMatrixParam param { text, index, rows };
    if (!sub->constantBuffers.empty())
        sub->constantBuffers.back().matrixParams.push_back(param);
    else
        sub->matrixParams.push_back(param);
}

void AddTextureParam(char* name, int unit, int dimension)
{
    ParserSubProgram* sub = Parser().subProgram.get();
    std::string text = Take(name);
    if (sub != nullptr)
        sub->textureParams.push_back(ParserTextureParam { text, unit, dimension });
}

void EndProgramBlock(char* typeText)
{
    ParserGlobals& parser = Parser();
    const std::string type = Take(typeText);
    const int slot = type == "vp" ? ParserPass::kProgramVertex : type == "fp" ? ParserPass::kProgramFragment : 0;
    if (slot == 0)
    {
        parser.messages->AddError("Shader program had errors", GetCurrentLine(), false);
        parser.program.reset();
        return;
    }
    if (parser.programs[slot] != nullptr)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "Shader program of type '%s' already exists", type.c_str());
        parser.messages->AddError(message, GetCurrentLine(), false);
    }
    parser.programs[slot] = std::move(parser.program);
}
}
%}

%code requires {
#include "External/matscript/Library/ParserInternal.h"
}

%define api.prefix {matscript}
%define parse.error simple

%union {
    int ival;
    float fval;
    char* str;
    unsigned word;
    Matscript::ParsedFloat pf;
    Matscript::ParsedVector pv;
    Matscript::ParsedVec4 v4;
    Matscript::ParserSubShader* subshader;
    Matscript::ParserBasePass* pass;
    Matscript::ParserTextureDefault* texdef;
    Matscript::ParserSubProgram* subprogram;
}

%token SHADER PROPERTIES FLOAT RANGE VECTOR BIND BINDCHANNELS TAGS LOD SUBSHADER CATEGORY
%token FALLBACK DEPENDENCY SEPARATESPECULAR OFFSET NAME ZWRITE ZTEST ALPHATEST FOG COLORMASK
%token ALPHATOMASK CULL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS MATRIX BLEND
%token COLORMATERIAL COLOR LIGHTING PASS GRABPASS USEPASS PROGRAM SUBPROGRAM KEYWORDS
%token CONSTBUFFER BINDCB SETTEXTURE TOK_ON TOK_OFF
%token CONSTANTCOLOR COMBINE ONE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN MODE DENSITY
%token <ival> SIDE CMP FACTOR DIM FOGMODE MASK CMMODE CHANNEL SOURCE TEXGENMODE
%token <str> IDENT STRING REF
%token <fval> NUMBER

%type <ival> onoff csrc scale
%type <word> cexpr combine
%type <pf> fv
%type <pv> col
%type <v4> vec4
%type <subshader> subshader
%type <pass> pass
%type <texdef> tex_opts tex_opts_opt
%type <subprogram> subprogram

%destructor { std::free($$); } <str>
%destructor { delete $$; } <subshader> <pass> <texdef> <subprogram>

%%

shader
    : SHADER STRING
        {
            // The string stays on the parser's stack until the rule ends:
            // clear it there, so an error later does not free it again.
            Parser().shader->name = Take($2);
            $2 = nullptr;
            SetCurrentShaderName(Parser().shader->name);
        }
      '{' props_opt body '}'
    ;

props_opt
    : %empty
    | PROPERTIES '{' { Parser().shader->properties.clear(); } prop_list '}'
    ;

prop_list
    : %empty
    | prop_list prop
    ;

prop
    : IDENT '(' STRING ',' COLOR ')' '=' vec4 { AddProperty($1, $3, ParserProperty::kColor, $8.v); }
    | IDENT '(' STRING ',' VECTOR ')' '=' vec4 { AddProperty($1, $3, ParserProperty::kVector, $8.v); }
    | IDENT '(' STRING ',' FLOAT ')' '=' vec4 { AddProperty($1, $3, ParserProperty::kVector, $8.v); }
    | IDENT '(' STRING ',' FLOAT ')' '=' NUMBER
        {
            const float values[4] = { $8, 0.0f, 0.0f, 0.0f };
            AddProperty($1, $3, ParserProperty::kFloat, values);
        }
    | IDENT '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            const float values[4] = { $13, $7, $9, 0.0f };
            AddProperty($1, $3, ParserProperty::kRange, values);
        }
    | IDENT '(' STRING ',' DIM ')' '=' STRING tex_opts_opt
        {
            const float values[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
            AddProperty($1, $3, ParserProperty::kTexture, values);
            ParserTextureDefault& texture = Parser().shader->properties.back().texture;
            texture = *$9;
            delete $9;
            texture.defaultTexture = Take($8);
            texture.dimension = $5;
        }
    ;

vec4
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ParsedVec4 { { $2, $4, $6, $8 } }; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ParsedVec4 { { $2, $4, $6, 1.0f } }; }
    ;

tex_opts_opt
    : %empty { $$ = new ParserTextureDefault(); }
    | '{' tex_opts '}' { $$ = $2; }
    ;

tex_opts
    : %empty { $$ = new ParserTextureDefault(); }
    | tex_opts DIM { $$ = $1; }
    | tex_opts TEXGEN TEXGENMODE { $$ = $1; $$->texGen = $3; }
    | tex_opts MATRIX REF { $$ = $1; $$->matrixName = Take($3); }
    | tex_opts LIGHTMAPMODE { $$ = $1; }
    ;

body
    : %empty
    | body item
    ;

item
    : category
    | subshader
        {
            if ($1 != nullptr)
                Parser().shader->subShaders.emplace_back($1);
        }
    | fallback
    | dependency
    ;

category
    : CATEGORY '{' { PushParserState(); } state_cmds body '}' { PopParserState(); }
    ;

subshader
    : SUBSHADER '{'
        {
            PushParserState();
            Parser().subShader = std::make_unique<ParserSubShader>();
        }
      sub_passes '}'
        {
            $$ = Parser().subShader.release();
            $$->tags = TopParserState().tags;
            $$->lod = TopParserState().lod;
            PopParserState();
        }
    ;

sub_passes
    : state_cmds pass { Parser().subShader->passes.emplace_back($2); }
    | sub_passes state_cmds pass { Parser().subShader->passes.emplace_back($3); }
    ;

fallback
    : FALLBACK STRING { Parser().shader->fallbackName = Take($2); }
    | FALLBACK STRING ',' NUMBER { Parser().shader->fallbackName = Take($2); }
    | FALLBACK TOK_OFF { Parser().shader->fallbackOff = true; }
    ;

dependency
    : DEPENDENCY STRING '=' STRING
        {
            std::string name = Take($2);
            Parser().shader->dependencies.emplace_back(name, Take($4));
        }
    ;

pass
    : PASS '{'
        {
            PushParserState();
            for (auto& slot : Parser().programs)
                slot.reset();
            Parser().stages.clear();
        }
      state_cmds stages '}'
        {
            ParserGlobals& parser = Parser();
            ParserPass* pass = new ParserPass();
            pass->state = TopParserState();
            for (int i = 0; i < ParserPass::kProgramSlotCount; ++i)
                pass->programs[i] = std::move(parser.programs[i]);
            pass->stages = std::move(parser.stages);
            parser.stages.clear();
            PopParserState();
            $$ = pass;
        }
    | USEPASS STRING { $$ = new ParserUsePass(Take($2)); }
    | GRABPASS '{' { Parser().grabPass = std::make_unique<ParserGrabPass>(); } grab_items '}'
        {
            $$ = Parser().grabPass.release();
        }
    ;

grab_items
    : %empty
    | grab_items tag_block { MergeTagBlock(Parser().grabPass->tags); }
    | grab_items NAME STRING { Parser().grabPass->name = ToUpper(Take($3)); }
    ;

stages
    : %empty
    | stages stage
    ;

stage
    : SETTEXTURE REF
        {
            ParserTextureStage stage;
            stage.textureProperty = PropertyID($2);
            Parser().stages.push_back(stage);
        }
    | SETTEXTURE REF '{' { Parser().stage = ParserTextureStage(); } stage_cmds '}'
        {
            Parser().stage.textureProperty = PropertyID($2);
            Parser().stages.push_back(Parser().stage);
        }
    ;

stage_cmds
    : %empty
    | stage_cmds stage_cmd
    ;

stage_cmd
    : CONSTANTCOLOR col
        {
            Parser().stage.constantColor = ToVectorValue($2);
            Parser().stage.hasConstantColor = true;
        }
    | COMBINE combine
        {
            Parser().stage.colorCombiner = $2;
            Parser().stage.alphaCombiner = $2;
        }
    | COMBINE combine ',' combine
        {
            Parser().stage.colorCombiner = $2;
            // Both sources of the alpha word take their alpha forms.
            Parser().stage.alphaCombiner = $4 | 0x00040004u;
        }
    | MATRIX REF { Parser().stage.matrixProperty = PropertyID($2); }
    ;

combine
    : cexpr scale { $$ = $1 | static_cast<unsigned>($2) << 24; }
    ;

scale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

csrc
    : SOURCE { $$ = $1; }
    | ONE '-' SOURCE { $$ = $3 + 8; }
    ;

cexpr
    : csrc { $$ = Word($1, 0, 0); }
    | csrc '*' csrc { $$ = Word($1, 1, $3); }
    | csrc '+' csrc { $$ = Word($1, 2, $3); }
    | csrc '+' '-' csrc { $$ = Word($1, 3, $4); }
    | csrc '-' csrc { $$ = Word($1, 4, $3); }
    | csrc DOT3 csrc { $$ = Word($1, 6, $3); }
    | csrc DOT3RGBA csrc { $$ = Word($1, 7, $3); }
    | csrc LERP '(' SOURCE ')' csrc { $$ = Word($1, 0x80 + $4, $6); }
    | csrc '*' csrc '+' csrc { $$ = Word($1, 0xA0 + $3, $5); }
    | csrc '*' csrc '+' '-' csrc { $$ = Word($1, 0xC0 + $3, $6); }
    | csrc '*' csrc '-' csrc { $$ = Word($1, 0xE0 + $3, $5); }
    ;

fv
    : NUMBER { $$ = ParsedFloat { $1, -1 }; }
    | REF { $$ = ParsedFloat { 0.0f, PropertyID($1) }; }
    ;

col
    : '(' fv ',' fv ',' fv ',' fv ')' { $$ = ParsedVector { { $2, $4, $6, $8 }, -1 }; }
    | '(' fv ',' fv ',' fv ')' { $$ = ParsedVector { { $2, $4, $6, ParsedFloat { 1.0f, -1 } }, -1 }; }
    | REF
        {
            const ParsedFloat zero { 0.0f, -1 };
            $$ = ParsedVector { { zero, zero, zero, zero }, PropertyID($1) };
        }
    ;

onoff
    : TOK_ON { $$ = 1; }
    | TOK_OFF { $$ = 0; }
    ;

state_cmds
    : %empty
    | state_cmds state_cmd
    ;

tag_block
    : TAGS '{' { Parser().tagBlock.clear(); } tags '}'
    ;

tags
    : %empty
    | tags tag
    ;

tag
    : IDENT '=' IDENT
        {
            const int name = TagID($1);
            Parser().tagBlock[name] = TagID($3);
        }
    | STRING '=' STRING
        {
            const int name = TagID($1);
            Parser().tagBlock[name] = TagID($3);
        }
    ;

binds
    : bind
    | binds bind
    ;

bind
    : BIND STRING ',' CHANNEL
        {
            const int source = GetVertexChannelByName(Take($2).c_str());
            AddChannelBinding(TopParserState().channels, source, $4, true, *Parser().messages);
        }
    ;

material_settings
    : %empty
    | material_settings material_setting
    ;

material_setting
    : AMBIENT col { TopParserState().ambient = ToVectorValue($2); }
    | DIFFUSE col { TopParserState().diffuse = ToVectorValue($2); }
    | SPECULAR col { TopParserState().specular = ToVectorValue($2); }
    | EMISSION col { TopParserState().emission = ToVectorValue($2); }
    | SHININESS fv { TopParserState().shininess = ToFloatValue($2); }
    ;

fog_settings
    : %empty
    | fog_settings fog_setting
    ;

fog_setting
    : COLOR col { TopParserState().fogColor = ToVectorValue($2); }
    | MODE FOGMODE { TopParserState().fogMode = $2; }
    | DENSITY fv { TopParserState().fogDensity = ToFloatValue($2); }
    | RANGE fv ',' fv
        {
            TopParserState().fogStart = ToFloatValue($2);
            TopParserState().fogEnd = ToFloatValue($4);
        }
    ;

state_cmd
    : LOD NUMBER { TopParserState().lod = WholeNumber($2, "LOD"); }
    | NAME STRING { TopParserState().name = ToUpper(Take($2)); }
    | tag_block { MergeTagBlock(TopParserState().tags); }
    | BINDCHANNELS '{' binds '}'
    | MATERIAL '{' { PushParserState(); } material_settings '}'
        {
            // Only the block's own fields go back to the enclosing state.
            ParserState block = TopParserState();
            PopParserState();
            ParserState& state = TopParserState();
            state.ambient = block.ambient;
            state.diffuse = block.diffuse;
            state.specular = block.specular;
            state.emission = block.emission;
            state.shininess = block.shininess;
        }
    | FOG '{' { PushParserState(); } fog_settings '}'
        {
            ParserState block = TopParserState();
            PopParserState();
            ParserState& state = TopParserState();
            state.fogColor = block.fogColor;
            state.fogMode = block.fogMode;
            state.fogDensity = block.fogDensity;
            state.fogStart = block.fogStart;
            state.fogEnd = block.fogEnd;
        }
    | COLOR col { TopParserState().color = ToVectorValue($2); }
    | LIGHTING onoff { TopParserState().lighting = $2 != 0; }
    | ALPHATOMASK onoff { TopParserState().alphaToMask = $2 != 0; }
    | ZTEST CMP { TopParserState().zTest = $2; }
    | ZTEST TOK_OFF { TopParserState().zTest = 0; }
    | ZWRITE onoff { TopParserState().zWrite = $2 != 0; }
    | COLORMATERIAL CMMODE { TopParserState().colorMaterial = $2; }
    | COLORMASK MASK { TopParserState().colorMask = $2; }
    | ALPHATEST CMP fv
        {
            TopParserState().alphaTest = $2;
            TopParserState().alphaRef = ToFloatValue($3);
        }
    | ALPHATEST TOK_OFF { TopParserState().alphaTest = 0; }
    | CULL SIDE { TopParserState().cull = $2; }
    | CULL TOK_OFF { TopParserState().cull = 0; }
    | BLEND FACTOR FACTOR ',' FACTOR FACTOR
        {
            ParserState& state = TopParserState();
            state.srcBlend = $2;
            state.dstBlend = $3;
            state.srcBlendAlpha = $5;
            state.dstBlendAlpha = $6;
        }
    | BLEND FACTOR FACTOR
        {
            ParserState& state = TopParserState();
            state.srcBlend = state.srcBlendAlpha = $2;
            state.dstBlend = state.dstBlendAlpha = $3;
        }
    | BLEND TOK_OFF
        {
            ParserState& state = TopParserState();
            state.srcBlend = state.srcBlendAlpha = kParserBlendOne;
            state.dstBlend = state.dstBlendAlpha = kParserBlendZero;
        }
    | SEPARATESPECULAR onoff { TopParserState().separateSpecular = $2 != 0; }
    | OFFSET NUMBER ',' NUMBER
        {
            TopParserState().offsetFactor = $2;
            TopParserState().offsetUnits = $4;
        }
    | PROGRAM STRING '{' { Parser().program = std::make_unique<ParserSubProgramList>(); } subprograms '}'
        {
            EndProgramBlock($2);
        }
    ;

subprograms
    : %empty
    | subprograms subprogram
        {
            if ($2 != nullptr)
                Parser().program->emplace_back($2);
        }
    ;

subprogram
    : SUBPROGRAM STRING
        {
            ParserGlobals& parser = Parser();
            parser.skipSubProgram = SkipsSubProgram($2, parser.rendererType);
            std::free($2);
            $2 = nullptr;
            parser.subProgram.reset(parser.skipSubProgram ? nullptr : new ParserSubProgram());
        }
      '{' sp_items '}' { $$ = Parser().subProgram.release(); }
    | SUBPROGRAM '{'
        {
            Parser().skipSubProgram = false;
            Parser().subProgram = std::make_unique<ParserSubProgram>();
        }
      sp_items '}' { $$ = Parser().subProgram.release(); }
    ;

sp_items
    : %empty
    | sp_items sp_item
    ;

sp_item
    : STRING
        {
            std::string source = Take($1);
            if (Parser().subProgram != nullptr)
                Parser().subProgram->source = std::move(source);
        }
    | BIND STRING CHANNEL
        {
            const int source = GetVertexChannelByName(Take($2).c_str());
            if (Parser().subProgram != nullptr)
                AddChannelBinding(Parser().subProgram->channels, source, $3, false, *Parser().messages);
        }
    | FLOAT NUMBER REF { AddVectorParam($3, WholeNumber($2, "Float index"), 1); }
    | VECTOR NUMBER REF { AddVectorParam($3, WholeNumber($2, "Vector index"), 4); }
    | MATRIX NUMBER REF { AddMatrixParam($3, WholeNumber($2, "Matrix index"), 4); }
    | MATRIX NUMBER REF NUMBER { AddMatrixParam($3, WholeNumber($2, "Matrix index"), WholeNumber($4, "Matrix rows")); }
    | SETTEXTURE NUMBER REF DIM { AddTextureParam($3, WholeNumber($2, "SetTexture unit"), $4); }
    | SETTEXTURE REF DIM
        {
            ParserSubProgram* sub = Parser().subProgram.get();
            AddTextureParam($2, sub != nullptr ? static_cast<int>(sub->textureParams.size()) : 0, $3);
        }
    | KEYWORDS '{' { Parser().keywordMask = 0; } keyword_list '}'
        {
            if (Parser().subProgram != nullptr)
                Parser().subProgram->keywordMask = Parser().keywordMask;
        }
    | CONSTBUFFER STRING NUMBER
        {
            std::string name = Take($2);
            if (Parser().subProgram != nullptr)
            {
                ParserConstantBuffer buffer;
                buffer.name = std::move(name);
                buffer.size = WholeNumber($3, "ConstBuffer size");
                Parser().subProgram->constantBuffers.push_back(std::move(buffer));
            }
        }
    | BINDCB STRING NUMBER
        {
            std::string name = Take($2);
            const int index = WholeNumber($3, "BindCB index");
            if (Parser().subProgram != nullptr)
                Parser().subProgram->constantBufferBindings.emplace_back(std::move(name), index);
        }
    ;

keyword_list
    : %empty
    | keyword_list STRING
        {
            const int index = Parser().names->keywordIndex(Take($2));
            if (index >= 0 && index < 32)
                Parser().keywordMask |= 1u << index;
        }
    ;

%%

void matscripterror(const char* message)
{
    Matscript::ReportParseError(message);
}
