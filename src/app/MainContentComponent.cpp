// The main content component's window: its controls, their layout, and the
// mode buttons that switch between the five modes. The other concerns are in
// MainContentRun.cpp, MainContentDocuments.cpp and MainContentMenus.cpp.
#include "app/MainContentComponent.h"

#include "app/AppServices.h"
#include "app/CommandIDs.h"
#include "app/MainContentShared.h"
#include "app/VariationsWindow.h"
#include "core/TextConversion.h"
#include "engines/textcommands/TextCommands.h"
#include "modes/Modes.h"
#include "ui/Clipboard.h"
#include "ui/CodeEditor.h"
#include "ui/ExamplesBox.h"
#include "ui/ExportWindows.h"
#include "ui/GrammarTokeniser.h"
#include "ui/LSystemTokeniser.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"
#include "ui/Theme.h"
#include "ui/WrappedCodeView.h"

#include <iostream>

using namespace mainContent;

namespace
{
    // Shared only by the mode buttons: setRadioGroupId makes turning one on turn the others off,
    // so one mode shows as chosen.
    constexpr int modeRadioGroup = 123456;

    // The copying limits offered in the Markov mode with words.
    constexpr int copyLimitChoices[] = { 2, 3, 4, 5, 6, 8, 10, 15, 20 };
    // Pixel size of the editable value box that makeSlider puts right of each slider.
    constexpr int sliderTextBoxWidth = 80, sliderTextBoxHeight = 20;

    // Height of the status line, kept below Run in every mode but Methods.
    constexpr int statusLineHeight = 20;

    // Shown in the empty results editor in Methods mode, where that editor holds the input the
    // command buttons work on.
    const juce::String methodsHint = "Type or paste text here, then press a command";

    // How long a note about an unchanged text stays up.
    constexpr int noteMs = 5000;

    // The angle takes tenths of a degree: the examples ask for angles such as 22.5.
    constexpr double angleStep = 0.1;

