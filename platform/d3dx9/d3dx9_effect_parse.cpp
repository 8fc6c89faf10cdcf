// Effect-language parser (see d3dx9_effect_parse.h).
#include "d3dx9_effect_parse.h"

#include "d3dx9_effect_states.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace glimmer::fx {

// These range checks rely on the texture kinds, and likewise the sampler kinds, lying next to each
// other in BaseType.
bool IsTextureType(BaseType t) {
    return t >= BaseType::Texture && t <= BaseType::TextureCube;
}
bool IsSamplerType(BaseType t) {
    return t >= BaseType::Sampler && t <= BaseType::SamplerCube;
}
bool IsNumericType(BaseType t) {
    return t == BaseType::Bool || t == BaseType::Int || t == BaseType::Float;
}

namespace {

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind;
    std::string text;
    size_t offset; // byte offset in the preprocessed text
    size_t length;
    int line, col;
};

// Anything that is not an identifier, number or string becomes a one-character Punct, so "<<"
// yields two tokens; the list always ends with an End token whose offset is the text size, which
// Peek relies on.
std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    size_t lineStart = 0;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            lineStart = ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t{Tok::Punct, {}, i, 1, line, static_cast<int>(i - lineStart) + 1};
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            t.kind = Tok::Ident;
            t.length = j - i;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // The exponent sign is taken only for decimal numbers: "1.5e-3" is one token, while in
            // "0x1E+1" the scan stops before '+' because E is a hex digit there.
            size_t j = i;
            while (j < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                    ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E') &&
                     !(s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')))))
                ++j;
            t.kind = Tok::Number;
            t.length = j - i;
        } else if (c == '"') {
            // A backslash skips the following character; the token length counts both quotes.
            size_t j = i + 1;
            while (j < s.size() && s[j] != '"' && s[j] != '\n') {
                if (s[j] == '\\') ++j;
                ++j;
            }
            t.kind = Tok::String;
            t.length = j + 1 - i;
        }
        t.text = s.substr(i, t.length);
        i += t.length;
        out.push_back(t);
    }
    out.push_back({Tok::End, {}, s.size(), 0, line, 1});
    return out;
}

// Vectors are one row of `cols` components; matrix is set only for the NxM forms.
struct TypeInfo {
    BaseType base;
    int rows, cols;
    bool matrix;
};

bool ScalarBase(const std::string& s, BaseType& b) {
    if (s == "float" || s == "half" || s == "double" || s == "min16float" || s == "min10float")
        b = BaseType::Float;
    else if (s == "int" || s == "uint" || s == "dword" || s == "min16int")
        b = BaseType::Int;
    else if (s == "bool")
        b = BaseType::Bool;
    else
        return false;
    return true;
}

// Type names like float, float3, float4x4, half2, bool, texture2D, sampler.
bool ParseTypeName(const std::string& name, TypeInfo& t) {
    static const struct {
        const char* name;
        BaseType base;
    } objects[] = {{"string", BaseType::String},
                   {"texture", BaseType::Texture},
                   {"Texture", BaseType::Texture},
                   {"texture1D", BaseType::Texture1D},
                   {"texture2D", BaseType::Texture2D},
                   {"texture3D", BaseType::Texture3D},
                   {"textureCUBE", BaseType::TextureCube},
                   {"sampler", BaseType::Sampler},
                   {"sampler1D", BaseType::Sampler1D},
                   {"sampler2D", BaseType::Sampler2D},
                   {"sampler3D", BaseType::Sampler3D},
                   {"samplerCUBE", BaseType::SamplerCube},
                   {"VertexShader", BaseType::VertexShader},
                   {"vertexshader", BaseType::VertexShader},
                   {"PixelShader", BaseType::PixelShader},
                   {"pixelshader", BaseType::PixelShader}};
    for (const auto& o : objects)
        if (name == o.name) {
            t = {o.base, 1, 1, false};
            return true;
        }
    size_t n = 0;
    while (n < name.size() && std::isalpha(static_cast<unsigned char>(name[n])))
        ++n;
    // min16float and friends carry digits inside the name.
    if (name.compare(0, 5, "min16") == 0 || name.compare(0, 5, "min10") == 0) {
        n = 5;
        while (n < name.size() && std::isalpha(static_cast<unsigned char>(name[n])))
            ++n;
    }
    BaseType b;
    if (!ScalarBase(name.substr(0, n), b)) return false;
    std::string dims = name.substr(n);
    if (dims.empty()) {
        t = {b, 1, 1, false};
        return true;
    }
    if (dims.size() == 1 && dims[0] >= '1' && dims[0] <= '4') {
        t = {b, 1, dims[0] - '0', false};
        return true;
    }
    if (dims.size() == 3 && dims[1] == 'x' && dims[0] >= '1' && dims[0] <= '4' && dims[2] >= '1' &&
        dims[2] <= '4') {
        t = {b, dims[0] - '0', dims[2] - '0', true};
        return true;
    }
    return false;
}

