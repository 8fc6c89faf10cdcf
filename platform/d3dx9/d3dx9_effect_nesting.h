// Nesting bound for effect text. The effect parser and the HLSL front end
// read expressions and statements by recursive descent, and the trees they
// build are walked recursively again later, so an effect with thousands of
// nested parentheses, braces, unary operators or chained operations would
// exhaust the stack. This check runs on the preprocessed text before either
// of them and turns such input into a compile error.
#pragma once

#include "d3dx9_effect_preproc.h"

#include <string>

namespace glimmer::fx {

// The bound on the nesting estimate below. Real effects stay under a few
// dozen levels; the compilers behind the check have stack for far more.
constexpr int kMaxNesting = 512;

// The nesting of `text`: every open bracket or brace counts one level on top
// of what encloses it; within one expression every prefix operator,
// assignment, conditional operator, cast and statement head (if, for, while,
// do, switch) adds one until a ';', ',' or '}' ends the expression or
// statement, and a chain of 'else' adds one per link. Binary operators do not
// count: the readers take a chain of them in a loop. Returns the deepest
// level; scanning stops at the first level above `limit`, whose 1-based line
// and column go to `line` and `col`.
int MeasureNesting(const std::string& text, int limit, int* line = nullptr, int* col = nullptr);

// False, with "file(line,col): error X3000: ..." appended to `messages`, when
// the preprocessed text nests deeper than kMaxNesting.
bool CheckNesting(const Preprocessed& pp, std::string& messages);

} // namespace glimmer::fx
