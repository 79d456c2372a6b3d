// The code document: examples, code files, and the question about unsaved changes.
#include "app/MainContentComponent.h"

#include "app/AppServices.h"
#include "app/CodeFiles.h"
#include "app/FileDialogs.h"
#include "app/MainContentShared.h"
#include "app/RunParameters.h"
#include "app/WorkRecovery.h"
#include "core/FileReplacement.h"
#include "core/TextConversion.h"
#include "engines/grammar/Tracery.h"
#include "engines/lsystem/PngWriter.h"
#include "modes/Making.h"
#include "modes/MarkovRunner.h"
#include "platform/RegularFile.h"
#include "platform/X11Windows.h"
#include "ui/ResultsView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace mainContent;

namespace
{
    const juce::String unsavedChangesTitle = "Unsaved Changes";
    const juce::String discardQuestion = "You have unsaved changes. Do you want to discard them?";

    /** The longest code file opened: five million characters (a long novel) in UTF-8's
        longest characters. The code editor holds and colours the whole text; longer
        Markov sources are for the command line, whose runner learns up to
        MarkovRunner::maxSourceLength characters. */
    constexpr std::int64_t maxCodeFileBytes = 4 * static_cast<std::int64_t> (5'000'000);

    /** Reads an opened regular file as code: the problem when it is too long for any
        mode or cannot be read, else nothing. */
    std::optional<std::string> readCode (const scrivola::RegularFile& opened, const juce::File& file, juce::String& text)
    {
        // The size is checked before any text is read, so an oversized file is refused without
        // being loaded: maxCodeFileBytes is 4 × 5,000,000 = 20,000,000 bytes, and a
        // 25,000,000-byte file gets a message naming both numbers.
        if (opened.getSize() > maxCodeFileBytes)
            return file.getFullPathName().toStdString() + " is " + std::to_string (opened.getSize()) + " bytes long, more than the "
                 + std::to_string (maxCodeFileBytes) + " bytes of the longest code a mode takes";
        // readCodeFile fills text; when it fails, its error message becomes the problem string and
        // text is not used.
        if (const auto read = readCodeFile (file, text); read.failed())
            return read.getErrorMessage().toStdString();
        // No problem means text now holds the whole file.
        return std::nullopt;
    }
}

//==============================================================================
void MainContentComponent::fillExamples()
{
    // A local copy of the runner's examples. Each combo box ID is the example's index plus one,
    // because ID 0 means nothing is selected.
    const auto examples = runner->getExamples();

    examplesBox->clear (juce::sendNotificationAsync);
    for (size_t i = 0; i < examples.size(); ++i)
        examplesBox->addItem (fromUtf8 (examples[i].title), static_cast<int> (i) + 1);

    // The notification sent by the next setSelectedId arrives after loadExample(0) has already
    // run. The flag makes comboBoxChanged drop that one notification instead of loading the first
    // example a second time, and comboBoxChanged clears the flag again.
    ignoreExampleChange = true;
    // If the runner has no examples, loadExample returns at once and this -1 stays, meaning no
    // example is loaded.
    loadedExample = -1;
    examplesBox->setSelectedId (1, juce::sendNotificationAsync);
    // This loads directly, without the unsaved-changes question, because refilling the list
    // replaces whatever example was shown.
    loadExample (0);
}

// Called when the user picks an example. Unsaved code gets the discard-or-save question first, and
// the example is loaded only if that question is answered with go ahead.
void MainContentComponent::chooseExample (int index)
{
    // Cancel leaves the list showing the example that is still loaded.
    auto keepShown = [this]
    {
        // IDs are index plus one, so a loadedExample of -1 gives ID 0, which empties the
        // selection. No notification is sent, so resetting the list does not count as a new
        // choice.
        examplesBox->setSelectedId (loadedExample + 1, juce::dontSendNotification);
    };

    if (hasUnsavedChanges())
        askAboutUnsavedChanges ([this, index] { loadExample (index); }, keepShown);
    else
        loadExample (index);
}

