// The code document: examples, code files, and the question about unsaved changes.
#include "app/MainContentComponent.h"

#include "engines/grammar/Tracery.h"

#include "app/AppServices.h"
#include "app/CodeFiles.h"
#include "app/MainContentShared.h"
#include "core/FileReplacement.h"
#include "core/TextConversion.h"
#include "engines/grammar/Tracery.h"
#include "engines/lsystem/PngWriter.h"
#include "modes/Making.h"
#include "modes/MarkovRunner.h"
#include "platform/RegularFile.h"
#include "ui/ResultsView.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace mainContent;

namespace
{
    const juce::String unsavedChangesTitle = "Unsaved Changes";
    const juce::String discardQuestion = "You have unsaved changes. Do you want to discard them?";

    /** The longest code file opened: a Markov source of the most characters the
        runner learns, in UTF-8's longest characters. */
    constexpr std::int64_t maxCodeFileBytes = 4 * static_cast<std::int64_t> (scrivola::MarkovRunner::maxSourceLength);

    /** Reads an opened regular file as code: the problem when it is too long for any
        mode or cannot be read, else nothing. */
    std::optional<std::string> readCode (const scrivola::RegularFile& opened, const juce::File& file, juce::String& text)
    {
        if (opened.getSize() > maxCodeFileBytes)
            return file.getFullPathName().toStdString() + " is " + std::to_string (opened.getSize()) + " bytes long, more than the "
                 + std::to_string (maxCodeFileBytes) + " bytes of the longest code a mode takes";
        if (const auto read = readCodeFile (file, text); read.failed())
            return read.getErrorMessage().toStdString();
        return std::nullopt;
    }
}

//==============================================================================
void MainContentComponent::fillExamples()
{
    const auto examples = runner->getExamples();

    examplesBox->clear (juce::sendNotificationAsync);
    for (size_t i = 0; i < examples.size(); ++i)
        examplesBox->addItem (fromUtf8 (examples[i].title), static_cast<int> (i) + 1);

    ignoreExampleChange = true;
    loadedExample = -1;
    examplesBox->setSelectedId (1, juce::sendNotificationAsync);
    chooseExample (0);
}

void MainContentComponent::chooseExample (int index)
{
    const auto examples = runner->getExamples();
    if (examples.empty() || index < 0 || index >= static_cast<int> (examples.size()))
        return;

    auto load = [this, index, example = examples[static_cast<size_t> (index)]]
    {
        const auto code = scrivola::toUtf8 (example.code);
        codeEditor->loadContent (fromUtf8 (code));
        runner->code = code;
        scriptCameFrom = juce::File();
        loadedExample = index;
        examplesBox->setSelectedId (index + 1, juce::dontSendNotification);
        updateTitle();

        // An example sets the Markov unit and its options, or leaves them at their start.
        unitBox->setSelectedId (characterUnitId, juce::sendNotificationSync);
        sentencesToggle->setToggleState (false, juce::sendNotificationSync);
        startEditor->clear();
        copyLimitBox->setSelectedId (noCopyLimitId, juce::sendNotificationSync);

        for (const auto& line : example.parameters)
            applyExampleParameter (line);
    };

    // Cancel leaves the list showing the example that is still loaded.
    auto keepShown = [this]
    {
        examplesBox->setSelectedId (loadedExample + 1, juce::dontSendNotification);
    };

    if (hasUnsavedChanges())
        askAboutUnsavedChanges (load, keepShown);
    else
        load();
}

