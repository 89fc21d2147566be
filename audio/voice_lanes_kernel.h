// The lane renderer's body. voice_lanes.cpp includes it twice, each time inside its own
// namespace, after defining LaneCount (lanes per vector), ORVA_WIDE_LANES (1 for the 256-bit
// form) and ORVA_LANE_FUNCTION (the attributes of every function here: always inlined, and for
// the wide form compiled for 256-bit integer instructions, which must also hold for anything
// that touches a 256-bit vector).
// No include guard, on purpose.
//
// Sections: lane arithmetic; voice groups; a group's constants, state and oscillators; the
// per-sample passes; the sum over lanes; the channel's echo, gain and output.

// ---- lane arithmetic

// LaneCount 32-bit lanes. Arithmetic runs on the unsigned form so that it wraps as the scalar
// path does.
typedef int32_t TLanes __attribute__((vector_size(4 * LaneCount)));
typedef uint32_t TULanes __attribute__((vector_size(4 * LaneCount)));
// Unaligned access to LaneCount values of a plain array.
typedef int32_t TLanesU __attribute__((vector_size(4 * LaneCount), aligned(4)));

ORVA_LANE_FUNCTION TLanes VAdd(TLanes a, TLanes b) { return (TLanes)((TULanes)a + (TULanes)b); }
ORVA_LANE_FUNCTION TLanes VSub(TLanes a, TLanes b) { return (TLanes)((TULanes)a - (TULanes)b); }
ORVA_LANE_FUNCTION TLanes VLoad(const int32_t* p) { return *reinterpret_cast<const TLanesU*>(p); }
ORVA_LANE_FUNCTION void VStore(int32_t* p, TLanes v) { *reinterpret_cast<TLanesU*>(p) = v; }

#if ORVA_WIDE_LANES
// Every multiplier is constant over a block; the wide form multiplies 32-bit lanes directly.
typedef TLanes TFactor;
typedef TLanes TSmallFactor;
ORVA_LANE_FUNCTION TFactor MakeFactor(TLanes b) { return b; }
ORVA_LANE_FUNCTION TFactor MakeSmallFactor(TLanes b) { return b; }
ORVA_LANE_FUNCTION TLanes VMul(TLanes a, TFactor b) { return (TLanes)((TULanes)a * (TULanes)b); }
// Division by 2^k, truncating toward zero: the magnitude shifted, the sign put back. The
// magnitude of INT32_MIN stays 2^31 when read unsigned, so it divides correctly too.
ORVA_LANE_FUNCTION TLanes VDiv(TLanes v, int k) {
  TULanes magnitude = (TULanes)_mm256_abs_epi32((__m256i)v) >> k;
  return (TLanes)_mm256_sign_epi32((__m256i)magnitude, (__m256i)v);
}
ORVA_LANE_FUNCTION TLanes VSelect(TLanes mask, TLanes a, TLanes b) {
  return (TLanes)_mm256_blendv_epi8((__m256i)b, (__m256i)a, (__m256i)mask);
}
#else
// The baseline has only the 32 x 32 -> 64 multiply of lanes 0 and 2; the multiplier's odd
// lanes are moved into even places once per block.
struct TFactor {
  __m128i Even, Odd;
};
ORVA_LANE_FUNCTION TFactor MakeFactor(TLanes b) { return TFactor{(__m128i)b, _mm_srli_epi64((__m128i)b, 32)}; }
ORVA_LANE_FUNCTION TLanes VMul(TLanes a, const TFactor& b) {
  __m128i even = _mm_mul_epu32((__m128i)a, b.Even);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64((__m128i)a, 32), b.Odd);
  __m128 low = _mm_shuffle_ps((__m128)even, (__m128)odd, _MM_SHUFFLE(2, 0, 2, 0));  // e0 e2 o0 o2
  return (TLanes)_mm_shuffle_epi32((__m128i)low, _MM_SHUFFLE(3, 1, 2, 0));
}
// A multiplier of 0..65535 in every lane takes two 16-bit multiplies and no shuffles:
// a * b = lo(aLow * b) + (hi(aLow * b) + lo(aHigh * b)) * 65536 (mod 2^32).
struct TSmallFactor {
  __m128i Words;  // b in both halves of every lane
};
ORVA_LANE_FUNCTION TSmallFactor MakeSmallFactor(TLanes b) { return TSmallFactor{(__m128i)(b | (b << 16))}; }
ORVA_LANE_FUNCTION TLanes VMul(TLanes a, const TSmallFactor& b) {
  __m128i low = _mm_mullo_epi16((__m128i)a, b.Words);
  __m128i high = _mm_mulhi_epu16((__m128i)a, b.Words);
  return VAdd((TLanes)low, (TLanes)_mm_slli_epi32(high, 16));
}
// Division by 2^k, truncating toward zero: negative values are raised by 2^k - 1 first.
ORVA_LANE_FUNCTION TLanes VDiv(TLanes v, int k) {
  return (TLanes)((TULanes)v + ((TULanes)(v >> 31) >> (32 - k))) >> k;
}
ORVA_LANE_FUNCTION TLanes VSelect(TLanes mask, TLanes a, TLanes b) { return (mask & a) | (~mask & b); }
#endif

