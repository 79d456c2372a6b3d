// Unsaved work kept safe. While the window holds unsaved code or results, a
// recovery file keeps them, with the mode, the parameters and the file name,
// written again within seconds of every change, on a thread of its own and by
// replacing the file whole. A clean quit removes it; after any other end (a crash,
// a kill, a power cut) the next start offers to restore it.
//
// Each running instance keeps a file of its own, "work-ID.recovery", and holds a
// lock on "work-ID.lock" while it runs; the system releases the lock when the
// process ends, however it ends. A start offers only files whose lock it can take,
// so no instance offers, overwrites or removes the work of another that runs.
// Covered by tests/app/RecoveryTest.cpp.
#pragma once

#include "platform/FileLock.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class MainContentComponent;

/** The window's work as a recovery file keeps it. */
struct RecoveredWork
{
    std::map<std::string, std::string> settings; // the mode, the file name, the parameters, by name
    juce::String code;
    std::shared_ptr<const std::wstring> results = std::make_shared<const std::wstring>();
    std::string refused; // the settings left out, each on a line with why, as the command line would refuse them
};

/** The bytes of a recovery file: a header line, then each setting, the code and the
    results as a name, the length of the value in bytes, a line feed, the value and a
    line feed. Throws std::range_error on results that are no text. */
std::string describeWork (const RecoveredWork& work);

/** The work that the bytes of a recovery file hold; nothing when they are no such file.
    A number setting that the command line would refuse (nan, inf, out of its range) is
    left out and named in refused. */
std::optional<RecoveredWork> readWork (const std::string& bytes);

class WorkRecovery : private juce::Timer,
                     private juce::CodeDocument::Listener
{
public:
    /** $XDG_STATE_HOME/scrivola, else ~/.local/state/scrivola. */
    static juce::File getDefaultFolder();

    /** Starts keeping the content's work in a recovery file of this instance's own in
        the folder. Without a folder that can be written, nothing is kept, and standard
        error says so. */
    WorkRecovery (MainContentComponent& content, const juce::File& folder);

    /** Stops keeping the work and removes the recovery file: the end of a clean quit. */
    ~WorkRecovery() override;

    /** Asks whether to restore the newest recovery file that no running instance holds,
        if there is one: Restore puts its work into the window, Discard drops it; both
        remove the file. The others stay for later starts. */
    void offerToRestore();

    /** This instance's recovery file, which exists only while work is unsaved. */
    juce::File getFile() const { return recoveryFile; }

    /** How often the window is looked at for changes. */
    static constexpr int checkIntervalMs = 1000;

private:
    /** A recovery file of a process that has ended, held locked while it is offered. */
    struct Orphan
    {
        juce::File file;
        std::shared_ptr<scrivola::FileLock> lock;
        RecoveredWork work;
    };

    std::optional<Orphan> findNewestOrphan() const;
    static void removeRecoveryFiles (const juce::File& file);

    /** Hands the writer the work when it changed, or the removal of the file when
        nothing is unsaved any more. */
    void timerCallback() override;

    void codeDocumentTextInserted (const juce::String&, int) override { codeChanged = true; }
    void codeDocumentTextDeleted (int, int) override { codeChanged = true; }

    void writeWhatIsPending();

    MainContentComponent& content;
    juce::File folder, recoveryFile, lockFile;
    std::unique_ptr<scrivola::FileLock> lock;

    // What the file holds now, as far as the message thread knows.
    bool codeChanged = true, wasUnsaved = false;
    std::map<std::string, std::string> writtenSettings;
    std::shared_ptr<const std::wstring> writtenResults;

    // The writer thread's one job: the latest work, or nothing to remove the file.
    std::mutex lockOfPending;
    std::condition_variable jobArrived;
    std::optional<std::optional<RecoveredWork>> pending;
    bool stopping = false;
    std::thread writer;

    JUCE_DECLARE_NON_COPYABLE (WorkRecovery)
};
