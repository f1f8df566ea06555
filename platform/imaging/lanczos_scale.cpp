#include "platform/imaging/lanczos_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTOREL_X86 1
#endif

namespace platform {

namespace {

// Weights are fixed point with 14 fraction bits: a weight of 1 is 16384, which leaves room in
// an int16 for the kernel's largest value and its negative lobes, and keeps the sums of
// 16-bit multiply-adds (pixel 0 ... 255 times weight) well inside an int32.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kRound = 1 << (kWeightBits - 1);
constexpr double kLobes = 3.0;

// sinc(x) * sinc(x / 3) with one sine: for t = pi x / 3, sin(pi x) = sin 3t = 3 sin t - 4 sin^3 t.
double lanczos3(double x) {
    if (x == 0) return 1.0;
    if (!(std::abs(x) < kLobes)) return 0.0;
    const double t = std::numbers::pi * x / kLobes;
    const double s = std::sin(t);
    const double s3 = s * (3 - 4 * s * s);
    return s3 * s / (t * t * kLobes);
}

// For each output position along one axis, the run of source positions it reads and their
// weights. Source positions beyond the edges are folded onto the edge pixel (the picture's
// edges repeat), so every run is a contiguous range inside the source. Runs are padded with
// zero weights to a multiple of `group` taps, so that the loops never need a tail; a padded
// run is moved left rather than past the source's end, and `fitsInSource` says whether every
// run stays inside the source (only false for sources narrower than a group).
struct Taps {
    std::vector<int> start;   // first source position of each output position's run
    std::vector<int> count;   // taps in the run, a multiple of the group
    std::vector<int> offset;  // where the run's weights begin in `weights`
    std::vector<std::int16_t> weights;
    bool fitsInSource = true;
};

// Output position j covers [outOrigin + j, outOrigin + j + 1) in the output's coordinates; its
// centre maps to (outOrigin + j + 0.5) / factor in the source's, where source pixel i has its
// centre at inOrigin + i + 0.5. When shrinking, the kernel widens by 1 / factor.
Taps makeTaps(int inCount, double inOrigin, int outCount, double outOrigin, double factor, int group) {
    Taps taps;
    taps.start.reserve(std::size_t(outCount));
    taps.count.reserve(std::size_t(outCount));
    taps.offset.reserve(std::size_t(outCount));
    const double widen = std::max(1.0, 1.0 / factor);
    const double support = kLobes * widen;
    std::vector<double> raw;  // scratch, reused for every output position
    std::vector<double> w;
    std::vector<int> q;
    for (int j = 0; j < outCount; ++j) {
        const double centre = (outOrigin + j + 0.5) / factor - inOrigin - 0.5;
        const long lo = long(std::ceil(centre - support));
        const long hi = long(std::floor(centre + support));
        raw.clear();
        double sum = 0;
        for (long i = lo; i <= hi; ++i) {
            raw.push_back(lanczos3((double(i) - centre) / widen));
            sum += raw.back();
        }
        if (!(sum != 0)) {  // no proper kernel sums to zero; keep the nearest pixel all the same
            std::fill(raw.begin(), raw.end(), 0.0);
            raw[std::size_t(std::clamp<long>(std::lround(centre) - lo, 0, long(raw.size()) - 1))] = 1.0;
            sum = 1.0;
        }
        // Fold onto [first, last] inside the source, then quantize; the rounding remainder goes
        // to the largest weight so that the weights sum to exactly one and a constant row stays
        // exactly constant.
        const long first = std::clamp<long>(lo, 0, inCount - 1);
        const long last = std::clamp<long>(hi, 0, inCount - 1);
        w.assign(std::size_t(last - first + 1), 0.0);
        for (long i = lo; i <= hi; ++i)
            w[std::size_t(std::clamp<long>(i, 0, inCount - 1) - first)] += raw[std::size_t(i - lo)];
        q.assign(w.size(), 0);
        int qsum = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            q[k] = int(std::lround(w[k] / sum * kWeightOne));
            qsum += q[k];
            if (w[k] > w[largest]) largest = k;
        }
        q[largest] += kWeightOne - qsum;
        // Zero weights at the ends only cost time.
        std::size_t b = 0, e = q.size();
        while (e - b > 1 && q[b] == 0) ++b;
        while (e - b > 1 && q[e - 1] == 0) --e;
        long start = first + long(b);
        const long n = long(e - b);
        const long padded = (n + group - 1) / group * group;
        long lead = 0;  // zero taps before the run when it had to move left
        if (start + padded > inCount) {
            lead = std::min(start, start + padded - inCount);
            start -= lead;
        }
        if (start + padded > inCount) taps.fitsInSource = false;
        taps.start.push_back(int(start));
        taps.count.push_back(int(padded));
        taps.offset.push_back(int(taps.weights.size()));
        for (long k = 0; k < lead; ++k) taps.weights.push_back(0);
        for (std::size_t k = b; k < e; ++k) taps.weights.push_back(std::int16_t(q[k]));
        for (long k = lead + n; k < padded; ++k) taps.weights.push_back(0);
    }
    return taps;
}

inline std::uint8_t clampToByte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Two consecutive int16 weights as one int32, the first in the low half: the operand layout
// of a 16-bit multiply-add over interleaved pairs.
inline std::int32_t weightPair(const std::int16_t* w) {
    std::int32_t pair;
    std::memcpy(&pair, w, 4);
    return pair;
}

// ---- Vertical pass: each output row is a weighted sum of whole source rows. ----

// Columns [x, rowBytes) of an output row, one byte at a time. Rows past the source's last
// (zero-weight padding of a run in a source shorter than a group) read the last row.
void verticalBytes(const std::uint8_t* src, std::size_t srcStride, int inRows, int x, int rowBytes,
                   std::uint8_t* out, int start, int n, const std::int16_t* w) {
    for (; x < rowBytes; ++x) {
        int acc = kRound;
        for (int t = 0; t < n; ++t) {
            acc += w[t] * src[std::size_t(std::min(start + t, inRows - 1)) * srcStride + std::size_t(x)];
        }
        out[x] = clampToByte(acc >> kWeightBits);
    }
}

#if VANTOREL_X86
// 32 bytes of a row at a time; returns where it stopped.
int verticalSse2(const std::uint8_t* src, std::size_t srcStride, int x, int rowBytes, std::uint8_t* out,
                 int start, int n, const std::int16_t* w) {
    const __m128i zero = _mm_setzero_si128();
    for (; x + 32 <= rowBytes; x += 32) {
        __m128i acc[8];
        for (auto& a : acc) a = _mm_set1_epi32(kRound);
        const std::uint8_t* base = src + std::size_t(start) * srcStride + std::size_t(x);
        for (int t = 0; t < n; t += 2, base += 2 * srcStride) {
            const __m128i wp = _mm_set1_epi32(weightPair(w + t));
            for (int h = 0; h < 2; ++h) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * h));
                const __m128i b =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + srcStride + 16 * h));
                // Bytes of the two rows interleaved, widened to int16: each multiply-add gives
                // a * wa + b * wb for four columns.
                const __m128i lo = _mm_unpacklo_epi8(a, b);
                const __m128i hi = _mm_unpackhi_epi8(a, b);
                __m128i* q = acc + 4 * h;
                q[0] = _mm_add_epi32(q[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
                q[1] = _mm_add_epi32(q[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
                q[2] = _mm_add_epi32(q[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
                q[3] = _mm_add_epi32(q[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
            }
        }
        for (int h = 0; h < 2; ++h) {
            const __m128i* q = acc + 4 * h;
            const __m128i s0 =
                _mm_packs_epi32(_mm_srai_epi32(q[0], kWeightBits), _mm_srai_epi32(q[1], kWeightBits));
            const __m128i s1 =
                _mm_packs_epi32(_mm_srai_epi32(q[2], kWeightBits), _mm_srai_epi32(q[3], kWeightBits));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16 * h), _mm_packus_epi16(s0, s1));
        }
    }
    return x;
}

// The same with 256-bit registers, 64 bytes at a time. Unpacks and packs work within each
// 128-bit lane, so the bytes come back in their original order.
__attribute__((target("avx2"))) int verticalAvx2(const std::uint8_t* src, std::size_t srcStride, int x,
                                                 int rowBytes, std::uint8_t* out, int start, int n,
                                                 const std::int16_t* w) {
    const __m256i zero = _mm256_setzero_si256();
    for (; x + 64 <= rowBytes; x += 64) {
        __m256i acc[8];
        for (auto& a : acc) a = _mm256_set1_epi32(kRound);
        const std::uint8_t* base = src + std::size_t(start) * srcStride + std::size_t(x);
        for (int t = 0; t < n; t += 2, base += 2 * srcStride) {
            const __m256i wp = _mm256_set1_epi32(weightPair(w + t));
            for (int h = 0; h < 2; ++h) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32 * h));
                const __m256i b =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + srcStride + 32 * h));
                const __m256i lo = _mm256_unpacklo_epi8(a, b);
                const __m256i hi = _mm256_unpackhi_epi8(a, b);
                __m256i* q = acc + 4 * h;
                q[0] = _mm256_add_epi32(q[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wp));
                q[1] = _mm256_add_epi32(q[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wp));
                q[2] = _mm256_add_epi32(q[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wp));
                q[3] = _mm256_add_epi32(q[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wp));
            }
        }
        for (int h = 0; h < 2; ++h) {
            const __m256i* q = acc + 4 * h;
            const __m256i s0 = _mm256_packs_epi32(_mm256_srai_epi32(q[0], kWeightBits),
                                                  _mm256_srai_epi32(q[1], kWeightBits));
            const __m256i s1 = _mm256_packs_epi32(_mm256_srai_epi32(q[2], kWeightBits),
                                                  _mm256_srai_epi32(q[3], kWeightBits));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 32 * h), _mm256_packus_epi16(s0, s1));
        }
    }
    return x;
}
#endif