void MainContentComponent::applyExampleParameter (const std::wstring& line)
{
    const auto trimmed = juce::String (scrivola::toUtf8 (line)).trim();
    const int colon = trimmed.indexOfChar (':');
    if (colon < 0)
        return;

    const auto key = trimmed.substring (0, colon).trim();
    const auto value = trimmed.substring (colon + 1).trim();

    if (key == "axiom")
        replaceResults (std::make_shared<const std::wstring> (scrivola::toWide (value.toStdString())), resultsColour);
    else if (key == "angle")
        angleSlider->setValue (static_cast<float> (std::atof (value.toRawUTF8())), juce::sendNotificationAsync);
    else if (key == "unit")
        unitBox->setSelectedId (value == "words" ? wordUnitId : characterUnitId, juce::sendNotificationSync);
    else if (key == "prefix")
        prefixSlider->setValue (value.getIntValue(), juce::sendNotificationAsync);
    else if (key == "length" || key == "sentences")
    {
        sentencesToggle->setToggleState (key == "sentences", juce::sendNotificationSync);
        textLengthSlider->setValue (value.getIntValue(), juce::sendNotificationAsync);
    }
    else if (key == "start")
        startEditor->setText (value, false);
    else if (key == "max copy")
        copyLimitBox->setSelectedId (noCopyLimitId + value.getIntValue(), juce::sendNotificationSync);
}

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
    constexpr int cancel = 0, discard = 1, save = 2;

    auto* box = new juce::AlertWindow (unsavedChangesTitle, discardQuestion, juce::MessageBoxIconType::QuestionIcon);
    box->addButton (juce::String::fromUTF8 ("Save\xe2\x80\xa6"), save, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Discard", discard);
    box->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<MainContentComponent> target (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target, proceed, cancelled] (int result)
    {
        if (target == nullptr)
            return;

        // A save that is cancelled or fails keeps the code, and the question's answer is no.
        if (result == discard || (result == save && target->saveFileAs()))
            proceed();
        else if (cancelled != nullptr)
            cancelled();
    }), true);
}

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

juce::File MainContentComponent::getDialogFolder() const
{
    const auto current = getCurrentFile();
    if (current != juce::File() && current.getParentDirectory().isDirectory())
        return current.getParentDirectory();

    const juce::File last (getAppProperties().getUserSettings()->getValue (lastFolderKey));
    if (last != juce::File() && last.isDirectory())
        return last;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void MainContentComponent::rememberFolder (const juce::File& file)
{
    getAppProperties().getUserSettings()->setValue (lastFolderKey, file.getParentDirectory().getFullPathName());
    fileSelector.setDefaultBrowseTarget (file.getParentDirectory());
}

void MainContentComponent::newFile()
{
    whenChangesAreDealtWith ([this]
    {
        codeEditor->loadContent ("");
        scriptCameFrom = juce::File();
        fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
        updateTitle();
    });
}

void MainContentComponent::openFile()
{
    // The question comes first: the file picked afterwards is loaded as it is.
    whenChangesAreDealtWith ([this]
    {
        juce::FileChooser chooser ("Open File", getDialogFolder(), {}, true);
        if (chooser.browseForFileToOpen())
            readFile (chooser.getResult());
    });
}

void MainContentComponent::importGrammar()
{
    whenChangesAreDealtWith ([this]
    {
        juce::FileChooser chooser ("Import a Tracery Grammar", getDialogFolder(), "*.json", true);
        if (chooser.browseForFileToOpen())
            importTraceryFile (chooser.getResult());
    });
}

bool MainContentComponent::importTraceryFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    scrivola::RegularFile opened (path);
    auto problem = opened.isOpen() ? std::optional<std::string>() : opened.getProblem();
    juce::String text;
    if (! problem)
        problem = readCode (opened, file, text);
    if (! problem && ! scrivola::isTraceryCode (scrivola::toWide (text.toStdString())))
        problem = path + " holds no Tracery grammar: a JSON object of symbol names to texts or lists of texts";
    if (problem)
    {
        showFileNotOpened (*problem);
        return false;
    }

    setMode (scrivola::grammarMode);
    codeEditor->loadContent ({}); // the imported grammar is new, unsaved code
    codeDocument.replaceAllContent (text);
    runner->code = text.toStdString();
    scriptCameFrom = juce::File();
    fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
    rememberFolder (file);
    updateTitle();
    return true;
}

bool MainContentComponent::saveFileAs()
{
    juce::FileChooser chooser ("Save File", getDialogFolder(), {}, true);
    return chooser.browseForFileToSave (true) && saveFile (chooser.getResult());
}

void MainContentComponent::loadFile (const juce::File& file)
{
    whenChangesAreDealtWith ([this, file] { readFile (file); });
}