void MainContentComponent::loadExample (int index)
{
    const auto examples = runner->getExamples();
    // An index outside the list changes nothing: the editor, runner and title stay as they were.
    if (index < 0 || index >= static_cast<int> (examples.size()))
        return;

    const auto& example = examples[static_cast<size_t> (index)];
    // The example's code is converted to UTF-8 once, so the editor and the runner hold exactly the
    // same text.
    const auto code = scrivola::toUtf8 (example.code);
    codeEditor->loadContent (fromUtf8 (code));
    runner->code = code;
    // An example comes from no file, so it has no script origin.
    document.setScriptOrigin (juce::File());
    loadedExample = index;
    // The selection is set without a notification, so comboBoxChanged does not start a second
    // load.
    examplesBox->setSelectedId (index + 1, juce::dontSendNotification);
    // The file field is emptied so a later Save asks for a name (saveCode falls back to
    // saveFileAs) instead of writing the example over the last file opened.
    fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
    updateTitle();

    std::optional<std::wstring> axiom;
    // ofExample may fill axiom. When it does, the axiom is shown as the results.
    showParameters (RunParameters::ofExample (example, axiom));
    if (axiom.has_value())
    {
        replaceResults (std::make_shared<const std::wstring> (std::move (*axiom)), resultsColour);
        markResultsSaved(); // the example's own start, no work of the user's
    }
}

// Marks the code as coming from no example. ID 0 leaves the list with no visible selection, and no
// notification is sent.
void MainContentComponent::showNoExample()
{
    loadedExample = -1;
    examplesBox->setSelectedId (0, juce::dontSendNotification);
}

void MainContentComponent::showParameters (const RunParameters& parameters)
{
    document.setParameters (parameters);
}

// A selection of 0 (cleared list) is ignored. The flag is reset on every call, so it swallows only
// one notification.
void MainContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    const int selected = box->getSelectedId();
    if (selected > 0 && ! ignoreExampleChange)
        chooseExample (selected - 1);
    ignoreExampleChange = false;
}

//==============================================================================
void MainContentComponent::askAboutUnsavedChanges (std::function<void()> proceed, std::function<void()> cancelled)
{
    // These are the result codes of the three buttons. Cancel is 0, the code the box returns for
    // the Escape key.
    constexpr int cancel = 0, discard = 1, save = 2;

    // The box is created with new and handed to enterModalState with its last argument true, so it
    // deletes itself when dismissed.
    auto* box = new juce::AlertWindow (unsavedChangesTitle, discardQuestion, juce::MessageBoxIconType::QuestionIcon, this);
    // Return picks the save button, so the default answer is the one that keeps the work.
    box->addButton (getSaveCodeButtonText(), save, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Discard", discard);
    box->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback runs later. If this component is gone by then, neither proceed nor cancelled is
    // called.
    juce::Component::SafePointer<MainContentComponent> target (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target, proceed, cancelled] (int result)
    {
        if (target == nullptr)
            return;

        // A save that is cancelled or fails keeps the code, and the question's answer is no.
        if (result == discard || (result == save && target->saveCode()))
            proceed();
        else if (cancelled != nullptr)
            cancelled();
    }), true);
}

// No cancel action is passed here. proceed runs at once when nothing is unsaved; otherwise it runs
// from the dialog's callback, or never.
void MainContentComponent::whenChangesAreDealtWith (std::function<void()> proceed)
{
    if (hasUnsavedChanges())
        askAboutUnsavedChanges (std::move (proceed));
    else
        proceed();
}

//==============================================================================
juce::File MainContentComponent::getCurrentFile() const
{
    // An empty field would otherwise name the working folder.
    return fileSelector.getCurrentFileText().isEmpty() ? juce::File() : fileSelector.getCurrentFile();
}

