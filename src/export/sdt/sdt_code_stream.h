// SdtCodeStream: the checked properties of one content control as a compact
// stream of u16 codes, recorded while the stored markup is checked and
// replayed as elements when the control is written.
//
//   0xFFFE, e, n                     open element e (ElementCode) in namespace n
//   0xFFFD, a, n, L + 1, L units, 0  attribute a in namespace n with its value
//   0xFFFF                           closes the innermost open element; one
//                                    more after the root ends the stream
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/name_tables.h"

namespace mw {

struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree

class SdtCodeStream {
  public:
    static constexpr char16_t kOpen = 0xFFFE;
    static constexpr char16_t kAttribute = 0xFFFD;
    static constexpr char16_t kClose = 0xFFFF;
    // Longest attribute value a length code can describe; longer values are
    // not recorded (the attribute is dropped, the control kept).
    static constexpr size_t kMaxValueLength = 0xFFFD;

    void Clear() { codes_.clear(); }
    bool Empty() const { return codes_.empty(); }
    // The number of codes recorded; Truncate(n) takes back what was recorded
    // after that point (an element that turned out not to be writable).
    size_t Size() const { return codes_.size(); }
    void Truncate(size_t size) { codes_.resize(std::min(size, codes_.size())); }
    const std::u16string& Codes() const { return codes_; }

    void Open(ElementCode element, NamespaceId ns);
    void EmptyElement(ElementCode element, NamespaceId ns);
    // False (nothing recorded) for a value longer than kMaxValueLength.
    bool Attribute(AttributeCode attribute, NamespaceId ns, std::u16string_view value);
    void Close() { codes_.push_back(kClose); }

    // Writes the recorded tree into `parent`; returns the root element's
    // node, null when the stream is empty or malformed.
    DomNode* Replay(DomNode* parent) const;

  private:
    std::u16string codes_;  // the u16 codes
};

}  // namespace mw
