#include "MainContentComponent.h"

#include "AppServices.h"
#include "CodeFiles.h"
#include "CommandIDs.h"
#include "ResultsPane.h"
#include "UndoableModifyResultsAction.h"
#include "grammar/GrammarTokeniser.h"
#include "grammar/LSystemTokeniser.h"
#include "platform/Resources.h"
#include "run/ProgramText.h"
#include "run/TextConversion.h"
#include "textcmd/ZubricExecutor.h"
#include "show/ShowWindow.h"

#include <cstdlib>
#include <iostream>

namespace
{
    const juce::Colour resultsColour { 0, 0, 0 };
    const juce::Colour errorColour { 255, 0, 0 };

    constexpr int modeRadioGroup = 123456;
    constexpr int sliderTextBoxWidth = 80, sliderTextBoxHeight = 20;
    constexpr int maxUndoUnits = 30000, minUndoTransactions = 30;

    const juce::String unsavedChangesTitle = "Unsaved Changes";
    const juce::String discardQuestion = "You have unsaved changes. Do you want to discard them?";

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    juce::Font editorFont()
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), static_cast<float> (fontHeight), juce::Font::plain);
    }

    juce::File userGuideFile()
    {
        return juce::File (juce::String::fromUTF8 (lyr::getResourcePath ("guide.html").c_str()));
    }

    std::shared_ptr<juce::Slider> makeSlider (double minimum, double maximum, double step)
    {
        auto slider = std::make_shared<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
        slider->setRange (minimum, maximum, step);
        return slider;
    }
}

//==============================================================================
MainContentComponent::MainContentComponent()
    : fileSelector ("File", {}, true, false, false, "*.*", {}, "Choose a file to open it in the editor")
{
    modes = { { "Markov", lyr::markovMode }, { "Methods", lyr::methodsMode }, { "L-System", lyr::lsystemMode },
              { "Grammar", lyr::grammarMode }, { "Program", lyr::programMode } };
    undoManager.setMaxNumberOfStoredUnits (maxUndoUnits, minUndoTransactions);

    setWantsKeyboardFocus (true);
    readFontSetting();

    appleMenuExtras.addItem (CommandIDs::about, "About Scrivola...");
   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (this, &appleMenuExtras);
   #endif

    runButton = std::make_shared<juce::TextButton> ("Run");
    showButton = std::make_shared<juce::TextButton> ("Show");
    speakButton = std::make_shared<juce::TextButton> ("Speak");
    stopButton = std::make_shared<juce::TextButton> ("Stop");
    for (auto& button : { runButton, showButton, speakButton, stopButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    examplesBox = std::make_shared<juce::ComboBox> ("Examples");
    examplesBox->setEditableText (false);
    addAndMakeVisible (*examplesBox);
    examplesBox->addListener (this);

    prefixLabel = std::make_shared<juce::Label> ("", "Prefix:");
    textLengthLabel = std::make_shared<juce::Label> ("", "Text Length:");
    prefixSlider = makeSlider (0, 10, 1);
    textLengthSlider = makeSlider (1, 10000, 1);
    prefixSlider->setValue (3, juce::sendNotificationAsync);
    textLengthSlider->setValue (1000, juce::sendNotificationAsync);

    angleLabel = std::make_shared<juce::Label> ("", "Angle:");
    deviationLabel = std::make_shared<juce::Label> ("", "Deviation:");
    angleSlider = makeSlider (0, 360, 1);
    deviationSlider = makeSlider (0, 1, 0.001);
    angleSlider->setValue (60, juce::sendNotificationAsync);
    deviationSlider->setValue (0, juce::sendNotificationAsync);
    angleSlider->addListener (this);
    deviationSlider->addListener (this);

    for (auto control : std::initializer_list<std::shared_ptr<juce::Component>> {
             prefixLabel, textLengthLabel, prefixSlider, textLengthSlider,
             angleLabel, angleSlider, deviationLabel, deviationSlider })
    {
        parameterControls.push_back (control);
        addChildComponent (*control);
    }

    for (const auto& name : lyr::ZubricExecutor::commandNames())
    {
        auto button = std::make_shared<juce::TextButton> (juce::String (name));
        methodButtons.push_back (button);
        parameterControls.push_back (button);
        addChildComponent (*button);
        button->addListener (this);
    }

    addAndMakeVisible (fileSelector);
    fileSelector.addListener (this);

    resultsEditor = std::make_shared<juce::TextEditor>();
    resultsEditor->setFont (editorFont());
    resultsEditor->setMultiLine (true, true);
    resultsEditor->setReturnKeyStartsNewLine (true);
    resultsEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    resultsEditor->setColour (juce::TextEditor::textColourId, resultsColour);
    addAndMakeVisible (*resultsEditor);

    getLookAndFeel().setUsingNativeAlertWindows (true);

    setSize (800, 700);

    speaker = lyr::createSpeaker();

    for (size_t i = 0; i < modes.size(); ++i)
    {
        auto button = std::make_shared<juce::TextButton> (modes[i].first);
        modeButtons.push_back (button);
        modeBar.addAndMakeVisible (*button);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (modeRadioGroup);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff8a2be2).brighter (0.4f));
        button->addListener (this);
        button->setBounds (5 + 80 * static_cast<int> (i), 6, 80, 24);

        int edges = 0;
        if (i > 0)                edges |= juce::Button::ConnectedOnLeft;
        if (i + 1 < modes.size()) edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);

        const int shownMode = runner != nullptr ? runner->getMode() : lyr::markovMode;
        button->setToggleState (modes[i].second == shownMode, juce::dontSendNotification);
    }

    addAndMakeVisible (modeBar);

    codeEditor->loadContent ("");
    setMode (runner != nullptr ? runner->getMode() : lyr::markovMode);

    setApplicationCommandManagerToWatch (&getCommandManager());
}

