#include "Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::vst3::test {

Planar renderBlocks(PlugIn& plugIn, const Planar& in, int32 block,
                    const std::function<void(int64)>& before,
                    const std::function<void(int64)>& after) {
    Planar out(in.size(), std::vector<float>(in.empty() ? 0 : in[0].size()));
    std::vector<const float*> ins(in.size());
    std::vector<float*> outs(in.size());
    const auto frames = static_cast<int64>(in.empty() ? 0 : in[0].size());
    for (int64 at = 0; at < frames; at += block) {
        const auto n = static_cast<int32>(std::min<int64>(block, frames - at));
        for (size_t c = 0; c < in.size(); ++c) {
            ins[c] = in[c].data() + at;
            outs[c] = out[c].data() + at;
        }
        if (before) before(at);
        const tresult r = plugIn.process(ins.data(), outs.data(), n);
        EXPECT_EQ(r, kResultOk) << "the block at frame " << at;
        if (after) after(at);
    }
    return out;
}

Planar sine(int channels, int64 frames, double hz, double rate, float amplitude) {
    std::vector<float> one(static_cast<size_t>(frames));
    for (size_t i = 0; i < one.size(); ++i)
        one[i] = amplitude *
                 static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return Planar(static_cast<size_t>(channels), one);
}

} // namespace zk::vst3::test
