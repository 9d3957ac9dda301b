/*
 * Turns a numeric result into a line of text by searching a small fixed table, keeping the number
 * in the text even when no entry matches.
 */
#include "result_codes.h"

namespace mwtool {

namespace {

struct ResultText {
    uint16_t code;
    const char* text;
};

constexpr ResultText kResults[] = {
    {0, "success"},
    {1, "invalid input: not a DOCX package, too small, or a damaged host document"},
    {2, "inconsistent data in the document"},
    {3, "out of memory"},
    {4, "missing, unreadable, damaged or truncated input"},
    {5, "the output cannot be written"},
    {9, "general failure"},
    {10, "host document version not supported"},
};

}  // namespace

// Code 3 gives "3 (out of memory)"; 7, which has no entry, gives "7 (unknown result code)".
std::string DescribeResult(uint16_t code) {
    std::string out = std::to_string(code) + " (";
    for (const ResultText& r : kResults) {
        if (r.code == code) return out + r.text + ")";
    }
    return out + "unknown result code)";
}

}  // namespace mwtool
