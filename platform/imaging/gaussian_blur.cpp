#include "platform/imaging/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr int kMaxBoxRadius = 8191;  // box width 16383; sums of 255 * width stay exact in a float

// Narrow boxes (width up to 127) keep their running sums in 16 bits (255 * 127 < 2^15) and
// divide by a multiply-high: mean = ((sum + n / 2) * m >> 16) >> k, with 2^k < n and
// m = ceil(2^(16 + k) / n) < 2^16. This rounds to nearest within 0.5 and gives exactly c for
// a constant sum n * c. Wider boxes sum in 32 bits and divide with a float multiply by 1 / n
// (their sums are integers below 2^24, so a constant comes back exactly as well).
constexpr int kMaxNarrowWidth = 127;

struct NarrowDivider {
    std::uint16_t half = 0;
    std::uint16_t m = 0;
    int k = 0;

    explicit NarrowDivider(int n) {
        while ((2 << k) < n) ++k;
        half = std::uint16_t(n / 2);
        m = std::uint16_t(((std::uint32_t(1) << (16 + k)) + std::uint32_t(n) - 1) / std::uint32_t(n));
    }
    std::uint8_t operator()(unsigned sum) const { return std::uint8_t((((sum + half) * m) >> 16) >> k); }
};

// pad[k] = in[clamp(k - r)] for k in [0, width + 2r + 1 + extra): the row with its edge pixels
// repeated r times on the left and r + 1 + extra times on the right, so that the box of pixel x
// is pad[x ... x + 2r] and the loops need no clamping.
void padRow(const std::uint8_t* in, int width, int r, int extra, std::uint8_t* pad) {
    for (int k = 0; k < r; ++k) std::memcpy(pad + std::size_t(k) * 4, in, 4);
    std::memcpy(pad + std::size_t(r) * 4, in, std::size_t(width) * 4);
    const std::uint8_t* last = in + std::size_t(width - 1) * 4;
    for (int k = 0; k <= r + extra; ++k) std::memcpy(pad + std::size_t(r + width + k) * 4, last, 4);
}

constexpr int kPadExtra = 4;

// Width in bytes of the column strips the vertical passes work through one at a time.
constexpr int kStripBytes = 256;  // the narrow row loop reads 4 pixels at a time

// One box pass along a row of `width` pixels: out[x] = mean of in[x - r ... x + r], with the
// edge pixels repeated. `pad` is scratch of at least (width + 2r + 1 + kPadExtra) pixels.
void boxRowWide(const std::uint8_t* in, std::uint8_t* out, int width, int r, std::uint8_t* pad) {
    padRow(in, width, r, kPadExtra, pad);
    const float inv = 1.0f / float(2 * r + 1);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](int k) {
        std::int32_t v;
        std::memcpy(&v, pad + std::size_t(k) * 4, 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
    };
    __m128i sum = zero;
    for (int k = 0; k <= 2 * r; ++k) sum = _mm_add_epi32(sum, load(k));
    const __m128 scale = _mm_set1_ps(inv);
    const __m128 half = _mm_set1_ps(0.5f);
    for (int x = 0; x < width; ++x) {
        const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(sum), scale), half));
        const std::int32_t px = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero));
        std::memcpy(out + std::size_t(x) * 4, &px, 4);
        sum = _mm_add_epi32(sum, _mm_sub_epi32(load(x + 2 * r + 1), load(x)));
    }
#else
    int sum[4] = {0, 0, 0, 0};
    for (int k = 0; k <= 2 * r; ++k)
        for (int c = 0; c < 4; ++c) sum[c] += pad[std::size_t(k) * 4 + c];
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
            out[std::size_t(x) * 4 + c] = std::uint8_t(float(sum[c]) * inv + 0.5f);
            sum[c] += pad[std::size_t(x + 2 * r + 1) * 4 + c] - pad[std::size_t(x) * 4 + c];
        }
    }
#endif
}

