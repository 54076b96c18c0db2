#include "TolvaLiteRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace zk::clap::test {

constexpr clap_id kBypassParam = 1000;

const ClapModule& tolvaLite() {
    static const std::unique_ptr<ClapModule> module = [] {
        std::string error;
        auto m = ClapModule::open(ZK_CLAP_FILE, &error);
        if (m == nullptr) ADD_FAILURE() << ZK_CLAP_FILE << ": " << error;
        return m;
    }();
    if (module == nullptr) std::abort();
    return *module;
}

Planar musicLike(int channels, size_t frames, double rate) {
    Planar out(static_cast<size_t>(channels), std::vector<float>(frames));
    uint32_t noise = 12345;
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double pluck = std::exp(-12.0 * std::fmod(t, 0.5)) *
                                 std::sin(2 * std::numbers::pi * (660.0 + 110.0 * c) * t);
            out[c][i] = static_cast<float>(
                0.2 * std::sin(2 * std::numbers::pi * (55.0 + 5.0 * c) * t) +
                0.06 * std::sin(2 * std::numbers::pi * 1760.0 * t) + 0.1 * pluck +
                0.01 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0));
        }
    return out;
}

Planar sine(int channels, size_t frames, double rate, double hz, float level) {
    Planar out(static_cast<size_t>(channels), std::vector<float>(frames));
    for (auto& ch : out)
        for (size_t i = 0; i < frames; ++i)
            ch[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                        static_cast<double>(i) / rate));
    return out;
}

Planar delayed(const Planar& in, size_t frames) {
    Planar out = in;
    for (auto& ch : out) {
        ch.insert(ch.begin(), frames, 0.0f);
        ch.resize(in[0].size());
    }
    return out;
}

double errorDb(const Planar& a, const Planar& b, size_t from, size_t to) {
    double error = 0.0, energy = 0.0;
    for (size_t c = 0; c < b.size(); ++c)
        for (size_t i = from; i < std::min(to, b[c].size()); ++i) {
            const double d = double{a[c][i]} - double{b[c][i]};
            error += d * d;
            energy += double{b[c][i]} * b[c][i];
        }
    return error == 0.0 ? -INFINITY : 10.0 * std::log10(error / energy);
}

float largestStep(const Planar& p, size_t from) {
    float step = 0.0f;
    for (const auto& ch : p)
        for (size_t i = std::max<size_t>(from, 1); i < ch.size(); ++i)
            step = std::max(step, std::fabs(ch[i] - ch[i - 1]));
    return step;
}

std::vector<ParamEvent> knobEvents(const std::vector<double>& knobs) {
    std::vector<ParamEvent> events;
    for (size_t id = 0; id < knobs.size(); ++id)
        events.push_back({0, static_cast<clap_id>(id), knobs[id], ParamEvent::Value});
    return events;
}

Instance::Instance(int channels, double rate, const std::vector<double>& knobs, bool bypassed,
                   HostOptions options)
    : host(tolvaLite(), std::move(options)) {
    EXPECT_TRUE(host.create(idFor(channels)));
    std::vector<ParamEvent> settings = knobEvents(knobs);
    settings.push_back({0, kBypassParam, bypassed ? 1.0 : 0.0, ParamEvent::Value});
    host.flush(settings);
    EXPECT_TRUE(host.activate(rate, 1, kMaxBlock));
}

Planar Instance::render(const Planar& in, const std::vector<uint32_t>& pattern,
                        const std::vector<At>& events) {
    Planar out(in.size(), std::vector<float>(in[0].size()));
    size_t next = 0;
    for (size_t pos = 0, block = 0; pos < in[0].size(); ++block) {
        const auto n = static_cast<uint32_t>(
            std::min<size_t>(pattern[block % pattern.size()], in[0].size() - pos));
        EXPECT_LE(n, kMaxBlock) << "the host's buffers are shorter";
        std::vector<ParamEvent> now;
        for (; next < events.size() && events[next].frame < pos + n; ++next)
            now.push_back({static_cast<uint32_t>(events[next].frame - pos), events[next].id,
                           events[next].value, ParamEvent::Value});
        for (size_t c = 0; c < in.size(); ++c)
            std::copy_n(in[c].begin() + static_cast<long>(pos), n,
                        host.input(0, static_cast<uint32_t>(c)));
        const ProcessResult r = host.process(n, now);
        EXPECT_EQ(r.status, CLAP_PROCESS_CONTINUE);
        for (size_t c = 0; c < in.size(); ++c)
            std::copy_n(host.output(0, static_cast<uint32_t>(c)), n,
                        out[c].begin() + static_cast<long>(pos));
        pos += n;
    }
    return out;
}

std::string Instance::faults() {
    std::string out;
    for (const std::string& f : host.record().faults())
        out += f + "\n";
    return out;
}

} // namespace zk::clap::test
