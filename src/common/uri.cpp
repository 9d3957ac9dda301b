/*
 * Takes locations apart into numbered positions, normalises them to forward slashes, and combines
 * references with a base or rebase location. ParseUri is the core: it cuts off fragment and query,
 * recognises the form of what is left, repairs it and joins the pieces again, so the positions in
 * UriParts fit only the text it hands back. ResolveUri parses the reference itself but expects
 * both locations already parsed, then builds the result from pieces of these texts. Its last steps
 * turn file forms and paths into backslashed paths, with RemoveDotSegments and PercentDecode as
 * helpers that work on plain text and know nothing of UriParts.
 */
#include "common/uri.h"

#include <algorithm>
#include <string_view>

#include "common/value_parse.h"
#include "common/wide_string.h"

namespace mw {
namespace {

constexpr size_t kNpos = std::u16string::npos;

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsSchemeChar(char16_t c) {
    return IsLetter(c) || IsDigit(c) || c == u'+' || c == u'-' || c == u'.';
}
bool IsSlash(char16_t c) {
    return c == u'/' || c == u'\\';
}
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Sorted table of the schemes with an index.
constexpr std::u16string_view kSchemes[] = {u"file", u"http", u"https"};
// Must stay the position of "file" in kSchemes, since ParseUri compares SchemeIndex results with
// it.
constexpr uint32_t kFileScheme = 0;

uint32_t SchemeIndex(std::u16string_view scheme) {
    for (uint32_t i = 0; i < std::size(kSchemes); ++i) {
        if (EqualsNoCase(scheme, kSchemes[i])) return i;
    }
    return kNoSchemeIndex;
}

bool StartsWithNoCase(const std::u16string& s, size_t pos, std::u16string_view word) {
    // Also keeps substr from throwing when pos lies behind the end.
    if (pos + word.size() > s.size()) return false;
    return EqualsNoCase(std::u16string_view(s).substr(pos, word.size()), word);
}

uint32_t U32(size_t v) {
    return static_cast<uint32_t>(v);
}

// Normalises the slashes behind "file:" (see ParseUri).
void NormaliseFileSlashes(std::u16string& main, size_t runStart) {
    // Computed afresh after each erase, because removing text can join two runs of slashes.
    auto runEnd = [&]() {
        size_t e = runStart;
        while (e < main.size() && IsSlash(main[e])) ++e;
        return e;
    };
    size_t end = runEnd();
    constexpr std::u16string_view kLocalhost = u"localhost";
    if (StartsWithNoCase(main, end, kLocalhost)) {
        const size_t after = end + kLocalhost.size();
        // The name counts only as a whole: "localhost/", "localhost:" and "localhost|" are
        // removed, while "localhosts" stays as a server name.
        if (after == main.size() || IsSlash(main[after]) || main[after] == u':' ||
            main[after] == u'|') {
            size_t removeTo = after;
            if (removeTo < main.size() && (main[removeTo] == u':' || main[removeTo] == u'|'))
                ++removeTo;
            main.erase(end, removeTo - end);
            end = runEnd();
        }
    }
    if (end < main.size() && (main[end] == u':' || main[end] == u'|')) {
        main.erase(end, 1);
        end = runEnd();
    }
    // Nothing but slashes follows the scheme, so there is no form to choose and the run stays as
    // it is.
    if (end == main.size()) return;
    const bool drive = IsLetter(main[end]) && end + 1 < main.size() &&
                       (main[end + 1] == u':' || main[end + 1] == u'|');
    main.replace(runStart, end - runStart, drive ? u"///" : u"/////");
}

}  // namespace

void ParseUri(std::u16string& text, UriParts* parts, const uint32_t* optionsIn) {
    const uint32_t options = optionsIn != nullptr ? *optionsIn : 0;
    UriParts& p = *parts;
    p = UriParts{};
    p.schemeIndex = kNoSchemeIndex;
    p.length = p.mainEnd = U32(text.size());
    if ((options & kUriMarkOption) != 0) p.flags |= kUriFlagMarked;

    // The text is taken apart into main part, query and fragment, and put
    // together again at the end.
    std::u16string main = std::move(text);
    std::u16string query;
    std::u16string fragment;
    bool hasQuery = false;
    bool hasFragment = false;
    // Copies main instead of moving it, as its size is still needed for mainEnd afterwards.
    auto assemble = [&]() {
        text = main;
        if (hasQuery) text.append(u"?").append(query);
        if (hasFragment) text.append(u"#").append(fragment);
    };
    // Leaves early with the text put together again. The callers stop before the query is split
    // off, so a "?" is still inside main, and the character flags of the final loop stay unset.
    auto endUnrecognised = [&]() {
        p.kind = kUriUnrecognised;
        assemble();
        p.length = U32(text.size());
        p.mainEnd = U32(main.size());
    };

    // The fragment goes first, so that a "?" behind "#" belongs to the fragment and starts no
    // query.
    const size_t hash = main.find(u'#');
    if (hash != kNpos) {
        // A trailing "#" is dropped. The text "#" alone becomes empty and ends as unrecognised.
        if (hash + 1 == main.size()) {
            main.pop_back();
            if (main.empty()) return endUnrecognised();
        } else {
            fragment = main.substr(hash + 1);
            hasFragment = true;
            main.resize(hash);
        }
    }

    // Tested before the schemes, because "C:" would otherwise pass as a scheme of one letter.
    // Drive and UNC paths skip the query scan, so a "?" in them stays part of the path.
    if (main.size() >= 2 && IsLetter(main[0]) && main[1] == u':') {
        p.kind = kUriDrivePath;
        p.hasScheme = 1;
        p.schemeLength = 1;
        if (main.size() == 2)
            main.push_back(u'\\');
        else if (!IsSlash(main[2]))
            main.insert(2, 1, u'\\');
        // Holds for each input, since the step above makes sure of a slash at index 2: "C:"
        // becomes "C:\" and "C:a" becomes "C:\a".
        p.pathStart = 3;
        ReplaceChar(main, u'\\', u'/');
    } else if (main.size() >= 2 && main[0] == u'\\' && main[1] == u'\\') {
        // A server name has to follow the two backslashes; the end of the text, a third backslash
        // or "?" is none.
        if (main.size() < 3 || main[2] == u'\\' || main[2] == u'?') return endUnrecognised();
        p.kind = kUriUncPath;
        p.authorityMark = 1;
        const size_t slash = main.find(u'\\', 2);
        // For "\\srv\share" the slash is at 5, giving pathStart 6 and authorityLength 3. Without
        // it the rest of the text is the authority and pathStart stays 0.
        if (slash != kNpos) {
            p.pathStart = U32(slash + 1);
            p.authorityLength = U32(slash - 2);
        } else {
            p.authorityLength = U32(main.size() - 2);
        }
        ReplaceChar(main, u'\\', u'/');
    } else {
        // A scheme: a letter, then letters, digits, "+", "-" and "." up to ":".
        if (!main.empty() && IsLetter(main[0])) {
            size_t i = 1;
            while (i < main.size() && IsSchemeChar(main[i])) ++i;
            if (i < main.size() && main[i] == u':') {
                p.schemeIndex = SchemeIndex(std::u16string_view(main).substr(0, i));
                if (p.schemeIndex == kFileScheme) {
                    p.flags |= kUriFlagFile;
                } else if (i + 1 >= main.size() || main[i + 1] != u'/') {
                    // A text such as "mailto:x" has no folder to resolve against, so it cannot
                    // serve as a base. In other modes it is kept and only flagged as opaque.
                    if ((options & kUriBaseMode) != 0) {
                        p.schemeIndex = kNoSchemeIndex;
                        return endUnrecognised();
                    }
                    p.flags |= kUriFlagOpaque;
                }
                p.kind = kUriWithScheme;
                p.hasScheme = 1;
                p.schemeLength = U32(i);
            }
        }
        // Has to run before positions are taken below, because it changes the number of slashes.
        if ((p.flags & kUriFlagFile) != 0) NormaliseFileSlashes(main, p.schemeLength + 1);
        if (p.kind == kUriUnrecognised) {
            // A base must stand on its own, so a relative text is refused here.
            if ((options & kUriBaseMode) != 0) return endUnrecognised();
            p.kind = kUriRelative;
            ReplaceChar(main, u'\\', u'/');
        }

        // Authority, path and query.
        size_t scan = p.kind == kUriWithScheme ? p.schemeLength + 1 : 0;
        if (scan + 1 < main.size() && main[scan] == u'/' && main[scan + 1] == u'/') {
            p.authorityMark = U32(scan + 1);
            scan += 2;
        }
        bool slashSeen = false;
        for (size_t i = scan; i < main.size(); ++i) {
            if (main[i] == u'?') {
                query = main.substr(i + 1);
                // An empty query is dropped together with its "?", since main is cut in either
                // case.
                hasQuery = !query.empty();
                main.resize(i);
                break;
            }
            if (main[i] == u'/' && !slashSeen) {
                slashSeen = true;
                // Only the first slash can start the path, and only behind an authority or as the
                // first character scanned. In "a/b" neither holds, so pathStart stays 0 and the
                // whole main part counts as the path.
                if (i == scan || p.authorityMark != 0) p.pathStart = U32(i + 1);
            }
        }

        if (p.kind == kUriWithScheme) {
            if ((p.flags & kUriFlagFile) != 0 && p.pathStart != 0 &&
                main.size() >= p.pathStart + 2) {
                const size_t ps = p.pathStart;
                // With the five slashes written by NormaliseFileSlashes pathStart is 8, and two
                // more slashes stand there.
                if (main[ps] == u'/' && main[ps + 1] == u'/') {
                    p.fileForm = kFileFormUnc;
                } else if (IsLetter(main[ps]) && (main[ps + 1] == u':' || main[ps + 1] == u'|')) {
                    p.fileForm = kFileFormDrive;
                    main[ps + 1] = u':';
                    if (ps + 2 >= main.size() || !IsSlash(main[ps + 2]))
                        main.insert(ps + 2, 1, u'\\');
                }
            }
            // Query and fragment are already cut off, so their backslashes are not touched.
            ReplaceChar(main, u'\\', u'/');
        }
        if (p.authorityMark != 0) {
            p.authorityLength = p.pathStart != 0 ? p.pathStart - p.authorityMark - 2
                                                 : U32(main.size()) - p.authorityMark - 1;
        }
        if (p.kind == kUriWithScheme && (p.flags & kUriFlagFile) == 0 && p.authorityMark != 0) {
            const size_t authStart = p.authorityMark + 1;
            const size_t authEnd = authStart + p.authorityLength;
            // A view into main, valid because nothing in this block changes main.
            const std::u16string_view authority(main.data() + authStart, p.authorityLength);
            const size_t at = authority.find(u'@');
            size_t host = 0;
            if (at != std::u16string_view::npos) {
                host = at + 1;
                p.hostStart = U32(authStart + host);
            }
            const size_t colon = authority.rfind(u':');
            const size_t bracket = authority.rfind(u']');
            // The colon must lie behind the user information and behind any "]", so neither
            // "u:p@h" nor "[::1]" shows a port. In "u:p@h:80" host is 4 and colon is 5, which
            // makes portPartLength 3.
            if (colon != std::u16string_view::npos && colon >= host &&
                (bracket == std::u16string_view::npos || bracket < colon)) {
                p.portPartLength = U32(authEnd - (authStart + colon));
                uint32_t port = 0;
                // When the digits do not parse, port stays 0 while portPartLength still covers the
                // part.
                if (ParseUInt32(authority.substr(colon + 1), &port)) p.port = port;
            }
        }
    }

    // Path length (a relative path without leading "/" is the whole main part).
    if (p.pathStart != 0)
        p.pathLength = U32(main.size()) - p.pathStart;
    else if (p.kind == kUriRelative && p.authorityMark == 0)
        p.pathLength = U32(main.size());

    // Each of these options alone is enough to cut both, and their positions then stay 0.
    if ((options & (kUriBaseMode | kUriFolder | kUriMarkOption)) != 0) {
        hasQuery = false;
        hasFragment = false;
    }
    if ((options & kUriBaseMode) != 0) {
        if (p.pathLength != 0 && main.back() != u'/') {
            if ((options & kUriFolder) != 0) {
                main.push_back(u'/');
            } else {
                const size_t slash = main.rfind(u'/');
                if (slash != kNpos && slash + 1 >= p.pathStart) main.resize(slash + 1);
            }
            if (p.pathStart != 0) p.pathLength = U32(main.size()) - p.pathStart;
        }
        // A base without a path gets a position too; its pathLength of 0 makes ResolveUri take an
        // empty piece there.
        if (p.pathStart == 0) p.pathStart = p.authorityMark;
    }

    // Query and fragment positions can be set only now that main has its final length.
    assemble();
    p.length = U32(text.size());
    p.mainEnd = U32(main.size());
    if (hasQuery) {
        p.queryStart = p.mainEnd + 1;
        p.queryLength = U32(query.size());
    }
    if (hasFragment) {
        // For "a?bc#d" mainEnd is 1 and the query has 2 characters, so the fragment starts at 1 +
        // 1 + 3 = 5.
        p.fragmentStart = p.mainEnd + 1 + (hasQuery ? U32(query.size()) + 1 : 0);
        p.fragmentLength = U32(fragment.size());
    }
    // Looks at the whole text, query and fragment included. A space counts as a control character
    // here, and one text can carry both escape flags.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x21) p.flags |= kUriFlagControl;
        if (c >= 0x7F) p.flags |= kUriFlagNonAscii;
        if (c == u'%') {
            const bool escape =
                i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
            p.flags |= escape ? kUriFlagEscape : kUriFlagBadEscape;
        }
    }
}