// The same for a box of width 2r + 1 <= kMaxNarrowWidth, with 16-bit sums, four pixels a step.
void boxRowNarrow(const std::uint8_t* in, std::uint8_t* out, int width, int r, std::uint8_t* pad) {
    padRow(in, width, r, kPadExtra, pad);
    const NarrowDivider divide(2 * r + 1);
    unsigned sum[4] = {0, 0, 0, 0};
    for (int k = 0; k <= 2 * r; ++k)
        for (int c = 0; c < 4; ++c) sum[c] += pad[std::size_t(k) * 4 + c];
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(std::int16_t(divide.half));
    const __m128i m = _mm_set1_epi16(std::int16_t(divide.m));
    const __m128i k = _mm_cvtsi32_si128(divide.k);
    // [S | S]: the running sum of the next pixel, in both halves.
    __m128i ss =
        _mm_set_epi16(std::int16_t(sum[3]), std::int16_t(sum[2]), std::int16_t(sum[1]), std::int16_t(sum[0]),
                      std::int16_t(sum[3]), std::int16_t(sum[2]), std::int16_t(sum[1]), std::int16_t(sum[0]));
    for (; x + 4 <= width; x += 4) {
        const __m128i a =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + std::size_t(x + 2 * r + 1) * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + std::size_t(x) * 4));
        // Per-pixel changes of the sum: [d0 | d1] and [d2 | d3] (wrapping 16-bit arithmetic;
        // every sum itself stays within 0 ... 32385).
        const __m128i d01 = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i d23 = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Prefix sums off the running sum's dependency chain, so that the chain is one add per
        // four pixels.
        const __m128i e01 = _mm_slli_si128(d01, 8);                            // [0 | d0]
        const __m128i e23 = _mm_slli_si128(d23, 8);                            // [0 | d2]
        const __m128i p01 = _mm_add_epi16(d01, e01);                           // [d0 | d0 + d1]
        const __m128i p23 = _mm_add_epi16(d23, e23);                           // [d2 | d2 + d3]
        const __m128i h01 = _mm_unpackhi_epi64(p01, p01);                      // [d0 + d1 | d0 + d1]
        const __m128i all = _mm_add_epi16(h01, _mm_unpackhi_epi64(p23, p23));  // [d0..d3 | d0..d3]
        const __m128i s01 = _mm_add_epi16(ss, e01);                            // [S | S + d0]
        const __m128i s23 = _mm_add_epi16(ss, _mm_add_epi16(h01, e23));        // [S + d0 + d1 | ... + d2]
        ss = _mm_add_epi16(ss, all);
        const __m128i v01 = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(s01, half), m), k);
        const __m128i v23 = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(s23, half), m), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 4), _mm_packus_epi16(v01, v23));
    }
    alignas(16) std::uint16_t rest[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), ss);
    for (int c = 0; c < 4; ++c) sum[c] = rest[c];
#endif
    for (; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
            out[std::size_t(x) * 4 + c] = divide(sum[c]);
            sum[c] += unsigned(pad[std::size_t(x + 2 * r + 1) * 4 + c]) - pad[std::size_t(x) * 4 + c];
        }
    }
}

// One box pass down the columns, in place: row y becomes the mean of rows y - r ... y + r
// (edge rows repeated). All columns advance together, so the inner loops run along
// contiguous memory. A row is needed again (to leave the running sums) r rows after it has
// been overwritten, so each row is saved into a ring of min(r + 1, height) rows first.
// Sum is std::int32_t for wide boxes, std::uint16_t for narrow ones.
template <typename Sum>
class ColumnPass {
public:
    ColumnPass(std::uint8_t* image, std::size_t stride, int rowBytes, int height, int r,
               std::vector<Sum>& sums, std::vector<std::uint8_t>& ring)
        : image_(image),
          stride_(stride),
          rowBytes_(rowBytes),
          height_(height),
          r_(r),
          sums_(sums),
          ring_(ring) {}