void MainContentComponent::readFile (const juce::File& file)
{
    // A file that is not read is not made current either: a Save would write over it
    // what it never held.
    auto refuse = [this, &file] (const std::string& problem)
    {
        if (getCurrentFile() == file)
            fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
        updateTitle();
        showFileNotOpened (problem);
    };

    const auto path = file.getFullPathName().toStdString();
    scrivola::RegularFile opened (path);
    if (! opened.isOpen())
        return refuse (opened.getProblem());

    if (scrivola::readExportMaking (opened).isExport)
    {
        restoreExport (file);
        return;
    }

    juce::String text;
    if (const auto problem = readCode (opened, file, text))
        return refuse (*problem);

    codeEditor->loadContent (text);
    scriptCameFrom = juce::File();
    fileSelector.setCurrentFile (file, true, juce::sendNotificationAsync);
    if (file.existsAsFile())
        rememberFolder (file);
    updateTitle();
}

void MainContentComponent::showFileNotOpened (const std::string& problem)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "File Not Opened",
                                            fromUtf8 (scrivola::escapedForTerminal (problem)) + ". Nothing was changed.");
}

bool MainContentComponent::restoreExport (const juce::File& file)
{
    const auto reading = scrivola::readExportMaking (file.getFullPathName().toStdString());
    const auto& making = reading.making;
    if (! making.has_value())
    {
        const auto why = reading.problem.empty() ? juce::String ("it holds nothing Scrivola made: it was not exported by "
                                                                  "Scrivola, or what it held was removed")
                                                 : "it cannot be restored: " + fromUtf8 (scrivola::escapedForTerminal (reading.problem));
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Nothing to Restore",
                                                "\"" + file.getFileName() + "\": " + why + ". Nothing was changed.");
        return false;
    }

    codeEditor->loadContent (fromUtf8 (making->code)); // dealt with: the mode switch asks nothing
    setMode (making->mode == "program" ? scrivola::programMode : scrivola::lsystemMode);
    codeEditor->loadContent (fromUtf8 (making->code));
    runner->code = making->code;
    scriptCameFrom = making->mode == "program" ? file : juce::File();
    if (making->angle)
        angleSlider->setValue (*making->angle, juce::sendNotificationSync);
    if (making->deviation)
        deviationSlider->setValue (*making->deviation, juce::sendNotificationSync);
    setSeed (making->seed.value_or (seed), making->seed.has_value());
    replaceResults (std::make_shared<const std::wstring> (scrivola::toWide (making->text)), resultsColour);
    updateTitle();
    return true;
}

bool MainContentComponent::saveFile (const juce::File& file)
{
    const auto written = writeCodeFile (file, codeDocument.getAllContent());

    if (written.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "File Not Saved",
                                                "The code was not saved to \"" + file.getFullPathName() + "\": "
                                                    + written.getErrorMessage());
        return false;
    }

    codeDocument.setSavePoint();
    fileSelector.setCurrentFile (file, true, juce::sendNotificationAsync);
    rememberFolder (file);
    updateTitle();
    return true;
}

bool MainContentComponent::saveResultsAs()
{
    juce::FileChooser chooser ("Save Results", getDialogFolder(), "*.txt", true);
    return chooser.browseForFileToSave (true) && saveResults (chooser.getResult());
}

bool MainContentComponent::saveResults (const juce::File& file)
{
    // Line feeds end the lines, whatever a pasted text brought along.
    auto text = scrivola::toUtf8 (resultsEditor->getWideText());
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
    return true;
}

void MainContentComponent::filenameComponentChanged (juce::FilenameComponent* field)
{
    loadFile (field->getCurrentFile());
}

//==============================================================================
juce::String MainContentComponent::getDocumentTitle() const
{
    const auto file = getCurrentFile();
    const auto name = file != juce::File() ? file.getFileName() : juce::String ("Untitled");
    if (file == juce::File() && ! hasUnsavedChanges())
        return "Scrivola";
    return juce::String::fromUTF8 ("Scrivola \xe2\x80\x94 ") + name + (hasUnsavedChanges() ? " *" : "");
}

void MainContentComponent::updateTitle()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (getDocumentTitle());
}

void MainContentComponent::codeDocumentTextInserted (const juce::String&, int)
{
    updateTitle();
}

void MainContentComponent::codeDocumentTextDeleted (int, int)
{
    updateTitle();
}
