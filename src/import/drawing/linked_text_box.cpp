// Text boxes whose story lives in a part of its own: the wps:txbx of the
// 2008 word-processing shapes names it by a relationship (r:txbx) instead of
// holding a w:txbxContent. The linked part's root (a txbx element) holds the
// story's paragraphs; it is recorded here as the shape's captured
// w:txbxContent, so that the text-box replay reads it like an inline one.
#include <algorithm>
#include <unordered_map>

#include "import/core/cimport.h"
#include "import/core/content_types.h"
#include "platform/sax_reader.h"
#include "platform/xml_recorder.h"

namespace mw {
namespace {

constexpr std::u16string_view kWordmlMain = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The prefix of the recorded root; its own declaration binds it, so that
// whatever the part binds its prefixes to, the root is w:txbxContent.
constexpr std::u16string_view kRootPrefix = u"mvtxbx";
constexpr std::u16string_view kRootQName = u"mvtxbx:txbxContent";
constexpr std::u16string_view kRootLocal = u"txbxContent";
constexpr std::u16string_view kLinkedStoryType =
    u"http://schemas.microsoft.com/office/2006/relationships/txbx";

std::u16string_view View(const char16_t* text, int length) {
    return text != nullptr && length > 0 ? std::u16string_view(text, size_t(length))
                                         : std::u16string_view();
}

// Records a linked story part with its root renamed to w:txbxContent; any
// other root refuses the part.
class LinkedStoryRecorder final : public platform::ISAXContentHandler {
  public:
    std::u16string Take() { return recorder_.TakeOutput(); }

    HRESULT startDocument() override { return recorder_.startDocument(); }
    HRESULT endDocument() override { return recorder_.endDocument(); }
    HRESULT startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                         int localNameLength, const char16_t* qName, int qNameLength,
                         platform::ISAXAttributes* attributes) override {
        if (depth_++ != 0)
            return recorder_.startElement(uri, uriLength, localName, localNameLength, qName,
                                          qNameLength, attributes);
        if (View(localName, localNameLength) != u"txbx") return E_FAIL;
        root_.Clear();
        int count = 0;
        if (attributes != nullptr && Succeeded(attributes->getLength(&count))) {
            for (int i = 0; i < count; ++i) {
                const char16_t *aUri = nullptr, *aLocal = nullptr, *aQName = nullptr, *value = nullptr;
                int aUriLength = 0, aLocalLength = 0, aQNameLength = 0, valueLength = 0;
                if (Failed(attributes->getName(i, &aUri, &aUriLength, &aLocal, &aLocalLength,
                                               &aQName, &aQNameLength)) ||
                    Failed(attributes->getValue(i, &value, &valueLength)))
                    return E_FAIL;
                root_.Add(View(aUri, aUriLength), View(aLocal, aLocalLength),
                          View(aQName, aQNameLength), View(value, valueLength));
            }
        }
        std::u16string declaration = u"xmlns:";
        declaration.append(kRootPrefix);
        root_.Add(u"", u"", declaration, kWordmlMain);
        return recorder_.startElement(kWordmlMain.data(), int(kWordmlMain.size()),
                                      kRootLocal.data(), int(kRootLocal.size()), kRootQName.data(),
                                      int(kRootQName.size()), &root_);
    }
    HRESULT endElement(const char16_t* uri, int uriLength, const char16_t* localName,
                       int localNameLength, const char16_t* qName, int qNameLength) override {
        if (depth_ == 0) return E_FAIL;
        if (--depth_ != 0)
            return recorder_.endElement(uri, uriLength, localName, localNameLength, qName,
                                        qNameLength);
        return recorder_.endElement(kWordmlMain.data(), int(kWordmlMain.size()),
                                    kRootLocal.data(), int(kRootLocal.size()), kRootQName.data(),
                                    int(kRootQName.size()));
    }
    HRESULT characters(const char16_t* chars, int length) override {
        return depth_ != 0 ? recorder_.characters(chars, length) : S_OK;
    }

