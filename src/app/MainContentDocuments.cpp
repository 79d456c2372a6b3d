// The code document: examples, code files, and the question about unsaved changes.
#include "app/MainContentComponent.h"

#include "app/CodeFiles.h"
#include "app/MainContentShared.h"
#include "core/TextConversion.h"
#include "ui/ResultsView.h"

#include <cstdlib>
#include <iostream>

using namespace mainContent;

namespace
{
    const juce::String unsavedChangesTitle = "Unsaved Changes";
    const juce::String discardQuestion = "You have unsaved changes. Do you want to discard them?";
}

//==============================================================================
void MainContentComponent::fillExamples()
{
    const auto examples = runner->getExamples();

    examplesBox->clear (juce::sendNotificationAsync);
    for (size_t i = 0; i < examples.size(); ++i)
        examplesBox->addItem (fromUtf8 (examples[i].title), static_cast<int> (i) + 1);

    ignoreExampleChange = true;
    examplesBox->setSelectedId (1, juce::sendNotificationAsync);
    chooseExample (0);
}

void MainContentComponent::chooseExample (int index)
{
    const auto examples = runner->getExamples();
    if (examples.empty() || index < 0 || index >= static_cast<int> (examples.size()))
        return;

    auto load = [this, example = examples[static_cast<size_t> (index)]]
    {
        const auto code = scrivola::toUtf8 (example.code);
        codeEditor->loadContent (fromUtf8 (code));
        runner->code = code;

        for (const auto& line : example.parameters)
            applyExampleParameter (line);
    };

    if (hasUnsavedChanges())
        askToDiscardChanges (discardQuestion, load);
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
    {
        std::cout << "axiom: " << value << std::endl;
        replaceResults (std::make_shared<const std::wstring> (scrivola::toWide (value.toStdString())), resultsColour);
    }
    else if (key == "angle")
    {
        std::cout << "angle: " << value << std::endl;
        const float angle = static_cast<float> (std::atof (value.toRawUTF8()));
        angleSlider->setValue (angle, juce::sendNotificationAsync);
    }
}

void MainContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    const int selected = box->getSelectedId();
    if (selected > 0 && ! ignoreExampleChange)
        chooseExample (selected - 1);
    ignoreExampleChange = false;
}

//==============================================================================
void MainContentComponent::askToDiscardChanges (const juce::String& message, std::function<void()> discard)
{
    constexpr int cancelled = 0, discarded = 1;

    auto* box = new juce::AlertWindow (unsavedChangesTitle, message, juce::MessageBoxIconType::QuestionIcon);
    box->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
    box->addButton ("Discard", discarded);

    juce::Component::SafePointer<MainContentComponent> target (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target, discard] (int result)
    {
        if (target != nullptr && result == discarded)
            discard();
    }), true);
}

//==============================================================================
void MainContentComponent::newFile()
{
    auto clear = [this] { codeEditor->loadContent (""); };

    if (hasUnsavedChanges())
        askToDiscardChanges (discardQuestion, clear);
    else
        clear();
}

void MainContentComponent::openFile()
{
    juce::FileChooser chooser ("Open File", {}, {}, true);
    if (chooser.browseForFileToOpen())
        loadFile (chooser.getResult());
}

void MainContentComponent::saveFileAs()
{
    juce::FileChooser chooser ("Save File", {}, {}, true);
    if (chooser.browseForFileToSave (true))
        saveFile (chooser.getResult());
}

void MainContentComponent::loadFile (const juce::File& file)
{
    if (hasUnsavedChanges())
        askToDiscardChanges (discardQuestion, [this, file] { readFile (file); });
    else
        readFile (file);
}

void MainContentComponent::readFile (const juce::File& file)
{
    codeEditor->loadContent (readCodeFile (file));
    fileSelector.setCurrentFile (file, true, juce::sendNotificationAsync);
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
    return true;
}

void MainContentComponent::filenameComponentChanged (juce::FilenameComponent* field)
{
    loadFile (field->getCurrentFile());
}
