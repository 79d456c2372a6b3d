// The main window's content: code editor, results pane, mode buttons,
// examples list, parameter controls and the actions behind them. Its parts are
// split by concern: MainContentComponent.cpp (controls, layout, modes),
// MainContentRun.cpp (Run, history, run context, Show), MainContentDocuments.cpp
// (examples, files), MainContentMenus.cpp (menus, commands, settings) and
// MainContentStage.cpp (performing: OSC).
#pragma once

#include "app/AppServices.h"
#include "app/ResultsHistory.h"
#include "app/RunController.h"
#include "app/RunJob.h"
#include "app/StageController.h"
#include "app/WorkDocument.h"
#include "core/RunRequest.h"
#include "core/Runner.h"
#include "modes/RunService.h"
#include "platform/Speaker.h"
#include "ui/ExamplesBox.h"
#include "ui/FileField.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LineNumbers;
class ResultsView;
class ShowWindow;
class VariationsWindow;
class WrappedCodeView;
struct RecoveredWork;
struct RunParameters;

class MainContentComponent : public juce::Component,
                             public juce::MenuBarModel,
                             public juce::FilenameComponentListener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::ApplicationCommandTarget,
                             private juce::CodeDocument::Listener,
                             private RunController::Listener,
                             private juce::ValueTree::Listener
{
    WorkDocument document; // first: the editors and controls refer to it until they go

public:
    MainContentComponent();
    ~MainContentComponent() override;

    //==============================================================================
    /** Switches to a mode: closes the show window, creates the mode's runner,
        loads its first example and lays out its controls. Unsaved code is replaced
        without a question: the caller has dealt with it. */
    void setMode (int mode);

    /** Switches to a mode as its button does: when the mode's first example would
        replace unsaved code, asks first, and Cancel leaves the mode, the mode bar,
        the code and the examples list as they were. */
    void chooseMode (int mode);

    /** The work: code, parameters, seed. */
    WorkDocument& getDocument() { return document; }

    /** True when the code has changed since it was last loaded or saved. */
    bool hasUnsavedChanges() const { return document.hasUnsavedCode(); }

    /** True when the results hold text other than what was last saved, exported or
        put there by an example: the work of Runs or of typing. */
    bool haveResultsChanged() const;

    /** True when the code or the results have unsaved changes. */
    bool hasUnsavedWork() const { return hasUnsavedChanges() || haveResultsChanged(); }

    /** The results text as it is shown. */
    std::shared_ptr<const std::wstring> getResultsText() const;

    /** The mode, the file name and the parameters, by name, as a recovery file keeps them. */
    std::map<std::string, std::string> getWorkSettings() const;

    /** Puts back work that a recovery file kept: mode, parameters, file name, code
        (unsaved as it was) and results. */
    void restoreWork (const RecoveredWork& work);

    /** The window's title: "Scrivola — " with the file's name, and " *" while unsaved. */
    juce::String getDocumentTitle() const;
    void updateTitle();

    /** Run: hands code, input and parameters to the runner and writes its result
        in place of the selection (or of everything). A run that takes long goes on
        in the background: Run shows "Running…" and Stop drops it. */
    void runCode();

    /** Variations: the code run with several seeds side by side; a cell taken becomes
        the Run's result with its seed locked. */
    void openVariations();
    VariationsWindow* getVariationsWindow() const { return variationsWindow.get(); }

    /** The seed: when locked, every Run first seeds the C library's generator with
        it, and every drawing starts from it, so the same work gives the same result.
        Remembered in the settings. */
    void setSeed (unsigned int newSeed, bool locked);
    void askForSeed();

    /** Whether a Markov source wraps its lines at the editor's width (in the wrapped
        view, in the code editor's place). Remembered in the settings. */
    void setWrapLines (bool wrap);

    /** Shows a short note for a few seconds, pointing at the component (the results pane unless given). */
    void showNote (const juce::String& note, juce::Component* pointAt = nullptr);

    /** The last note shown. */
    juce::String getLastNote() const { return lastNote; }

    std::unique_ptr<juce::BubbleMessageComponent> noteBubble;

    /** Stop: ends speech, a running program (which then says "Stopped") and a run
        working in the background, whose result is dropped. */
    void stopRun();

    /** Replaces the whole results text as one step of the result history. replaced
        is the text the step puts back on undo: the current text unless given. The
        step keeps the status line about its text, status when given (Undo and Redo
        show it again). When the history drops its oldest steps to stay within its
        budget, the status line says so. */
    void replaceResults (std::shared_ptr<const std::wstring> text, juce::Colour colour,
                         std::shared_ptr<const std::wstring> replaced = nullptr,
                         std::optional<juce::String> status = std::nullopt);

    /** The Runs: the worker, the Run in progress and how it ends, Live. */
    RunController& getRuns() { return runs; }

    //==============================================================================
    // Performing (app/MainContentStage.cpp)

    /** Listens for OSC messages on the port, from this machine or from all networks,
        after closing an earlier port; port 0 stops listening. Returns empty, or why it
        cannot listen, which the status line shows too. */
    juce::String listenForOsc (int port, bool allNetworks);

    /** Listens as the settings say. */
    void applyOscSettings();

    /** The port listened on, or 0. */
    int getOscPort() const;

    /** Live: while on, in the Program mode, the program starts again a moment after
        the last change of the code, on the scene it left, once the changed code
        compiles; code that does not compile leaves the program running and its error
        in the status line. */
    void setLive (bool shouldBeLive);

    /** Present: covers display displayIndex of juce::Desktop's displays (the first when
        there is none such) with the show window, opening it if need be; the choice is
        remembered. Choosing the display presented on ends presenting, as Escape does. */
    void presentOn (int displayIndex);

    /** The display presented on, or -1. */
    int presentedDisplay() const;

    /** The displays that Present offers: JUCE's, without those it gives no area
        (screens that overlap at the origin, as a virtual X server's do). */
    static juce::Array<juce::Displays::Display> presentableDisplays();

    /** The menu items of "Present on": one per display from this ID on. */
    static constexpr int presentOnFirstItem = 0x5000;
    static constexpr int maxPresentDisplays = 64;

    /** Puts a program-mode script for the current grammar, L-system or methods work into the results pane. */
    void convertToProgram();

    /** Refills the examples list from the runner and loads the first example. */
    void fillExamples();

    /** Loads the example at index, asking first when the code has unsaved changes. */
    void chooseExample (int index);

    /** Loads the example at index without asking; the file name is cleared, as the
        code no longer comes from a file. */
    void loadExample (int index);

    // Code files. Each action that would throw away changed code asks first,
    // offering to save; file dialogs start in the folder of the current file.
    void newFile();
    void openFile();

    /** Save: writes the code to the current file, or asks for one when there is none;
        false when cancelled or failed. */
    bool saveCode();

    /** "Save" when the code has a file to go to, else "Save…": the questions' button for saveCode. */
    juce::String getSaveCodeButtonText() const;

    /** Asks for a file and saves the code there; false when cancelled or failed. */
    bool saveFileAs();

    /** The file in the file field, or none. */
    juce::File getCurrentFile() const;

    /** Asks for a file and writes the results text there as UTF-8 with line feeds
        (carriage returns dropped); false when cancelled or failed. */
    bool saveResultsAs();
    bool saveResults (const juce::File& file);

    /** Says why other applications may not get a copy, and offers Save Results As instead. */
    void offerToSaveResultsInstead (const juce::String& why);

    /** Where file dialogs start: the current file's folder, else the last folder
        used, else the home folder. */
    juce::File getDialogFolder() const;
    void loadFile (const juce::File& file);

    /** File → Import…: asks for a Tracery grammar (JSON) and imports it. */
    void importGrammar();

    /** Puts a Tracery grammar into the Grammar mode's editor as it is, as new unsaved
        code; false, with a message, when the file holds no Tracery grammar. */
    bool importTraceryFile (const juce::File& file);

    /** Loads a code file, or restores the making of an exported PNG drawing or movie.
        Only a regular file no longer than the longest code is loaded; otherwise a
        message says why. */
    void readFile (const juce::File& file);
    void showFileNotOpened (const std::string& problem);

    /** Puts back the mode, code, parameters, seed and text that an exported PNG or
        movie holds, so that Run and Show make it again; false, with a message, when
        it holds none or a field breaks the rules of the command line's options. */
    bool restoreExport (const juce::File& file);

    /** Calls proceed at once, unless the script came from an export: a script from
        elsewhere may do anything the user may, so its first Run or export asks before
        it runs, and never if the user cancels. */
    void whenScriptMayRun (std::function<void()> proceed);

    /** Writes the code; on failure tells the user and keeps the code marked as unsaved. */
    bool saveFile (const juce::File& file);

    void openSettings();
    void showAbout();
    /** Opens the user guide in the web browser; without one, says where the guide is. */
    void openWebsite();
    void showGuideLocation (const juce::File& guide);
    void speakResults();

    /** True when the current mode writes an export (L-System, Program). */
    bool modeExports() const;

    /** True when Convert To Program has something to convert (Grammar, L-System, Methods). */
    bool modeConverts() const;

    /** Export: opens the show window if needed, then its export; nothing in modes without one. */
    void exportShownResults();

    /** Show: opens a new show window; a negative size means 600 x 400. */
    void showResults (int width, int height);

    /** Opens the show window at this size, or resizes and places the open one. */
    void setShowSize (int width, int height);

    /** What the show window draws in the current mode: the runner's drawing, made from
        a copy of its parameters, or the copy of a script's scene that the worker sent. */
    scrivola::DrawFunction showDrawFunction();

    /** Writes the show window's export in the worker process, behind the "Exporting..."
        window: the movie or GIF of the code in the editor, or the drawing of the results. */
    void exportInWorker (const juce::File& file);

    /** Gives an open show window a drawing of the current parameters and results. */
    void redrawShowWindow();

    void updateParameterControls();
    void rebuildCodeEditor();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void filenameComponentChanged (juce::FilenameComponent* field) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemID, int topLevelMenuIndex) override;

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    bool perform (const InvocationInfo& invocation) override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    //==============================================================================
private:
    std::unique_ptr<juce::CodeTokeniser> tokeniser; // declared before the editor, which uses it