    // A horizontal slider whose value box can be typed into (read-only is false); step rounds
    // every value, so the angle slider takes 0 to 360 in tenths, such as 22.5.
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
    : fileSelector ("File", {}, true, false, false, "*.*", {}, "Choose a file to open it in the editor"),
      runs (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
            static_cast<std::size_t> (readRunMemorySetting()) << 20)
{
    // Each label is paired with its mode ID; the order is the mode bar's order from left to right,
    // and modeButtons[i] is made from modes[i].
    modes = { { "Markov", scrivola::markovMode }, { "Methods", scrivola::methodsMode }, { "L-System", scrivola::lsystemMode },
              { "Grammar", scrivola::grammarMode }, { "Program", scrivola::programMode } };

    setWantsKeyboardFocus (true);
    // Read before any editor is made, since each one is given editorFont (fontHeight).
    fontHeight = readFontHeightSetting();
    // Megabytes shifted left by 20 give bytes: the default 1024 becomes 1073741824.
    undoManager.setBudget (static_cast<std::size_t> (readHistoryBudgetSetting()) << 20);
    // The SafePointer lets a failure reported after this component is gone go to standard error
    // rather than to a deleted object.
    onSettingsNotSaved ([self = juce::Component::SafePointer<MainContentComponent> (this)] (const juce::String& reason)
    {
        const auto message = "The settings were not saved: " + reason;
        if (self != nullptr)
            self->showNote (message);
        else
            std::cerr << "Scrivola: " << message << std::endl;
    });
    // When copying to the clipboard fails, saving the results to a file is offered instead;
    // nothing happens once the component is gone.
    clipboard::setFailureHandler ([self = juce::Component::SafePointer<MainContentComponent> (this)] (const juce::String& why)
    {
        if (self != nullptr)
            self->offerToSaveResultsInstead (why);
    });

    appleMenuExtras.addItem (CommandIDs::about, "About Scrivola...");
   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (this, &appleMenuExtras);
   #endif

    runButton = std::make_shared<juce::TextButton> ("Run");
    showButton = std::make_shared<juce::TextButton> ("Show");
    speakButton = std::make_shared<juce::TextButton> ("Speak");
    stopButton = std::make_shared<juce::TextButton> ("Stop");
    // All four buttons report to this component; buttonClicked tells them apart by pointer.
    for (auto& button : { runButton, showButton, speakButton, stopButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    examplesBox = std::make_shared<ExamplesBox> ("Examples");
    examplesBox->setEditableText (false);
    // Choosing the selected example again reloads it; example IDs start at 1, hence the minus one.
    examplesBox->onReselect = [this] { chooseExample (examplesBox->getSelectedId() - 1); };
    addAndMakeVisible (*examplesBox);
    examplesBox->addListener (this);

    prefixLabel = std::make_shared<juce::Label> ("", "Prefix:");
    textLengthLabel = std::make_shared<juce::Label> ("", "Text Length:");
    // Prefix lengths 0 to 10 and text lengths 1 to 10000, in whole steps.
    prefixSlider = makeSlider (0, 10, 1);
    textLengthSlider = makeSlider (1, 10000, 1);

    unitBox = std::make_shared<juce::ComboBox> ("Unit");
    unitBox->addItem ("Characters", characterUnitId);
    unitBox->addItem ("Words", wordUnitId);
    unitBox->addItem ("Graphemes", graphemeUnitId);
    sentencesToggle = std::make_shared<juce::ToggleButton> ("Sentences");
    startLabel = std::make_shared<juce::Label> ("", "Start:");
    startEditor = std::make_shared<juce::TextEditor> ("Start");
    startEditor->setTextToShowWhenEmpty ("any sentence start", hintTextColour);
    copyLimitLabel = std::make_shared<juce::Label> ("", "Copy at most:");
    copyLimitBox = std::make_shared<juce::ComboBox> ("Copy at most");
    // Each limit's item ID is noCopyLimitId plus its number of words, so 5 words is noCopyLimitId
    // + 5 and the ID alone holds the limit.
    copyLimitBox->addItem ("any number of words", noCopyLimitId);
    for (const int words : copyLimitChoices)
        copyLimitBox->addItem (juce::String (words) + " words", noCopyLimitId + words);

    angleLabel = std::make_shared<juce::Label> ("", "Angle:");
    deviationLabel = std::make_shared<juce::Label> ("", "Deviation:");
    angleSlider = makeSlider (0, 360, angleStep);
    deviationSlider = makeSlider (0, 1, 0.001);

    // The controls show the document's parameters and change them.
    prefixSlider->getValueObject().referTo (document.getParameterValue (WorkDocument::prefix));
    textLengthSlider->getValueObject().referTo (document.getParameterValue (WorkDocument::textLength));
    unitBox->getSelectedIdAsValue().referTo (document.getParameterValue (WorkDocument::unit));
    sentencesToggle->getToggleStateValue().referTo (document.getParameterValue (WorkDocument::sentences));
    startEditor->getTextValue().referTo (document.getParameterValue (WorkDocument::start));
    copyLimitBox->getSelectedIdAsValue().referTo (document.getParameterValue (WorkDocument::copyLimit));
    angleSlider->getValueObject().referTo (document.getParameterValue (WorkDocument::angle));
    deviationSlider->getValueObject().referTo (document.getParameterValue (WorkDocument::deviation));
    // Changes of parameters reach valueTreePropertyChanged, which updates labels, layout and
    // drawing.
    document.addParameterListener (*this);

    // Every parameter control starts hidden and is listed in parameterControls, so that
    // updateParameterControls can hide them all and then show the current mode's set.
    for (auto control : std::initializer_list<std::shared_ptr<juce::Component>> {
             prefixLabel, textLengthLabel, prefixSlider, textLengthSlider, unitBox, sentencesToggle,
             startLabel, startEditor, copyLimitLabel, copyLimitBox, angleLabel, angleSlider, deviationLabel, deviationSlider })
    {
        parameterControls.push_back (control);
        addChildComponent (*control);
    }

    // One button per text command; its text is the command name that buttonClicked passes on as
    // methodsCommand.
    for (const auto& name : scrivola::TextCommands::commandNames())
    {
        auto button = std::make_shared<juce::TextButton> (juce::String (name));
        methodButtons.push_back (button);
        parameterControls.push_back (button);
        addChildComponent (*button);
        button->addListener (this);
    }

    // The line numbers follow the shared code document, whichever code editor is current.
    lineNumbers = std::make_shared<LineNumbers> (document.getCode());
    addAndMakeVisible (*lineNumbers);

    addAndMakeVisible (fileSelector);
    fileSelector.addListener (this);
    fileSelector.lookAndFeelChanged(); // the constructor's own call reached only the toolkit's
    // Browsing goes through openFile rather than the selector's own dialog.
    fileSelector.onBrowse = [this] { openFile(); };
    // The recent files are kept as one path a line, newest first.
    fileSelector.setRecentlyUsedFilenames (juce::StringArray::fromLines (getAppProperties().getUserSettings()->getValue (recentFilesKey)));

    wrapLines = getAppProperties().getUserSettings()->getBoolValue (wrapLinesKey, false);
    // A second view of the same code, shown instead of the code editor when lines wrap in Markov
    // mode.
    wrappedCode = std::make_shared<WrappedCodeView> (document.getCode());
    wrappedCode->setFont (editorFont (fontHeight));
    wrappedCode->setColour (ResultsView::backgroundColourId, juce::Colours::white);
    wrappedCode->setColour (ResultsView::textColourId, juce::Colours::black);
    addChildComponent (*wrappedCode);

    resultsEditor = std::make_shared<ResultsView>();
    resultsEditor->setFont (editorFont (fontHeight));
    resultsEditor->setColour (ResultsView::backgroundColourId, juce::Colours::white);
    resultsEditor->setColour (ResultsView::textColourId, resultsColour);
    // The show window draws the results as they are, typed changes included; a
    // script's scene does not depend on them.
    resultsEditor->onTextChange = [this]
    {
        if (currentMode() != scrivola::programMode)
            redrawShowWindow();
    };
    addAndMakeVisible (*resultsEditor);

    statusLine = std::make_shared<juce::Label>();
    statusLine->setFont (juce::Font (14.0f));
    addChildComponent (*statusLine);

    getLookAndFeel().setUsingNativeAlertWindows (true);

    // The first size runs resized, which makes the first code editor; with no runner yet,
    // currentMode is -1 and the Markov layout is used.
    setSize (800, 700);

    speaker = scrivola::createSpeaker();
    // An empty voice setting leaves each text to the voice of its script or language.
    scrivola::chooseVoice (readSpeechVoiceSetting());
    runs.addListener (*this);
    // The stage controller carries out stage commands here and sets the status line's text.
    stage = std::make_unique<StageController> (runs, [this] (const scrivola::StageCommand& command) { carryOut (command); },
                                                [this] (const juce::String& text)
                                                {
                                                    // Setting only a changed text avoids repainting for
                                                    // every repeated report.
                                                    if (statusLine->getText() != text)
                                                        statusLine->setText (text, juce::dontSendNotification);
                                                });
    applyOscSettings();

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
        // Buttons 80 pixels wide stand side by side from x = 5: the third (i = 2) starts at 165.
        button->setBounds (5 + 80 * static_cast<int> (i), 6, 80, 24);

        // The first button joins only on its right, the last only on its left, the rest on both
        // sides, so the bar reads as one strip.
        int edges = 0;
        if (i > 0)                edges |= juce::Button::ConnectedOnLeft;
        if (i + 1 < modes.size()) edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);
    }

    addAndMakeVisible (modeBar);

    codeEditor->loadContent ("");
    document.getCode().addListener (this);
    // Falls back to Markov when there is no runner.
    setMode (runner != nullptr ? runner->getMode() : scrivola::markovMode);

    // Results that were never edited count as saved, so quitting at once asks nothing.
    markResultsSaved(); // whatever the first example put there
    // Must be undone before destruction: a menu bar model left watching a released manager would
    // reach it from its destructor.
    watchCommandManager (*this);
}

MainContentComponent::~MainContentComponent()
{
    // The show window draws and steps through what the rest of this component holds; the
    // worker reports through this component: both go while everything is intact.
    if (showWindow != nullptr)
        delete showWindow.getComponent();
    stage.reset(); // it hands messages to the Runs
    runs.removeListener (*this);

    // The settings dialog is closed while the component it works on is still whole.
    if (settingsDialog != nullptr)
        delete settingsDialog.getComponent();

    // An open popup could otherwise call back into a component being destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    document.getCode().removeListener (this);
    document.removeParameterListener (*this);
    fileSelector.removeListener (this);
    unwatchCommandManager (*this);
   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (nullptr);
   #endif
}

// -1 while there is no runner; layout and word options treat -1 like Markov.
int MainContentComponent::currentMode() const
{
    return runner != nullptr ? runner->getMode() : -1;
}

//==============================================================================
void MainContentComponent::setMode (int mode)
{
    runs.abandon(); // what runs belongs to the old mode: it is stopped, and its end dropped

    // The show window draws the old runner's results and steps through them, so it goes before the
    // runner is replaced.
    if (showWindow != nullptr)
        delete showWindow.getComponent();

    runner = scrivola::createRunner (mode);
    scrivola::attachExportWindows (*runner);
    showModeInBar (mode); // whoever chose it
    statusLine->setText ({}, juce::dontSendNotification);
    // A locked seed carries over to the new mode's runner.
    runner->seed = document.getLockedSeed();
    // The new runner gets the document's angle and deviation, which only L-System uses.
    giveRunnerDrawingParameters();
    getCommandManager().commandStatusChanged(); // Export is offered only where there is one
    updateWorkingState();
    fillExamples();
    // Lays the window out for the new mode and rebuilds the code editor with its tokeniser.
    resized();
}

void MainContentComponent::chooseMode (int mode)
{
    // A throwaway runner is made only to see whether the mode has examples; switching to a mode
    // without any never asks about unsaved changes.
    if (! hasUnsavedChanges() || scrivola::createRunner (mode)->getExamples().empty())
        return setMode (mode);

    showModeInBar (currentMode()); // until the answer, the mode is the one it was
    askAboutUnsavedChanges ([this, mode] { setMode (mode); });
}

// dontSendNotification keeps setting the toggles from calling buttonClicked and so chooseMode
// again.
void MainContentComponent::showModeInBar (int mode)
{
    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setToggleState (modes[i].second == mode, juce::dontSendNotification);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    // Only a LookAndFeel_V4 has a colour scheme to take the background from; any other gets white.
    const bool hasColourScheme = dynamic_cast<juce::LookAndFeel_V4*> (&lookAndFeel) != nullptr;
    g.fillAll (hasColourScheme ? lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId)
                               : juce::Colours::white);
}