// ---- voice groups

constexpr int32_t MaxGroups = VoicePoolSize / LaneCount;

// LaneCount voices side by side. Unused lanes are all zero, which renders silence.
struct TLaneGroup {
  TLanes P1, P2, S0, S1;
  TLanes Step1, Step2;  // Step2 is zero where oscillator 2 is off
  TLanes Gain;
  // The two square waves are (phase < 0 ? SquareLow : 0) + SquareBase, summed over both
  // oscillators; the sawtooth masks are all ones or zero per lane.
  TLanes SquareLow1, SquareLow2, SquareBase, Saw1, Saw2;
  // Oscillator 1 passes from positive to negative (a hard sync) exactly when its new phase lies
  // in a range fixed by its step: p1 - SyncLow < SyncLimit, compared with the sign bit flipped
  // on both sides so that a signed compare acts as an unsigned one.
  TLanes SyncLow, SyncLimit;
  TLanes Filter, Coefficient, Feedback;
  TLanes Left, Right;  // the pan gains times 256
  bool AnyFilter, EveryFilter;  // over the lanes that hold a voice
  bool SmallFactors;  // every multiplier above is within 0..65535
};

TLaneGroup Groups[MaxGroups];
TLanes SumLeft[ControlStepFrames];
TLanes SumRight[ControlStepFrames];
// Where the pan runs in a loop of its own (the baseline form: fewer registers than the pass
// needs), each group's samples wait here.
constexpr bool PanApart = !ORVA_WIDE_LANES;
TLanes Filtered[PanApart ? 4 : 1][ControlStepFrames];

inline int32_t Mask(bool on) { return on ? -1 : 0; }

