// One thread group per index range: each lane strides through the range, keeping the
// packed minimum (error << 24) | position, then the group reduces in shared memory.
StructuredBuffer<uint4> features : register(t0);
StructuredBuffer<uint2> ranges : register(t1);
RWStructuredBuffer<uint> result : register(u0);

cbuffer Query : register(b0)
{
    uint4 pattern;
    uint4 mask;
    int polarity;
    uint total;
};

groupshared uint scores[128];

[numthreads(128, 1, 1)]
void main(uint3 group : SV_GroupID, uint lane : SV_GroupIndex)
{
    uint2 range = ranges[group.x];
    uint best = 0xFFFFFFFF;
    for (uint i = lane; i < range.y; i += 128)
    {
        uint4 bits = (features[range.x + i] ^ pattern) & mask;
        uint d = countbits(bits.x) + countbits(bits.y) + countbits(bits.z) + countbits(bits.w);
        uint error = polarity == 1 ? d : (polarity == -1 ? total - d : min(d, total - d));
        best = min(best, (error << 24) | i);
    }
    scores[lane] = best;
    GroupMemoryBarrierWithGroupSync();
    for (uint k = 64; k > 0; k >>= 1)
    {
        if (lane < k)
            scores[lane] = min(scores[lane], scores[lane + k]);
        GroupMemoryBarrierWithGroupSync();
    }
    if (lane == 0)
        result[group.x] = scores[0];
}
