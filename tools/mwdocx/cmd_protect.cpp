// `protect PASSWORD` prints the protection marker string of a new hash of the
// password; `verify PASSWORD MARKER` exits 0 when the password matches.
#include <cstdio>
#include <string>

#include "command.h"
#include "mwdocx/mwdocx.h"

namespace {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Widen(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The default for a bad sequence: one U+FFFD, and only one byte consumed. The bytes E2 82
        // 41 thus give U+FFFD twice and then 'A'.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
            const size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
            // 0x0F, so v runs 0x2, 0x82, 0x20AC.
            uint32_t v = c & (0x7F >> len);
            // A sequence cut off by the end of the string fails here, before the loop could read
            // past it.
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                const auto d = static_cast<unsigned char>(s[i + k]);
                ok = (d >> 6) == 2;
                v = (v << 6) | (d & 0x3F);
            }
            // The smallest code point each length may encode, indexed by length. It rejects
            // overlong forms: C0 80 decodes to 0, below 0x80.
            static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= kMin[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                n = len;
            }
        }
        // Splits into a surrogate pair: U+1F600 gives D83D DE00. The low half needs no subtraction
        // because the low ten bits of 0x10000 are zero.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

// UTF-16 to UTF-8 (the marker string is ASCII apart from host-given fields).
std::string Narrow(const char16_t* s) {
    std::string out;
    for (size_t i = 0; s[i] != 0; ++i) {
        uint32_t cp = s[i];
        // Looking one unit ahead stays in bounds: s[i] is not zero, so s[i + 1] is at worst the
        // terminator, which fails the range test.
        if (cp >= 0xD800 && cp <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

int CmdProtect(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mwdocx protect PASSWORD\n");
        return 2;
    }
    const std::u16string password = Widen(args[0]);
    HGLOBAL handle = EncryptPassword(password.c_str());
    if (handle == nullptr) {
        std::fprintf(stderr, "mwdocx: EncryptPassword failed\n");
        return 1;
    }
    const auto* marker = static_cast<const char16_t*>(GlobalLock(handle));
    // Stays 1 unless the handle can be locked and the marker printed.
    int rc = 1;
    if (marker != nullptr) {
        std::printf("%s\n", Narrow(marker).c_str());
        GlobalUnlock(handle);
        rc = 0;
    }
    // The handle from EncryptPassword is freed here on both paths, after Narrow has copied the
    // text out.
    GlobalFree(handle);
    return rc;
}

// A mismatch exits with 1 and wrong usage with 2, so a script can tell them apart.
int CmdVerify(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mwdocx verify PASSWORD MARKER\n");
        return 2;
    }
    const std::u16string password = Widen(args[0]);
    // Widen undoes the Narrow of `protect`, so a marker printed there can be passed back as an
    // argument.
    const std::u16string marker = Widen(args[1]);
    // Only a result of exactly 1 counts as a match; any other value is reported as no match.
    const bool match = VerifyPassword(password.c_str(), marker.c_str()) == 1;
    std::printf("%s\n", match ? "match" : "no match");
    return match ? 0 : 1;
}

// Both objects are built during static initialization, so the commands are in the list before main
// searches it.
mwtool::CommandRegistration regProtect(
    {"protect", "PASSWORD      print the protection marker string of a new hash", CmdProtect});
mwtool::CommandRegistration regVerify(
    {"verify", "PASSWORD MARKER exit 0 when the password matches the marker", CmdVerify});

}  // namespace
