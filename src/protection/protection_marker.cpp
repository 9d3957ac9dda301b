// The marker string of a protection record: "__MV_PERM__", "__MV_ZEL_Begin__",
// twenty fields and "__MV_ZEL_End__", each item followed by ";".
#include <string.h>

#include <new>
#include <string>

#include "common/error.h"
#include "common/memory.h"
#include "protection/protection_record.h"
#include "common/value_parse.h"

namespace mw {


namespace {

constexpr std::u16string_view kPermMarker = u"__MV_PERM__";
constexpr std::u16string_view kBeginMarker = u"__MV_ZEL_Begin__";
constexpr std::u16string_view kEndMarker = u"__MV_ZEL_End__";
// Must agree with the items written between the begin and end markers and with the cases 0 to 19
// of the reader.
constexpr uint32_t kFieldCount = 20;
constexpr char16_t kSeparator = u';';

// Decimal text of a value, written into a fixed buffer.
class Decimal {
  public:
    // Digits are written from the end of the buffer backwards; the do loop gives "0" for zero. The
    // longest uint64_t has 20 digits, so a sign still fits in 24 units.
    explicit Decimal(uint64_t value, bool negative = false) {
        char16_t* p = buffer_ + kSize;
        do {
            *--p = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (negative) *--p = u'-';
        start_ = static_cast<size_t>(p - buffer_);
    }
    // The text may be that of the legacy key, so it is wiped. A View() is therefore valid only
    // while its Decimal lives; in the AppendItem calls the temporary lasts to the end of the
    // statement.
    ~Decimal() { SecureZero(buffer_, sizeof buffer_); }
    std::u16string_view View() const {
        return std::u16string_view(buffer_ + start_, kSize - start_);
    }

  private:
    static constexpr size_t kSize = 24;
    char16_t buffer_[kSize];
    size_t start_;
};

// Widened before the negation, as -INT32_MIN does not fit in int32_t: -2147483648 is passed on as
// 2147483648 with a sign.
Decimal SignedDecimal(int32_t v) {
    return v < 0 ? Decimal(static_cast<uint64_t>(-int64_t{v}), true)
                 : Decimal(static_cast<uint64_t>(v));
}

// Nothing is escaped here. The text setters of the record refuse values holding a separator, which
// keeps the field positions intact.
void AppendItem(SecretString& out, std::u16string_view item) {
    out.Append(item);
    out.Append(kSeparator);
}

// Parses an on/off field; a value that does not parse gives true.
bool OnOffOrTrue(std::u16string_view text) {
    bool value = true;
    if (!ParseOnOff(text, &value)) value = true;
    return value;
}

// Call it only from a catch handler: the bare throw ends the program when no exception is being
// handled.
HRESULT HResultOfCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return HResultFromLastError(E_FAIL);
    }
}

// Cuts a marker string into tokens: at a line feed the token is empty and the
// next one starts two units further on; otherwise a token runs up to the next
// ";". Text behind the last ";" is no token.
class Tokenizer {
  public:
    explicit Tokenizer(std::u16string_view s) : s_(s) {}
    bool Next(std::u16string_view* token) {
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == u'\n') {
            *token = {};
            // Steps over the line feed and the separator expected after it, so "a;\n;b;" gives
            // "a", an empty token and "b". The position may pass the end of the string, which the
            // check at the top covers.
            pos_ += 2;
            return true;
        }
        const size_t end = s_.find(kSeparator, pos_);
        if (end == std::u16string_view::npos) {
            pos_ = s_.size();
            return false;
        }
        *token = s_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

  private:
    std::u16string_view s_;
    size_t pos_ = 0;
};

}  // namespace

// Writes the fields in the order in which FromMarkerString numbers them, so both must change
// together. Unset names, a zero SID and zero numbers become empty fields, which keep the count
// right and which the reader skips.
HRESULT ProtectionRecord::WriteMarkerString(SecretString& out) const {
    out.Wipe();
    try {
        AppendItem(out, kPermMarker);
        AppendItem(out, kBeginMarker);
        AppendItem(out, EditModeName(editMode_));
        AppendItem(out, formatting_ ? u"1" : u"0");
        AppendItem(out, enforcement_ ? u"1" : u"0");
        AppendItem(out, algorithmName_.View());
        AppendItem(out, hashValue_.View());
        AppendItem(out, saltValue_.View());
        AppendItem(out, SignedDecimal(spinCount_).View());
        AppendItem(out, CryptProviderTypeName(cryptProviderType_));
        AppendItem(out, CryptAlgorithmClassName(cryptAlgorithmClass_));
        AppendItem(out, CryptAlgorithmTypeName(cryptAlgorithmType_));
        AppendItem(out, cryptAlgorithmSid_ > 0 ? SignedDecimal(cryptAlgorithmSid_).View()
                                               : std::u16string_view());
        AppendItem(out, cryptProvider_.View());
        AppendItem(out, algIdExt_.View());
        AppendItem(out, algIdExtSource_.View());
        AppendItem(out, cryptProviderTypeExt_.View());
        AppendItem(out, cryptProviderTypeExtSource_.View());
        AppendItem(out, providerTypeNumber_ != 0 ? Decimal(providerTypeNumber_).View()
                                                 : std::u16string_view());
        AppendItem(out, algId_ != 0 ? Decimal(algId_).View() : std::u16string_view());
        AppendItem(out, legacyKey_ != 0 ? Decimal(legacyKey_).View() : std::u16string_view());
        // The flag matters only beside a key, so "0" is written when there is none.
        AppendItem(out, legacyKey_ != 0 && legacyKeyValid_ ? u"1" : u"0");
        AppendItem(out, kEndMarker);
        return S_OK;
    } catch (...) {
        out.Wipe();
        return HResultOfCurrentException();
    }
}

