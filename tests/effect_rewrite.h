// Text rewriters that make the profile and precision variants of an effect
// file. The text functions are pure; the file functions read a source file,
// rewrite it and write the result to a temporary effect file.
#pragma once

#include <string>

// The temporary effect file: "tmp-" + six unique characters + ".fx", created
// new in the working directory by every rewrite (the one before it is removed,
// so only one exists at a time, and no name can be planted in advance).
constexpr const char* kRewriteTempPrefix = "tmp-";
constexpr const char* kRewriteTempSuffix = ".fx";

// Every "half" becomes "float" (exact, lower case, also inside longer words).
std::string RewriteHalfToFloatText(std::string text);
// Shader profiles ps_2_x / vs_2_x become ps_2_a / vs_2_a.
std::string RewriteToPs2aText(std::string text);
// Pixel-shader profiles become ps_2_b, vertex-shader profiles vs_2_0.
std::string RewriteToPs2bText(std::string text);
// Shader profiles become ps_3_0 / vs_3_0 ("ps_2" alone already becomes "ps_3").
std::string RewriteToPs30Text(std::string text);

// File forms: return the temporary file's name on success (valid until the next
// rewrite), or null when the source cannot be read or the temporary file cannot
// be written.
const char* RewriteHalfToFloat(const char* sourceFile);
const char* RewriteToPs2a(const char* sourceFile);
const char* RewriteToPs2b(const char* sourceFile);
const char* RewriteToPs30(const char* sourceFile);
// Removes the temporary file of the last rewrite, if there is one.
void DeleteRewriteTemp();