void MainContentComponent::resized()
{
    const int w = getWidth();
    const int mode = currentMode();
    auto area = getLocalBounds();

    // Each strip takes at most what is left, so a window shorter than the strips gives them zero
    // height rather than negative.
    fileSelector.setBounds (area.removeFromTop (juce::jmin (25, area.getHeight())));

    auto modeStrip = area.removeFromTop (juce::jmin (30, area.getHeight()));
    // The mode bar takes two thirds: at w = 800, 2 × 266 = 532, and the examples box the remaining
    // min (266, 268) = 266 at the right.
    const int modeBarWidth = juce::jmin (w, 2 * (w / 3));
    modeBar.setBounds (modeStrip.removeFromLeft (modeBarWidth));
    if (mode != scrivola::methodsMode)
    {
        examplesBox->setVisible (true);
        const int boxWidth = juce::jmin (w / 3, w - modeBarWidth);
        examplesBox->setBounds (modeStrip.getRight() - boxWidth, modeStrip.getY(), boxWidth, modeStrip.getHeight());
    }
    else
    {
        examplesBox->setVisible (false);
    }

    // Each layout rebuilds the code editor, so the tokeniser follows the mode and a new font
    // height takes effect.
    updateParameterControls();
    rebuildCodeEditor();

    // Modes without parameters give the strip's room to the code; Run keeps its place.
    const int stripTop = area.getY();
    bool hasParameterStrip = true;
    auto layOutStrip = [&] (std::initializer_list<std::pair<juce::Component*, int>> controls)
    {
        auto strip = area.removeFromTop (juce::jmin (25, area.getHeight()));
        for (auto [control, width] : controls)
            control->setBounds (strip.removeFromLeft (juce::jmin (width, strip.getWidth())));
    };

    // At w = 800 the L-System strip is 100, 300, 100 and 300 pixels.
    if (mode == scrivola::lsystemMode)
        layOutStrip ({ { angleLabel.get(), w / 8 }, { angleSlider.get(), 3 * (w / 8) },
                       { deviationLabel.get(), w / 8 }, { deviationSlider.get(), 3 * (w / 8) } });
    else if (mode == scrivola::markovMode || mode < 0)
        layOutStrip ({ { prefixLabel.get(), w / 10 }, { prefixSlider.get(), 3 * (w / 10) }, { textLengthLabel.get(), w / 8 },
                       { textLengthSlider.get(), 3 * (w / 10) }, { unitBox.get(), w - 7 * (w / 10) - w / 8 } });
    else if (mode == scrivola::methodsMode)
    {
        juce::Rectangle<int> row;
        for (size_t k = 0; k < methodButtons.size(); ++k)
        {
            // Five command buttons a row, each a fifth of the width; twelve commands fill three
            // rows.
            if (k % 5 == 0)
                row = area.removeFromTop (juce::jmin (25, area.getHeight()));
            methodButtons[k]->setBounds (row.removeFromLeft (juce::jmin (w / 5, row.getWidth())));
        }
    }
    else
    {
        // Grammar and Program take the strip's room too, but hasParameterStrip false later starts
        // the code at stripTop, so the code reclaims it while Run stays put.
        area.removeFromTop (juce::jmin (25, area.getHeight()));
        hasParameterStrip = false;
    }

    // Bottom row: Show and Speak a third of the width each, Stop the rest.
    auto bottom = area.removeFromBottom (juce::jmin (25, area.getHeight()));
    showButton->setBounds (bottom.removeFromLeft (juce::jmin (w, w / 3)));
    speakButton->setBounds (bottom.removeFromLeft (juce::jmin (w / 3, bottom.getWidth())));
    stopButton->setBounds (bottom);

    // Measured before the status line is taken, so the results' half below is half of this height.
    const int top = area.getY();
    const int height = area.getHeight();

    // Every mode with a Run button keeps the line's room, so that Run keeps its place.
    statusLine->setVisible (mode != scrivola::methodsMode);
    if (mode != scrivola::methodsMode)
        statusLine->setBounds (area.removeFromBottom (juce::jmin (statusLineHeight, area.getHeight())));

    if (mode != scrivola::methodsMode)
    {
        // At a height of 500 the results get 250 and Run min (250, 25) = 25; the code fills the
        // rest above Run.
        resultsEditor->setBounds (area.removeFromBottom (height / 2));
        runButton->setBounds (area.removeFromBottom (juce::jmin (height - height / 2, 25)));
        // The code starts 8 pixels below the strip, or below the strip's top when there is none;
        // jmax keeps its height from going negative.
        const int codeTop = (hasParameterStrip ? top : stripTop) + 8;
        auto codeArea = juce::Rectangle<int> (area.getX(), codeTop, area.getWidth(), juce::jmax (0, area.getBottom() - codeTop));
        if (chainsWords())
        {
            // The options of words take room from the code, so that Run keeps its place.
            auto strip = codeArea.removeFromTop (juce::jmin (25, codeArea.getHeight()));
            codeArea.removeFromTop (juce::jmin (4, codeArea.getHeight()));
            for (auto [control, width] : { std::pair<juce::Component*, int> { sentencesToggle.get(), w / 8 }, { startLabel.get(), w / 14 },
                                           { startEditor.get(), 3 * (w / 10) }, { copyLimitLabel.get(), w / 7 }, { copyLimitBox.get(), w } })
                control->setBounds (strip.removeFromLeft (juce::jmin (width, strip.getWidth())));
        }
        // Wrapping applies only to Markov, even with the setting on.
        const bool wraps = wrapLines && mode == scrivola::markovMode;
        // The wrapped view takes the whole code area, while the editor shares it with line numbers
        // capped at a quarter of the width.
        wrappedCode->setBounds (codeArea);
        lineNumbers->setBounds (codeArea.removeFromLeft (juce::jmin (lineNumbers->getPreferredWidth(), codeArea.getWidth() / 4)));
        codeEditor->setBounds (codeArea);
        codeEditor->setVisible (! wraps);
        lineNumbers->setVisible (! wraps);
        wrappedCode->setVisible (wraps);
    }
    else
    {
        // In Methods mode the results editor is the working text and fills everything from 8
        // pixels below the strip down to the bottom row.
        resultsEditor->setBounds (area.getX(), top + 8, area.getWidth(), juce::jmax (0, area.getBottom() - (top + 8)));
        codeEditor->setVisible (false);
        lineNumbers->setVisible (false);
        wrappedCode->setVisible (false);
    }
    runButton->setVisible (mode != scrivola::methodsMode);
}