ORVA_LANE_FUNCTION void LoadGroups(TVoice* const* voices, int32_t count, int32_t groupCount) {
  std::memset(static_cast<void*>(Groups), 0, sizeof(TLaneGroup) * static_cast<size_t>(groupCount));
  for (int32_t k = 0; k < groupCount; ++k) Groups[k].EveryFilter = true;
  for (int32_t k = 0; k < count; ++k) {
    const TVoice* v = voices[k];
    TLaneGroup& g = Groups[k / LaneCount];
    int32_t l = k % LaneCount;
    bool osc2 = v->Osc2Active != 0;
    bool square1 = v->Osc1Waveform == WaveSquare;
    bool square2 = osc2 && v->Osc2Waveform == WaveSquare;
    g.P1[l] = v->Osc1Phase;
    g.P2[l] = v->Osc2Phase;
    g.S0[l] = v->FilterState0;
    g.S1[l] = v->FilterState1;
    g.Step1[l] = v->Osc1Step;
    g.Step2[l] = osc2 ? v->Osc2Step : 0;
    g.Gain[l] = v->VolumeGain;
    g.SquareLow1[l] = square1 ? -65536 : 0;
    g.SquareLow2[l] = square2 ? -65536 : 0;
    g.SquareBase[l] = (square1 ? 32768 : 0) + (square2 ? 32768 : 0);
    g.Saw1[l] = Mask(v->Osc1Waveform == WaveSawtooth);
    g.Saw2[l] = Mask(osc2 && v->Osc2Waveform == WaveSawtooth);
    // Positive steps wrap from the top: new phases INT32_MIN .. INT32_MIN + step - 1. Negative
    // steps cross zero: step + 1 .. -1. No sync: an empty range.
    uint32_t step = static_cast<uint32_t>(v->Osc1Step);
    uint32_t low = 0x80000000u, width = 0;
    if (v->HardSync && v->Osc1Step > 0) width = step;
    if (v->HardSync && v->Osc1Step < 0) low = step + 1, width = ~step;
    g.SyncLow[l] = static_cast<int32_t>(low - 0x80000000u);
    g.SyncLimit[l] = static_cast<int32_t>(width ^ 0x80000000u);
    g.Filter[l] = Mask(v->FilterActive != 0);
    g.Coefficient[l] = v->FilterCoefficient;
    g.Feedback[l] = v->FilterFeedback;
    g.Left[l] = static_cast<int32_t>(static_cast<uint32_t>(v->LeftGain) << 8);
    g.Right[l] = static_cast<int32_t>(static_cast<uint32_t>(v->RightGain) << 8);
    g.AnyFilter |= v->FilterActive != 0;
    g.EveryFilter &= v->FilterActive != 0;
  }
  for (int32_t k = 0; k < groupCount; ++k) {
    TLaneGroup& g = Groups[k];
    TULanes large = (TULanes)g.Gain | (TULanes)g.Coefficient | (TULanes)g.Feedback | (TULanes)g.Left | (TULanes)g.Right;
    bool small = true;
    for (int32_t l = 0; l < LaneCount; ++l) small &= large[l] <= 65535u;
    g.SmallFactors = small;
  }
}

ORVA_LANE_FUNCTION void StoreGroups(TVoice* const* voices, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    TVoice* v = voices[k];
    const TLaneGroup& g = Groups[k / LaneCount];
    int32_t l = k % LaneCount;
    v->Osc1Phase = g.P1[l];
    v->Osc2Phase = g.P2[l];
    if (v->FilterActive) {
      v->FilterState0 = g.S0[l];
      v->FilterState1 = g.S1[l];
    }
  }
}

// ---- a group's constants, state and oscillators

// A group's per-block constants, copied out of the group so that nothing written during the
// block can alias them.
template <typename F>
struct TGroupConstants {
  TLanes Step1, Step2, SquareLow1, SquareLow2, SquareBase, Saw1, Saw2, SyncLow, SyncLimit, Filter;
  F Gain, Coefficient, Feedback, Left, Right;
};

// What changes from sample to sample.
struct TGroupState {
  TLanes P1, P2, S0, S1;
};

template <typename F>
ORVA_LANE_FUNCTION F Factor(TLanes b) {
  if constexpr (std::is_same_v<F, TSmallFactor>)
    return MakeSmallFactor(b);
  else
    return MakeFactor(b);
}

template <typename F>
ORVA_LANE_FUNCTION TGroupConstants<F> GroupConstants(const TLaneGroup& g) {
  return TGroupConstants<F>{g.Step1,       g.Step2,          g.SquareLow1,         g.SquareLow2,      g.SquareBase,
                            g.Saw1,        g.Saw2,           g.SyncLow,            g.SyncLimit,       g.Filter,
                            Factor<F>(g.Gain), Factor<F>(g.Coefficient), Factor<F>(g.Feedback), Factor<F>(g.Left),
                            Factor<F>(g.Right)};
}

// Oscillators and volume of one sample, as RenderOscillators computes them.
template <typename F>
ORVA_LANE_FUNCTION TLanes Oscillate(TGroupState& s, const TGroupConstants<F>& c) {
  TLanes p1 = s.P1, p2 = s.P2;
  TLanes negative1 = p1 >> 31;
  p2 = VSelect(c.SyncLimit > VSub(p1, c.SyncLow), p1, p2);
  TLanes negative2 = p2 >> 31;
  TLanes square = VAdd(VAdd(negative1 & c.SquareLow1, negative2 & c.SquareLow2), c.SquareBase);
  TLanes saw = VAdd(c.Saw1 & VDiv(p1, 16), c.Saw2 & VDiv(p2, 16));
  s.P1 = VAdd(p1, c.Step1);
  s.P2 = VAdd(p2, c.Step2);
  return VDiv(VMul(VAdd(square, saw), c.Gain), 6);
}

