// The pieces of the Ardour sequencer test that are not Ardour's:
//   ardour_seq_check bank BUNDLE OUT.fxb   a start-up bank whose first program plays A4 and
//                                          a rest in turn on its own clock, named in the
//                                          configuration file of the current (scratch) Music
//                                          folder
//   ardour_seq_check check IN.wav          the notes of the export fall on the beat grid
// Exit status 0 when all is well; the reasons on stderr.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audible.h"
#include "kestrel.h"
#include "render.h"

namespace {
constexpr int kNote = 69;
constexpr double kRate = 48000;
constexpr double kStepSamples = 24000;  // "1/4" at 120 beats per minute
constexpr double kTickSamples = 48;

int fail(const std::string& text)
{
    std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    return 1;
}

int writeBank(const std::string& bundle, const char* path)
{
    Kestrel* kestrel = MakePlug(InstanceInfo{});
    if (!kestrel) return fail("no instance");
    // A slot counts as a program only once a loaded bank initialised it (an edit does not), and
    // outside the bundle this instance found no factory bank of its own.
    if (!kestrel->LoadBankFromFXB((bundle + "/Contents/Resources/poly800.fxb").c_str())) {
        delete kestrel;
        return fail("cannot load the factory bank of " + bundle);
    }
    kestrel->RestorePreset(0);
    kestrel->initPreset();
    {
        const Synth::EngineLock lock(*kestrel);
        SeqStep note;
        note.notes.push_back(SeqNote{kNote, 100});
        kestrel->sequence = {note, SeqStep{}};
    }
    // The program keeps its own clock: the session switches "Seq. Clock" to the host's.
    if (kestrel->GetParam(Param::SeqClock)->Value() != 1) {
        delete kestrel;
        return fail("the start-up program is not on its own clock");
    }
    kestrel->ModifyCurrentPreset("Sequencer Test");
    const bool saved = kestrel->SaveBankAsFXB(path);
    if (saved) kestrel->setStartupFxb(path);
    delete kestrel;
    return saved ? 0 : fail(std::string("cannot write the start-up bank ") + path);
}

int check(const char* wavPath)
{
    std::string error;
    double rate = 0;
    const auto audio = kestrelrender::readWav(wavPath, &rate, &error);
    if (!audio) return fail(error);
    if (rate != kRate) return fail("the export is not at 48 kHz");
    const size_t frames = audio->left.size();

    // A note begins with the first sample at its own level after a tenth of a step without
    // one. The first note's voice is fresh, and a fresh voice's oscillators take their pitch at
    // the control tick after the note: it may begin one tick later than the others.
    std::vector<long> onsets;
    long quiet = static_cast<long>(kStepSamples);
    for (size_t i = 0; i < frames; ++i) {
        const bool silent =
            std::fabs(audio->left[i]) <= kestreltest::kAudible && std::fabs(audio->right[i]) <= kestreltest::kAudible;
        if (!silent && quiet >= kStepSamples / 10) onsets.push_back(static_cast<long>(i));
        quiet = silent ? quiet + 1 : 0;
    }
    int failures = 0;
    const long expectedCount = static_cast<long>(frames / (2 * kStepSamples)) + 1;
    if (static_cast<long>(onsets.size()) != expectedCount) {
        std::fprintf(stderr, "FAIL: %zu notes, expected %ld (one every two steps)\n", onsets.size(), expectedCount);
        ++failures;
    }
    for (size_t k = 0; k < onsets.size(); ++k) {
        const double grid = static_cast<double>(k) * 2 * kStepSamples;
        std::printf("note %zu at %ld (%+.0f samples from the beat)\n", k, onsets[k], onsets[k] - grid);
        const double ticks = k == 0 ? 2 : 1;
        if (std::fabs(onsets[k] - grid) > ticks * kTickSamples) {
            std::fprintf(stderr, "FAIL: note %zu is more than %g control ticks off the beat\n", k, ticks);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "bank") == 0) return writeBank(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
    std::fprintf(stderr, "usage: ardour_seq_check bank BUNDLE OUT.fxb | check IN.wav\n");
    return 2;
}