public:
    // The widgets, which the window tests still read.
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    juce::Component::SafePointer<ShowWindow> showWindow;
    std::unique_ptr<VariationsWindow> variationsWindow;
    std::shared_ptr<LineNumbers> lineNumbers; // declared before the editor, which refers to it
    std::shared_ptr<juce::CodeEditorComponent> codeEditor;
    std::shared_ptr<WrappedCodeView> wrappedCode; // in the code editor's place while lines wrap
    std::shared_ptr<ResultsView> resultsEditor;
    std::shared_ptr<juce::Label> statusLine; // under the results in the Markov mode
    std::shared_ptr<juce::TextButton> runButton, speakButton, stopButton, showButton;
    FileField fileSelector;
    std::shared_ptr<ExamplesBox> examplesBox;
    std::shared_ptr<juce::Label> prefixLabel, textLengthLabel;
    std::shared_ptr<juce::Slider> prefixSlider, textLengthSlider;

    // The Markov mode's unit: characters, or words with their own options.
    std::shared_ptr<juce::ComboBox> unitBox, copyLimitBox;
    std::shared_ptr<juce::ToggleButton> sentencesToggle;
    std::shared_ptr<juce::Label> startLabel, copyLimitLabel;
    std::shared_ptr<juce::TextEditor> startEditor;
    std::vector<std::shared_ptr<juce::TextButton>> methodButtons;

    std::shared_ptr<juce::Label> angleLabel, deviationLabel;
    std::shared_ptr<juce::Slider> angleSlider, deviationSlider;
    std::shared_ptr<scrivola::Runner> runner; // the current mode's: examples, drawing, exports
    juce::Component modeBar;
    std::vector<std::shared_ptr<juce::TextButton>> modeButtons;

    /** The result history: Undo and Redo of the results text, within the memory
        budget of the settings. */
    ResultsHistory undoManager { [this] (const ResultsHistory::Results& results) { showResultsStep (results); } };

    /** Applies a new budget to the result history, saying when old steps were dropped. */
    void setHistoryBudget (std::size_t bytes);

