// The Kestrel bundle's saved state through the host interface: the state chunk and an
// int32 bypass value, restored whole or not at all.

#ifdef KESTREL_BUNDLE

#include <cstring>

#include "host_support.h"

namespace {
std::unique_ptr<vst3host::Plugin> instance()
{
    return hosttest::running(hosttest::kestrelModule(), 44100, 256);
}

// Host automation of a few parameters, so that the state is not the defaults.
void edit(vst3host::Plugin& p)
{
    vst3host::ProcessCall call;
    call.frames = 256;
    call.paramChanges = {{23, 0, 0.3}, {21, 0, 0.5}, {62, 0, 0.0}};
    ASSERT_EQ(p.process(call), V3_OK);
}

int32_t int32At(const std::vector<uint8_t>& b, size_t pos)
{
    int32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
}

TEST(KestrelState, RestoresIntoAFreshInstanceByteForByte)
{
    auto a = instance();
    ASSERT_TRUE(a);
    edit(*a);
    const auto state = a->getState();
    ASSERT_TRUE(state);
    ASSERT_GT(state->size(), 678u + 4u);
    EXPECT_EQ(std::string(state->begin(), state->begin() + 13), "Kestrel_2.4.2");
    EXPECT_EQ(int32At(*state, state->size() - 4), 0);  // bypass
    // The hardware factory bank loaded at start-up: program 1-1 is its first sound.
    EXPECT_EQ(int32At(*state, 17), 10);
    EXPECT_EQ(std::string(state->begin() + 21, state->begin() + 31), "Solid Bass");

    auto b = instance();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->setState(*state), V3_OK);
    EXPECT_EQ(b->getState(), state);
    EXPECT_NEAR(b->parameterNormalized(23), 0.3, 1e-9);

    // After bytes the host put in front, from the stream's position.
    auto c = instance();
    ASSERT_EQ(c->setState(*state, 7), V3_OK);
    EXPECT_EQ(c->getState(), state);
}

// A state saved on another program makes that program current, under the stored name.
TEST(KestrelState, RestoresTheProgramItWasSavedOn)
{
    auto a = instance();
    ASSERT_TRUE(a);
    edit(*a);
    std::vector<uint8_t> state = *a->getState();
    const int32_t program = 5;
    std::memcpy(state.data() + 13, &program, 4);

    auto b = instance();
    ASSERT_EQ(b->setState(state), V3_OK);
    EXPECT_EQ(b->getState(), state);
    // The restore sticks: saving again after more processing gives the same program.
    vst3host::ProcessCall call;
    call.frames = 256;
    ASSERT_EQ(b->process(call), V3_OK);
    const auto again = b->getState();
    ASSERT_TRUE(again);
    EXPECT_EQ(int32At(*again, 13), 5);
}

TEST(KestrelState, ATruncatedStateOrAMissingBypassChangesNothing)
{
    auto a = instance();
    edit(*a);
    const std::vector<uint8_t> state = *a->getState();

    auto b = instance();
    const auto before = b->getState();
    ASSERT_TRUE(before);
    ASSERT_NE(before, state);
    for (const size_t keep : {size_t{0}, size_t{10}, size_t{400}, state.size() - 20, state.size() - 5, state.size() - 4,
                              state.size() - 1}) {
        const std::vector<uint8_t> cut(state.begin(), state.begin() + static_cast<long>(keep));
        EXPECT_NE(b->setState(cut), V3_OK) << keep;
        EXPECT_EQ(b->getState(), before) << keep;
    }
}
}  // namespace

#endif
