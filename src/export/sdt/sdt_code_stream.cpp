/*
 * Keeps an element tree as a flat list of u16 codes and turns it back into nodes. The recording
 * calls only append, so the caller has to pair each Open with a Close. Replay walks the codes
 * once, tracking the innermost open element and its depth, and leaves them unchanged, so one
 * record can be replayed again.
 */
#include "export/sdt/sdt_code_stream.h"

#include <string>

#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

void SdtCodeStream::Open(ElementCode element, NamespaceId ns) {
    codes_.push_back(kOpen);
    codes_.push_back(char16_t(element));
    codes_.push_back(char16_t(ns));
}

void SdtCodeStream::EmptyElement(ElementCode element, NamespaceId ns) {
    Open(element, ns);
    Close();
}

bool SdtCodeStream::Attribute(AttributeCode attribute, NamespaceId ns, std::u16string_view value) {
    if (value.size() > kMaxValueLength) return false;
    codes_.push_back(kAttribute);
    codes_.push_back(char16_t(attribute));
    codes_.push_back(char16_t(ns));
    // The length is stored plus one: an empty value gives 1, and the longest, 0xFFFD units, gives
    // 0xFFFE. The sum thus never equals kClose, which Replay reads in this place as an attribute
    // without value units.
    codes_.push_back(char16_t(value.size() + 1));
    codes_.append(value);
    codes_.push_back(0);
    // This closes the attribute, not the element; Replay steps over it with the NUL. "ab" is
    // stored as 3, a, b, 0, 0xFFFF after the three leading codes.
    codes_.push_back(kClose);
    return true;
}

DomNode* SdtCodeStream::Replay(DomNode* parent) const {
    if (parent == nullptr) return nullptr;
    const size_t n = codes_.size();
    DomNode* root = nullptr;
    DomNode* current = parent;
    std::u16string name;
    size_t depth = 0;
    size_t i = 0;
    // Without recursion: `current` is the innermost open element.
    while (i < n) {
        const char16_t code = codes_[i];
        if (code == kClose) {
            ++i;
            if (depth == 0) break;  // the end of the stream
            --depth;
            current = current->parent;
            // The root has just been closed, so the further close that ends the stream stays
            // unread.
            if (depth == 0) break;
            continue;
        }
        if (code == kOpen) {
            if (i + 3 > n) return nullptr;
            const auto element = ElementCode(codes_[i + 1]);
            const auto ns = NamespaceId(codes_[i + 2]);
            current = CZelDomTree::AddElement(current, element, NamespacePrefix(ns),
                                              NamespaceUri(ns).data());
            if (root == nullptr) root = current;
            ++depth;
            i += 3;
            continue;
        }
        if (code != kAttribute || depth == 0 || i + 4 > n) return nullptr;
        const auto ns = NamespaceId(codes_[i + 2]);
        const char16_t length = codes_[i + 3];
        name.assign(NamespacePrefix(ns) != nullptr ? NamespacePrefix(ns) : u"");
        if (!name.empty()) name.push_back(u':');
        name.append(AttributeName(AttributeCode(codes_[i + 1])));
        i += 4;
        if (length == kClose) {
            SetDomAttributeEmpty(current->document, current, name);
            continue;
        }
        // length - 1 units, their NUL and the closing code.
        if (length == 0 || i + length + 1 > n) return nullptr;
        SetDomAttribute(current->document, current, name,
                        std::u16string_view(codes_).substr(i, length - 1u));
        i += length + 1u;
    }
    return root;
}

}  // namespace mw