ORVA_LANE_FUNCTION TGroupState GroupState(const TLaneGroup& g) { return TGroupState{g.P1, g.P2, g.S0, g.S1}; }

ORVA_LANE_FUNCTION void SaveGroupState(TLaneGroup& g, const TGroupState& s) {
  g.P1 = s.P1;
  g.P2 = s.P2;
  g.S0 = s.S0;
  g.S1 = s.S1;
}

// ---- the per-sample passes

enum TFilterLanes { FilterNone, FilterEvery, FilterSome };

// Sample i of N groups, added to (or, for the first pass, written as) the sums, or with
// PanApart kept for the pan's own loop.
template <typename F, int N, TFilterLanes Filter>
ORVA_LANE_FUNCTION void PassSample(const TGroupConstants<F>* c, TGroupState* s, TLanes* d, int32_t i, bool first) {
  TLanes x[N], q[N];
#pragma GCC unroll 8
  for (int g = 0; g < N; ++g) x[g] = Oscillate(s[g], c[g]);
  if constexpr (Filter != FilterNone) {
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) q[g] = VDiv(VMul(d[g], c[g].Feedback), 8);
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) q[g] = VDiv(VMul(VAdd(VSub(VSub(x[g], s[g].S1), d[g]), q[g]), c[g].Coefficient), 8);
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) {
      d[g] = VAdd(d[g], q[g]);
      q[g] = VDiv(VMul(d[g], c[g].Coefficient), 8);
    }
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) {
      s[g].S1 = VAdd(s[g].S1, q[g]);
      d[g] = VSub(d[g], q[g]);
      x[g] = Filter == FilterEvery ? s[g].S1 : VSelect(c[g].Filter, s[g].S1, x[g]);
    }
  }
  if constexpr (PanApart) {
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) Filtered[g][i] = x[g];
  } else {
    TLanes left = {}, right = {};
    if (!first) left = SumLeft[i], right = SumRight[i];
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) {
      left = VAdd(left, VMul(x[g], c[g].Left) >> 6);
      right = VAdd(right, VMul(x[g], c[g].Right) >> 6);
    }
    SumLeft[i] = left;
    SumRight[i] = right;
  }
}

template <typename F, int N>
ORVA_LANE_FUNCTION void PanPass(const TGroupConstants<F>* c, int32_t frameCount, bool first) {
  for (int32_t i = 0; i < frameCount; ++i) {
    TLanes left = {}, right = {};
    if (!first) left = SumLeft[i], right = SumRight[i];
#pragma GCC unroll 8
    for (int g = 0; g < N; ++g) {
      left = VAdd(left, VMul(Filtered[g][i], c[g].Left) >> 6);
      right = VAdd(right, VMul(Filtered[g][i], c[g].Right) >> 6);
    }
    SumLeft[i] = left;
    SumRight[i] = right;
  }
}

// Groups side by side in one pass. Each filter is a chain of dependent multiplies, so the
// groups' chains advance stage by stage together, which keeps them all in the processor's window
// at once. The filter keeps s1 and d = s0 - s1, from which s0 follows. `first` writes the sums,
// later passes add to them.
template <typename F, int N, TFilterLanes Filter>
ORVA_LANE_FUNCTION void Pass(TLaneGroup* groups, int32_t frameCount, bool first) {
  TGroupConstants<F> c[N], start[N];
  TGroupState s[N];
  TLanes d[N];
  for (int g = 0; g < N; ++g) {
    c[g] = GroupConstants<F>(groups[g]);
    s[g] = GroupState(groups[g]);
    d[g] = VSub(s[g].S0, s[g].S1);
    // The block's first sample has no earlier phase to have crossed from: no sync.
    start[g] = c[g];
    start[g].SyncLimit = TLanes{} | INT32_MIN;
  }
  PassSample<F, N, Filter>(start, s, d, 0, first);
  for (int32_t i = 1; i < frameCount; ++i) PassSample<F, N, Filter>(c, s, d, i, first);
  if constexpr (PanApart) PanPass<F, N>(c, frameCount, first);
  for (int g = 0; g < N; ++g) {
    s[g].S0 = VAdd(s[g].S1, d[g]);
    SaveGroupState(groups[g], s[g]);
  }
}

