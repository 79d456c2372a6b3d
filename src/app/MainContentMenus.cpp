// Menus, commands and their keys, settings and help.
#include "app/MainContentComponent.h"

#include "app/AppServices.h"
#include "app/CommandIDs.h"
#include "app/SettingsComponent.h"
#include "core/Resources.h"
#include "core/Version.h"
#include "platform/DefaultApplication.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"

namespace
{
    // New Seed picks a number below this: short enough to note down.
    constexpr int maxChosenSeed = 100000;

    // The About box: what Scrivola is, in sentences, and a link to the guide.
    class AboutComponent : public juce::Component
    {
    public:
        // Takes the action the guide link runs; showAbout passes one that opens the user guide.
        explicit AboutComponent (std::function<void()> openGuide)
        {
            text.setText ("Scrivola " + juce::String (scrivola::version) + "\n\n"
                          "Scrivola makes experimental text from short pieces of code: Markov chains, "
                          "text methods, L-systems, grammars and Lua programs. "
                          "It was made by the Scrivola developers.\n\n"
                          "Scrivola is free software: you can redistribute it and/or modify it under the "
                          "terms of the GNU General Public License, version 3 or (at your option) any later "
                          "version (GPL-3.0-or-later). It comes with no warranty. It is built on JUCE, "
                          "used under the GNU General Public License, version 3.",
                          juce::dontSendNotification);
            text.setJustificationType (juce::Justification::topLeft);
            addAndMakeVisible (text);

            guideLink.setButtonText ("Read the user guide");
            guideLink.onClick = std::move (openGuide);
            addAndMakeVisible (guideLink);
            // The fixed size of the dialog content; openDialog makes the dialog not resizable.
            setSize (460, 235);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        }

        void resized() override
        {
            // With a 16-pixel margin, a 24-pixel strip at the bottom holds the link in its
            // leftmost 180 pixels, and the text fills the rest.
            auto area = getLocalBounds().reduced (16);
            guideLink.setBounds (area.removeFromBottom (24).removeFromLeft (180));
            text.setBounds (area);
        }

    private:
        juce::Label text;
        juce::HyperlinkButton guideLink;
    };

    // The guide's location comes from the resources path, converted from UTF-8.
    juce::File userGuideFile()
    {
        return juce::File (juce::String::fromUTF8 (scrivola::getResourcePath ("guide.html").c_str()));
    }
}

//==============================================================================
juce::DialogWindow* MainContentComponent::openDialog (const juce::String& title, std::unique_ptr<juce::Component> content)
{
    // The dialog owns the content once it is released into the options.
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;

    // launchAsync returns the dialog, or null if none was made. Only an existing dialog is centred
    // over this component.
    auto* dialog = options.launchAsync();
    if (dialog != nullptr)
        dialog->centreAroundComponent (this, dialog->getWidth(), dialog->getHeight());
    return dialog;
}

void MainContentComponent::openSettings()
{
    // The settings component works on this component, and the callbacks below apply changes as
    // they are made.
    auto settings = std::make_unique<SettingsComponent> (*this);
    // Megabytes are turned into bytes by a shift of 20: 64 becomes 67,108,864.
    settings->onRunMemoryChange = [this] (int megabytes) { runs.getService()->setMemoryLimit (static_cast<std::size_t> (megabytes) << 20); };
    settings->onHistoryBudgetChange = [this] (int megabytes) { setHistoryBudget (static_cast<std::size_t> (megabytes) << 20); };
    // The result of listenForOsc is handed back to the settings component.
    settings->onOscChange = [this] (int port, bool allNetworks) { return listenForOsc (port, allNetworks); };
    // The problem the stage currently reports is shown when the dialog opens.
    settings->oscProblem.setText (stage->getProblem(), juce::dontSendNotification);
    // The dialog pointer is kept in settingsDialog.
    settingsDialog = openDialog ("Settings", std::move (settings));
}

void MainContentComponent::showAbout()
{
    // The link holds a SafePointer, so clicking it after the main component has gone does nothing.
    openDialog ("About Scrivola", std::make_unique<AboutComponent> ([target = juce::Component::SafePointer<MainContentComponent> (this)]
    {
        if (target != nullptr)
            target->openWebsite();
    }));
}

// Opens the user guide with the default application. If that fails, an alert shows the guide's
// path instead.
void MainContentComponent::openWebsite()
{
    const auto guide = userGuideFile();
    juce::Component::SafePointer<MainContentComponent> target (this);
    auto showWhereTheGuideIs = [target, guide]
    {
        // The fallback is posted to the message thread, so the alert is built there whichever
        // thread reports the failure, and only while the component still exists.
        juce::MessageManager::callAsync ([target, guide]
        {
            if (target != nullptr)
                target->showGuideLocation (guide);
        });
    };

    // A failure reported at once runs the same fallback as a failure reported later.
    if (! scrivola::openWithDefaultApplication (guide.getFullPathName().toStdString(), showWhereTheGuideIs))
        showWhereTheGuideIs();
}

