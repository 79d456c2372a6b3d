// Variations: every cell is the Run its seed gives alone, in every mode; taking a
// cell makes it the Run's result with the seed locked; a sheet restores its making.
#include "CliRunner.h"
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "app/VariationsController.h"
#include "app/VariationsWindow.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"
#include "modes/Making.h"
#include "modes/PerformRun.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The controllers start their workers from this test's own executable.
const juce::File workerProgram = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

std::string exampleCode (const std::string& mode, int index)
{
    // Runs the command line's `examples` command and returns its output, which is the example's
    // code. A non-zero status fails the current test.
    const auto code = runCli ({ "examples", mode, std::to_string (index) });
    EXPECT_EQ (code.status, 0) << code.err;
    return code.out;
}

// Three picks out of seven choices plus one shown pick out of four. Different seeds are therefore
// very likely to give different texts.
const std::string programCode = "for i = 1, 3 do print(grammar('START = a | b | c | d | e | f | g;')) end\n"
                                "show(grammar('START = sun | rain | snow | fog;'), 0)\n";

/** A request of each mode, as the window makes it, and the command line that gives its Run. */
struct ModeCase
{
    scrivola::RunRequest request;
    // Each word in the list becomes one command-line argument.
    std::vector<std::string> cli; // after --seed N; "CODE" stands for a file of the code
};

// One case for each of the five modes. Each case's command line repeats its request's settings
// (length 300, text "----tree", deviation 0.3), so both give the same Run.
std::vector<ModeCase> modeCases()
{
    std::vector<ModeCase> cases (5);
    cases[0].request.mode = scrivola::Mode::markov;
    cases[0].request.code = exampleCode ("markov", 0);
    cases[0].request.markov.textLength = 300;
    cases[0].cli = { "markov", "--length", "300", "CODE" };

    cases[1].request.mode = scrivola::Mode::methods;
    cases[1].request.methods.command = "shuffle";
    cases[1].request.inputText = "The sea is calm tonight. The tide is full, the moon lies fair upon the straits.";
    cases[1].cli = { "methods", "shuffle" };

    cases[2].request.mode = scrivola::Mode::lsystem;
    cases[2].request.code = exampleCode ("lsystem", 1);
    cases[2].request.inputText = "----tree";
    cases[2].request.lsystem.deviation = 0.3;
    cases[2].cli = { "lsystem", "--text", "----tree", "--deviation", "0.3", "CODE" };

    cases[3].request.mode = scrivola::Mode::grammar;
    cases[3].request.code = exampleCode ("grammar", 0);
    cases[3].cli = { "grammar", "CODE" };

    cases[4].request.mode = scrivola::Mode::program;
    cases[4].request.code = programCode;
    cases[4].cli = { "program", "CODE" };
    return cases;
}

/** What the command line gives for the case with the seed: one single Run. */
std::string singleRun (const ModeCase& testCase, unsigned int seed)
{
    // Builds the argument list `--seed N` followed by the case's arguments. Each "CODE" is
    // replaced by the path of a temporary file that holds the request's code.
    std::vector<std::string> arguments { "--seed", std::to_string (seed) };
    for (auto argument : testCase.cli)
        arguments.push_back (argument == "CODE" ? writeTempFile ("variations-code.txt", testCase.request.code) : argument);
    // Only the methods case passes its input text to `runCli`. The other modes carry their text in
    // the arguments or in the code file.
    const auto result = runCli (arguments, testCase.request.mode == scrivola::Mode::methods ? testCase.request.inputText : "");
    EXPECT_EQ (result.status, 0) << result.err;
    return result.out;
}

bool allFinished (const VariationsController& controller)
{
    const auto cells = controller.getCells();
    // An empty cell list counts as not finished, so a wait cannot end before the controller has
    // made its cells.
    return ! cells.empty() && std::all_of (cells.begin(), cells.end(), [] (const auto& cell) { return cell.finished; });
}

bool waitForCells (const VariationsController& controller)
{
    // Allows up to 60000 ms for every cell to finish.
    return dispatchUntilTrue ([&] { return allFinished (controller); }, 60000);
}
}