// Reads the marker into a freshly reset record. An empty marker succeeds and leaves the defaults;
// any failure resets the record again, so no half-read state stays behind.
HRESULT ProtectionRecord::FromMarkerString(std::u16string_view marker, bool complete) {
    try {
        Reset();
        if (marker.empty()) return S_OK;
        Tokenizer tokens(marker);
        std::u16string_view token;
        if (!tokens.Next(&token) || token != kPermMarker) {
            Reset();
            return E_FAIL;
        }
        // Tokens between the first marker and the begin marker are skipped.
        bool begun = false;
        while (!begun && tokens.Next(&token)) begun = token == kBeginMarker;
        bool ended = false;
        uint32_t field = 0;
        while (begun && !ended && tokens.Next(&token)) {
            // Tested before the token is counted as a field, so a marker with fewer than twenty
            // fields is accepted and the rest keep their defaults.
            if (token == kEndMarker) {
                ended = true;
                break;
            }
            // Empty fields are counted too; otherwise every later value would land in the wrong
            // member.
            const uint32_t index = field++;
            if (token.empty() || index >= kFieldCount) continue;
            switch (index) {
                case 0:
                    SetEditMode(token);
                    break;
                case 1:
                    formatting_ = OnOffOrTrue(token);
                    break;
                case 2:
                    enforcement_ = OnOffOrTrue(token);
                    break;
                // The name must come before the hash: SetAlgorithmName zeroes hashLength_, which
                // SetHashValue then takes from the decoded bytes.
                case 3:
                    SetAlgorithmName(token);
                    break;
                case 4:
                    SetHashValue(token);
                    break;
                case 5:
                    SetSaltValue(token);
                    break;
                case 6:
                    SetSpinCount(token);
                    break;
                case 7:
                    SetCryptProviderType(token);
                    break;
                case 8:
                    SetCryptAlgorithmClass(token);
                    break;
                case 9:
                    SetCryptAlgorithmType(token);
                    break;
                case 10:
                    SetAlgorithmSidText(token);
                    break;
                case 11:
                    SetCryptProvider(token);
                    break;
                case 12:
                    SetAlgIdExt(token);
                    break;
                case 13:
                    SetAlgIdExtSource(token);
                    break;
                case 14:
                    SetCryptProviderTypeExt(token);
                    break;
                case 15:
                    SetCryptProviderTypeExtSource(token);
                    break;
                // Fields 16 and 17 come after the named ones because their setters also fill in a
                // provider type, class, type or SID that is still unset.
                case 16:
                    SetProviderTypeNumber(token);
                    break;
                case 17:
                    SetAlgIdText(token);
                    break;
                // The key is stored in decimal, 0x9D77CE88 as "2641874568". Text that does not
                // parse leaves 0, meaning no key. The copy of the text and the parsed number are
                // wiped because they derive from the password.
                case 18: {
                    legacyKey_ = 0;
                    std::u16string text(token);
                    uint32_t key = 0;
                    if (ParseUnsignedDecimal(text, &key)) legacyKey_ = key;
                    SecureZero(text.data(), text.size() * sizeof(char16_t));
                    SecureZero(&key, sizeof key);
                    break;
                }
                case 19:
                    legacyKeyValid_ = OnOffOrTrue(token);
                    break;
            }
        }
        // A missing end marker, or one without its closing ";", means the text was cut off.
        if (!ended) {
            Reset();
            return E_FAIL;
        }
        // The flag does not decide whether missing algorithm fields are filled in, only whether a
        // missing hash is computed as well.
        CompleteAlgorithm(complete);
        return S_OK;
    } catch (...) {
        const HRESULT hr = HResultOfCurrentException();
        Reset();
        return hr;
    }
}

namespace {

// The text with a terminating zero in a new movable, zero-filled block.
HGLOBAL TextToHGlobal(const SecretString& text) {
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // GHND zero-fills the block, and that supplies the terminating zero, since only the text
    // itself is copied. The returned handle belongs to the caller.
    HGLOBAL handle = GlobalAlloc(GHND, bytes);
    if (handle == nullptr) return nullptr;
    void* p = GlobalLock(handle);
    if (p == nullptr) {
        GlobalFree(handle);
        return nullptr;
    }
    memcpy(p, text.data(), text.size() * sizeof(char16_t));
    GlobalUnlock(handle);
    return handle;
}

}  // namespace

HGLOBAL ProtectionRecord::MarkerToHGlobal() const {
    SecretString marker;
    if (Failed(WriteMarkerString(marker))) return nullptr;
    return TextToHGlobal(marker);
}

// A null or empty password succeeds and gives the marker of a default record. With compute false
// the marker carries the salt, spin count, algorithm and legacy key but no hash. *out stays null
// on every failure.
HRESULT ProtectionRecord::EncryptToHGlobal(const char16_t* password, size_t length, HGLOBAL* out,
                                           bool compute) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    HRESULT hr = SetPassword(password, length, compute);
    if (Failed(hr)) return hr;
    SecretString marker;
    hr = WriteMarkerString(marker);
    if (Failed(hr)) return hr;
    *out = TextToHGlobal(marker);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace mw
