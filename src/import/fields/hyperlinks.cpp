// Hyperlinks: w:hyperlink elements and "HYPERLINK" field instructions become a
// kept host field or a host hyperlink run to a URI (kind 1) or a bookmark
// (kind 2). Targets are handed to the host as they are; the filter never
// opens or fetches them.
#include "common/uri.h"
#include "common/value_parse.h"
#include "host/bookmark_names.h"
#include "host/field_vocabulary.h"
#include "import/core/cimport.h"
#include "import/fields/field_stack.h"

namespace mw {

namespace {

// Turns hyperlink elements and the argument text of HYPERLINK instructions into links of the host.
// OnHyperlink pushes a field record, gathers the attributes and then either rebuilds an
// instruction for a kept field or settles on a URI or bookmark target. EndHyperlinkField goes the
// other way and parses an instruction into a target and an anchor. Both paths open host links
// through BeginHyperlinkRun and learn from fields_.run.id whether a run was really opened.
constexpr uint32_t kTypeHyperlink = 88;
constexpr int32_t kNsR = static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships);
constexpr int32_t kNsRStrict =
    static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships);

// Escapes text for a quoted instruction part, so C:\a is written as C:\\a. ReadLinkPart undoes
// this when an instruction is read.
std::u16string DoubleBackslashes(std::u16string_view s) {
    std::u16string r;
    r.reserve(s.size());
    for (char16_t c : s) {
        r.push_back(c);
        if (c == u'\\') r.push_back(c);
    }
    return r;
}

// An empty value adds nothing, not even the switch letter. The leading blank lets switches be
// appended one after another.
void AppendQuotedSwitch(std::u16string& out, char16_t letter, std::u16string_view value) {
    if (value.empty()) return;
    out += u" \\";
    out.push_back(letter);
    out += u" \"";
    out += DoubleBackslashes(value);
    out.push_back(u'"');
}

// Resolves a relative link target against the document's base location, a
// folder (a target is kept as it is without one); false when it is not
// recognised. Absolute targets are not rebased: a link to another place
// keeps that place.
bool ResolveTarget(std::u16string& target, const std::u16string& baseText) {
    // An empty target fails before the base is looked at, so it is refused even when the document
    // has no base location.
    if (target.empty()) return false;
    if (baseText.empty()) return true;  // nothing to resolve against: kept as it is
    std::u16string base = baseText;
    UriParts baseParts{};
    const uint32_t folder = kUriBaseMode | kUriFolder;
    ParseUri(base, &baseParts, &folder);
    const UriParts noRebase{};
    return ResolveUri(target, base, baseParts, std::u16string(), noRebase, nullptr) != 0;
}

// Skips blanks, then reads an optionally quoted part of a HYPERLINK
// instruction ("\\" stands for one backslash).
std::u16string ReadLinkPart(std::u16string_view s, size_t& i) {
    while (i < s.size() && s[i] == u' ') ++i;
    // The index i ends up behind the part and its closing quote, ready for the next read. From
    // "C:\\a b" \l the result is C:\a b, with i on the blank before \l.
    std::u16string out;
    if (i >= s.size()) return out;
    const char16_t quote = s[i] == u'"' || s[i] == u'\'' ? s[i] : 0;
    if (quote != 0) ++i;
    while (i < s.size()) {
        const char16_t c = s[i];
        // A quoted part runs to the same quote character, so blanks and the other kind of quote
        // may stand inside it. An unquoted part ends at the first blank. Without a closing quote
        // the rest of the text is taken.
        if (quote != 0 ? c == quote : c == u' ') break;
        // Steps over the first of two backslashes so that the second is the one pushed. A single
        // backslash is kept and does not escape a quote after it.
        if (c == u'\\' && i + 1 < s.size() && s[i + 1] == u'\\') ++i;
        out.push_back(s[i]);
        ++i;
    }
    if (quote != 0 && i < s.size()) ++i;
    return out;
}

}  // namespace

