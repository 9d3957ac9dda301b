// Records SAX events as XML text in a UTF-16 string (the stand-in for the
// MSXML writer that captures a subtree of a part). What it writes parses back
// to the same elements, attributes and character data.
#pragma once

#include <string>
#include <string_view>

#include "platform/sax_reader.h"

namespace mw::platform {

class XmlRecorder final : public ISAXContentHandler {
  public:
    // The declaration written by startDocument:
    // <?xml version="1.0" encoding="UTF-16" standalone="no"?>
    static constexpr std::u16string_view kDeclaration =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>";

    // Whether startDocument leaves the XML declaration out (default: written).
    void SetOmitXmlDeclaration(bool omit) { omitDeclaration_ = omit; }

    // Starts a new recording: the output becomes empty.
    void Reset();

    // The text recorded so far. An element whose start tag is still open is
    // closed first.
    const std::u16string& Output();
    // Output, handed over; the recorder is left empty.
    std::u16string TakeOutput();

    // Writes the declaration unless omitted.
    HRESULT startDocument() override;
    // Closes an open start tag.
    HRESULT endDocument() override;
    // Writes the start tag with the attributes as given (namespace
    // declarations are written only when they are among them). An element
    // ended right after its start is written as an empty-element tag.
    HRESULT startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                         int localNameLength, const char16_t* qName, int qNameLength,
                         ISAXAttributes* attributes) override;
    HRESULT endElement(const char16_t* uri, int uriLength, const char16_t* localName,
                       int localNameLength, const char16_t* qName, int qNameLength) override;
    // Writes the text escaped; characters that XML cannot carry are left out.
    HRESULT characters(const char16_t* chars, int length) override;

  private:
    void CloseStartTag();
    void AppendEscaped(std::u16string_view text, bool attribute);

    std::u16string out_;
    bool omitDeclaration_ = false;
    bool startTagOpen_ = false;
};

}  // namespace mw::platform