MainContentComponent::~MainContentComponent()
{
    // A running script reports through this component: stop it while everything is intact.
    runner.reset();

    if (settingsDialog != nullptr)
        delete settingsDialog.getComponent();
    if (showWindow != nullptr)
        delete showWindow.getComponent();

    juce::PopupMenu::dismissAllActiveMenus();
    fileSelector.removeListener (this);
   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (nullptr);
   #endif
}

int MainContentComponent::currentMode() const
{
    return runner != nullptr ? runner->getMode() : -1;
}

bool MainContentComponent::hasUnsavedChanges() const
{
    return codeDocument.hasChangedSinceSavePoint();
}

//==============================================================================
void MainContentComponent::setMode (int mode)
{
    if (showWindow != nullptr)
        delete showWindow.getComponent();

    runner = lyr::createRunner (mode);
    fillExamples();
    resized();
}

void MainContentComponent::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const bool hasColourScheme = dynamic_cast<juce::LookAndFeel_V4*> (&lookAndFeel) != nullptr;
    g.fillAll (hasColourScheme ? lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId)
                               : juce::Colours::white);
}

void MainContentComponent::resized()
{
    const int w = getWidth();
    const int mode = currentMode();
    auto area = getLocalBounds();

    fileSelector.setBounds (area.removeFromTop (juce::jmin (25, area.getHeight())));

    auto modeStrip = area.removeFromTop (juce::jmin (30, area.getHeight()));
    const int modeBarWidth = juce::jmin (w, 2 * (w / 3));
    modeBar.setBounds (modeStrip.removeFromLeft (modeBarWidth));
    if (mode != lyr::methodsMode)
    {
        examplesBox->setVisible (true);
        const int boxWidth = juce::jmin (w / 3, w - modeBarWidth);
        examplesBox->setBounds (modeStrip.getRight() - boxWidth, modeStrip.getY(), boxWidth, modeStrip.getHeight());
    }
    else
    {
        examplesBox->setVisible (false);
    }

    updateParameterControls();
    rebuildCodeEditor();

    auto layOutStrip = [&] (std::initializer_list<std::pair<juce::Component*, int>> controls)
    {
        auto strip = area.removeFromTop (juce::jmin (25, area.getHeight()));
        for (auto [control, width] : controls)
            control->setBounds (strip.removeFromLeft (juce::jmin (width, strip.getWidth())));
    };

    if (mode == lyr::lsystemMode)
        layOutStrip ({ { angleLabel.get(), w / 8 }, { angleSlider.get(), 3 * (w / 8) },
                       { deviationLabel.get(), w / 8 }, { deviationSlider.get(), 3 * (w / 8) } });
    else if (mode == lyr::markovMode || mode < 0)
        layOutStrip ({ { prefixLabel.get(), w / 8 }, { prefixSlider.get(), 3 * (w / 8) },
                       { textLengthLabel.get(), w / 8 }, { textLengthSlider.get(), 3 * (w / 8) } });
    else if (mode == lyr::methodsMode)
    {
        juce::Rectangle<int> row;
        for (size_t k = 0; k < methodButtons.size(); ++k)
        {
            if (k % 5 == 0)
                row = area.removeFromTop (juce::jmin (25, area.getHeight()));
            methodButtons[k]->setBounds (row.removeFromLeft (juce::jmin (w / 5, row.getWidth())));
        }
    }

    auto bottom = area.removeFromBottom (juce::jmin (25, area.getHeight()));
    showButton->setBounds (bottom.removeFromLeft (juce::jmin (w, w / 3)));
    speakButton->setBounds (bottom.removeFromLeft (juce::jmin (w / 3, bottom.getWidth())));
    stopButton->setBounds (bottom);

    const int top = area.getY();
    const int height = area.getHeight();

    if (mode != lyr::methodsMode)
    {
        resultsEditor->setBounds (area.removeFromBottom (height / 2));
        runButton->setBounds (area.removeFromBottom (juce::jmin (height - height / 2, 25)));
        codeEditor->setVisible (true);
        codeEditor->setBounds (area.getX(), top + 8, area.getWidth(), juce::jmax (0, area.getBottom() - (top + 8)));
    }
    else
    {
        resultsEditor->setBounds (area.getX(), top + 8, area.getWidth(), juce::jmax (0, area.getBottom() - (top + 8)));
        codeEditor->setVisible (false);
    }
    runButton->setVisible (mode != lyr::methodsMode);
}