void verticalPass(const std::uint8_t* src, std::size_t srcStride, int inRows, int rowBytes, std::uint8_t* dst,
                  std::size_t dstStride, int outRows, const Taps& taps, SimdLevel level) {
    for (int y = 0; y < outRows; ++y) {
        const int start = taps.start[std::size_t(y)];
        const int n = taps.count[std::size_t(y)];
        const std::int16_t* w = taps.weights.data() + taps.offset[std::size_t(y)];
        std::uint8_t* out = dst + std::size_t(y) * dstStride;
        int x = 0;
#if VANTOREL_X86
        if (taps.fitsInSource) {
            if (level == SimdLevel::Avx2) x = verticalAvx2(src, srcStride, x, rowBytes, out, start, n, w);
            if (level != SimdLevel::Scalar) x = verticalSse2(src, srcStride, x, rowBytes, out, start, n, w);
        }
#endif
        verticalBytes(src, srcStride, inRows, x, rowBytes, out, start, n, w);
    }
}

// ---- Horizontal pass: each output pixel is a weighted sum of a run of source pixels. ----

void horizontalPixel(const std::uint8_t* in, std::uint8_t* out, int start, int n, const std::int16_t* w,
                     int inWidth) {
    int acc[4] = {kRound, kRound, kRound, kRound};
    for (int t = 0; t < n; ++t) {
        const std::uint8_t* p = in + std::size_t(std::min(start + t, inWidth - 1)) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += w[t] * p[c];
    }
    for (int c = 0; c < 4; ++c) out[c] = clampToByte(acc[c] >> kWeightBits);
}

