/*
 * Checks the identity rules behind uninstall metadata. It covers which bundle identifiers are well
 * formed and which yield vendor and product words, how a display name expands into path-component
 * spellings, which Info.plist files inside an application are read, and which embedded identifiers
 * count as the application's own. The last two tests build bundles on disk through the fixture.
 * They check that make gathers only the application's identifiers and names, and that an
 * ill-formed or missing application still contributes its words and its file name.
 */
#include <gtest/gtest.h>

#include "Services/ApplicationUninstallMetadata.hpp"
#include "fixtures/UninstallFixture.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixture;
using Metadata = ApplicationUninstallMetadata;

namespace {

// Well-formedness and tokens are checked separately because they are independent.
// "com.acme_corp.editor" is rejected as an identifier yet still yields "acme_corp" and "editor".
// "com.acme.ed" is well formed yet yields no tokens because its product word is too short.
TEST(UninstallIdentity, IdentifierFormAndTokens) {
    struct Case {
        const char* identifier;
        bool wellFormed;
        const char* vendor;  // nullptr: no tokens
        const char* product;
    } cases[] = {
        {"com.acme.editor", true, "acme", "editor"},
        {"com.acme_corp.editor", false, "acme_corp", "editor"},  // not searched for, but its words are used
        {"com..editor", false, nullptr, nullptr},
        {"io.ab.tool", true, nullptr, nullptr},  // a short vendor drops the product too
        {"com.acme", false, nullptr, nullptr},
        {"com.acme.tools.editor", true, "acme", "editor"},
        {"jp.会社名.エディタ", true, "会社名", "エディタ"},  // letters of any script; three characters counted, not bytes
        {"com.acme.ed", true, nullptr, nullptr},
        {"com.acme.editor.", false, "acme", "editor"},
        {"com.acme.my editor", false, "acme", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Metadata::isWellFormedBundleIdentifier(c.identifier), c.wellFormed) << c.identifier;
        auto tokens = Metadata::bundleTokens(c.identifier);
        // A null vendor or a null product means bundleTokens must return an empty result. No case
        // expects a single token, so "com.acme.my editor", with its null product, expects nothing
        // at all.
        if (!c.vendor || !c.product) {
            EXPECT_FALSE(tokens) << c.identifier;
        } else {
            // ASSERT ends the test before the two lines below dereference an empty result.
            ASSERT_TRUE(tokens) << c.identifier;
            EXPECT_EQ(tokens->first, c.vendor);
            EXPECT_EQ(tokens->second, c.product);
        }
    }
}

// Ten spellings are expected for " Acme Tools\n": the trimmed name; the name with its space
// removed or replaced by a hyphen or an underscore; the lowercase of those four; and two forms
// with only the first letter capital. Because the result is a set, repeated spellings collapse.
TEST(UninstallIdentity, NameVariantsAndSanitising) {
    EXPECT_EQ(Metadata::pathComponentVariants(" Acme Tools\n"),
              (std::set<std::string>{"Acme Tools", "AcmeTools", "Acme-Tools", "Acme_Tools", "acme tools", "acmetools",
                                     "acme-tools", "acme_tools", "Acmetools", "Acme_tools"}));
    // Lowercasing and capitalising must handle the non-ASCII "É", giving three spellings, while
    // whitespace-only input gives none.
    EXPECT_EQ(Metadata::pathComponentVariants("ÉDITEUR"), (std::set<std::string>{"ÉDITEUR", "éditeur", "Éditeur"}));
    EXPECT_TRUE(Metadata::pathComponentVariants("  \t").empty());
    // Components are trimmed. Those left empty or blank, those equal to "." or "..", and one
    // containing a slash are dropped. "..x" survives because only the exact dot names are refused.
    EXPECT_EQ(Metadata::sanitizedPathComponents({"Editor ", "a/b", ".", "..", "", " ", "..x"}),
              (std::set<std::string>{"Editor", "..x"}));
}

// Per the cases, plists are collected only under the given application's XPCServices (also inside
// a framework), PlugIns and Library/LoginItems, and an upper-case ".APPEX" still counts. The
// application's own plist, Helpers, Resources and any path inside another application are skipped.
TEST(UninstallIdentity, WhichEmbeddedInfoPlistsAreCollected) {
    const std::string app = "/Applications/Acme.app";
    struct Case {
        const char* plist;
        bool collected;
    } cases[] = {
        {"/Applications/Acme.app/Contents/Info.plist", false},  // the application's own
        {"/Applications/Acme.app/Contents/XPCServices/R.xpc/Contents/Info.plist", true},
        {"/Applications/Acme.app/Contents/Frameworks/F.framework/XPCServices/D.xpc/Contents/Info.plist", true},
        {"/Applications/Acme.app/Contents/PlugIns/S.APPEX/Contents/Info.plist", true},
        {"/Applications/Acme.app/Contents/Library/LoginItems/L.app/Contents/Info.plist", true},
        {"/Applications/Acme.app/Contents/Helpers/H.app/Contents/Info.plist", false},
        {"/Applications/Acme.app/Contents/Frameworks/F.framework/Resources/Info.plist", false},
        {"/Applications/Acme.app/Contents/Resources/B.bundle/Contents/Info.plist", false},
        {"/Applications/Other.app/Contents/XPCServices/R.xpc/Contents/Info.plist", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Metadata::shouldCollectEmbeddedInfoPlist(c.plist, app), c.collected) << c.plist;
}

TEST(UninstallIdentity, EmbeddedIdentifiersMustBelongToTheApplication) {
    // A bundled third-party component's identifier would plan that vendor's data for deletion.
    // Own: the main identifier and more labels, or (for three labels or more)
    // every label of it but the last and a last label that extends the main one's.
    struct Case {
        const char* main;
        const char* embedded;
        bool own;
    } cases[] = {
        {"com.acme.editor", "com.acme.editor.renderer", true},
        {"com.acme.editor", "com.acme.share", false},
        {"com.acme.editor", "com.acme.editorshare", true},
        {"com.google.FakeTool", "com.google.Chrome", false},
        {"com.acme.Editor", "com.acme.EditorHelper", true},
        {"com.acme.Editor", "com.acme.editorhelper", false},
        {"com.acme.editor", "com.acme.editorial", true},
        {"com.acme.editor", "com.acme", false},
        {"com.acme.editor", "org.fetchkit.downloader", false},
        {"com.acme.editor", "com.other.editor", false},
        {"com.acme.editor", "com.acmecorp.editor", false},
        {"com.acme.editor", "net.acme.editor", false},
        {"com.acme.editor", "COM.ACME.share", false},
        // Sharing a hosting domain is not sharing a developer.
        {"io.github.alice.Editor", "io.github.bob.Notes", false},
        {"io.github.alice.Editor", "io.github.alice.EditorHelper", true},
        {"io.github.alice.Editor", "io.github.alice.Editor.QuickLook", true},
        {"io.github.alice.Editor", "io.github.Notes", false},
        {"acme.editor", "acme.editor.helper", true},
        {"acme.editor", "acme.other", false},
        {"com..editor", "com..other", false},
    };
    // The call takes the embedded identifier first and the main one second, the reverse of the
    // case fields. The cases show that the extension check is case-sensitive: "EditorHelper"
    // extends "Editor" but "editorhelper" does not. They also show that an ill-formed main
    // identifier such as "com..editor" owns nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Metadata::isOwnEmbeddedIdentifier(c.embedded, c.main), c.own) << c.main << " embedding " << c.embedded;
}

TEST(UninstallIdentity, ReadsNamesAndEmbeddedIdentifiersFromTheBundle) {
    UninstallFixture fixture;
    auto scenario = fixture.buildAcmeEditor();

    // The expected sets hold the main identifier plus the embedded ones that pass the ownership
    // rule, the display name, and the vendor word in two casings. Product words come only from
    // kept identifiers, so words from a foreign or sibling identifier, such as "downloader" or
    // "share", must be absent.
    auto metadata = Metadata::make("com.acme.editor", scenario.app);

    EXPECT_EQ(metadata.bundleIdentifiers, (std::set<std::string>{"com.acme.editor", "com.acme.editor.launcher",
                                                                  "com.acme.editor.renderer", "com.acme.editorshare"}));
    EXPECT_EQ(metadata.appNames, (std::set<std::string>{"Acme Editor"}));
    EXPECT_EQ(metadata.vendorNames, (std::set<std::string>{"acme", "Acme"}));
    for (const char* product : {"editor", "Editor", "renderer", "editorshare", "launcher"})
        EXPECT_TRUE(metadata.productNames.contains(product)) << product;
    EXPECT_FALSE(metadata.productNames.contains("downloader"));
    EXPECT_FALSE(metadata.productNames.contains("share")) << "a sibling's words are not the application's";
}

TEST(UninstallIdentity, AnIllFormedMainIdentifierStillLendsItsWords) {
    UninstallFixture fixture;
    auto app = fixture.makeApplication("Tool", "com.acme_corp.tool");
    auto metadata = Metadata::make("com.acme_corp.tool", app);
    // An ill-formed main identifier leaves bundleIdentifiers empty, yet its vendor and product
    // words still feed name matching.
    EXPECT_TRUE(metadata.bundleIdentifiers.empty());
    EXPECT_TRUE(metadata.vendorNames.contains("acme_corp"));
    EXPECT_TRUE(metadata.productNames.contains("tool"));

    // A bundle that does not exist still gets an application name, taken from its file name
    // without ".app".
    auto missing = Metadata::make("com.acme.gone", fixture.applications() / "Gone.app");
    EXPECT_EQ(missing.appNames, (std::set<std::string>{"Gone"}));
}

}  // namespace
