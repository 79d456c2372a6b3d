/*
 * Keeps unsaved work in a recovery file for each instance, and offers to restore the newest file
 * left by an instance that did not remove its own. A timer on the message thread takes a snapshot
 * of settings, code and results when they change, and hands it to a writer thread through a mutex
 * and condition variable; an empty job removes the file instead. Each instance holds a lock on a
 * file beside its recovery file, so a recovery file whose lock can be taken has no running owner.
 * The format is a header line, then named fields, each "name length\n" followed by exactly length
 * bytes and a newline.
 */
#include "app/WorkRecovery.h"

#include "app/MainContentComponent.h"
#include "core/FileReplacement.h"
#include "core/OptionValues.h"
#include "core/TextConversion.h"
#include "modes/MarkovRunner.h"
#include "platform/RegularFile.h"
#include "ui/ResultsView.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace
{
    const std::string header = "Scrivola recovery 1\n";
    const std::string codeName = "code", resultsName = "results";

    // The longest recovery file read: far beyond the longest code and results the
    // modes make (20 million characters each, in UTF-8's longest characters).
    constexpr std::int64_t maxRecoveryBytes = std::int64_t (256) << 20;

    // The longest length a field may state, in decimal digits.
    constexpr size_t maxLengthDigits = 12;

    void appendField (std::string& bytes, const std::string& name, const std::string& value)
    {
        // Name "seed" with value "42" gives "seed 2\n42\n". The length counts bytes, so a value
        // may itself hold newlines.
        bytes.append (name).append (" ").append (std::to_string (value.size())).append ("\n");
        bytes.append (value).append ("\n");
    }

    juce::File lockFileOf (const juce::File& recoveryFile)
    {
        // The same name with .lock in place of .recovery, so a recovery file and its lock are
        // always found from each other.
        return recoveryFile.withFileExtension ("lock");
    }

    // Each number setting by the rules of its option on the command line: --prefix,
    // --length, --max-copy, --seed, --angle, --deviation.
    bool isFitSetting (const std::string& name, const std::string& value, std::string& problem)
    {
        // Prefix must be 0 to 10, length 0 to maxTextLength, and copy-limit 0 to 1000; names not
        // listed, such as "file" or "mode", pass unchecked.
        const auto field = "the " + name + " field";
        if (name == "prefix")
            return scrivola::readWholeNumberWithin (value, field, 0, 10, problem).has_value();
        if (name == "length")
            return scrivola::readWholeNumberWithin (value, field, 0, static_cast<long> (scrivola::MarkovRunner::maxTextLength), problem).has_value();
        if (name == "copy-limit")
            return scrivola::readWholeNumberWithin (value, field, 0, 1000, problem).has_value();
        if (name == "seed")
            return scrivola::readSeed (value, field, problem).has_value();
        if (name == "angle" || name == "deviation")
            return scrivola::readFiniteNumber (value, field, problem).has_value();
        return true;
    }

    std::optional<std::string> readWholeFile (const juce::File& file)
    {
        scrivola::RegularFile opened (file.getFullPathName().toStdString());
        // Files that cannot be opened, or that are larger than maxRecoveryBytes, are refused
        // before anything is read.
        if (! opened.isOpen() || opened.getSize() > maxRecoveryBytes)
            return std::nullopt;
        juce::MemoryBlock block;
        opened.readIntoMemoryBlock (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }
}

//==============================================================================
std::string describeWork (const RecoveredWork& work)
{
    // Results are converted to UTF-8 first, which can throw; the writer thread catches this. The
    // extra 1024 bytes reserved cover the field lines and the settings.
    const auto results = scrivola::toUtf8 (*work.results);
    std::string bytes = header;
    bytes.reserve (header.size() + static_cast<size_t> (work.code.getNumBytesAsUTF8()) + results.size() + 1024);
    // Settings come first, in the map's name order, then code and then results.
    for (const auto& [name, value] : work.settings)
        appendField (bytes, name, value);
    appendField (bytes, codeName, work.code.toStdString());
    appendField (bytes, resultsName, results);
    return bytes;
}

std::optional<RecoveredWork> readWork (const std::string& bytes)
{
    // compare is also nonzero when bytes is shorter than the header, so a short file is refused
    // here.
    if (bytes.compare (0, header.size(), header) != 0)
        return std::nullopt;

    RecoveredWork work;
    bool hasCode = false, hasResults = false;
    for (size_t position = header.size(); position < bytes.size();)
    {
        const auto space = bytes.find (' ', position);
        const auto lineEnd = bytes.find ('\n', position);
        // A field line needs a nonempty name followed by a space before its first newline;
        // "code\n" or " 5\n" refuses the whole file.
        if (space == std::string::npos || lineEnd == std::string::npos || space == position || space > lineEnd)
            return std::nullopt;

        const auto name = bytes.substr (position, space - position);
        const auto digits = bytes.substr (space + 1, lineEnd - space - 1);
        // At most 12 plain decimal digits keeps stoull from overflowing or throwing, and rules out
        // signs and spaces.
        if (digits.empty() || digits.size() > maxLengthDigits || digits.find_first_not_of ("0123456789") != std::string::npos)
            return std::nullopt;

        const auto length = static_cast<size_t> (std::stoull (digits));
        const auto start = lineEnd + 1;
        // The value plus its closing newline must fit in what is left. With 10 bytes after the
        // line, a length of 9 is the most accepted, and byte 9 must be '\n'.
        if (length >= bytes.size() - start || bytes[start + length] != '\n')
            return std::nullopt;
        auto value = bytes.substr (start, length);
        position = start + length + 1;

        // A name that appears twice keeps its later value.
        if (name == codeName)
        {
            // The bytes as the editor held them, valid UTF-8 or not.
            work.code = juce::String::fromUTF8 (value.data(), static_cast<int> (value.size()));
            hasCode = true;
        }
        else if (name == resultsName)
        {
            // Results that are not valid UTF-8 refuse the whole file, unlike code, which is kept
            // as it stands.
            if (! scrivola::isValidUtf8 (value))
                return std::nullopt;
            work.results = std::make_shared<const std::wstring> (scrivola::toWide (value));
            hasResults = true;
        }
        else if (std::string problem; isFitSetting (name, value, problem))
        {
            work.settings[name] = std::move (value);
        }
        else
        {
            // A setting that breaks its option's rules does not refuse the file; its problem is
            // collected in refused so the restore question can name it.
            work.refused += problem + "\n";
        }
    }

    // A file without both code and results is not recovered work.
    if (! hasCode || ! hasResults)
        return std::nullopt;
    return work;
}

//==============================================================================
juce::File WorkRecovery::getDefaultFolder()
{
    const auto stateHome = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // XDG_STATE_HOME is used only when it is an absolute path; otherwise the base is
    // ~/.local/state.
    const auto base = juce::File::isAbsolutePath (stateHome)
                        ? juce::File (stateHome)
                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return base.getChildFile ("scrivola");
}

WorkRecovery::WorkRecovery (MainContentComponent& owner, const juce::File& recoveryFolder)
    : content (owner), folder (recoveryFolder)
{
    // The process id plus the start time in milliseconds names the files, so a reused pid at a
    // later start gets a different name.
    const auto id = "work-" + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (juce::Time::currentTimeMillis());
    recoveryFile = folder.getChildFile (id + ".recovery");
    lockFile = lockFileOf (recoveryFile);

    // The folder holds the user's own work: only the user may read it.
    folder.getParentDirectory().createDirectory();
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    lock = std::make_unique<scrivola::FileLock> (lockFile.getFullPathName().toStdString());
    // Without the lock there is no listener, writer or timer; the destructor then finds the writer
    // not joinable and returns early.
    if (! lock->isLocked())
    {
        std::cerr << "Scrivola: unsaved work cannot be kept for recovery in " << folder.getFullPathName() << std::endl;
        return;
    }

    content.getDocument().getCode().addListener (this);
    writer = std::thread ([this] { writeWhatIsPending(); });
    startTimer (checkIntervalMs);
}

WorkRecovery::~WorkRecovery()
{
    // The timer and the listener stop first, so no new job arrives while the writer is being
    // ended.
    stopTimer();
    content.getDocument().getCode().removeListener (this);
    if (! writer.joinable())
        return;

    {
        const std::lock_guard<std::mutex> guard (lockOfPending);
        // stopping is set under the mutex so the writer's wait predicate is sure to see it; a job
        // not yet taken is dropped.
        stopping = true;
    }
    jobArrived.notify_all();
    writer.join(); // a write under way ends first, so that nothing writes the file after it is gone
    removeRecoveryFiles (recoveryFile);
}

void WorkRecovery::removeRecoveryFiles (const juce::File& file)
{
    // The lock file goes last, while its lock is still held.
    file.deleteFile();
    lockFileOf (file).deleteFile();
}

//==============================================================================
void WorkRecovery::timerCallback()
{
    const bool unsaved = content.hasUnsavedWork();
    std::optional<RecoveredWork> job;
    if (unsaved)
    {
        auto settings = content.getWorkSettings();
        auto results = content.getResultsText();
        // The code is not compared here: codeChanged stands for it, and settings and results are
        // compared with what was last sent.
        if (wasUnsaved && ! codeChanged && settings == writtenSettings && results == writtenResults)
            return;

        job = RecoveredWork { settings, content.getDocument().getCode().getAllContent(), results };
        writtenSettings = std::move (settings);
        writtenResults = std::move (results);
    }
    else
    {
        // Work that is saved and already recorded as saved needs nothing. Going from unsaved to
        // saved leaves job empty, which asks the writer to remove the file.
        if (! wasUnsaved)
            return;
        writtenResults = nullptr;
    }

    wasUnsaved = unsaved;
    codeChanged = false;
    {
        const std::lock_guard<std::mutex> guard (lockOfPending);
        // Only the newest job is kept: one the writer has not taken yet is replaced, so writes
        // never queue up.
        pending = std::move (job);
    }
    jobArrived.notify_one();
}

void WorkRecovery::writeWhatIsPending()
{
    std::string lastProblem;
    for (;;)
    {
        std::optional<RecoveredWork> job;
        {
            std::unique_lock<std::mutex> guard (lockOfPending);
            // The predicate checks the condition again on every wakeup, so a spurious wakeup goes
            // back to waiting.
            jobArrived.wait (guard, [this] { return stopping || pending.has_value(); });
            if (stopping)
                return;
            job = std::move (*pending);
            pending.reset();
        }

        auto outcome = juce::Result::ok();
        const auto path = recoveryFile.getFullPathName().toStdString();
        if (! job.has_value())
        {
            // A recovery file that is already gone counts as success.
            if (recoveryFile.exists() && ! recoveryFile.deleteFile())
                outcome = juce::Result::fail ("cannot remove " + recoveryFile.getFullPathName());
        }
        else
        {
            try
            {
                // describeWork throws when the results cannot be turned into UTF-8; that failure
                // is reported like any other.
                outcome = scrivola::replaceFile (path, describeWork (*job));
            }
            catch (const std::exception& error) // results that are no text
            {
                outcome = juce::Result::fail (scrivola::cannotWrite (path, error.what()));
            }
        }

        // Said once for each new problem: the work goes on being kept when it clears.
        const auto problem = outcome.getErrorMessage().toStdString();
        if (! problem.empty() && problem != lastProblem)
            std::cerr << "Scrivola: unsaved work is not kept for recovery: " << problem << std::endl;
        lastProblem = problem;
    }
}

//==============================================================================
std::optional<WorkRecovery::Orphan> WorkRecovery::findNewestOrphan() const
{
    // The files are sorted newest first, so the first readable orphan is the newest one.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "work-*.recovery");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getLastModificationTime() > b.getLastModificationTime();
    });

    for (const auto& file : files)
    {
        if (file == recoveryFile)
            continue;
        // Taking the lock succeeds only when no running instance holds it. The lock then travels
        // inside the Orphan, so no other instance can claim this file while the question is open.
        auto orphanLock = std::make_shared<scrivola::FileLock> (lockFileOf (file).getFullPathName().toStdString());
        if (! orphanLock->isLocked())
            continue; // its instance runs
        // Files that cannot be read or parsed are passed over, and the next older one is tried.
        if (const auto bytes = readWholeFile (file))
            if (auto work = readWork (*bytes))
                return Orphan { file, std::move (orphanLock), std::move (*work) };
    }

    // The lock files of instances that ended with nothing unsaved.
    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "work-*.lock"))
        if (stale != lockFile && ! stale.withFileExtension ("recovery").exists())
            if (scrivola::FileLock staleLock (stale.getFullPathName().toStdString()); staleLock.isLocked())
                stale.deleteFile();

    return std::nullopt;
}

