/*
 * Gathers the values of a signature line one attribute at a time, then joins them into one string
 * with a fixed number of tabs. The reader feeds TakeAttribute until the attributes run out and
 * calls Text after that, since Text joins whatever the fields hold at that moment. A repeated
 * attribute replaces the earlier value.
 */
#include "import/drawing/signature_line.h"

#include "common/value_parse.h"

namespace mw {

bool ParseVmlBoolean(std::u16string_view text, bool fallback) {
    if (text == u"f" || text == u"false") return false;
    if (text == u"t" || text == u"true") return true;
    return fallback;
}

bool SignatureLine::TakeAttribute(AttributeCode code, std::u16string_view value) {
    using A = AttributeCode;
    switch (code) {
        case A::suggestedSigner:
        case A::suggestedsigner:
            suggestedSigner = std::u16string(value);
            return true;
        case A::suggestedSigner2:
        case A::suggestedsigner2:
            suggestedSigner2 = std::u16string(value);
            return true;
        case A::suggestedSignerEmail:
        case A::suggestedsigneremail:
            suggestedSignerEmail = std::u16string(value);
            return true;
        case A::addlXml:
        case A::addlxml:
            addlXml = std::u16string(value);
            return true;
        case A::isSignatureLine:
            isSignatureLine = ParseXsdBooleanOr(value, true);
            return true;
        // Here only the exact words "f" and "false" clear the flag, so "0" or an empty value
        // leaves it set.
        case A::issignatureline:
            isSignatureLine = value != u"f" && value != u"false";
            return true;
        default:
            return false;
    }
}

std::u16string SignatureLine::Text() const {
    std::u16string text;
    // The 5 counts three separators and two closing tabs; empty fields keep theirs, so "Ann" alone
    // gives 8 characters.
    text.reserve(suggestedSigner.size() + suggestedSigner2.size() + addlXml.size() +
                 suggestedSignerEmail.size() + 5);
    text += suggestedSigner;
    text += u'\t';
    text += suggestedSigner2;
    text += u'\t';
    text += addlXml;
    text += u'\t';
    text += suggestedSignerEmail;
    text += u"\t\t";
    return text;
}

}  // namespace mw
