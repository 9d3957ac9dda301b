// The settings and document-properties readers of the import: their value
// rules, the readers driven over small parts, and whole documents through
// MV_Import with the results read back from the host parameter record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/error.h"
#include "host/cdoc_data.h"
#include "host/custom_properties.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"
#include "import/parts/settings_props.h"
#include "mwdocx/mwdocx.h"
#include "protection/protection_record.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace {

using mw::CImport;
using mw::CustomProperty;
using mw::CustomValueKind;
using mw::ElementHandler;
using Settings = mw::ImportSettingsProps;

// ---------------------------------------------------------------------------
// Value rules

TEST(SettingsPropsValues, ProducerVersionTexts) {
    // The flag fromMvVer picks one of two input forms: false expects the MV_ZEL name in front of
    // the version, true expects the bare version. Accepted and parsed are separate results because
    // a text can carry the right name and still hold no usable version.
    struct Case {
        const char16_t* text;
        bool fromMvVer;
        bool accepted;
        bool parsed;
        std::array<uint32_t, 4> version;
    };
    const Case cases[] = {
        {u"MV_ZEL 29.0.400.1", false, true, true, {29, 0, 400, 1}},
        {u"  MV_ZEL 14.0.100.500  ", false, true, true, {14, 0, 100, 500}},
        // Named as this filter but the version does not parse: still accepted.
        {u"MV_ZEL 29.0.400", false, true, false, {}},
        {u"MV_ZEL x", false, true, false, {}},
        {u"MV_ZEL ", false, false, false, {}},  // trimmed below eight characters
        {u"Microsoft Office Word", false, false, false, {}},
        {u"mv_zel 29.0.400.1", false, false, false, {}},
        {u"24.0.310.0", true, true, true, {24, 0, 310, 0}},
        {u"23.0.500.0", true, false, false, {}},
        {u"30.0.309.0", true, false, false, {}},
        {u"30..400.0", true, false, false, {}},
        {u"MV_ZEL 29.0.400.1", true, false, false, {}},
        {u"30.1.400.7-beta", true, true, true, {30, 1, 400, 7}},
        // Numbers beyond u32 saturate instead of wrapping to a small value.
        {u"99999999999.0.400.0", true, true, true, {0xFFFFFFFFu, 0, 400, 0}},
    };
    for (const Case& c : cases) {
        const mw::ProducerVersionResult r = mw::ParseProducerVersionText(c.text, c.fromMvVer);
        SCOPED_TRACE(mwtest::Utf8(c.text));
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.parsed, c.parsed);
        // The version is compared for rejected rows too, so a failed parse has to leave all four
        // numbers at zero and not a partly filled array.
        EXPECT_EQ(r.version, c.version);
    }
}

TEST(SettingsPropsValues, CustomPropertyValueByKind) {
    // The fields value and typeName count only when stored is true; rejected rows fill them with
    // empty text as a placeholder.
    struct Case {
        CustomValueKind kind;
        const char16_t* text;
        bool stored;
        const char16_t* value;
        const char16_t* typeName;
    };
    // Booleans and integers are trimmed, strings keep their outer spaces. An integer takes its
    // leading digits, so "42abc" gives 42, but a lone "-" or a leading "+" is refused. A decimal
    // comma becomes a point, so "3,5" gives 3.5. The escape _x0009_ turns into a tab. Empty text
    // is a valid string but not a valid number.
    const Case cases[] = {
        {CustomValueKind::kBoolean, u" true ", true, u"True", u"Boolean"},
        {CustomValueKind::kBoolean, u"0", true, u"False", u"Boolean"},
        {CustomValueKind::kBoolean, u"yes", false, u"", u""},
        {CustomValueKind::kInt32, u"42abc", true, u"42", u"Int32"},
        {CustomValueKind::kInt32, u" -17 ", true, u"-17", u"Int32"},
        {CustomValueKind::kInt32, u"-", false, u"", u""},
        {CustomValueKind::kInt32, u"+5", false, u"", u""},
        {CustomValueKind::kInt32, u"", false, u"", u""},
        {CustomValueKind::kDouble, u"3,5", true, u"3.5", u"Double"},
        {CustomValueKind::kDouble, u"   ", false, u"", u""},
        {CustomValueKind::kString, u" a_x0009_b ", true, u" a\tb ", u"String"},
        {CustomValueKind::kString, u"", true, u"", u"String"},
        {CustomValueKind::kNone, u"1", false, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mwtest::Utf8(c.text));
        // A fresh property per row keeps the value of an earlier row from satisfying the checks of
        // a later one.
        CustomProperty p;
        EXPECT_EQ(mw::StoreCustomPropertyValue(c.kind, c.text, p), c.stored);
        // For a refused value only the return value is checked; what the property then holds is
        // left open.
        if (!c.stored) continue;
        EXPECT_EQ(mwtest::Utf8(p.valueText), mwtest::Utf8(c.value));
        EXPECT_EQ(mwtest::Utf8(p.typeName), mwtest::Utf8(c.typeName));
    }
}

