%code requires {
// Grammar of the shader language. The parser is pure: every parse carries its own context.
#include <cstdint>
#include <string>
#include <vector>

#include "External/shivra/Library/ParserContext.h"

struct ParsedValue
{
    float value;
    int propertyID;
};
struct ParsedVector
{
    float v[4];
};
}

%code {
#include <cstring>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/TextureStage.h"

using namespace Shivra;

namespace
{
int shl_lex(SHL_STYPE* value, ParserContext& ctx)
{
    return ctx.lexer.NextToken(*value);
}

void shl_error(ParserContext& ctx, const char* message)
{
    ReportParseError(ctx, message);
}

ValueOrProperty ToValue(const ParsedValue& parsed)
{
    ValueOrProperty value;
    value.value = parsed.value;
    value.propertyID = parsed.propertyID;
    return value;
}

ParserColor* MakeColor(const ParsedValue& r, const ParsedValue& g, const ParsedValue& b, const ParsedValue& a)
{
    ParserColor* color = new ParserColor();
    color->color.components[0] = ToValue(r);
    color->color.components[1] = ToValue(g);
    color->color.components[2] = ToValue(b);
    color->color.components[3] = ToValue(a);
    return color;
}

ParserProperty& AddProperty(ParserContext& ctx, std::string* name, std::string* description, int kind)
{
    ParserProperty property;
    property.name = *name;
    property.description = *description;
    property.kind = kind;
    delete name;
    delete description;
    ctx.tree->properties.push_back(std::move(property));
    return ctx.tree->properties.back();
}

void SetPropertyVector(ParserProperty& property, const ParsedVector& vector)
{
    for (int i = 0; i < 4; ++i)
        property.values[i] = vector.v[i];
}

void StoreProgramList(ParserContext& ctx, std::string* type, ParserProgramList* list)
{
    int slot = 0;
    if (*type == "vp")
        slot = 1;
    else if (*type == "fp")
        slot = 2;
    if (slot == 0)
    {
        ctx.errors->Add("Shader program had errors", ctx.lexer.GetLine(), false);
        delete list;
    }
    else
    {
        if (ctx.programSlots[slot])
            ctx.errors->Add("Shader program of type '" + *type + "' already exists", ctx.lexer.GetLine(), false);
        ctx.programSlots[slot].reset(list);
    }
    delete type;
}

uint32_t Combiner(int first, int operation, int second)
{
    return MakeCombinerCode(1, first, operation, second);
}
}
}

%define api.pure full
%define api.prefix {shl_}
%define api.token.prefix {TOK_}
%parse-param {Shivra::ParserContext& ctx}
%lex-param {Shivra::ParserContext& ctx}
%expect 0

%union {
    int intValue;
    float floatValue;
    bool flag;
    uint32_t code;
    ParsedValue value;
    ParsedVector vector;
    std::string* text;
    Shivra::ParserColor* color;
    Shivra::TagMap* tags;
    VertexChannelBindings* bindings;
    Shivra::ParserTexture* textureOptions;
    Shivra::ParserTextureStage* stage;
    std::vector<Shivra::ParserTextureStage>* stages;
    Shivra::ParserProgramList* programList;
    Shivra::ParserProgram* program;
    std::vector<std::string>* keywords;
    Shivra::ParserBasePass* pass;
    Shivra::ParserGrabPass* grabPass;
    std::vector<std::unique_ptr<Shivra::ParserBasePass>>* passes;
}

/* Texts and records a failed parse leaves on its stack are released here. */
%destructor { delete $$; } <text> <color> <tags> <bindings> <textureOptions> <stage> <stages>
%destructor { delete $$; } <programList> <program> <keywords> <pass> <grabPass> <passes>

