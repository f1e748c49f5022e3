/*
 * Replays short scripts of learn, unlearn, controller and parameter events against a plug-in
 * instance and checks which controller ends up bound to which parameter. A script case seeds
 * midiCCMap, runs its events in order, then compares the map, the armed flag and the pending
 * switch reset with the expected ones. The order of controller and parameter does not matter: the
 * binding is made when the second of the two arrives, and that also ends the learn. The last two
 * tests use render() instead of commit(), so the controller is taken in while audio is rendered.
 */
#include <map>
#include <string>
#include <vector>

#include "play_fixture.h"

namespace {

using play::PlayTest;

// An event script: learn on/off (L, l), unlearn on/off (U, u), a controller through the
// MIDI input (C n), a parameter touched through the dispatch (T n), a reset (R).
struct Event {
    char op;
    int n = 0;
};

struct LearnCase {
    const char* name;
    std::map<int, int> before;  // controller -> parameter
    std::vector<Event> script;
    std::map<int, int> after;
    bool armed;
    bool switchReset;  // the editor's learn switch is to be reset
};

void PrintTo(const LearnCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiLearn : public PlayTest, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(MidiLearn, Script)
{
    const LearnCase& c = GetParam();
    for (const auto& [cc, param] : c.before) k->midiCCMap[cc] = param;
    // Takes and drops a request left over from set-up, so that the check at the end can only see
    // one raised by the script.
    k->takeLearnSwitchReset();
    for (const Event& e : c.script) {
        switch (e.op) {
        case 'L': k->doMidiLearn(true); break;
        case 'l': k->doMidiLearn(false); break;
        case 'U': k->doMidiUnlearn(true); break;
        case 'u': k->doMidiUnlearn(false); break;
        case 'C':
            // The channel varies with the controller, 7 going out as 0xB1 and 9 as 0xB0, so the
            // expected maps hold only if learning ignores the channel.
            k->midi(0xB0 | (e.n % 3), e.n, 100);
            k->commit();
            break;
        case 'T': k->OnParamChange(e.n); break;
        case 'R': k->prepare(); break;
        }
    }
    std::map<int, int> map;
    // -1 marks a free controller. Numbers from 120 up stay outside the comparison; their case
    // shows through the flag, since taking 121 would have completed the learn with parameter 3 and
    // disarmed it.
    for (int cc = 0; cc < 120; ++cc)
        if (k->midiCCMap[cc] != -1) map[cc] = k->midiCCMap[cc];
    EXPECT_EQ(map, c.after);
    EXPECT_EQ(k->midiLearnActive, c.armed);
    EXPECT_EQ(k->takeLearnSwitchReset(), c.switchReset);
}

// In ParameterMovesToTheNewController parameter 0 starts on 7; learning 10 for it leaves {10: 0},
// so the old binding is dropped.
INSTANTIATE_TEST_SUITE_P(
    Events, MidiLearn,
    ::testing::Values(
        LearnCase{"ControllerThenParameter", {}, {{'L'}, {'C', 7}, {'T', 23}}, {{7, 23}}, false, true},
        LearnCase{"ParameterThenController", {}, {{'L'}, {'T', 23}, {'C', 7}}, {{7, 23}}, false, true},
        LearnCase{"LaterControllerReplacesEarlier", {}, {{'L'}, {'C', 7}, {'C', 10}, {'T', 0}}, {{10, 0}}, false, true},
        LearnCase{"LaterParameterReplacesEarlier", {}, {{'L'}, {'T', 3}, {'T', 4}, {'C', 9}}, {{9, 4}}, false, true},
        LearnCase{"ParameterMovesToTheNewController", {{7, 0}}, {{'L'}, {'C', 10}, {'T', 0}}, {{10, 0}}, false, true},
        LearnCase{"ControllerRebound", {{7, 0}}, {{'L'}, {'C', 7}, {'T', 1}}, {{7, 1}}, false, true},
        LearnCase{"SustainAndWheelAreLearnedToo",
                  {},
                  {{'L'}, {'C', 64}, {'T', 2}, {'L'}, {'C', 1}, {'T', 5}},
                  {{64, 2}, {1, 5}},
                  false,
                  true},
        LearnCase{"UnlearnByController", {{7, 0}, {8, 3}}, {{'U'}, {'C', 7}}, {{8, 3}}, false, true},
        LearnCase{"UnlearnByParameter", {{7, 0}, {8, 0}, {9, 4}}, {{'U'}, {'T', 0}}, {{9, 4}}, false, true},
        LearnCase{"UnlearnOfAFreeController", {{9, 4}}, {{'U'}, {'C', 7}, {'T', 4}}, {{9, 4}}, false, true},
        LearnCase{"DisarmedLearnChangesNothing", {{9, 4}}, {{'L'}, {'C', 7}, {'l'}, {'T', 3}}, {{9, 4}}, false, false},
        LearnCase{"UnlearnThenLearnArmsLearn", {}, {{'U'}, {'L'}, {'C', 7}, {'T', 3}}, {{7, 3}}, false, true},
        LearnCase{"StillWaitingForAController", {}, {{'L'}, {'T', 3}}, {}, true, false},
        LearnCase{"ResetDisarmsWithoutTheSwitch", {}, {{'L'}, {'C', 7}, {'R'}, {'T', 3}}, {}, false, false},
        // Controllers 120 and above are never learned.
        LearnCase{
            "ChannelModeControllersAreNotLearned", {}, {{'L'}, {'C', 121}, {'C', 123}, {'T', 3}}, {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayTest, ArmedLearnTakesControllersFromTheInstrument)
{
    k->doMidiLearn(true);
    k->midi(0xB0, 1, 127);
    k->render(64);
    EXPECT_EQ(k->modWheel, 0.0) << "taken for learning, no other effect";
    EXPECT_EQ(k->learnCC, 1);
    EXPECT_TRUE(k->midiQueue.Empty());
}

TEST_F(PlayTest, ControllerLearnedOnTheAudioThreadPlaysItsParameter)
{
    k->doMidiLearn(true);
    k->OnParamChange(Param::VCFCutoff);
    k->midi(0xB0, 20, 5);  // completes the learn, nothing else
    k->render(64);
    ASSERT_EQ(k->midiCCMap[20], Param::VCFCutoff);
    // The 5 sent with the learning message must not reach the cutoff, or it would have fallen far
    // below 99.
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 99);

    k->midi(0xB0, 20, 0);
    k->render(64);
    EXPECT_EQ(k->GetParam(Param::VCFCutoff)->Value(), 0);
    EXPECT_EQ(k->vcf.cutoff, 0.0) << "dispatched";
}

}  // namespace
