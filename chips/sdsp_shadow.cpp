/*
 * Mixes the voices a second time in floating point and decides, window by window, whether that mix
 * may replace the canonical one. For each sample, dsp_shadow_process synthesizes a pair and passes
 * both pairs to dsp_shadow_judge, which lets dsp_shadow_measure smooth their levels into windows
 * and then acts on correlation and ratio. The verdicts live in DspShadow, so the gain set by
 * calibrate reaches the next synthesis, and the engaged flag picks the output. Nothing is judged
 * until a window fills, after 1024 * 64 = 65536 samples.
 */
#include "chips/sdsp_shadow.h"

#include "chips/sdsp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Share of the gap closed per sample, a time constant of about 1 / 0.0075 = 133 samples, or two
// window entries.
constexpr float kSmoothing = 0.0075f;
constexpr float kSilence = 0.002f;
constexpr u32 kMaxLag = 56; // entries; lags 0, 2, ..., 56
// 1024 - 56 = 968 entries, so every lag compares equally many and the shifted shadow range never
// leaves the window.
constexpr u32 kCompared = kShadowWindow - kMaxLag;
constexpr u32 kMaxThreshold = 16;

bool ratio_in_range(float q) { return q >= 0.55f && q <= 1.6f; }

float channel_mean(const float (*w)[2], int channel, u32 first, u32 count) {
    double sum = 0;
    for (u32 i = first; i < first + count; ++i)
        sum += w[i][channel];
    return float(sum / count);
}

// Pearson correlation of the canonical entries from kMaxLag on with the shadow entries lag
// earlier; false when either side is flat.
bool correlate(const DspShadow& s, int channel, u32 lag, float* r) {
    const float mc = channel_mean(s.window_canon, channel, kMaxLag, kCompared);
    const float ms = channel_mean(s.window_shadow, channel, kMaxLag - lag, kCompared);
    double cross = 0, sc = 0, ss = 0;
    for (u32 i = 0; i < kCompared; ++i) {
        const double c = s.window_canon[kMaxLag + i][channel] - mc;
        const double h = s.window_shadow[kMaxLag - lag + i][channel] - ms;
        cross += c * h;
        sc += c * c;
        ss += h * h;
    }
    if (sc <= 1e-12 || ss <= 1e-12) return false;
    *r = float(cross / std::sqrt(sc * ss));
    return true;
}

// Takes the best lag's correlation, averaged over the channels that are not flat. The first usable
// value seeds best, so a window that correlates negatively at every lag reports that instead of 0.
float window_correlation(const DspShadow& s) {
    double variance = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const float m = channel_mean(s.window_canon, ch, 0, kShadowWindow);
        for (u32 i = 0; i < kShadowWindow; ++i)
            variance += double(s.window_canon[i][ch] - m) * (s.window_canon[i][ch] - m);
    }
    if (variance / kShadowWindow <= 1e-10) return 1.0f; // a steady level agrees with anything
    bool any = false;
    float best = 0;
    for (u32 lag = 0; lag <= kMaxLag; lag += 2) {
        float sum = 0, r;
        int channels = 0;
        for (int ch = 0; ch < 2; ++ch)
            if (correlate(s, ch, lag, &r)) sum += r, ++channels;
        if (channels == 0) continue;
        const float value = sum / float(channels);
        best = any ? std::max(best, value) : value;
        any = true;
    }
    return any ? best : 0.0f;
}

// Keeps the last three ratios and corrects the gain only if each lies within 10% of their mean.
// The ratios were measured with the current gain applied, hence the division: 1.9, 2.0 and 2.1 at
// gain 1 give 0.5.
void calibrate(DspShadow* s, float q) {
    s->ratio_samples[s->ratio_count % 3] = q;
    ++s->ratio_count;
    if (s->ratio_count < 3) return;
    const float m = (s->ratio_samples[0] + s->ratio_samples[1] + s->ratio_samples[2]) / 3;
    for (float r : s->ratio_samples)
        if (std::fabs(r - m) > 0.1f * m) return;
    s->gain = std::clamp(s->gain / m, 0.25f, 4.0f);
    s->calibrated = 1;
    s->bad_windows = 0;
}

} // namespace

void dsp_shadow_synth(DspShadow* shadow, const SDsp* d, float* left, float* right) {
    float l = 0, r = 0;
    for (const DspVoice& v : d->voice) {
        float sample;
        if (v.noise_on) {
            sample = d->noise;
        } else {
            // The position has 12 fraction bits, of which the top 8 are used: 0x1800 gives i = 1
            // and t = 0.5, and reads buf[2] to buf[4].
            const int i = v.pos >> 12;
            const float t = float((v.pos >> 4) & 255) / 256;
            const float a = v.buf[i + 1], b = v.buf[i + 2], c = v.buf[i + 3];
            // A Catmull-Rom cubic from b to c whose fourth point is taken equal to c. The factor
            // 0.25 yields half the sample (b / 2 at t = 0), which the volume division by 64 makes
            // up for.
            sample = 0.25f * (2 * b + (c - a) * t + (2 * a - 5 * b + 3 * c) * t * t +
                              (3 * b - a - 2 * c) * t * t * t);
        }
        const float value = sample * float(v.env_level) / 2048;
        l += value * float(v.vol_l) / 64;
        r += value * float(v.vol_r) / 64;
    }
    *left = l * float(d->mvol_l) / 128 * shadow->gain;
    *right = r * float(d->mvol_r) / 128 * shadow->gain;
}

