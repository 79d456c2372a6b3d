// OSC messages on the window's whole road: from a sender on this machine through
// the window's listener and its worker process to a script's onMessage handler,
// while the script animates 100 text nodes and the show window draws them at 30
// Hz. Three phases of 10 s: no messages (the baseline of the frames on this
// machine), 100 messages a second (the handler's latency: median and 99th
// percentile), then 10,000 a second (the show window's frames: none may come later
// than 50 ms). The handler writes each message's number to a FIFO, where this
// program notes its arrival. Needs an X display:
//   xvfb-run -a -s "-screen 0 1920x1200x24" ./bench_osc
#include "app/AppServices.h"
#include "app/MainContentComponent.h"
#include "modes/RunWorker.h"
#include "ui/ShowWindow.h"

#include <juce_osc/juce_osc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int sceneNodes = 100;
constexpr double lateFrameMs = 50.0;

// Pass for a standalone application, as the app is, so that JUCE installs its X error handlers.
const bool passesForTheApp = [] {
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

double millisecondsSince (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli> (end - start).count();
}

// Paints itself with the show window on every frame and notes when.
struct FrameProbe : juce::Component
{
    void paint (juce::Graphics&) override { frames.push_back (Clock::now()); }
    std::vector<Clock::time_point> frames;
};

std::string script (const std::string& fifo)
{
    return "local out = io.open ('" + fifo + "', 'w')\n"
           "onMessage (function (address, n) out:write (n, '\\n') out:flush () end)\n"
           "local ids, t = {}, 0\n"
           "size (20)\n"
           "for i = 1, " + std::to_string (sceneNodes) + " do ids[i] = addText ('node ' .. i) end\n"
           "out:write ('-1\\n') out:flush ()\n"
           "while true do\n"
           "  t = t + 1\n"
           "  for i = 1, #ids do\n"
           "    removeText (ids[i])\n"
           "    position (math.sin (t / 30 + i) * 0.9, math.cos (t / 45 + i * 0.7) * 0.9)\n"
           "    rotation ((t + i * 7) % 360)\n"
           "    ids[i] = addText ('node ' .. i)\n"
           "  end\n"
           "  wait (1 / 30)\n"
           "end\n";
}

struct Phase
{
    const char* name;
    int messagesPerSecond;
    double seconds;
};

struct Figures
{
    std::vector<double> latencies; // ms, of the messages that arrived
    int sent = 0;
    std::vector<double> frameGaps; // ms between frames
};

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) (share * (double) (values.size() - 1) + 0.5))];
}
}

