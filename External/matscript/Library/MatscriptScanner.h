#pragma once

// The Matscript scanner: cuts source text into tokens for the parser. A
// longest-match scanner with eight states, in which the same word can be a
// keyword in one state and an identifier in another; some keywords switch the
// state. It keeps the current line for messages, handles the "#line",
// "#warning" and "#error" directives and both kinds of comment (block
// comments nest), and converts numbers itself.
//
// One scan at a time (main thread): the input, state, line, token value and
// message list are single shared instances.

class ShaderMessageList;

namespace Matscript
{
// Copies length bytes of text as the input; line 1, the main state. The
// message list receives directive messages and scanner errors.
void BeginScan(const char* text, int length, ShaderMessageList* messages);
// The next token kind (0 at the end of input); its value is in the parser's
// token-value slot. Identifier, string and property-reference texts are
// malloc'd and belong to the caller from then on.
int NextToken();
// Frees the scanner's copy of the text.
void EndScan();
// Adds "Parse error: <text>" as an error at the current line.
void ReportParseError(const char* text);
// The current line; stays readable after the scan ends.
int GetCurrentLine();
ShaderMessageList* GetScanMessages();
// Decimal text with an optional sign and fraction, accumulated in double
// precision digit by digit; stops at the first character that does not fit.
float ParseNumber(const char* text);
// A number written where a whole number is meant, truncated toward zero; NaN
// gives 0 and a value beyond the int range stops at its end. clamped (may be
// null) tells whether the value had to be changed beyond truncation.
int TruncateToInt(float value, bool* clamped = nullptr);
} // namespace Matscript
