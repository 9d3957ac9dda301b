/*
 * Turns a stream of SAX events into XML text, appended to out_ as the events arrive. A start tag
 * is written without its closing bracket, and startTagOpen_ remembers this until the next event
 * shows whether the element has content. Every method that adds content or hands out the text
 * therefore has to settle the open tag first. No stack of elements is kept, so the caller must
 * send balanced start and end events.
 */
#include "platform/xml_recorder.h"

namespace mw::platform {
namespace {

// True for the code units XML 1.0 cannot carry as they stand or as a
// character reference (surrogates are handled by the caller).
bool IsForbidden(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

void XmlRecorder::Reset() {
    out_.clear();
    startTagOpen_ = false;
}

// Closing the pending tag affects what follows: if this is called right after the start of a, its
// end is written as </a> and not as a short <a/>. The reference is to the live buffer, which later
// events change.
const std::u16string& XmlRecorder::Output() {
    CloseStartTag();
    return out_;
}

std::u16string XmlRecorder::TakeOutput() {
    CloseStartTag();
    std::u16string result;
    result.swap(out_);
    return result;
}

void XmlRecorder::CloseStartTag() {
    if (startTagOpen_) {
        out_.push_back(u'>');
        startTagOpen_ = false;
    }
}

// Copies unchanged stretches in one go and stops only where something is replaced or dropped. For
// a&b it appends "a" and "&amp;" at index 1, sets run to 2, and the final append adds "b".
void XmlRecorder::AppendEscaped(std::u16string_view text, bool attribute) {
    size_t run = 0;  // start of the run of code units copied as they stand
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        std::u16string_view replacement;
        bool drop = false;
        switch (c) {
            case u'&':
                replacement = u"&amp;";
                break;
            case u'<':
                replacement = u"&lt;";
                break;
            case u'>':
                replacement = u"&gt;";
                break;  // also keeps "]]>" out of text
            // Escaped in text as well as in attributes, because an XML parser turns a bare
            // carriage return into a line feed.
            case u'\r':
                replacement = u"&#13;";
                break;
            case u'"':
                if (attribute) replacement = u"&quot;";
                break;
            // Within an attribute value a parser would turn a bare tab or line feed into a space;
            // as references they survive. In text they can stand.
            case u'\t':
                if (attribute) replacement = u"&#9;";
                break;
            case u'\n':
                if (attribute) replacement = u"&#10;";
                break;
            default:
                if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                    ++i;  // a valid pair stands as it is
                } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || IsForbidden(c)) {
                    drop = true;
                }
                break;
        }
        // Dropped units get past this test with an empty replacement, so the run before them is
        // copied and they vanish.
        if (replacement.empty() && !drop) continue;
        out_.append(text.substr(run, i - run));
        out_.append(replacement);
        run = i + 1;
    }
    // If the last unit was replaced, run equals the text size, for which substr returns an empty
    // view and does not throw.
    out_.append(text.substr(run));
}

HRESULT XmlRecorder::startDocument() {
    if (!omitDeclaration_) out_.append(kDeclaration);
    return S_OK;
}

HRESULT XmlRecorder::endDocument() {
    CloseStartTag();
    return S_OK;
}

HRESULT XmlRecorder::startElement(const char16_t*, int, const char16_t*, int, const char16_t* qName,
                                  int qNameLength, ISAXAttributes* attributes) {
    if (qName == nullptr || qNameLength <= 0) return E_INVALIDARG;
    CloseStartTag();
    out_.push_back(u'<');
    out_.append(qName, static_cast<size_t>(qNameLength));
    int count = 0;
    // A null attributes pointer or a failing getLength yields a tag without attributes.
    if (attributes != nullptr && Succeeded(attributes->getLength(&count))) {
        for (int i = 0; i < count; ++i) {
            const char16_t *name = nullptr, *value = nullptr;
            int nameLength = 0, valueLength = 0;
            if (Failed(attributes->getName(i, nullptr, nullptr, nullptr, nullptr, &name,
                                           &nameLength)) ||
                Failed(attributes->getValue(i, &value, &valueLength)) || name == nullptr ||
                nameLength <= 0) {
                return E_INVALIDARG;
            }
            out_.push_back(u' ');
            out_.append(name, static_cast<size_t>(nameLength));
            out_.append(u"=\"");
            if (value != nullptr && valueLength > 0) {
                AppendEscaped(std::u16string_view(value, static_cast<size_t>(valueLength)), true);
            }
            out_.push_back(u'"');
        }
    }
    // Set only after the attributes are written, so the bracket or slash that ends the tag lands
    // behind them.
    startTagOpen_ = true;
    return S_OK;
}

HRESULT XmlRecorder::endElement(const char16_t*, int, const char16_t*, int, const char16_t* qName,
                                int qNameLength) {
    if (qName == nullptr || qNameLength <= 0) return E_INVALIDARG;
    // A tag still open here means the element had no content, so it ends in the short form.
    if (startTagOpen_) {
        out_.append(u"/>");
        startTagOpen_ = false;
        return S_OK;
    }
    out_.append(u"</");
    out_.append(qName, static_cast<size_t>(qNameLength));
    out_.push_back(u'>');
    return S_OK;
}

HRESULT XmlRecorder::characters(const char16_t* chars, int length) {
    // Tested before the pointer, so null with length 0 is accepted. Empty text also leaves the
    // start tag open, and the element can still end as <a/>.
    if (length <= 0) return S_OK;
    if (chars == nullptr) return E_POINTER;
    CloseStartTag();
    AppendEscaped(std::u16string_view(chars, static_cast<size_t>(length)), false);
    return S_OK;
}

}  // namespace mw::platform