#if VANTOREL_X86
// Runs of a multiple of 2 taps inside the source.
void horizontalRowSse2(const std::uint8_t* in, std::uint8_t* out, int outWidth, const Taps& taps) {
    const __m128i zero = _mm_setzero_si128();
    for (int j = 0; j < outWidth; ++j) {
        const int n = taps.count[std::size_t(j)];
        const std::int16_t* w = taps.weights.data() + taps.offset[std::size_t(j)];
        const std::uint8_t* p = in + std::size_t(taps.start[std::size_t(j)]) * 4;
        __m128i acc = _mm_set1_epi32(kRound);
        for (int t = 0; t < n; t += 2, p += 8) {
            const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            // r0 r1 g0 g1 b0 b1 a0 a1 as int16: one multiply-add gives each channel's pair sum.
            const __m128i pairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(weightPair(w + t))));
        }
        const __m128i s = _mm_packs_epi32(_mm_srai_epi32(acc, kWeightBits), zero);
        const std::int32_t px = _mm_cvtsi128_si32(_mm_packus_epi16(s, zero));
        std::memcpy(out + std::size_t(j) * 4, &px, 4);
    }
}

// Runs of a multiple of 8 taps inside the source, 8 pixels per step: a byte shuffle turns
// r0 g0 b0 a0 r1 g1 b1 a1 ... into channel pairs r0 r1 g0 g1 b0 b1 a0 a1 within each lane.
__attribute__((target("avx2"))) void horizontalRowAvx2(const std::uint8_t* in, std::uint8_t* out,
                                                       int outWidth, const Taps& taps) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i toPairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5,
                                             2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    // Pair k of the eight weights, spread over a lane: lane 0 takes pairs 0 / 1, lane 1 pairs 2 / 3.
    const __m256i evenPairs = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i oddPairs = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    for (int j = 0; j < outWidth; ++j) {
        const int n = taps.count[std::size_t(j)];
        const std::int16_t* w = taps.weights.data() + taps.offset[std::size_t(j)];
        const std::uint8_t* p = in + std::size_t(taps.start[std::size_t(j)]) * 4;
        __m256i acc = zero;
        for (int t = 0; t < n; t += 8, p += 32) {
            const __m256i px =
                _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), toPairs);
            const __m256i wv =
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t)));
            // Lane 0 holds pixels 0 ... 3 (pairs 0, 1), lane 1 pixels 4 ... 7 (pairs 2, 3).
            const __m256i wLo = _mm256_permutevar8x32_epi32(wv, evenPairs);
            const __m256i wHi = _mm256_permutevar8x32_epi32(wv, oddPairs);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), wLo));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), wHi));
        }
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kRound)), kWeightBits);
        const __m128i s = _mm_packs_epi32(sum, _mm_setzero_si128());
        const std::int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(s, _mm_setzero_si128()));
        std::memcpy(out + std::size_t(j) * 4, &v, 4);
    }
}
#endif

