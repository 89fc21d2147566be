// The lane renderer's body. voice_lanes.cpp includes it twice, each time inside its own
// namespace, after defining LaneCount (lanes per vector) and ORVA_LANE_FUNCTION (the attributes of
// every function here: always inlined, and for the wide form compiled for 256-bit integer
// instructions, which must also hold for anything that touches a 256-bit vector).
// No include guard, on purpose.

// LaneCount 32-bit lanes. Arithmetic runs on the unsigned form so that it wraps as the scalar
// path does.
typedef int32_t TLanes __attribute__((vector_size(4 * LaneCount)));
typedef uint32_t TULanes __attribute__((vector_size(4 * LaneCount)));

ORVA_LANE_FUNCTION TLanes VAdd(TLanes a, TLanes b) { return (TLanes)((TULanes)a + (TULanes)b); }
ORVA_LANE_FUNCTION TLanes VSub(TLanes a, TLanes b) { return (TLanes)((TULanes)a - (TULanes)b); }
ORVA_LANE_FUNCTION TLanes VMul(TLanes a, TLanes b) { return (TLanes)((TULanes)a * (TULanes)b); }
// Division by 2^k, truncating toward zero.
ORVA_LANE_FUNCTION TLanes VDiv(TLanes v, int k) { return (TLanes)((TULanes)v + ((TULanes)(v >> 31) >> (32 - k))) >> k; }
ORVA_LANE_FUNCTION TLanes VSelect(TLanes mask, TLanes a, TLanes b) { return (mask & a) | (~mask & b); }
// The square wave: -32768 where the phase is negative, else +32768.
ORVA_LANE_FUNCTION TLanes VSquare(TLanes negative) { return (negative & -65536) + 32768; }

constexpr int32_t MaxGroups = VoicePoolSize / LaneCount;
constexpr int32_t SpareGroup = MaxGroups;  // fills a filter batch; its results are dropped

struct TLaneGroup {
  TLanes P1, P2, Step1, Step2, Gain;
  TLanes Saw1, Osc2Square, Osc2Saw, Osc2On, Sync;  // masks: all ones or zero per lane
  TLanes Filter, S0, S1, Coefficient, Feedback;
  TLanes Left, Right;
  bool AnyFilter;
};

TLaneGroup Groups[MaxGroups + 1];
TLanes Samples[MaxGroups + 1][ControlStepFrames];
TLanes SumLeft[ControlStepFrames];
TLanes SumRight[ControlStepFrames];

inline int32_t Mask(bool on) { return on ? -1 : 0; }

