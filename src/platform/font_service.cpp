/*
 * Resolves a font family name to one installed face and describes that face from fontconfig's
 * listing and from the font file itself. A look-up folds the name and tries the cache. On a miss
 * it picks the face nearest to regular from the index of listed faces, then opens its file with
 * FreeType for the OS/2 and name-table data. FindFace and HasGlyph read the same cached entry, so
 * both answer for the same face. Look-ups change the cache and the index without a lock, so
 * callers must not run them at the same time.
 */
#include "platform/font_service.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstdlib>
#include <unordered_map>

#include "platform/sax_reader.h"

namespace mw::platform {

namespace {

char16_t FoldAsciiUpper(char16_t c) {
    // 32 is the distance between the two ASCII cases (0x61 to 0x41). Letters outside a to z, such
    // as accented ones, stay as they are.
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// Makes the key for both byFamily_ and cache_, so "Arial" and "ARIAL" meet under one entry. It has
// to fold exactly as FontNamesEqual does.
std::u16string FoldedKey(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key) c = FoldAsciiUpper(c);
    return key;
}

// Name-table strings of the Windows (UTF-16BE) and Macintosh Roman platforms.
bool DecodeSfntName(const FT_SfntName& name, std::u16string& out) {
    out.clear();
    if (name.platform_id == TT_PLATFORM_MICROSOFT &&
        (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
        // Stopping at i + 1 drops an odd last byte instead of reading past the string. The bytes
        // 0x00 0x41 become 'A'.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
            out.push_back(static_cast<char16_t>((name.string[i] << 8) | name.string[i + 1]));
        }
        return !out.empty();
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
        for (FT_UInt i = 0; i < name.string_len; ++i) {
            // Bytes from 0x80 up are not the same characters in Mac Roman and Unicode. `out` may
            // already hold a part of the name here, so callers use it only on true.
            if (name.string[i] >= 0x80) return false;  // only the ASCII part is taken
            out.push_back(name.string[i]);
        }
        return !out.empty();
    }
    return false;
}

// The class sits in the high byte of familyClass: 0x0802 gives 8, hence swiss. Fixed pitch wins
// over any class.
uint8_t FamilyFromOs2Class(int16_t familyClass, bool fixedPitch) {
    if (fixedPitch) return kFamilyModern;
    // The mask matters for negative values: -1 shifts to -1 and is masked to 255, which falls to
    // the default.
    switch ((familyClass >> 8) & 0xFF) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
            return kFamilyRoman;
        case 8:
            return kFamilySwiss;
        case 9:
        case 12:
            return kFamilyDecorative;
        case 10:
            return kFamilyScript;
        default:
            return 0;
    }
}

// The fontconfig and FreeType service. The installed faces are listed once,
// on the first look-up, and indexed by their folded family names; look-ups
// are cached by folded family name, the cache bounded and dropped as a whole
// when full.
class SystemFontService final : public FontService {
  public:
    // A failed start is not reported. Without config_ no face is ever listed, and without library_
    // faces are described from fontconfig's data alone.
    SystemFontService() {
        config_ = FcInitLoadConfigAndFonts();
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~SystemFontService() override {
        ClearCache();
        if (faces_ != nullptr) FcFontSetDestroy(faces_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
        if (config_ != nullptr) FcConfigDestroy(config_);
    }

    // On false *info is left untouched. On true it gets a copy, which stays valid when the cache
    // is dropped later.
    bool FindFace(std::u16string_view family, FontFaceInfo* info) override {
        const Entry& entry = Lookup(family);
        if (!entry.installed) return false;
        *info = entry.info;
        return true;
    }

    // Asks the character set fontconfig listed, so it works even when FreeType could not open the
    // file.
    bool HasGlyph(std::u16string_view family, char32_t codePoint) override {
        const Entry& entry = Lookup(family);
        return entry.installed && entry.charset != nullptr &&
               FcCharSetHasChar(entry.charset, codePoint) != FcFalse;
    }

  private:
    // Has no destructor, and copying it adds no reference to charset. ClearCache gives the
    // reference back, so a filled Entry must end up in cache_.
    struct Entry {
        bool installed = false;
        FontFaceInfo info;
        FcCharSet* charset = nullptr;  // owned reference
    };
    static constexpr size_t kCacheLimit = 4096;

    // Ends the life of the references Lookup has returned.
    void ClearCache() {
        for (auto& [key, entry] : cache_) {
            if (entry.charset != nullptr) FcCharSetDestroy(entry.charset);
        }
        cache_.clear();
    }

    // Names that are not installed are cached too, with installed false, so asking again costs no
    // new search. The returned reference survives later insertions, but not a ClearCache.
    const Entry& Lookup(std::u16string_view family) {
        std::u16string key = FoldedKey(family);
        auto found = cache_.find(key);
        if (found != cache_.end()) return found->second;
        // Cleared before the new entry goes in, so the reference returned below cannot be dropped
        // by its own look-up.
        if (cache_.size() >= kCacheLimit) ClearCache();
        Entry entry;
        if (!family.empty()) Query(key, family, entry);
        return cache_.emplace(std::move(key), std::move(entry)).first->second;
    }

    // Lists every installed face once, in fontconfig's listing order, and
    // indexes each under every family name it has. A listing filtered by a
    // family gives the same faces in the same order, so a look-up here
    // answers as one listing per family would.
    void ListFaces() {
        // Set before anything can fail, so a failed listing is not tried again and look-ups simply
        // find nothing.
        listed_ = true;
        if (config_ == nullptr) return;
        // An empty pattern matches every font. The object set decides which properties the listed
        // patterns carry, so a property that Query or Describe starts to read must be added here.
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_CHARSET,
                                                FC_SPACING, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
        if (pattern != nullptr && objects != nullptr) faces_ = FcFontList(config_, pattern, objects);
        if (objects != nullptr) FcObjectSetDestroy(objects);
        if (pattern != nullptr) FcPatternDestroy(pattern);
        std::u16string name;
        for (int i = 0; faces_ != nullptr && i < faces_->nfont; ++i) {
            FcChar8* utf8 = nullptr;
            // Walks the family values of one face until fontconfig has no nth value. The string
            // belongs to the pattern and is not freed here.
            for (int n = 0; FcPatternGetString(faces_->fonts[i], FC_FAMILY, n, &utf8) == FcResultMatch;
                 ++n) {
                name.clear();
                AppendUtf8AsUtf16(name, utf8,
                                  std::char_traits<char>::length(reinterpret_cast<const char*>(utf8)));
                // i only rises, so looking at the last position is enough to find a repeat. If
                // face 7 has the names "Foo" and "FOO", both fold to one key and the second is
                // skipped.
                std::vector<int>& list = byFamily_[FoldedKey(name)];
                // A face that gives one name twice is listed under it once.
                if (list.empty() || list.back() != i) list.push_back(i);
            }
        }
    }

    // Takes, among the installed faces of the family (`key` is its folded
    // name), the upright face whose weight and width are closest to regular.
    void Query(const std::u16string& key, std::u16string_view family, Entry& entry) {
        if (!listed_) ListFaces();
        const auto candidates = byFamily_.find(key);
        if (candidates == byFamily_.end()) return;
        FcPattern* best = nullptr;
        int bestScore = 0;
        for (const int i : candidates->second) {
            FcPattern* face = faces_->fonts[i];
            // These values stand when the pattern lacks the property, because fontconfig writes
            // the result only on a match.
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            int width = FC_WIDTH_NORMAL;
            FcPatternGetInteger(face, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(face, FC_SLANT, 0, &slant);
            FcPatternGetInteger(face, FC_WIDTH, 0, &width);
            // With fontconfig's scale (regular 80, bold 200) an upright bold face scores 120 and a
            // regular italic 1000, so the bold one is taken.
            const int score = std::abs(weight - FC_WEIGHT_REGULAR) +
                              std::abs(width - FC_WIDTH_NORMAL) + (slant != 0 ? 1000 : 0);
            // The strict comparison keeps the first face in listing order on a tie.
            if (best == nullptr || score < bestScore) {
                best = face;
                bestScore = score;
            }
        }
        if (best != nullptr) Describe(best, family, entry);
    }

    // Fills the entry in two stages: first from the fontconfig pattern, then from the font file.
    // If the file cannot be opened, the face still counts as installed, with an empty signature
    // and the default weight.
    void Describe(FcPattern* face, std::u16string_view family, Entry& entry) {
        entry.installed = true;
        FontFaceInfo& info = entry.info;
        info.familyNames.emplace_back(family);
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) == FcResultMatch) {
            // The pattern owns the set it returns. The copy takes a reference of our own, which
            // ClearCache releases.
            entry.charset = FcCharSetCopy(charset);
        }
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(face, FC_SPACING, 0, &spacing);
        const bool fixed = spacing == FC_MONO || spacing == FC_CHARCELL;
        info.pitchAndFamily = fixed ? kFixedPitch : kVariablePitch;

        FcChar8* file = nullptr;
        int index = 0;
        if (library_ == nullptr || FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) {
            return;
        }
        FcPatternGetInteger(face, FC_INDEX, 0, &index);
        FT_Face ft = nullptr;
        // From here on the face must reach FT_Done_Face, so the code below skips bad data rather
        // than returning.
        if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &ft) != 0) return;
        // FreeType marks a missing OS/2 table with version 0xFFFF. The table belongs to `ft`, so
        // its values are copied out.
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
            os2 != nullptr && os2->version != 0xFFFF) {
            info.signature.usb = {static_cast<uint32_t>(os2->ulUnicodeRange1),
                                  static_cast<uint32_t>(os2->ulUnicodeRange2),
                                  static_cast<uint32_t>(os2->ulUnicodeRange3),
                                  static_cast<uint32_t>(os2->ulUnicodeRange4)};
            // Version 0 of the table has no code-page fields, so csb stays zero for it.
            if (os2->version >= 1) {
                info.signature.csb = {static_cast<uint32_t>(os2->ulCodePageRange1),
                                      static_cast<uint32_t>(os2->ulCodePageRange2)};
            }
            for (size_t i = 0; i < info.panose.size(); ++i) info.panose[i] = os2->panose[i];
            info.weight = os2->usWeightClass;
            // Joins the family to the pitch bit already set: a fixed-pitch face gives 0x1 | 0x30 =
            // 0x31.
            info.pitchAndFamily |= FamilyFromOs2Class(os2->sFamilyClass, fixed);
        }
        FT_ULong nameBytes = 0;
        // With no buffer and a length of 0, FreeType only reports the table's size. It is checked
        // against the limit before memory is taken for it.
        if (FT_Load_Sfnt_Table(ft, TTAG_name, 0, nullptr, &nameBytes) == 0 && nameBytes > 0 &&
            nameBytes <= kMaxNameTableBytes) {
            info.nameTable.resize(nameBytes);
            if (FT_Load_Sfnt_Table(ft, TTAG_name, 0, info.nameTable.data(), &nameBytes) != 0 ||
                nameBytes != info.nameTable.size()) {
                info.nameTable.clear();
            }
        }
        const FT_UInt count = FT_Get_Sfnt_Name_Count(ft);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name;
            if (FT_Get_Sfnt_Name(ft, i, &name) != 0) continue;
            if (name.name_id != TT_NAME_ID_FONT_FAMILY &&
                name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) {
                continue;
            }
            std::u16string text;
            if (!DecodeSfntName(name, text)) continue;
            bool known = false;
            // Compared exactly, not folded: a face asked for as "arial" also gets "Arial" from its
            // file.
            for (const std::u16string& n : info.familyNames) known = known || n == text;
            if (!known) info.familyNames.push_back(std::move(text));
        }
        FT_Done_Face(ft);
    }

    FcConfig* config_ = nullptr;
    FT_Library library_ = nullptr;
    bool listed_ = false;
    FcFontSet* faces_ = nullptr;  // every installed face, owned
    // Folded family name -> positions in faces_, in listing order.
    std::unordered_map<std::u16string, std::vector<int>> byFamily_;
    std::unordered_map<std::u16string, Entry> cache_;
};

// Not owned. While it is set, Fonts() does not create the system service.
FontService* testService = nullptr;

}  // namespace

FontService& Fonts() {
    if (testService != nullptr) return *testService;
    static SystemFontService system;
    return system;
}

void SetFontServiceForTesting(FontService* service) {
    testService = service;
}

bool FontNamesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiUpper(a[i]) != FoldAsciiUpper(b[i])) return false;
    }
    return true;
}

}  // namespace mw::platform
