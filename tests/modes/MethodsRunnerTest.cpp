/*
 * Checks that the methods runner applies the command named in textParameters["command"] to
 * inputText, and leaves the text as it is when no known command is given.
 */
#include "modes/MethodsRunner.h"
#include "modes/Modes.h"

#include <gtest/gtest.h>

TEST (MethodsRunner, AppliesTheCommandParameterToTheInputText)
{
    auto runner = scrivola::createRunner (scrivola::methodsMode);
    ASSERT_EQ (runner->getMode(), 4);
    EXPECT_TRUE (runner->getExamples().empty());

    runner->inputText = "B\xc3\xa4ume";
    EXPECT_EQ (runner->run (nullptr), "B\xc3\xa4ume"); // no command: unchanged

    runner->textParameters["command"] = "reverse";
    // The literal is split because \xa4B would read B as one more hex digit. Reversal keeps ä's
    // two bytes together.
    EXPECT_EQ (runner->run (nullptr), "emu\xc3\xa4" "B");

    runner->textParameters["command"] = "vowels only";
    EXPECT_EQ (runner->run (nullptr), "\xc3\xa4ue");

    runner->textParameters["command"] = "Reverse";
    // Command names are case-sensitive: "Reverse" matches nothing and leaves the text unchanged,
    // without an error.
    EXPECT_EQ (runner->run (nullptr), "B\xc3\xa4ume");
    EXPECT_FALSE (runner->hasErrors);
}