void MainContentComponent::updateParameterControls()
{
    for (auto& control : parameterControls)
        control->setVisible (false);

    const int mode = currentMode();
    std::vector<std::shared_ptr<juce::Component>> shown;

    if (mode == lyr::lsystemMode)
        shown = { angleLabel, angleSlider, deviationLabel, deviationSlider };
    else if (mode == lyr::methodsMode)
        shown.assign (methodButtons.begin(), methodButtons.end());
    else if (mode == lyr::markovMode || mode < 0)
        shown = { prefixSlider, textLengthSlider, prefixLabel, textLengthLabel };

    for (auto& control : shown)
        control->setVisible (true);
}

void MainContentComponent::rebuildCodeEditor()
{
    if (codeEditor != nullptr)
        removeChildComponent (codeEditor.get());
    codeEditor.reset();
    tokeniser.reset();

    switch (currentMode())
    {
        case lyr::grammarMode: tokeniser = std::make_unique<GrammarTokeniser>(); break;
        case lyr::lsystemMode: tokeniser = std::make_unique<LSystemTokeniser>(); break;
        case lyr::programMode: tokeniser = std::make_unique<juce::LuaTokeniser>(); break;
        default: break;
    }

    codeEditor = std::make_shared<juce::CodeEditorComponent> (codeDocument, tokeniser.get());
    addAndMakeVisible (*codeEditor);
    codeEditor->setFont (editorFont());
    codeEditor->setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    codeEditor->setColour (juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colours::black);
    codeEditor->setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
}

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == runButton.get())          { runCode(); return; }
    if (button == showButton.get())         { showResults (-1, -1); return; }
    if (button == speakButton.get())        { speakResults(); return; }
    if (button == stopButton.get())         { speaker->stop(); return; }

    if (button->getComponentID() == "LARGE_FONT_COMPONENT_ID")
    {
        const bool large = button->getToggleState();
        fontHeight = large ? 40 : 20;
        resultsEditor->applyFontToAllText (editorFont());
        resultsEditor->setFont (editorFont());
        getAppProperties().getUserSettings()->setValue (largeFontKey, large);
        return;
    }

    if (button->getToggleState())
        for (size_t i = 0; i < modeButtons.size(); ++i)
            if (button == modeButtons[i].get())
            {
                setMode (modes[i].second);
                return;
            }

    if (currentMode() == lyr::methodsMode)
        for (auto& methodButton : methodButtons)
            if (button == methodButton.get())
            {
                runner->textParameters["command"] = button->getButtonText().toStdString();
                runCode();
                return;
            }
}

