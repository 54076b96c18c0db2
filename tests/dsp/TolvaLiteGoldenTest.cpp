// A short render of deterministic material through the Lite wrapper, pinned to stored figures
// (RMS per band and peak, per channel and per half). ZK_REGENERATE_GOLDEN=1 rewrites the file
// after an intended change of the sound.

#include "dsp/Biquad.h"
#include "dsp/TolvaLiteDSP.h"

#include "tests/dsp/TolvaLiteTestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The directory comes from a macro that the build has to define as a string literal.
const std::string kGoldenFile = std::string(ZK_DSP_GOLDEN_DIR) + "/tolvalite_render.txt";

// Band split of a rendered channel by pairs of first-order sections.
std::vector<float> filtered(const std::vector<float>& x, bool highPass, double f, double fs) {
    // Two equal sections in series give 12 dB per octave and -6 dB at the corner. The sections are
    // new on each call, so a channel is filtered as a whole and cut into halves afterwards;
    // filtering each half alone would add a start-up transient to the second.
    zk::Biquad a, b;
    const zk::BiquadCoeffs c =
        highPass ? zk::firstOrderHighPassCoeffs(f, fs) : zk::firstOrderLowPassCoeffs(f, fs);
    a.setCoeffs(c);
    b.setCoeffs(c);
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = b.processSample(a.processSample(x[n]));
    return y;
}

// Covers [from, to), which must not be empty because the sum is divided by its length. The 1e-30
// turns silence into -300 dB instead of minus infinity, which could not be stored and compared.
double rmsDb(const std::vector<float>& x, size_t from, size_t to) {
    double e = 0;
    for (size_t n = from; n < to; ++n)
        e += static_cast<double>(x[n]) * x[n];
    return 10.0 * std::log10(e / static_cast<double>(to - from) + 1e-30);
}

double peak(const std::vector<float>& x, size_t from, size_t to) {
    double p = 0;
    for (size_t n = from; n < to; ++n)
        p = std::max(p, static_cast<double>(std::fabs(x[n])));
    return p;
}

std::map<std::string, double> renderFigures() {
    constexpr float rate = 48000.0f;
    constexpr int frames = 24000;
    const auto sig = zk::test::musicLike(frames, rate, 0.4f, 11);
    auto dsp = zk::test::preparedLite(rate);
    std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    for (int pos = 0; pos < frames; pos += 512) {
        const int n = std::min(512, frames - pos);
        const float* in[2] = {sig.left.data() + pos, sig.right.data() + pos};
        float* o[2] = {out[0].data() + pos, out[1].data() + pos};
        // Knobs are chosen per block by its first frame. The block at 11776 still starts below
        // 12000 and runs to 12288, so the first 288 frames of the second half keep the middle
        // settings. A different block size would move this point and change the figures.
        if (pos < frames / 2)
            dsp->process(in, o, 2, n, 3.0f, 4.0f, 2.5f, 5.0f);
        else
            dsp->process(in, o, 2, n, 6.0f, 6.0f, 5.0f, 8.0f);
    }
    std::map<std::string, double> fig;
    const size_t half = frames / 2;
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& y = out[c];
        const std::vector<float> low = filtered(y, false, 150.0, rate);
        const std::vector<float> high = filtered(y, true, 5000.0, rate);
        for (int h = 0; h < 2; ++h) {
            // The first half skips 2400 frames, 50 ms, to leave out the start-up, so it measures
            // 9600 frames against 12000 in the second.
            const size_t from = h == 0 ? 2400 : half, to = h == 0 ? half : frames;
            const std::string key = std::string(c == 0 ? "left" : "right") + (h ? ".up" : ".mid");
            fig[key + ".rms_db"] = rmsDb(y, from, to);
            fig[key + ".low_rms_db"] = rmsDb(low, from, to);
            fig[key + ".high_rms_db"] = rmsDb(high, from, to);
            fig[key + ".peak"] = peak(y, from, to);
        }
    }
    // Read once after the last block, so it reflects the needle at the end of the render. With
    // four figures for each channel and half this makes 17 entries.
    fig["meter_db"] = dsp->meterDb();
    return fig;
}

TEST(TolvaLiteGolden, RenderMatchesStoredFigures) {
    const std::map<std::string, double> fig = renderFigures();
    const char* regen = std::getenv("ZK_REGENERATE_GOLDEN");
    if (regen && std::string(regen) == "1") {
        std::filesystem::create_directories(std::filesystem::path(kGoldenFile).parent_path());
        std::ofstream f(kGoldenFile);
        ASSERT_TRUE(f) << "cannot write " << kGoldenFile;
        f << "# TolvaLite render figures: 0.5 s of test material at 48 kHz, knobs 3/4/2.5/5 "
             "then all up\n";
        char line[128];
        for (const auto& [key, value] : fig) {
            // Nine significant digits keep the rounding in the file far below the tolerances used
            // for comparing, 1e-6 for peaks and 1e-3 for dB values.
            std::snprintf(line, sizeof line, "%s %.9g\n", key.c_str(), value);
            f << line;
        }
        // Closing first flushes the buffer, so a write that fails only at this point is still seen
        // by the next check.
        f.close();
        ASSERT_TRUE(f) << "cannot write " << kGoldenFile;
        // A regenerating run ends as skipped, since it compared nothing.
        GTEST_SKIP() << "regenerated " << kGoldenFile;
    }

    std::ifstream f(kGoldenFile);
    ASSERT_TRUE(f) << kGoldenFile << " missing: run with ZK_REGENERATE_GOLDEN=1";
    std::map<std::string, double> stored;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string key;
        double v = 0;
        is >> key >> v;
        stored[key] = v;
    }
    // Equal counts, together with the lookup of each key below, mean both sets of names are
    // identical; a stale extra entry in the file fails here.
    ASSERT_EQ(stored.size(), fig.size());
    for (const auto& [key, value] : fig) {
        // Checked before the access by index, which would insert a missing key with the value 0.
        ASSERT_TRUE(stored.count(key)) << key;
        // dB figures to a thousandth of a dB, peaks to a millionth.
        EXPECT_NEAR(value, stored[key], key.find("peak") != std::string::npos ? 1e-6 : 1e-3) << key;
    }
    // The chain's promises hold in the stored render too.
    EXPECT_LE(fig.at("left.up.peak"), zk::TolvaLiteDSP::kCeiling);
    EXPECT_LE(fig.at("right.up.peak"), zk::TolvaLiteDSP::kCeiling);
}

} // namespace
