/*
 * Tests the reader of the examples text: lines tagged TITLE:, PAR: and CODE: up to $CODE, each
 * example ended by $$, become items holding a title, a list of parameters and the code. The load
 * helper feeds a wide string to readText on a new Examples object, and each test checks the items
 * that result. The edge cases show how tags, line endings, a byte order mark and missing end tags
 * are treated. Two further tests cover the message for a mismatched end tag, printed on standard
 * error, and readWideFile with bytes that are not valid UTF-8 and with a missing file.
 */
#include "modes/Examples.h"

#include <gtest/gtest.h>


namespace
{
// Each call reads into a new Examples object, so items from an earlier text never carry over into
// the next test.
scrivola::Examples load (const std::wstring& text)
{
    scrivola::Examples examples;
    examples.readText (text);
    return examples;
}
}

TEST (ExamplesLoader, ReadsWellFormedExamples)
{
    // The first example has three PAR lines: the space after the tag is dropped, so "PAR: axiom:
    // F" gives "axiom: F" and "PAR:x" gives "x". Its code block holds a blank line.
    const auto examples = load (L"TITLE: First\nPAR: axiom: F\nPAR: angle: 90\nPAR:x\nCODE:\nF = FF;\n\nG = F;\n$CODE\n$$\n"
                                L"TITLE:Second\nCODE:\nplain\n$CODE\n$$\n");
    ASSERT_EQ (examples.items.size(), 2u);

    EXPECT_EQ (examples.items[0].title, "First");
    // The blank line inside the block is kept, and the code ends with the line feed that comes
    // before $CODE.
    EXPECT_EQ (examples.items[0].code, L"F = FF;\n\nG = F;\n");
    EXPECT_EQ (examples.items[0].parameters, (std::vector<std::wstring> { L"axiom: F", L"angle: 90", L"x" }));

    EXPECT_EQ (examples.items[1].title, "Second");
    // An example with no PAR lines has an empty parameter list. The title is a narrow string and
    // is compared with a narrow literal, while the code is compared with a wide one.
    EXPECT_TRUE (examples.items[1].parameters.empty());
}

TEST (ExamplesLoader, FormatEdgeCases)
{
    // Title and code are checked only when count is above zero, because an example that is lost
    // leaves nothing to index.
    struct Case { const char* what; std::wstring text; size_t count; std::string title; std::wstring code; };
    // For example, a byte order mark in front of the first line means that line no longer begins
    // with "TITLE:", so the title stays empty but the code is still read. Without the final $$
    // nothing is stored.
    const Case cases[] = {
        { "two titles take the first", L"TITLE: a\nTITLE: b\nCODE:\nx\n$CODE\n$$\n", 1, "a", L"x\n" },
        { "CR LF keeps CR in code, trims titles", L"TITLE: t\r\nCODE:\r\nx\r\n$CODE\r\n$$\r\n", 1, "t", L"x\r\n" },
        { "byte order mark hides the first title", L"\uFEFFTITLE: t\nCODE:\nx\n$CODE\n$$\n", 1, "", L"x\n" },
        { "$$ and $CODE with trailing characters", L"TITLE: t\nCODE:\nx\n$CODE end\n$$ end\n", 1, "t", L"x\n" },
        { "missing last $$ loses the example", L"TITLE: t\nCODE:\nx\n$CODE\n", 0, "", L"" },
        { "$$ closes an open code block", L"TITLE: t\nCODE:\nx\n$$\n", 1, "t", L"x\n" },
        { "last line without line feed", L"TITLE: t\nCODE:\nx\n$CODE\n$$", 1, "t", L"x\n" },
        { "lower-case tags are text", L"title: t\nCODE:\nx\n$CODE\n$$\n", 1, "", L"x\n" },
    };

    for (const auto& c : cases)
    {
        const auto examples = load (c.text);
        ASSERT_EQ (examples.items.size(), c.count) << c.what;
        if (c.count > 0)
        {
            EXPECT_EQ (examples.items[0].title, c.title) << c.what;
            EXPECT_EQ (examples.items[0].code, c.code) << c.what;
        }
    }
}

TEST (ExamplesLoader, MismatchedEndTagIsReportedOnStandardError)
{
    // Standard output is captured as well, so the test can show that the message goes only to
    // standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The stray $CODE comes before any CODE: block, so the report names an empty property. The
    // CODE: block that follows is still read as normal.
    const auto examples = load (L"TITLE: t\nstray\n$CODE\nCODE:\ny\n$CODE\n$$\n");
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ (errors, "end tag mismatches property named \"\"\n");
    ASSERT_EQ (examples.items.size(), 1u);
    EXPECT_EQ (examples.items[0].code, L"y\n");
}

TEST (ExamplesLoader, ReadsFilesUpToTheFirstInvalidByte)
{
    // SCRIVOLA_TEST_DATA is a macro naming the folder of test data. Reading keeps the valid
    // two-byte character before the first bad byte and drops everything from that byte on.
    const auto path = std::string (SCRIVOLA_TEST_DATA) + "/examples-invalid-utf8.txt";
    EXPECT_EQ (scrivola::readWideFile (path), L"TITLE: \u00e4\nCODE:\n");
    // A file that cannot be opened yields an empty string rather than an error.
    EXPECT_EQ (scrivola::readWideFile ("/no/such/file"), L"");
}