// The folder a file dialog opens in is chosen in order: the current file's folder if it still
// exists, then the last remembered folder, then the user's home folder.
juce::File MainContentComponent::getDialogFolder() const
{
    const auto current = getCurrentFile();
    if (current != juce::File() && current.getParentDirectory().isDirectory())
        return current.getParentDirectory();

    // The setting holds a path string. A missing value gives an empty File, which is skipped.
    const juce::File last (getAppProperties().getUserSettings()->getValue (lastFolderKey));
    if (last != juce::File() && last.isDirectory())
        return last;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Stores the file's folder and the field's recent-file list, joined by line feeds, in the user
// settings.
void MainContentComponent::rememberFolder (const juce::File& file)
{
    auto& settings = *getAppProperties().getUserSettings();
    settings.setValue (lastFolderKey, file.getParentDirectory().getFullPathName());
    settings.setValue (recentFilesKey, fileSelector.getRecentlyUsedFilenames().joinIntoString ("\n"));
}

void MainContentComponent::newFile()
{
    // After the question, the editor, script origin, file field and example choice are all
    // emptied, so the new code is tied to nothing.
    whenChangesAreDealtWith ([this]
    {
        codeEditor->loadContent ("");
        document.setScriptOrigin (juce::File());
        fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
        showNoExample();
        updateTitle();
    });
}

void MainContentComponent::openFile()
{
    // The question comes first: the file picked afterwards is loaded as it is.
    whenChangesAreDealtWith ([this]
    {
        // An empty File means the dialog was cancelled, and nothing is read.
        const auto file = askForFile (*this, FileDialogPurpose::open, "Open File", getDialogFolder());
        if (file != juce::File())
            readFile (file);
    });
}

void MainContentComponent::importGrammar()
{
    whenChangesAreDealtWith ([this]
    {
        // The dialog offers only .json files. The grammar check in importTraceryFile still decides
        // whether the content is accepted.
        const auto file = askForFile (*this, FileDialogPurpose::open, "Import a Tracery Grammar", getDialogFolder(), "*.json");
        if (file != juce::File())
            importTraceryFile (file);
    });
}

// Each check runs only if the earlier ones found no problem, so the first problem found is the one
// reported and nothing is changed. It returns true only when the grammar was loaded.
bool MainContentComponent::importTraceryFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    scrivola::RegularFile opened (path);
    auto problem = opened.isOpen() ? std::optional<std::string>() : opened.getProblem();
    juce::String text;
    if (! problem)
        problem = readCode (opened, file, text);
    // The grammar check works on wide text, so the UTF-8 read is converted first.
    if (! problem && ! scrivola::isTraceryCode (scrivola::toWide (text.toStdString())))
        problem = path + " holds no Tracery grammar: a JSON object of symbol names to texts or lists of texts";
    if (problem)
    {
        showFileNotOpened (*problem);
        return false;
    }

    // The mode is set before the code is put in the editor.
    setMode (scrivola::grammarMode);
    codeEditor->loadContent ({}); // the imported grammar is new, unsaved code
    document.getCode().replaceAllContent (text);
    // The runner gets the same text as the editor, because the editor content is replaced directly
    // rather than loaded.
    runner->code = text.toStdString();
    document.setScriptOrigin (juce::File());
    fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
    showNoExample();
    // The folder is remembered for the next dialog, even though the imported file does not become
    // the current file.
    rememberFolder (file);
    updateTitle();
    return true;
}

// Returns false when the write fails or the Save dialog is cancelled. askAboutUnsavedChanges
// relies on this to keep the code rather than discard it.
bool MainContentComponent::saveCode()
{
    const auto file = getCurrentFile();
    return file != juce::File() ? saveFile (file) : saveFileAs();
}

juce::String MainContentComponent::getSaveCodeButtonText() const
{
    // The label has an extra mark only when there is no current file, that is, when Save will
    // first ask for a name.
    return getCurrentFile() != juce::File() ? juce::String ("Save") : juce::String::fromUTF8 ("Save\xe2\x80\xa6");
}

bool MainContentComponent::saveFileAs()
{
    const auto file = askForFile (*this, FileDialogPurpose::save, "Save File", getDialogFolder());
    // A cancelled dialog counts as a failed save.
    return file != juce::File() && saveFile (file);
}

void MainContentComponent::loadFile (const juce::File& file)
{
    // Used by the file field's change callback. The chosen file is read only once unsaved code has
    // been dealt with.
    whenChangesAreDealtWith ([this, file] { readFile (file); });
}

void MainContentComponent::readFile (const juce::File& file)
{
    // A file that is not read is not made current either: a Save would write over it
    // what it never held.
    auto forgetFile = [this, &file]
    {
        // The field is cleared only if it already names this file, for example when the user
        // picked it in the field itself.
        if (getCurrentFile() == file)
            fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
        updateTitle();
    };
    auto refuse = [this, &forgetFile] (const std::string& problem)
    {
        forgetFile();
        showFileNotOpened (problem);
    };

    const auto path = file.getFullPathName().toStdString();
    scrivola::RegularFile opened (path);
    // refuse returns void, so returning its call ends readFile with the message shown and the code
    // unchanged.
    if (! opened.isOpen())
        return refuse (opened.getProblem());

    // An export is no code file: restored or not, a Save must not write code over it.
    if (scrivola::readExportMaking (opened).isExport)
    {
        // The result of restoreExport is not used: forgetFile runs whether or not the restore
        // worked.
        restoreExport (file);
        forgetFile();
        return;
    }

    juce::String text;
    // A file that is too long or unreadable is refused the same way as one that cannot be opened.
    if (const auto problem = readCode (opened, file, text))
        return refuse (*problem);

    codeEditor->loadContent (text);
    document.setScriptOrigin (juce::File());
    showNoExample();
    // The second argument true adds the file to the field's recent list.
    fileSelector.setCurrentFile (file, true, juce::sendNotificationAsync);
    // Only a file that exists has its folder remembered.
    if (file.existsAsFile())
        rememberFolder (file);
    updateTitle();
}