void CImport::BeginHyperlinkRun(uint8_t runKind, const std::u16string& target) {
    const uint8_t flags = 0;
    if (BeginFieldRun(runKind, &flags) == 0) return;
    // The payload is a member because attributeValue.data points into it; changing the string
    // later can leave that pointer dangling.
    fields_.attributePayload = target;
    fields_.attributePayload.push_back(0);
    fields_.attributeValue.Clear();
    fields_.attributeValue.id = fields_.run.id;
    fields_.attributeValue.kind = runKind;
    // The length is in bytes and includes the terminating zero: a bookmark named abc gives 4 units
    // and so 8 bytes.
    fields_.attributeValue.length = static_cast<uint32_t>(fields_.attributePayload.size() * 2);
    fields_.attributeValue.data = fields_.attributePayload.data();
    AddRunAttribute(fields_.attributeValue, kTypeHyperlink);
}

void CImport::OnHyperlink() {
    // Within comment text no field record is pushed, so the plain PopHandler ends the element and
    // only its content is dispatched.
    if ((stateFlags_ & kStateCommentText) != 0) {
        PushHandlerPair(&CImport::OnHyperlinkChild, &CImport::PopHandler);
        return;
    }
    const bool pushed = PushField(FieldRecord::kInResult);
    FieldRecord* top = fields_.stack.Top();
    top->flags |= kFieldOfElement;
    // A link is built only when no host run is open and the record does not lie in a kept field.
    // Otherwise the attributes stay unread and just the content is handled.
    if (pushed && fields_.run.id == 0 && (top->flags & kFieldInKept) == 0) {
        top->type = kTypeHyperlink;
        std::u16string relationshipId, anchor, tooltip, frame, location;
        bool history = false;
        while (NextAttribute()) {
            if ((cursor_.ns == kNsR || cursor_.ns == kNsRStrict) &&
                cursor_.code == static_cast<int32_t>(AttributeCode::id)) {
                relationshipId = cursor_.value;
            } else if (AttributeIsW(AttributeCode::anchor)) {
                anchor = cursor_.value;
            } else if (AttributeIsW(AttributeCode::tooltip)) {
                tooltip = cursor_.value;
            } else if (AttributeIsW(AttributeCode::tgtFrame)) {
                frame = cursor_.value;
            } else if (AttributeIsW(AttributeCode::docLocation)) {
                location = cursor_.value;
            } else if (AttributeIsW(AttributeCode::history)) {
                ParseOnOff(cursor_.value, &history);
            }
        }
        // The bookmark of the anchor is kept even when it is a hidden one.
        fields_.bookmarkReferences.Add(anchor);
        // A link without a relationship id may still lead to its anchor. Once an id is given, it
        // has to lead to an external hyperlink relationship with a target; if it does not, no link
        // is made, even when there is an anchor.
        bool linkable = true;
        std::u16string target;
        if (!relationshipId.empty()) {
            size_t at = 0;
            linkable = false;
            if (FindRelationship(relationshipId, &at) && at < partRelationships_.size()) {
                const RelationshipRecord& r = partRelationships_[at];
                const bool hyperlinkType =
                    r.type == static_cast<int32_t>(RelationshipTypeId::kHyperlink) ||
                    r.type == static_cast<int32_t>(RelationshipTypeId::kStrictHyperlink);
                if (hyperlinkType && r.targetMode == kTargetExternal && !r.target.empty()) {
                    target = r.target;
                    linkable = true;
                }
            }
        }
        if (linkable) {
            if ((top->flags & (kFieldKeepCandidate | kFieldHostField)) != 0 &&
                IsFieldTypeKept(kTypeHyperlink)) {
                // Target C:\a with anchor x and no history becomes "C:\\a" \l "x" \h. Without a
                // target the text begins with the first switch.
                std::u16string instruction;
                if (!target.empty()) instruction = u"\"" + DoubleBackslashes(target) + u"\"";
                AppendQuotedSwitch(instruction, u'l', anchor);
                AppendQuotedSwitch(instruction, u'o', tooltip);
                AppendQuotedSwitch(instruction, u't', frame);
                AppendQuotedSwitch(instruction, u's', location);
                if (!history) instruction += u" \\h";
                const uint8_t flags = 0;
                // The record is marked as a host field only after the run has begun, and the
                // instruction is written into that run.
                if (BeginFieldRun(7, &flags) != 0) {
                    top->flags |= kFieldHostField | kFieldRunStarted;
                    fields_.currentType = kTypeHyperlink;
                    WriteFieldData(kTypeHyperlink, instruction);
                }
            } else {
                top->flags &= ~(kFieldHostField | kFieldKeepCandidate);
                fields_.attributeValue.Clear();
                uint8_t kind = 0;
                if (!target.empty()) {
                    // The anchor is added only to a target without a fragment: a.htm with anchor x
                    // becomes a.htm#x, while a.htm#y stays as it is.
                    if (!anchor.empty() && target.find(u'#') == std::u16string::npos) {
                        target += u"#" + anchor;
                    }
                    if (ResolveTarget(target, hostExchange_.hyperlinkBase)) kind = 1;
                } else if (!anchor.empty()) {
                    // When the contents entries are named, the anchor goes through NameTocBookmark
                    // before it is copied to target. Otherwise a hidden bookmark is linked only if
                    // it is one that may be referred to; for the others kind stays 0 and no run is
                    // begun.
                    if ((stateFlags_ & kStateTocEntriesNamed) != 0) {
                        NameTocBookmark(anchor);
                        kind = 2;
                    } else if (ClassifyHiddenBookmark(anchor) == kNotHidden ||
                               IsReferableHiddenBookmark(anchor)) {
                        kind = 2;
                    }
                    target = anchor;
                }
                if (kind != 0) {
                    BeginHyperlinkRun(kind, target);
                    if (fields_.run.id != 0) top->flags |= kFieldRunStarted;
                }
            }
        }
    }
    // Both branches end in CloseFieldByType, which answers the PushField above. A suppressed
    // record gets no child handler.
    if ((fields_.stack.Top()->flags & kFieldSuppressed) != 0) {
        PushEndHandler(&CImport::CloseFieldByType);
    } else {
        PushHandlerPair(&CImport::OnHyperlinkChild, &CImport::CloseFieldByType);
    }
}

