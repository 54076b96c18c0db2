#include "TolvaLiteRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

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