void MainContentComponent::sliderValueChanged (juce::Slider* slider)
{
    const char* parameter = slider == angleSlider.get()     ? "angle"
                          : slider == deviationSlider.get() ? "angleDeviation"
                                                            : nullptr;
    if (parameter == nullptr)
        return;

    runner->numberParameters[parameter] = slider->getValue();
    if (showWindow != nullptr)
        showWindow->setRunnerAndText (runner.get(), lyr::toWide (resultsEditor->getText().toStdString()));
}

//==============================================================================
void MainContentComponent::postToMessageThread (std::function<void (MainContentComponent&)> change)
{
    juce::Component::SafePointer<MainContentComponent> target (this);
    juce::MessageManager::callAsync ([target, change = std::move (change)]
    {
        if (target != nullptr)
            change (*target);
    });
}

void MainContentComponent::setResultsColour (juce::Colour colour)
{
    resultsEditor->setColour (juce::TextEditor::textColourId, colour);
    resultsEditor->applyColourToAllText (colour, true);
}

void MainContentComponent::changeOutput (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        c.setResultsColour (resultsColour);
        setResultsText (*c.resultsEditor, fromUtf8 (text));
    });
}

void MainContentComponent::setErrors (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        c.setResultsColour (errorColour);
        setResultsText (*c.resultsEditor, fromUtf8 (text));
    });
}

void MainContentComponent::changeShowSize (float width, float height)
{
    postToMessageThread ([width, height] (MainContentComponent& c)
    {
        c.setShowSize (static_cast<int> (width), static_cast<int> (height));
    });
}

void MainContentComponent::speak (std::string text)
{
    postToMessageThread ([text = std::move (text)] (MainContentComponent& c) { c.speaker->speak (text); });
}

void MainContentComponent::speakResults()
{
    speaker->speak (resultsEditor->getText().toStdString());
}

void MainContentComponent::showResults (int width, int height)
{
    const auto code = codeDocument.getAllContent().toStdString();

    if (showWindow != nullptr)
    {
        showWindow->stopAnimation();
        delete showWindow.getComponent();
    }

    showWindow = new ShowWindow (&getCommandManager());
    // The title bar first: switching it later would change the window's size.
    showWindow->setUsingNativeTitleBar (true);

    if (width < 0 || height < 0)
        setShowSize (600, 400);
    else
        setShowSize (width, height);

    showWindow->setResizable (true, false);
    showWindow->setVisible (true);

    runner->numberParameters["angle"] = angleSlider->getValue();
    runner->numberParameters["angleDeviation"] = deviationSlider->getValue();
    showWindow->setDrawFunction (runner->getDrawFunction());
    runner->code = code;
    showWindow->setRunnerAndText (runner.get(), lyr::toWide (resultsEditor->getText().toStdString()));

    if (runner->isAnimated())
        showWindow->startAnimation();
}

void MainContentComponent::setShowSize (int width, int height)
{
    if (showWindow == nullptr)
    {
        showResults (width, height);
        return;
    }

    juce::Rectangle<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    showWindow->setBounds (showWindowBounds (userArea, static_cast<float> (width), static_cast<float> (height)));
}