TEST (VariationsController, EachCellIsTheRunItsSeedGivesAlone)
{
    for (const auto& testCase : modeCases())
    {
        SCOPED_TRACE (scrivola::modeName (testCase.request.mode));
        VariationsController controller (workerProgram, scrivola::RunService::defaultMemoryLimit, 2);
        // Starts four cells from seed 20, so the cells get the seeds 20, 21, 22 and 23.
        controller.start (testCase.request, 20, 4);
        ASSERT_TRUE (waitForCells (controller));

        const auto cells = controller.getCells();
        ASSERT_EQ (cells.size(), 4u);
        std::set<std::string> outcomes;
        for (size_t k = 0; k < cells.size(); ++k)
        {
            EXPECT_EQ (cells[k].seed, 20 + k);
            EXPECT_FALSE (cells[k].result.hasErrors) << cells[k].result.text;
            // Each cell must match a separate command-line Run with the same seed.
            EXPECT_EQ (cells[k].result.text, singleRun (testCase, cells[k].seed)) << "cell " << k;
            outcomes.insert (cells[k].result.text);

            // The request a cell stands for is the one Run with its seed locked.
            const auto request = controller.requestFor (cells[k].seed);
            EXPECT_EQ (request.seed, std::optional<unsigned int> (cells[k].seed));
            if (testCase.request.mode != scrivola::Mode::program)
            {
                // Program requests are not run in-process here. For the other modes, running the
                // request directly must give the cell's text.
                EXPECT_EQ (scrivola::performRun (request).text, cells[k].result.text);
            }
        }
        if (testCase.request.mode != scrivola::Mode::lsystem) // rewriting draws nothing
        {
            // Among the four seeds, at least two must give different texts.
            EXPECT_GT (outcomes.size(), 1u);
        }
        if (testCase.request.mode == scrivola::Mode::program)
        {
            EXPECT_NE (cells.front().scene, nullptr) << "a program's cell keeps its scene";
        }
    }
}

TEST (VariationsController, StopEndsEveryRunAndMoreGivesTheNextSeeds)
{
    auto request = scrivola::RunRequest();
    request.mode = scrivola::Mode::program;
    // Each cell of this program can only end by being stopped.
    request.code = "while true do end\n"; // runs until it is stopped

    VariationsController controller (workerProgram, scrivola::RunService::defaultMemoryLimit, 2);
    controller.start (request, 5, 4);
    dispatchMessages (300);
    controller.stop();
    ASSERT_TRUE (dispatchUntilTrue ([&] { return ! controller.isRunning(); }));
    const auto stopped = controller.getCells();
    // A cell may have finished before the stop, so both states are accepted.
    EXPECT_TRUE (std::all_of (stopped.begin(), stopped.end(), [] (const auto& cell) { return cell.stopped || cell.finished; }));

    request.mode = scrivola::Mode::grammar;
    request.code = "START = a | b | c;\n";
    // Starting again with the same seeds 5 to 8 replaces the stopped cells.
    controller.start (request, 5, 4);
    ASSERT_TRUE (waitForCells (controller));
    // `more` moves on to the next four seeds. After 5 to 8 come 9 to 12, and the range's last seed
    // is included.
    controller.more();
    ASSERT_TRUE (waitForCells (controller));
    const auto next = controller.getCells();
    ASSERT_EQ (next.size(), 4u);
    EXPECT_EQ (next.front().seed, 9u);
    EXPECT_EQ (next.back().seed, 12u);
    EXPECT_EQ ((controller.getSeeds() == scrivola::SeedRange { 9, 12 }), true);
}

TEST (VariationsController, TheSheetRestoresItsMaking)
{
    for (const auto& testCase : modeCases())
    {
        VariationsController controller (workerProgram, scrivola::RunService::defaultMemoryLimit, 2);
        controller.start (testCase.request, 3, 4);
        ASSERT_TRUE (waitForCells (controller));
        // The sheet keeps how its cells were made: the mode, the code and the seeds.
        const auto sheet = controller.makeSheet();
        // The making is written into and read back from both file kinds.
        for (const auto extension : { ".png", ".pdf" })
        {
            SCOPED_TRACE (scrivola::modeName (testCase.request.mode) + extension);
            const juce::TemporaryFile file (extension);
            const auto written = scrivola::writeSheet (sheet, file.getFile().getFullPathName().toStdString());
            ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

            const auto reading = scrivola::readExportMaking (file.getFile().getFullPathName().toStdString());
            ASSERT_TRUE (reading.isExport);
            ASSERT_TRUE (reading.making.has_value()) << reading.problem;
            EXPECT_TRUE (*reading.making == sheet.making);
            EXPECT_EQ (reading.making->mode, scrivola::modeName (testCase.request.mode));
            // Starting at seed 3 with four cells gives the seed range 3 to 6, last seed included.
            EXPECT_TRUE (reading.making->seeds == (scrivola::SeedRange { 3, 6 }));
            // The methods case sets no code in its request, so there is no code to compare.
            if (testCase.request.mode != scrivola::Mode::methods)
            {
                EXPECT_EQ (reading.making->code, testCase.request.code);
            }
        }
    }
}

