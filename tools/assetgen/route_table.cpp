/*
 * Keeps the route list and the overlapping pairs as compile-time constants and hands both out as
 * spans. The pairs name routes by position, so inserting or moving a route means updating them
 * too. Template numbers that are derived from a route's position shift with it as well.
 */
#include "assetgen/route_table.hpp"

#include <array>

namespace zn::assetgen {

namespace {

// Route-point counts add up to 364: 356 sites on one route plus 4 sites counted twice.
constexpr std::array<RouteInfo, 17> kRoutes{{
    {"kehjistan-north-desert", "케지스탄 · 북부 사막 보르낙 순환로", "케지스탄",
     "황실 도서관 순간이동진", true, 0.585, 0.565, 0.150, 24},
    {"nahantu-kurast", "나한투 · 쿠라스트 부두 보르낙 순환로", "나한투", "쿠라스트 부두 순간이동진",
     false, 0.880, 0.700, 0.140, 9},
    {"nahantu-samuk", "나한투 · 사무크 보르낙 순환로", "나한투", "사무크 순간이동진", false, 0.855,
     0.865, 0.150, 18},
    {"scosglen-marowen", "스코스글렌 · 마로웬 보르낙 순환로", "스코스글렌", "마로웬 순간이동진",
     false, 0.130, 0.140, 0.150, 22},
    {"scosglen-forest", "스코스글렌 · 숲 보르낙 순환로", "스코스글렌", "파로브루 순간이동진", false,
     0.280, 0.285, 0.160, 20},
    {"skovos-west", "스코보스 · 서쪽 보르낙 순환로", "스코보스", "멍텅구리의 채석장 순간이동진",
     true, 0.100, 0.700, 0.140, 25},
    {"skovos-east", "스코보스 · 동쪽 보르낙 순환로", "스코보스", "티리엘의 야영지 순간이동진", true,
     0.190, 0.860, 0.145, 19},
    {"dry-steppes-jirandai", "메마른 평원 · 남부 보르낙 순환로", "메마른 평원",
     "지란다이 순간이동진", true, 0.720, 0.420, 0.160, 28},
    {"fractured-peaks-ne", "조각난 봉우리 · 북동부 보르낙 순환로", "조각난 봉우리",
     "키요바샤드 순간이동진", true, 0.600, 0.115, 0.150, 23},
    {"fractured-peaks-nw", "조각난 봉우리 · 북서부 보르낙 순환로", "조각난 봉우리",
     "메네스타드 순간이동진", true, 0.440, 0.160, 0.140, 21},
    {"hawezar-wejinani", "하웨자르 · 웨지나니 보르낙 순환로", "하웨자르", "웨지나니 순간이동진",
     true, 0.370, 0.800, 0.150, 17},
    {"hawezar-marsh", "하웨자르 · 습지 보르낙 순환로", "하웨자르",
     "라카트 성채의 폐허: 내부 안뜰 순간이동진", true, 0.270, 0.600, 0.160, 26},
    {"kehjistan-geakul", "케지스탄 · 남부 보르낙 순환로", "케지스탄", "게아 쿨 순간이동진", true,
     0.600, 0.820, 0.150, 22},
    {"kehjistan-coast", "케지스탄 · 해안 보르낙 순환로", "케지스탄", "강철늑대단 야영지 순간이동진",
     true, 0.665, 0.855, 0.150, 24},
    {"dry-steppes-north", "메마른 평원 · 북부 보르낙 순환로", "메마른 평원",
     "운명의 은신처 순간이동진", true, 0.790, 0.210, 0.150, 20},
    {"dry-steppes-fields-of-hatred", "메마른 평원 · 증오의 전장 보르낙 순환로", "메마른 평원",
     "알주다 순간이동진", true, 0.835, 0.245, 0.145, 23},
    {"kehjistan-fields-of-hatred", "케지스탄 · 증오의 전장 보르낙 순환로", "케지스탄",
     "덴샤르 순간이동진", true, 0.430, 0.660, 0.145, 23},
}};

constexpr std::array<SharedPair, 2> kSharedPairs{{{12, 13}, {14, 15}}};

}  // namespace

// The span points into static storage, so it stays valid for the whole run and callers may keep it
// or the views inside it.
std::span<const RouteInfo> route_table() { return kRoutes; }

// Its indices count from 0 and must stay below the size of route_table().
std::span<const SharedPair> shared_route_pairs() { return kSharedPairs; }

}  // namespace zn::assetgen