void RemoveDotSegments(std::u16string& path) {
    // The search resumes at i itself, because the slash left there can begin the next match, as in
    // "/a/././b".
    for (size_t i = path.find(u"/./"); i != kNpos; i = path.find(u"/./", i)) path.erase(i, 2);
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, u"/.") == 0) path.pop_back();

    // The segment before position i (behind the previous "/"), when it can be
    // removed: there is a previous "/" and the segment is not "..".
    auto removableStart = [&](size_t i, size_t* start) {
        // Without this test i - 1 would wrap around.
        if (i == 0) return false;
        const size_t prev = path.rfind(u'/', i - 1);
        if (prev == kNpos) return false;
        if (i - prev - 1 == 2 && path.compare(prev + 1, 2, u"..") == 0) return false;
        *start = prev + 1;
        return true;
    };
    // Starts at 1, as a "/../" at the very front has no segment before it to remove.
    for (size_t i = path.find(u"/../", 1); i != kNpos;) {
        size_t start = 0;
        if (removableStart(i, &start)) {
            // In "/a/b/../c" i is 4 and start is 3; five characters go and "/a/c" is left.
            path.erase(start, i + 4 - start);
            // Starts over, since the removal may have brought an earlier segment next to another
            // "/../": "/a/b/../../c" first becomes "/a/../c". Each removal shortens the path, so
            // this ends.
            i = path.find(u"/../", 1);
        } else {
            i = path.find(u"/../", i + 1);
        }
    }
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, u"/..") == 0) {
        size_t start = 0;
        // Keeps the slash before the removed segment: "/a/b/.." becomes "/a/".
        if (removableStart(path.size() - 3, &start)) path.erase(start);
    }
}