    template <typename Step>
    void run(Step step) {
        const int ringRows = std::min(r_ + 1, height_);
        ring_.resize(std::size_t(ringRows) * std::size_t(rowBytes_));
        sums_.assign(std::size_t(rowBytes_), 0);
        Sum* s = sums_.data();
        for (int k = -r_; k <= r_; ++k) {
            const std::uint8_t* row = rowAt(k);
            for (int x = 0; x < rowBytes_; ++x) s[x] = Sum(s[x] + row[x]);
        }
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* out = image_ + std::size_t(y) * stride_;
            std::uint8_t* saved = ring_.data() + std::size_t(y % ringRows) * std::size_t(rowBytes_);
            std::memcpy(saved, out, std::size_t(rowBytes_));
            if (y == height_ - 1) {
                // The sums are not needed after the last row: adding and removing the same
                // row leaves them as they are.
                step(s, saved, saved, out, rowBytes_);
                break;
            }
            // Not yet overwritten: y + r + 1 (or the last row), below y. Saved: y - r (or row 0).
            const std::uint8_t* add = rowAt(y + r_ + 1);
            const std::uint8_t* sub =
                ring_.data() + std::size_t(std::max(y - r_, 0) % ringRows) * std::size_t(rowBytes_);
            step(s, add, sub, out, rowBytes_);
        }
    }

private:
    const std::uint8_t* rowAt(int y) const {
        return image_ + std::size_t(std::clamp(y, 0, height_ - 1)) * stride_;
    }

    std::uint8_t* image_;
    std::size_t stride_;
    int rowBytes_;
    int height_;
    int r_;
    std::vector<Sum>& sums_;
    std::vector<std::uint8_t>& ring_;
};

// out = mean of the sums, then sums += add - sub, for one row.
void columnStepWide(std::int32_t* s, const std::uint8_t* add, const std::uint8_t* sub, std::uint8_t* out,
                    int rowBytes, float inv) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 scale = _mm_set1_ps(inv);
    const __m128 half = _mm_set1_ps(0.5f);
    for (; x + 16 <= rowBytes; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + x));
        // add - sub per byte, widened to int16 (range -255 ... 255), then to int32.
        const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        const __m128i d[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(dlo, dlo), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(dlo, dlo), 16),
                              _mm_srai_epi32(_mm_unpacklo_epi16(dhi, dhi), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(dhi, dhi), 16)};
        __m128i v[4];
        for (int q = 0; q < 4; ++q) {
            __m128i* sp = reinterpret_cast<__m128i*>(s + x + 4 * q);
            const __m128i cur = _mm_loadu_si128(sp);
            v[q] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(cur), scale), half));
            _mm_storeu_si128(sp, _mm_add_epi32(cur, d[q]));
        }
        const __m128i p = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), p);
    }
#endif
    for (; x < rowBytes; ++x) {
        out[x] = std::uint8_t(float(s[x]) * inv + 0.5f);
        s[x] += add[x] - sub[x];
    }
}

void columnStepNarrow(std::uint16_t* s, const std::uint8_t* add, const std::uint8_t* sub, std::uint8_t* out,
                      int rowBytes, const NarrowDivider& divide) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(std::int16_t(divide.half));
    const __m128i m = _mm_set1_epi16(std::int16_t(divide.m));
    const __m128i k = _mm_cvtsi32_si128(divide.k);
    for (; x + 16 <= rowBytes; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + x));
        __m128i* sp = reinterpret_cast<__m128i*>(s + x);
        const __m128i lo = _mm_loadu_si128(sp);
        const __m128i hi = _mm_loadu_si128(sp + 1);
        const __m128i vlo = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(lo, half), m), k);
        const __m128i vhi = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(hi, half), m), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(vlo, vhi));
        _mm_storeu_si128(
            sp, _mm_add_epi16(lo, _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero))));
        _mm_storeu_si128(
            sp + 1, _mm_add_epi16(hi, _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero))));
    }
#endif
    for (; x < rowBytes; ++x) {
        out[x] = divide(s[x]);
        s[x] = std::uint16_t(s[x] + add[x] - sub[x]);
    }
}

}  // namespace