TEST(SettingsPropsValues, ColourSchemeMappingCopiesInOrder) {
    EXPECT_EQ(mw::ColourMappingTargetSlot(u"bg1"), 6);
    EXPECT_EQ(mw::ColourMappingTargetSlot(u"t2"), 16);
    EXPECT_EQ(mw::ColourMappingTargetSlot(u"dark1"), -1);  // a value, not a mapped slot
    EXPECT_EQ(mw::ColourMappingSourceSlot(u"light1"), 12);
    EXPECT_EQ(mw::ColourMappingSourceSlot(u"bg1"), -1);  // not a scheme colour
    std::array<int, 17> slots{};
    // Slot i starts as 100 + i, so a slot's value after the mapping tells which slot it was copied
    // from.
    for (int i = 0; i < 17; ++i) slots[i] = 100 + i;
    // Pairs are {target, source} and work in place, one after the other. The first writes 108 to
    // slot 6, and the last then reads slot 6 and gives slot 0 the value 108. Reading from a
    // snapshot of the old slots would give 106 instead.
    mw::ApplyColourSchemeMapping(slots, {{6, 8}, {15, 12}, {0, 6}});
    EXPECT_EQ(slots[6], 108);   // bg1 = dark1
    EXPECT_EQ(slots[15], 112);  // t1 = light1
    EXPECT_EQ(slots[0], 108);   // accent1 = the new bg1
    // The source slot keeps its own value: the mapping copies and does not swap.
    EXPECT_EQ(slots[8], 108);
}

// ---------------------------------------------------------------------------
// Readers over small parts

const std::u16string kW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The Strict counterpart of kW. Tests pass it to Settings to show which elements are read in both
// namespaces and which in the transitional one only.
const std::u16string kWStrict = u"http://purl.oclc.org/ooxml/wordprocessingml/main";

// Drives the import's handlers on XML text held in memory, without a package around it. The tests
// then look directly at the import's state, such as settings_, hostExchange_ and paraFormatState_,
// before any of it is delivered to a host.
class PartsImport : public CImport {
  public:
    PartsImport() : CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        startDocument();
    }
    // The phase and the root handler must be in place before the reader starts, because the reader
    // delivers the root element to the installed handler during the run. The caller has to pass a
    // phase and a root handler that belong to the same kind of part.
    void Parse(const std::u16string& xml, uint32_t phase, ElementHandler root) {
        phase_ = phase;
        InstallRootHandler(root);
        RunSaxReader(xml);
    }
    // Binds the prefix w to the given namespace, so the same children can be run as transitional
    // or Strict markup. The prefixes mv24 and mv25 are declared here as well, so children may use
    // them without a declaration of their own. The children are inserted as raw markup and must be
    // well formed.
    void Settings(const std::u16string& children, const std::u16string& ns = kW) {
        Parse(u"<w:settings xmlns:w=\"" + ns +
                  u"\" xmlns:mv24=\"http://www.mwdocx.org/mv/2400\""
                  u" xmlns:mv25=\"http://www.mwdocx.org/mv/2500\">" +
                  children + u"</w:settings>",
              mw::kPhaseSettings, &CImport::OnSettingsRoot);
    }
};

// An empty settings root shows the starting values that later tests measure changes against.
TEST(SettingsReader, DefaultsWithoutSettings) {
    PartsImport im;
    im.Settings(u"");
    EXPECT_EQ(im.settings_.switches, 0u);
    // Two bits, both on at the start: bordersDoNotSurroundHeader clears 0x2 and leaves 0x4,
    // bordersDoNotSurroundFooter clears 0x4 and leaves 0x2.
    EXPECT_EQ(im.settings_.headerFooterBorders, 0x6u);
    // This single bit is the tab at the hanging indent, which noTabHangInd switches off. A
    // recognised producer version adds further bits to the same word.
    EXPECT_EQ(im.settings_.compatWord2, 0x1u);
    // HTML paragraph auto spacing and compatibility switch 0x40000 start on.
    EXPECT_EQ(im.settings_.status, 0x60000u);
    EXPECT_EQ(im.paraFormatState_.defaultTabInterval, 720u);
    // The word keeps this value when no mvProtect element supplies a usable perm attribute.
    EXPECT_EQ(im.hostExchange_.protectionWord, 0x3FFu);
}

TEST(SettingsReader, StepsRequireIdleAndFinishTheSettings) {
    // Both import steps share the same guard, so they are run through member pointers, each on an
    // import of its own.
    for (void (CImport::*step)() : {&CImport::ImportSettings, &CImport::ImportDocProperties}) {
        PartsImport busy;
        // Any step started while a part is being parsed would overwrite the phase and root handler
        // in use; the content phase stands for that state here.
        busy.phase_ = mw::kPhaseContent;
        try {
            (busy.*step)();
            // Reached only when the step returns normally, so a missing guard is reported as a
            // failure and does not pass unnoticed.
            ADD_FAILURE() << "no error while another part is parsed";
        } catch (const mw::exception& e) {
            EXPECT_EQ(e.code, mw::kErrGeneral);
        }
    }
    // Without a settings part the step still completes the separators and
    // hands the compatibility switches to the paragraph format.
    PartsImport im;
    im.Settings(
        u"<w:decimalSymbol w:val=\",\"/><w:listSeparator w:val=\";\"/><w:compat>"
        u"<w:doNotUseHTMLParagraphAutoSpacing/><w:noTabHangInd/></w:compat>");
    // The step works on what the reader left behind: the separators from the document are kept,
    // and the thousands separator, which the markup does not name, is filled in. It also turns the
    // status and compatibility bits into the two flags of paraFormatState_.
    im.ImportSettings();
    EXPECT_EQ(im.fields_.separators.decimal, u',');
    EXPECT_EQ(im.fields_.separators.list, u';');
    EXPECT_NE(im.fields_.separators.thousands, 0);
    EXPECT_FALSE(im.paraFormatState_.htmlAutoSpacing);
    EXPECT_FALSE(im.paraFormatState_.tabAtHangingIndent);
    // Here no settings markup was read at all, so the step has to supply the decimal and list
    // separators itself and pass on the switches in their default, switched-on state.
    PartsImport plain;
    plain.ImportSettings();
    EXPECT_NE(plain.fields_.separators.decimal, 0);
    EXPECT_NE(plain.fields_.separators.list, 0);
    EXPECT_TRUE(plain.paraFormatState_.htmlAutoSpacing);
    EXPECT_TRUE(plain.paraFormatState_.tabAtHangingIndent);
}

