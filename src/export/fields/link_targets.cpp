#include "export/fields/link_targets.h"

#include <algorithm>

#include "common/uri.h"

namespace mw {

namespace {

enum class RootKind { kNone, kDrive, kServer, kAuthority };

// A parsed target or location reduced to what the relative form compares:
// the kind of root, the root itself (drive letter, server or scheme and
// authority), the path with '/' separators from the root on, and whether it
// was written as a URI.
struct LinkPath {
    RootKind root = RootKind::kNone;
    std::u16string rootText;
    std::u16string path;
    bool uri = false;
};

char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

// The server name of a "//server/share/..." path.
std::u16string ServerOf(std::u16string_view path) {
    if (path.size() < 2) return {};
    const size_t end = path.find(u'/', 2);
    return std::u16string(path.substr(2, end == std::u16string_view::npos ? end : end - 2));
}

// The path a file URI names, percent-decoded ("C:/x" or "//server/x");
// empty when its path is missing.
std::u16string FileUriPath(const std::u16string& text, const UriParts& parts) {
    if (parts.pathStart == 0 || parts.pathStart > parts.mainEnd) return {};
    std::u16string path = text.substr(parts.pathStart, parts.mainEnd - parts.pathStart);
    PercentDecode(path);
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path;
}

LinkPath Describe(const std::u16string& text, const UriParts& parts) {
    LinkPath out;
    const std::u16string main = text.substr(0, parts.mainEnd);
    switch (parts.kind) {
        case kUriDrivePath:
            out.root = RootKind::kDrive;
            out.rootText.assign(1, main.empty() ? u'\0' : main[0]);
            out.path = main;
            break;
        case kUriUncPath:
            out.root = RootKind::kServer;
            out.path = main;
            out.rootText = ServerOf(out.path);
            break;
        case kUriWithScheme:
            out.uri = true;
            if ((parts.flags & kUriFlagFile) != 0 &&
                (parts.fileForm == kFileFormDrive || parts.fileForm == kFileFormUnc)) {
                out.path = FileUriPath(text, parts);
                if (out.path.empty()) break;
                if (parts.fileForm == kFileFormDrive) {
                    out.root = RootKind::kDrive;
                    out.rootText.assign(1, out.path[0]);
                } else {
                    out.root = RootKind::kServer;
                    out.rootText = ServerOf(out.path);
                }
            } else if ((parts.flags & kUriFlagOpaque) == 0 && parts.pathStart != 0) {
                out.root = RootKind::kAuthority;
                out.rootText = main.substr(0, parts.pathStart);
                out.path = main;
            }
            break;
        default:
            break;
    }
    return out;
}

// The target's path written from the document's folder: "../" for every
// folder of the document below the last one they share, then the rest of
// the target's path. Empty when the two share no folder.
std::u16string RelativePath(const LinkPath& document, const LinkPath& target) {
    const size_t folderEnd = document.path.rfind(u'/');
    if (folderEnd == std::u16string::npos) return {};
    const std::u16string_view folder(document.path.data(), folderEnd + 1);
    const std::u16string_view path(target.path);
    const bool exact = document.uri || target.uri;
    size_t shared = std::u16string_view::npos;  // index of the last common '/'
    for (size_t i = 0; i < folder.size() && i < path.size(); ++i) {
        const bool same =
            exact ? folder[i] == path[i] : AsciiUpper(folder[i]) == AsciiUpper(path[i]);
        if (!same) break;
        if (folder[i] == u'/') shared = i;
    }
    if (shared == std::u16string_view::npos) return {};
    std::u16string out;
    for (size_t i = shared + 1; i < folder.size(); ++i) {
        if (folder[i] == u'/') out.append(u"../");
    }
    out.append(path.substr(shared + 1));
    return out;
}

void Backslashes(std::u16string& s) {
    std::replace(s.begin(), s.end(), u'/', u'\\');
}

}  // namespace

uint32_t MakeRelativeLinkTarget(std::u16string& target, std::u16string_view location) {
    std::u16string text = target;
    UriParts parts{};
    ParseUri(text, &parts, nullptr);
    if (parts.kind == kUriUnrecognised || parts.mainEnd > text.size()) {
        target.clear();
        return 0;
    }
    const std::u16string tail = text.substr(parts.mainEnd);  // query and fragment
    const LinkPath linked = Describe(text, parts);

    LinkPath document;
    bool documentIsPath = location.empty();
    if (!location.empty()) {
        std::u16string where(location);
        UriParts whereParts{};
        ParseUri(where, &whereParts, nullptr);
        document = Describe(where, whereParts);
        documentIsPath = whereParts.kind == kUriDrivePath || whereParts.kind == kUriUncPath;
    }

    // Relative form: the same kind of root, the same root.
    if (linked.root != RootKind::kNone && document.root == linked.root &&
        (linked.root != RootKind::kAuthority || document.uri == linked.uri) &&
        EqualNoCase(document.rootText, linked.rootText)) {
        std::u16string relative = RelativePath(document, linked);
        if (!relative.empty()) {
            if (!document.uri) Backslashes(relative);
            target = relative + tail;
            return uint32_t(target.size());
        }
    }

    // Absolute form.
    if (linked.root == RootKind::kDrive || linked.root == RootKind::kServer) {
        std::u16string path = linked.path;
        Backslashes(path);
        target = path + tail;
    } else if (parts.kind == kUriRelative) {
        std::u16string path = text.substr(0, parts.mainEnd);
        if (documentIsPath) Backslashes(path);
        target = path + tail;
    } else {
        target = text;
    }
    if (target.empty()) return 0;
    return uint32_t(target.size());
}

}  // namespace mw