void MainContentComponent::showFileNotOpened (const std::string& problem)
{
    // The problem text is escaped before it is shown, so it appears in the message box as it would
    // in a terminal.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "File Not Opened",
                                            fromUtf8 (scrivola::escapedForTerminal (problem)) + ". Nothing was changed.");
}

// Reads the export again, this time by path. It returns false, after an info box, when the file
// holds nothing that can be restored.
bool MainContentComponent::restoreExport (const juce::File& file)
{
    const auto reading = scrivola::readExportMaking (file.getFullPathName().toStdString());
    const auto& making = reading.making;
    if (! making.has_value())
    {
        // An empty problem means the file simply carries no making. A non-empty problem means
        // reading it failed, and that reason is shown.
        const auto why = reading.problem.empty() ? juce::String ("it holds nothing Scrivola made: it was not exported by "
                                                                  "Scrivola, or what it held was removed")
                                                 : "it cannot be restored: " + fromUtf8 (scrivola::escapedForTerminal (reading.problem));
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Nothing to Restore",
                                                "\"" + file.getFileName() + "\": " + why + ". Nothing was changed.");
        return false;
    }

    codeEditor->loadContent (fromUtf8 (making->code)); // dealt with: the mode switch asks nothing
    // A mode name that modeNamed does not know falls back to the L-system mode.
    setMode (static_cast<int> (scrivola::modeNamed (making->mode).value_or (scrivola::Mode::lsystem)));
    codeEditor->loadContent (fromUtf8 (making->code));
    runner->code = making->code;
    showNoExample();
    // Only a restored program keeps the export as its script origin.
    document.setScriptOrigin (making->mode == "program" ? file : juce::File());
    // Only the values the export holds are applied. The synchronous notification lets the sliders'
    // listeners update before the results are replaced.
    if (making->angle)
        angleSlider->setValue (*making->angle, juce::sendNotificationSync);
    if (making->deviation)
        deviationSlider->setValue (*making->deviation, juce::sendNotificationSync);
    // With no seed in the export, the current seed is kept but unlocked.
    setSeed (making->seed.value_or (document.getSeed()), making->seed.has_value());
    replaceResults (std::make_shared<const std::wstring> (scrivola::toWide (making->text)), resultsColour);
    markResultsSaved(); // they are kept in the export
    updateTitle();
    if (making->seeds) // a sheet of variations: its seeds shown again
    {
        // The first seed of the sheet becomes the locked seed before the variations window opens,
        // so the sheet starts from it again.
        setSeed (making->seeds->first, true);
        openVariations();
    }
    return true;
}

bool MainContentComponent::saveFile (const juce::File& file)
{
    // The whole editor text is written.
    const auto written = writeCodeFile (file, document.getCode().getAllContent());

    if (written.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "File Not Saved",
                                                "The code was not saved to \"" + file.getFullPathName() + "\": "
                                                    + written.getErrorMessage());
        return false;
    }

    // The save point is set only after a successful write, so a failed save leaves the code marked
    // as unsaved.
    document.getCode().setSavePoint();
    // The saved file becomes current and enters the recent list.
    fileSelector.setCurrentFile (file, true, juce::sendNotificationAsync);
    rememberFolder (file);
    updateTitle();
    return true;
}

bool MainContentComponent::saveResultsAs()
{
    // A cancelled dialog counts as a failed save.
    const auto file = askForFile (*this, FileDialogPurpose::save, "Save Results", getDialogFolder(), "*.txt");
    return file != juce::File() && saveResults (file);
}

bool MainContentComponent::saveResults (const juce::File& file)
{
    // Line feeds end the lines, whatever a pasted text brought along.
    auto text = scrivola::toUtf8 (resultsEditor->getWideText());
    // Every carriage return is removed, so "a\r\nb" is written as "a\nb".
    text.erase (std::remove (text.begin(), text.end(), '\r'), text.end());
    const auto written = scrivola::replaceFile (file.getFullPathName().toStdString(), text);
    if (written.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Results Not Saved",
                                                "The results were not saved to \"" + file.getFullPathName() + "\": "
                                                    + written.getErrorMessage());
        return false;
    }
    rememberFolder (file);
    // After a successful write, the shown results become the saved baseline that
    // haveResultsChanged compares with.
    markResultsSaved();
    return true;
}

std::shared_ptr<const std::wstring> MainContentComponent::getResultsText() const
{
    // Returns the editor's shared text directly.
    return resultsEditor->getSharedText();
}

void MainContentComponent::markResultsSaved()
{
    // Keeps the editor's shared pointer, so an unchanged text is later recognised by pointer
    // equality without comparing characters.
    savedResults = resultsEditor->getSharedText();
}