TEST(SettingsReader, OnOffSwitches) {
    // The fields switches and borders are compared as whole words, so a row also fails when an
    // element touches a bit it should leave alone.
    struct Case {
        const char16_t* children;
        uint32_t switches;
        uint32_t borders;
        bool evenAndOdd;
    };
    // In the switches word trackRevisions is 0x1, doNotTrackFormatting 0x2 and doNotTrackMoves
    // 0x4, so the first row gives 0x1 + 0x4 = 0x5. In the second row the later trackRevisions with
    // val 0 clears the bit again, which leaves 0x2: a repeated element overrides the earlier one.
    const Case cases[] = {
        {u"<w:trackRevisions/><w:doNotTrackMoves w:val=\"true\"/>", 0x5, 0x6, false},
        {u"<w:trackRevisions/><w:trackRevisions w:val=\"0\"/><w:doNotTrackFormatting/>", 0x2, 0x6,
         false},
        // An invalid val counts as on.
        {u"<w:trackRevisions w:val=\"maybe\"/>", 0x1, 0x6, false},
        {u"<w:bordersDoNotSurroundHeader/>", 0, 0x4, false},
        {u"<w:bordersDoNotSurroundFooter w:val=\"on\"/><w:bordersDoNotSurroundHeader "
         u"w:val=\"false\"/>",
         0, 0x2, false},
        {u"<w:evenAndOddHeaders/>", 0, 0x6, true},
        {u"<w:evenAndOddHeaders w:val=\"off\"/>", 0, 0x6, false},
        // Unknown children and children of other namespaces are skipped.
        {u"<w:zoom w:percent=\"100\"/><x:trackRevisions xmlns:x=\"urn:x\"/>", 0, 0x6, false},
    };
    for (const Case& c : cases) {
        // Each row runs in both namespaces with the same expected result, unlike the children of
        // compat, which are read in the transitional namespace only.
        for (const std::u16string& ns : {kW, kWStrict}) {
            SCOPED_TRACE(mwtest::Utf8(c.children) + " in " + mwtest::Utf8(ns));
            PartsImport im;
            im.Settings(c.children, ns);
            EXPECT_EQ(im.settings_.switches, c.switches);
            EXPECT_EQ(im.settings_.headerFooterBorders, c.borders);
            EXPECT_EQ(im.settings_.EvenAndOddHeaders(), c.evenAndOdd);
        }
    }
}