ORVA_LANE_FUNCTION void LoadGroups(TVoice* const* voices, int32_t count, int32_t groupCount) {
  std::memset(static_cast<void*>(Groups), 0, sizeof(TLaneGroup) * static_cast<size_t>(groupCount));
  for (int32_t k = 0; k < count; ++k) {
    const TVoice* v = voices[k];
    TLaneGroup& g = Groups[k / LaneCount];
    int32_t l = k % LaneCount;
    bool osc2 = v->Osc2Active != 0;
    g.P1[l] = v->Osc1Phase;
    g.P2[l] = v->Osc2Phase;
    g.Step1[l] = v->Osc1Step;
    g.Step2[l] = v->Osc2Step;
    g.Gain[l] = v->VolumeGain;
    g.Saw1[l] = Mask(v->Osc1Waveform == WaveSawtooth);
    g.Osc2Square[l] = Mask(osc2 && v->Osc2Waveform == WaveSquare);
    g.Osc2Saw[l] = Mask(osc2 && v->Osc2Waveform == WaveSawtooth);
    g.Osc2On[l] = Mask(osc2);
    g.Sync[l] = Mask(v->HardSync != 0);
    g.Filter[l] = Mask(v->FilterActive != 0);
    g.S0[l] = v->FilterState0;
    g.S1[l] = v->FilterState1;
    g.Coefficient[l] = v->FilterCoefficient;
    g.Feedback[l] = v->FilterFeedback;
    g.Left[l] = v->LeftGain;
    g.Right[l] = v->RightGain;
    g.AnyFilter |= v->FilterActive != 0;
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

ORVA_LANE_FUNCTION void Oscillators(int32_t group, int32_t frameCount) {
  TLaneGroup& g = Groups[group];
  TLanes p1 = g.P1, p2 = g.P2, prev = g.P1;
  const TLanes step1 = g.Step1, step2 = g.Step2 & g.Osc2On, gain = g.Gain;
  const TLanes saw1 = g.Saw1, square2 = g.Osc2Square, saw2 = g.Osc2Saw, sync = g.Sync;
  for (int32_t i = 0; i < frameCount; ++i) {
    TLanes negative1 = p1 < 0;
    TLanes x = VSelect(saw1, VDiv(p1, 16), VSquare(negative1));
    p2 = VSelect(sync & (prev > 0) & negative1, p1, p2);
    prev = p1;
    p1 = VAdd(p1, step1);
    TLanes y = (square2 & VSquare(p2 < 0)) | (saw2 & VDiv(p2, 16));
    p2 = VAdd(p2, step2);
    Samples[group][i] = VDiv(VMul(VAdd(x, y), gain), 6);
  }
  g.P1 = p1;
  g.P2 = p2;
}

ORVA_LANE_FUNCTION void FilterStep(TLanes& s0, TLanes& s1, TLanes coefficient, TLanes feedback, TLanes filter, TLanes& sample) {
  TLanes x = sample;
  TLanes inner = VAdd(VSub(x, s0), VDiv(VMul(VSub(s0, s1), feedback), 8));
  s0 = VAdd(s0, VDiv(VMul(coefficient, inner), 8));
  s1 = VAdd(s1, VDiv(VMul(VSub(s0, s1), coefficient), 8));
  sample = VSelect(filter, s1, x);
}

// Four groups at once: each filter is a chain of dependent multiplies, so independent chains
// side by side keep the processor busy.
ORVA_LANE_FUNCTION void FilterBatch(const int32_t* group, int32_t frameCount) {
  TLaneGroup& a = Groups[group[0]];
  TLaneGroup& b = Groups[group[1]];
  TLaneGroup& c = Groups[group[2]];
  TLaneGroup& d = Groups[group[3]];
  TLanes a0 = a.S0, a1 = a.S1, b0 = b.S0, b1 = b.S1, c0 = c.S0, c1 = c.S1, d0 = d.S0, d1 = d.S1;
  for (int32_t i = 0; i < frameCount; ++i) {
    FilterStep(a0, a1, a.Coefficient, a.Feedback, a.Filter, Samples[group[0]][i]);
    FilterStep(b0, b1, b.Coefficient, b.Feedback, b.Filter, Samples[group[1]][i]);
    FilterStep(c0, c1, c.Coefficient, c.Feedback, c.Filter, Samples[group[2]][i]);
    FilterStep(d0, d1, d.Coefficient, d.Feedback, d.Filter, Samples[group[3]][i]);
  }
  a.S0 = a0, a.S1 = a1, b.S0 = b0, b.S1 = b1, c.S0 = c0, c.S1 = c1, d.S0 = d0, d.S1 = d1;
}

ORVA_LANE_FUNCTION void Pan(int32_t group, int32_t frameCount, bool first) {
  const TLanes left = Groups[group].Left, right = Groups[group].Right;
  for (int32_t i = 0; i < frameCount; ++i) {
    TLanes s = (TLanes)((TULanes)Samples[group][i] << 8);
    TLanes l = VDiv(VMul(s, left), 6);
    TLanes r = VDiv(VMul(s, right), 6);
    SumLeft[i] = first ? l : VAdd(SumLeft[i], l);
    SumRight[i] = first ? r : VAdd(SumRight[i], r);
  }
}

ORVA_LANE_FUNCTION void Render(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix) {
  int32_t groupCount = (count + LaneCount - 1) / LaneCount;
  LoadGroups(voices, count, groupCount);
  for (int32_t g = 0; g < groupCount; ++g) Oscillators(g, frameCount);

  int32_t filtered[MaxGroups + LaneCount];
  int32_t filteredCount = 0;
  for (int32_t g = 0; g < groupCount; ++g)
    if (Groups[g].AnyFilter) filtered[filteredCount++] = g;
  for (int32_t k = filteredCount; k % 4 != 0; ++k) filtered[k] = SpareGroup;
  for (int32_t k = 0; k < filteredCount; k += 4) FilterBatch(filtered + k, frameCount);

  for (int32_t g = 0; g < groupCount; ++g) Pan(g, frameCount, g == 0);
  for (int32_t i = 0; i < frameCount; ++i) {
    TULanes l = (TULanes)SumLeft[i];
    TULanes r = (TULanes)SumRight[i];
    uint32_t left = static_cast<uint32_t>(mix[2 * i]);
    uint32_t right = static_cast<uint32_t>(mix[2 * i + 1]);
    for (int32_t k = 0; k < LaneCount; ++k) {
      left += l[k];
      right += r[k];
    }
    mix[2 * i] = static_cast<int32_t>(left);
    mix[2 * i + 1] = static_cast<int32_t>(right);
  }
  StoreGroups(voices, count);
}

