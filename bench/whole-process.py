#!/usr/bin/env python3
"""Times whole processes of scrivola-cli (and the app's start-up) against their
baselines, each pair run in turn so that a drift in the machine's speed moves
both alike. Every figure is the median of the runs: wall seconds, CPU seconds
(user + system of the child) and peak resident memory.

    bench/whole-process.py [--build BUILD] [--runs N] [--single-core]
                           [--only grammar|lua|startup|app|copying|shelf|lsystem|pdf|gif|movie]
                           [--baseline OLD_CLI] [--lindenmayer PEER_FOLDER]

- grammar: `grammar --count 1000` on each workload against its target, the
  start-up plus 1.5 times the pure expansion time of 1000 texts that
  bench_grammar measures in the same build.
- lua: `program SCRIPT` against the plain `lua5.3` interpreter on the three
  workload scripts, each with its start-up (an empty script) subtracted.
- startup: `--version` and a one-line grammar against 30 ms and 15 MB; and
  `--version` against `lua5.3 -v`, the start of a small interpreter that loads
  no more than it needs: the ratios, and the targets of 2 ms and 4 MB.
- copying: `markov --report-copying` on prose sources of 1, 4 and 5 MB against the
  same command without the report: the report's own CPU time, how it grows with
  the source (the yardstick: as fast as the source), and its memory per source
  character (targets: at most 1 s at 5 MB and 12 bytes per character).
- shelf: `markov` on prose sources of 5, 20 and 100 million characters at prefixes 1,
  3 and 10: the learning rate (source characters per CPU second of the whole run,
  target at least 20 million) and the peak memory per source character (target at
  most 12 bytes). With --baseline, that build of scrivola-cli runs the 5 M source in
  turn with this one (older builds refuse longer sources), and the ratios are printed.
- lsystem: `lsystem --generations N` of the quadratic Koch curve (10 generations,
  19.5 M characters) and of the algae (34, 14.9 M) against the npm package
  lindenmayer rewriting the same axiom with the same productions, run as a black
  box through lindenmayer-peer-driver.js (install it with `npm install lindenmayer`
  in a folder outside the repository and give that folder as --lindenmayer); both
  print the final text. Targets: at most 0.15 times its CPU time, and at most 6
  bytes of peak memory per character of the final text.
- pdf: `lsystem --pdf` of a drawing of 100,000 glyphs, as outlines and as text,
  against `--png` of the same drawing (target for outlines: at most its time).
- gif: `program --export OUT.gif` of a moving scene, 640 x 480, 150 frames at 15
  per second, on both cores, against FFmpeg's own palettegen and paletteuse on the
  same frames on one core (target: at most its wall time).
- movie: `program --export OUT.mov` of the example "A movie to export" (1280 x 720,
  mostly still) against FFmpeg encoding the same frames with the same x264
  settings (target: at most 1.05 times its CPU time; the export draws on a JUCE
  thread, which leaves a real-time priority for the normal one, so under
  --single-core on a busy machine only the CPU times compare).
  FFmpeg's frames for the GIF are the scene's own, raw, from `bench_export
  --write-gif-frames`; for the movie they come from a movie that scrivola-cli
  exports first, decoded to raw pixels (so they carry its slight H.264 loss).
- app: the app's time from start to its main window on the screen (needs an X
  display and xdotool; run under xvfb-run).

Peak memory is read through GNU time (/usr/bin/time). --single-core runs the rows
whose yardstick is one core (pdf, movie) under `chrt -f 50 taskset -c 1`.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = os.path.join(HERE, "workloads")

GRAMMAR_COUNT = 1000
GRAMMAR_TARGET_FACTOR = 1.5      # of the pure expansion time
LUA_TARGET_RATIO = 1.1           # against plain Lua, start-up subtracted
STARTUP_TARGET_SECONDS = 0.030
STARTUP_TARGET_MEGABYTES = 15.0
VERSION_TARGET_SECONDS = 0.002   # scrivola-cli --version, beside lua5.3 -v
VERSION_TARGET_MEGABYTES = 4.0
COPYING_SOURCE_MEGABYTES = (1, 4, 5)
COPYING_TARGET_SECONDS = 1.0     # the report on the largest source
COPYING_TARGET_BYTES_PER_CHARACTER = 12.0
SHELF_SOURCE_MILLIONS = (5, 20, 100)
SHELF_PREFIXES = (1, 3, 10)
SHELF_TARGET_CHARACTERS_PER_SECOND = 20e6
SHELF_TARGET_BYTES_PER_CHARACTER = 12.0
SHELF_BASELINE_MILLIONS = 5      # the longest source that builds before the shelf took
LSYSTEMS = (("koch", "F", {"F": "F+F-F-F+F"}, 10), ("algae", "a", {"a": "ab", "b": "a"}, 34))
LSYSTEM_TARGET_RATIO = 0.15      # against lindenmayer
LSYSTEM_TARGET_BYTES_PER_CHARACTER = 6.0
PDF_GLYPHS = 100000
PDF_OUTLINES_TARGET_RATIO = 1.0  # against the PNG export
GIF_SIZE = (640, 480)
GIF_FRAMES = 150
GIF_FRAMES_PER_SECOND = 15
GIF_TARGET_RATIO = 1.0           # both cores against FFmpeg on one
MOVIE_EXAMPLE = "A movie to export"
MOVIE_TARGET_RATIO = 1.05        # against FFmpeg encoding the same frames
APP_WINDOW_TIMEOUT_SECONDS = 30
APP_WINDOW_POLL_SECONDS = 0.005
SINGLE_CORE = []                 # set by --single-core


class Run:
    def __init__(self, wall, cpu, peak_mb):
        self.wall, self.cpu, self.peak_mb = wall, cpu, peak_mb


def run_once(command):
    """Runs the command to its end with its output thrown away: wall and CPU seconds."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("failed with status %d: %s" % (process.returncode, " ".join(command)))
    return wall, usage.ru_utime + usage.ru_stime