void horizontalPass(const std::uint8_t* src, std::size_t srcStride, int inWidth, int rows, std::uint8_t* dst,
                    std::size_t dstStride, int outWidth, const Taps& taps, SimdLevel level) {
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* in = src + std::size_t(y) * srcStride;
        std::uint8_t* out = dst + std::size_t(y) * dstStride;
#if VANTOREL_X86
        if (taps.fitsInSource && level == SimdLevel::Avx2) {
            horizontalRowAvx2(in, out, outWidth, taps);
            continue;
        }
        if (taps.fitsInSource && level == SimdLevel::Sse2) {
            horizontalRowSse2(in, out, outWidth, taps);
            continue;
        }
#endif
        for (int j = 0; j < outWidth; ++j) {
            horizontalPixel(in, out + std::size_t(j) * 4, taps.start[std::size_t(j)],
                            taps.count[std::size_t(j)], taps.weights.data() + taps.offset[std::size_t(j)],
                            inWidth);
        }
    }
}

// The negative lobes can push a colour component above its alpha, which a premultiplied
// pixel cannot hold.
void clampToAlpha(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        for (const int c : {kRedByte, kGreenByte, kBlueByte}) p[c] = std::min(p[c], p[kAlphaByte]);
    }
}

// The widest loops this processor can run, at most `wanted`.
SimdLevel usableLevel(SimdLevel wanted) {
#if VANTOREL_X86
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (wanted == SimdLevel::Avx2 && !avx2) return SimdLevel::Sse2;
    return wanted;
#else
    (void)wanted;
    return SimdLevel::Scalar;
#endif
}

}  // namespace

