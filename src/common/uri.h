// URIs and paths: hyperlink targets, linked pictures and objects and the
// document's own location come as URIs (web addresses, file URIs), Windows
// drive and UNC paths, or relative references. ParseUri normalises such a
// text in place and describes it; ResolveUri turns a reference into a usable
// target against a base and a rebase location.
#pragma once

#include <cstdint>
#include <string>

namespace mw {

// Options of ParseUri and ResolveUri.
constexpr uint32_t kUriBaseMode = 0x1;       // a base location: last segment removed
constexpr uint32_t kUriFolder = 0x2;         // with kUriBaseMode: the text names a folder
constexpr uint32_t kUriMarkOption = 0x10;    // records kUriFlagMarked; cuts query and fragment
constexpr uint32_t kUriDecodeResult = 0x40;  // ResolveUri: percent-decode an escaped result

// UriParts::kind.
enum UriKind : uint32_t {
    kUriUnrecognised = 0,
    kUriDrivePath = 1,
    kUriUncPath = 2,
    kUriWithScheme = 3,
    kUriRelative = 4,
};

// UriParts::fileForm.
constexpr uint32_t kFileFormDrive = 1;
constexpr uint32_t kFileFormUnc = 2;

// UriParts::flags.
constexpr uint32_t kUriFlagOpaque = 0x1;      // a scheme other than file without "/" after ":"
constexpr uint32_t kUriFlagMarked = 0x2;      // option 0x10 was given
constexpr uint32_t kUriFlagFile = 0x4;        // the scheme is "file"
constexpr uint32_t kUriFlagControl = 0x8;     // a character below U+0021
constexpr uint32_t kUriFlagNonAscii = 0x10;   // a character from U+007F up
constexpr uint32_t kUriFlagBadEscape = 0x20;  // "%" not followed by two hex digits
constexpr uint32_t kUriFlagEscape = 0x40;     // "%" followed by two hex digits

// Schemes with an index (UriParts::schemeIndex): "file" 0, "http" 1, "https" 2.
constexpr uint32_t kNoSchemeIndex = 0xFFFFFFFFu;

// The components of a normalised URI or path. Positions are indices into the
// normalised text.
struct UriParts {
    uint32_t kind;
    uint32_t fileForm;
    uint32_t flags;
    uint32_t length;
    uint32_t mainEnd;        // end of the main part (before "?" or "#")
    uint32_t schemeIndex;    // kNoSchemeIndex for none or another scheme
    uint32_t hasScheme;      // 1 when a scheme or drive letter precedes a ":"
    uint32_t authorityMark;  // index of the second "/" introducing the authority; 0 none
    uint32_t pathStart;      // index behind the "/" that starts the path; 0 none
    uint32_t queryStart;     // index behind "?"; 0 none
    uint32_t fragmentStart;  // index behind "#"; 0 none
    uint32_t schemeLength;   // 1 for a drive letter
    uint32_t authorityLength;
    uint32_t pathLength;  // without the leading "/"
    uint32_t queryLength;
    uint32_t fragmentLength;
    uint32_t hostStart;       // index behind the "@" ending the user information; 0 none
    uint32_t portPartLength;  // from ":" to the end of the authority; 0 without a port
    uint32_t port;
};
static_assert(sizeof(UriParts) == 19 * sizeof(uint32_t));

// Normalises `text` in place (slashes of drive, UNC and file forms, trailing
// "#", empty query) and describes it in `parts`. `options` may be null (0).
// REQUIRES: parts is not null.
void ParseUri(std::u16string& text, UriParts* parts, const uint32_t* options);

// Resolves `reference` in place against `baseText`/`base` (for a relative
// reference) or rebases it onto `rebaseText`/`rebase` (for an absolute one),
// as parsed by ParseUri. Returns the resulting length; 0 (and an empty text)
// when the reference is not recognised. Drive and UNC results, file URIs of
// those forms and references left relative come back as backslashed paths.
uint32_t ResolveUri(std::u16string& reference, const std::u16string& baseText, const UriParts& base,
                    const std::u16string& rebaseText, const UriParts& rebase,
                    const uint32_t* options);

// Removes "." and ".." segments of a path in place: "/./" becomes "/", a final
// "/." loses its ".", each "/../" and a final "/.." remove the segment before
// them (unless there is none or it is ".." itself).
void RemoveDotSegments(std::u16string& path);

// Replaces each "%" followed by two hexadecimal digits by the byte it gives.
// A run of such bytes that forms valid UTF-8 becomes the characters it
// encodes; any other byte becomes the one code unit of its value. Other "%"
// stay as they are.
void PercentDecode(std::u16string& s);

// Parses `uri` (normalising it) and percent-decodes it when it holds escapes.
void DecodeUriIfEscaped(std::u16string& uri);

}  // namespace mw