template <typename F, int N>
ORVA_LANE_FUNCTION void PassWith(TLaneGroup* groups, int32_t frameCount, bool first) {
  bool all = true, any = false;
  for (int g = 0; g < N; ++g) {
    all &= groups[g].EveryFilter;
    any |= groups[g].AnyFilter;
  }
  if (all)
    Pass<F, N, FilterEvery>(groups, frameCount, first);
  else if (any)
    Pass<F, N, FilterSome>(groups, frameCount, first);
  else
    Pass<F, N, FilterNone>(groups, frameCount, first);
}

template <int N>
ORVA_LANE_FUNCTION void PassOf(TLaneGroup* groups, int32_t frameCount, bool first) {
  bool small = true;
  for (int g = 0; g < N; ++g) small &= groups[g].SmallFactors;
  if (small)
    PassWith<TSmallFactor, N>(groups, frameCount, first);
  else
    PassWith<TFactor, N>(groups, frameCount, first);
}

// ---- the sum over lanes

// Frame i's left and right totals: its lanes summed, added to (or written over) mix[2i], mix[2i+1].
ORVA_LANE_FUNCTION void SumLanes(int32_t frameCount, int32_t* mix, bool add) {
  int32_t i = 0;
#if ORVA_WIDE_LANES
  // Four frames at a time: pairwise sums fold eight lanes of left and right into left, right
  // of each frame, already interleaved.
  for (; i + 4 <= frameCount; i += 4) {
    __m256i a = _mm256_hadd_epi32((__m256i)SumLeft[i], (__m256i)SumRight[i]);
    __m256i b = _mm256_hadd_epi32((__m256i)SumLeft[i + 1], (__m256i)SumRight[i + 1]);
    __m256i c = _mm256_hadd_epi32((__m256i)SumLeft[i + 2], (__m256i)SumRight[i + 2]);
    __m256i d = _mm256_hadd_epi32((__m256i)SumLeft[i + 3], (__m256i)SumRight[i + 3]);
    __m256i ab = _mm256_hadd_epi32(a, b);  // frames i, i+1: lanes 0-3 | lanes 4-7
    __m256i cd = _mm256_hadd_epi32(c, d);
    TLanes total = VAdd((TLanes)_mm256_permute2x128_si256(ab, cd, 0x20), (TLanes)_mm256_permute2x128_si256(ab, cd, 0x31));
    VStore(mix + 2 * i, add ? VAdd(VLoad(mix + 2 * i), total) : total);
  }
#else
  // Two frames at a time, by a transpose.
  for (; i + 2 <= frameCount; i += 2) {
    __m128i l0 = (__m128i)SumLeft[i], r0 = (__m128i)SumRight[i];
    __m128i l1 = (__m128i)SumLeft[i + 1], r1 = (__m128i)SumRight[i + 1];
    TLanes f0 = VAdd((TLanes)_mm_unpacklo_epi32(l0, r0), (TLanes)_mm_unpackhi_epi32(l0, r0));  // l r l r of frame i
    TLanes f1 = VAdd((TLanes)_mm_unpacklo_epi32(l1, r1), (TLanes)_mm_unpackhi_epi32(l1, r1));
    TLanes total = VAdd((TLanes)_mm_unpacklo_epi64((__m128i)f0, (__m128i)f1), (TLanes)_mm_unpackhi_epi64((__m128i)f0, (__m128i)f1));
    VStore(mix + 2 * i, add ? VAdd(VLoad(mix + 2 * i), total) : total);
  }
#endif
  for (; i < frameCount; ++i) {
    uint32_t left = add ? static_cast<uint32_t>(mix[2 * i]) : 0;
    uint32_t right = add ? static_cast<uint32_t>(mix[2 * i + 1]) : 0;
    for (int32_t k = 0; k < LaneCount; ++k) {
      left += static_cast<uint32_t>(SumLeft[i][k]);
      right += static_cast<uint32_t>(SumRight[i][k]);
    }
    mix[2 * i] = static_cast<int32_t>(left);
    mix[2 * i + 1] = static_cast<int32_t>(right);
  }
}

