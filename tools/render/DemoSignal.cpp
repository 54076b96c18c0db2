/*
 * Synthesizes the piece one frame at a time, strictly in stream order. read() moves pos_ forward,
 * has triggerStep() start voices and set their pitches at each sixteenth-note boundary, then has
 * frame() mix one stereo sample from whatever is sounding. Voices, filters, echo lines and noise
 * generators carry their state from frame to frame, so the stream cannot jump to a position. Block
 * size has no influence: one read of 6000 frames gives the same samples as six reads of 1000.
 */
#include "render/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::render {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDt = 1.0 / DemoSignal::kRate;

double midiToHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A minor, F, C, G: bass root and three pad notes per bar.
struct Chord {
    int bass;
    int pad[3];
};
// MIDI note numbers, picked by bar % 4. The pad notes all lie between 53 and 64, so the chords
// change without wide leaps. Bass note 33 is 440 * 2^(-36/12) = 55 Hz.
constexpr Chord kChords[4] = {
    {33, {57, 60, 64}}, {29, {53, 57, 60}}, {36, {55, 60, 64}}, {31, {55, 59, 62}}};

enum class Section { Intro, Full, Quiet, Outro };

// Bars 0-1 are the intro, 2-7 and 10-11 full, 8-9 quiet and 12 the outro. The header's kQuietStart
// and kQuietEnd state the quiet bars separately, so both places must change together.
Section sectionOf(int64_t bar) {
    if (bar < 2) return Section::Intro;
    if (bar >= 8 && bar < 10) return Section::Quiet;
    if (bar >= DemoSignal::kBars - 1) return Section::Outro;
    return Section::Full;
}

double seconds(int64_t age) {
    return static_cast<double>(age) * kDt;
}

// Constant-power pan, p from -1 (left) to 1 (right).
double panLeft(double p) {
    // At p = -0.6 the angle is 0.1 pi, which gives 0.95 on the left and 0.31 on the right; the
    // squares of the two gains add up to 1 at every position.
    return std::cos((p + 1) * std::numbers::pi / 4);
}
double panRight(double p) {
    return std::sin((p + 1) * std::numbers::pi / 4);
}

// Keeps the rare coincidence of every voice's peak below full scale without touching the rest.
double safety(double x) {
    const double a = std::fabs(x);
    if (a <= 0.9) return x;
    // The curve joins the straight part at 0.9 with the same slope, so there is no kink, and it
    // levels off below 0.99: an input of 0.99 becomes 0.9 + 0.09 * tanh(1), about 0.969.
    return std::copysign(0.9 + 0.09 * std::tanh((a - 0.9) / 0.09), x);
}

// Sawtooth-like tone of five harmonics at phase p (cycles).
double padWave(double p) {
    double sum = 0;
    for (int h = 1; h <= 5; ++h)
        sum += std::sin(kTwoPi * h * p) / h;
    return sum;
}

// Accumulates phase instead of computing freq * t, so a gliding pitch such as the kick's bends
// without jumps. Keeping only the fraction of a cycle holds the precision steady over the whole
// piece.
void advance(double& phase, double freq) {
    phase += freq * kDt;
    phase -= std::floor(phase);
}

} // namespace

// A 32-bit xorshift generator. A state of 0 would stay 0 forever, so seeds must be nonzero. The
// top 24 bits fit a float exactly, and results run from -1 to just under 1.
float DemoSignal::Noise::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

DemoSignal::DemoSignal()
    : echoL_(static_cast<size_t>(0.375 * kRate)), echoR_(static_cast<size_t>(0.5 * kRate)) {}

int64_t DemoSignal::read(float* const* planar, int64_t frames) {
    const int64_t n = std::min(frames, kLength - pos_);
    for (int64_t k = 0; k < n; ++k, ++pos_) {
        // Hits start before the frame is rendered, so a voice has age 0 in the first frame of its
        // step.
        if (pos_ % kFramesPerStep == 0) triggerStep(pos_ / kFramesPerStep);
        float left = 0, right = 0;
        frame(left, right);
        planar[0][k] = left;
        planar[1][k] = right;
    }
    return n > 0 ? n : 0;
}

// A voice plays one note at a time: a new hit cuts off the old one. Filter memories such as
// bassLp_ are not reset.
void DemoSignal::trigger(Hit& hit, double level) {
    hit.age = 0;
    hit.phase = 0;
    hit.level = level;
}