void CImport::OnHyperlinkChild() {
    DispatchParagraphContent();
}

// Returns true only when a host run was opened. It needs a record in its result state, no run open
// yet and the hyperlink option set.
bool CImport::EndHyperlinkField(std::u16string_view arguments) {
    const FieldRecord* top = fields_.stack.Top();
    if (fields_.run.id != 0 || (fields_.options & kOptionHyperlinkFields) == 0 || top == nullptr ||
        top->state != FieldRecord::kInResult) {
        return false;
    }
    size_t i = 0;
    while (i < arguments.size() && arguments[i] == u' ') ++i;
    std::u16string target, anchor;
    // A backslash here starts a switch, so the instruction has no target of its own. The arguments
    // "a.htm" \l "x" give a.htm#x as kind 1, and \l "x" alone gives bookmark x as kind 2.
    if (i < arguments.size() && arguments[i] != u'\\') target = ReadLinkPart(arguments, i);
    while (i < arguments.size() && arguments[i] == u' ') ++i;
    // The anchor is taken from a \l directly behind the target. Testing i + 1 keeps a lone
    // backslash at the end from being read past.
    if (i + 1 < arguments.size() && arguments[i] == u'\\' &&
        (arguments[i + 1] == u'l' || arguments[i + 1] == u'L')) {
        i += 2;
        anchor = ReadLinkPart(arguments, i);
    }
    fields_.attributeValue.Clear();
    uint8_t kind = 0;
    if (!target.empty()) {
        if (!anchor.empty()) target += u"#" + anchor;
        if (!ResolveTarget(target, hostExchange_.hyperlinkBase)) return false;
        kind = 1;
    } else if (!anchor.empty()) {
        NameTocBookmark(anchor);
        target = anchor;
        kind = 2;
    } else {
        return false;
    }
    BeginHyperlinkRun(kind, target);
    return fields_.run.id != 0;
}

}  // namespace mw