void MainContentComponent::showGuideLocation (const juce::File& guide)
{
    // Copy Path returns 1 and OK returns 0, so only Copy Path touches the clipboard.
    constexpr int copyPath = 1;
    auto* box = new juce::AlertWindow ("User Guide",
                                       "No web browser could open the user guide. You can open this file in one:\n\n"
                                           + guide.getFullPathName(),
                                       juce::MessageBoxIconType::InfoIcon, this);
    box->addButton ("Copy Path", copyPath);
    box->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    box->enterModalState (true, juce::ModalCallbackFunction::create ([guide] (int result)
    {
        if (result == copyPath)
            juce::SystemClipboard::copyTextToClipboard (guide.getFullPathName());
    }), true);
}

//==============================================================================
void MainContentComponent::setSeed (unsigned int newSeed, bool locked)
{
    // The runner takes the document's locked seed rather than newSeed.
    document.setSeed (newSeed, locked);
    if (runner != nullptr)
        runner->seed = document.getLockedSeed();
    // The show window is redrawn, because the drawing starts from the seed.
    redrawShowWindow(); // the drawing starts from the seed
    // The command status is refreshed so the Lock Seed tick, and the seed number in its name,
    // match the new seed.
    getCommandManager().commandStatusChanged();
}

void MainContentComponent::askForSeed()
{
    auto* box = new juce::AlertWindow ("Seed", "Every Run and drawing will start from this number:",
                                       juce::MessageBoxIconType::QuestionIcon, this);
    // The field starts with the current seed.
    box->addTextEditor ("seed", juce::String (document.getSeed()));
    // At most 10 digits can be typed, so the value is never negative but can exceed 32 bits.
    box->getTextEditor ("seed")->setInputRestrictions (10, "0123456789");
    box->addButton ("Lock", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<MainContentComponent> target (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target, box] (int result)
    {
        // The text is read inside the callback, before the self-deleting box goes away.
        const auto typed = box->getTextEditorContents ("seed");
        if (target != nullptr && result == 1 && typed.isNotEmpty())
            target->setSeed (static_cast<unsigned int> (juce::jmin<juce::int64> (typed.getLargeIntValue(), 4294967295LL)), true);
    }), true);
}

//==============================================================================
juce::StringArray MainContentComponent::getMenuBarNames()
{
    // The order of these names is the index order that getMenuForIndex switches on.
    return { "File", "Edit", "Program", "Show", "Help" };
}

juce::PopupMenu MainContentComponent::getMenuForIndex (int index, const juce::String&)
{
    auto& commands = getCommandManager();
    juce::PopupMenu menu;

    // Each case builds one menu of the bar. An index with no case gets an empty menu.
    switch (index)
    {
        case 0:
            menu.addCommandItem (&commands, CommandIDs::newFile);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::open);
            menu.addCommandItem (&commands, CommandIDs::importGrammar);
            menu.addCommandItem (&commands, CommandIDs::save);
            menu.addCommandItem (&commands, CommandIDs::saveAs);
            menu.addCommandItem (&commands, CommandIDs::saveResults);
            menu.addCommandItem (&commands, CommandIDs::exportImage);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::run);
            menu.addCommandItem (&commands, CommandIDs::variations);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::settings);
            menu.addSeparator();
            menu.addCommandItem (&commands, juce::StandardApplicationCommandIDs::quit);
            break;
        case 1:
            menu.addCommandItem (&commands, CommandIDs::undo);
            menu.addCommandItem (&commands, CommandIDs::redo);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::wrapLines);
            break;
        case 2:
            menu.addCommandItem (&commands, CommandIDs::convertToProgram);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::lockSeed);
            menu.addCommandItem (&commands, CommandIDs::setSeed);
            menu.addCommandItem (&commands, CommandIDs::newSeed);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::live);
            break;
        case 3:
        {
            menu.addCommandItem (&commands, CommandIDs::show);
            menu.addCommandItem (&commands, CommandIDs::present);
            juce::PopupMenu displays;
            // Each display gets the item ID presentOnFirstItem plus its index. The display shown
            // now is ticked, and the label reads, for example, "Display 1 (main), 1920 × 1080".
            const auto all = presentableDisplays();
            for (int i = 0; i < all.size(); ++i)
            {
                const auto area = all.getReference (i).totalArea;
                displays.addItem (presentOnFirstItem + i,
                                  "Display " + juce::String (i + 1) + (all.getReference (i).isMain ? " (main), " : ", ")
                                      + juce::String (area.getWidth()) + juce::String::fromUTF8 (" \xc3\x97 ") + juce::String (area.getHeight()),
                                  true, presentedDisplay() == i);
            }
            menu.addSubMenu ("Present on", displays);
            break;
        }
        case 4:
            menu.addCommandItem (&commands, CommandIDs::moreInfo);
           #if ! JUCE_MAC
            // Without an application menu the About item ends the Help menu.
            menu.addCommandItem (&commands, CommandIDs::about);
           #endif
            break;
        default:
            break;
    }

    return menu;
}