void PercentDecode(std::u16string& s) {
    // Decoded text goes to a separate string and is not scanned again, so "%2541" gives "%41".
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (!(s[i] == u'%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
              HexValue(s[i + 2]) >= 0)) {
            out.push_back(s[i++]);
            continue;
        }
        // A run of escapes, as bytes.
        std::u16string bytes;  // one byte value per unit
        // Collects the whole run before decoding, because one character can take up to four
        // escapes.
        while (i + 2 < s.size() && s[i] == u'%' && HexValue(s[i + 1]) >= 0 &&
               HexValue(s[i + 2]) >= 0) {
            bytes.push_back(static_cast<char16_t>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 3;
        }
        for (size_t k = 0; k < bytes.size();) {
            const uint32_t b0 = bytes[k];
            size_t length = 0;
            uint32_t cp = 0;
            uint32_t minimum = 0;
            // Only bytes that can lead a longer UTF-8 sequence get a length. ASCII bytes keep 0
            // and leave through the invalid branch, which emits them unchanged: "%41" gives "A".
            if (b0 >= 0xC2 && b0 <= 0xDF) {
                length = 2, cp = b0 & 0x1F, minimum = 0x80;
            } else if (b0 >= 0xE0 && b0 <= 0xEF) {
                length = 3, cp = b0 & 0x0F, minimum = 0x800;
            } else if (b0 >= 0xF0 && b0 <= 0xF4) {
                length = 4, cp = b0 & 0x07, minimum = 0x10000;
            }
            // The sequence must fit into this run; characters written without an escape do not
            // complete it.
            bool valid = length != 0 && k + length <= bytes.size();
            for (size_t j = 1; valid && j < length; ++j) {
                const uint32_t b = bytes[k + j];
                if ((b & 0xC0) != 0x80)
                    valid = false;
                else
                    cp = (cp << 6) | (b & 0x3F);
            }
            // Refuses forms longer than needed (below minimum), surrogates and values above the
            // Unicode range.
            if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                valid = false;
            if (!valid) {
                // Only the lead byte is given up and the next one is tried afresh: "%E4%41" gives
                // U+00E4 and "A", while the valid "%C3%A4" gives U+00E4 alone.
                out.push_back(static_cast<char16_t>(b0));
                ++k;
                continue;
            }
            if (cp >= 0x10000) {
                // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and
                // 0xDE00.
                cp -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
            k += length;
        }
    }
    s.swap(out);
}

void DecodeUriIfEscaped(std::u16string& uri) {
    UriParts parts;
    ParseUri(uri, &parts, nullptr);
    // The parsed positions are dropped here, as decoding shortens the text they refer to.
    if ((parts.flags & kUriFlagEscape) != 0) PercentDecode(uri);
}

uint32_t ResolveUri(std::u16string& reference, const std::u16string& baseText, const UriParts& base,
                    const std::u16string& rebaseText, const UriParts& rebase,
                    const uint32_t* options) {
    UriParts ref;
    ParseUri(reference, &ref, options);
    if (ref.kind == kUriUnrecognised) {
        reference.clear();
        return 0;
    }
    auto piece = [](const std::u16string& text, uint32_t start, uint32_t length) {
        // substr would throw for a start behind the end; here such a piece is empty.
        if (start > text.size()) return std::u16string();
        return text.substr(start, length);
    };
    // These three describe the result, not the reference: they are replaced when base or rebase
    // supplies the form, and the closing steps decide by them.
    uint32_t kind = ref.kind;
    uint32_t fileForm = ref.fileForm;
    uint32_t flags = ref.flags;
    bool leftRelative = false;
    // An empty text is no location, however it was parsed (without the base
    // mode it parses as an empty relative reference).
    const bool haveBase = base.kind != kUriUnrecognised && !baseText.empty();
    const bool haveRebase = rebase.kind != kUriUnrecognised && !rebaseText.empty();

    if (ref.kind == kUriRelative) {
        if (!haveBase) {
            leftRelative = true;
        } else {
            std::u16string result;
            // A drive letter counts as a scheme of length 1, so a base of "C:/a/" contributes "C:"
            // in the same way.
            if (base.hasScheme != 0) result = piece(baseText, 0, base.schemeLength) + u":";
            const std::u16string refPath = piece(reference, ref.pathStart, ref.pathLength);
            if (ref.authorityMark != 0) {
                result += u"//" + piece(reference, ref.authorityMark + 1, ref.authorityLength) +
                          u"/" + refPath;
            } else {
                if (base.authorityMark != 0)
                    result += u"//" + piece(baseText, base.authorityMark + 1, base.authorityLength);
                // A path with a leading slash replaces the base path entirely.
                if (ref.pathStart != 0) {
                    result += u"/" + refPath;
                } else {
                    // Expects a base path that ends in a slash, as base mode leaves it. With base
                    // path "a/" and reference "../b" this is "/a/../b", which reduces to "/b".
                    std::u16string merged =
                        u"/" + piece(baseText, base.pathStart, base.pathLength) + refPath;
                    RemoveDotSegments(merged);
                    result += merged;
                }
            }
            if (ref.queryStart != 0)
                result += u"?" + piece(reference, ref.queryStart, ref.queryLength);
            if (ref.fragmentStart != 0)
                result += u"#" + piece(reference, ref.fragmentStart, ref.fragmentLength);
            reference.swap(result);
            kind = base.kind;
            fileForm = base.fileForm;
            flags = ref.flags & (kUriFlagMarked | kUriFlagFile);
        }
    } else if ((ref.flags & kUriFlagOpaque) == 0 && haveRebase) {
        // Searches back from the end of the main part, so a slash in the query or fragment is not
        // taken for the last one.
        const size_t slash = reference.rfind(u'/', ref.mainEnd == 0 ? 0 : ref.mainEnd - 1);
        if (ref.pathLength != 0 && slash != kNpos && slash + 1 < ref.mainEnd)
            reference = piece(rebaseText, 0, rebase.mainEnd) + reference.substr(slash + 1);
        else
            reference = rebaseText;
        kind = rebase.kind;
        fileForm = rebase.fileForm;
        flags = rebase.flags;
    }

    if (kind == kUriWithScheme && (flags & kUriFlagFile) != 0 &&
        (fileForm == kFileFormDrive || fileForm == kFileFormUnc)) {
        constexpr size_t kFileUriPrefix = 8;  // "file:///"
        reference.erase(0, std::min(kFileUriPrefix, reference.size()));
        PercentDecode(reference);
        ReplaceChar(reference, u'/', u'\\');
        return U32(reference.size());
    }
    if (options != nullptr && (*options & kUriDecodeResult) != 0) DecodeUriIfEscaped(reference);
    // Has to follow the decoding above, which parses the text again and would turn the backslashes
    // back into slashes.
    if (leftRelative || kind == kUriDrivePath || kind == kUriUncPath)
        ReplaceChar(reference, u'/', u'\\');
    return U32(reference.size());
}

}  // namespace mw