bool dsp_shadow_measure(DspShadow* s, float canon_l, float canon_r, float shadow_l, float shadow_r,
                        float* correlation, float* ratio) {
    float* levels[4] = {&s->level_canon_l, &s->level_canon_r, &s->level_shadow_l,
                        &s->level_shadow_r};
    const float inputs[4] = {canon_l, canon_r, shadow_l, shadow_r};
    for (int k = 0; k < 4; ++k)
        *levels[k] += (std::fabs(inputs[k]) - *levels[k]) * kSmoothing;
    // Levels are smoothed on every sample, but only each 64th is stored.
    if (++s->decimation < kShadowDecimation) return false;
    s->decimation = 0;
    if (s->window_pos >= kShadowWindow) s->window_pos = 0; // only a damaged record gets here
    s->window_canon[s->window_pos][0] = s->level_canon_l;
    s->window_canon[s->window_pos][1] = s->level_canon_r;
    s->window_shadow[s->window_pos][0] = s->level_shadow_l;
    s->window_shadow[s->window_pos][1] = s->level_shadow_r;
    if (++s->window_pos < kShadowWindow) return false;

    s->window_pos = 0;
    const float mc = (channel_mean(s->window_canon, 0, 0, kShadowWindow) +
                      channel_mean(s->window_canon, 1, 0, kShadowWindow)) /
                     2;
    // A near-silent window gives no verdict, which also keeps mc from being zero in the ratio.
    if (mc < kSilence) return false;
    const float ms = (channel_mean(s->window_shadow, 0, 0, kShadowWindow) +
                      channel_mean(s->window_shadow, 1, 0, kShadowWindow)) /
                     2;
    *ratio = ms / mc;
    *correlation = window_correlation(*s);
    return true;
}

int dsp_shadow_judge(DspShadow* s, float canon_l, float canon_r, float shadow_l, float shadow_r) {
    float r, q;
    if (!dsp_shadow_measure(s, canon_l, canon_r, shadow_l, shadow_r, &r, &q)) return 0;
    s->last_correlation = r;
    s->last_ratio = q;
    const bool off_unity = q < 0.85f || q > 1.15f;
    // A window spent on calibration counts as neither good nor bad. After six such ratios the gain
    // stays as it is, and later windows are judged normally.
    if (!s->calibrated && r >= 0.7f && off_unity && q >= 0.2f && q <= 5.0f && s->ratio_count < 6) {
        calibrate(s, q);
        return 0;
    }
    const bool good = r >= 0.5f && ratio_in_range(q);
    if (r < 0.5f && ratio_in_range(q)) s->low_correlation = 1;
    if (good) s->low_correlation = 0;
    if (s->engaged) {
        if (good) {
            // Good windows pay off bad ones: bad, bad, good, bad counts 1, 2, 1, 2 and stays
            // engaged, while one more bad window makes 3 and disengages.
            if (s->bad_windows > 0) --s->bad_windows;
        } else if (++s->bad_windows > 2) {
            std::snprintf(s->degraded, sizeof s->degraded,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or "
                          "unsupported feature)",
                          double(r), double(q));
            s->engaged = 0;
            s->good_streak = 0;
            s->bad_windows = 0;
            ++s->degrade_count;
            // Each disengagement doubles the good windows needed to return: 2, 4, 8, then 16. The
            // inner max keeps a zero threshold from staying zero.
            s->engage_threshold = std::min(kMaxThreshold, std::max(1u, s->engage_threshold) * 2);
        }
    } else if (good) {
        if (++s->good_streak >= s->engage_threshold) {
            s->engaged = 1;
            s->bad_windows = 0;
        }
    } else {
        s->good_streak = 0;
    }
    return good ? 1 : 2;
}

void dsp_shadow_process(DspShadow* s, SDsp* d, i32 left, i32 right, i32* out_left, i32* out_right) {
    *out_left = left;
    *out_right = right;
    if (!s || !s->enabled) return;
    float sl, sr;
    // Runs even while disengaged, since the comparison is what allows engaging.
    dsp_shadow_synth(s, d, &sl, &sr);
    dsp_shadow_judge(s, float(left) / 32768, float(right) / 32768, sl / 32768, sr / 32768);
    if (s->degraded[0]) {
        std::fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", s->degraded);
        s->degraded[0] = 0;
    }
    // Tested after judging, so a sample that disengages the shadow already keeps the canonical
    // pair. Clamping precedes the cast because converting an out-of-range float to an integer is
    // undefined.
    if (!s->engaged) return;
    *out_left = i32(std::clamp(sl, -32768.0f, 32767.0f));
    *out_right = i32(std::clamp(sr, -32768.0f, 32767.0f));
}

DspShadow* dsp_shadow_create(SDsp* d) {
    if (!d->shadow) {
        // The zeroed memory supplies the empty window, the cleared counters and the disengaged
        // start; only nonzero fields are set below.
        d->shadow = static_cast<DspShadow*>(std::calloc(1, sizeof(DspShadow)));
        if (!d->shadow) return nullptr;
        d->shadow->gain = 1.0f;
        d->shadow->engage_threshold = 2;
        d->shadow->enabled = 1;
    }
    return d->shadow;
}

void dsp_shadow_destroy(SDsp* d) {
    std::free(d->shadow);
    d->shadow = nullptr;
}