//==============================================================================
void MainContentComponent::runCode()
{
    const auto code = codeDocument.getAllContent().toStdString();
    const auto selection = resultsEditor->getHighlightedRegion();
    const auto oldText = resultsEditor->getText();
    const auto input = selection.isEmpty() ? oldText : resultsEditor->getHighlightedText();

    switch (currentMode())
    {
        case lyr::lsystemMode:
            runner->numberParameters["angle"] = angleSlider->getValue();
            runner->numberParameters["angleDeviation"] = deviationSlider->getValue();
            break;
        case lyr::markovMode:
            runner->numberParameters["prefixLen"] = prefixSlider->getValue();
            runner->numberParameters["textLen"] = textLengthSlider->getValue();
            break;
        default:
            break;
    }

    runner->hasErrors = false;
    runner->code = code;
    runner->inputText = input.toStdString();

    const auto result = fromUtf8 (runner->run (this));

    setResultsColour (runner->hasErrors ? errorColour : resultsColour);

    auto* step = new UndoableModifyResultsAction (oldText.toStdString(), resultsEditor);
    undoManager.beginNewTransaction();
    undoManager.perform (step);

    if (selection.isEmpty())
    {
        setResultsText (*resultsEditor, result);
    }
    else
    {
        setResultsText (*resultsEditor, oldText.substring (0, selection.getStart()) + result + oldText.substring (selection.getEnd()));
        resultsEditor->setHighlightedRegion ({ selection.getStart(), selection.getStart() + result.length() });
    }

    step->setProducedText (resultsEditor->getText().toStdString());

    if (showWindow != nullptr)
        showWindow->setRunnerAndText (runner.get(), lyr::toWide (resultsEditor->getText().toStdString()));
}

void MainContentComponent::convertToProgram()
{
    const auto code = lyr::toWide (codeDocument.getAllContent().toStdString());
    const auto results = lyr::toWide (resultsEditor->getText().toStdString());
    const int mode = currentMode();

    std::wstring program;
    switch (mode)
    {
        case lyr::grammarMode: program = lyr::makeProgramText (code, {}, mode); break;
        case lyr::lsystemMode: program = lyr::makeProgramText (code, results, mode); break;
        case lyr::methodsMode: program = lyr::makeProgramText ({}, results, mode); break;
        default: return;
    }

    setResultsText (*resultsEditor, fromUtf8 (lyr::toUtf8 (program)));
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
        const auto code = lyr::toUtf8 (example.code);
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
    const auto trimmed = juce::String (lyr::toUtf8 (line)).trim();
    const int colon = trimmed.indexOfChar (':');
    if (colon < 0)
        return;

    const auto key = trimmed.substring (0, colon).trim();
    const auto value = trimmed.substring (colon + 1).trim();

    if (key == "axiom")
    {
        std::cout << "axiom: " << value << std::endl;
        setResultsText (*resultsEditor, value);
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

//==============================================================================
void MainContentComponent::openSettings()
{
    auto toggle = std::make_unique<juce::ToggleButton> ("Large font");
    toggle->setComponentID ("LARGE_FONT_COMPONENT_ID");
    toggle->setToggleState (fontHeight == 40, juce::dontSendNotification);
    toggle->setColour (juce::ToggleButton::textColourId, juce::Colour (0xff000000));
    toggle->setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff000000));
    toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff555555));
    toggle->addListener (this);
    toggle->setSize (300, 200);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (toggle.release());
    options.dialogTitle = "Settings";
    options.dialogBackgroundColour = juce::Colours::white;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;

    settingsDialog = options.launchAsync();
    if (settingsDialog != nullptr)
        settingsDialog->centreWithSize (300, 200);
}

void MainContentComponent::showAbout()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                            "Scrivola 1.2 by the Scrivola developers",
                                            "Scrivola was created by the Scrivola developers in 2017\n"
                                            "for more info look at " + juce::URL (userGuideFile()).toString (false),
                                            "OK");
}

void MainContentComponent::openWebsite()
{
    juce::URL (userGuideFile()).launchInDefaultBrowser();
}