void MainContentComponent::menuItemSelected (int itemID, int topLevelMenuIndex)
{
    // About is handled here only when the top-level index is -1. In the Help menu it is a command
    // item and reaches perform instead.
    if (itemID == CommandIDs::about && topLevelMenuIndex == -1)
        showAbout();
    // Display item IDs map back to the display's index; IDs outside this range are not handled
    // here.
    if (itemID >= presentOnFirstItem && itemID < presentOnFirstItem + maxPresentDisplays)
        presentOn (itemID - presentOnFirstItem);
}

//==============================================================================
void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Every command that getCommandInfo describes and perform handles, with quit added too.
    commands.addArray ({ CommandIDs::run, CommandIDs::variations, CommandIDs::save, CommandIDs::saveAs, CommandIDs::saveResults, CommandIDs::exportImage, CommandIDs::open, CommandIDs::importGrammar,
                         CommandIDs::newFile, CommandIDs::speak, CommandIDs::show, CommandIDs::undo,
                         CommandIDs::redo, CommandIDs::wrapLines, CommandIDs::settings, CommandIDs::about, CommandIDs::moreInfo,
                         CommandIDs::convertToProgram, CommandIDs::lockSeed, CommandIDs::setSeed, CommandIDs::newSeed,
                         CommandIDs::live, CommandIDs::present });
    commands.add (juce::StandardApplicationCommandIDs::quit);
}

// Looks up the command in a static table, built once, and fills in its name, description, category
// and default key. State-dependent flags are then added for a few commands.
void MainContentComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // commandModifier stands for the platform's usual command key.
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct Entry { juce::CommandID id; const char* name; const char* description; const char* category; juce::juce_wchar key; int modifiers; };
    static const Entry entries[] = {
        { CommandIDs::settings, "Settings...", "Show Settings", "General", ',', command },
        { CommandIDs::run, "Run", "Run the code", "Code", 'r', command },
        { CommandIDs::variations, "Variations\xe2\x80\xa6", "Run the code with several seeds side by side", "Code", 'r', command | shift },
        { CommandIDs::save, "Save", "Save the code", "Code", 's', command },
        { CommandIDs::saveAs, "Save As\xe2\x80\xa6", "Save the code under a new name", "Code", 0, 0 },
        { CommandIDs::saveResults, "Save Results As\xe2\x80\xa6", "Save the results text", "Code", 's', command | shift },
        { CommandIDs::exportImage, "Export", "Export image", "Code", 'e', command },
        { CommandIDs::open, "Open", "Open code file", "Code", 'o', command },
        { CommandIDs::importGrammar, "Import\xe2\x80\xa6", "Import a Tracery grammar into the Grammar mode", "Code", 0, 0 },
        { CommandIDs::newFile, "New", "New code file", "Code", 'n', command },
        { CommandIDs::speak, "Speak", "Speak results", "Code", 't', command },
        { CommandIDs::show, "Show", "Show results", "Code", 'd', command },
        { CommandIDs::present, "Present", "Present the show window on the display chosen last", "Code", 'd', command | shift },
        { CommandIDs::undo, "Undo", "Undo result changes", "Edit", 'z', command },
        { CommandIDs::redo, "Redo", "Redo result changes", "Edit", 'z', command | shift },
        { CommandIDs::wrapLines, "Wrap Lines", "Wrap the lines of a Markov source at the editor's width", "Edit", 0, 0 },
        { CommandIDs::convertToProgram, "Convert To Program", "Convert To Program", "Program", 0, 0 },
        { CommandIDs::lockSeed, "Lock Seed", "Start every Run and drawing from the same seed", "Program", 0, 0 },
        { CommandIDs::setSeed, "Set Seed\xe2\x80\xa6", "Choose the seed and lock it", "Program", 0, 0 },
        { CommandIDs::newSeed, "New Seed", "Pick a fresh seed and lock it", "Program", 0, 0 },
        { CommandIDs::live, "Live", "Restart the program whenever its changed code compiles", "Program", 0, 0 },
        { CommandIDs::about, "About Scrivola...", "Show About", "Apple", 0, 0 },
        { CommandIDs::moreInfo, "More info...", "Shows the Scrivola user guide", "Help", 0, 0 },
        // As the application registers it too.
        { juce::StandardApplicationCommandIDs::quit, "Quit", "Quits the application", "Application", 'q', command },
    };

    for (const auto& entry : entries)
        if (entry.id == id)
        {
            // Names are read as UTF-8 because some hold non-ASCII characters.
            info.setInfo (juce::String::fromUTF8 (entry.name), entry.description, entry.category, 0);
            // A key of 0 in the table means the command has no default key.
            if (entry.key != 0)
                info.addDefaultKeypress (static_cast<int> (entry.key), juce::ModifierKeys (entry.modifiers));
            if (id == CommandIDs::exportImage)
                info.setActive (modeExports()); // Markov, Grammar and Methods results are text
            if (id == CommandIDs::convertToProgram)
                info.setActive (modeConverts());
            if (id == CommandIDs::wrapLines)
            {
                // Wrap Lines is active only in Markov mode, and its tick follows wrapLines.
                info.setActive (currentMode() == scrivola::markovMode); // the other modes' code is in lines
                info.setTicked (wrapLines);
            }
            if (id == CommandIDs::live)
            {
                // Live is active only in program mode, and its tick follows whether runs is live.
                info.setActive (currentMode() == scrivola::programMode);
                info.setTicked (runs.isLive());
            }
            if (id == CommandIDs::lockSeed)
            {
                // The short name carries the current seed, so after setSeed's status refresh the
                // menu shows, for example, "Lock Seed (42)".
                info.shortName = "Lock Seed (" + juce::String (document.getSeed()) + ")";
                info.setTicked (document.isSeedLocked());
            }
            return;
        }
}

