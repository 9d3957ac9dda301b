// The import object with the DrawingML model readers run over XML snippets:
// each Read function parses `xml` (whose root element declares its own
// namespaces) and hands the root element to one reader.
#pragma once

#include <string>

#include "import/core/cimport.h"

namespace mwtest {

inline constexpr char16_t kDmlNs[] = u"http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr char16_t kStrictDmlNs[] = u"http://purl.oclc.org/ooxml/drawingml/main";

// `<a:name attributes>body</a:name>` with the a: prefix bound.
inline std::u16string DmlElement(const std::u16string& name, const std::u16string& attributes,
                                 const std::u16string& body, bool strict = false) {
    return u"<a:" + name + u" xmlns:a=\"" + (strict ? kStrictDmlNs : kDmlNs) + u"\" " + attributes +
           u">" + body + u"</a:" + name + u">";
}

class DrawingImport : public mw::CImport {
  public:
    DrawingImport() : mw::CImport(mw::ImportArguments{}) { CreateXmlWriter(); }

    // The root element read as spPr.
    void ReadShapeProperties(const std::u16string& xml, mw::ooxml::CT_ShapeProperties& target) {
        shapeProperties_ = &target;
        Run(xml, static_cast<mw::ElementHandler>(&DrawingImport::StartShapeProperties));
    }
    // The root element read as a:ln.
    void ReadLine(const std::u16string& xml, mw::ooxml::CT_LineProperties& target) {
        line_ = &target;
        Run(xml, static_cast<mw::ElementHandler>(&DrawingImport::StartLine));
    }
    // The children of the root element read as fill choices (the last wins).
    void ReadFill(const std::u16string& xml, mw::ooxml::EG_FillProperties& target) {
        fill_ = &target;
        Run(xml, static_cast<mw::ElementHandler>(&DrawingImport::StartFillHolder));
    }
    void Run(const std::u16string& xml, mw::ElementHandler root) {
        InstallRootHandler(root);
        RunSaxReader(xml);
    }

    using CImport::drawingReader_;
    using CImport::theme_;

  private:
    void StartShapeProperties() { BeginShapeProperties(*shapeProperties_); }
    void StartLine() { BeginLineProperties(*line_); }
    void StartFillHolder() {
        PushHandlerPair(static_cast<mw::ElementHandler>(&DrawingImport::OnFillHolderChild),
                        &CImport::PopHandler);
    }
    void OnFillHolderChild() { OnFillPropertiesChild(*fill_); }

    mw::ooxml::CT_ShapeProperties* shapeProperties_ = nullptr;
    mw::ooxml::CT_LineProperties* line_ = nullptr;
    mw::ooxml::EG_FillProperties* fill_ = nullptr;
};

}  // namespace mwtest
