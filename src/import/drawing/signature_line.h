// Signature lines: the suggested signer's data of o:signatureline (VML) or of
// the signatureLine element of the drawing 2012 namespace, joined into the
// one tab-separated text that the host keeps in a string table and the
// export writes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/name_tables.h"

namespace mw {

// "f" and "false" give false, "t" and "true" true, anything else `fallback`.
bool ParseVmlBoolean(std::u16string_view text, bool fallback);

struct SignatureLine {
    std::u16string suggestedSigner, suggestedSigner2, suggestedSignerEmail, addlXml;
    // Without the attribute an element is a signature line.
    bool isSignatureLine = true;

    // Takes one attribute of either spelling (camel case of the drawing
    // namespace, lower case of VML); false for any other name.
    bool TakeAttribute(AttributeCode code, std::u16string_view value);

    // suggestedSigner, TAB, suggestedSigner2, TAB, addlXml, TAB,
    // suggestedSignerEmail, TAB, TAB.
    std::u16string Text() const;
};

}  // namespace mw