void WorkRecovery::offerToRestore()
{
    auto orphan = findNewestOrphan();
    if (! orphan.has_value())
        return;

    const auto& settings = orphan->work.settings;
    auto setting = [&settings] (const std::string& name)
    {
        const auto found = settings.find (name);
        return found != settings.end() ? juce::String::fromUTF8 (found->second.c_str()) : juce::String();
    };
    // "file" and "mode" are read only for the message; when missing they come out as empty
    // strings, and an empty file name shows "untitled".
    const auto file = setting ("file");
    const auto name = file.isEmpty() ? juce::String ("untitled") : "\"" + juce::File (file).getFileName() + "\"";
    const auto message = "Scrivola did not quit cleanly, and work that was not saved is kept from "
                       + orphan->file.getLastModificationTime().toString (true, true, false) + ": the code of the "
                       + setting ("mode") + " mode (" + name + ", " + juce::String (orphan->work.code.length())
                       + " characters) and " + juce::String (static_cast<juce::int64> (orphan->work.results->size()))
                       + " characters of results."
                       + (orphan->work.refused.empty() ? juce::String()
                                                       : "\n\nThese settings are not restored:\n" + juce::String::fromUTF8 (scrivola::replaceInvalidUtf8 (orphan->work.refused).c_str()))
                       + "\n\nRestore it here, or discard it for good?";

    constexpr int restore = 1, discard = 2;
    // The last argument of enterModalState deletes the box once it is dismissed.
    auto* box = new juce::AlertWindow ("Restore Unsaved Work", message, juce::MessageBoxIconType::QuestionIcon, &content);
    box->addButton ("Restore", restore, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Discard", discard);

    juce::Component::SafePointer<MainContentComponent> target (&content);
    // The callback holds the Orphan through a shared_ptr, so the orphan's lock stays held until
    // the callback itself is dropped.
    auto offered = std::make_shared<Orphan> (std::move (*orphan));
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target, offered] (int answer)
    {
        // Closed without an answer (the app quit meanwhile), it stays for the next start.
        if (answer == restore && target != nullptr)
            target->restoreWork (offered->work);
        // The files are removed on Discard, or after a restore when the content still exists; any
        // other answer leaves them for the next start.
        if (answer == discard || (answer == restore && target != nullptr))
            removeRecoveryFiles (offered->file);
    }), true);
}