void DemoSignal::triggerStep(int64_t step) {
    const int64_t bar = step / 16;
    const int s = static_cast<int>(step % 16);
    const Section section = sectionOf(bar);
    const Chord& chord = kChords[bar % 4];
    // Must come before the section checks below, since the pad also sounds in the quiet bars and
    // the outro.
    if (s == 0)
        for (int v = 0; v < 3; ++v)
            padFreq_[v] = midiToHz(chord.pad[v]);

    if (section == Section::Outro) {
        if (s == 0) {
            trigger(kick_, 1.0);
            trigger(crash_, 1.0);
            trigger(bass_, 1.0);
            bassFreq_ = midiToHz(chord.bass);
        }
        return;
    }
    // Starts nothing new, but hits still ringing run on in frame(), where loudGain_ mutes them.
    if (section == Section::Quiet) return;

    const bool full = section == Section::Full;
    if (full && (s == 0 || s == 8 || (s == 10 && bar % 2 == 1)))
        trigger(kick_, s == 0 ? 1.0 : 0.85);
    if (full && (s == 4 || s == 12)) trigger(snare_, s == 12 && bar % 4 == 3 ? 1.0 : 0.8);
    if (full && s == 0 && (bar == 2 || bar == 10)) trigger(crash_, 0.7);
    if (s % 2 == 0) trigger(hat_, s % 4 == 2 ? 1.0 : 0.6);
    if (s == 0 || s == 3 || s == 6 || s == 8 || s == 11 || s == 14) {
        trigger(bass_, s == 0 ? 1.0 : 0.8);
        bassFreq_ = midiToHz(chord.bass + (s == 14 ? 12 : 0));
    }
    if (full) {
        static constexpr int kArp[16] = {0, 1, 2, 3, 2, 1, 3, 4, 0, 2, 1, 3, 4, 3, 2, 1};
        const int tone = kArp[s];
        // Tones 0 to 2 are the pad notes an octave up, 3 and 4 the first two of them two octaves
        // up: over A minor, tone 4 is 60 + 24 = 84.
        const int note = tone < 3 ? chord.pad[tone] + 12 : chord.pad[tone - 3] + 24;
        trigger(pluck_, s % 4 == 0 ? 1.0 : 0.7);
        pluckFreq_ = midiToHz(note);
        pluckPan_ = s % 2 == 0 ? -0.6 : 0.55;
    }
}