def peak_megabytes(command):
    """The command's peak resident memory, through GNU time: a child of this script would
    count the memory of the script it was forked from."""
    with tempfile.NamedTemporaryFile("r", suffix=".peak") as peak:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(peak.read().split()[-1]) / 1024.0


def interleaved(commands, runs):
    """Runs each command once per round, round after round, after one warm-up round; then
    once more each for its peak memory."""
    timings = {name: [] for name in commands}
    for round_number in range(runs + 1):
        for name, command in commands.items():
            timing = run_once(command)
            if round_number > 0:
                timings[name].append(timing)
    return {name: [Run(wall, cpu, peak_megabytes(command)) for wall, cpu in timings[name]]
            for name, command in commands.items()}


def median(runs, field):
    return statistics.median(getattr(run, field) for run in runs)


def verdict(value, target, lower_is_better=True):
    met = value <= target if lower_is_better else value >= target
    return "met" if met else "MISSED"


def report(name, runs):
    print("  %-34s wall %8.4f s   cpu %8.4f s   peak %6.1f MB"
          % (name, median(runs, "wall"), median(runs, "cpu"), median(runs, "peak_mb")))


def pure_expansion_seconds(build):
    """Seconds per text of pure expansion for each workload, from bench_grammar."""
    output = subprocess.run([os.path.join(build, "bench_grammar"), "--benchmark_filter=generateWorkload/",
                             "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    seconds = {}
    for entry in json.loads(output)["benchmarks"]:
        # CPU time: the machine may be shared, and generation runs on the calling thread.
        seconds[entry["label"]] = entry["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    return seconds


def compare_grammar(cli, build, runs):
    print("grammar --count %d: against start-up + %.1f x pure expansion" % (GRAMMAR_COUNT, GRAMMAR_TARGET_FACTOR))
    expansion = pure_expansion_seconds(build)
    with tempfile.NamedTemporaryFile("w", suffix=".grammar", delete=False) as one_line:
        one_line.write("START = hello world;\n")
    try:
        for workload in ("wide.grammar", "deep.grammar", "tree.grammar"):
            path = os.path.join(WORKLOADS, workload)
            results = interleaved({
                "start-up (one-line grammar)": [cli, "grammar", one_line.name],
                workload: [cli, "--seed", "1", "grammar", "--count", str(GRAMMAR_COUNT), path],
            }, runs)
            for name, measured in results.items():
                report(name, measured)
            pure = expansion[workload] * GRAMMAR_COUNT
            for field in ("wall", "cpu"):
                target = median(results["start-up (one-line grammar)"], field) + GRAMMAR_TARGET_FACTOR * pure
                value = median(results[workload], field)
                print("    %s: %.4f s against target %.4f s (pure expansion %.4f s): %s"
                      % (field, value, target, pure, verdict(value, target)))
            single = interleaved({"count 1": [cli, "--seed", "1", "grammar", path],
                                  "count 10000": [cli, "--seed", "1", "grammar", "--count", "10000", path]}, 1)
            print("    peak memory: %.1f MB for 1 text, %.1f MB for 10000"
                  % (median(single["count 1"], "peak_mb"), median(single["count 10000"], "peak_mb")))
    finally:
        os.unlink(one_line.name)


def compare_lua(cli, runs):
    lua = shutil.which("lua5.3")
    if lua is None:
        print("lua: skipped, no lua5.3 interpreter (apt-get install lua5.3)")
        return
    print("program SCRIPT against lua5.3, start-up (an empty script) subtracted: target <= %.2f" % LUA_TARGET_RATIO)
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as empty:
        empty.write("\n")
    try:
        for script in ("strtab.lua", "alloc.lua", "vmloop.lua"):
            path = os.path.join(WORKLOADS, script)
            results = interleaved({
                "scrivola-cli empty": [cli, "program", empty.name],
                "lua5.3 empty": [lua, empty.name],
                "scrivola-cli " + script: [cli, "program", path],
                "lua5.3 " + script: [lua, path],
            }, runs)
            for name, measured in results.items():
                report(name, measured)
            for field in ("wall", "cpu"):
                host = median(results["scrivola-cli " + script], field) - median(results["scrivola-cli empty"], field)
                plain = median(results["lua5.3 " + script], field) - median(results["lua5.3 empty"], field)
                ratio = host / plain
                print("    %s: %.4f s against %.4f s: ratio %.3f: %s"
                      % (field, host, plain, ratio, verdict(ratio, LUA_TARGET_RATIO)))
    finally:
        os.unlink(empty.name)


def compare_startup(cli, runs):
    print("start-up: target <= %.0f ms and <= %.0f MB" % (STARTUP_TARGET_SECONDS * 1000, STARTUP_TARGET_MEGABYTES))
    with tempfile.NamedTemporaryFile("w", suffix=".grammar", delete=False) as one_line:
        one_line.write("START = hello world;\n")
    commands = {"--version": [cli, "--version"],
                "one-line grammar": [cli, "grammar", one_line.name],
                "true (a process that does nothing)": ["true"]}
    lua = shutil.which("lua5.3")
    if lua is not None:
        commands["lua5.3 -v"] = [lua, "-v"]
    try:
        results = interleaved(commands, runs)
    finally:
        os.unlink(one_line.name)
    for name, measured in results.items():
        report(name, measured)
        if name in ("--version", "one-line grammar"):
            print("    wall %s, memory %s" % (verdict(median(measured, "wall"), STARTUP_TARGET_SECONDS),
                                             verdict(median(measured, "peak_mb"), STARTUP_TARGET_MEGABYTES)))
    if lua is None:
        print("  --version against lua5.3 -v: skipped, no lua5.3 interpreter (apt-get install lua5.3)")
        return
    version, yardstick = results["--version"], results["lua5.3 -v"]
    print("  --version against lua5.3 -v: wall x%.2f, cpu x%.2f, peak x%.2f"
          % tuple(median(version, field) / median(yardstick, field) for field in ("wall", "cpu", "peak_mb")))
    print("    wall %.4f s against %.4f s: %s; peak %.1f MB against %.1f MB: %s"
          % (median(version, "wall"), VERSION_TARGET_SECONDS, verdict(median(version, "wall"), VERSION_TARGET_SECONDS),
             median(version, "peak_mb"), VERSION_TARGET_MEGABYTES,
             verdict(median(version, "peak_mb"), VERSION_TARGET_MEGABYTES)))


def write_prose(path, megabytes):
    """A deterministic prose-like source of invented words, lines of about 72 characters."""
    syllables = ["an", "be", "da", "er", "fa", "gen", "hol", "im", "ka", "lo", "mer", "nu", "or", "pa",
                 "ri", "sa", "te", "un", "ver", "wo", "zu", "sch\u00f6", "m\u00fc", "tr\u00e4", "the", "ing"]
    state = 12345

    def draw(n):
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (state >> 33) % n

    vocabulary = ["".join(syllables[draw(len(syllables))] for _ in range(1 + draw(3))) for _ in range(6000)]
    length = megabytes * 1000000
    lines, line, size = [], [], 0
    while size < length:
        word = vocabulary[int((draw(1000000) / 1000000.0) ** 3 * len(vocabulary))]
        line.append(word + ("." if draw(10) == 0 else ""))
        if sum(len(w) + 1 for w in line) > 72:
            lines.append(" ".join(line))
            size += len(lines[-1]) + 1
            line = []
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines)[:length])


def compare_copying(cli, runs):
    print("markov --report-copying: the report's CPU grows as the source (1 -> 4 -> 5 MB), "
          "<= %.1f s at %d MB, <= %.0f bytes per source character"
          % (COPYING_TARGET_SECONDS, COPYING_SOURCE_MEGABYTES[-1], COPYING_TARGET_BYTES_PER_CHARACTER))
    folder = tempfile.mkdtemp()
    try:
        report_cpu = {}
        for megabytes in COPYING_SOURCE_MEGABYTES:
            path = os.path.join(folder, "prose-%d.txt" % megabytes)
            write_prose(path, megabytes)
            with open(path, encoding="utf-8") as source:
                characters = len(source.read())
            command = [cli, "--seed", "1", "markov", path]
            results = interleaved({"without report, %d MB" % megabytes: command,
                                   "--report-copying, %d MB" % megabytes: command[:3] + ["markov", "--report-copying", path]},
                                  runs)
            for name, measured in results.items():
                report(name, measured)
            plain, reported = results.values()
            report_cpu[megabytes] = median(reported, "cpu") - median(plain, "cpu")
            extra_bytes = (median(reported, "peak_mb") - median(plain, "peak_mb")) * 1024 * 1024
            print("    the report: cpu %.4f s, %.1f bytes per source character: %s"
                  % (report_cpu[megabytes], extra_bytes / characters,
                     verdict(extra_bytes / characters, COPYING_TARGET_BYTES_PER_CHARACTER)))
        smallest = COPYING_SOURCE_MEGABYTES[0]
        for megabytes in COPYING_SOURCE_MEGABYTES[1:]:
            print("    growth %d -> %d MB: cpu x%.2f (linear: x%.2f)"
                  % (smallest, megabytes, report_cpu[megabytes] / report_cpu[smallest], megabytes / smallest))
        largest = COPYING_SOURCE_MEGABYTES[-1]
        print("    %d MB: %.4f s: %s" % (largest, report_cpu[largest], verdict(report_cpu[largest], COPYING_TARGET_SECONDS)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def compare_shelf(cli, baseline, runs):
    print("markov on a shelf: >= %.0f M characters per CPU second, <= %.0f bytes per character"
          % (SHELF_TARGET_CHARACTERS_PER_SECOND / 1e6, SHELF_TARGET_BYTES_PER_CHARACTER))
    folder = tempfile.mkdtemp()
    try:
        for millions in SHELF_SOURCE_MILLIONS:
            path = os.path.join(folder, "prose-%d.txt" % millions)
            write_prose(path, millions)
            characters = millions * 1000000
            for prefix in SHELF_PREFIXES:
                command = [cli, "--seed", "1", "markov", "--prefix", str(prefix), path]
                commands = {"%d M, prefix %d" % (millions, prefix): command}
                if baseline and millions == SHELF_BASELINE_MILLIONS:
                    commands["baseline %d M, prefix %d" % (millions, prefix)] = [baseline] + command[1:]
                results = interleaved(commands, runs)
                for name, measured in results.items():
                    report(name, measured)
                    rate = characters / median(measured, "cpu")
                    bytes_per_character = median(measured, "peak_mb") * 1024 * 1024 / characters
                    print("    %.1f M characters per CPU second: %s; %.2f bytes per character: %s"
                          % (rate / 1e6, verdict(rate, SHELF_TARGET_CHARACTERS_PER_SECOND, lower_is_better=False),
                             bytes_per_character, verdict(bytes_per_character, SHELF_TARGET_BYTES_PER_CHARACTER)))
                if len(results) == 2:
                    new, old = results.values()
                    print("    against the baseline: cpu x%.2f, wall x%.2f, peak x%.2f"
                          % (median(new, "cpu") / median(old, "cpu"), median(new, "wall") / median(old, "wall"),
                             median(new, "peak_mb") / median(old, "peak_mb")))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def compare_lsystem(cli, peer_folder, runs):
    print("lsystem --generations N against lindenmayer: cpu ratio <= %.2f, <= %.0f bytes per character of the text"
          % (LSYSTEM_TARGET_RATIO, LSYSTEM_TARGET_BYTES_PER_CHARACTER))
    node = shutil.which("node")
    if node is None or peer_folder is None:
        print("  skipped: needs node and --lindenmayer PEER_FOLDER (npm install lindenmayer there)")
        return
    driver = os.path.join(HERE, "lindenmayer-peer-driver.js")
    folder = tempfile.mkdtemp()
    try:
        for name, axiom, productions, generations in LSYSTEMS:
            rules = os.path.join(folder, name + ".rules")
            with open(rules, "w") as out:
                out.write("".join("%s = %s;\n" % rule for rule in productions.items()))
            ours = [cli, "lsystem", "--text", axiom, "--generations", str(generations), rules]
            peer = [node, driver, peer_folder, axiom, json.dumps(productions), str(generations)]
            text = subprocess.run(ours, check=True, capture_output=True).stdout
            if subprocess.run(peer, check=True, capture_output=True).stdout != text:
                sys.exit("%s: lindenmayer and scrivola-cli disagree" % name)
            characters = len(text.decode("utf-8"))
            results = interleaved({"scrivola-cli %s %d" % (name, generations): ours,
                                   "lindenmayer %s %d" % (name, generations): peer}, runs)
            for label, measured in results.items():
                report(label, measured)
            mine, theirs = results.values()
            for field in ("wall", "cpu"):
                ratio = median(mine, field) / median(theirs, field)
                print("    %s ratio %.3f%s" % (field, ratio, ": " + verdict(ratio, LSYSTEM_TARGET_RATIO) if field == "cpu" else ""))
            per_character = median(mine, "peak_mb") * 1024 * 1024 / characters
            print("    %d characters, %.2f bytes per character: %s"
                  % (characters, per_character, verdict(per_character, LSYSTEM_TARGET_BYTES_PER_CHARACTER)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def compare_pdf(cli, runs):
    print("lsystem --pdf of %d glyphs against --png of the same drawing: outlines <= %.1f"
          % (PDF_GLYPHS, PDF_OUTLINES_TARGET_RATIO))
    folder = tempfile.mkdtemp()
    try:
        text = os.path.join(folder, "drawing.txt")
        rules = os.path.join(folder, "rules.txt")
        with open(text, "w") as out:
            out.write("tree+[-leaf]<bu>-" * (PDF_GLYPHS // 10))  # ten glyphs a repeat, turning and branching
        with open(rules, "w") as out:
            out.write("")
        drawing = single_core([cli]) + ["lsystem", "--generations", "0", "--angle", "7", "--text-file", text]
        results = interleaved({
            "--png": drawing + ["--png", os.path.join(folder, "out.png"), rules],
            "--pdf --glyphs outlines": drawing + ["--pdf", os.path.join(folder, "outlines.pdf"), "--glyphs", "outlines", rules],
            "--pdf --glyphs text": drawing + ["--pdf", os.path.join(folder, "text.pdf"), rules],
        }, runs)
        for name, measured in results.items():
            report(name, measured)
        for name in ("--pdf --glyphs outlines", "--pdf --glyphs text"):
            ratio = median(results[name], "cpu") / median(results["--png"], "cpu")
            print("    %s: cpu ratio to --png %.2f%s" % (name, ratio, (": " + verdict(ratio, PDF_OUTLINES_TARGET_RATIO))
                                                           if "outlines" in name else ""))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def single_core(command):
    """The command on core 1 alone at a real-time priority, with --single-core; else as it is."""
    return SINGLE_CORE + command


def ffmpeg_command():
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        print("skipped, no ffmpeg")
    return ffmpeg


def decoded_frames(ffmpeg, movie, frames_path):
    """The frames of a movie as raw pixels in JUCE's order (blue, green, red)."""
    subprocess.run([ffmpeg, "-nostdin", "-loglevel", "error", "-i", movie,
                    "-f", "rawvideo", "-pix_fmt", "bgr24", "-y", frames_path], check=True)


def raw_input_options(size, rate, frames_path):
    return ["-f", "rawvideo", "-pix_fmt", "bgr24", "-video_size", "%dx%d" % size,
            "-framerate", str(rate), "-i", frames_path]


def moving_scene(frames, step):
    """The script of bench_export's moving scene at GIF_SIZE: 20 lines that move, turn and
    change colour on every frame, one frame a step. `bench_export --write-gif-frames`
    draws the same frames."""
    return ("screen(%d, %d)\nbackground('white')\nfor frame = 1, %d do\n  clear()\n  for i = 1, 20 do\n"
            "    position(math.sin(frame / 30 + i) * 0.8, -0.95 + i * 0.09)\n"
            "    rotation(frame + i * 18) size(20 + i * 3)\n"
            "    color(i / 20, (frame %% 30) / 30, 1 - i / 20)\n"
            "    addText('line number ' .. i .. ' of the scene')\n  end\n  wait(%s)\nend\n"
            % (GIF_SIZE[0], GIF_SIZE[1], frames, step))


def compare_gif(cli, build, runs):
    print("program --export OUT.gif, %dx%d, %d frames, both cores, against FFmpeg's palettegen + paletteuse "
          "on one core: wall ratio <= %.2f" % (GIF_SIZE[0], GIF_SIZE[1], GIF_FRAMES, GIF_TARGET_RATIO))
    ffmpeg = ffmpeg_command()
    if ffmpeg is None:
        return
    folder = tempfile.mkdtemp()
    try:
        script = os.path.join(folder, "scene.lua")
        with open(script, "w") as out:
            out.write(moving_scene(GIF_FRAMES, "1 / %d" % GIF_FRAMES_PER_SECOND))
        frames = os.path.join(folder, "frames.bgr")
        subprocess.run([os.path.join(build, "bench_export"), "--write-gif-frames", frames], check=True)
        results = interleaved({
            "scrivola-cli --export .gif": [cli, "program", "--export", os.path.join(folder, "out.gif"), script],
            "ffmpeg palettegen + paletteuse": ["taskset", "-c", "1", ffmpeg, "-nostdin", "-loglevel", "error",
                                               "-threads", "1", "-filter_threads", "1"]
            + raw_input_options(GIF_SIZE, GIF_FRAMES_PER_SECOND, frames)
            + ["-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none",
               "-loop", "0", "-y", os.path.join(folder, "ffmpeg.gif")],
        }, runs)
        for name, measured in results.items():
            report(name, measured)
        ours, yardstick = results.values()
        ratio = median(ours, "wall") / median(yardstick, "wall")
        print("    wall ratio %.2f (min %.2f): %s" % (ratio, min(r.wall for r in ours) / min(r.wall for r in yardstick),
                                                     verdict(ratio, GIF_TARGET_RATIO)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def example_code(title):
    """The code of a program example, from the examples file of the source tree."""
    with open(os.path.join(HERE, "..", "resources", "examples-program.txt"), encoding="utf-8") as examples:
        text = examples.read()
    start = text.index("CODE:\n", text.index("TITLE: " + title + "\n")) + len("CODE:\n")
    return text[start:text.index("$CODE", start)]


def compare_movie(cli, runs):
    print("program --export OUT.mov of \"%s\" against FFmpeg encoding the same frames: ratio <= %.2f"
          % (MOVIE_EXAMPLE, MOVIE_TARGET_RATIO))
    ffmpeg = ffmpeg_command()
    if ffmpeg is None:
        return
    folder = tempfile.mkdtemp()
    try:
        script = os.path.join(folder, "movie.lua")
        with open(script, "w", encoding="utf-8") as out:
            out.write(example_code(MOVIE_EXAMPLE))
        movie = os.path.join(folder, "frames.mov")
        subprocess.run([cli, "program", "--export", movie, script], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        size = tuple(int(side) for side in subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
             "-of", "csv=p=0", movie], check=True, capture_output=True, text=True).stdout.strip().split(","))
        frames = os.path.join(folder, "frames.bgr")
        decoded_frames(ffmpeg, movie, frames)
        results = interleaved({
            "scrivola-cli --export .mov": single_core([cli, "program", "--export", os.path.join(folder, "out.mov"), script]),
            "ffmpeg libx264": single_core([ffmpeg, "-nostdin", "-loglevel", "error"]
                                          + raw_input_options(size, 30, frames)
                                          + ["-c:v", "libx264", "-preset", "superfast", "-crf", "20", "-g", "60",
                                             "-pix_fmt", "yuv420p", "-y", os.path.join(folder, "ffmpeg.mov")]),
        }, runs)
        for name, measured in results.items():
            report(name, measured)
        ours, yardstick = results.values()
        for field in ("wall", "cpu"):
            ratio = median(ours, field) / median(yardstick, field)
            print("    %s ratio %.3f (min %.3f)%s"
                  % (field, ratio, min(getattr(r, field) for r in ours) / min(getattr(r, field) for r in yardstick),
                     ": " + verdict(ratio, MOVIE_TARGET_RATIO) if field == "cpu" else ""))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def app_window_seconds(app):
    """Seconds from starting the app to its main window being viewable, and its memory then."""
    home = tempfile.mkdtemp()  # fresh settings, so no earlier session's files are opened
    start = time.perf_counter()
    process = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, HOME=home))
    try:
        # Asked every few milliseconds: xdotool's own --sync waits half a second between looks.
        while subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                             capture_output=True).returncode != 0:
            if time.perf_counter() - start > APP_WINDOW_TIMEOUT_SECONDS:
                sys.exit("the app showed no window within %d s" % APP_WINDOW_TIMEOUT_SECONDS)
            time.sleep(APP_WINDOW_POLL_SECONDS)
        seconds = time.perf_counter() - start
        with open("/proc/%d/status" % process.pid) as status:
            rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:")) / 1024.0
        return seconds, rss
    finally:
        process.terminate()
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def measure_app(build, runs):
    if not os.environ.get("DISPLAY") or shutil.which("xdotool") is None:
        print("app: skipped, needs an X display and xdotool (run under xvfb-run)")
        return
    app = os.path.join(build, "scrivola")
    app_window_seconds(app)  # warm-up
    measured = [app_window_seconds(app) for _ in range(runs)]
    print("app start-up to its window on the screen: median %.3f s (min %.3f, max %.3f), %.1f MB resident then"
          % (statistics.median(m[0] for m in measured), min(m[0] for m in measured),
             max(m[0] for m in measured), statistics.median(m[1] for m in measured)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", choices=("grammar", "lua", "startup", "app", "copying", "shelf", "lsystem", "pdf", "gif",
                                           "movie"))
    parser.add_argument("--single-core", action="store_true")
    parser.add_argument("--baseline", help="an older scrivola-cli for the shelf's ratios")
    parser.add_argument("--lindenmayer", help="the folder that holds node_modules/lindenmayer")
    arguments = parser.parse_args()

    global SINGLE_CORE
    SINGLE_CORE = ["chrt", "-f", "50", "taskset", "-c", "1"] if arguments.single_core else []

    build = os.path.abspath(arguments.build)
    cli = os.path.join(build, "scrivola-cli")
    parts = {"startup": lambda: compare_startup(cli, arguments.runs),
             "grammar": lambda: compare_grammar(cli, build, arguments.runs),
             "lua": lambda: compare_lua(cli, arguments.runs),
             "copying": lambda: compare_copying(cli, arguments.runs),
             "shelf": lambda: compare_shelf(cli, arguments.baseline, arguments.runs),
             "lsystem": lambda: compare_lsystem(cli, arguments.lindenmayer, arguments.runs),
             "pdf": lambda: compare_pdf(cli, arguments.runs),
             "gif": lambda: compare_gif(cli, build, arguments.runs),
             "movie": lambda: compare_movie(cli, arguments.runs),
             "app": lambda: measure_app(build, arguments.runs)}
    for name, part in parts.items():
        if arguments.only in (None, name):
            part()


if __name__ == "__main__":
    main()