  private:
    platform::XmlRecorder recorder_;
    platform::SaxAttributeList root_;
    size_t depth_ = 0;
};


// Collects the linked-story relationships of a relationships part (id to
// target). The import's own relationship records keep only the types it
// knows, and the type of a linked story is not among them.
class StoryRelationshipCollector final : public platform::ISAXContentHandler {
  public:
    explicit StoryRelationshipCollector(std::unordered_map<std::u16string, std::u16string>& out)
        : out_(out) {}

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                         int localNameLength, const char16_t*, int,
                         platform::ISAXAttributes* attributes) override {
        if (attributes == nullptr || View(uri, uriLength) != kRelationshipsNs ||
            View(localName, localNameLength) != u"Relationship")
            return S_OK;
        std::u16string_view id, target, type, mode;
        int count = 0;
        if (Failed(attributes->getLength(&count))) return S_OK;
        for (int i = 0; i < count; ++i) {
            const char16_t *aUri = nullptr, *local = nullptr, *value = nullptr;
            int aUriLength = 0, localLength = 0, valueLength = 0;
            if (Failed(attributes->getName(i, &aUri, &aUriLength, &local, &localLength, nullptr,
                                           nullptr)) ||
                aUriLength != 0 || Failed(attributes->getValue(i, &value, &valueLength)))
                continue;
            const std::u16string_view name = View(local, localLength);
            std::u16string_view* slot = name == u"Id"           ? &id
                                        : name == u"Target"     ? &target
                                        : name == u"Type"       ? &type
                                        : name == u"TargetMode" ? &mode
                                                                : nullptr;
            if (slot != nullptr) *slot = View(value, valueLength);
        }
        if (type == kLinkedStoryType && !id.empty() && (mode.empty() || mode == u"Internal"))
            out_.emplace(std::u16string(id), NormaliseRelationshipTarget(target));
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*, int) override {
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }

  private:
    static constexpr std::u16string_view kRelationshipsNs =
        u"http://schemas.openxmlformats.org/package/2006/relationships";
    std::unordered_map<std::u16string, std::u16string>& out_;
};

// The bytes of a part into `scratch`; false when it is missing or unreadable.
bool ReadPartBytes(const Part& part, std::vector<uint8_t>& scratch) {
    scratch.clear();
    if (part.UncompressedSize() == 0) return false;
    const ZipResult read = part.GetData(scratch);
    if (read == kZipOutOfMemory) ThrowError(kErrOutOfMemory);
    return read == kZipOk;
}

}  // namespace

void CImport::ReadLinkedTextBox() {
    std::u16string id;
    bool first = true;
    while (NextAttribute()) {
        // Neither name is in the attribute table: read them as the parser
        // gives them.
        const char16_t *local = nullptr, *value = nullptr;
        int localLength = 0, valueLength = 0;
        if (cursor_.code != -1 || cursor_.attributes == nullptr ||
            Failed(cursor_.attributes->getName(cursor_.index, nullptr, nullptr, &local,
                                               &localLength, nullptr, nullptr)) ||
            Failed(cursor_.attributes->getValue(cursor_.index, &value, &valueLength)))
            continue;
        const std::u16string_view name = View(local, localLength);
        if (name == u"txbx" &&
            (cursor_.ns == static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships) ||
             cursor_.ns == static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships))) {
            id.assign(View(value, valueLength));
        } else if (name == u"txbxSeq") {
            // Only the first box of a chain of linked boxes starts the
            // story; the later ones continue it.
            first = View(value, valueLength) == u"0";
        }
    }
    CFIShape* shape = currentShape_;
    if (id.empty() || !first || shape == nullptr || (shape->flags & CFIShape::kHasTextBox) != 0 ||
        phase_ != kPhaseContent || (stateFlags_ & kStateCapturing) != 0 ||
        (storyKind_ != kStoryMain && storyKind_ != kStoryHeaderFooter))
        return;
    // The story relationships of the part being read, collected once.
    Part part;
    if (linkedStoryRelsOf_ != currentPartName_) {
        linkedStoryRelsOf_ = currentPartName_;
        linkedStoryTargets_.clear();
        std::u16string relsName = currentFolder_;
        relsName.append(u"_rels/");
        relsName.append(std::u16string_view(currentPartName_)
                            .substr(std::min(currentFolder_.size(), currentPartName_.size())));
        relsName.append(relsExtension_);
        if (OpenPart(relsName, part) && ReadPartBytes(part, pictureScratch_)) {
            StoryRelationshipCollector collector(linkedStoryTargets_);
            platform::SaxReader reader;
            reader.SetContentHandler(&collector);
            if (Failed(reader.Parse(pictureScratch_.data(), pictureScratch_.size())))
                linkedStoryTargets_.clear();
        }
    }
    const auto link = linkedStoryTargets_.find(id);
    if (link == linkedStoryTargets_.end()) return;
    std::u16string name = link->second;
    ResolveRelationshipTarget(name);
    // One story part serves one box: a second box naming it gets no text,
    // and no part is read twice.
    if (name.empty() || !linkedStoriesTaken_.insert(name).second) return;
    if (!OpenPart(name, part) || !ReadPartBytes(part, pictureScratch_)) return;
    LinkedStoryRecorder recorder;
    platform::SaxReader reader;
    reader.SetContentHandler(&recorder);
    const HRESULT hr = reader.Parse(pictureScratch_.data(), pictureScratch_.size());
    pictureScratch_.clear();
    // A part that is not a well-formed txbx story leaves the box without text.
    if (Failed(hr)) return;
    shape->textBoxContent = recorder.Take();
    shape->flags |= CFIShape::kHasTextBox;
}

}  // namespace mw