// Compact: one group at a time through the one general pass (any factor, any mix of filters):
// the same samples from a fraction of the code, which is what the size build keeps.
template <bool Compact>
ORVA_LANE_FUNCTION void Render(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix, bool add) {
  int32_t groupCount = (count + LaneCount - 1) / LaneCount;
  LoadGroups(voices, count, groupCount);
  for (int32_t g = 0; g < groupCount;) {
    bool first = g == 0;
    if constexpr (Compact) {
      Pass<TFactor, 1, FilterSome>(Groups + g, frameCount, first);
      g += 1;
    } else if (g + 4 <= groupCount) {
      PassOf<4>(Groups + g, frameCount, first);
      g += 4;
    } else if (g + 2 <= groupCount) {
      PassOf<2>(Groups + g, frameCount, first);
      g += 2;
    } else {
      PassOf<1>(Groups + g, frameCount, first);
      g += 1;
    }
  }
  SumLanes(frameCount, mix, add);
  StoreGroups(voices, count);
}

// ---- the channel's echo, gain and output

// out += gain * (mix plus the echo line's delayed quarter) / 64, writing the echo line as
// ApplyEcho does. Lanes go one after the other through the line, so a run may not read a frame
// this run writes: runs are cut at the line's end and at the delay.
ORVA_LANE_FUNCTION void FinishValues(const int32_t* mix, int32_t count, const int32_t* echoIn, int32_t* echoOut,
                                     const TFactor& gain, int32_t scalarGain, int32_t* out) {
  int32_t j = 0;
  for (; j + LaneCount <= count; j += LaneCount) {
    TLanes v = VLoad(mix + j);
    if (echoIn) {
      v = VAdd(v, VDiv(VLoad(echoIn + j), 2));
      VStore(echoOut + j, v);
    }
    VStore(out + j, VAdd(VLoad(out + j), VDiv(VMul(v, gain), 6)));
  }
  for (; j < count; ++j) {
    uint32_t v = static_cast<uint32_t>(mix[j]);
    if (echoIn) {
      v += static_cast<uint32_t>(echoIn[j] / 4);
      echoOut[j] = static_cast<int32_t>(v);
    }
    out[j] = static_cast<int32_t>(static_cast<uint32_t>(out[j]) + static_cast<uint32_t>(static_cast<int32_t>(v * static_cast<uint32_t>(scalarGain)) / 64));
  }
}

ORVA_LANE_FUNCTION void Finish(TChannel* channel, bool echo, int32_t gain, const int32_t* mix, int32_t frameCount, int32_t* out) {
  TLanes gainLanes;
  for (int32_t k = 0; k < LaneCount; ++k) gainLanes[k] = gain;
  const TFactor factor = MakeFactor(gainLanes);
  if (!echo) {
    FinishValues(mix, 2 * frameCount, nullptr, nullptr, factor, gain, out);
    return;
  }
  int32_t* line = channel->EchoLine;
  int32_t read = channel->EchoRead;
  int32_t write = channel->EchoWrite;
  int32_t delay = write - read;
  if (delay < 0) delay += EchoLineFrames;
  for (int32_t done = 0; done < frameCount;) {
    int32_t run = frameCount - done;
    if (run > EchoLineFrames - read) run = EchoLineFrames - read;
    if (run > EchoLineFrames - write) run = EchoLineFrames - write;
    if (delay > 0 && run > delay) run = delay;
    FinishValues(mix + 2 * done, 2 * run, line + 2 * read, line + 2 * write, factor, gain, out + 2 * done);
    done += run;
    read += run;
    write += run;
    if (read == EchoLineFrames) read = 0;
    if (write == EchoLineFrames) write = 0;
  }
  channel->EchoRead = read;
  channel->EchoWrite = write;
}