BoxRadii boxRadiiForSigma(double sigma) {
    // Widths wl and wl + 2 (odd), m passes of the smaller, so that the sum of the box
    // variances (w^2 - 1) / 12 is as close as possible to sigma^2.
    BoxRadii radii;
    if (!(sigma > 0)) return radii;
    constexpr int n = 3;
    const double s2 = sigma * sigma;
    const double ideal = std::sqrt(12.0 * s2 / n + 1.0);
    long wl = long(std::floor(std::min(ideal, double(2 * kMaxBoxRadius + 1))));
    if (wl % 2 == 0) --wl;
    const long wu = wl + 2;
    const double mIdeal = (12.0 * s2 - n * double(wl) * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const long m = std::clamp<long>(std::lround(mIdeal), 0, n);
    for (int i = 0; i < n; ++i) {
        const long w = i < m ? wl : wu;
        radii.r[i] = int(std::clamp<long>((w - 1) / 2, 0, kMaxBoxRadius));
    }
    return radii;
}

ImageRef gaussianBlur(const ImageRef& image, double radius) {
    if (!image || !std::isfinite(radius) || radius < 0) return nullptr;
    const BoxRadii radii = boxRadiiForSigma(radius / 2.0);
    if (radii.r[0] == 0 && radii.r[1] == 0 && radii.r[2] == 0) return image;

    const int w = image->width();
    const int h = image->height();
    const std::size_t stride = std::size_t(w) * 4;
    const std::size_t size = stride * std::size_t(h);
    try {
        // Every byte of the result is written by the horizontal passes before anything reads it.
        PixelBytes result = Image::allocate(size);
        if (!result) return nullptr;
        const int maxR = std::max({radii.r[0], radii.r[1], radii.r[2]});
        std::vector<std::uint8_t> pad((std::size_t(w) + 2 * std::size_t(maxR) + 2 + kPadExtra) * 4);
        std::vector<std::uint8_t> rowA(stride), rowB(stride);

        // Horizontal: the three passes of a row run back to back while the row is in cache.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* cur = image->row(y);
            std::uint8_t* targets[3] = {rowA.data(), rowB.data(), result.get() + std::size_t(y) * stride};
            for (int p = 0; p < 3; ++p) {
                const int r = radii.r[p];
                if (r == 0) {
                    std::memcpy(targets[p], cur, stride);
                } else if (2 * r + 1 <= kMaxNarrowWidth) {
                    boxRowNarrow(cur, targets[p], w, r, pad.data());
                } else {
                    boxRowWide(cur, targets[p], w, r, pad.data());
                }
                cur = targets[p];
            }
        }
        // Vertical: three passes in place, strip by strip, so that a strip of all rows stays
        // in cache across its three passes instead of the whole picture streaming through
        // memory three times.
        std::vector<std::int32_t> wideSums;
        std::vector<std::uint16_t> narrowSums;
        std::vector<std::uint8_t> ring;
        const int rowBytes = int(stride);
        for (int x0 = 0; x0 < rowBytes; x0 += kStripBytes) {
            std::uint8_t* strip = result.get() + x0;
            const int bytes = std::min(kStripBytes, rowBytes - x0);
            for (int p = 0; p < 3; ++p) {
                const int r = radii.r[p];
                if (r == 0) continue;
                if (2 * r + 1 <= kMaxNarrowWidth) {
                    const NarrowDivider divide(2 * r + 1);
                    ColumnPass<std::uint16_t>(strip, stride, bytes, h, r, narrowSums, ring)
                        .run([&](std::uint16_t* s, const std::uint8_t* add, const std::uint8_t* sub,
                                 std::uint8_t* out,
                                 int n) { columnStepNarrow(s, add, sub, out, n, divide); });
                } else {
                    const float inv = 1.0f / float(2 * r + 1);
                    ColumnPass<std::int32_t>(strip, stride, bytes, h, r, wideSums, ring)
                        .run([&](std::int32_t* s, const std::uint8_t* add, const std::uint8_t* sub,
                                 std::uint8_t* out, int n) { columnStepWide(s, add, sub, out, n, inv); });
                }
            }
        }
        // Premultiplied pixels stay valid without clamping: each box mean divides the colour
        // sum (at most the alpha sum) with the same non-decreasing rounding, so c <= a holds
        // after every pass.
        return Image::fromPixels(w, h, stride, std::move(result), size, image->extent());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace platform