ImageRef lanczosScale(const ImageRef& image, double scale, double aspectRatio) {
    return lanczosScale(image, scale, aspectRatio, SimdLevel::Avx2);
}

ImageRef lanczosScale(const ImageRef& image, double scale, double aspectRatio, SimdLevel widest) {
    if (!image || image->extent().isEmpty()) return nullptr;
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(aspectRatio) || !(aspectRatio > 0))
        return nullptr;
    const double sx = scale * aspectRatio;
    const double sy = scale;
    if (!std::isfinite(sx) || !(sx > 0)) return nullptr;

    const Rect& in = image->extent();
    const Rect outExtent{in.minX() * sx, in.minY() * sy, in.width() * sx, in.height() * sy};
    const Rect outGrid = Image::integralExtentOf(outExtent);
    if (!(outGrid.width() >= 1) || !(outGrid.height() >= 1) || outGrid.width() > kMaxImageDimension ||
        outGrid.height() > kMaxImageDimension ||
        outGrid.width() * outGrid.height() > double(kMaxImagePixels)) {
        return nullptr;
    }
    const int outW = int(outGrid.width());
    const int outH = int(outGrid.height());
    const int inW = image->width();
    const int inH = image->height();
    const Rect inGrid = image->integralExtent();
    const SimdLevel level = usableLevel(widest);

    try {
        const Taps hTaps =
            makeTaps(inW, inGrid.minX(), outW, outGrid.minX(), sx, level == SimdLevel::Avx2 ? 8 : 2);
        const Taps vTaps = makeTaps(inH, inGrid.minY(), outH, outGrid.minY(), sy, 2);

        // Run first the pass that leaves the least work for the second (counted in taps
        // times pixels).
        const double verticalFirstCost =
            double(inW) * double(vTaps.weights.size()) + double(outH) * double(hTaps.weights.size());
        const double horizontalFirstCost =
            double(inH) * double(hTaps.weights.size()) + double(outW) * double(vTaps.weights.size());
        // Both passes write every byte of their output, so neither buffer is zero-filled.
        const std::size_t outStride = std::size_t(outW) * 4;
        const std::size_t outSize = outStride * std::size_t(outH);
        PixelBytes out = Image::allocate(outSize);
        if (!out) return nullptr;
        if (verticalFirstCost <= horizontalFirstCost) {
            const std::size_t midStride = std::size_t(inW) * 4;
            const PixelBytes mid = Image::allocate(midStride * std::size_t(outH));
            if (!mid) return nullptr;
            verticalPass(image->data(), image->bytesPerRow(), inH, inW * 4, mid.get(), midStride, outH, vTaps,
                         level);
            horizontalPass(mid.get(), midStride, inW, outH, out.get(), outStride, outW, hTaps, level);
        } else {
            const std::size_t midStride = std::size_t(outW) * 4;
            const PixelBytes mid = Image::allocate(midStride * std::size_t(inH));
            if (!mid) return nullptr;
            horizontalPass(image->data(), image->bytesPerRow(), inW, inH, mid.get(), midStride, outW, hTaps,
                           level);
            verticalPass(mid.get(), midStride, inH, outW * 4, out.get(), outStride, outH, vTaps, level);
        }
        clampToAlpha(out.get(), std::size_t(outW) * std::size_t(outH));
        return Image::fromPixels(outW, outH, outStride, std::move(out), outSize, outExtent);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace platform