int main (int argc, char** argv)
{
    scrivola::serveAsWorkerIfAsked (argc, argv);

    char home[] = "/tmp/scrivola-bench-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    const std::string fifo = std::string (home) + "/handled";
    mkfifo (fifo.c_str(), 0600);

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fprintf (stderr, "bench_osc needs an X display (xvfb-run)\n");
            return 1;
        }

        auto component = std::make_unique<MainContentComponent>();
        component->setMode (scrivola::programMode);
        component->getDocument().getCode().replaceAllContent (script (fifo));
        component->showResults (1280, 720);
        FrameProbe probe;
        component->showWindow->getShowComponent().addAndMakeVisible (probe);
        probe.setBounds (0, 0, 1, 1);

        int port;
        {
            juce::DatagramSocket free;
            free.bindToPort (0, "127.0.0.1");
            port = free.getBoundPort();
        }
        if (component->listenForOsc (port, false).isNotEmpty())
            return 1;
        component->runCode();

        // The handler's arrivals, by message number.
        const Phase phases[] = { { "no messages", 0, 10.0 }, { "100 messages/s", 100, 10.0 }, { "10,000 messages/s", 10000, 10.0 } };
        int total = 0;
        for (const auto& phase : phases)
            total += (int) (phase.messagesPerSecond * phase.seconds);
        std::vector<Clock::time_point> sentAt ((size_t) total), arrivedAt ((size_t) total);
        std::atomic<bool> ready { false };
        std::atomic<int> arrivals { 0 };
        std::thread reader ([&]
        {
            std::ifstream in (fifo); // opens once the script has opened its end
            long long number;
            while (in >> number)
            {
                if (number < 0)
                    ready = true;
                else if (number < total)
                {
                    arrivedAt[(size_t) number] = Clock::now();
                    ++arrivals;
                }
            }
        });

        const auto waitUntil = [] (const std::function<bool()>& condition, double seconds)
        {
            const auto end = Clock::now() + std::chrono::duration<double> (seconds);
            while (! condition() && Clock::now() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            return condition();
        };
        if (! waitUntil ([&] { return ready.load(); }, 20.0))
        {
            std::fprintf (stderr, "the script did not start\n");
            std::_Exit (1);
        }
        waitUntil ([] { return false; }, 1.0); // the animation settles

        int next = 0;
        for (const auto& phase : phases)
        {
            const int first = next, count = (int) (phase.messagesPerSecond * phase.seconds);
            probe.frames.clear();

            // Bursts every millisecond at the high rate, single messages at the low one.
            std::atomic<bool> sending { true };
            std::thread sender ([&, first, count]
            {
                juce::OSCSender osc;
                osc.connect ("127.0.0.1", port);
                const auto start = Clock::now();
                if (count == 0)
                    std::this_thread::sleep_for (std::chrono::duration<double> (phase.seconds));
                for (int i = 0; i < count; ++i)
                {
                    const auto due = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) i / phase.messagesPerSecond));
                    if (due > Clock::now())
                        std::this_thread::sleep_until (due);
                    sentAt[(size_t) (first + i)] = Clock::now();
                    osc.send (juce::OSCMessage ("/n", first + i));
                }
                sending = false;
            });
            waitUntil ([&] { return ! sending.load(); }, phase.seconds * 3);
            sender.join();
            next = first + count;
            waitUntil ([&] { return arrivals.load() >= next; }, 2.0); // the last ones, unless dropped

            Figures figures;
            figures.sent = count;
            for (int i = first; i < next; ++i)
                if (arrivedAt[(size_t) i] != Clock::time_point())
                    figures.latencies.push_back (millisecondsSince (sentAt[(size_t) i], arrivedAt[(size_t) i]));
            for (size_t f = 1; f < probe.frames.size(); ++f)
                figures.frameGaps.push_back (millisecondsSince (probe.frames[f - 1], probe.frames[f]));

            const double frameRate = figures.frameGaps.empty() ? 0.0 : 1000.0 * (double) figures.frameGaps.size()
                / millisecondsSince (probe.frames.front(), probe.frames.back());
            const auto late = std::count_if (figures.frameGaps.begin(), figures.frameGaps.end(), [] (double gap) { return gap > lateFrameMs; });
            std::printf ("%s for %.0f s, %d nodes animating:\n", phase.name, phase.seconds, sceneNodes);
            std::printf ("  handled %zu of %d messages; latency median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
                         figures.latencies.size(), figures.sent, percentile (figures.latencies, 0.5),
                         percentile (figures.latencies, 0.99), percentile (figures.latencies, 1.0));
            std::printf ("  frames: %.1f per second, longest gap %.1f ms, %ld later than %.0f ms\n",
                         frameRate, percentile (figures.frameGaps, 1.0), (long) late, lateFrameMs);
            const auto status = component->statusLine->getText();
            if (status.isNotEmpty())
                std::printf ("  status line: %s\n", status.toRawUTF8());
            std::fflush (stdout);
        }

        component->stopRun();
        waitUntil ([&] { return ! component->getRuns().isProgramRunning(); }, 5.0);
        component.reset();
        reader.join();
        releaseAppServices();
    }
    juce::File (home).deleteRecursively();
    return 0;
}
