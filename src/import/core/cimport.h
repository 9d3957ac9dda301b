// mw::CImport, the import object of one MV_Import call: the SAX content and
// error handler of every part, the owner of everything the import builds, and
// the object whose member functions are the readers of the import.
//
// Readers work through the handler stack: a child-start handler is called for
// each child element of the element that installed it and reads the current
// element (its QualifiedId and the attribute cursor); an end handler is called
// when that element ends. An element that no handler claims is skipped with
// its whole subtree.
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/global_memory_owner.h"
#include "common/memory.h"
#include "host/cdoc_data.h"
#include "host/host_object.h"
#include "host/host_object_record.h"
#include "host/story_kind.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "import/props/attr_sets.h"
#include "import/core/content_types.h"
#include "import/fields/content_controls.h"
#include "import/fields/fields.h"
#include "import/fields/revisions.h"
#include "import/text/fonts.h"
#include "import/text/run_format.h"
#include "import/core/host_exchange.h"
#include "import/drawing/dml_model.h"
#include "import/drawing/dml_reader_state.h"
#include "import/parts/comments.h"
#include "import/parts/numbering_import.h"
#include "import/parts/sections.h"
#include "import/parts/settings_props.h"
#include "import/parts/style_record.h"
#include "import/parts/styles_import.h"
#include "import/parts/table_builder.h"
#include "import/parts/theme_colour_value.h"
#include "import/parts/theme_import.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "platform/sax_reader.h"
#include "platform/xml_recorder.h"
#include "xml/name_tables.h"

namespace mw {

class CImport;

// ---------------------------------------------------------------------------
// Names as the import sees them: NamespaceId << 16 | ElementCode or
// AttributeCode. Strict and Transitional forms of a name are different values.
using QualifiedId = uint32_t;

constexpr QualifiedId MakeQualifiedId(NamespaceId ns, ElementCode code) {
    return (static_cast<uint32_t>(ns) << 16) | (static_cast<uint32_t>(code) & 0xFFFFu);
}
constexpr QualifiedId MakeQualifiedId(NamespaceId ns, AttributeCode code) {
    return (static_cast<uint32_t>(ns) << 16) | (static_cast<uint32_t>(code) & 0xFFFFu);
}
// WordprocessingML names in their Transitional and Strict forms.
constexpr QualifiedId WQ(ElementCode code) {
    return MakeQualifiedId(NamespaceId::kWordprocessingmlMain, code);
}
constexpr QualifiedId WSQ(ElementCode code) {
    return MakeQualifiedId(NamespaceId::kStrictWordprocessingmlMain, code);
}
// Whether `ns` (a NamespaceId) is WordprocessingML, Transitional or Strict.
constexpr bool IsWordmlNamespace(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kWordprocessingmlMain) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
}

// The part being parsed.
enum ParserPhase : uint32_t {
    kPhaseNone = 0,
    kPhaseContentTypes = 1,
    kPhasePackageRelationships = 2,
    kPhasePartRelationships = 3,
    kPhaseStructure = 4,
    kPhaseContent = 5,
    kPhaseStyles = 6,
    kPhaseTheme = 7,
    kPhaseSettings = 8,
    kPhaseFontTable = 9,
    kPhaseCoreProperties = 10,
    kPhaseExtendedProperties = 11,
    kPhaseCustomProperties = 12,
    kPhaseNumbering = 13,
    kPhaseComments = 14,
    kPhaseCommentsExtended = 15,
    kPhaseCommentIds = 16,
    kPhaseCommentsExtensible = 17,
};

// Handlers: member functions of CImport. Child-start and end handlers take no
// arguments; a characters handler takes the text of one callback.
using ElementHandler = void (CImport::*)();
using CharactersHandler = void (CImport::*)(const char16_t* chars, int32_t count);

// One per element depth: the child handler in force when the element at this
// depth installed its own, and the element's end handler.
struct HandlerFrame {
    ElementHandler savedChild = nullptr;
    ElementHandler end = nullptr;
};

// One per open element (entry 0 stands for the document level).
struct ElementEntry {
    int32_t elementCode = -1;  // ElementCode; -1 when the local name is unknown
    int32_t ns = -2;           // NamespaceId; -2 without namespace, -1 unknown URI
    std::u16string nsText;     // the URI when it is not in the namespace table
    // The element's own namespace declarations: "xmlns:p" to URI.
    std::vector<std::pair<std::u16string, std::u16string>> prefixMap;
    uint64_t context = 0;  // element context in force for the children
};

// The value of the cursor's current attribute: a view into the reader's
// storage, valid until the next element starts, read as a view by handlers
// that compare or parse it; a handler that asks for a std::u16string gets a
// copy made on that first request and kept with the value.
class CursorValue {
  public:
    CursorValue() = default;
    CursorValue(const CursorValue& other) { *this = other; }
    CursorValue& operator=(const CursorValue& other) {
        if (other.held_) return *this = other.owned_;
        SetView(other.view_);
        return *this;
    }
    // The view `v`, which must stay valid while it is read.
    void SetView(std::u16string_view v) {
        view_ = v;
        held_ = false;
    }
    void Reset() { SetView({}); }
    // Makes the value a copy of its own (the viewed storage may then go).
    void Hold() const { (void)Str(); }
    // A value of its own.
    CursorValue& operator=(const std::u16string& s) {
        owned_ = s;
        view_ = owned_;
        held_ = true;
        return *this;
    }
    CursorValue& operator=(std::u16string&& s) {
        owned_ = std::move(s);
        view_ = owned_;
        held_ = true;
        return *this;
    }

    operator std::u16string_view() const { return view_; }
    operator const std::u16string&() const { return Str(); }
    const std::u16string& Str() const {
        if (!held_) {
            owned_.assign(view_);
            view_ = owned_;
            held_ = true;
        }
        return owned_;
    }
    std::u16string_view View() const { return view_; }
    bool empty() const { return view_.empty(); }
    size_t size() const { return view_.size(); }
    const char16_t* data() const { return view_.data(); }
    const char16_t* c_str() const { return Str().c_str(); }
    char16_t operator[](size_t i) const { return view_[i]; }
    size_t find(char16_t c, size_t pos = 0) const { return view_.find(c, pos); }
    friend bool operator==(const CursorValue& a, std::u16string_view b) { return a.view_ == b; }

  private:
    mutable std::u16string_view view_;
    mutable std::u16string owned_;
    mutable bool held_ = false;  // view_ shows owned_
};

// The attribute iterator of the current element.
struct AttributeCursor {
    platform::ISAXAttributes* attributes = nullptr;  // valid during the callback
    int32_t count = 0;
    int32_t index = -1;
    int32_t code = -2;       // AttributeCode; -1 unknown local name; -2 none
    int32_t ns = -3;         // NamespaceId of the current attribute
    int32_t elementNs = -3;  // NamespaceId of the current element
    CursorValue value;
    std::u16string nsText;
    uint8_t scanDone = 0;
    int32_t resumeIndex = -1;  // first attribute readers see after the scan
    bool requiresPending = false;
    std::u16string requiresValue;  // the mc:Requires value met by the scan
    uint32_t unsignedValue = 0;
    int32_t intValue = 0;
};

// One of the 13 main parts of the package.
struct MainPartRecord {
    std::u16string name;       // empty when the part was not found
    int32_t contentType = -1;  // ContentTypeId
};
enum MainPart : uint32_t {
    kMainDocument = 0,
    kCoreProperties = 1,
    kExtendedProperties = 2,
    kCustomProperties = 3,
    kStylesPart = 4,
    kThemePart = 5,
    kSettingsPart = 6,
    kFontTablePart = 7,
    kNumberingPart = 8,
    kCommentsPart = 9,
    kCommentsExtendedPart = 10,
    kCommentIdsPart = 11,
    kCommentsExtensiblePart = 12,
    kMainPartCount = 13,
};

// The SAX bases: every callback answers S_OK; CImport overrides what it reads.
class SAXContentHandlerImpl : public platform::ISAXContentHandler {
  public:
    virtual ~SAXContentHandlerImpl() = default;
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         platform::ISAXAttributes*) override {
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*, int) override {
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }
};

class SAXErrorHandlerImpl : public platform::ISAXErrorHandler {
  public:
    virtual ~SAXErrorHandlerImpl() = default;
    HRESULT fatalError(const platform::SaxLocator&, const char16_t*, HRESULT) override {
        return S_OK;
    }
};

// The six arguments of MV_Import.
struct ImportArguments {
    HGLOBAL input = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    const void* memory = nullptr;
    uint64_t* result = nullptr;
    void* filterParams = nullptr;
    uintptr_t sixth = 0;
};