private:
    int currentMode() const;

    /** True in the Markov mode with its unit of words, whose options then show. */
    bool chainsWords() const;
    void showModeInBar (int mode);

    /** The examples list shows no title: the code in the editor is no example. */
    void showNoExample();

    /** The Run that the controls describe now; the input text is filled in by the job. */
    scrivola::RunRequest makeRunRequest() const;
    void setResultsColour (juce::Colour colour);

    /** Puts a step of the result history in the results pane; an open show window follows. */
    void showResultsStep (const ResultsHistory::Results& results);

    /** Tells the user that the history dropped its oldest steps to stay within its budget. */
    void reportDroppedSteps (int dropped);

    /** What a Run works on: the part of text that selection covers (all of it when
        empty); shownText is the results text it replaces. */
    struct RunInput
    {
        std::shared_ptr<const std::wstring> shownText, text;
        juce::Range<int> selection;

        size_t length() const { return selection.isEmpty() ? text->size() : static_cast<size_t> (selection.getLength()); }
    };
    RunInput getRunInput() const;

    /** Puts a finished Run's text in place of the results it started from. */
    void putRunInPlace (const RunJob::Outcome& outcome, const RunInput& input);
    void updateWorkingState();

    /** Opens a dialog in the window's theme, centred on this component; it owns the content. */
    juce::DialogWindow* openDialog (const juce::String& title, std::unique_ptr<juce::Component> content);

    /** Says, beside the command's button, why a text command leaves a text of this
        length as it is, where it does so on purpose. */
    void explainUnchangedText (const std::string& command, size_t inputLength, juce::Component& button);
    /** Sets the controls of the parameters that an example sets. */
    void showParameters (const RunParameters& parameters);

    /** Asks "Unsaved Changes" asynchronously with "Save…", "Discard" and "Cancel";
        calls proceed after "Discard" or a successful save, else cancelled. */
    void askAboutUnsavedChanges (std::function<void()> proceed, std::function<void()> cancelled = {});

    /** Calls proceed at once when nothing is unsaved, else after the question. */
    void whenChangesAreDealtWith (std::function<void()> proceed);

    void rememberFolder (const juce::File& file);

    /** The results as they stand now count as saved. */
    void markResultsSaved();

    /** A parameter changed, by its control or by an example: labels, layout and drawing follow. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Gives the runner the parameters its drawings read. */
    void giveRunnerDrawingParameters();

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    // What the Runs report.
    void programResultsChanged (const std::string& text, bool isError) override;
    void programStarted() override;
    void runStateChanged() override;
    void statusChanged (const std::string& text) override;
    void showSizeRequested (int width, int height) override;
    void speechRequested (const std::string& text) override;
    void sceneChanged() override;
    void messagesDropped (long long total) override;

    /** Carries out Run, Stop or an example that came through OSC. */
    void carryOut (const scrivola::StageCommand& command);


    void updateLengthLabel();

    juce::PopupMenu appleMenuExtras;
    std::shared_ptr<scrivola::Speaker> speaker;
    std::vector<std::pair<std::string, int>> modes;
    std::vector<std::shared_ptr<juce::Component>> parameterControls;
    bool ignoreExampleChange = false;
    int loadedExample = -1; // the index of the example in the code editor, or -1
    bool wrapLines = false;
    juce::String lastNote;
    std::string methodsCommand;         // the text command of the Methods button pressed last
    int presentingDisplay = -1;         // while the show window presents
    int fontHeight = normalFontHeight;  // of both editors, as the settings choose

    RunController runs;
    std::unique_ptr<StageController> stage; // gone before the Runs, to which it hands messages

    /** The last Run that ended with an error report: the report it showed, and the text
        and selection it worked on, which a Run on the report works on in its place. */
    struct FailedRun
    {
        std::shared_ptr<const std::wstring> report, oldText;
        juce::Range<int> selection;
    };
    FailedRun failedRun;

    std::shared_ptr<const std::wstring> savedResults; // the results as last saved, exported or put there by an example
    scrivola::RandomSequence unseededDraws; // where the draws of Runs without a locked seed stand

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