bool MainContentComponent::haveResultsChanged() const
{
    // Results count as changed only when they are non-empty and differ from the saved ones. The
    // pointers are compared first, then the texts.
    const auto shown = resultsEditor->getSharedText();
    if (shown == savedResults || shown->empty())
        return false;
    // Example: nothing marked saved yet (savedResults null) and "abc" shown gives true; saved
    // "abc", then edited and edited back to "abc", gives false.
    return savedResults == nullptr || *shown != *savedResults; // typed back as it was, it is unchanged
}

//==============================================================================
namespace
{
    // The names under which a recovery file keeps the window's own settings; the
    // document names the rest.
    const std::string modeSetting = "mode", fileSetting = "file", resultsColourSetting = "results-colour";
}

// Adds the window's own settings to the document's settings for a recovery file.
std::map<std::string, std::string> MainContentComponent::getWorkSettings() const
{
    std::string modeName;
    // The current mode's number is looked up back to its name. If no entry matches, the name stays
    // empty.
    for (const auto& [name, number] : modes)
        if (number == currentMode())
            modeName = name;

    const auto file = getCurrentFile();
    auto settings = document.getSettings();
    // insert keeps any entry the document already has under one of these names.
    settings.insert ({ { modeSetting, modeName },
                       { fileSetting, file != juce::File() ? file.getFullPathName().toStdString() : std::string() },
                       { resultsColourSetting, resultsEditor->findColour (ResultsView::textColourId).toString().toStdString() } });
    return settings;
}

void MainContentComponent::restoreWork (const RecoveredWork& work)
{
    // A setting missing from the recovered work reads as an empty string.
    auto text = [&work] (const std::string& name)
    {
        const auto found = work.settings.find (name);
        return found != work.settings.end() ? fromUtf8 (found->second) : juce::String();
    };

    // Only a mode whose name matches is set. A missing or unknown name leaves the current mode as
    // it is.
    for (const auto& [name, mode] : modes)
        if (text (modeSetting) == juce::String (name))
            setMode (mode);

    // The code is loaded before the settings are restored, so restoring can mark it as unsaved
    // again.
    codeEditor->loadContent (work.code);
    document.restoreSettings (work.settings); // the code unsaved again, when it was
    if (runner != nullptr)
        runner->seed = document.getLockedSeed();
    runner->code = work.code.toStdString();
    document.setScriptOrigin (juce::File());
    showNoExample();
    const auto file = text (fileSetting);
    // Only an absolute path becomes the current file. It is not added to the recent list, and no
    // notification is sent, so nothing is reloaded from disk.
    fileSelector.setCurrentFile (juce::File::isAbsolutePath (file) ? juce::File (file) : juce::File(), false, juce::dontSendNotification);

    // A missing colour setting is an empty string handed to Colour::fromString.
    replaceResults (work.results, juce::Colour::fromString (text (resultsColourSetting)));
    // A layout pass runs after the mode and results are restored.
    resized();
    updateTitle();
}

void MainContentComponent::filenameComponentChanged (juce::FilenameComponent* field)
{
    // Picking a file in the field or its recent list loads it, after the unsaved-changes question.
    loadFile (field->getCurrentFile());
}

//==============================================================================
juce::String MainContentComponent::getDocumentTitle() const
{
    // Example: a current file "poem.txt" with edits gives the app name, a separator, then
    // "poem.txt *". No file and no edits gives the app name alone.
    const auto file = getCurrentFile();
    const auto name = file != juce::File() ? file.getFileName() : juce::String ("Untitled");
    if (file == juce::File() && ! hasUnsavedChanges())
        return "Scrivola";
    return juce::String::fromUTF8 ("Scrivola \xe2\x80\x94 ") + name + (hasUnsavedChanges() ? " *" : "");
}

void MainContentComponent::updateTitle()
{
    // Does nothing until the component sits inside a DocumentWindow.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
    {
        const auto title = getDocumentTitle();
        window->setName (title);
        // Besides setName, the title is also set on the native window through its handle, cast to
        // an integer, as UTF-8.
        if (auto* peer = window->getPeer())
            scrivola::setUtf8Title (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()), title.toStdString());
    }
}

// Every insertion refreshes the unsaved mark in the title. In program mode it also tells runs that
// the code changed.
void MainContentComponent::codeDocumentTextInserted (const juce::String&, int)
{
    updateTitle();
    if (currentMode() == scrivola::programMode)
        runs.codeChanged();
}

// Deletions are handled the same way as insertions.
void MainContentComponent::codeDocumentTextDeleted (int, int)
{
    updateTitle();
    if (currentMode() == scrivola::programMode)
        runs.codeChanged();
}