// Sets up grammar mode with a seven-way grammar, the results text "before", and seed 100 unlocked.
// The undo and seed checks compare against these values.
class VariationsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        component.setSize (900, 700);
        component.setMode (scrivola::grammarMode);
        component.getDocument().getCode().replaceAllContent ("START = sun | rain | snow | fog | mist | hail | sleet;\n");
        component.resultsEditor->setText ("before");
        component.setSeed (100, false);
    }
    // Puts the seed back to 0 so that later tests do not start from seed 100.
    void TearDown() override { component.setSeed (0, false); }

    MainContentComponent component;
};

TEST_F (VariationsWindowTest, AKeyTakesTheSelectedCellWithItsSeedLocked)
{
    component.openVariations();
    auto* window = component.getVariationsWindow();
    ASSERT_NE (window, nullptr);
    auto& controller = window->getController();
    ASSERT_TRUE (waitForCells (controller));
    // The variations start from the document's seed, 100.
    EXPECT_EQ (controller.getCells().front().seed, 100u);

    auto& view = window->getView();
    view.refresh();
    view.setSelectedIndex (0);
    // Right moves one cell along and Down moves one row, so from index 0 the selection ends at 1
    // plus the number of columns.
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    const int chosen = view.getSelectedIndex();
    EXPECT_EQ (chosen, 1 + scrivola::sheetColumns ((int) controller.getCells().size()));
    const auto cell = controller.getCells()[(size_t) chosen];
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    EXPECT_EQ (component.resultsEditor->getText().toStdString(), cell.result.text);
    // Taking a cell locks the document's seed at that cell's seed.
    EXPECT_TRUE (component.getDocument().isSeedLocked());
    EXPECT_EQ (component.getDocument().getSeed(), cell.seed);

    // The taken result is a Run's: Run again with the seed gives it, Undo goes back.
    component.runCode();
    // Running again with the locked seed must give the taken text once the run is done.
    ASSERT_TRUE (dispatchUntilTrue ([&] { return ! component.getRuns().isRunWorking(); }));
    EXPECT_EQ (component.resultsEditor->getText().toStdString(), cell.result.text);
    // Two undos step back over both the new Run and the taking of the cell, leaving "before".
    component.undoManager.undo();
    component.undoManager.undo();
    EXPECT_EQ (component.resultsEditor->getText(), "before");
}

TEST_F (VariationsWindowTest, OpeningASheetRestoresTheCodeAndTheSeeds)
{
    const auto code = std::string ("START = one | two | three;\n");
    scrivola::VariationSheet sheet;
    sheet.making.mode = "grammar";
    sheet.making.code = code;
    // A sheet written by hand: seeds 77 to 85 with a single cell.
    sheet.making.seeds = scrivola::SeedRange { 77, 85 };
    sheet.cells.push_back ({ 77, "one", false, {} });
    const juce::TemporaryFile file (".pdf");
    ASSERT_TRUE (scrivola::writeSheet (sheet, file.getFile().getFullPathName().toStdString()).wasOk());

    // Starting in markov mode checks that the restore switches the mode.
    component.setMode (scrivola::markovMode);
    ASSERT_TRUE (component.restoreExport (file.getFile()));
    EXPECT_EQ (component.runner->getMode(), scrivola::grammarMode);
    EXPECT_EQ (component.getDocument().getCode().getAllContent().toStdString(), code);
    EXPECT_TRUE (component.getDocument().isSeedLocked());
    EXPECT_EQ (component.getDocument().getSeed(), 77u);
    ASSERT_NE (component.getVariationsWindow(), nullptr);
    // Restoring also opens the variations window, which starts from the sheet's first seed.
    EXPECT_EQ (component.getVariationsWindow()->getController().getCells().front().seed, 77u);
}

TEST (VariationsController, AProgramThatRunsOnGivesWhatItShowedWhenItsTimeIsUp)
{
    auto request = scrivola::RunRequest();
    request.mode = scrivola::Mode::program;
    // The loop never ends, so each cell is stopped when its time runs out. Its output up to then
    // is kept.
    request.code = "print('before the loop')\naddText('still here')\nwhile true do end\n";

    VariationsController controller (workerProgram, scrivola::RunService::defaultMemoryLimit, 2);
    controller.start (request, 1, 4);
    ASSERT_TRUE (waitForCells (controller));
    for (const auto& cell : controller.getCells())
    {
        EXPECT_FALSE (cell.result.hasErrors) << cell.result.text; // stopped at its time, not failed
        // Only printed text goes into the result. The `addText` call goes into the scene as its
        // single node.
        EXPECT_EQ (cell.result.text, "before the loop\n");
        ASSERT_NE (cell.scene, nullptr);
        EXPECT_EQ (cell.scene->nodes.size(), 1u);
    }
}
