// The plug-in under the process-wide traps (the heap trap sees into the module, whose C++
// runtime is its own): process allocates nothing and takes no lock, with changes in and the
// meter out in every block; every allocation that fails while the state is saved, the plug-in
// starts or an instance is made gives an error answer, and the instance works on afterwards;
// loading a state allocates nothing at all.
#include "AllocationTrap.h"
#include "TolvaRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zk::vst3::test {
namespace {

using zk::test::trap::Counts;
using zk::test::trap::FailAt;
using zk::test::trap::Watch;

TEST(TolvaVst3Traps, ProcessAllocatesNothingAndTakesNoLock) {
    TolvaRig rig(0);
    ASSERT_NE(rig.module, nullptr);
    {
        const Watch watch;
        void* made = nullptr;
        ASSERT_EQ(rig.module->factory().createInstance(kStereoCid, IComponent::kIid, &made),
                  kResultOk);
        EXPECT_GT(watch.counts().heapCalls, 0) << "the trap does not see into the module";
        static_cast<IComponent*>(made)->release();
    }
    for (const int channels : {1, 2}) {
        std::unique_ptr<PlugIn> p = rig.started(channels, 48000, {4, 3, 3, 4}, 512);
        ASSERT_NE(p, nullptr);
        const Planar in = sine(channels, 48000, 441.0, 48000, 0.9f);
        Planar out(in.size(), std::vector<float>(in[0].size()));
        const float* ins[2]{};
        float* outs[2]{};
        const Watch watch;
        for (size_t at = 0; at + 480 <= in[0].size(); at += 480) {
            for (size_t c = 0; c < in.size(); ++c) {
                ins[c] = in[c].data() + at;
                outs[c] = out[c].data() + at;
            }
            const int n = static_cast<int>(at / 480);
            p->inputChanges().add(kTube, 17, n % 2 == 0 ? 0.25 : 0.75);
            p->inputChanges().add(kBass, 300, 0.5);
            if (n % 10 == 0) p->inputChanges().add(kBypass, 100, (n / 10) % 2);
            p->process(ins, outs, 480);
        }
        const Counts counts = watch.counts();
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.heapCalls, 0);
        EXPECT_EQ(counts.locks, 0);
        for (const auto& channel : out)
            for (const float s : channel)
                ASSERT_TRUE(std::isfinite(s));
    }
}

// Fails each allocation `call` makes in turn (the host's own included): every call that meets a
// failure answers an error; the first that meets none succeeds. How many failed.
long failEachAllocation(const std::function<tresult()>& call, const char* what) {
    long failures = 0;
    for (long n = 0; n < 100000; ++n) {
        tresult r;
        bool failed;
        {
            const FailAt fail(n);
            r = call();
            failed = fail.reached();
        }
        if (!failed) {
            EXPECT_EQ(r, kResultOk) << what << " with nothing failing";
            return failures;
        }
        ++failures;
        EXPECT_NE(r, kResultOk) << what << ": allocation " << n << " failed";
    }
    ADD_FAILURE() << what << " never got through";
    return failures;
}

TEST(TolvaVst3Traps, AllocationFailuresAreErrorAnswersAndTheInstanceWorksOn) {
    TolvaRig rig;
    ASSERT_TRUE(rig.ok());
    PlugIn& p = *rig.plugIn;
    p.handler().restarts.reserve(1000); // the host's own record allocates nothing below
    TolvaRig::start(p, 2);
    p.inputChanges().add(kTube, 0, 0.5);
    renderBlocks(p, sine(2, 1024, 441, 48000, 0.2f), 512);
    std::string saved;
    ASSERT_TRUE(p.saveState(saved));

    // Saving: the host's stream allocates as it grows. (Each stream is made before the traps.)
    MemoryStream written, in(saved), inToo(saved);
    EXPECT_GT(failEachAllocation(
                  [&] {
                      written.rewind();
                      return p.component().getState(&written);
                  },
                  "getState"),
              0);
    EXPECT_EQ(written.bytes(), saved);
    // Loading: nothing to allocate.
    EXPECT_EQ(failEachAllocation(
                  [&] {
                      in.rewind();
                      return p.component().setState(&in);
                  },
                  "setState"),
              0);
    EXPECT_EQ(failEachAllocation(
                  [&] {
                      inToo.rewind();
                      return p.controller().setComponentState(&inToo);
                  },
                  "setComponentState"),
              0);
    // Starting again after audio went through makes a new engine.
    p.stop();
    ProcessSetup setup{kRealtime, kSample32, 512, 96000};
    EXPECT_GT(
        failEachAllocation([&] { return p.processor().setupProcessing(setup); }, "setupProcessing"),
        0);
    EXPECT_GT(failEachAllocation(
                  [&] {
                      p.component().setActive(0);
                      return p.component().setActive(1);
                  },
                  "setActive"),
              0);
    EXPECT_EQ(p.processor().getLatencySamples(), 492u);
    const Planar out = renderBlocks(p, sine(2, 4096, 441, 96000, 0.2f), 512);
    EXPECT_NE(out[0][2000], 0.0f);
    std::string again;
    ASSERT_TRUE(p.saveState(again));
    EXPECT_EQ(again, saved);

    // Making an instance: nothing half-made is left (the sanitizer build's leak check).
    EXPECT_GT(failEachAllocation(
                  [&] {
                      void* made = nullptr;
                      const tresult r =
                          rig.module->factory().createInstance(kMonoCid, IComponent::kIid, &made);
                      if (made != nullptr) static_cast<IComponent*>(made)->release();
                      return r;
                  },
                  "createInstance"),
              0);
}

} // namespace
} // namespace zk::vst3::test
