// A settings file read as a file from anywhere: whatever lies at its path (a FIFO, a
// folder, a device, a bomb of nested elements, a flood of values) is set aside without
// blocking or recursing, the defaults are used, and good settings are written again.
#include "app/AppServices.h"
#include "core/SettingsText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Points XDG_CONFIG_HOME at a folder of the test's own while it lasts. */
class ConfigHome
{
public:
    // The "scrivola" folder is created inside the temporary folder, and the app services are
    // released so that the next getAppProperties opens its settings under the new XDG_CONFIG_HOME.
    // The destructor releases them again before unsetting the variable and deleting the folder.
    ConfigHome()
    {
        folder.getFile().getChildFile ("scrivola").createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        releaseAppServices();
    }

    ~ConfigHome()
    {
        releaseAppServices();
        unsetenv ("XDG_CONFIG_HOME");
        folder.getFile().deleteRecursively();
    }

    std::string settingsPath() const { return folder.getFile().getFullPathName().toStdString() + "/scrivola/Scrivola.settings"; }

private:
    const juce::TemporaryFile folder;
};

// Reserves once for all copies; a million copies of "<a>" come to three million bytes.
std::string repeated (const std::string& text, int times)
{
    std::string all;
    all.reserve (text.size() * static_cast<std::size_t> (times));
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// Writes the text through juce::String as UTF-8 and reports whether writing succeeded.
bool writeFile (const std::string& path, const std::string& text)
{
    return juce::File (path).replaceWithText (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}

const std::string xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string seedValue = "<VALUE name=\"SEED\" val=\"4242\"/>";
}

TEST (SettingsFile, ThatCannotBeReadIsSetAsideAndTheDefaultsAreUsed)
{
    using Make = std::function<bool (const std::string& path)>;
    // Turns a fixed text into a Make that writes it at the path it is given.
    const auto withText = [] (std::string text) -> Make { return [text] (const std::string& path) { return writeFile (path, text); }; };
    // Each case puts something unreadable at the settings path. The nesting case has 16 levels of
    // <a>, while the next test reads 15; the values case has 20000 copies of the SEED value.
    const std::pair<const char*, Make> cases[] = {
        { "a FIFO", [] (const std::string& path) { return ::mkfifo (path.c_str(), 0600) == 0; } },
        { "a folder", [] (const std::string& path) { return ::mkdir (path.c_str(), 0700) == 0; } },
        { "a link to /dev/zero", [] (const std::string& path) { return ::symlink ("/dev/zero", path.c_str()) == 0; } },
        { "a million nested elements", withText (xmlHeader + "<PROPERTIES>" + seedValue + repeated ("<a>", 1000000)
                                                 + repeated ("</a>", 1000000) + "</PROPERTIES>") },
        { "elements nested one deeper than the bound", withText (xmlHeader + "<PROPERTIES>" + seedValue + repeated ("<a>", 16)
                                                                 + repeated ("</a>", 16) + "</PROPERTIES>") },
        { "more values than the bound", withText (xmlHeader + "<PROPERTIES>" + repeated (seedValue, 20000) + "</PROPERTIES>") },
        { "an entity declaration", withText (xmlHeader + "<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]><PROPERTIES>" + seedValue
                                             + "</PROPERTIES>") },
        { "another outer element", withText (xmlHeader + "<SETTINGS>" + seedValue + "</SETTINGS>") },
        { "no XML", withText ("SEED=4242\n") },
        { "bytes that are not UTF-8", [] (const std::string& path)
          {
              // The byte \xff cannot occur in UTF-8, so the bytes are written raw with
              // replaceWithData rather than through a juce::String.
              const std::string bytes = "<PROPERTIES><VALUE name=\"x\" val=\"\xff\"/></PROPERTIES>";
              return juce::File (path).replaceWithData (bytes.data(), bytes.size());
          } },
        { "a processing instruction among the values", withText (xmlHeader + "<PROPERTIES>" + seedValue + "<?a?>></PROPERTIES>") },
        { "a '<' inside a tag", withText (xmlHeader + "<PROPERTIES><VALUE name=\"a<?b\" val=\"c\"/>" + seedValue + "</PROPERTIES>") },
        { "a value that holds elements", withText (xmlHeader + "<PROPERTIES><VALUE name=\"x\"><L>t<M><N/></M></L></VALUE>"
                                                   + seedValue + "</PROPERTIES>") },
        { "an unclosed tag", withText (xmlHeader + "<PROPERTIES>" + seedValue + "<VALUE name=\"a\" val=\"b") },
    };

    for (const auto& [name, make] : cases)
    {
        // The case's name appears in every failure inside the loop.
        SCOPED_TRACE (name);
        // Each case gets its own config folder and freshly opened settings.
        const ConfigHome home;
        const auto path = home.settingsPath();
        ASSERT_TRUE (make (path));

        // The file's SEED must not be read. lstat finds the ".damaged" entry even when it is a
        // symbolic link, without following it to /dev/zero.
        EXPECT_EQ (getAppProperties().getUserSettings()->getValue (seedKey), "");
        struct stat aside {};
        EXPECT_EQ (::lstat ((path + ".damaged").c_str(), &aside), 0);

        // The settings are written again, as a regular file that the next start reads.
        getAppProperties().getUserSettings()->setValue (seedKey, "7");
        releaseAppServices();
        EXPECT_EQ (getAppProperties().getUserSettings()->getValue (seedKey), "7");
        EXPECT_TRUE (juce::File (path).existsAsFile());
    }
}

TEST (SettingsFile, WithinItsBoundsIsRead)
{
    // As deep and as many as the bounds allow, with '>' and '<' inside values and comments.
    const auto text = xmlHeader + "<!-- a <comment> -->\n<PROPERTIES>" + seedValue
                    + "<VALUE name=\"RECENT_FILES\" val=\"/a&gt;b/&lt;c\"/>" + repeated ("<a x='>'>", 15)
                    + repeated ("</a>", 15) + repeated ("<VALUE name=\"x\" val=\"1\"/>", scrivola::maxSettingsElements - 18)
                    + "</PROPERTIES>";
    // An empty string from settingsTextProblem means the text raised no problem.
    EXPECT_EQ (scrivola::settingsTextProblem (text), "");

    const ConfigHome home;
    ASSERT_TRUE (writeFile (home.settingsPath(), text));
    // The file is read as written, so SEED is 4242 and nothing is set aside.
    EXPECT_EQ (getAppProperties().getUserSettings()->getValue (seedKey), "4242");
    EXPECT_FALSE (juce::File (home.settingsPath() + ".damaged").exists());
}
