// kestrel-render: plays a Standard MIDI File through the Kestrel bundle and writes a float WAV.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "render.h"
#include "scratchhome.h"
#include "wavoutput.h"

#ifndef KESTREL_RENDER_BUNDLE
// Used when the build defines no path. Being relative, a factory bank under it is then looked for
// from the working directory.
#define KESTREL_RENDER_BUNDLE "Kestrel.vst3"
#endif

namespace {
const char kUsage[] = "usage: kestrel-render [--rate HZ] [--block N] [--bundle PATH] [--bank FILE|poly800|init]\n"
                      "                      [--program N|B-N] [--tail SECONDS] [--user-config] in.mid out.wav\n"
                      "\n"
                      "  --rate HZ        sample rate (default 48000)\n"
                      "  --block N        samples per process call (default 256)\n"
                      "  --bundle PATH    the Kestrel.vst3 to load (default: the one built with this tool)\n"
                      "  --bank FILE      a bank file (.fxb) or a factory bank, poly800 or init (default poly800\n"
                      "                   when --program is given)\n"
                      "  --program N      program 0..63 of the bank, or B-N as the panel shows it (default 0)\n"
                      "  --tail SECONDS   rendering after the end of the file (default 2)\n"
                      "  --user-config    use the real home folder; by default the plug-in's configuration and\n"
                      "                   start-up bank are those of a fresh installation, so renders repeat\n";

// Always returns 1, so a caller can report and leave in one step with return fail(...).
int fail(const std::string& text)
{
    std::fprintf(stderr, "kestrel-render: %s\n", text.c_str());
    return 1;
}

// Takes the text only when all of it is a number: "48000x" stops at the x, and an empty text
// leaves end at its start. The finite test refuses "inf" and "nan", which strtod accepts, and
// overflow such as "1e999". out is overwritten even when the answer is false.
bool number(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

// SIGINT, SIGTERM and SIGHUP end the render at the next block; the temporary WAV, the scratch
// home and the instance are cleaned up, and the signal is raised again with its default action.
// A second one while the first is still handled (a render stuck in the instrument) removes the
// temporary WAV and ends the process at once.
volatile std::sig_atomic_t gSignal = 0;
// Separate from gSignal because a failed WAV write also ends the render through it, and then there
// is no signal to raise again.
volatile std::sig_atomic_t gStopRender = 0;
// The pointer itself is volatile, so the handler sees its current value; null means there is no
// temporary file to remove.
const char* volatile gTemporaryWav = nullptr;
std::string gTemporaryWavName;  // what gTemporaryWav points to, alive until exit

// Runs in signal context, so it only sets flags or calls unlink, signal and raise, which are
// allowed there. Anything that allocates or locks, such as printf or std::string, must stay out of
// it.
extern "C" void onStopSignal(int signal)
{
    if (gSignal == 0) {
        gSignal = signal;
        gStopRender = 1;
        return;
    }
    if (const char* temp = gTemporaryWav) ::unlink(temp);
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one is delivered when the handler
    // returns, and the default action then ends the process.
    std::raise(signal);
}

void handleStopSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous;
        // A signal ignored by whoever started the tool (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        // Zero flags leave SA_RESTART off, so a blocking system call may return with EINTR after a
        // signal; readFile tries its read again in that case.
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    // Past the file-size limit a write fails with EFBIG, reported like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
}

int run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv)
{
    handleStopSignals();
    // The return from run destroys its locals (instance, module, scratch home, WAV writer) before
    // the signal is raised below. Raising it inside run would end the process without that
    // cleanup.
    const int status = run(argc, argv);
    if (const int signal = gSignal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        // Reached only if the raised signal did not end the process; the value follows the shell's
        // convention, 130 for SIGINT (2).
        return 128 + signal;
    }
    return status;
}