void MainContentComponent::updateParameterControls()
{
    // Everything is hidden first, so controls of the previous mode never stay visible.
    for (auto& control : parameterControls)
        control->setVisible (false);

    const int mode = currentMode();
    resultsEditor->setPlaceholder (mode == scrivola::methodsMode ? methodsHint : juce::String());
    std::vector<std::shared_ptr<juce::Component>> shown;

    if (mode == scrivola::lsystemMode)
        shown = { angleLabel, angleSlider, deviationLabel, deviationSlider };
    else if (mode == scrivola::methodsMode)
        shown.assign (methodButtons.begin(), methodButtons.end());
    else if (mode == scrivola::markovMode || mode < 0)
        shown = { prefixSlider, textLengthSlider, prefixLabel, textLengthLabel, unitBox };
    // The word options join the Markov controls only while the unit is words.
    if (chainsWords())
        shown.insert (shown.end(), { sentencesToggle, startLabel, startEditor, copyLimitLabel, copyLimitBox });

    for (auto& control : shown)
        control->setVisible (true);
}

bool MainContentComponent::chainsWords() const
{
    const int mode = runner != nullptr ? runner->getMode() : -1;
    // Word options belong only to Markov, with -1 counting as Markov, and only while the document
    // chains words.
    return (mode == scrivola::markovMode || mode < 0) && document.chainsWords();
}

