/*
 * Tests the file-URL helpers in both directions and the generic URL syntax check. Each path
 * becomes a percent-encoded file URL that passes isValid, and filePath turns that URL back into
 * the path without trailing slashes. filePath refuses other schemes, a named server host, a
 * relative file URL and an encoded NUL.
 */
#include <gtest/gtest.h>

#include "Platform/Files/Url.hpp"

using namespace tilio;

TEST(Url, FileUrlsPercentEncodeAndMarkFolders) {
    // The cases show that characters such as &, (, +, comma, =, ~, !, $, ' and * stay as they are.
    // Space, %, ?, #, brackets, double quote, semicolon, angle brackets, backslash, caret,
    // backtick, braces and bar are encoded, and non-ASCII text is encoded byte by byte from its
    // UTF-8 form.
    struct Case {
        const char* path;
        bool folder;
        const char* url;
    } cases[] = {
        {"/Applications/Safari.app", true, "file:///Applications/Safari.app/"},
        {"/Applications/Safari.app/", true, "file:///Applications/Safari.app/"},
        {"/Applications/My App.app", true, "file:///Applications/My%20App.app/"},
        {"/Applications/A&B (1)+x,y=z~!$'*.app", false, "file:///Applications/A&B%20(1)+x,y=z~!$'*.app"},
        {"/tmp/50%?#[]\";<>\\^`{|}", false, "file:///tmp/50%25%3F%23%5B%5D%22%3B%3C%3E%5C%5E%60%7B%7C%7D"},
        {"/Applications/日本語.app", true, "file:///Applications/%E6%97%A5%E6%9C%AC%E8%AA%9E.app/"},
        {"/", true, "file:///"},
    };
    for (const auto& c : cases) {
        std::string url = Url::fileUrl(c.path, c.folder);
        EXPECT_EQ(url, c.url) << c.path;
        EXPECT_TRUE(Url::isValid(url)) << url;
        // The folder mark fileUrl adds is not part of the path, so trailing slashes are dropped
        // except for the lone root: a path ending in a slash comes back without it, and "/" stays
        // "/".
        std::string expectedPath = c.path;
        while (expectedPath.size() > 1 && expectedPath.back() == '/') expectedPath.pop_back();
        EXPECT_EQ(Url::filePath(url), std::filesystem::path(expectedPath)) << url;
    }
}

TEST(Url, FilePathRefusesOtherUrls) {
    for (const char* url : {"http://example.com/a", "file://server/share/a", "file:relative", "tilio://folder/X",
                            "file:///a%00b", "not a url"})
        EXPECT_FALSE(Url::filePath(url).has_value()) << url;
    EXPECT_EQ(Url::filePath("file://localhost/tmp/a%20b"), std::filesystem::path("/tmp/a b"));
}

TEST(Url, ValidationFollowsTheGenericSyntax) {
    for (const char* good : {"file:///Applications/Safari.app/", "tilio://folder/6F1D2C3B-0A4E-4F5B-9C8D-7E6F5A4B3C2D",
                             "https://user:pw@example.com:8080/a/b?q=1&r=/x#frag", "http://[::1]:80/",
                             "http://[2001:db8::7]/", "http://[::ffff:192.0.2.1]/", "mailto:a@b.c", "relative/path",
                             "a", "/absolute", "?query", "#fragment", "x:", "urn:isbn:0451450523"})
        EXPECT_TRUE(Url::isValid(good)) << good;
    // Among the refused: a port with a letter in it, an unclosed or nine-group IPv6 literal, a
    // percent sign without two hex digits after it, a second '#', raw non-ASCII, and brackets in a
    // host that is no IPv6 literal.
    for (const char* bad : {"", "has space", "file:///a b", "://x", "1http://x", "http://x:8o/", "http://[::1/",
                            "http://[1:2:3:4:5:6:7:8:9]/", "a%2", "a%zz", "a#b#c", "日本", "a<b>", "http://a b/",
                            "x\"y", "http://ex[ample].com/"})
        EXPECT_FALSE(Url::isValid(bad)) << bad;
}