%token <text> ID STRING PROPERTY_NAME
%token <floatValue> NUMBER
%token <intValue> CULL_MODE BLEND_FACTOR COMPARE_FUNC TEXGEN_MODE MASK_BITS CHANNEL FOG_MODE
%token <intValue> COMBINER_SOURCE TEXTURE_DIM COLOR_MATERIAL_MODE
%token SHADER PROPERTIES SUBSHADER CATEGORY PASS USEPASS GRABPASS FALLBACK DEPENDENCY TAGS NAME LOD
%token FLOAT RANGE VECTOR MATRIX COLOR ON OFF ZWRITE ZTEST ALPHATEST ALPHATOMASK CULL BLEND COLORMASK
%token OFFSET LIGHTING SEPARATESPECULAR COLORMATERIAL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION
%token SHININESS FOG MODE DENSITY BINDCHANNELS BIND SETTEXTURE CONSTANTCOLOR COMBINE ONE LERP DOT3
%token DOT3RGBA DOUBLE QUAD TEXGEN LIGHTMAPMODE PROGRAM SUBPROGRAM KEYWORDS CONSTBUFFER BINDCB

%type <value> float_or_property
%type <flag> on_off
%type <color> color_or_property
%type <vector> literal_vector
%type <textureOptions> texture_options
%type <tags> tag_list
%type <bindings> bind_list
%type <stages> texture_stages
%type <stage> stage_commands
%type <code> combine_expr combine_value
%type <intValue> combine_source combine_scale
%type <programList> subprogram_list
%type <program> subprogram_items
%type <keywords> keyword_list
%type <pass> pass_item
%type <grabPass> grabpass_body
%type <passes> pass_list

%start shader_file

%%

shader_file
    : SHADER STRING
        {
            ctx.tree->name = *$2;
            CurrentParsedShaderName() = *$2;
        }
      '{' properties_opt shader_items '}'
        { delete $2; }
    ;

properties_opt
    : %empty
    | PROPERTIES '{' property_list '}'
    ;

property_list
    : %empty
    | property_list ID '(' STRING ',' COLOR ')' '=' literal_vector
        { SetPropertyVector(AddProperty(ctx, $2, $4, ParserProperty::kColor), $9); }
    | property_list ID '(' STRING ',' FLOAT ')' '=' literal_vector
        { SetPropertyVector(AddProperty(ctx, $2, $4, ParserProperty::kVector), $9); }
    | property_list ID '(' STRING ',' VECTOR ')' '=' literal_vector
        { SetPropertyVector(AddProperty(ctx, $2, $4, ParserProperty::kVector), $9); }
    | property_list ID '(' STRING ',' FLOAT ')' '=' NUMBER
        { AddProperty(ctx, $2, $4, ParserProperty::kFloat).values[0] = $9; }
    | property_list ID '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            ParserProperty& property = AddProperty(ctx, $2, $4, ParserProperty::kRange);
            property.values[0] = $14;
            property.values[1] = $8;
            property.values[2] = $10;
        }
    | property_list ID '(' STRING ',' TEXTURE_DIM ')' '=' STRING
        {
            ParserProperty& property = AddProperty(ctx, $2, $4, ParserProperty::kTexture);
            property.texture.defaultName = *$9;
            property.texture.dimension = $6;
            delete $9;
        }
    | property_list ID '(' STRING ',' TEXTURE_DIM ')' '=' STRING '{' texture_options '}'
        {
            ParserProperty& property = AddProperty(ctx, $2, $4, ParserProperty::kTexture);
            property.texture = *$11;
            property.texture.defaultName = *$9;
            property.texture.dimension = $6;
            delete $9;
            delete $11;
        }
    ;

texture_options
    : %empty { $$ = new ParserTexture(); }
    | texture_options TEXTURE_DIM { $$ = $1; $$->dimension = $2; }
    | texture_options TEXGEN TEXGEN_MODE { $$ = $1; $$->texGen = $3; }
    | texture_options MATRIX PROPERTY_NAME { $$ = $1; $$->matrixName = *$3; delete $3; }
    | texture_options LIGHTMAPMODE { $$ = $1; }
    ;