TEST(SettingsReader, DefaultTabStopAndSeparators) {
    struct Case {
        const char16_t* val;
        uint32_t twips;
    };
    // Plain numbers are twips, and a unit is converted: 1cm is 1440 / 2.54 = 566.9, rounded to
    // 567. Half an inch is 720, which is also the default, so the 1cm and 360 rows are the ones
    // that show a value being taken. Text that is no number, negative or too large leaves the
    // default of 720.
    const Case cases[] = {{u"0.5in", 720}, {u"abc", 720}, {u"360", 360},
                          {u"1cm", 567},   {u"-5", 720},  {u"99999999999999999999", 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(mwtest::Utf8(c.val));
        PartsImport im;
        im.Settings(std::u16string(u"<w:defaultTabStop w:val=\"") + c.val + u"\"/>");
        EXPECT_EQ(im.paraFormatState_.defaultTabInterval, c.twips);
        // The first default stop of the prepared slots lies at the interval.
        ASSERT_GE(im.paraFormatState_.defaultTabsLtr.size(), 4u);
        // The first stop is a 16-bit little-endian value at byte offset 2, which is why at least
        // four bytes must be present before it is read.
        EXPECT_EQ(mw::hostfmt::Ld16(im.paraFormatState_.defaultTabsLtr.data() + 2), c.twips);
    }
    PartsImport im;
    // Only the first character of a separator counts, so ",x" gives a comma.
    im.Settings(u"<w:decimalSymbol w:val=\",x\"/><w:listSeparator w:val=\";\"/>");
    EXPECT_EQ(im.fields_.separators.decimal, u',');
    EXPECT_EQ(im.fields_.separators.list, u';');
    // An empty val and a missing val both leave the separator at 0. That zero means "not set", and
    // ImportSettings later replaces it with a usable character.
    PartsImport empty;
    empty.Settings(u"<w:decimalSymbol w:val=\"\"/><w:listSeparator/>");
    EXPECT_EQ(empty.fields_.separators.decimal, 0);
    EXPECT_EQ(empty.fields_.separators.list, 0);
}

TEST(SettingsReader, CompatChildrenOfTheTransitionalNamespaceOnly) {
    // Both switches are worded as negatives, so an element that is on clears a bit that was set by
    // default. The same text is used for both namespaces, so only the namespace can cause a
    // different result.
    const std::u16string compat =
        u"<w:compat><w:doNotUseHTMLParagraphAutoSpacing/><w:noTabHangInd/>"
        u"<w:compatSetting w:name=\"compatibilityMode\" w:val=\"15\"/></w:compat>";
    PartsImport im;
    im.Settings(compat);
    EXPECT_EQ(im.settings_.status & Settings::kHtmlAutoSpacing, 0u);
    EXPECT_EQ(im.settings_.compatWord2 & Settings::kCompatTabHangingIndent, 0u);
    // With val off, "do not use" does not apply, and both bits stay set.
    PartsImport off;
    off.Settings(
        u"<w:compat><w:doNotUseHTMLParagraphAutoSpacing w:val=\"0\"/><w:noTabHangInd "
        u"w:val=\"false\"/></w:compat>");
    EXPECT_NE(off.settings_.status & Settings::kHtmlAutoSpacing, 0u);
    EXPECT_NE(off.settings_.compatWord2 & Settings::kCompatTabHangingIndent, 0u);
    // In the Strict namespace the children of compat are passed over, so the same text leaves both
    // defaults untouched.
    PartsImport strict;
    strict.Settings(compat, kWStrict);
    EXPECT_NE(strict.settings_.status & Settings::kHtmlAutoSpacing, 0u);
    EXPECT_NE(strict.settings_.compatWord2 & Settings::kCompatTabHangingIndent, 0u);
}

TEST(SettingsReader, ColourSchemeMappingPairs) {
    PartsImport im;
    im.Settings(
        u"<w:clrSchemeMapping w:bg1=\"light1\" w:t1=\"dark1\" w:bg2=\"bogus\" "
        u"w:accent1=\"accent1\" w:hyperlink=\"followedHyperlink\" w:other=\"dark2\"/>");
    // Pairs of target and source slot in attribute order. The attribute bg2 is dropped because
    // "bogus" names no source, and other because it is no target. The pair {0, 0} stays although
    // it maps accent1 to itself. The order matters because the pairs are later applied one after
    // the other.
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {{6, 12}, {15, 8}, {0, 0}, {11, 10}};
    EXPECT_EQ(im.settings_.colourSchemeMapping, expected);
}

// The mapping renames the theme's colour slots after the theme was read: a
// colour resolved before it is resolved again, not answered from before.
TEST(SettingsReader, ColourSchemeMappingLeavesNoStaleColour) {
    PartsImport im;
    im.theme_.Colours()[6].rgb = 0x111111;   // background1
    im.theme_.Colours()[12].rgb = 0xFFFFFF;  // light1
    // Resolving slot 6 once before the mapping gives the theme the chance to remember the answer.
    // Without this call the test could not tell a stale colour from a fresh one.
    EXPECT_EQ(im.theme_.Resolve(6, 0xFFFFFFFF, 0xFFFFFFFF), 0x111111u);
    // The mapping is set directly, without markup, so the test covers only the step that applies
    // it: slot 6 takes the colour of slot 12.
    im.settings_.colourSchemeMapping = {{6, 12}};
    im.ImportSettings();
    EXPECT_EQ(im.theme_.Resolve(6, 0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFu);
}

TEST(SettingsReader, DocumentProtectionAttributes) {
    PartsImport readOnly;
    // Protection without a password: edit mode and enforcement are stored, while the hash stays
    // empty and the algorithm stays at none.
    readOnly.Settings(u"<w:documentProtection w:edit=\"readOnly\" w:enforcement=\"1\"/>");
    const mw::ProtectionRecord& r = readOnly.hostExchange_.protection;
    EXPECT_EQ(r.EditMode(), mw::kEditReadOnly);
    EXPECT_TRUE(r.Enforcement());
    EXPECT_TRUE(r.HashValue().empty());
    EXPECT_EQ(r.HashAlgorithm(), mw::kHashNone);

    PartsImport hashed;
    // Hash and salt are base64 text, and the record reports their length in bytes: 24 characters
    // with two padding signs give 24 / 4 * 3 - 2 = 16.
    hashed.Settings(
        u"<w:documentProtection w:edit=\"forms\" w:formatting=\"bogus\" w:enforcement=\"0\" "
        u"w:algorithmName=\"SHA-512\" w:spinCount=\"-5\" "
        u"w:hashValue=\"AAECAwQFBgcICQoLDA0ODw==\" w:saltValue=\"EBESExQVFhcYGRobHB0eHw==\"/>");
    const mw::ProtectionRecord& h = hashed.hostExchange_.protection;
    EXPECT_EQ(h.EditMode(), mw::kEditForms);
    EXPECT_FALSE(h.Enforcement());
    EXPECT_TRUE(h.Formatting());  // an invalid value counts as on
    EXPECT_EQ(h.SpinCount(), 0);  // negative becomes 0
    EXPECT_NE(h.HashAlgorithm(), mw::kHashNone);
    EXPECT_EQ(h.HashLength(), 16u);
    EXPECT_EQ(h.SaltLength(), 16u);

    // The legacy attribute names of the Strict namespace go to the same fields.
    PartsImport legacy;
    legacy.Settings(
        u"<w:documentProtection w:edit=\"comments\" w:cryptSpinCount=\"1000\" "
        u"w:hash=\"AAECAwQFBgcICQoLDA0ODw==\" w:cryptAlgorithmSid=\"4\" w:salt=\"EBES\"/>",
        kWStrict);
    const mw::ProtectionRecord& l = legacy.hostExchange_.protection;
    EXPECT_EQ(l.EditMode(), mw::kEditComments);
    EXPECT_EQ(l.SpinCount(), 1000);
    EXPECT_EQ(l.CryptAlgorithmSid(), 4);
    EXPECT_EQ(l.HashLength(), 16u);
    // Four base64 characters without padding give three bytes, so a salt length other than 16 is
    // kept as it is.
    EXPECT_EQ(l.SaltLength(), 3u);
}

TEST(SettingsReader, MakersProtectionElement) {
    // Shared by two of the imports below. It stands in front of mvProtect in the markup, so the
    // hash is already known when the maker's element is read.
    const std::u16string hash =
        u"<w:documentProtection w:edit=\"readOnly\" w:algorithmName=\"SHA-512\" "
        u"w:hashValue=\"AAECAwQFBgcICQoLDA0ODw==\" w:saltValue=\"EBESExQVFhcYGRobHB0eHw==\" "
        u"w:spinCount=\"10\"/>";
    PartsImport im;
    im.Settings(hash +
                u"<mv25:mvProtect none=\"1\" perm=\"2050\" doch=\"305419896\" doceh=\"0\"/>");
    // The word is not a plain copy of perm: 2050 is 0x802, and what is stored is 0x402.
    EXPECT_EQ(im.hostExchange_.protectionWord, 0x402u);
    EXPECT_TRUE(im.hostExchange_.protectionDeclaredNone);
    // The attribute doch supplies the key as a decimal number. With doceh at 0 the key is stored
    // but not marked valid, so a reader of the record has to ask for both.
    EXPECT_EQ(im.hostExchange_.protection.LegacyKey(), 305419896u);
    EXPECT_FALSE(im.hostExchange_.protection.LegacyKeyValid());

    // Without a hash the key is not taken; an invalid none counts as on.
    PartsImport noHash;
    // The text "abc" is no number, so the protection word keeps its default of 0x3FF.
    noHash.Settings(u"<mv25:mvProtect none=\"x\" perm=\"abc\" doch=\"7\"/>");
    EXPECT_EQ(noHash.hostExchange_.protectionWord, 0x3FFu);
    EXPECT_TRUE(noHash.hostExchange_.protectionDeclaredNone);
    EXPECT_EQ(noHash.hostExchange_.protection.LegacyKey(), 0u);

    // Attributes of another namespace and the element in another namespace
    // are not read.
    PartsImport other;
    // Neither 5 nor 6 may arrive in the protection word: perm counts only without a prefix, and
    // mvProtect counts only in the mv25 namespace.
    other.Settings(hash + u"<mv25:mvProtect w:perm=\"5\" none=\"0\"/><mv24:mvProtect perm=\"6\"/>");
    EXPECT_EQ(other.hostExchange_.protectionWord, 0x3FFu);
    EXPECT_FALSE(other.hostExchange_.protectionDeclaredNone);
}

TEST(SettingsReader, ProducerVersionSwitches) {
    // The expected state after one mvVer element. The field known tells whether the version was
    // accepted; when it is false, the other fields must show the defaults.
    struct Case {
        const char16_t* val;
        bool known;
        bool htmlAutoSpacing;  // status 0x20000
        bool cellMarginCoversBorder;
        bool switch800000;
        uint32_t compat;
    };
    // Version 23 is refused, so the defaults stay. Version 24 turns HTML auto spacing off, sets
    // switch 0x800000 and adds 0x4 to the compatibility word, giving 0x5. Version 28 leaves auto
    // spacing on and adds 0x8 as well, giving 0xD. Version 29 keeps 0xD but no longer sets
    // 0x800000.
    const Case cases[] = {
        {u"23.0.500.0", false, true, true, false, 0x1},
        {u"24.0.310.0", true, false, true, true, 0x5},
        {u"28.0.400.0", true, true, true, true, 0xD},
        {u"29.0.400.1", true, true, true, false, 0xD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mwtest::Utf8(c.val));
        PartsImport im;
        im.Settings(std::u16string(u"<mv24:mvVer val=\"") + c.val + u"\"/>");
        EXPECT_EQ((im.settings_.status & Settings::kProducerKnown) != 0, c.known);
        EXPECT_EQ((im.settings_.status & Settings::kHtmlAutoSpacing) != 0, c.htmlAutoSpacing);
        EXPECT_EQ((im.settings_.status & Settings::kCellMarginCoversBorder) != 0,
                  c.cellMarginCoversBorder);
        EXPECT_EQ((im.settings_.status & Settings::kCompatSwitch800000) != 0, c.switch800000);
        EXPECT_EQ(im.settings_.compatWord2, c.compat);
    }
    // The version of 14.0.100.500 (from Application) clears 0x40000; a second
    // offer once the producer is known changes nothing.
    PartsImport im;
    im.settings_.OfferProducerVersion(u"MV_ZEL 14.0.100.500", false);
    EXPECT_EQ(im.settings_.status & Settings::kCellMarginCoversBorder, 0u);
    EXPECT_EQ(im.settings_.status & Settings::kHtmlAutoSpacing, 0u);
    // This version would be accepted if it came first. The first accepted offer wins, so the order
    // in which Application and mvVer are offered decides which version is used.
    im.settings_.OfferProducerVersion(u"30.0.500.0", true);
    EXPECT_EQ(im.settings_.producerVersion, (std::array<uint32_t, 4>{14, 0, 100, 500}));
    EXPECT_EQ(im.settings_.compatWord2 & Settings::kCompatNewerProducer, 0u);
}

TEST(PropertiesReader, CoreAndExtendedProperties) {
    PartsImport im;
    // The type of a date is compared by namespace and not by prefix: d2 is bound to the same
    // namespace as dcterms, so created is taken, while xsd:dateTime is another type and modified
    // is dropped.
    im.Parse(
        u"<cp:coreProperties "
        u"xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        u"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        u"xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        u"xmlns:d2=\"http://purl.org/dc/terms/\" "
        u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        u"<dc:title> The title </dc:title><dc:subject>Sub</dc:subject>"
        u"<dc:creator>Ann</dc:creator><cp:keywords>a, b</cp:keywords>"
        u"<dc:description>not read</dc:description>"
        u"<dcterms:created xsi:type=\"d2:W3CDTF\">2024-03-01T10:20:30Z</dcterms:created>"
        u"<dcterms:modified xsi:type=\"xsd:dateTime\">2024-03-02T10:20:30Z</dcterms:modified>"
        u"</cp:coreProperties>",
        mw::kPhaseCoreProperties, &CImport::OnCorePropertiesRoot);
    // Reading the part only collects the date texts. This call parses them into the information
    // record, so info.created is usable only after it.
    im.settings_.FinishCoreDates(im.hostExchange_.info);
    // The title goes to the document data and not to the information record with the other
    // properties, and its outer spaces are kept.
    EXPECT_EQ(mwtest::Utf8(im.docData_.SecondString()), " The title ");
    EXPECT_EQ(mwtest::Utf8(im.hostExchange_.info.subject), "Sub");
    EXPECT_EQ(mwtest::Utf8(im.hostExchange_.info.creator), "Ann");
    EXPECT_EQ(mwtest::Utf8(im.hostExchange_.info.keywords), "a, b");
    // Five bits for five properties: 0x40 + 0x20 + 0x08 + 0x04 + 0x01 = 0x6D. A dropped modified
    // date adds none.
    EXPECT_EQ(im.settings_.docInfoFlags, 0x06Du);  // title, keywords, subject, creator, created
    std::u16string created;
    ASSERT_TRUE(im.hostExchange_.info.created.Format(created, 0));
    EXPECT_EQ(mwtest::Utf8(created), "2024-03-01T10:20:30Z");
    EXPECT_TRUE(im.settings_.modifiedText.empty());

    // A W3CDTF date whose text does not parse loses its flag and text.
    PartsImport bad;
    // Three ways to lose a date: text that is no date, a month of 13, and a type without the
    // dcterms prefix. The last has a valid text, and taking it would set the flag for created.
    bad.Parse(
        u"<cp:coreProperties "
        u"xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        u"xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        u"<dcterms:modified xsi:type=\"dcterms:W3CDTF\">yesterday</dcterms:modified>"
        u"<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-13-01T00:00:00Z</dcterms:created>"
        u"<dcterms:created xsi:type=\"W3CDTF\">2024-01-01T00:00:00Z</dcterms:created>"
        u"</cp:coreProperties>",
        mw::kPhaseCoreProperties, &CImport::OnCorePropertiesRoot);
    bad.settings_.FinishCoreDates(bad.hostExchange_.info);
    EXPECT_EQ(bad.settings_.docInfoFlags, 0u);
    EXPECT_TRUE(bad.settings_.createdText.empty());
    EXPECT_TRUE(bad.settings_.modifiedText.empty());

    PartsImport app;
    app.Parse(
        u"<Properties "
        u"xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        u"<Pages>3</Pages><Application>MV_ZEL 29.0.400.1</Application>"
        u"<HyperlinkBase>http://example.com/base/</HyperlinkBase></Properties>",
        mw::kPhaseExtendedProperties, &CImport::OnExtendedPropertiesRoot);
    // Application sets 0x10 and HyperlinkBase sets 0x80; Pages sets nothing.
    EXPECT_EQ(app.settings_.docInfoFlags, 0x090u);
    EXPECT_EQ(mwtest::Utf8(app.hostExchange_.info.application), "MV_ZEL 29.0.400.1");
    EXPECT_EQ(mwtest::Utf8(app.hostExchange_.hyperlinkBase), "http://example.com/base/");
    EXPECT_NE(app.settings_.status & Settings::kProducerKnown, 0u);
    EXPECT_EQ(app.settings_.compatWord2, 0xDu);

    // Another producer changes nothing.
    PartsImport other;
    // The Strict namespace of the extended properties is read as well, which the flag 0x10 shows.
    // The version number alone does not identify the producer, because the name in front of it
    // differs.
    other.Parse(
        u"<Properties xmlns=\"http://purl.oclc.org/ooxml/officeDocument/extendedProperties\">"
        u"<Application>Some Writer 29.0.400.1</Application></Properties>",
        mw::kPhaseExtendedProperties, &CImport::OnExtendedPropertiesRoot);
    EXPECT_EQ(other.settings_.docInfoFlags, 0x010u);
    EXPECT_EQ(other.settings_.status & Settings::kProducerKnown, 0u);
    EXPECT_EQ(other.settings_.compatWord2, 0x1u);
}

// Wraps property elements in the root of a custom properties part and binds vt for the value
// elements inside them.
std::u16string CustomPart(const std::u16string& properties) {
    return u"<Properties "
           u"xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
           u"xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
           properties + u"</Properties>";
}

// The default fmtid is the one the reader takes. The pid is the same for each property built here,
// so the reader must not treat an equal pid as a duplicate. Name and value are inserted as raw
// markup.
std::u16string Prop(const std::u16string& name, const std::u16string& value,
                    const std::u16string& fmtid = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}") {
    return u"<property fmtid=\"" + fmtid + u"\" pid=\"2\" name=\"" + name + u"\">" + value +
           u"</property>";
}

TEST(PropertiesReader, CustomProperties) {
    PartsImport im;
    // Four of the ten properties survive. Name and fmtid are trimmed, and the fmtid is compared
    // without regard to case, so Lower passes. Other fails on the last digit of its fmtid, Dash
    // holds no number, When and Mixed contain a filetime, one name is blank after trimming, and
    // Empty has no value.
    im.Parse(
        CustomPart(
            Prop(u" Lower ", u"<vt:lpwstr>x_x0009_y</vt:lpwstr>",
                 u" {d5cdd505-2e9c-101b-9397-08002b2cf9ae} ") +
            Prop(u"Other", u"<vt:lpwstr>z</vt:lpwstr>", u"{D5CDD505-2E9C-101B-9397-08002B2CF9AF}") +
            Prop(u"Ratio", u"<vt:r8>3,5</vt:r8>") + Prop(u"Count", u"<vt:i4>42abc</vt:i4>") +
            Prop(u"Dash", u"<vt:i4>-</vt:i4>") + Prop(u"Flag", u"<vt:bool>1</vt:bool>") +
            Prop(u"When", u"<vt:filetime>2024-01-01T00:00:00Z</vt:filetime>") +
            // A value element of a kind not read drops the property, also
            // behind one that is read.
            Prop(u"Mixed", u"<vt:lpwstr>a</vt:lpwstr><vt:filetime>2024</vt:filetime>") +
            Prop(u"  ", u"<vt:lpwstr>nameless</vt:lpwstr>") + Prop(u"Empty", u"")),
        mw::kPhaseCustomProperties, &CImport::OnCustomPropertiesRoot);
    const std::vector<CustomProperty>& list = im.hostExchange_.customProperties;
    // The list is indexed up to 3 below, so a wrong count must end the test here.
    ASSERT_EQ(list.size(), 4u);
    // Name, type and value of the survivors, in document order.
    const char* const expected[4][3] = {{"Lower", "String", "x\ty"},
                                        {"Ratio", "Double", "3.5"},
                                        {"Count", "Int32", "42"},
                                        {"Flag", "Boolean", "True"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mwtest::Utf8(list[i].name), expected[i][0]);
        EXPECT_EQ(mwtest::Utf8(list[i].typeName), expected[i][1]);
        EXPECT_EQ(mwtest::Utf8(list[i].valueText), expected[i][2]);
    }
    EXPECT_EQ(list[3].valueType, CustomProperty::kVtBool);
    EXPECT_EQ(im.settings_.docInfoFlags, 0x400u);
}

// ---------------------------------------------------------------------------
// Whole documents

std::string Rels(const std::string& relationships) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           relationships + "</Relationships>";
}