void MainContentComponent::updateLengthLabel()
{
    // Characters and graphemes count text length; with words the slider counts sentences or words,
    // following the Sentences toggle.
    const auto* label = ! chainsWords() ? "Text Length:"
                      : static_cast<bool> (document.getParameter (WorkDocument::sentences)) ? "Sentences:" : "Words:";
    textLengthLabel->setText (label, juce::dontSendNotification);
}

void MainContentComponent::setWrapLines (bool wrap)
{
    wrapLines = wrap;
    // Stored at once, so the choice holds for the next session.
    getAppProperties().getUserSettings()->setValue (wrapLinesKey, wrap);
    resized();
    auto& editor = wrap && currentMode() == scrivola::markovMode ? static_cast<juce::Component&> (*wrappedCode) : *codeEditor;
    // Focus moves to whichever view is now in use, and only when it is showing, since a hidden one
    // cannot take it.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
    getCommandManager().commandStatusChanged(); // the menu's tick
}

void MainContentComponent::rebuildCodeEditor()
{
    // The old editor is removed and dropped before the tokeniser it points to is reset.
    if (codeEditor != nullptr)
        removeChildComponent (codeEditor.get());
    codeEditor.reset();
    tokeniser.reset();

    // Markov and Methods get no tokeniser, so their code is plain text.
    switch (currentMode())
    {
        case scrivola::grammarMode: tokeniser = std::make_unique<GrammarTokeniser>(); break;
        case scrivola::lsystemMode: tokeniser = std::make_unique<LSystemTokeniser>(); break;
        case scrivola::programMode: tokeniser = std::make_unique<juce::LuaTokeniser>(); break;
        default: break;
    }

    // The command manager's key mappings let the editor's keys trigger application commands.
    codeEditor = std::make_shared<CodeEditor> (document.getCode(), tokeniser.get(), getCommandManager().getKeyMappings(), lineNumbers.get());
    addAndMakeVisible (*codeEditor);
    codeEditor->setFont (editorFont (fontHeight));
    codeEditor->setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    codeEditor->setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    codeEditor->setColour (juce::CodeEditorComponent::highlightColourId, selectionColour);
}

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == runButton.get())          { runCode(); return; }
    if (button == showButton.get())         { showResults (-1, -1); return; }
    if (button == speakButton.get())        { speakResults(); return; }
    if (button == stopButton.get())         { stopRun(); return; }

    // The button with this ID switches between the normal and large font heights, 20 and 40.
    if (button->getComponentID() == "LARGE_FONT_COMPONENT_ID")
    {
        const bool large = button->getToggleState();
        fontHeight = large ? largeFontHeight : normalFontHeight;
        resultsEditor->setFont (editorFont (fontHeight));
        wrappedCode->setFont (editorFont (fontHeight));
        resized(); // the code editor and its line numbers take the new height at once
        getAppProperties().getUserSettings()->setValue (largeFontKey, large);
        return;
    }

    // Only a mode button that is now on chooses its mode.
    if (button->getToggleState())
        for (size_t i = 0; i < modeButtons.size(); ++i)
            if (button == modeButtons[i].get())
            {
                chooseMode (modes[i].second);
                return;
            }

    // The command buttons act only in Methods mode.
    if (currentMode() == scrivola::methodsMode)
        for (auto& methodButton : methodButtons)
            if (button == methodButton.get())
            {
                const auto command = button->getButtonText().toStdString();
                // The length is taken before runCode, which replaces the text, so the note can
                // tell how long the input was.
                const auto inputLength = getRunInput().length();
                // Set before runCode, which runs the command named here.
                methodsCommand = command;
                runCode();
                explainUnchangedText (command, inputLength, *button);
                return;
            }
}

