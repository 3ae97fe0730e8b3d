// The LV2 run() on the audio path: no allocation and no lock, for any settings and input,
// watched by the same interposed allocator and lock functions as the validator uses.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "host/lv2_host.h"
#include "tools/validate/rt_watch.h"

namespace {

TEST(Lv2Realtime, RunNeitherAllocatesNorLocks) {
    // If the interposed allocator and lock functions are not the ones in use, zero counts would
    // prove nothing, so the test stops here.
    ASSERT_TRUE(rtwatch::interposerActive()) << "the allocator is not ours here: the check would prove nothing";
    Lv2Library library(MORVEX_LV2_BINARY);
    // A non-empty error means the binary named by MORVEX_LV2_BINARY did not load.
    ASSERT_TRUE(library.error.empty()) << library.error;
    const LV2_Descriptor* descriptor = library.descriptor(0);
    ASSERT_NE(descriptor, nullptr);
    Lv2Instance plugin(descriptor);
    ASSERT_TRUE(plugin.valid());

    constexpr std::uint32_t kFrames = 1024;
    std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.25f), outLeft(kFrames), outRight(kFrames);
    // A NaN in the left input checks that non-finite audio does not lead run() into allocating or
    // locking.
    left[3] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float mode, value, enabled;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {"defaults, first block", 0.0f, 0.2f, 1.0f, kFrames}, {"Peak, values beyond range", 4.0f, 7.0f, 1.0f, kFrames},
        {"Band, NaN values", 2.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 300},
        {"bypassed", 1.0f, 0.5f, 0.0f, kFrames}, {"no frames", 3.0f, 0.5f, 1.0f, 0},
    };
    // The buffers are connected once, and every case reuses them.
    plugin.connectAudio(left.data(), right.data(), outLeft.data(), outRight.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every control first gets the case value, including NaN and 7, and then the mode control
        // is overwritten.
        for (float& v : plugin.controls) v = c.value;
        plugin.controls[kMode] = c.mode;
        plugin.enabled = c.enabled;
        rtwatch::Counts counts;
        {
            rtwatch::Scope scope;
            plugin.run(c.frames);
            counts = scope.counts();
        }
        EXPECT_EQ(counts.total(), 0) << counts.describe();
    }
}

}  // namespace
