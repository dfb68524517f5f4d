#include "plan/converters.h"

#include <gtest/gtest.h>

#include <random>

namespace kalvo::plan {
namespace {

TEST(Converters, ABandFoldsToItsEndsWithTheZoneEdgesItHolds)
{
    struct Case {
        double a, b, fs, low, high;
    };
    for (const Case& c : {Case{750, 850, 3000, 750, 850}, Case{2250, 2550, 3000, 450, 750},
                          Case{3750, 4250, 3000, 750, 1250}, Case{2900, 3100, 3000, 0, 100},
                          Case{1400, 1550, 3000, 1400, 1500}, Case{100, 3100, 3000, 0, 1500}}) {
        const auto f = foldBand(c.a, c.b, c.fs);
        ASSERT_TRUE(f) << c.a;
        EXPECT_EQ(std::pair(f->low, f->high), std::pair(c.low, c.high)) << c.a << ".." << c.b;
    }
    EXPECT_FALSE(foldBand(10, 5, 3000));
    EXPECT_FALSE(foldBand(10, 20, 0));
}

// fs 3000, input 750..850: HD3 folds to 450..750, touching the band at 750 (input 750 alone); HD5 folds to
// 750..1250 and lands on the band for inputs 750..770.
TEST(Converters, AnAdcsHarmonicsFoldOntoTheWantedBandWhereWorkedByHand)
{
    AdcRequest q;
    q.a = 750;
    q.b = 850;
    q.fs = 3000;
    q.harmonics = 5;
    q.levels.dbc = {70, 65, 80, 75};
    const auto plan = planAdc(q);
    ASSERT_TRUE(plan) << plan.error().text;
    const HarmonicFold& hd3 = (*plan)->folds[1];
    EXPECT_EQ(std::pair(hd3.folded.low, hd3.folded.high), std::pair(450.0, 750.0));
    EXPECT_EQ(std::pair(*hd3.finMin, *hd3.finMax), std::pair(750.0, 750.0));
    EXPECT_EQ(hd3.level.suppression, 65);
    const HarmonicFold& hd5 = (*plan)->folds[3];
    EXPECT_EQ(std::pair(hd5.folded.low, hd5.folded.high), std::pair(750.0, 1250.0));
    EXPECT_EQ(std::pair(*hd5.finMin, *hd5.finMax), std::pair(750.0, 770.0));
    const HarmonicFold& hd2 = (*plan)->folds[0];
    EXPECT_FALSE(hd2.finMin); // 1500..1700 folds to 1300..1500
    EXPECT_FALSE(planAdc({750, 850, 3000, 10, {}}));
}

TEST(Converters, ADacsFirstImageIsWeakerByItsHold)
{
    const auto images = dacImages(50.1, 122.88, 2, Hold::Nrz);
    ASSERT_TRUE(images) << images.error().text;
    EXPECT_DOUBLE_EQ(images->front().f, 122.88 - 50.1);
    EXPECT_NEAR(images->front().db, 3.243, 5e-3);
    EXPECT_GT((*images)[1].db, images->front().db); // the upper image, further out on the sinc
    EXPECT_LT(dacImages(50.1, 122.88, 1, Hold::Rz)->front().db, images->front().db); // a shorter pulse
    EXPECT_FALSE(dacImages(70, 122.88, 1, Hold::Nrz));                               // above fs/2
}

// Every piece of a sample-rate map has, at its middle, the margin the folds themselves give: the wanted
// band straddling a zone edge is 0, a harmonic whose fold meets the wanted fold is its level.
TEST(Converters, SampleRateMapsAgreeWithTheFoldsThemselves)
{
    std::mt19937 random(32);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 30; ++trial) {
        SampleRateRequest q;
        q.a = 100 + 900 * unit(random);
        q.b = q.a + 5 + 60 * unit(random);
        q.fsMin = 2.2 * q.b * (0.3 + unit(random));
        q.fsMax = q.fsMin * (1.2 + unit(random));
        q.guard = 2 * unit(random);
        q.harmonics = 5;
        q.levels.dbc = {60 + 20 * unit(random), 60 + 20 * unit(random), std::nullopt, 70 + 20 * unit(random)};
        q.floor = 90;
        const auto map = sampleRateMap(q);
        ASSERT_TRUE(map) << map.error().text;
        EXPECT_EQ(map->front().from, q.fsMin);
        EXPECT_EQ(map->back().to, q.fsMax);
        for (const MapPiece& p : *map) {
            if (p.from == p.to)
                continue;
            const double fs = p.from + (p.to - p.from) / 2;
            double margin = q.floor;
            const double edge = std::ceil(2 * (q.a - q.guard) / fs);
            if (edge * fs / 2 <= q.b + q.guard)
                margin = 0;
            const Folded wanted = *foldBand(q.a, q.b, fs);
            for (int k = 2; k <= 5; ++k) {
                const ProductLevel level = q.levels.levelOf(k);
                const Folded hd = *foldBand(k * q.a, k * q.b, fs);
                if (hd.low <= wanted.high && wanted.low <= hd.high)
                    margin = std::min(margin, level.kind == LevelKind::Known ? level.suppression : 0.0);
            }
            EXPECT_NEAR(p.margin, margin, 1e-9) << "trial " << trial << " fs " << fs << " " << limiterText(p);
        }
    }
}

TEST(Converters, ASampleRateMapRefusesWhatCannotBeMapped)
{
    SampleRateRequest q;
    q.a = 100;
    q.b = 110;
    q.fsMin = 300;
    q.fsMax = 200;
    EXPECT_FALSE(sampleRateMap(q));
    q.fsMin = 1e-6;
    q.fsMax = 1;
    const auto many = sampleRateMap(q);
    ASSERT_FALSE(many);
    EXPECT_NE(many.error().text.find("aliases"), std::string::npos);
}

} // namespace
} // namespace kalvo::plan