namespace {
int run(int argc, char** argv)
{
    // block is a double because number() yields one; it is checked to be whole and in range before
    // it is cast to an integer.
    double rate = 48000.0, block = 256.0, tail = 2.0;
    std::string bundle = KESTREL_RENDER_BUNDLE, bank, programText, in, out;
    bool userConfig = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument by advancing i, so the loop does not see it as an option or a
        // file. A missing value exits with 2 without unwinding run, which is harmless while no
        // temporary file or folder exists yet.
        const auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kestrel-render: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--rate") {
            if (!number(value("--rate"), rate) || rate < 1000.0 || rate > 768000.0)
                return fail("--rate wants 1000..768000 Hz");
        } else if (a == "--block") {
            if (!number(value("--block"), block) || block < 1 || block > 65536 || block != std::floor(block))
                return fail("--block wants a whole number 1..65536");
        } else if (a == "--tail") {
            if (!number(value("--tail"), tail) || tail < 0 || tail > 3600) return fail("--tail wants 0..3600 seconds");
        } else if (a == "--bundle")
            bundle = value("--bundle");
        else if (a == "--bank")
            bank = value("--bank");
        else if (a == "--program")
            programText = value("--program");
        else if (a == "--user-config")
            userConfig = true;
        else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here: it is one character long and is taken as a file name.
            std::fputs(kUsage, stderr);
            return fail("unknown option " + a);
        } else if (in.empty())
            in = a;
        else if (out.empty())
            out = a;
        else
            return fail("one MIDI file in, one WAV file out");
    }
    if (in.empty() || out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int program = 0;
    if (!programText.empty()) {
        const auto p = kestrelrender::parseProgram(programText);
        if (!p) return fail("--program wants 0..63 or B-N with B and N 1..8");
        program = *p;
        // --program alone implies the poly800 bank, and --bank alone means program 0. With
        // neither, bank stays empty and no state is set, so the instrument keeps the one it starts
        // with.
        if (bank.empty()) bank = "poly800";
    }

    std::string error;
    // The options must be complete by now, since the events are placed in samples of this rate.
    const auto midi = kestrelrender::readMidiFile(in, rate, &error);
    if (!midi) return fail(error);
    if (midi->skippedProgramChanges > 0)
        std::fprintf(stderr, "kestrel-render: %d program changes skipped (VST 3 delivers none)\n",
                     midi->skippedProgramChanges);

    std::optional<std::vector<uint8_t>> state;
    std::string programName, bankFile;
    if (!bank.empty()) {
        bankFile = kestrelrender::bankPath(bank, bundle);
        const auto bytes = kestrelrender::readFile(bankFile, 16u << 20, &error);
        if (!bytes) return fail(error);
        state = kestrelrender::programStateFromBank(*bytes, program, &programName, &error);
        if (!state) return fail(bankFile + ": " + error);
    }

    // The destination is checked before the render, which may take long.
    kestrelrender::WavOutput wav;
    if (!wav.open(out, rate, {in, bankFile}, &error)) return fail(error);
    // The name is stored before the pointer is published, so the handler finds either null or a
    // finished string, and never one that is still being assigned.
    gTemporaryWavName = wav.temporaryPath();
    gTemporaryWav = gTemporaryWavName.c_str();

    // HOME and the XDG variables must point to the scratch folders before any plug-in code is
    // loaded. Declared ahead of module and plugin, home is also destroyed after them, so the
    // folders outlive the instance that may use them.
    std::optional<kestreltools::ScratchHome> home;
    if (!userConfig && !home.emplace("kestrel-render").ok()) return fail("cannot create a temporary folder");

    auto module = vst3host::Module::load(bundle, &error);
    if (!module) return fail("cannot load " + bundle + ": " + error);
    auto plugin = module->createPlugin({}, &error);
    if (!plugin) return fail("cannot create the instrument: " + error);
    if (state && plugin->setState(*state) != V3_OK)
        return fail("the instrument refused program " + std::to_string(program));
    const auto maxBlock = static_cast<int32_t>(block);
    if (!kestrelrender::startProcessing(*plugin, rate, maxBlock, &error)) return fail(error);
    // Catches a signal that came while the bundle was loading or starting.
    if (gSignal) return 1;

    kestrelrender::RenderSettings settings;
    settings.rate = rate;
    settings.block = maxBlock;
    // The tail is added in frames: 2 seconds at 48000 Hz add 96000, so a file of 480000 frames
    // renders 576000.
    settings.frames = midi->lengthFrames + static_cast<int64_t>(std::llround(tail * rate));
    settings.tempo = midi->tempo;
    settings.stop = &gStopRender;
    double peak = 0.0;
    bool finite = true;
    int64_t frames = 0;
    kestrelrender::renderBlocks(*plugin, midi->events, settings, [&](const float* l, const float* r, size_t n) {
        for (const float* ch : {l, r})
            for (size_t i = 0; i < n; ++i) {
                // finite stays false after the first bad sample. A NaN never becomes the peak,
                // because std::max keeps its first argument when the comparison fails; an infinity
                // does.
                finite = finite && std::isfinite(ch[i]);
                peak = std::max(peak, static_cast<double>(std::fabs(ch[i])));
            }
        // A failed write ends the render; the commit reports it.
        if (!wav.write(l, r, n)) gStopRender = 1;
        frames += static_cast<int64_t>(n);
    });
    plugin->setProcessing(false);
    plugin->setActive(false);
    // An interrupted render leaves before the commit; main then raises the signal, so this status
    // is not normally seen.
    if (gSignal) return 1;

    const bool committed = wav.commit(&error);
    // Cleared only after the commit, so that until then a second signal can still remove the
    // temporary file.
    gTemporaryWav = nullptr;
    if (!committed) return fail(error);
    std::printf("%s: %lld frames at %g Hz, blocks of %d, peak %.4f%s", out.c_str(), static_cast<long long>(frames),
                rate, maxBlock, peak, finite ? "" : ", NOT FINITE");
    if (state) std::printf(", program %d \"%s\"", program, programName.c_str());
    std::printf("\n");
    // The WAV has been committed even when samples were not finite; the status tells a calling
    // script about it.
    return finite ? 0 : 1;
}
}  // namespace