void MainContentComponent::explainUnchangedText (const std::string& command, size_t inputLength, juce::Component& button)
{
    // Only "permutate" with a text longer than its limit leaves the text unchanged; every other
    // case stays silent.
    if (command != "permutate" || inputLength <= scrivola::TextCommands::maxPermutateLength)
        return;

    showNote ("\"permutate\" arranges texts of up to " + juce::String (scrivola::TextCommands::maxPermutateLength)
              + " characters; this one has " + juce::String (inputLength) + ", so it stays as it is.", &button);
}

void MainContentComponent::showNote (const juce::String& note, juce::Component* pointAt)
{
    // Owned here, so that a note still up when the window closes goes with it.
    noteBubble = std::make_unique<juce::BubbleMessageComponent>();
    addChildComponent (*noteBubble);
    juce::AttributedString text (note);
    text.setColour (findColour (juce::Label::textColourId));
    // Points at the given component, else at the results editor, and closes after noteMs (5
    // seconds).
    noteBubble->showAt (pointAt != nullptr ? pointAt : resultsEditor.get(), text, noteMs, true, false);
    lastNote = note;
}

void MainContentComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The unit and the Sentences toggle both decide the length label's wording.
    if (property == WorkDocument::unit || property == WorkDocument::sentences)
        updateLengthLabel();
    if (property == WorkDocument::unit)
        resized(); // the options of words come and go
    // Angle and deviation changes reach the runner and the show window at once, without a new Run.
    if (property == WorkDocument::angle || property == WorkDocument::deviation)
    {
        giveRunnerDrawingParameters();
        redrawShowWindow();
    }
}

void MainContentComponent::giveRunnerDrawingParameters()
{
    // There is no runner until the first mode is set.
    if (runner == nullptr)
        return;
    // Copied under the names "angle" and "angleDeviation", which is how the runner receives them.
    runner->numberParameters["angle"] = document.getParameter (WorkDocument::angle);
    runner->numberParameters["angleDeviation"] = document.getParameter (WorkDocument::deviation);
}
