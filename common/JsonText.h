// The vault's JSON text: exactly what JavaScript's JSON.stringify(value, null, 2) writes.
//  - two spaces of indentation per level, "[]" and "{}" for empty containers, no final newline;
//  - numbers in the shortest form that reads back, written as JavaScript writes numbers
//    (no ".0" on whole numbers, exponent form only from 1e21 up and below 1e-6), NaN and
//    infinities as null;
//  - only the quotation mark, the backslash and the control characters below U+0020 escaped.
// Thread rules: pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "common/Json.h"
#include "common/Result.h"

namespace orvane {

// Appends `value` as JavaScript writes a number (Number.prototype.toString).
void appendJsNumber(std::string& out, double value);
std::string jsNumber(double value);

// Appends `text` as a JSON string literal (quotes included) with the minimal escapes above.
void appendJsonString(std::string& out, std::string_view text);

// Appends `value` pretty-printed at nesting depth `depth` (the indentation of the line it starts on).
// Neither writer recurses: any depth is written with a fixed amount of stack.
void appendJsonText(std::string& out, const Json& value, int depth = 0);
std::string toJsonText(const Json& value);

// Compact form (JSON.stringify(value) with no indentation), for the bridge.
std::string toCompactJson(const Json& value);

// The deepest nesting of arrays and objects that a read takes (the outermost one is level 1).
inline constexpr int kMaxJsonDepth = 256;

// Parses a JSON text. Fails with a French message that says where the text stops being JSON ("JSON
// invalide à la ligne 2, colonne 7."), or that it is nested deeper than kMaxJsonDepth; either names
// `source` when given (the file the text comes from). "-0" reads as negative zero.
[[nodiscard]] Result<Json> parseJson(std::string_view text, std::string_view source = {});

}  // namespace orvane