void DemoSignal::frame(float& left, float& right) {
    const int64_t bar = pos_ / kFramesPerBar;
    const Section section = sectionOf(bar);
    double l = 0, r = 0;

    if (kick_.age >= 0) {
        const double t = seconds(kick_.age);
        advance(kick_.phase, 45 + 85 * std::exp(-t / 0.035));
        double v = std::sin(kTwoPi * kick_.phase) * std::exp(-t / 0.3);
        // 96 frames are 2 ms, the point where the linear fade below reaches 0, so the two numbers
        // belong together.
        if (kick_.age < 96)
            v += // beater click
                noiseC_.next() * 0.4 * (1 - seconds(kick_.age) / 0.002);
        v *= 0.72 * kick_.level;
        l += v;
        r += v;
        kick_.age = t > 1.5 ? -1 : kick_.age + 1;
    }
    if (snare_.age >= 0) {
        const double t = seconds(snare_.age);
        advance(snare_.phase, 190 * (1 + 0.3 * std::exp(-t / 0.01)));
        const double tone = std::sin(kTwoPi * snare_.phase) * std::exp(-t / 0.05) * 0.28;
        // Snare, hat and crash draw from the same two generators, and only while they sound.
        // Reordering these blocks or changing how long a voice lasts therefore alters the noise of
        // the others.
        const double nl = noiseL_.next(), nr = noiseR_.next();
        snareLp_ += 0.3 * (0.5 * (nl + nr) - snareLp_);
        const double env = std::exp(-t / 0.13) * 0.32;
        // Independent noise per side: a wide, decorrelated crack.
        l += snare_.level * (tone + env * (0.6 * (nl - snareLp_) + 0.4 * nl));
        r += snare_.level * (tone + env * (0.6 * (nr - snareLp_) + 0.4 * nr));
        snare_.age = t > 0.8 ? -1 : snare_.age + 1;
    }
    if (hat_.age >= 0) {
        const double t = seconds(hat_.age);
        const double nl = noiseL_.next(), nr = noiseR_.next();
        // A one-pole low-pass follows the noise; subtracting it below leaves the bright upper
        // part.
        hatLpL_ += 0.55 * (nl - hatLpL_);
        hatLpR_ += 0.55 * (nr - hatLpR_);
        const double env = std::exp(-t / 0.022) * 0.16 * hat_.level;
        l += env * (nl - hatLpL_) * 0.85; // panned to the left
        r += env * (nr - hatLpR_) * 0.45;
        hat_.age = t > 0.25 ? -1 : hat_.age + 1;
    }
    if (crash_.age >= 0) {
        const double t = seconds(crash_.age);
        const double nl = noiseL_.next(), nr = noiseR_.next();
        crashLpL_ += 0.4 * (nl - crashLpL_);
        crashLpR_ += 0.4 * (nr - crashLpR_);
        const double env = std::exp(-t / 1.1) * 0.2 * crash_.level * std::min(1.0, t / 0.002);
        l += env * (nl - crashLpL_);
        r += env * (nr - crashLpR_);
        crash_.age = t > 5 ? -1 : crash_.age + 1;
    }
    if (bass_.age >= 0) {
        const double t = seconds(bass_.age);
        advance(bass_.phase, bassFreq_);
        const double p = kTwoPi * bass_.phase;
        const double wave = std::sin(p) + 0.35 * std::sin(2 * p) + 0.15 * std::sin(3 * p);
        const double env =
            std::min(1.0, t / 0.004) * (0.5 + 0.5 * std::exp(-t / 0.12)) * std::exp(-t / 0.9);
        // Filtering after tanh softens the harmonics that the saturation adds, and smooths the
        // step when a note restarts with env at 0.
        bassLp_ += 0.12 * (std::tanh(1.5 * wave * env) - bassLp_);
        const double v = bassLp_ * 0.3 * bass_.level;
        l += v;
        r += v;
        bass_.age = t > 2.0 ? -1 : bass_.age + 1;
    }

    // Pad: three voices, detuned a little differently on each side.
    const double u = static_cast<double>(pos_ % kFramesPerBar) / kFramesPerBar;
    // Rises over the first 8% of the bar and falls over the last 6%: at u = 0.97 it is 0.03 / 0.06
    // = 0.5. It is 0 on the bar line, which hides the switch to the next chord's frequencies.
    double padEnv = std::min(1.0, u / 0.08) * (u > 0.94 ? (1 - u) / 0.06 : 1.0);
    if (section == Section::Outro) padEnv = std::min(1.0, u / 0.01) * (1 - u) * (1 - u);
    double padL = 0, padR = 0;
    for (int v = 0; v < 3; ++v) {
        advance(padPhase_[0][v], padFreq_[v] * 1.0023);
        advance(padPhase_[1][v], padFreq_[v] * 0.9977);
        padL += padWave(padPhase_[0][v]);
        padR += padWave(padPhase_[1][v]);
    }
    padL *= padEnv;
    padR *= padEnv;

    double pl = 0, pr = 0;
    if (pluck_.age >= 0) {
        const double t = seconds(pluck_.age);
        advance(pluck_.phase, pluckFreq_);
        const double p = kTwoPi * pluck_.phase;
        const double v = (std::sin(p) + 0.5 * std::sin(2 * p) * std::exp(-t / 0.05)) *
                         std::min(1.0, t / 0.001) * std::exp(-t / 0.18) * 0.13 * pluck_.level;
        pl = v * panLeft(pluckPan_);
        pr = v * panRight(pluckPan_);
        pluck_.age = t > 1.5 ? -1 : pluck_.age + 1;
    }
    // Ping-pong echo: each side feeds the other.
    const double echoOutL = echoL_[echoIndexL_], echoOutR = echoR_[echoIndexR_];
    // The slots just read were stored 18000 frames (0.375 s) ago on the left and 24000 (0.5 s) on
    // the right. A left-hand pluck returns on the left after 0.375 s at half level, then on the
    // right after 0.875 s at 0.38 * 0.5 = 0.19. This runs even when no pluck sounds, so the tail
    // can die away.
    echoL_[echoIndexL_] = static_cast<float>(pl + 0.38 * echoOutR);
    echoR_[echoIndexR_] = static_cast<float>(pr + 0.38 * echoOutL);
    echoIndexL_ = (echoIndexL_ + 1) % echoL_.size();
    echoIndexR_ = (echoIndexR_ + 1) % echoR_.size();

    l += 0.055 * padL + pl + 0.5 * echoOutL;
    r += 0.055 * padR + pr + 0.5 * echoOutR;

    // The quiet passage: the band fades out within 10 ms and a faint pad remains.
    constexpr double kMaster = 0.78; // the loudest drum hits land just under -0.8 dBFS
    l *= kMaster;
    r *= kMaster;
    const double target = section == Section::Quiet ? 0.0 : 1.0;
    loudGain_ += std::clamp(target - loudGain_, -1.0 / 480, 1.0 / 480);
    // Drops to 0 at once when bar 10 begins; that makes no click because padEnv is 0 on the bar
    // line.
    const double quiet = section == Section::Quiet ? (1 - loudGain_) * 1.1e-4 : 0.0;
    left = static_cast<float>(safety(l * loudGain_ + quiet * padL));
    right = static_cast<float>(safety(r * loudGain_ + quiet * padR));
}

} // namespace zk::render