class CImport : public SAXContentHandlerImpl,
                public SAXErrorHandlerImpl,
                public platform::ISAXUtf8Characters,
                public HostStoryOwner {
  public:
    explicit CImport(const ImportArguments& args);
    ~CImport() override;
    CImport(const CImport&) = delete;
    CImport& operator=(const CImport&) = delete;

    // ---- element flags (elementFlags_)
    static constexpr uint32_t kElemAbort = 0x1;
    static constexpr uint32_t kElemCaptureRequest = 0x2;
    static constexpr uint32_t kElemRootSeen = 0x4;
    static constexpr uint32_t kElemBodySeen = 0x8;
    static constexpr uint32_t kElemHandled = 0x10;
    static constexpr uint32_t kElemPassedOn = 0x20;

    // ---- state flags (stateFlags_)
    static constexpr uint32_t kStateListSuppress = 0x1;         // bit 0
    static constexpr uint32_t kStateFinalParagraphDone = 0x10;  // bit 4
    static constexpr uint32_t kStateSectionBreak = 0x800;       // bit 11
    static constexpr uint32_t kStateWriterAvailable = 0x1000;   // bit 12
    static constexpr uint32_t kStateCapturing = 0x2000;         // bit 13
    static constexpr uint32_t kStateRequiresEval = 0x10000;     // bit 16
    static constexpr uint32_t kStateCommentText = 0x8000000;    // bit 27

    // ---- run and input (import_run.cpp)
    // The whole import: setup, every part in its fixed order, output. On
    // success the host's result slot holds the HostDocumentBuffer handle.
    void Run();
    void Setup();
    void LoadFromHGlobal();
    void LoadFromFileHandle();
    void LoadFromMemoryBlock();
    // Opens the zip held by `size` bytes at `data` (an OLE wrapper first
    // unwrapped). REQUIRES: data stays valid for the whole run.
    void OpenPackageBytes(const uint8_t* data, uint64_t size);
    void OpenOleWrappedPackage(const uint8_t* data, uint64_t size);
    void LocateMainParts();
    // Whether the package has the part (with or without its leading "/";
    // retried with "\" for "/"); `out` then describes it.
    bool OpenPart(std::u16string_view name, Part& out) const;
    // Parses the main document in the structure (4) or content (5) pass.
    void ParseMainPart(uint32_t pass);
    void OnDocumentRoot();
    // The common shape of a part-reading step: fails with 9 unless idle;
    // parses the part of `partName` with `root` as root handler in `phase`.
    // False (nothing read) when the name is empty or the part is missing.
    bool ReadPartStep(std::u16string_view partName, uint32_t phase, ElementHandler root);
    // Installs `root` for depth 0 and parses `part` in `phase`.
    void ParseWithRoot(const Part& part, uint32_t phase, ElementHandler root);
    // The main document's structure pass, the parts it needs read before the
    // content pass, and the content pass.
    void ReadMainDocument();
    // The structure and content passes over a header or footer part.
    void ParseStoryPart(const Part& part, ElementHandler root);
    // True when the XML parser refuses `part` having delivered fewer than
    // `before` element events (starts and ends): the structure pass reads a
    // part with the scanner, which checks less, and a failure it let past
    // then stands for the refusal the parser would have given first.
    bool ParserRefusesBefore(const Part& part, uint64_t before);

    // ---- content types and relationships (content_types.cpp)
    void ReadContentTypes();
    void ReadPackageRelationships();
    void ReadPartRelationships(std::u16string_view partName);
    bool FindRelationship(std::u16string_view id, size_t* position) const;
    void ResolveRelationshipTarget(std::u16string& target) const;
    int32_t GetContentType(std::u16string_view partName) const;
    void OnContentTypesRoot();
    void OnContentTypeEntry();
    void OnRelationshipsRoot();
    void OnRelationship();

    // ---- SAX dispatch (sax_dispatch.cpp)
    HRESULT startDocument() override;
    HRESULT endDocument() override;
    HRESULT startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                         int localNameLength, const char16_t* qName, int qNameLength,
                         platform::ISAXAttributes* attributes) override;
    HRESULT endElement(const char16_t* uri, int uriLength, const char16_t* localName,
                       int localNameLength, const char16_t* qName, int qNameLength) override;
    HRESULT characters(const char16_t* chars, int length) override;
    // Text as the scanner read it: run text widened straight into the story,
    // any other widened first and given to characters.
    HRESULT charactersUtf8(const unsigned char* chars, size_t length) override;
    HRESULT fatalError(const platform::SaxLocator& locator, const char16_t* message,
                       HRESULT errorCode) override;

    void CreateXmlWriter();
    // Parses the uncompressed bytes of `part` under the current handler stack,
    // expanded into `xml` (or read from it when it holds them already).
    void ParsePart(const Part& part, ZipExpandBuffer& xml);
    void ParsePart(const Part& part) { ParsePart(part, partXml_); }
    // Parses a document held as bytes or as a UTF-16 string.
    void RunSaxReader(const uint8_t* data, size_t size);
    void RunSaxReader(std::u16string_view text);
    // Before a parse: clears the counts and flags of the last one and sets
    // the handlers.
    void PrepareParse();
    // After a parse: back to idle; throws the stored failure, or 2 for a part
    // the reader could not read.
    void FinishParse(HRESULT hr);
    // The result of a startElement: kSaxSkipSubtree when the element's
    // subtree is skipped and nothing inside it needs to reach the handlers.
    HRESULT SkipResult() const;
    void PopElement();
    // Makes room for elements deeper than the element stack holds.
    void GrowElementStack();
    // While a subtree is recorded: the writer's part of a startElement.
    HRESULT RecordStart(const char16_t* uri, int uriLength, const char16_t* localName,
                        int localNameLength, const char16_t* qName, int qNameLength,
                        platform::ISAXAttributes* attributes);
    // Calls the child handler in force for the element starting.
    void CallChildHandler();
    void CallEndHandler(ElementHandler end);
    bool StepAttribute();
    void ScanDeclarations();

    void PushHandlerPair(ElementHandler child, ElementHandler end);
    void PushEndHandler(ElementHandler end);
    void PopHandler();
    void ClearTextHandler();
    // Skips the current element with its subtree (installs nothing).
    void SkipElement() {}

    bool NextAttribute();
    bool FindAttribute(AttributeCode code);
    bool FindAttributeQ(QualifiedId id);
    bool ReadValInt(int32_t defaultValue);
    bool ReadValUnsigned(uint32_t defaultValue);
    bool ReadOnOff();
    bool ReadHexColor(uint32_t* colour);
    bool IsValInWordNamespace();
    uint32_t ReadTblLook();
    uint32_t ReadCnfStyle();
    int32_t ResolveQName(size_t* colonPosition);
    int32_t EnclosingElement(bool directParent) const;
    void CollectInScopeNamespaces(
        std::vector<std::pair<std::u16string, std::u16string>>& out) const;

    // Starts recording the current element's subtree (its names as given to
    // startElement); does nothing without a writer or while one records.
    void BeginCapture(const char16_t* uri, int uriLength, const char16_t* localName,
                      int localNameLength, const char16_t* qName, int qNameLength);
    void EndCapture();
    // Installs `root` as the child handler of the document level.
    void InstallRootHandler(ElementHandler root);

    // ---- content controls met by the capture (fields/content_controls.cpp)
    // A w:sdt capture began; its stored markup is `markup`; a failed capture
    // resets the open container field.
    void OnSdtCaptureBegun();
    void EmitCapturedSdt(std::u16string markup);
    void ResetContainerField();

    // The current element.
    const ElementEntry& Current() const { return *top_; }
    int32_t CurrentCode() const { return top_->elementCode; }
    int32_t CurrentNs() const { return top_->ns; }
    QualifiedId CurrentQ() const {
        return (static_cast<uint32_t>(top_->ns) << 16) |
               (static_cast<uint32_t>(top_->elementCode) & 0xFFFFu);
    }
    bool CurrentIs(ElementCode code) const {
        return top_->elementCode == static_cast<int32_t>(code);
    }
    // The current element is w:<code> in the Transitional or Strict namespace.
    bool CurrentIsW(ElementCode code) const {
        return CurrentIs(code) && IsWordmlNamespace(top_->ns);
    }
    // Sets the element context of the current element's subtree.
    void SetElementContext(uint64_t context) {
        elementContext_ = context;
        top_->context = context;
    }
    // The current attribute is <code> in the Transitional or Strict
    // WordprocessingML namespace.
    bool AttributeIsW(AttributeCode code) const {
        return cursor_.code == static_cast<int32_t>(code) && IsWordmlNamespace(cursor_.ns);
    }

    // ---- markup compatibility (markup_compat.cpp)
    bool ParentIsAlternateContent() const;
    void SkipMcBranch();
    void OnMarkupCompatibility();
    void EndAlternateContent();
    void EvaluateRequires(std::u16string_view requiresValue);

    // ---- stories (story_passes.cpp)
    void OnBodyOrBackground();
    void OnBodyChild();
    void OnBackgroundChild();
    void EndBackground();
    void ReadHeadersFooters();
    void OnHeaderFooterRoot();
    // Replays the captured text boxes of a story's shapes (ShapesOfBlocks of
    // its blocks) as stories of storyKind; groups are walked, ignored shapes
    // and their subtrees passed over.
    void ReplayTextBoxes(uint32_t storyKind, const ShapeList& shapes);
    void ReplayShapes(const ShapeList& shapes);
    void ReplayGroup(CFIShape& group);
    void ReplayTextBox(CFIShape& shape);
    void OnTextBoxContent();
    void NewTextStore();
    bool EndStory();
    void CommitTextBlock();
    void ReleaseStory();
    void ResetParagraphDefaults();
    void EndSection();
    bool IsEmptyTextBoxToDrop(const CFIShape& shape, uint32_t textLength) const;
    // A block of a text box's story appended to its shape (a pending
    // replacement of the shape's blocks done first).
    void AttachBlockToShape(CFIShape& shape, std::shared_ptr<TBlock> block);

    // ---- story state held by the host document builder (story_host.cpp)
    bool StoreHoldsText() const;
    uint32_t CurrentTextLength() const;
    void CloseStoreSection(uint32_t end);
    void OpenStoreSection(uint32_t number, uint32_t start);
    // Prepares the main story for the content pass.
    void BeginMainContentPass();

    // ---- theme (parts/theme_part.cpp, parts/theme_colour_reader.cpp)
    // Reads the theme part into theme_ (colour slots, theme fonts); fails
    // with 9 unless idle. Without a theme every theme font is the default
    // font.
    void ReadThemePart();
    // Theme fonts still unset become the default font.
    void FillUnsetThemeFonts();
    void OnThemeRoot();
    void OnThemeChild();
    void OnThemeElementsChild();
    void OnColourSchemeChild();
    void OnFontSchemeChild();
    void OnThemeFontChild();
    // Reads a:latin, a:cs or a:ea into the current font record and stores
    // its font index in theme font `slot`. REQUIRES: slot < 8.
    void ReadThemeFont(uint32_t slot);
    void OnFormatSchemeChild();
    void ReadFillStyle();
    void ReadBackgroundFillStyle();
    void ReadLineStyle();
    // End handler of the fill style lists: does nothing (the stack restores
    // the child handler).
    void EndThemeStyleList();
    // Makes `colour` the theme's current colour and reads the colour element
    // among the current element's children; `end` ends the current element.
    void BeginColour(ColourValue& colour, ElementHandler end);
    // BeginColour with PopHandler as end handler.
    void ReadColour(ColourValue& colour);
    void OnColourChoiceChild();
    void OnColourTransformChild();
    void ReadHslColour();
    void ReadScRgbColour();
    void ReadSchemeColour();
    void ReadSystemColour();
    // Steps to the val attribute of the current colour element in the
    // element's own namespace; false when it has none.
    bool FindColourVal();
    // The theme's colours, fonts and style lists.
    ImportTheme theme_;

    // ---- DrawingML model readers (import/drawing): shape properties,
    // transforms, geometry, fills and lines. Each Begin reader takes its
    // attributes and installs the child handler that fills its record.
    void PushDrawingModel(void* model, DmlModelKind kind, ElementHandler child);
    void EndDrawingModel();
    void BeginShapeProperties(ooxml::CT_ShapeProperties& properties);
    void OnShapePropertiesChild();
    void BeginTransform(ooxml::CT_Transform2D& transform);
    void OnTransformChild();
    // a:off and a:ext: both coordinates or neither.
    void ReadPoint(ooxml::CT_Point2D& point);
    void ReadSize(ooxml::CT_PositiveSize2D& size);
    void BeginPresetGeometry(ooxml::CT_PresetGeometry2D& geometry);
    void OnPresetGeometryChild();
    void OnGuideListChild();
    void ReadGuide(ooxml::CT_GeomGuideList& list);
    void OnCustomGeometryChild();
    void ReadGeometryRect(ooxml::CT_GeomRect& rect);
    void OnAdjustHandleListChild();
    void BeginXYAdjustHandle(ooxml::CT_XYAdjustHandle& handle);
    void BeginPolarAdjustHandle(ooxml::CT_PolarAdjustHandle& handle);
    void OnAdjustPositionChild();
    void ReadAdjustPoint(ooxml::CT_AdjPoint2D& point);
    void OnConnectionSiteListChild();
    void OnPathListChild();
    void OnPathChild();
    // The a:pt children of a path command: one for moveTo and lnTo, at most
    // two for quadBezTo and three for cubicBezTo.
    void OnPathPointChild();
    void ReadArcTo(ooxml::CT_Path2DArcTo& arc);
    // The fill-choice dispatcher: true when the current element was a fill.
    bool OnFillPropertiesChild(ooxml::EG_FillProperties& fill);
    void BeginGradientFill(ooxml::CT_GradientFillProperties& gradient);
    void OnGradientFillChild();
    void OnGradientStopListChild();
    void ReadLinearShade(ooxml::EG_ShadeProperties& shade);
    void BeginPathShade(ooxml::EG_ShadeProperties& shade);
    void OnPathShadeChild();
    void ReadRelativeRect(ooxml::CT_RelativeRect& rect);
    void BeginPatternFill(ooxml::CT_PatternFillProperties& pattern);
    void OnPatternFillChild();
    void BeginLineProperties(ooxml::CT_LineProperties& line);
    void OnLinePropertiesChild();
    void ReadLineEnd(ooxml::CT_LineEndProperties& end);
    void OnDashStopListChild();
    DrawingReaderState drawingReader_;
    // ---- end of theme

    void ImportSettings();
    // ---- numbering (parts/numbering_part.cpp; the lists live in lists_)
    // Reads the numbering part into lists_; fails with 9 unless idle.
    void ImportNumbering();
    void OnNumberingRoot();
    void OnNumberingChild();
    void ReadAbstractNum();
    void OnAbstractNumChild();
    void EndAbstractNum();
    void ReadNum();
    void OnNumChild();
    void EndNum();
    void OnLvlOverrideChild();
    void EndLvlOverride();
    // A w:lvl of a definition or (`inOverride`) of the current override.
    void ReadLevel(bool inOverride);
    void OnLevelChild();
    void EndLevelPPr();
    void EndLevelRPr();
    void EndLevel();
    // The bullet fields of `label` for bullet character `c` in the font
    // `attrs` give it (the Symbol font when it names none).
    void SymbolBulletToHost(HostListLabel& label, char16_t c, CharAttrSet& attrs);
    // The records being read; each is null outside its element.
    struct NumberingCursor {
        AbstractNumRecord* abstract = nullptr;
        NumRecord* num = nullptr;
        LevelOverrideRecord* override = nullptr;
        NumLevelRecord* level = nullptr;
    };
    NumberingCursor numberingCursor_;
    ImportLists lists_;
    // ---- end of numbering
    void ReadStylesPart();
    // ---- styles (parts/styles_part.cpp; the styles live in styles_)
    // Makes a paragraph or table style's attribute sets current (true);
    // records the style's built-in row for every valid index.
    bool SelectStyleByIndex(uint32_t style);
    void SendStylesToHost();
    // The document string table handed to the host, cut to what it holds.
    void SendDocumentStringsToHost();
    // Drops every style (the styles become unavailable), the host styles and
    // the defaults.
    void ClearStyles();
    // The host style record of style `style` (1-based) appended to the
    // styles' host block. REQUIRES: the style exists.
    void AppendHostStyleRecord(uint32_t style);
    // Points the paragraph format state at the current paragraph's TOC style
    // and its host record (none for other styles), so that the style's tabs
    // are written into the record once.
    void PointTocStyleAtHostRecord();
    // An attribute val in a WordprocessingML namespace was found (cursor_
    // holds it).
    bool FindWordVal();
    void OnStylesRoot();
    void OnStylesChild();
    void EndStyles();
    void OnDocDefaultsChild();
    void OnPPrDefaultChild();
    void OnRPrDefaultChild();
    void EndDefaultPPr();
    void EndDefaultRPr();
    void ReadStyle();
    void OnStyleChild();
    void EndStyle();
    void OnTblStylePrChild();
    // At w:pPr, w:rPr, w:tblPr, w:trPr or w:tcPr of a style (or of its
    // conditional part): starts reading its token list; else nothing.
    void BeginStylePropertyTokens();
    void EndStyleTblStylePr();
    // Installs the token reader of list `kind` (StyleTokenKind) with an
    // empty list.
    void BeginStyleTokens(ElementHandler reader, uint32_t kind);
    void EndStyleTokens();
    // The styles of the document.
    ImportStyles styles_;
    // ---- end of styles
    void ReadComments();
    // ---- comments (parts/comments.cpp)
    // Handlers of the comments part and of the three parts that complete
    // it: the root handlers accept only their part's root element; an entry
    // handler reads one entry into the main story's comment records.
    void OnCommentsRoot();
    void OnComment();
    void EndComment();
    void OnCommentsExRoot();
    void OnCommentEx();
    void OnCommentsIdsRoot();
    void OnCommentId();
    void OnCommentsExtensibleRoot();
    void OnCommentExtensible();
    // The records being read (in the main story's store) and the comment
    // text.
    ImportComments comments_;
    // ---- end of comments
    // ---- sections (parts/sections*.cpp)
    // Structure-pass child handler of w:body: w:sectPr of the main story
    // begins a section, everything else goes to the block scanner.
    void OnBodyChildSections();
    // End of w:body (and of header, footer and text-box roots) in the
    // structure pass: the main story gets its default section when it has
    // none, and the document's page geometry from the first section.
    void EndBodySections();
    // Child handler of w:pPr in the structure pass: w:sectPr of a main-story
    // paragraph outside tables begins a section.
    void OnPPrSectPr();
    // Begins a section record at the current w:sectPr (marking a section as
    // open); `element` is the element number that carries it.
    void BeginSectPr(uint32_t element);
    void ReadSectPrChild();
    void ReadSectPrColumns();
    void ReadColumn();
    void ReadHeaderFooterReference(bool header);
    void ReadPgBorders();
    void EndPgBorders();
    void EndSectPr();
    // The records of the structure pass and the section being filled.
    ImportSections sections_;
    // ---- end of sections
    // Structure-pass handler of header, footer and text-box stories.
    void ScanBodyChild();

    // ---- settings and document properties (parts/settings_props*.cpp)
    // The readers fill settings_; ImportSettings (above) is the settings
    // step, ImportDocProperties the step of the core, extended and custom
    // property parts.
    void ImportDocProperties();
    // w:documentProtection into hostExchange_.protection, completed after
    // its attributes.
    void ReadDocumentProtection();
    void OnSettingsRoot();
    void OnSettingsChild();
    void OnCompatChild();
    void ReadColourSchemeMapping();
    void ReadMvProtect();
    void OnCorePropertiesRoot();
    void OnCorePropertyChild();
    void EndCorePropertyText();
    void OnExtendedPropertiesRoot();
    void OnExtendedPropertyChild();
    void EndExtendedPropertyText();
    void OnCustomPropertiesRoot();
    void OnCustomProperty();
    void OnCustomPropertyValue();
    void EndCustomPropertyValue();
    void EndCustomProperty();
    ImportSettingsProps settings_;
    // ---- end of settings and document properties

    // ---- host exchange and document output (story_host.cpp, import_run.cpp)
    // Reads the host's parameter record (none when it is null or unreadable:
    // filterParams_ then becomes null) into hostExchange_.params, and the
    // window and its resolution.
    void ReadHostParameters();
    // Chooses the document location from the record's strings and the
    // document's hyperlink base.
    void SetDocumentPaths();
    void WriteHostDocument();
    // Hands page geometry, title, document information, custom properties
    // and protection back through the record; nothing without a record.
    void ReturnDocumentInfo();
    ImportHostExchange hostExchange_;

    // ---- formatting readers

    // Borders, shading, widths, cell margins and frames (border_readers.cpp).
    // Child handler of the sides of w:pBdr, w:tblBorders, w:tcBorders, the
    // w:tblPrEx borders and w:pgBorders: reads the side into the scratch
    // border set (callers reset it to kBorderNone first).
    void ReadBorderElement();
    // Reads the current CT_Border element into `border` (reset first).
    void ReadBorderAttributes(Border& border);
    // Reads the current CT_Shd element into `shading` (reset first).
    void ReadShdAttributes(Shading& shading);
    // Reads the attributes of w:framePr into `frame`; absent ones stay.
    void ReadFramePr(FrameProps& frame);
    // The current CT_TblWidth or CT_Height element; {dxa, 0} by default and
    // for an unknown type; w only when it fits the type.
    WidthValue ReadWidthAttributes();
    // The current width element's w when its type is dxa, else 0.
    void ReadDxaWidth(uint32_t* out);
    // Child handler of the sides of w:tblCellMar and w:tcMar: a dxa side into
    // cellMargins_ (left, top, right, bottom), any other type 0.
    void ReadCellMarginElement();
    // The colour a shading shows (theme colours asked of theme_);
    // `defaultColour` for an unknown pattern or an automatic fill.
    uint32_t ResolveShadingColor(const Shading& shading, uint32_t defaultColour);
    // Recomputes textWidth_ and unequalColumns_ from textAreaGeometry_ and
    // the story kind.
    void UpdateTextAreaWidth();

    // Property token lists (token_writers.cpp). The list is tokens_; the
    // reader that installs a writer empties it first and takes it at the end.
    void AddPropertyToken(uint32_t code, uint32_t value);
    void ReadPPrTokens();
    void ReadRPrTokens();
    void ReadTblPrTokens();
    void ReadTrPrTokens();
    void ReadTcPrTokens();
    void BeginBorderTokens(uint32_t code);
    void ReadBorderSideTokens();
    void BeginCellMarginTokens(uint32_t code);
    void ReadCellMarginSideTokens();
    // Appends the width group body of the current element (the caller
    // appended its code) with its terminator.
    void WriteWidthTokens();
    // Appends the shading group of the current element; false, with nothing
    // appended, when it gave no attribute.
    bool WriteShadingTokens(uint32_t code);
    void BeginTabsTokens(uint32_t code);
    void ReadTabTokens();
    void ReadNumPrTokens();
    // End handler of a token group: appends the terminator.
    void EndTokenGroup();

    // Paragraph format for the host (para_format.cpp): paraAttrs_ into
    // paraFormat_; for a TOC style whose tabs are pending (paraFormatState_)
    // also the style's host tab part.
    void BuildParagraphFormat();

    // State of the formatting readers.
    BorderSet scratchBorders_{kBorderNone};
    std::array<uint32_t, 4> cellMargins_{};  // left, top, right, bottom, twips
    PropertyTokenList tokens_;
    // Run-property masks of the style being read (first, second), or'ed by
    // ReadRPrTokens; the styles reader clears and takes them.
    std::array<uint32_t, 2> tokenRunMasks_{};
    // Page and column geometry of the current section, kept by the section
    // readers, and the text-box width kept by the drawing readers.
    TextAreaGeometry textAreaGeometry_;
    bool unequalColumns_ = false;
    // The running paragraph format of the host.
    HostParaFormat paraFormat_;
    // Settings and state the paragraph format reads, kept by the settings,
    // style, list, field and drawing readers.
    struct ParaFormatState {
        uint32_t defaultTabInterval = 720;
        // The prepared default tab slots (56 bytes each; empty: the host's
        // empty slots).
        std::vector<uint8_t> defaultTabsLtr;
        std::vector<uint8_t> defaultTabsRtl;
        bool htmlAutoSpacing = true;     // no w:doNotUseHTMLParagraphAutoSpacing
        bool tabAtHangingIndent = true;  // no w:noTabHangInd
        bool roundTrip = false;
        bool definitionMode = false;
        bool listLabelEmitted = false;
        bool insideTocField = false;
        // The paragraph's style is a TOC level (0x80) or TOC title (0x100)
        // style: its flags word and its host style record (whose tab part
        // the first TOC paragraph rewrites); null when not a TOC style.
        uint32_t* tocStyleFlags = nullptr;
        uint8_t* tocStyleRecord = nullptr;
    } paraFormatState_;

    // ---- end of formatting readers

    // ---- paragraph, run and font readers

    // Content dispatch (content_dispatch.cpp): child-start handlers that
    // route the element just started; an element none of them claims is
    // skipped with its subtree.
    void DispatchStoryBlockContent();
    void DispatchBlockContent();
    void DispatchTableContent();
    void DispatchRowContent();
    void DispatchParagraphContent();
    void DispatchRunContent();
    void DispatchRevisionContent();
    void DispatchRangeMarker();
    void OnCustomXmlBlockChild();
    void OnCustomXmlTableChild();
    void OnCustomXmlRowChild();
    void OnCustomXmlRunChild();
    void OnSmartTagChild();
    // Collects the character data of the current element into the
    // collection string (child elements skipped); `end` ends the element.
    void BeginTextCollection(ElementHandler end);
    void AppendCollectedText(const char16_t* chars, int32_t count);
    // A new text store bound to this import object.
    std::unique_ptr<TextStore> CreateTextStore();

    // Structure pass over a story (content_dispatch.cpp): paragraphs, tables
    // and section-break runs, numbered by the element counter.
    void ScanBlockContent();
    void ScanParagraph();
    void ScanParagraphChild();
    void EndScanParagraph();
    void ScanParagraphContent();
    void ScanRunContent();
    void ScanRevisionContent();
    void ScanSimpleFieldChild();
    void ScanSmartTagChild();
    void ScanCustomXmlBlockChild();
    void ScanCustomXmlTableChild();
    void ScanCustomXmlRowChild();
    void ScanCustomXmlRunChild();
    void ScanSdtBlockChild();
    void ScanSdtTableChild();
    void ScanSdtRowChild();
    void ScanSdtRunChild();
    void ScanTable();
    void ScanTableChild();
    void EndScanTable();
    void ScanTableContent();
    void ScanRow();
    void ScanRowChild();
    void EndScanRow();
    void ScanRowContent();
    void ScanCellChild();
    void EndScanCell();
    void ScanSectionRunChild();
    // The children of the element being started that the structure pass
    // would only skip: the reader counts them without delivering them.
    void FilterChildren(const platform::SaxChildFilter& filter);
    // A paragraph's filter, from whether a section break is pending.
    void SetParagraphFilter();
    void EndScanParagraphProperties();
    void MarkSectionText(const char16_t* chars, int32_t count);

    // Paragraphs (paragraph_reader.cpp).
    void BeginParagraph();
    void OnParagraphChild();
    void ReadParagraphProperties();
    void EndParagraphProperties();
    // Closes the paragraph's properties once: list label, style in tables,
    // font choice, paragraph base and host paragraph format.
    void CloseParagraphProperties();
    void ReadNumPrChild();
    void EmitParagraphNumbering();
    void EndParagraphBorders();
    void ReadMarkRunProperty();
    void EndMarkRunProperties();
    void OnParagraphStyle();
    void ReadIndentation();
    void ReadSpacing();
    void ReadTabStop();
    void ApplyParagraphStyleInTable();
    void EndParagraph();
    // `markFontChosen`: the font choice for the mark would repeat the last
    // one (see ImportFonts::AsciiRepeatKeepsChoice), so it is left out.
    void FinishParagraph(bool storyEnd, bool markFontChosen);
    void CommitParagraph();
    void EndStoryText();
    // The paragraph's style, else the default paragraph style; 0 none.
    uint32_t CurrentParagraphStyle() const;
    bool StoreInTable() const;

    // Runs (run_reader.cpp).
    void ReadRunContent();
    void ReadRunProperties();
    void EndRunProperties();
    void ReadColour();
    void ReadRunFonts();
    void ReadRunStyle();
    void ReadLanguages();
    void InsertText(const char16_t* chars, int32_t count);
    // InsertText of the UTF-16 form of the UTF-8 text, widened where it goes.
    void InsertTextUtf8(const unsigned char* chars, size_t length);
    // The characters of InsertText from `units` (UTF-16 or UTF-8 text).
    template <typename Units>
    void InsertUnits(Units& units);
    bool CanInsertText();
    void AppendSpecialChar(char16_t c);
    void OnBreak();
    void OnSym();
    void OnBidiOverride();
    void OnDir();
    void BeginDirectionalRun(char16_t ltr, char16_t rtl, bool appendFlag);
    void EndDirectionalRun();
    // Records a run for the text added since the last flush: mode 0 normal,
    // 1 forced, 2 forced with the field mode value.
    void FlushCharFormat(uint32_t mode);
    // The host style id of a run of attributes `a`: its character style, or
    // the paragraph's when it has none or the default one (0 without styles).
    uint16_t RunStyleId(const CharAttrSet& a) const;
    // The host form of run attributes `a` under `choice`: the text colour
    // through the theme, the shading through its pattern (both automatic
    // when not given). Runs and character styles both take it.
    HostRunFormat HostRunFormatOf(const CharAttrSet& a, const FontChoice& choice);
    // The same written over `out`; returns it.
    const HostRunFormat& MakeRunFormat(const CharAttrSet& a, const FontChoice& choice,
                                       HostRunFormat& out);
    void ReadCommentRunContent();
    void AppendCommentText(const char16_t* chars, int32_t count);
    void OnCommentParagraphChild();
    void EndCommentParagraph();

    // Fonts (fonts.cpp).
    void InitCodePageMasks();
    uint32_t FontIndexByName(std::u16string_view name);
    uint32_t FindOrAddFontByName(std::u16string_view name);
    uint32_t FindOrAddFont();
    void ReadFontTable();
    void OnFontsElement();
    void OnFontElement();
    void OnFontChild();
    void OnFontEnd();
    // Chooses font, charset and code page for `ch` (flushing the pending run
    // when the choice changes); returns ch.
    char16_t SelectRunFont(char16_t ch);
    // The choice SelectRunFont makes when it cannot keep the current one.
    [[gnu::noinline]] char16_t ChooseRunFont(char16_t ch, bool formatsOnly);
    void InsertSymbol(char16_t ch, uint32_t font, uint32_t size, uint8_t checkBox);
    uint8_t LastRunCharsetOfParagraph() const;

    // State of the paragraph, run and font readers.
    ImportFonts fonts_;
    // Paragraph state bits.
    static constexpr uint32_t kParaPropsClosed = 0x1;
    static constexpr uint32_t kParaOwnNumPr = 0x2;
    static constexpr uint32_t kParaLabelDone = 0x4;
    static constexpr uint32_t kParaMarkProps = 0x8;
    static constexpr uint32_t kParaMarkInsertion = 0x10;
    static constexpr uint32_t kParaMarkDeletion = 0x20;
    static constexpr uint32_t kParaStyleInPlace = 0x40;
    static constexpr uint32_t kParaRunStarted = 0x80;
    static constexpr uint32_t kParaResumeBookmark = 0x100;
    static constexpr uint32_t kParaPicture = 0x200;
    // The font choice of the paragraph's start stands for the run attributes
    // as they are: no property, label or style has changed them since.
    static constexpr uint32_t kParaStartFontKept = 0x400;
    uint32_t paraState_ = 0;
    uint32_t paragraphElement_ = 0;      // element number of the current w:p
    uint32_t paragraphStart_ = 0;        // text length when it started
    uint32_t lastScannedParagraph_ = 0;  // the story's last w:p in the structure pass
    uint32_t mainParagraphsScanned_ = 0;  // w:p of the main story in its structure pass
    // Paragraph-position records of the main story: current and previous.
    struct ParagraphPosition {
        uint32_t start = 0;
        uint32_t end = 0;
        int32_t builtinStyle = -1;
        uint32_t entry = 0;
    };
    ParagraphPosition paraPosition_;
    ParagraphPosition previousParaPosition_;
    bool fontTableRead_ = false;
    bool fontsSeen_ = false;  // a w:fonts root was read
    RunFormatMemo runFormats_;  // the host form of the last run recorded
    // Structure pass: table nesting.
    using TableLevelRecord = TableStructure;
    std::vector<TableLevelRecord> tableLevels_;
    uint32_t tableDepth_ = 0;
    int64_t currentTableLevel_ = -1;  // index into tableLevels_, -1 none

    // ---- end of paragraph, run and font readers

    // ---- range markers, tracked changes, fields and content controls

    // State flags of these readers.
    static constexpr uint32_t kStateFramedPageNumber = 0x80;          // bit 7
    static constexpr uint32_t kStateContainerClosedEarly = 0x200000;  // bit 21
    static constexpr uint32_t kStateInTocField = 0x1000000;           // bit 24
    static constexpr uint32_t kStateTocEntriesNamed = 0x2000000;      // bit 25

    // Range markers (range_markers.cpp). Start handlers of the empty
    // elements; they install nothing.
    void OnBookmarkStart();
    void OnBookmarkEnd();
    void OnCommentRangeStart();
    void OnCommentRangeEnd();
    void ReadPermStart();
    void ReadPermEnd();
    // The 1-based id of w:id when the current element's last w:id is a signed
    // decimal; false otherwise.
    bool ReadMarkerId(int32_t* id);
    // Drops the hidden bookmarks of the current story that no field or link
    // of the document read so far refers to (before the story is committed).
    void DropUnreferencedHiddenBookmarks();

    // Tracked changes (revisions.cpp).
    void OnRevisionMark(uint32_t elementCode);
    void OnRevisionContent();
    void EndRevisionMark();
    void OnParagraphMarkRevision();
    void ReadRowRevision(uint32_t elementCode);
    // Fills `record` from the current element's w:author, w:date and w:id;
    // true when the last w:id was a signed decimal.
    bool ReadRevisionAttributes(RevisionMark& record);

    // Field stack and instructions (field_stack.cpp, field_instructions.cpp).
    void OnFieldChar();
    void OnFieldCharChild();
    void OnInstrText();
    void EndInstrText();
    void AppendInstrText(const char16_t* chars, int32_t count);
    void OnSimpleField();
    void OnSimpleFieldChild();
    // Pushes a field record in `state` (19 or 20); whether its instruction is
    // to be processed.
    bool PushField(int32_t state);
    void ProcessFieldInstruction();
    void CloseFieldByType();
    void InsertSymbolField(std::u16string_view arguments);
    void ResumeBookmarkRun();
    // Whether the field stack lets text into the story now (the field part
    // of CanInsertText): true with no field open; false while the innermost
    // field reads its instruction or is suppressed. Resumes a pending field
    // run first.
    bool FieldStackAllowsText();
    // Text met in the result of a field nested in a formula: appended to that
    // field's instruction (it becomes the formula's operand); true when taken.
    bool DivertFormulaOperandText(const char16_t* chars, int32_t count);
    // Whether the innermost field is such an operand in its result (its text
    // elements are read although no text goes into the story).
    bool FieldTakesFormulaOperand();

    // Form fields and hyperlinks (form_fields.cpp, hyperlinks.cpp).
    void OnFormFieldDataChild();
    void OnCheckBoxChild();
    void OnDropDownChild();
    void OnTextInputChild();
    void SetTextInputType(std::u16string_view value);
    void BeginTextFormField();
    void InsertFieldSymbol();
    void BeginDropDownField();
    void OnHyperlink();
    void OnHyperlinkChild();
    // A "HYPERLINK" instruction that is not kept; true when a hyperlink run
    // was started.
    bool EndHyperlinkField(std::u16string_view arguments);
    // Starts a hyperlink run of kind 1 (target) or 2 (anchor) carrying
    // `target` as its payload.
    void BeginHyperlinkRun(uint8_t runKind, const std::u16string& target);

    // Field runs (field_runs.cpp).
    void AppendChar(char16_t c, bool flush);
    void AppendObjectAnchor();
    void AppendFieldResultMark();
    const char16_t* TextData() const;
    uint32_t BeginFieldRun(uint8_t runKind, const uint8_t* fieldFlags);
    uint32_t BeginFieldRunWithData(uint8_t runKind, const uint8_t* fieldFlags);
    uint32_t BeginContainerFieldRun(uint8_t runKind, uint8_t fieldFlags);
    void EnterFieldResult();
    void FlushPendingFieldResult();
    void ResumeFieldRun();
    void EndFieldRun(uint32_t mode);
    uint32_t EndFieldAttribute(uint32_t id, uint8_t dropEmpty);
    bool EndFieldAttribute(TextStore& store, uint32_t id) override;
    void ClearFieldRunState();
    void AddRunAttribute(const FieldAttributeValue& value, uint32_t fieldType);
    void MarkListedFieldKinds();
    bool IsFieldTypeKept(uint32_t fieldType) const;
    void WriteFieldData(uint32_t fieldType, std::u16string_view arguments);
    void WriteFormFieldData(uint32_t fieldType);
    // Both return whether the page-count or page-number run was made.
    bool BeginHeaderFooterField(uint32_t formatCode);
    bool BeginStoryField(uint32_t formatCode, bool pageNumberMode, bool fromPgNum);
    // A header or footer, or a text box of one.
    bool InHeaderFooterStory() const;
    // A page number in a paragraph with a frame and no text yet: the frame's
    // xAlign becomes the page-number position and decides the alignment of
    // the paragraph formats built while state flag 0x80 is set.
    void MarkFramedPageNumber();
    // The table-of-contents mark of a TOC field; false when none was made
    // (a TOC of captions, a nested TOC, a story other than the main one).
    bool PushFieldMark(std::u16string_view arguments);
    void NameTocBookmark(std::u16string& name);
    bool InsertSimpleFieldResult(std::u16string_view arguments);
    void ReadLocaleSeparators();
    std::u16string NormaliseNumberSeparators(const std::u16string& text) override;

    // Form-field results and cell field runs (form_field_results.cpp).
    void CloseCheckBoxField(bool contentControl);
    void CloseDropDownField(bool contentControl);
    void CloseTextFormField(bool contentControl);
    void CloseDateFormField();
    bool ReplaceFillerResult(uint32_t from, uint32_t id);
    void EndCellFieldRun(uint32_t position);
    void RecordCellEndPosition(uint32_t position);
    void ShiftPositionsAfterDelete(uint32_t from, uint32_t to) override;
    void SetPendingCellField(uint32_t id);
    void ClosePendingCellFieldAt(uint32_t position);
    void ClosePendingCellField(bool paragraphMark, uint32_t start, uint32_t end);
    // Limits the form-field widths in `count` consecutive finished blocks at
    // [blocks, blocks + size) to maxWidth, their cells and their paragraphs
    // (form_field_widths.cpp). REQUIRES: the bytes are writable.
    void ScanBlockForAnchors(uint8_t* blocks, uint64_t size, uint32_t count,
                             uint32_t maxWidth) override;
    void FinishFormFieldClose();

    // Content controls and custom XML containers (content_controls.cpp).
    void OnSdtBlockChild();
    void OnSdtCellChild();
    void OnSdtRowChild();
    void OnSdtRunChild();
    void OnDrawing();
    // Structure pass: the record of a new w:sdt of `kind` (0 cell, 1 run,
    // 2 block, 3 row) made current at the next level.
    ContainerRecord& NewContainerRecord(uint32_t kind);
    void ReadSdtProperties();
    void OnSdtListChild();
    void OnSdtDateChild();
    void OnSdtCheckBoxChild();
    void OnSdtDocPartChild();
    void EndSdtProperties();
    // Content pass at w:sdt: matches the record and opens its field; the
    // children of the w:sdt go to `child`.
    void MatchContainers(ElementHandler child);
    void CloseContainer();
    bool CloseContainerField();
    void ClearContainers();
    bool TrimContainerText(bool contentControl, uint32_t keepId);
    void StartContainerFormField(const ContainerRecord& record);

    // What the paragraph and run readers take from these readers.
    // The field attribute of a run being recorded by a character-format
    // flush in `mode` (field mode in mode 2, the current field run's id,
    // kind, flags, marker flags, value and sub-kind).
    void ApplyFieldRun(TextRun& run, uint32_t mode);
    bool FieldRunActive() const { return fields_.run.Active(); }
    // The open fields of a story's text are forgotten at its end.
    void ForgetOpenFields();
    // A revision element in the run properties of a paragraph mark; false
    // (nothing read) for any other element.
    bool ReadMarkRevision();
    // The current w:ins, w:del, w:moveFrom or w:moveTo of paragraph content.
    void OnRevisionMarkHere();
    // The current w:sdt at level `kind` (0 cell, 1 run, 2 block, 3 row).
    void MatchContainersOfKind(uint32_t kind);
    // Structure pass at w:sdt of level `kind`: a new record made current, its
    // w:sdtPr read and its w:sdtContent walked at that level;
    // ExitContainer (the end handler) finishes its properties and makes the
    // parent record current.
    void EnterContainer(uint32_t kind);
    void ExitContainer();
    // At the end of a paragraph whose mark is inserted or deleted: the
    // pending mark records become the active run records of their kind;
    // ClearMarkRevisions empties the active records that came from them.
    void ActivateMarkRevisions();
    void ClearMarkRevisions();
    // A run [start, end) was recorded: each open run revision record is added
    // to the store over it.
    void RecordRunRevisions(uint32_t start, uint32_t end);


    // Readers still to come: each pending file holds what stands in for
    // one until it lands, and says what replaces it.
    // Tables (parts/table_readers.cpp, built by CTbl in table_builder.cpp):
    // a table's rows and cells; the table-style attributes restored in a
    // cell paragraph (false: none); a row's revision; the table position of
    // a range marker; the element number of the current cell's last
    // paragraph (0 outside tables); the table-nesting state cleared at a
    // story's paragraph defaults.
    void BeginTable();
    void BeginRow();
    void BeginCell();
    bool RestoreTableParagraphState();
    void SetRowRevision(const RevisionMark& record);
    void UpdateTablePosition(std::array<uint32_t, 8>& position);
    uint32_t CurrentTableValue() const;
    void ResetTableNesting();
    // The table being built in the current store (null when none, or while
    // a table that is read as plain content is open); the innermost table
    // built, flat ones inside it passed over.
    CTbl* CurrentTable() const;
    CTbl* OpenTable() const;
    void EndTable();
    void EndFlatTable();
    void OnTableChild();
    void OnGridCol();
    void OnTblPrChild();
    void EndTableBorders();
    void EndTableCellMargins();
    void EndRow();
    void OnRowChild();
    void OnTblPrExChild();
    void EndRowBorders();
    void EndRowCellMargins();
    void OnTrPrChild();
    void EndCell();
    void OnCellChild();
    void OnTcPrChild();
    void EndCellBorders();
    void EndCellMargins();
    void OnCellExtensionChild();
    void EndCellExtensionText();
    // Open tables read as plain block content (comment text, no structure
    // record, too deep); the cell-extension element being collected.
    uint32_t flatTables_ = 0;
    int32_t cellExtensionElement_ = -1;
    // The conditional parts' cell borders of each table style, by style
    // index, read when a table first applies the style.
    std::vector<std::unique_ptr<StylePartBorders>> tableStyleBorders_;
    // The host cell formats last made for each place of a cell in its row.
    TableFormatMemo tableFormatMemo_;
    friend class CTbl;
    // Numbering (parts/numbering_part.cpp): the host list label of the
    // current paragraph (or, in the styles' definition mode, style) from its
    // numbering id and level, with the level's paragraph properties applied;
    // the list counters reset at a story's paragraph defaults.
    void ParagraphNumberingToHost();
    void ResetListLevelState();
    // Drawings, pictures and objects (drawing/pending_drawings.cpp):
    // w:object, w:pict, the children and end of w:drawing, and the child
    // handler of an accepted mc:Choice requiring VML in the content pass.
    void BeginObject();
    void BeginPict();
    void OnDrawingChild();
    void EndDrawing();
    void OnPictOrObject();

    // VML in w:pict and w:object (drawing/vml_reader.cpp, vml_object.cpp):
    // shapes, groups, shape types and their templates, fills, strokes, image
    // data, text boxes and embedded objects. Shapes go onto the shape stack;
    // the end of w:pict or w:object places an inline picture or anchors a
    // text frame.
    void OnPictChild();
    void EndPict();
    void BeginVmlShape(uint32_t shapeType, bool topLevelShape);
    void BeginVmlGroup();
    void OnVmlGroupChild();
    // Starts the reader of a shape, shape type or group element that a
    // w:pict (topLevel) or a v:group holds; false for any other element.
    bool BeginVmlShapeElement(bool topLevel);
    void EndVmlGroup();
    void BeginVmlShapeType();
    void EndVmlShapeType();
    void BeginVmlImage();
    void OnVmlShapeChild();
    void ReadVmlShapeAttributes(bool applyType);
    bool ReadVmlCoreAttribute();
    bool ReadVmlShapeAttribute();
    bool ReadVmlFillAttribute();
    void ApplyVmlShapeType(std::u16string_view name);
    void CheckVmlShapeSize();
    void ReadVmlFill();
    void ReadVmlStroke();
    void ReadVmlImageData();
    void BeginVmlTextBox(bool standalone);
    void OnVmlTextBoxChild();
    void ParseVmlStyle(std::u16string_view style);
    void ReadVmlCoordinates(bool origin);
    void ReadVmlInset();
    void OnObjectChild();
    void ReadObjectEmbed();
    void ReadOleObject();
    // The relationship `id` of an embedded object: its type and, for an
    // internal oleObject relationship to a part of the oleObject content
    // type, the part's name.
    void ReadOleRelationship(COleObject& ole, std::u16string_view id);
    // Attaches `ole` to the object of the shape it names, or keeps it
    // pending until that shape's picture is read.
    void AttachOleObject(std::shared_ptr<COleObject> ole);
    // Signature lines (drawing/signature_line_reader.cpp): the attributes of
    // o:signatureline or of the drawing 2012 signatureLine (a child handler of
    // a:ext) make the current shape and object a signature line.
    void ReadSignatureLine();
    void OnSignatureLineElement();
    // The OLE storage of an embedded object (drawing/ole_object_data.cpp):
    // the embedding with a metafile presentation of the object's picture
    // cached in it. The size of the object's item (storage + 58), 0 when the
    // object is not an embedded OLE object.
    uint64_t MakeOleObjectData(CObject& object);

    // Host object records (drawing/object_records.cpp): the size and bytes
    // of a CObject's record under a head of kind 0 (inline, 20 bytes), 1
    // (anchored to the text, 60) or 2 (anchored to the page, 36), the lists
    // of inline records with their position records, the maker's HostObject
    // extension and the picture part of a relationship. Pictures are outside
    // input: a part that is missing, unreadable, too large or of another size
    // at writing than at measuring leaves the object a placeholder.
    // Drawing-object names share the document strings: the DrawingML and
    // VML readers and the object writer see one pool.
    CStringTable& ObjectNames() override { return DocumentStrings(); }
    uint64_t MeasureObjectRecord(CObject& object, uint32_t kind) override;
    uint8_t* WriteObjectRecord(uint8_t* out, CObject& object, uint32_t kind) override;
    uint64_t MeasureObjectRecords(const StoryObjectList& objects) override;
    uint8_t* WriteObjectRecords(uint8_t* out, const StoryObjectList& objects) override;
    uint8_t* FillObjectPositions(uint8_t* out, const StoryObjectList& objects) override;
    void TranslateObjectNames(const StoryObjectList& objects, CStringTable& block) override;
    // Child handler of a:ext for mv19:HostObject: type, version and the
    // customXml and picture relationships, applied to currentObject.
    void ReadHostObjectExtension();
    // Gives object the type and data version and, by relationship id, its
    // picture and its customXml payload. Unreadable parts leave it as it is;
    // an allocation failure fails the import.
    void ApplyHostObject(CObject& object, uint32_t type, uint32_t version,
                         std::u16string_view customXmlId, std::u16string_view pictureId);
    // Takes the target of image relationship id: mode 1 an internal part
    // (the picture part and its content type), mode 0 an external link (the
    // link name; never opened). False when the relationship gives neither.
    bool ReadPictureRelationship(CObject& object, std::u16string_view id, uint32_t mode);
    // Sizes the object's picture from its part (placeable header and EMF
    // sniffed for metafile types, the built-in placeholder recognised); an
    // object left without a picture gets MakeUnknownFormatPicture.
    void LoadObjectPicture(CObject& object);
    // A new document data record for a text box or frame, with copies of the
    // import's style blob and string table, stored in shape.
    std::shared_ptr<CDocData> MakeTextBoxDocData(CFIShape& shape);
    // Pieces of WriteObjectRecord: the ANSI length of a link name in the
    // host code page (0 when it has none or exceeds a u16), and the picture
    // part of a linked and of an embedded picture; each returns its end.
    uint32_t LinkAnsiLength(const CObject& object) const;
    uint8_t* WriteLinkedPicture(uint8_t* part, const CObject& object,
                                hostobj::PictureSubRecord& sub);
    uint8_t* WriteEmbeddedPicture(uint8_t* part, CObject& object,
                                  hostobj::PictureSubRecord& sub);
    // Writes an SVG picture's fallback behind its bytes at p: the extension
    // and bytes entries and the trailer that closes the picture part.
    uint8_t* WriteSvgFallback(uint8_t* part, uint8_t* p, const CObject& object);
    // The bytes of picture part `name`, read again into the picture scratch
    // buffer; null when the part is gone or unreadable. A part of another
    // length than measured throws 9, memory running out 3.
    const uint8_t* ReadPicturePart(const std::u16string& name, uint32_t length);
    // The embedded-object counter of the OLE items, and the bytes of the
    // picture being copied (reused from record to record).
    uint32_t oleItemNumber_ = 0;
    std::vector<uint8_t> pictureScratch_;
    // Linked text-box stories (drawing/linked_text_box.cpp): the story
    // relationships of the part they were read for, by id, and the story
    // parts already given to a box (each is read once).
    std::u16string linkedStoryRelsOf_;
    std::unordered_map<std::u16string, std::u16string> linkedStoryTargets_;
    std::unordered_set<std::u16string> linkedStoriesTaken_;

    // The shape stack of the drawing import (drawing/shape_stack.cpp).
    // Starts a shape under the current one with the flags word `flags`
    // (CFIShape bits); a group or canvas flag on a current inline DrawingML
    // shape turns that shape into the group instead.
    void BeginShape(uint32_t flags);
    // Makes `shape` current (null: none); its parent and object follow.
    void SetCurrentShape(CFIShape* shape);
    // Removes `shape` from its tree (or releases the top shape).
    void DiscardShape(CFIShape* shape);
    // Marks the current shape ignored, once, when its name carries the
    // ignore marker.
    void CheckShapeName();
    // The end of a VML shape: finished, checked against its header or footer
    // and handed to the story's floating shapes, or discarded; then pops.
    void EndVmlShape();
    void FinishVmlShape();
    // The fill and line of the current shape into its host fields; the
    // model is normalised in place (what the stored markup then holds).
    void ApplyShapeFill(ooxml::EG_FillProperties& fill);
    void ApplySolidFillColour(ooxml::EG_FillProperties& fill);
    void ApplyShapeLine(ooxml::CT_LineProperties& line);
    // Moves the pending OLE object of `key` (DrawingML id when `drawingML`,
    // else the VML name id) into `object`.
    void AttachPendingOleObject(CObject& object, uint32_t key, bool drawingML);
    void AttachOleObjectToShape(CObject& object, const CFIShape& shape);
    // Emits a committed shape into the story: an inline shape as an object
    // character (in a hyperlink run when its object links), a floating one
    // (and a text frame) by putting `entry` (the top shape by default) into
    // the floating-shape list.
    void EmitShape(CFIShape& shape, const std::shared_ptr<CFIShape>& entry);
    void EmitShape(CFIShape& shape);
    // Whether a floating shape fits its header or footer (page height of
    // the current section); a shape that does not is marked ignored.
    bool CheckAnchorFits(CFIShape& shape);
    // The drawing state of a shape, made on first use.
    ShapeDrawingState& DrawingStateOf(CFIShape& shape);

    // DrawingML anchors and inline placement (drawing/dml_anchor_reader.cpp).
    void BeginAnchor();
    void OnAnchorChild();
    void BeginInline();
    void OnInlineChild();
    // The placement read so far into the host fields of the current shape
    // and its object, when a:graphic starts.
    void ApplyAnchorPlacement();
    void ApplyInlinePlacement();
    ooxml::CT_Anchor* CurrentAnchorModel() const;
    // wp:extent: both sizes or (0, 0).
    void ReadExtent(ooxml::CT_PositiveSize2D& extent);
    void ReadEffectExtent(ooxml::CT_EffectExtent& extent);
    void OnPositionHChild();
    void OnPositionVChild();
    // The collected text of the element that ends, the collection stopped.
    std::u16string TakeCollectedText();
    void EndAlignH();
    void EndAlignV();
    void EndPosOffsetH();
    void EndPosOffsetV();
    void EndPctPosH();
    void EndPctPosV();
    void BeginSizeRelH();
    void BeginSizeRelV();
    void OnSizeRelHChild();
    void OnSizeRelVChild();
    void EndPctWidth();
    void EndPctHeight();
    void BeginWrapSquare(ooxml::CT_Anchor& anchor);
    void ReadWrapPath(ooxml::CT_Anchor& anchor, ooxml::CT_WrapPath& wrap, ElementCode code);
    void BeginWrapTopAndBottom(ooxml::CT_Anchor& anchor);
    void OnWrapChild();
    // docPr and every cNvPr, with the hyperlink of a:hlinkClick.
    void BeginNonVisualProps(ooxml::CT_NonVisualDrawingProps& props);
    void OnNonVisualPropsChild();
    void OnGraphicFramePropsChild();
    // With an object: noMove and noResize add the shape's and the object's
    // lock flags; without one the shape's flags follow both as given.
    void ApplyMoveResizeLocks(CFIShape& shape, CObject* object, uint8_t noMove, uint8_t noResize);
    // Id, name (stripped of the export's unique prefix, into the object-name
    // pool) and hyperlink of `props` into the shape and its object; false,
    // with the shape ignored, for a name with the ignore marker.
    bool ApplyNonVisualIdentity(CFIShape& shape, CObject& object,
                                const ooxml::CT_NonVisualDrawingProps& props);

    // Graphic data and extension lists (drawing/dml_graphic_reader.cpp).
    void OnGraphicChild();
    void OnGraphicDataPicture();
    void OnGraphicDataShape();
    void OnGraphicDataGroup();
    void OnGraphicDataCanvas();
    bool CurrentIsDrawingElement(ElementCode code,
                                 std::initializer_list<NamespaceId> namespaces) const;
    void BeginExtensionList();
    void OnExtensionListChild();
    void EndExtensionList();
    uint32_t extensionListDepth_ = 0;    // open a:extLst elements
    uint32_t extensionListElement_ = 0;  // element depth of the last one, 0 none

    // Pictures (drawing/dml_picture_reader.cpp).
    // The shape of a picture or shape element: the current one at the top
    // of a drawing (or a new one with `topFlags`), a new child inside a
    // container. False, with only `end` installed, when it is ignored.
    bool BeginContainedShape(bool top, uint32_t topFlags, ElementHandler end);
    void BeginPicture(bool top);
    void OnPictureChild();
    void OnPictureNonVisualChild();
    void OnPictureNonVisualPropsChild();
    void ReadPictureLocks();
    void BeginBlipFill(ooxml::CT_BlipFillProperties& fill);
    void OnBlipFillChild();
    void BeginBlip(ooxml::CT_Blip& blip);
    void ReadBlipRelationships(std::u16string& embed, std::u16string& link);
    void OnBlipChild();
    void ReadSvgBlip();
    // Makes the SVG part of relationship svgId the object's picture and the
    // embedded picture read so far its fallback; nothing when either is not
    // usable.
    void TakeSvgPicture(CObject& object, std::u16string_view svgId);
    void OnStretchChild();
    void ReadTile(ooxml::CT_TileInfoProperties& tile);
    bool CompletePicture();
    void EndPicture();
    ooxml::CT_Picture* CurrentPictureModel() const;

    // Word-processing shapes and text boxes (drawing/dml_wps_reader.cpp).
    void BeginWpsShape(bool top);
    void OnWpsShapeChild();
    void OnShapeNonVisualPropsChild();
    void OnConnectorPropsChild();
    void BeginBodyProperties(ooxml::CT_TextBodyProperties& body);
    void OnBodyPropertiesChild();
    void OnTextBoxChild();
    // A wps:txbx whose story lives in a linked part (r:txbx): that part's
    // story becomes the current shape's captured w:txbxContent
    // (drawing/linked_text_box.cpp).
    void ReadLinkedTextBox();
    void OnShapeStyleChild();
    void EndFillReference();
    void EndLineReference();
    void EndShapeStyle();
    void ApplyStyleLine();
    bool CommitShape();
    void EndDrawingShape();
    ooxml::CT_WordprocessingShape* CurrentShapeModel() const;
    // The stored markup of a DrawingML shape, group or canvas as the
    // object's data; false, with the data empty, when none is made.
    bool WriteShapeModelXml(CFIShape& shape, CObject& object);
    // The style being read (null outside wps:style).
    std::shared_ptr<ooxml::CT_ShapeStyle> shapeStyle_;

    // Groups and canvases (drawing/dml_group_reader.cpp).
    void BeginGroup(bool top);
    void OnGroupChild();
    void OnGroupNonVisualChild();
    void ReadGroupLocks(ooxml::CT_WordprocessingGroup& group);
    void BeginGroupShapeProperties(ooxml::CT_GroupShapeProperties& properties);
    void OnGroupShapePropertiesChild();
    void BeginGroupTransform(ooxml::CT_GroupTransform2D& transform);
    void OnGroupTransformChild();
    bool CompleteGroup();
    void EndGroup();
    ooxml::CT_WordprocessingGroup* CurrentGroupModel() const;
    // A child of a flattened container emitted on its own when its kind
    // stands alone (a wps shape is stored as a drawing first).
    void EmitContainedChild(CFIShape& child, const std::shared_ptr<CFIShape>& entry);
    void BeginCanvas();
    void OnCanvasChild();
    void OnCanvasBackgroundChild();
    void OnWholeChild();
    void EndCanvas();
    ooxml::CT_WordprocessingCanvas* CurrentCanvasModel() const;

    // State of these readers.
    ImportFields fields_;
    ImportRevisions revisions_;
    ImportContentControls containers_;

    // ---- end of range markers, tracked changes, fields and content controls

    // ---- state (public: the readers of every subsystem share it)

    // Call arguments.
    GlobalMemory input_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    const void* memory_ = nullptr;
    uint64_t* resultSlot_ = nullptr;
    void* filterParams_ = nullptr;
    uintptr_t sixth_ = 0;
    uint32_t paramsMemorySize_ = 0;  // memory-block size given by the host record

    // Unwrapped package.
    HeapBlock unwrapped_;

    // Capture objects: the attributes object and the writer.
    int32_t msxmlVersion_ = -1;
    platform::SaxAttributeList captureAttributes_;
    platform::XmlRecorder writer_;
    std::u16string captureUri_, captureLocal_, captureQName_;
    int32_t captureElement_ = -1;
    uint32_t captureDepth_ = 0;
    // The captured text of the last w:txbxContent when no shape took it.
    std::u16string lastCapturedText_;

    // Code pages (GetACP).
    uint32_t styleCodePage_ = 0;
    uint32_t hostCodePage_ = 0;
    uint32_t fieldCodePage_ = 0;

    // Host window and story state.
    HWND hostWindow_ = nullptr;
    uint32_t dpiX_ = 96;
    uint32_t dpiY_ = 96;
    uint32_t textWidth_ = 0;
    uint32_t storyKind_ = kStoryMain;
    uint32_t headerFooterSlot_ = 0;

    // Current story.
    std::unique_ptr<TextStore> ownedStore_;
    TextStore* store_ = nullptr;
    // Main story output.
    std::vector<std::shared_ptr<TBlock>> mainBlocks_;
    // The memory the main story's blocks are written into behind the host
    // document's header, which then becomes the document's handle
    // (import_run.cpp).
    SharedArena mainBlockArena_;
    SharedArena* BlockArena() override;

    // Host version (1800 after setup) and result.
    uint32_t hostVersion_ = 0;
    GlobalMemory resultMemory_;

    // Document data of the host document.
    CDocData docData_;

    // Current part.
    std::u16string currentPartName_;
    std::u16string currentFolder_ = u"/";
    std::vector<RelationshipRecord> partRelationships_;
    // Index of the part's relationship ids (the first record of each id),
    // built on the first lookup after the list changed.
    mutable std::unordered_map<std::u16string, size_t> relationshipIndex_;
    mutable size_t relationshipIndexed_ = 0;

    // Drawings: the shape being read and the text-box shape being replayed
    // (the replay shape).
    CFIShape* currentShape_ = nullptr;
    CFIShape* textBoxShape_ = nullptr;
    // The shape stack of the drawing being read: the current shape's parent
    // and object, and the shape at the top of the drawing, which keeps its
    // tree alive until the drawing ends or a story list takes it.
    CFIShape* parentShape_ = nullptr;
    CObject* currentObject_ = nullptr;
    std::shared_ptr<CFIShape> topShape_;
    // Embedded objects read before the shape that shows them, and the size
    // (twips, 0 none) an enclosing w:object gives the next shape.
    std::vector<std::shared_ptr<COleObject>> pendingOleObjects_;
    std::array<uint32_t, 2> pendingObjectSize_{};
    // VML: the shape-type templates of the document, the shapes that
    // enclose the v:shapetype being read, the floating-shape count at the
    // start of the current w:pict or w:object, and the reader's state bits.
    static constexpr uint32_t kVmlInPict = 0x1;
    static constexpr uint32_t kVmlInShapeType = 0x2;
    static constexpr uint32_t kVmlInObject = 0x4;
    std::vector<std::shared_ptr<CFIShape>> vmlShapeTypes_;
    std::vector<CFIShape*> vmlEnclosingShapes_;
    size_t pictFloatingStart_ = 0;
    size_t pictObjectStart_ = 0;  // inline objects at the start of the w:object
    uint32_t vmlFlags_ = 0;

    // Page background.
    int32_t backgroundPattern_ = 30;
    uint32_t backgroundColour_ = 0x80000000u;
    uint32_t backgroundThemeColour_ = 14;
    int32_t backgroundThemeShade_ = -1;
    int32_t backgroundThemeTint_ = -1;
    uint32_t documentBackground_ = 0x80000000u;

    // State flags.
    uint32_t stateFlags_ = 0;

    // Package.
    ZipPackage package_;

    // Parser state.
    uint32_t phase_ = kPhaseNone;
    uint32_t elementFlags_ = 0;
    uint32_t storedError_ = 0;
    bool handlerStopped_ = false;         // a start found no child handler
    bool containerSinceCapture_ = false;  // a container began inside a w:sdt capture
    std::vector<ElementEntry> elements_;
    ElementEntry* top_ = nullptr;
    uint32_t depth_ = 0;
    uint32_t skipDepth_ = 0;
    uint64_t elementContext_ = 0;
    uint32_t elementStarts_ = 0;
    uint32_t elementEnds_ = 0;
    // The element events of the last parse up to the failure it stopped
    // with (kNoParseFailure when it did not fail).
    static constexpr uint64_t kNoParseFailure = UINT64_MAX;
    uint64_t parseFailedAt_ = kNoParseFailure;
    // Markup compatibility.
    uint32_t mcLevel_ = 0;
    uint8_t mcTaken_ = 0;
    std::vector<bool> mcSaved_;

    // Attribute cursor.
    AttributeCursor cursor_;

    // Content types and main parts.
    std::vector<ContentTypeEntry> defaults_;
    std::vector<ContentTypeEntry> overrides_;
    std::array<MainPartRecord, kMainPartCount> mainParts_;

    // Relationships.
    std::u16string relsExtension_ = u".rels";
    std::vector<RelationshipRecord> packageRelationships_;

    // Handler stack.
    std::vector<HandlerFrame> frames_;
    ElementHandler childHandler_ = nullptr;
    CharactersHandler charactersHandler_ = nullptr;
    std::u16string widenedText_;  // UTF-8 text widened for a characters handler
    std::u16string* textTarget_ = nullptr;  // text-collection target
    std::u16string collectedText_;

    // Attribute sets of the current paragraph and run, and of the styles and
    // readers.
    ParaAttrSet paraAttrs_;
    CharAttrSet charAttrs_;
    ParaAttrSet styleParaAttrs_;
    CharAttrSet styleCharAttrs_;
    CharAttrSet paraCharAttrs_;
    CharAttrSet runCharAttrs_;
    uint32_t attrFinal_ = 0;

    // The reader, reused from part to part.
    platform::SaxReader reader_;
    // Expanded XML of the part being read, and of the main document, which
    // both of its passes read.
    ZipExpandBuffer partXml_;
    ZipExpandBuffer mainXml_;
    // The structure pass's filter of a paragraph's children (see
    // FilterChildren).
    platform::SaxChildFilter paragraphFilter_;
};

// The unique owner of a new import object built from the six arguments.
std::unique_ptr<CImport> CreateImport(const ImportArguments& args);

}  // namespace mw
