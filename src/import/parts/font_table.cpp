// The font table part: one font record for each w:font, with its charset,
// family, pitch and signature.
#include "common/code_page.h"
#include "common/error.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/text/fonts.h"
#include "platform/font_service.h"

namespace mw {

void CImport::ReadFontTable() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    fontsSeen_ = false;
    ReadPartStep(mainParts_[kFontTablePart].name, kPhaseFontTable, &CImport::OnFontsElement);
    fonts_.SetupDefaultFonts(styleCharAttrs_);
    // The list grew by doubling while the table was read; the runs add few
    // fonts to it, so the slack is given back before the body is read.
    fonts_.Records().shrink_to_fit();
    // From here on the token lists of styles and list levels look up the
    // fonts they name.
    fontTableRead_ = true;
}

void CImport::OnFontsElement() {
    if (!CurrentIsW(ElementCode::fonts) || fontsSeen_) return;
    fontsSeen_ = true;
    PushHandlerPair(&CImport::OnFontElement, &CImport::PopHandler);
}

void CImport::OnFontElement() {
    if (!CurrentIsW(ElementCode::font)) return;
    fonts_.current = FontRecord::Default(u"");
    if (!FindAttribute(AttributeCode::name) || cursor_.value.empty()) return;
    fonts_.current.SetFaceName(cursor_.value);
    PushHandlerPair(&CImport::OnFontChild, &CImport::OnFontEnd);
}

void CImport::OnFontChild() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    FontRecord& r = fonts_.current;
    const bool strictElement =
        CurrentNs() == static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::charset:
            while (NextAttribute()) {
                if (cursor_.code == static_cast<int32_t>(AttributeCode::characterSet)) {
                    int32_t charset = 0;
                    if (CharsetNameToCharset(cursor_.value, &charset) && charset > 0) {
                        r.charset = static_cast<uint8_t>(charset & 0xFF);
                    }
                } else if (cursor_.code == static_cast<int32_t>(AttributeCode::val) &&
                           strictElement &&
                           cursor_.ns ==
                               static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain)) {
                    uint32_t v = 0;
                    if (ParseHexDigits(cursor_.value, &v, 2) ||
                        ParseUnsignedDecimal(cursor_.value, &v)) {
                        r.charset = static_cast<uint8_t>(v & 0xFF);
                    }
                }
            }
            return;
        case ElementCode::family:
            if (FindAttribute(AttributeCode::val)) {
                uint8_t family = 0;
                const std::u16string_view v = cursor_.value;
                if (v == u"decorative") {
                    family = platform::kFamilyDecorative;
                } else if (v == u"modern") {
                    family = platform::kFamilyModern;
                } else if (v == u"roman") {
                    family = platform::kFamilyRoman;
                } else if (v == u"script") {
                    family = platform::kFamilyScript;
                } else if (v == u"swiss") {
                    family = platform::kFamilySwiss;
                }
                if (family != 0) {
                    r.pitchAndFamily = static_cast<uint8_t>((r.pitchAndFamily & ~0xF4) | family);
                }
            }
            return;
        case ElementCode::pitch:
            if (FindAttribute(AttributeCode::val)) {
                int32_t pitch = -1;
                if (cursor_.value == u"default") {
                    pitch = 0;
                } else if (cursor_.value == u"fixed") {
                    pitch = 1;
                } else if (cursor_.value == u"variable") {
                    pitch = 2;
                }
                if (pitch >= 0) {
                    r.pitchAndFamily = static_cast<uint8_t>((r.pitchAndFamily & ~0x3) | pitch);
                }
            }
            return;
        case ElementCode::sig: {
            // The record keeps the code-page word; the font choice trusts it
            // only once the system's face confirms the signature.
            uint32_t v = 0;
            if (FindAttribute(AttributeCode::csb0) && ParseHexDigits(cursor_.value, &v, 8)) {
                r.signatureCodePages = v;
            }
            return;
        }
        default:
            return;
    }
}

void CImport::OnFontEnd() {
    fonts_.AppendFontRecord(fonts_.current, false);
}

}  // namespace mw