// The three texts go into the attributes unescaped, so they must not contain quotes or markup
// characters.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// The core properties relationship has a different base and is therefore written out in full where
// the package is built.
const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A package with the main document, the three property parts and settings.
std::string PackageWith(const std::string& core, const std::string& app, const std::string& custom,
                        const std::string& settings) {
    // The relationships are written whether or not their target part is present. A test that
    // leaves parts out therefore also checks that the import copes with a relationship whose
    // target does not exist.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", mwtest::DocumentXml("<w:p><w:r><w:t>x</w:t></w:r></w:p>")},
        {"_rels/.rels",
         Rels(Rel("rId1", kRelBase + "officeDocument", "word/document.xml") +
              Rel("rId2",
                  "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                  "core-properties",
                  "docProps/core.xml") +
              Rel("rId3", kRelBase + "extended-properties", "docProps/app.xml") +
              Rel("rId4", kRelBase + "custom-properties", "docProps/custom.xml"))},
        {"word/_rels/document.xml.rels", Rels(Rel("rId1", kRelBase + "settings", "settings.xml"))},
    };
    // An empty string means that the part is left out of the package, not that an empty part is
    // added.
    if (!core.empty()) parts.emplace_back("docProps/core.xml", core);
    if (!app.empty()) parts.emplace_back("docProps/app.xml", app);
    if (!custom.empty()) parts.emplace_back("docProps/custom.xml", custom);
    if (!settings.empty()) parts.emplace_back("word/settings.xml", settings);
    return mwtest::MakeDocx(parts);
}