bool MainContentComponent::modeExports() const
{
    // A mode exports only when the runner exists and offers a non-empty export wildcard.
    return runner != nullptr && ! runner->getExportWildcard().empty();
}

// Only the grammar, L-system and methods modes can be converted to a program.
bool MainContentComponent::modeConverts() const
{
    const int mode = currentMode();
    return mode == scrivola::grammarMode || mode == scrivola::lsystemMode || mode == scrivola::methodsMode;
}

void MainContentComponent::exportShownResults()
{
    // Does nothing in a mode that does not export.
    if (! modeExports())
        return;

    // The export writes what the show window presents, so it opens first.
    if (showWindow == nullptr)
        showResults (-1, -1);
    // If showResults did not open a window, nothing is exported.
    if (showWindow != nullptr)
        showWindow->exportImage();
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    // Commands this component does not handle are passed up to the first parent that is a command
    // target.
    return findFirstTargetParentComponent();
}

bool MainContentComponent::perform (const InvocationInfo& invocation)
{
    // Returns false for a command it does not know, and true once one has run.
    switch (invocation.commandID)
    {
        case CommandIDs::settings:         openSettings(); break;
        case CommandIDs::run:              runCode(); break;
        case CommandIDs::variations:       openVariations(); break;
        case CommandIDs::save:             saveCode(); break;
        case CommandIDs::saveAs:           saveFileAs(); break;
        case CommandIDs::saveResults:      saveResultsAs(); break;
        case CommandIDs::exportImage:      exportShownResults(); break;
        case CommandIDs::open:             openFile(); break;
        case CommandIDs::importGrammar:    importGrammar(); break;
        case CommandIDs::newFile:          newFile(); break;
        case CommandIDs::speak:            speakResults(); break;
        case CommandIDs::show:             showResults (-1, -1); break;
        // Presents on the display stored in the settings, or on display 0 when none is stored.
        case CommandIDs::present:          presentOn (getAppProperties().getUserSettings()->getIntValue (presentDisplayKey, 0)); break;
        case CommandIDs::undo:             undoManager.undo(); break;
        case CommandIDs::redo:             undoManager.redo(); break;
        // Menu commands for toggles flip the current state: Wrap Lines here, Live two lines below.
        case CommandIDs::wrapLines:        setWrapLines (! wrapLines); break;
        case CommandIDs::convertToProgram: convertToProgram(); break;
        case CommandIDs::live:             setLive (! runs.isLive()); break;
        // Lock Seed keeps the seed number and flips only the lock.
        case CommandIDs::lockSeed:         setSeed (document.getSeed(), ! document.isSeedLocked()); break;
        case CommandIDs::setSeed:          askForSeed(); break;
        // New Seed locks a random number from 0 to 99,999.
        case CommandIDs::newSeed:          setSeed (static_cast<unsigned int> (juce::Random::getSystemRandom().nextInt (maxChosenSeed)), true); break;
        case CommandIDs::about:            showAbout(); break;
        case CommandIDs::moreInfo:         openWebsite(); break;
        case juce::StandardApplicationCommandIDs::quit:
            if (auto* application = juce::JUCEApplication::getInstance())
                application->systemRequestedQuit(); // asks first about unsaved work
            break;
        default:                           return false;
    }
    return true;
}
