// ShortcutsTest.cpp: the ready-made shortcuts and the extension's action list.
#include "actions/Shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sablewick {
namespace {

TEST(ShortcutsTest, CatalogueListsOpenThenRun) {
    const std::vector<AppShortcut> shortcuts = SablewickShortcuts::appShortcuts();
    ASSERT_EQ(shortcuts.size(), 2u);

    const AppShortcut& open = shortcuts[0];
    EXPECT_EQ(open.action, ActionKind::openCurl);
    EXPECT_EQ(open.shortTitle, "Open cURL");
    EXPECT_EQ(open.systemImageName, "bolt.horizontal.circle");
    ASSERT_EQ(open.phrases.size(), 3u);
    EXPECT_EQ(renderPhrase(open.phrases[0]), "Open cURL in Mirelet");
    EXPECT_EQ(renderPhrase(open.phrases[1]), "Paste cURL into Mirelet");
    EXPECT_EQ(renderPhrase(open.phrases[2]), "New Mirelet request");

    const AppShortcut& run = shortcuts[1];
    EXPECT_EQ(run.action, ActionKind::runCurl);
    EXPECT_EQ(run.shortTitle, "Run cURL");
    EXPECT_EQ(run.systemImageName, "paperplane");
    ASSERT_EQ(run.phrases.size(), 2u);
    EXPECT_EQ(renderPhrase(run.phrases[0]), "Run cURL with Mirelet");
    EXPECT_EQ(renderPhrase(run.phrases[1]), "Send cURL with Mirelet");

    for (const AppShortcut& shortcut : shortcuts) {
        for (std::string_view phrase : shortcut.phrases) {
            SCOPED_TRACE(phrase);
            const auto at = phrase.find(applicationNameToken);
            ASSERT_NE(at, std::string_view::npos);
            EXPECT_EQ(phrase.find(applicationNameToken, at + 1), std::string_view::npos);
            const bool atEnd = at + applicationNameToken.size() == phrase.size();
            EXPECT_EQ(atEnd, !phrase.ends_with(" request"));
        }
    }
}

TEST(ShortcutsTest, RenderPhraseReplacesEveryToken) {
    EXPECT_EQ(renderPhrase("no token"), "no token");
    EXPECT_EQ(renderPhrase("${applicationName}"), "Mirelet");
    EXPECT_EQ(renderPhrase("${applicationName} and ${applicationName}", "X"), "X and X");
    EXPECT_EQ(renderPhrase("${applicationNam}"), "${applicationNam}");
}

TEST(ShortcutsTest, ExtensionDispatchesByTypeName) {
    const auto actions = SablewickIntentsExtension::actions();
    ASSERT_EQ(actions.size(), 2u);
    for (ActionKind kind : actions) {
        SCOPED_TRACE(typeName(kind));
        EXPECT_EQ(SablewickIntentsExtension::actionNamed(typeName(kind)), kind);
        EXPECT_EQ(declaration(kind).kind, kind);
    }
    EXPECT_EQ(SablewickIntentsExtension::actionNamed("RunCurlIntent"), ActionKind::runCurl);
    EXPECT_EQ(SablewickIntentsExtension::actionNamed("OpenCurlIntent"), ActionKind::openCurl);
    EXPECT_EQ(SablewickIntentsExtension::actionNamed("runCurlIntent"), std::nullopt);
    EXPECT_EQ(SablewickIntentsExtension::shortcuts(), SablewickShortcuts::appShortcuts());
}

}  // namespace
}  // namespace sablewick