// Hands the test macros a copy, so they bind their reference to a temporary and not to a field
// inside the host record.
template <typename T>
T Val(T value) {
    return value;
}

// Zeroing the record first means that an output handle can be compared with null afterwards: it is
// null unless the import stored something there. The host flags choose which results are asked
// for.
MW_FILTER_PARAMS FreshParams(uint32_t hostFlags) {
    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof(params));
    params.hostVersion = 1800;
    params.hostFlags = hostFlags;
    return params;
}

// Returns the whole memory block as text, including zeros between fields and at the end, because
// the length comes from the block size. Callers that want plain text must cut the zeros off
// themselves. The units are put together from two bytes, low byte first, and the handle stays
// owned by the caller.
std::u16string HandleText(HGLOBAL handle) {
    std::u16string out;
    const size_t units = GlobalSize(handle) / 2;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(handle));
    for (size_t i = 0; i < units; ++i) out += static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    GlobalUnlock(handle);
    return out;
}

TEST(SettingsPropsDocument, InformationAndCustomPropertiesReachTheHost) {
    const std::string core =
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:title>Report</dc:title><dc:creator>Ann</dc:creator><dc:subject>S</dc:subject>"
        "<cp:keywords>k1,k2</cp:keywords>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-01T10:20:30Z</dcterms:created>"
        "<dcterms:modified xsi:type=\"xsd:dateTime\">2024-03-02T10:20:30Z</dcterms:modified>"
        "</cp:coreProperties>";
    const std::string app =
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>Writer</Application>"
        "<HyperlinkBase>http://example.com/hb/</HyperlinkBase></Properties>";
    const std::string custom =
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Ref\">"
        "<vt:i4>12</vt:i4></property></Properties>";
    const std::string docx = PackageWith(core, app, custom, "");

    MW_FILTER_PARAMS params =
        FreshParams(MW_HOST_TITLE | MW_HOST_DOCUMENT_INFO | MW_HOST_CUSTOM_PROPERTIES);
    mwtest::ImportedDocument imported(docx, &params);
    ASSERT_EQ(imported.Code(), 0);
    ASSERT_NE(Val(params.title), nullptr);
    // Taking c_str() ends the text at the first zero, so the terminator in the block does not
    // disturb the comparison.
    EXPECT_EQ(mwtest::Utf8(HandleText(params.title)).c_str(), std::string("Report"));
    ASSERT_NE(Val(params.documentInfo), nullptr);
    const std::u16string info = HandleText(params.documentInfo);
    // The fields are separated by zeros, so the length of 41 units is given explicitly; without it
    // the literal would end after the date. The date has lost its Z, an empty field follows it,
    // and the comma between the keywords has become a tab.
    EXPECT_EQ(info, std::u16string(u"2024-03-01T10:20:30\0\0Ann\0S\0Writer\0k1\tk2\0\0", 41));
    ASSERT_NE(Val(params.customProperties), nullptr);
    std::vector<CustomProperty> props;
    mw::ParseCustomProperties(props, params.customProperties);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(mwtest::Utf8(props[0].name), "Ref");
    EXPECT_EQ(mwtest::Utf8(props[0].valueText), "12");
    // The handles in the record belong to the caller after the import, so the test frees them once
    // their content is checked.
    GlobalFree(params.title);
    GlobalFree(params.documentInfo);
    GlobalFree(params.customProperties);

    // The hyperlink base becomes the document location when the host gives
    // none.
    const mw::DocDataView& view = imported.View().docDataView;
    std::u16string first;
    // The length is in bytes and includes a final unit that is not wanted: 46 bytes are 23 units,
    // of which 22 are read. Writing the test as i + 1 < n also keeps a length of zero from
    // wrapping around.
    for (uint32_t i = 0; i + 1 < view.firstLength / 2; ++i) {
        first += static_cast<char16_t>(mw::hostfmt::Ld16(view.firstString + 2 * i));
    }
    EXPECT_EQ(mwtest::Utf8(first), "http://example.com/hb/");

    // Without the host flag the custom properties part is not read.
    MW_FILTER_PARAMS noCustom = FreshParams(0);
    mwtest::ImportedDocument plain(docx, &noCustom);
    EXPECT_EQ(plain.Code(), 0);
}