//==============================================================================
juce::StringArray MainContentComponent::getMenuBarNames()
{
    return { "File", "Edit", "Program", "Help" };
}

juce::PopupMenu MainContentComponent::getMenuForIndex (int index, const juce::String&)
{
    auto& commands = getCommandManager();
    juce::PopupMenu menu;

    switch (index)
    {
        case 0:
            menu.addCommandItem (&commands, CommandIDs::newFile);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::open);
            menu.addCommandItem (&commands, CommandIDs::save);
            menu.addCommandItem (&commands, CommandIDs::exportImage);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::run);
            menu.addSeparator();
            menu.addCommandItem (&commands, CommandIDs::settings);
            break;
        case 1:
            menu.addCommandItem (&commands, CommandIDs::undo);
            menu.addCommandItem (&commands, CommandIDs::redo);
            break;
        case 2:
            menu.addCommandItem (&commands, CommandIDs::convertToProgram);
            break;
        case 3:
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
    if (itemID == CommandIDs::about && topLevelMenuIndex == -1)
        showAbout();
}

void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ CommandIDs::run, CommandIDs::save, CommandIDs::exportImage, CommandIDs::open,
                         CommandIDs::newFile, CommandIDs::speak, CommandIDs::show, CommandIDs::undo,
                         CommandIDs::redo, CommandIDs::settings, CommandIDs::about, CommandIDs::moreInfo,
                         CommandIDs::convertToProgram });
}

void MainContentComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct Entry { juce::CommandID id; const char* name; const char* description; const char* category; juce::juce_wchar key; int modifiers; };
    static const Entry entries[] = {
        { CommandIDs::settings, "Settings...", "Show Settings", "General", ',', command },
        { CommandIDs::run, "Run", "Run the code", "Code", 'r', command },
        { CommandIDs::save, "Save", "Save the code", "Code", 's', command },
        { CommandIDs::exportImage, "Export", "Export image", "Code", 'e', command },
        { CommandIDs::open, "Open", "Open code file", "Code", 'o', command },
        { CommandIDs::newFile, "New", "New code file", "Code", 'n', command },
        { CommandIDs::speak, "Speak", "Speak results", "Code", 't', command },
        { CommandIDs::show, "Show", "Show results", "Code", 'd', command },
        { CommandIDs::undo, "Undo", "Undo result changes", "Edit", 'z', command },
        { CommandIDs::redo, "Redo", "Redo result changes", "Edit", 'z', command | shift },
        { CommandIDs::convertToProgram, "Convert To Program", "Convert To Program", "Program", 0, 0 },
        { CommandIDs::about, "About Scrivola...", "Show About", "Apple", 0, 0 },
        { CommandIDs::moreInfo, "More info...", "Shows the Scrivola user guide", "Help", 0, 0 },
    };

    for (const auto& entry : entries)
        if (entry.id == id)
        {
            info.setInfo (entry.name, entry.description, entry.category, 0);
            if (entry.key != 0)
                info.addDefaultKeypress (static_cast<int> (entry.key), juce::ModifierKeys (entry.modifiers));
            return;
        }
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

bool MainContentComponent::perform (const InvocationInfo& invocation)
{
    switch (invocation.commandID)
    {
        case CommandIDs::settings:         openSettings(); break;
        case CommandIDs::run:              runCode(); break;
        case CommandIDs::save:             saveFileAs(); break;
        case CommandIDs::exportImage:      if (showWindow != nullptr) showWindow->exportImage(); break;
        case CommandIDs::open:             openFile(); break;
        case CommandIDs::newFile:          newFile(); break;
        case CommandIDs::speak:            speakResults(); break;
        case CommandIDs::show:             showResults (-1, -1); break;
        case CommandIDs::undo:             undoManager.undo(); break;
        case CommandIDs::redo:             undoManager.redo(); break;
        case CommandIDs::convertToProgram: convertToProgram(); break;
        case CommandIDs::about:            showAbout(); break;
        case CommandIDs::moreInfo:         openWebsite(); break;
        default:                           return false;
    }
    return true;
}