shader_items
    : %empty
    | shader_items category
    | shader_items subshader
    | shader_items fallback_item
    ;

category
    : CATEGORY '{' { ctx.PushCopy(); } state_commands shader_items '}'
        { ctx.Pop(); }
    ;

subshader
    : SUBSHADER '{' { ctx.PushCopy(); } pass_list '}'
        {
            auto subShader = std::make_unique<ParserSubShader>();
            subShader->passes = std::move(*$4);
            delete $4;
            subShader->tags = ctx.Current().tags;
            subShader->lod = ctx.Current().lod;
            ctx.tree->subShaders.push_back(std::move(subShader));
            ctx.Pop();
        }
    ;

fallback_item
    : FALLBACK STRING { ctx.tree->fallback = *$2; delete $2; }
    | FALLBACK STRING ',' NUMBER { ctx.tree->fallback = *$2; delete $2; }
    | FALLBACK OFF { ctx.tree->fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING
        {
            ctx.tree->dependencies.emplace_back(*$2, *$4);
            delete $2;
            delete $4;
        }
    ;

pass_list
    : state_commands pass_item
        {
            $$ = new std::vector<std::unique_ptr<ParserBasePass>>();
            $$->emplace_back($2);
        }
    | pass_list state_commands pass_item { $$ = $1; $$->emplace_back($3); }
    ;

pass_item
    : PASS '{'
        {
            ctx.PushCopy();
            for (auto& slot : ctx.programSlots)
                slot.reset();
        }
      state_commands texture_stages '}'
        {
            ParserPass* pass = new ParserPass();
            pass->state = ctx.Current();
            pass->stages = std::move(*$5);
            delete $5;
            for (int i = 0; i < 3; ++i)
                pass->programs[i] = std::move(ctx.programSlots[i]);
            ctx.Pop();
            $$ = pass;
        }
    | GRABPASS '{' grabpass_body '}' { $$ = $3; }
    | USEPASS STRING { $$ = new ParserUsePass(*$2); delete $2; }
    ;

grabpass_body
    : %empty { $$ = new ParserGrabPass(); }
    | grabpass_body TAGS '{' tag_list '}'
        {
            $$ = $1;
            for (const auto& entry : *$4)
                $$->tags.insert(entry);
            delete $4;
        }
    | grabpass_body NAME STRING { $$ = $1; $$->name = ToUpperASCII(*$3); delete $3; }
    | grabpass_body STRING { $$ = $1; $$->textureName = *$2; delete $2; }
    ;

tag_list
    : %empty { $$ = new TagMap(); }
    | tag_list ID '=' ID
        {
            $$ = $1;
            (*$$)[GetShaderTagID($2->c_str())] = GetShaderTagID($4->c_str());
            delete $2;
            delete $4;
        }
    | tag_list STRING '=' STRING
        {
            $$ = $1;
            (*$$)[GetShaderTagID($2->c_str())] = GetShaderTagID($4->c_str());
            delete $2;
            delete $4;
        }
    ;

bind_list
    : BIND STRING ',' CHANNEL
        {
            $$ = new VertexChannelBindings();
            BindChannelChecked(*$$, GetShaderChannelFromName($2->c_str()), $4, true, ctx.errors);
            delete $2;
        }
    | bind_list BIND STRING ',' CHANNEL
        {
            $$ = $1;
            BindChannelChecked(*$$, GetShaderChannelFromName($3->c_str()), $5, true, ctx.errors);
            delete $3;
        }
    ;

state_commands
    : %empty
    | state_commands state_command
    ;

state_command
    : LOD NUMBER { ctx.Current().lod = SaturateToInt($2); }
    | NAME STRING { ctx.Current().name = ToUpperASCII(*$2); delete $2; }
    | TAGS '{' tag_list '}'
        {
            for (const auto& entry : *$3)
                ctx.Current().tags.insert(entry);
            delete $3;
        }
    | BINDCHANNELS '{' bind_list '}' { ctx.Current().bindings.Merge(*$3); delete $3; }
    | COLOR color_or_property { ctx.Current().color = $2->color; delete $2; }
    | LIGHTING on_off { ctx.Current().lighting = $2; }
    | ALPHATOMASK on_off { ctx.Current().alphaToMask = $2; }
    | SEPARATESPECULAR on_off { ctx.Current().separateSpecular = $2; }
    | ZWRITE on_off { ctx.Current().depthWrite = $2; }
    | ZTEST COMPARE_FUNC { ctx.Current().depthFunc = $2; }
    | ZTEST OFF { ctx.Current().depthFunc = 0; }
    | ALPHATEST COMPARE_FUNC float_or_property
        {
            ctx.Current().alphaFunc = $2;
            ctx.Current().alphaRef = ToValue($3);
        }
    | ALPHATEST OFF { ctx.Current().alphaFunc = 0; }
    | CULL CULL_MODE { ctx.Current().cullMode = $2; }
    | CULL OFF { ctx.Current().cullMode = 0; }
    | COLORMASK MASK_BITS { ctx.Current().colorMask = $2; }
    | COLORMASK OFF { ctx.Current().colorMask = 0; }
    | COLORMATERIAL COLOR_MATERIAL_MODE { ctx.Current().colorMaterial = $2; }
    | BLEND BLEND_FACTOR BLEND_FACTOR
        {
            ctx.Current().srcBlend = ctx.Current().srcBlendAlpha = $2;
            ctx.Current().dstBlend = ctx.Current().dstBlendAlpha = $3;
        }
    | BLEND BLEND_FACTOR BLEND_FACTOR ',' BLEND_FACTOR BLEND_FACTOR
        {
            ctx.Current().srcBlend = $2;
            ctx.Current().dstBlend = $3;
            ctx.Current().srcBlendAlpha = $5;
            ctx.Current().dstBlendAlpha = $6;
        }
    | BLEND OFF
        {
            ctx.Current().srcBlend = ctx.Current().srcBlendAlpha = 1;
            ctx.Current().dstBlend = ctx.Current().dstBlendAlpha = 0;
        }
    | OFFSET NUMBER ',' NUMBER
        {
            ctx.Current().offsetFactor = $2;
            ctx.Current().offsetUnits = $4;
        }
    | MATERIAL '{' material_commands '}'
        {
            const ParserShaderState& block = ctx.Current();
            ParserShaderState& below = *ctx.states[ctx.states.size() - 2];
            below.diffuse = block.diffuse;
            below.ambient = block.ambient;
            below.specular = block.specular;
            below.emission = block.emission;
            below.shininess = block.shininess;
            ctx.Pop();
        }
    | FOG '{' fog_commands '}'
        {
            const ParserShaderState& block = ctx.Current();
            ParserShaderState& below = *ctx.states[ctx.states.size() - 2];
            below.fogStart = block.fogStart;
            below.fogEnd = block.fogEnd;
            below.fogDensity = block.fogDensity;
            below.fogColor = block.fogColor;
            below.fogMode = block.fogMode;
            ctx.Pop();
        }
    | PROGRAM STRING '{' subprogram_list '}' { StoreProgramList(ctx, $2, $4); }
    ;

fog_commands
    : %empty { ctx.PushCopy(); }
    | fog_commands COLOR color_or_property { ctx.Current().fogColor = $3->color; delete $3; }
    | fog_commands MODE FOG_MODE { ctx.Current().fogMode = $3; }
    | fog_commands DENSITY float_or_property { ctx.Current().fogDensity = ToValue($3); }
    | fog_commands RANGE float_or_property ',' float_or_property
        {
            ctx.Current().fogStart = ToValue($3);
            ctx.Current().fogEnd = ToValue($5);
        }
    ;

material_commands
    : %empty { ctx.PushCopy(); }
    | material_commands AMBIENT color_or_property { ctx.Current().ambient = $3->color; delete $3; }
    | material_commands DIFFUSE color_or_property { ctx.Current().diffuse = $3->color; delete $3; }
    | material_commands SPECULAR color_or_property { ctx.Current().specular = $3->color; delete $3; }
    | material_commands EMISSION color_or_property { ctx.Current().emission = $3->color; delete $3; }
    | material_commands SHININESS float_or_property { ctx.Current().shininess = ToValue($3); }
    ;

texture_stages
    : %empty { $$ = new std::vector<ParserTextureStage>(); }
    | texture_stages SETTEXTURE PROPERTY_NAME
        {
            $$ = $1;
            ParserTextureStage stage;
            stage.textureName = InternShaderPropertyName($3->c_str());
            $$->push_back(stage);
            delete $3;
        }
    | texture_stages SETTEXTURE PROPERTY_NAME '{' stage_commands '}'
        {
            $$ = $1;
            $5->textureName = InternShaderPropertyName($3->c_str());
            $$->push_back(*$5);
            delete $3;
            delete $5;
        }
    ;

stage_commands
    : %empty { $$ = new ParserTextureStage(); }
    | stage_commands CONSTANTCOLOR color_or_property
        {
            $$ = $1;
            $$->constantColor = $3->color;
            $$->hasConstantColor = true;
            delete $3;
        }
    | stage_commands COMBINE combine_expr { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
    | stage_commands COMBINE combine_expr ',' combine_expr
        {
            $$ = $1;
            $$->colorCombiner = $3;
            $$->alphaCombiner = ForceAlphaSources($5);
        }
    | stage_commands MATRIX PROPERTY_NAME
        {
            $$ = $1;
            $$->matrixName = InternShaderPropertyName($3->c_str());
            delete $3;
        }
    ;

combine_expr
    : combine_value combine_scale { $$ = ($1 & 0x00FFFFFFu) | (uint32_t($2) << 24); }
    ;

combine_value
    : combine_source { $$ = Combiner($1, kCombineReplace, 0); }
    | combine_source '*' combine_source { $$ = Combiner($1, kCombineModulate, $3); }
    | combine_source '+' combine_source { $$ = Combiner($1, kCombineAdd, $3); }
    | combine_source '+' '-' combine_source { $$ = Combiner($1, kCombineAddSigned, $4); }
    | combine_source '-' combine_source { $$ = Combiner($1, kCombineSubtract, $3); }
    | combine_source DOT3 combine_source { $$ = Combiner($1, kCombineDot3, $3); }
    | combine_source DOT3RGBA combine_source { $$ = Combiner($1, kCombineDot3RGBA, $3); }
    | combine_source LERP '(' COMBINER_SOURCE ')' combine_source { $$ = Combiner($1, kCombineLerp + $4, $6); }
    | combine_source '*' combine_source '+' combine_source { $$ = Combiner($1, kCombineMultiplyAdd + $3, $5); }
    | combine_source '*' combine_source '+' '-' combine_source
        { $$ = Combiner($1, kCombineMultiplyAddSigned + $3, $6); }
    | combine_source '*' combine_source '-' combine_source
        { $$ = Combiner($1, kCombineMultiplySubtract + $3, $5); }
    ;

combine_source
    : COMBINER_SOURCE { $$ = $1; }
    | ONE '-' COMBINER_SOURCE { $$ = $3 + 8; }
    ;

combine_scale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

subprogram_list
    : %empty { $$ = new ParserProgramList(); }
    | subprogram_list SUBPROGRAM STRING '{'
        { ctx.skipSubProgram = ShouldSkipProgramForRenderer(ctx.renderer, $3->c_str()); }
      subprogram_items '}'
        {
            $$ = $1;
            if ($6)
                $$->programs.emplace_back($6);
            ctx.skipSubProgram = false;
            delete $3;
        }
    | subprogram_list SUBPROGRAM '{' subprogram_items '}'
        {
            $$ = $1;
            if ($4)
                $$->programs.emplace_back($4);
            ctx.skipSubProgram = false;
        }
    ;

subprogram_items
    : %empty { $$ = ctx.skipSubProgram ? nullptr : new ParserProgram(); }
    | subprogram_items STRING
        {
            $$ = $1;
            if ($$)
                $$->text = *$2;
            delete $2;
        }
    | subprogram_items BIND STRING CHANNEL
        {
            $$ = $1;
            if ($$)
                BindChannelChecked($$->bindings, GetShaderChannelFromName($3->c_str()), $4, false, nullptr);
            delete $3;
        }
    | subprogram_items FLOAT NUMBER PROPERTY_NAME
        {
            $$ = $1;
            if ($$)
                $$->AddVectorParam(*$4, SaturateToInt($3), 1);
            delete $4;
        }
    | subprogram_items VECTOR NUMBER PROPERTY_NAME
        {
            $$ = $1;
            if ($$)
                $$->AddVectorParam(*$4, SaturateToInt($3), 4);
            delete $4;
        }
    | subprogram_items MATRIX NUMBER PROPERTY_NAME
        {
            $$ = $1;
            if ($$)
                $$->AddMatrixParam(*$4, SaturateToInt($3), 4);
            delete $4;
        }
    | subprogram_items MATRIX NUMBER PROPERTY_NAME NUMBER
        {
            $$ = $1;
            if ($$)
                $$->AddMatrixParam(*$4, SaturateToInt($3), SaturateToInt($5));
            delete $4;
        }
    | subprogram_items SETTEXTURE NUMBER PROPERTY_NAME TEXTURE_DIM
        {
            $$ = $1;
            if ($$)
                $$->AddTexture(*$4, SaturateToInt($3), $5);
            delete $4;
        }
    | subprogram_items SETTEXTURE PROPERTY_NAME TEXTURE_DIM
        {
            $$ = $1;
            if ($$)
                $$->AddTexture(*$3, $4);
            delete $3;
        }
    | subprogram_items KEYWORDS '{' keyword_list '}'
        {
            $$ = $1;
            if ($$)
                $$->SetKeywords(*$4);
            delete $4;
        }
    | subprogram_items CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            if ($$)
                $$->AddConstantBuffer(*$3, SaturateToInt($4));
            delete $3;
        }
    | subprogram_items BINDCB STRING NUMBER
        {
            $$ = $1;
            if ($$)
                $$->AddBufferBinding(*$3, SaturateToInt($4));
            delete $3;
        }
    ;

keyword_list
    : %empty { $$ = new std::vector<std::string>(); }
    | keyword_list STRING { $$ = $1; $$->push_back(*$2); delete $2; }
    ;

float_or_property
    : NUMBER { $$.value = $1; $$.propertyID = -1; }
    | PROPERTY_NAME
        {
            $$.value = 0;
            $$.propertyID = InternShaderPropertyName($1->c_str());
            delete $1;
        }
    ;

on_off
    : ON { $$ = true; }
    | OFF { $$ = false; }
    ;

color_or_property
    : '(' float_or_property ',' float_or_property ',' float_or_property ',' float_or_property ')'
        { $$ = MakeColor($2, $4, $6, $8); }
    | '(' float_or_property ',' float_or_property ',' float_or_property ')'
        {
            ParsedValue one = {1.0f, -1};
            $$ = MakeColor($2, $4, $6, one);
        }
    | PROPERTY_NAME
        {
            $$ = new ParserColor();
            $$->color = TexEnvColor(0, 0, 0, 0);
            $$->color.colorPropertyID = InternShaderPropertyName($1->c_str());
            $$->name = *$1;
            delete $1;
        }
    ;

literal_vector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ParsedVector{{$2, $4, $6, $8}}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ParsedVector{{$2, $4, $6, 1.0f}}; }
    ;

%%

namespace Shivra
{
int RunGeneratedParser(ParserContext& context)
{
    return shl_parse(context);
}
}