// Works on the whole token list at once; out_.hlsl starts as a copy of the text, and effect-only
// constructs are blanked in place so the rest stays plain HLSL with unchanged offsets, lines and
// columns.
class Parser {
  public:
    Parser(const Preprocessed& pp, EffectDesc& out, std::string& messages)
        : pp_(pp), out_(out), messages_(messages), toks_(Tokenize(pp.text)) {
        out_.hlsl = pp.text;
    }

    bool Run();

  private:
    // Reading past the end yields the End token, so look-ahead never goes out of range.
    const Token& Peek(size_t ahead = 0) const {
        size_t i = pos_ + ahead;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    const Token& Next() {
        const Token& t = Peek();
        // Next stays on the End token, so loops that call it at end of input do not run past the
        // list.
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    bool IsPunct(const char* p, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == Tok::Punct && t.text == p;
    }
    bool IsIdent(const char* p, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == Tok::Ident && t.text == p;
    }
    bool Expect(const char* p) {
        if (IsPunct(p)) {
            Next();
            return true;
        }
        Error(Peek(), std::string("syntax error: expected '") + p + "'" +
                          (Peek().kind == Tok::End ? " at end of file" : " before '" + Peek().text + "'"));
        return false;
    }
    // Errors do not throw; failed_ makes Run stop at the next top-level declaration, and callers
    // unwind through false returns.
    void Error(const Token& t, const std::string& text) {
        messages_ += pp_.Where(t.line, t.col) + ": error X3000: " + text + "\n";
        failed_ = true;
    }
    // Blanks text [from, to) in the HLSL output, keeping newlines.
    void Blank(size_t from, size_t to) {
        for (size_t i = from; i < to && i < out_.hlsl.size(); ++i)
            if (out_.hlsl[i] != '\n') out_.hlsl[i] = ' ';
    }
    size_t EndOf(size_t tokIndex) const { return toks_[tokIndex].offset + toks_[tokIndex].length; }

    // Skips a balanced group starting at an opening bracket; returns false at
    // end of input.
    bool SkipBalanced(const char* open, const char* close) {
        int depth = 0;
        while (Peek().kind != Tok::End) {
            const Token& t = Next();
            if (t.kind != Tok::Punct) continue;
            if (t.text == open)
                ++depth;
            else if (t.text == close && --depth == 0)
                return true;
        }
        Error(Peek(), std::string("unexpected end of file: missing '") + close + "'");
        return false;
    }

    void ParseTopLevel();
    void ParseTechnique();
    bool ParsePass(Pass& pass);
    bool ParseAnnotations(std::vector<Parameter>& out);
    bool ParseStateBlock(std::vector<StateAssignment>& out, bool samplerBlock);
    bool ParseStateAssignment(std::vector<StateAssignment>& out, bool samplerBlock);
    bool ParseShaderValue(ShaderRef& ref, std::string& varRef);
    bool ParseInitializer(Parameter& p);
    bool ParseValueList(std::vector<float>& vals);
    bool ParseExpr(float& v);
    bool ParseTerm(float& v);
    bool ParseFactor(float& v);
    bool ParseStateValue(ValueKind kind, uint32_t& value);
    bool ParseArraySize(int& n);
    void ParseFunction(size_t startTok, const std::string& retType);
    void ParseVariable(size_t startTok, const TypeInfo& type, bool isStatic, bool rowMajor, size_t typeTok);

    const Preprocessed& pp_;
    EffectDesc& out_;
    std::string& messages_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Parsing stops after the first top-level declaration that reported an error.
bool Parser::Run() {
    while (Peek().kind != Tok::End && !failed_)
        ParseTopLevel();
    // glslang cannot compile noise(); texture shaders that use it are not
    // supported, so report it here with its position.
    std::set<std::string> userFunctions;
    for (const auto& f : out_.functions)
        userFunctions.insert(f.name);
    if (!userFunctions.count("noise")) {
        // The blanked HLSL is tokenized again, so a "noise(" that sat only in a technique or
        // annotation has already been removed; a user function named noise turns the check off.
        auto t2 = Tokenize(out_.hlsl);
        for (size_t i = 0; i + 1 < t2.size(); ++i)
            if (t2[i].kind == Tok::Ident && t2[i].text == "noise" && t2[i + 1].text == "(") {
                Error(t2[i], "intrinsic function 'noise' is only supported in texture shaders");
                break;
            }
    }
    return !failed_;
}

void Parser::ParseTopLevel() {
    const Token& t = Peek();
    if (t.kind == Tok::Punct && t.text == ";") {
        Next();
        return;
    }
    if (t.kind != Tok::Ident) {
        Error(t, "syntax error: unexpected token '" + t.text + "'");
        return;
    }
    if (t.text == "technique" || t.text == "technique9" || t.text == "technique10") {
        ParseTechnique();
        return;
    }
    if (t.text == "struct" || t.text == "cbuffer" || t.text == "tbuffer") {
        // Structs and buffers are not effect parameters: their text stays in the HLSL, and only
        // the tokens up to the closing ';' are skipped.
        while (Peek().kind != Tok::End && !IsPunct("{"))
            Next();
        if (!SkipBalanced("{", "}")) return;
        // A struct may declare variables after its body; they are plain HLSL.
        while (Peek().kind != Tok::End && !IsPunct(";"))
            Next();
        Next();
        return;
    }
    if (t.text == "typedef") {
        while (Peek().kind != Tok::End && !IsPunct(";"))
            Next();
        Next();
        return;
    }

    // The first token of the declaration is kept so that object declarations can be blanked from
    // their modifiers onward.
    size_t start = pos_;
    bool isStatic = false, rowMajor = false;
    static const std::set<std::string> modifiers = {
        "static",       "const",  "uniform", "extern",          "shared", "volatile", "row_major",
        "column_major", "inline", "precise", "nointerpolation", "linear", "centroid"};
    std::vector<size_t> constTokens;
    while (Peek().kind == Tok::Ident && modifiers.count(Peek().text)) {
        const Token& m = Next();
        if (m.text == "static") isStatic = true;
        // Next has already advanced, so the const token sits at pos_ - 1.
        if (m.text == "const") constTokens.push_back(pos_ - 1);
        if (m.text == "row_major") rowMajor = true;
        // Effect-pool sharing has no meaning for the shader compiler.
        if (m.text == "shared" || m.text == "extern") Blank(m.offset, m.offset + m.length);
    }
    size_t typeTok = pos_;
    const Token& typeName = Next();
    if (typeName.kind != Tok::Ident) {
        Error(typeName, "syntax error: unexpected token '" + typeName.text + "'");
        return;
    }
    std::string typeText = typeName.text;
    // A type name that is not recognised stays Struct; ParseVariable accepts such variables only
    // when they are static.
    TypeInfo type{BaseType::Struct, 1, 1, false};
    // Example: "vector<float, 3>" collects parts {"float", "3"} and gives Float 1x3; a missing
    // size defaults to 4, and an unknown scalar name leaves Float.
    if ((typeText == "vector" || typeText == "matrix") && IsPunct("<")) {
        // vector<float, 3>, matrix<float, 4, 4>
        Next();
        std::vector<std::string> parts;
        while (Peek().kind != Tok::End && !IsPunct(">")) {
            const Token& p = Next();
            if (p.text != ",") parts.push_back(p.text);
        }
        Next();
        BaseType b = BaseType::Float;
        if (!parts.empty()) ScalarBase(parts[0], b);
        if (typeText == "vector")
            type = {b, 1, parts.size() > 1 ? std::atoi(parts[1].c_str()) : 4, false};
        else
            type = {b, parts.size() > 1 ? std::atoi(parts[1].c_str()) : 4,
                    parts.size() > 2 ? std::atoi(parts[2].c_str()) : 4, true};
    } else if (typeText == "vector" || typeText == "matrix") {
        // A bare vector is read as a float4 and a bare matrix as a float4x4.
        type = {BaseType::Float, typeText == "vector" ? 1 : 4, 4, typeText == "matrix"};
    } else {
        ParseTypeName(typeText, type);
    }
    if (Peek().kind != Tok::Ident) {
        Error(Peek(), "syntax error: expected identifier after type '" + typeText + "'");
        return;
    }
    // A name directly followed by '(' makes the declaration a function.
    if (IsPunct("(", 1)) {
        ParseFunction(start, typeText);
        return;
    }
    // A global 'const' without 'static' is still a parameter the application
    // may set; its default value is ours to keep, so the shader compiler
    // sees a plain uniform (a const without initializer would read as zero).
    if (!isStatic)
        for (size_t t : constTokens)
            Blank(toks_[t].offset, toks_[t].offset + toks_[t].length);
    ParseVariable(start, type, isStatic, rowMajor, typeTok);
}

// Only the signature is recorded; the body stays in the HLSL, so prototypes ending in ';' are not
// added to out_.functions.
void Parser::ParseFunction(size_t startTok, const std::string& retType) {
    Function f;
    f.name = Next().text;
    f.returnType = retType;
    f.line = toks_[startTok].line;
    Next(); // (
    // Parameters: split at top-level commas.
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t from = pos_;
    int depth = 0;
    while (Peek().kind != Tok::End) {
        if (IsPunct("(")) ++depth;
        // Nested parentheses, such as those of a default value, raise depth; only the ')' met at
        // depth 0 ends the list, and it is left for Expect.
        if (IsPunct(")") && depth-- == 0) break;
        if (IsPunct(",") && depth == 0) {
            ranges.push_back({from, pos_});
            Next();
            from = pos_;
            continue;
        }
        Next();
    }
    // An empty list "()" adds no range.
    if (pos_ > from) ranges.push_back({from, pos_});
    if (!Expect(")")) return;
    for (auto [a, b] : ranges) {
        FunctionParam p;
        size_t end = b;
        // A default value after '=' is left out of the parameter text.
        for (size_t i = a; i < b; ++i)
            if (toks_[i].text == "=") {
                end = i;
                break;
            }
        std::string text;
        for (size_t i = a; i < end; ++i) {
            const Token& tk = toks_[i];
            // The uniform keyword is dropped from the text and kept as a flag; BuildEntryWrapper
            // puts it back for parameters it does not fill.
            if (tk.kind == Tok::Ident && tk.text == "uniform") {
                p.uniform = true;
                continue;
            }
            if (!text.empty()) text += ' ';
            text += tk.text;
        }
        // The name is the last identifier before a semantic or array size.
        for (size_t i = a; i < end; ++i) {
            if (toks_[i].text == ":" || toks_[i].text == "[") break;
            if (toks_[i].kind == Tok::Ident) p.name = toks_[i].text;
        }
        // A parameter list of just "(void)" gives no parameter.
        if (text == "void") continue;
        p.text = text;
        f.params.push_back(p);
    }
    if (IsPunct(":")) {
        Next();
        // The return semantic is taken as a single token.
        f.returnSemantic = Next().text;
    }
    if (IsPunct(";")) {
        Next();
        return; // prototype
    }
    if (!IsPunct("{")) {
        Error(Peek(), "syntax error: expected function body for '" + f.name + "'");
        return;
    }
    if (!SkipBalanced("{", "}")) return;
    out_.functions.push_back(f);
}

// The size is a constant expression, so "[2*3]" gives 6; anything below 1, or NaN, is rejected
// before the conversion.
bool Parser::ParseArraySize(int& n) {
    Next(); // [
    float v = 0;
    if (!ParseExpr(v)) return false;
    // Checked as a float first: converting a value outside the int range
    // (or infinity, or NaN) is undefined.
    if (!(v >= 1.0f)) {
        Error(Peek(), "array dimension must be positive");
        return false;
    }
    if (v >= 2147483648.0f) {
        Error(Peek(), "array dimension too large");
        return false;
    }
    // The conversion truncates, so a size of 2.7 becomes 2.
    n = static_cast<int>(v);
    return Expect("]");
}

// Handles each comma-separated declarator of one declaration; every non-static one becomes a
// Parameter, while static globals are left to the shader compiler untouched.
void Parser::ParseVariable(size_t startTok, const TypeInfo& type, bool isStatic, bool rowMajor,
                           size_t typeTok) {
    for (;;) {
        Parameter p;
        const Token& nameTok = Next();
        p.name = nameTok.text;
        p.type = type.base;
        p.rows = type.rows;
        p.cols = type.cols;
        p.isMatrix = type.matrix;
        p.rowMajor = rowMajor;
        p.line = nameTok.line;
        if (type.base == BaseType::Struct && !isStatic) {
            Error(nameTok, "parameters of type '" + toks_[typeTok].text + "' are not supported");
            return;
        }
        // For non-static variables the type, name and array size stay in the HLSL; from here to
        // the next ',' or ';' the semantic, register clause, annotations and initializer are
        // blanked.
        size_t blankFrom = EndOf(pos_ - 1);
        if (IsPunct("[") && !ParseArraySize(p.elements)) return;
        if (!isStatic) blankFrom = EndOf(pos_ - 1);
        if (IsPunct(":")) {
            Next();
            const Token& sem = Next();
            if (sem.text == "register") {
                // The register(...) clause is skipped without being recorded, and for non-static
                // variables it is blanked with the rest.
                if (!SkipBalanced("(", ")")) return;
            } else {
                p.semantic = sem.text;
            }
        }
        if (IsPunct("<") && !ParseAnnotations(p.annotations)) return;
        if (IsPunct("=")) {
            size_t eqTok = pos_;
            Next();
            if (isStatic) {
                // Static globals are ordinary HLSL: leave the initializer to
                // the compiler.
                int depth = 0;
                while (Peek().kind != Tok::End) {
                    if (IsPunct("(") || IsPunct("{")) ++depth;
                    if (IsPunct(")") || IsPunct("}")) --depth;
                    if (depth == 0 && (IsPunct(";") || IsPunct(","))) break;
                    Next();
                }
                (void)eqTok;
            } else if (!ParseInitializer(p)) {
                return;
            }
        }
        if (!isStatic) {
            Blank(blankFrom, Peek().offset);
            // Here the current token is the ';' or ','; blanking up to offset + 1 removes the
            // whole declaration including that terminator.
            if (!IsNumericType(type.base) && !IsSamplerType(type.base)) {
                // Strings, textures and shader variables do not exist for the
                // shader compiler.
                Blank(toks_[startTok].offset, Peek().offset + 1);
            }
            out_.params.push_back(p);
        }
        if (IsPunct(",")) {
            // Because the whole statement of an object declaration was just blanked, a second
            // declarator after ',' is an error.
            if (!isStatic && !IsNumericType(type.base) && !IsSamplerType(type.base)) {
                Error(Peek(), "declare one object parameter per statement");
                return;
            }
            Next();
            continue;
        }
        Expect(";");
        return;
    }
}

// Dispatches on the parameter type: samplers take a sampler_state block, shaders a compile
// expression or NULL, strings a literal, and numeric types a constant value list.
bool Parser::ParseInitializer(Parameter& p) {
    if (IsSamplerType(p.type)) {
        if (IsIdent("sampler_state")) {
            Next();
            return ParseStateBlock(p.samplerStates, true);
        }
        Error(Peek(), "sampler initializer must be a sampler_state block");
        return false;
    }
    if (p.type == BaseType::VertexShader || p.type == BaseType::PixelShader) {
        std::string ref;
        if (!ParseShaderValue(p.shader, ref)) return false;
        if (!ref.empty()) {
            Error(Peek(), "shader variables must be initialised with a compile expression");
            return false;
        }
        return true;
    }
    if (p.type == BaseType::String) {
        if (Peek().kind != Tok::String) {
            Error(Peek(), "string parameter needs a string literal");
            return false;
        }
        std::string s = Next().text;
        // The surrounding quotes are stripped; escape sequences are kept as written.
        p.stringValue = s.substr(1, s.size() - 2);
        return true;
    }
    if (IsTextureType(p.type)) {
        Error(Peek(), "texture parameters cannot have a default value");
        return false;
    }
    std::vector<float> vals;
    if (!ParseValueList(vals)) return false;
    size_t need = static_cast<size_t>(p.Count() * p.FloatsPerElement());
    // A single value fills every slot, so when need is 4 a lone 2 becomes 2, 2, 2, 2; any other
    // count mismatch is an error.
    if (vals.size() == 1 && need > 1) vals.assign(need, vals[0]); // scalar splat
    if (vals.size() != need) {
        Error(Peek(), "initializer of '" + p.name + "' has " + std::to_string(vals.size()) +
                          " values, expected " + std::to_string(need));
        return false;
    }
    p.values = vals;
    return true;
}

// Values of a default initializer: numbers, true/false, constructors like
// float4(...) and brace lists, with + - * / between constants.
bool Parser::ParseValueList(std::vector<float>& vals) {
    if (IsPunct("{")) {
        Next();
        while (!IsPunct("}")) {
            if (!ParseValueList(vals)) return false;
            if (IsPunct(","))
                Next();
            else if (!IsPunct("}"))
                return Expect("}");
        }
        Next();
        return true;
    }
    TypeInfo t;
    if (Peek().kind == Tok::Ident && IsPunct("(", 1) && ParseTypeName(Peek().text, t)) {
        Next();
        Next();
        while (!IsPunct(")")) {
            if (!ParseValueList(vals)) return false;
            if (IsPunct(","))
                Next();
            else if (!IsPunct(")"))
                return Expect(")");
        }
        Next();
        return true;
    }
    float v;
    if (!ParseExpr(v)) return false;
    vals.push_back(v);
    return true;
}

// Each precedence level has its own method: + and - here, * and / in ParseTerm, unary signs,
// parentheses and literals in ParseFactor; the loops associate to the left, so 8 - 2 - 1 gives 5.
bool Parser::ParseExpr(float& v) {
    if (!ParseTerm(v)) return false;
    while (IsPunct("+") || IsPunct("-")) {
        bool add = Next().text == "+";
        float r;
        if (!ParseTerm(r)) return false;
        v = add ? v + r : v - r;
    }
    return true;
}

bool Parser::ParseTerm(float& v) {
    if (!ParseFactor(v)) return false;
    while (IsPunct("*") || IsPunct("/")) {
        bool mul = Next().text == "*";
        float r;
        if (!ParseFactor(r)) return false;
        v = mul ? v * r : v / r;
    }
    return true;
}

bool Parser::ParseFactor(float& v) {
    if (IsPunct("-")) {
        Next();
        if (!ParseFactor(v)) return false;
        v = -v;
        return true;
    }
    if (IsPunct("+")) {
        Next();
        return ParseFactor(v);
    }
    if (IsPunct("(")) {
        Next();
        if (!ParseExpr(v)) return false;
        return Expect(")");
    }
    const Token& t = Peek();
    if (t.kind == Tok::Number) {
        Next();
        std::string s = t.text;
        // Hex literals go through strtoul; other numbers go through strtof, which stops at a
        // suffix, so "1.5f" reads as 1.5.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
            v = static_cast<float>(std::strtoul(s.c_str(), nullptr, 16));
        else
            v = std::strtof(s.c_str(), nullptr); // trailing f/h suffixes are ignored
        return true;
    }
    if (t.kind == Tok::Ident &&
        (t.text == "true" || t.text == "false" || t.text == "TRUE" || t.text == "FALSE")) {
        Next();
        v = (t.text == "true" || t.text == "TRUE") ? 1.0f : 0.0f;
        return true;
    }
    Error(t, "default value must be a constant expression, found '" + t.text + "'");
    return false;
}

bool Parser::ParseAnnotations(std::vector<Parameter>& out) {
    // The offset of '<' is kept so that the whole annotation block, both angle brackets included,
    // can be blanked at the end.
    size_t from = Peek().offset;
    Next(); // <
    while (!IsPunct(">")) {
        if (Peek().kind == Tok::End) {
            Error(Peek(), "unexpected end of file in annotation");
            return false;
        }
        TypeInfo type;
        const Token& typeTok = Next();
        if (!ParseTypeName(typeTok.text, type)) {
            Error(typeTok, "unknown annotation type '" + typeTok.text + "'");
            return false;
        }
        Parameter a;
        a.type = type.base;
        a.rows = type.rows;
        a.cols = type.cols;
        a.isMatrix = type.matrix;
        // Each annotation is "type name [size] = value;", parsed with the same initializer rules
        // as parameters.
        a.name = Next().text;
        a.line = typeTok.line;
        if (IsPunct("[") && !ParseArraySize(a.elements)) return false;
        if (!Expect("=")) return false;
        if (!ParseInitializer(a)) return false;
        if (!Expect(";")) return false;
        out.push_back(a);
    }
    Blank(from, Peek().offset + 1);
    Next(); // >
    return true;
}

bool Parser::ParseStateBlock(std::vector<StateAssignment>& out, bool samplerBlock) {
    if (!Expect("{")) return false;
    while (!IsPunct("}")) {
        if (Peek().kind == Tok::End) {
            Error(Peek(), "unexpected end of file in state block");
            return false;
        }
        if (!ParseStateAssignment(out, samplerBlock)) return false;
    }
    Next();
    return true;
}

// Float states keep the float's bit pattern in the 32-bit value; integer parts are ORed together,
// so a value such as "A | B" combines both; "-1" gives 0xFFFFFFFF.
bool Parser::ParseStateValue(ValueKind kind, uint32_t& value) {
    // A value is a number, a name of the state's enumeration, TRUE/FALSE, or
    // several of those joined by '|'.
    value = 0;
    for (;;) {
        const Token& t = Peek();
        bool neg = false;
        if (IsPunct("-")) {
            Next();
            neg = true;
        }
        const Token& v = Next();
        uint32_t part = 0;
        if (v.kind == Tok::Number) {
            if (kind == ValueKind::Float) {
                float f = std::strtof(v.text.c_str(), nullptr);
                if (neg) f = -f;
                std::memcpy(&part, &f, 4);
            } else {
                bool hex = v.text.size() > 2 && v.text[0] == '0' && (v.text[1] == 'x' || v.text[1] == 'X');
                part = hex ? static_cast<uint32_t>(std::strtoul(v.text.c_str(), nullptr, 16))
                           : static_cast<uint32_t>(std::strtol(v.text.c_str(), nullptr, 10));
                if (neg) part = static_cast<uint32_t>(-static_cast<int32_t>(part));
            }
        } else if (v.kind == Tok::Ident && FindStateValue(kind, v.text, part)) {
        } else {
            Error(t, "invalid value '" + v.text + "' for this state");
            return false;
        }
        value |= part;
        if (!IsPunct("|")) return true;
        Next();
    }
}

// Four forms are accepted: NULL, "compile profile entry(args)", a variable in parentheses or angle
// brackets, and a bare variable name; the variable forms only set varRef.
bool Parser::ParseShaderValue(ShaderRef& ref, std::string& varRef) {
    if (IsIdent("NULL") || IsIdent("null")) {
        Next();
        ref = ShaderRef();
        return true;
    }
    if (IsIdent("compile")) {
        const Token& kw = Next();
        ref.isNull = false;
        ref.line = kw.line;
        ref.col = kw.col;
        ref.profile = Next().text;
        ref.entry = Next().text;
        if (!Expect("(")) return false;
        std::string arg;
        int depth = 0;
        size_t last = 0;
        while (Peek().kind != Tok::End) {
            if (IsPunct("(")) ++depth;
            if (IsPunct(")") && depth-- == 0) break;
            if (IsPunct(",") && depth == 0) {
                ref.args.push_back(arg);
                arg.clear();
                Next();
                continue;
            }
            const Token& t = Next();
            // Tokens are joined with a space only where the source had a gap, so both "a+b" and "a
            // + b" come back as written.
            if (!arg.empty() && t.offset != last) arg += ' ';
            arg += t.text;
            last = t.offset + t.length;
        }
        if (!arg.empty()) ref.args.push_back(arg);
        return Expect(")");
    }
    if (IsPunct("(") || IsPunct("<")) {
        const char* close = IsPunct("(") ? ")" : ">";
        Next();
        varRef = Next().text;
        return Expect(close);
    }
    if (IsIdent("asm")) {
        Error(Peek(), "assembly shaders are not supported");
        return false;
    }
    if (Peek().kind == Tok::Ident) {
        varRef = Next().text;
        return true;
    }
    Error(Peek(), "expected 'compile', NULL or a shader variable");
    return false;
}

// Reads "Name[index] = value;"; the shader and texture keywords match in any case, while the
// remaining names go to the state tables.
bool Parser::ParseStateAssignment(std::vector<StateAssignment>& out, bool samplerBlock) {
    const Token& nameTok = Next();
    if (nameTok.kind != Tok::Ident) {
        Error(nameTok, "syntax error: expected a state name, found '" + nameTok.text + "'");
        return false;
    }
    StateAssignment a;
    a.name = nameTok.text;
    a.line = nameTok.line;
    bool indexed = false;
    if (IsPunct("[")) {
        Next();
        float v = 0;
        if (!ParseExpr(v) || !Expect("]")) return false;
        // The index is truncated from the float value of the expression.
        a.index = static_cast<uint32_t>(v);
        indexed = true;
    }
    if (!Expect("=")) return false;
    std::string upper = a.name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    StateInfo info;
    if (upper == "VERTEXSHADER" || upper == "PIXELSHADER") {
        a.kind = upper == "VERTEXSHADER" ? StateKind::VertexShader : StateKind::PixelShader;
        if (!ParseShaderValue(a.shader, a.ref)) return false;
    } else if (upper == "TEXTURE") {
        // Inside sampler_state a Texture entry binds the sampler to a texture parameter; in a pass
        // it sets a texture state instead.
        a.kind = samplerBlock ? StateKind::SamplerBinding : StateKind::Texture;
        if (IsIdent("NULL")) {
            Next();
        } else {
            // Accepts "Texture = <tex>;", "Texture = (tex);" and "Texture = tex;".
            const char* close = IsPunct("<") ? ">" : IsPunct("(") ? ")" : nullptr;
            if (close) Next();
            a.ref = Next().text;
            if (close && !Expect(close)) return false;
        }
    } else if (FindSamplerState(a.name, info) && (samplerBlock || indexed)) {
        a.kind = StateKind::Sampler;
        a.state = info.id;
        if (!ParseStateValue(info.kind, a.value)) return false;
    } else if (!samplerBlock && indexed && FindTextureStageState(a.name, info)) {
        a.kind = StateKind::TextureStage;
        a.state = info.id;
        if (!ParseStateValue(info.kind, a.value)) return false;
    } else if (!samplerBlock && FindRenderState(a.name, info)) {
        a.kind = StateKind::Render;
        a.state = info.id;
        if (!ParseStateValue(info.kind, a.value)) return false;
    } else {
        Error(nameTok, "unknown state '" + a.name + "'");
        return false;
    }
    out.push_back(a);
    return Expect(";");
}

bool Parser::ParsePass(Pass& pass) {
    Next(); // pass
    if (Peek().kind == Tok::Ident) pass.name = Next().text;
    if (IsPunct("<") && !ParseAnnotations(pass.annotations)) return false;
    return ParseStateBlock(pass.states, false);
}

// On success the whole technique, from its keyword to the closing brace, is blanked, so the shader
// compiler never sees technique syntax.
void Parser::ParseTechnique() {
    size_t from = Peek().offset;
    Next();
    Technique tech;
    if (Peek().kind == Tok::Ident) tech.name = Next().text;
    if (IsPunct("<") && !ParseAnnotations(tech.annotations)) return;
    if (!Expect("{")) return;
    while (!IsPunct("}")) {
        if (!IsIdent("pass")) {
            Error(Peek(), "syntax error: expected 'pass' in technique, found '" + Peek().text + "'");
            return;
        }
        Pass pass;
        if (!ParsePass(pass)) return;
        tech.passes.push_back(pass);
    }
    // Here Peek() is the closing '}', which offset + 1 includes in the blanked range.
    Blank(from, Peek().offset + 1);
    Next();
    out_.techniques.push_back(tech);
}

} // namespace

// The output is reset first, so nothing from an earlier parse survives.
bool ParseEffect(const Preprocessed& pp, EffectDesc& out, std::string& messages) {
    out = EffectDesc();
    Parser p(pp, out, messages);
    return p.Run();
}

// The first function named like the entry point that has enough uniform parameters for the
// arguments is chosen; otherwise the first function of that name is kept, only so that the error
// below can report its count.
bool BuildEntryWrapper(const EffectDesc& fx, const ShaderRef& ref, const std::string& wrapperName,
                       std::string& code, std::string& error) {
    const Function* f = nullptr;
    for (const auto& fn : fx.functions) {
        if (fn.name != ref.entry) continue;
        size_t uniforms = 0;
        for (const auto& p : fn.params)
            uniforms += p.uniform;
        if (uniforms >= ref.args.size()) {
            f = &fn;
            break;
        }
        if (!f) f = &fn;
    }
    if (!f) {
        error = "entrypoint not found: '" + ref.entry + "'";
        return false;
    }
    size_t uniforms = 0;
    for (const auto& p : f->params)
        uniforms += p.uniform;
    if (uniforms < ref.args.size()) {
        error = "'" + ref.entry + "': " + std::to_string(ref.args.size()) +
                " arguments given, but the function has " + std::to_string(uniforms) + " uniform parameters";
        return false;
    }
    std::string params, call;
    size_t argIndex = 0;
    for (const auto& p : f->params) {
        if (!call.empty()) call += ", ";
        if (p.uniform && argIndex < ref.args.size()) {
            // Arguments are parenthesised so that an expression keeps its grouping. Example:
            // "float4 PS(float2 uv : TEXCOORD0, uniform int mode)" compiled as PS(1) gives "float4
            // W(float2 uv : TEXCOORD0) { return PS(uv, (1)); }".
            call += "(" + ref.args[argIndex++] + ")";
            continue;
        }
        // A uniform parameter without an argument stays a uniform of the
        // wrapper, as in the original entry point.
        if (!params.empty()) params += ", ";
        // Parameters that are not filled keep their text, semantic included, and are passed
        // through by name.
        params += (p.uniform ? "uniform " : "") + p.text;
        call += p.name;
    }
    code = f->returnType + " " + wrapperName + "(" + params + ")";
    if (!f->returnSemantic.empty()) code += " : " + f->returnSemantic;
    code += " { ";
    // A void entry point is called without return.
    if (f->returnType != "void") code += "return ";
    code += f->name + "(" + call + "); }\n";
    return true;
}

} // namespace glimmer::fx
