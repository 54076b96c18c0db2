#include "dsp/TolvaLiteDSP.h"

#include "dsp/DenormalGuard.h"
#include "dsp/MeterReading.h"

#include <algorithm>
#include <cmath>

namespace zk {
namespace {

// clamp(v, 0, hi) that also takes a value that is not a number to 0.
float knob(float v, float hi) noexcept {
    return v >= 0.0f ? (v <= hi ? v : hi) : 0.0f;
}

} // namespace

TolvaParams TolvaLiteDSP::paramsFor(float bass, float high, float surround, float tube) noexcept {
    TolvaParams p;
    p.bass = knob(bass, 6.0f);
    p.bassMode = 1;
    p.sensitivity = 6.0f;
    p.highTune = 4.2f;
    p.highColor = 0.0f;
    p.high = knob(high, 6.0f);
    p.enabled = 1.0f;
    p.widthOn = 1.0f;
    p.width = knob(surround, 5.0f);
    p.tube = knob(tube, 8.0f);
    p.autoGain = 1.0f;
    p.outputGain = 0.0f;
    p.mix = 100.0f;
    p.midFreq = 400.0f;
    p.midGain = 0.0f;
    p.analogNoise = 1.0f;
    return p;
}

void TolvaLiteDSP::prepare(double sampleRate) {
    const float r = static_cast<float>(sampleRate);
    if (r == preparedRate) {
        requestClear();
        return;
    }
    // Marked prepared once every part is: a prepare that runs out of memory half-way leaves an
    // engine that renders silence, and the next prepare at that rate does the whole work.
    preparedRate = 0.0f;
    currentRate = r;
    engine.prepare(r);
    limiter.prepare(r, 0.005f, 0.03f, 0.2f);
    ceiling = kCeiling;
    meterK = 182.25f;
    meterC = 21.87f;
    meterDt = 1.0f / r;
    clearState();
    preparedRate = r;
}

void TolvaLiteDSP::clearState() noexcept {
    engine.clearState();
    limiter.clear();
    meterPos = 0.0f;
    meterVel = 0.0f;
    inputGainPrimed = false;
}

float TolvaLiteDSP::meterDb() const noexcept {
    if (std::isnan(meterPos)) return kMeterRestDb;
    return std::clamp(20.0f * std::log10(std::max(meterPos, 1e-6f)), kMeterRestDb, kMeterTopDb);
}

void TolvaLiteDSP::process(const float* const* in, float* const* out, int channels, int frames,
                           float bass, float high, float surround, float tube) noexcept {
    const ScopedFlushDenormals flush;
    // A plain load first: the exchange, a locked operation, only when a clear is pending.
    if (clearRequested.load(std::memory_order_relaxed) && clearRequested.exchange(false))
        clearState();

    const int nch = std::clamp(channels, 0, kMaxChannels);
    if (preparedRate == 0.0f) {
        // Never prepared: nothing is sized yet, so the block is written as silence.
        for (int c = 0; c < nch; ++c)
            std::fill(out[c], out[c] + std::max(frames, 0), 0.0f);
        return;
    }
    const TolvaParams p = paramsFor(bass, high, surround, tube);

    if (p.bass != staging.bass || p.tube != staging.tube) {
        const float b = p.bass / 6.0f;
        const float t = p.tube;
        const float b2 = b * b;
        staging.inputGain = std::pow(10.0f, 0.05f * (-15.0f * b2));
        const float bracket = 6.0f * b2 + t * 8.0f * 0.125f - 14.0f;
        staging.meterGain = 8.8f * std::pow(10.0f, 0.05f * bracket);
        staging.bass = p.bass;
        staging.tube = p.tube;
    }
    const float gIn = staging.inputGain;
    const float gM = staging.meterGain;

    if (!inputGainPrimed) {
        inputGain = gIn;
        inputGainPrimed = true;
    }

    for (int f0 = 0; f0 < frames; f0 += kChunk) {
        const int n = std::min(kChunk, frames - f0);
        const float sum = processChunk(in, out, nch, f0, n, gIn, gM, p);
        if (!std::isfinite(sum)) {
            for (int c = 0; c < nch; ++c)
                std::fill(out[c] + f0, out[c] + f0 + n, 0.0f);
            clearRequested.store(true);
        }
    }
}

// One chunk: gain staging, engine, gain undo and +1 dB, limiter, needle. Returns the sum of
// the engine's (restored) output and of the written samples: not finite when either was not.
float TolvaLiteDSP::processChunk(const float* const* in, float* const* out, int nch, int f0, int n,
                                 float gIn, float gM, const TolvaParams& p) noexcept {
    const float old = inputGain;
    inputGain = old + 0.15f * (gIn - old);
    const float step = (inputGain - old) / static_cast<float>(n);

    // A settled gain steps by exactly 0: every frame then takes `old` itself (old + 0 == old),
    // without the serial chain of additions.
    const bool steady = step == 0.0f;
    for (int c = 0; c < nch; ++c) {
        const float* src = in[c] + f0;
        float* dst = scratch[c].data();
        if (steady) {
            for (int k = 0; k < n; ++k)
                dst[k] = src[k] * old;
            continue;
        }
        float g = old;
        for (int k = 0; k < n; ++k) {
            g += step;
            dst[k] = src[k] * g;
        }
    }

    const float* engineIn[kMaxChannels] = {scratch[0].data(), scratch[1].data()};
    float* engineOut[kMaxChannels] = {nullptr, nullptr};
    for (int c = 0; c < nch; ++c)
        engineOut[c] = out[c] + f0;
    if (useReferencePath)
        engine.processReference(engineIn, engineOut, nch, n, p);
    else
        engine.process(engineIn, engineOut, nch, n, p);

    // Staging undone and +1 dB added, frame by frame with the same gains as above.
    // The limiter delays the audio by its look-ahead: without the sum of these samples a bad
    // one would only reach the test a chunk (or a call) later, and its chunk would pass.
    float sum = 0.0f;
    if (steady) {
        const float undo = 1.122f / old;
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < nch; ++c) {
                engineOut[c][k] *= undo;
                sum += engineOut[c][k];
            }
    } else {
        float g = old;
        for (int k = 0; k < n; ++k) {
            g += step;
            const float undo = 1.122f / g;
            for (int c = 0; c < nch; ++c) {
                engineOut[c][k] *= undo;
                sum += engineOut[c][k];
            }
        }
    }

    // The needle, per limited frame. In locals: written through the object, every step would
    // wait on a store.
    float pos = meterPos;
    float vel = meterVel;
    const auto needle = [&](int k) {
        float level = 0.0f;
        for (int c = 0; c < nch; ++c) {
            sum += engineOut[c][k];
            level += std::fabs(engineOut[c][k]);
        }
        const float target = nch > 0 ? level / static_cast<float>(nch) * gM : 0.0f;
        const float acc = (target - pos) * meterK - meterC * vel;
        vel += acc * meterDt;
        pos += vel * meterDt;
    };
    if (useReferencePath) {
        for (int k = 0; k < n; ++k) {
            float frame[kMaxChannels] = {0.0f, 0.0f};
            for (int c = 0; c < nch; ++c)
                frame[c] = engineOut[c][k];
            limiter.tickReference(frame, nch, ceiling);
            for (int c = 0; c < nch; ++c)
                engineOut[c][k] = frame[c];
        }
        for (int k = 0; k < n; ++k)
            needle(k);
    } else {
        limiter.processBlock(engineOut, nch, n, ceiling, needle);
    }
    meterPos = pos;
    meterVel = vel;
    return sum;
}

} // namespace zk