TEST(SettingsPropsDocument, ProtectionFromSettingsReachesTheHost) {
    const std::string settings =
        "<w:settings xmlns:w=\"" + std::string(mwtest::kWordNs) +
        "\" xmlns:mv25=\"http://www.mwdocx.org/mv/2500\">"
        "<w:documentProtection w:edit=\"readOnly\" w:enforcement=\"1\" "
        "w:algorithmName=\"SHA-512\" w:hashValue=\"AAECAwQFBgcICQoLDA0ODw==\" "
        "w:saltValue=\"EBESExQVFhcYGRobHB0eHw==\" w:spinCount=\"100\"/>"
        "<mv25:mvProtect perm=\"2050\"/></w:settings>";
    MW_FILTER_PARAMS params = FreshParams(MW_HOST_PROTECTION);
    mwtest::ImportedDocument imported(PackageWith("", "", "", settings), &params);
    ASSERT_EQ(imported.Code(), 0);
    ASSERT_NE(Val(params.protectionMarker), nullptr);
    // The block size may include trailing zeros, which are removed before the marker is parsed.
    std::u16string marker = HandleText(params.protectionMarker);
    while (!marker.empty() && marker.back() == 0) marker.pop_back();
    // Parsing the marker back into a record checks that edit mode, spin count and hash survive the
    // way from the settings part to the host.
    mw::ProtectionRecord record;
    ASSERT_EQ(record.FromMarkerString(marker, false), S_OK);
    EXPECT_EQ(record.EditMode(), mw::kEditReadOnly);
    EXPECT_EQ(record.SpinCount(), 100);
    EXPECT_EQ(record.HashLength(), 16u);
    // The document's own flags (2 | 0x400) with the read-only edit bits.
    EXPECT_EQ(Val(params.protectionFlags) & 0x400u, 0x400u);
    GlobalFree(params.protectionMarker);
}

TEST(SettingsPropsDocument, MalformedPartsAreSurvived) {
    // Huge and invalid values, attributes without values and property parts
    // with unexpected roots: the import succeeds.
    const std::string settings =
        "<w:settings xmlns:w=\"" + std::string(mwtest::kWordNs) +
        "\" xmlns:mv24=\"http://www.mwdocx.org/mv/2400\" "
        "xmlns:mv25=\"http://www.mwdocx.org/mv/2500\">"
        "<w:defaultTabStop w:val=\"1e999in\"/><w:decimalSymbol/>"
        "<w:documentProtection w:spinCount=\"99999999999999\" w:hashValue=\"!!!\" "
        "w:cryptAlgorithmSid=\"-1\" w:algIdExt=\"zz\"/>"
        "<mv24:mvVer val=\"4294967296.4294967296.4294967296.4294967296\"/>"
        "<mv25:mvProtect perm=\"99999999999999999999\" doch=\"-1\"/>"
        "<w:clrSchemeMapping w:bg1=\"\"/></w:settings>";
    // The root is in a foreign namespace, so the title below it must not be taken and must not
    // cause an error either.
    const std::string core = "<x xmlns=\"urn:x\"><title>t</title></x>";
    const std::string app =
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application/><HyperlinkBase/></Properties>";
    // One property has no attributes and the other only a name. Neither has a value, so no
    // property is stored.
    const std::string custom =
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\">"
        "<property/><property name=\"n\"/></Properties>";
    MW_FILTER_PARAMS params = FreshParams(MW_HOST_CUSTOM_PROPERTIES | MW_HOST_PROTECTION);
    mwtest::ImportedDocument imported(PackageWith(core, app, custom, settings), &params);
    EXPECT_EQ(imported.Code(), 0);
    // The host asked for both results, but nothing usable was read, so the handles keep the null
    // from FreshParams. A host therefore has to check them even after a successful import.
    EXPECT_EQ(Val(params.customProperties), nullptr);
    EXPECT_EQ(Val(params.protectionMarker), nullptr);

    // A settings part that is not XML fails the import as any other part.
    mwtest::ImportedDocument broken(PackageWith("", "", "", "<w:settings"), nullptr);
    EXPECT_NE(broken.Code(), 0);
}

}  // namespace
