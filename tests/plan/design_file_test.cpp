/*
 * Checks the design file from end to end: its text form, the requests made from its parts, the
 * report and the recovery copy. One design that fills every part is written, parsed and compared,
 * and its parts are turned into planner requests whose answers must match those of requests filled
 * in by hand. Other tests feed in text or file names that must be refused, and check that the
 * message names the place in the design. Tests that need real files make a folder under the test
 * temp directory and remove it at the end, and the folder passed with a design decides where its
 * relative names are looked up.
 */
#include "plan/design_edit.h"
#include "plan/design_file.h"
#include "plan/design_plan.h"
#include "plan/design_report.h"
#include "plan/plan_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kalvo::plan {
namespace {

// A design with every part, its values awkward to write: 17 digits, an unknown cell, a file beside it.
DesignDocument everyPart()
{
    DesignDocument d;
    d.unit = Unit::MHz;
    // 1200.0000000000002 is the next double above 1200, so a writer that drops the 17th digit
    // reads back a different number. The harmonic limits differ, 9 and 7, so a single order could
    // not stand for both.
    d.mixer = MixerPart{1000.1, 1100, 1200.0000000000002, 9, 7, false, 90, 110};
    LevelTable table;
    // The NaN marks an unknown cell. NaN is not equal to itself as a double, so the comparisons of
    // whole designs below hold only if the table's equality treats two unknown cells as equal.
    table.rows = {{99, 26, 35}, {24, 0, 35}, {73, std::numeric_limits<double>::quiet_NaN(), 74}};
    table.pinRef = -10;
    d.levels = LevelsPart{table, false, 0.5, 60, false};
    d.filters =
        FiltersPart{"bandpass:butterworth:order=3:f1=1050:f2=1250", "bandpass:ideal:f1=95:f2=105:floor=60"};
    d.responses = ResponsesPart{-110, 1, 3000, ""};
    d.tuning = TuningPart{88, 108, 10.7, 0.2, 0.1, Side::High, 5, 5, "tracking:4"};
    d.ifSearch =
        IfSearchPart{{{88, 108, 0.2, Side::High, ""}, {174, 240, 1.5, Side::Low, ""}}, 10, 300, 5, 60, true};
    // 36.989700043360187 dBm is 5 W, that is 10·log10(5) + 30, and it too needs all its digits to
    // survive the text form.
    d.emissions = EmissionsPart{28,
                                29.7,
                                45,
                                Side::High,
                                5,
                                5,
                                36.989700043360187,
                                "lowpass:chebyshev:order=5:fc=32:ripple=0.5",
                                "",
                                "43+10log(P)",
                                std::nullopt,
                                "",
                                0.1,
                                0.01};
    d.search = SearchPart{SearchPart::Varies::ChainLo, 2900, 3200, 0.005, std::nullopt};
    PlanDocument chain;
    chain.unit = Unit::MHz;
    chain.inMin = 2000;
    chain.inMax = 2050;
    PlanStage stage;
    stage.lo = 1800;
    stage.levels = table;
    chain.stages = {stage};
    d.chain = chain;
    return d;
}

TEST(DesignFile, EveryPartReadsBackEqualAndWritesTheSameText)
{
    const DesignDocument d = everyPart();
    const std::string text = writeDesign(d);
    const auto back = parseDesign(text);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, d);
    // Equal designs could still be written in different ways. Writing the parsed design again
    // shows that the text is stable, so saving an unchanged file does not alter it.
    EXPECT_EQ(writeDesign(*back), text);
    // Each part on its own is a design too.
    DesignDocument one;
    one.tuning = d.tuning;
    // A design with the tuning part alone must read back equal, so the parts left out have to stay
    // absent and not come back filled with defaults.
    EXPECT_EQ(parseDesign(writeDesign(one)).value(), one);
    EXPECT_EQ(answerableParts(one), std::vector<DesignPart>{DesignPart::Tuning});
    // The mixer, levels, filters and search parts are present too but are not listed: they are not
    // questions that can be answered on their own.
    EXPECT_EQ(answerableParts(d),
              (std::vector<DesignPart>{DesignPart::Chain, DesignPart::Responses, DesignPart::Tuning,
                                       DesignPart::IfSearch, DesignPart::Emissions}));
    // A limit is written as the kind it is.
    DesignDocument inDbm;
    inDbm.emissions = d.emissions;
    // The limit is held in separate fields for its kinds, so the dBc text is cleared before the
    // dBm value is set. With both filled the design would carry two limits, and a file may give
    // one.
    inDbm.emissions->limitDbc.clear();
    inDbm.emissions->limitDbm = -13;
    EXPECT_EQ(parseDesign(writeDesign(inDbm)).value(), inDbm);
    // A search of the chain's ADC's sample rate, beside an ADC stage.
    DesignDocument sampled = d;
    sampled.search->varies = SearchPart::Varies::ChainFs;
    PlanStage adc;
    adc.kind = StageKind::Adc;
    adc.lo = 400;
    // The second harmonic has no value. It must come back as an empty entry in the same place, or
    // the harmonics after it would shift.
    adc.sampling.harmonics = {70, std::nullopt};
    sampled.chain->stages.push_back(adc);
    EXPECT_EQ(parseDesign(writeDesign(sampled)).value(), sampled);
}

TEST(DesignFile, AChainFileOfVersionOneIsADesignWithItsChainAlone)
{
    // The chain is copied out while the temporary design is still alive, since the optional it
    // sits in dies at the end of this statement.
    PlanDocument chain = *everyPart().chain;
    // The unit is changed from the MHz of everyPart, so the check below shows that the design
    // takes its unit from the chain's file.
    chain.unit = Unit::GHz;
    const auto design = parseDesign(writePlan(chain));
    ASSERT_TRUE(design) << design.error().text;
    EXPECT_EQ(design->unit, Unit::GHz);
    EXPECT_EQ(design->chain, chain);
    EXPECT_FALSE(design->mixer || design->levels || design->tuning || design->ifSearch);
    // And the chain reader takes a design's chain.
    EXPECT_EQ(parsePlan(writeDesign(everyPart())).value(), *everyPart().chain);
}

TEST(DesignFile, EveryRefusalNamesItsPath)
{
    // Each text carries one fault and is paired with the full message expected for it. The
    // messages are compared whole, so a change of wording in the parser has to be made here as
    // well. Array items are named by index, as in if_search.bands[0].side. The side "sum" is
    // offered for a search band but refused for emissions, which is why the two messages list
    // different choices.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"kalvo_plan": 2, "tuning": {"band": [88, 108], "if": "10.7", "bandwidth": 0.2, "side": "high",
             "order": 5}})",
         "tuning.if: expected a number, found a string"},
        {R"({"kalvo_plan": 2, "filters": {"preselecter": "x"}})", "filters.preselecter: unknown key"},
        {R"({"kalvo_plan": 2, "mixer": {"lo": 1, "in_min": 1, "in_max": 2, "order": 3, "mx": 3}})",
         "mixer.order: give the order or mx and nx, not both"},
        {R"({"kalvo_plan": 2, "if_search": {"bands": [{"min": 1, "max": 2, "bandwidth": 0.1, "side": "up"}],
             "if_range": [1, 2]}})",
         "if_search.bands[0].side: expected \"low\", \"high\" or \"sum\""},
        {R"({"kalvo_plan": 2, "responses": {"span": [1]}})",
         "responses.span: expected [low, high], two numbers"},
        {R"({"kalvo_plan": 2, "chain": {"input": {"min": 1, "max": 2}, "stages": [{"lo": "x"}]}})",
         "chain.stages[0].lo: expected a number, found a string"},
        {R"({"kalvo_plan": 3})", "kalvo_plan: version 3 is newer than this program reads (2)"},
        {R"({"kalvo_plan": 2, "search": {"varies": "if", "range": [1, 2]}})",
         "search.varies: expected \"tuning-if\", \"chain-lo\", \"chain-fs\" or \"chain-clock\""},
        {R"({"kalvo_plan": 2, "emissions": {"band": [28, 29.7], "if": 45, "side": "high", "order": 5,
             "power_dbm": 37, "limit": {"dbc": 43, "dbm": -13}}})",
         "emissions.limit: give one of dbc, dbm or mask"},
        {R"({"kalvo_plan": 2, "emissions": {"band": [28, 29.7], "if": 45, "side": "high", "order": 5,
             "power_dbm": 37, "limit": {"dbc": "43 dB"}}})",
         "emissions.limit.dbc: expected dB below the carrier, a number or \"N+10log(P)\""},
        {R"({"kalvo_plan": 2, "emissions": {"band": [28, 29.7], "if": 45, "side": "sum", "order": 5,
             "power_dbm": 37, "limit": {"dbm": -13}}})",
         "emissions.side: expected \"low\" or \"high\""},
    };
    for (const auto& [text, problem] : cases) {
        const auto design = parseDesign(text);
        ASSERT_FALSE(design) << text;
        EXPECT_EQ(design.error().text, problem);
    }
}

// 16 MB of '[' once took 2.8 GB and 37 s before it was refused; now it stops at the first level too deep.
TEST(DesignFile, NestingPastAnyPlanIsRefusedBeforeItIsBuilt)
{
    // 16,777,216 opening brackets and not one closing. The expected message is about depth, so the
    // parser has to stop at its limit of 64 and not read on to find the text unfinished.
    const std::string deep(16 * 1024 * 1024, '[');
    const auto design = parseDesign(deep);
    ASSERT_FALSE(design);
    EXPECT_NE(design.error().text.find("nested deeper than 64 levels"), std::string::npos)
        << design.error().text;
    // An edit's value is bounded alike, and a key that is not UTF-8 is refused as a key, not thrown.
    const auto base = parseDesign(R"({"kalvo_plan": 2})");
    ASSERT_TRUE(base);
    // The value of an edit is parsed apart from the file, so it needs the same depth limit of its
    // own.
    const auto deepValue = editDesign({*base, "", "tuning", std::string(100000, '[')});
    ASSERT_FALSE(deepValue);
    EXPECT_NE(deepValue.error().text.find("nested deeper"), std::string::npos) << deepValue.error().text;
    // The bytes FF and FE cannot occur in UTF-8. The key has to be turned away as an ordinary
    // refusal, because an exception thrown while building a message around it would end the test
    // here.
    const auto bytes = editDesign({*base, "", "tuning.\xff\xfe", "1"});
    EXPECT_FALSE(bytes);
}

TEST(DesignFile, EachPartAsksItsQuestionAsTheHandMadeRequestDoes)
{
    const DesignDocument d = everyPart();
    auto responses = responseRequestOf(d, "");
    ASSERT_TRUE(responses) << responses.error().text;
    ResponseRequest byHand;
    // The request is filled in from the same numbers that everyPart uses, without going through
    // responseRequestOf. A field that function drops or swaps then shows up as a difference in the
    // answers.
    byHand.inputs = {1000.1, 1100, 1200.0000000000002, 9, 7, ConversionMode::Down};
    byHand.outMin = 90;
    byHand.outMax = 110;
    byHand.levels = {std::make_shared<const LevelTable>(std::get<LevelTable>(d.levels->table)), 0.5, 60,
                     false};
    // The filters are described in text, so loadFilter needs the unit to know what f1=1050 means.
    // It must be the design's own MHz.
    byHand.preFilter = loadFilter(d.filters->preselector, Unit::MHz).value();
    byHand.outFilter = loadFilter(d.filters->ifFilter, Unit::MHz).value();
    byHand.sensitivity = -110;
    byHand.spanMin = 1;
    byHand.spanMax = 3000;
    // The planned answers are compared as CSV text, which covers the values a user would see
    // without needing equality on the requests. Calling value() on a refusal throws, so a failed
    // plan cannot pass as a match.
    EXPECT_EQ(responsesCsv(*planResponses(*responses).value()), responsesCsv(*planResponses(byHand).value()));

    auto tuned = tuneRequestOf(d, "");
    ASSERT_TRUE(tuned) << tuned.error().text;
    EXPECT_EQ(tuned->preselector.kind, Preselector::Kind::Tracking);
    EXPECT_EQ(tunedResponsesCsv(*planTune(*tuned).value()).empty(), false);

    auto search = ifSearchRequestOf(d, "");
    ASSERT_TRUE(search) << search.error().text;
    EXPECT_EQ(search->bands.size(), 2u);
    // The drive comes from the levels part and not from the search part, so the search must pick
    // it up from there.
    EXPECT_EQ(search->drive, std::optional<double>(0.5));

    auto transmitter = emissionRequestOf(d, "");
    ASSERT_TRUE(transmitter) << transmitter.error().text;
    EmissionRequest tx;
    tx.t0 = 28;
    tx.t1 = 29.7;
    tx.ifCentre = 45;
    tx.side = Side::High;
    tx.mx = tx.nx = 5;
    tx.levels = byHand.levels;
    tx.powerDbm = d.emissions->powerDbm;
    tx.outFilter = loadFilter(d.emissions->outFilter, Unit::MHz).value();
    // With 5 W this limit works out at 43 + 10·log10(5), about 49.99 dB below the carrier.
    tx.limit = *parseRelativeLimit("43+10log(P)");
    // The signal bandwidth of 0.01 is narrower than the reference bandwidth of 0.1, so no
    // spreading correction enters this comparison.
    tx.rbw = 0.1;
    tx.bandwidth = 0.01;
    EXPECT_EQ(emissionsCsv(*planEmissions(*transmitter).value()), emissionsCsv(*planEmissions(tx).value()));

    DesignDocument none;
    // A missing part has a refusal kind of its own, so a caller can tell a question the design
    // does not ask from one it asks badly.
    EXPECT_EQ(tuneRequestOf(none, "").error().kind, Refusal::Kind::MissingPart);
    EXPECT_EQ(responseRequestOf(none, "").error().text,
              "the design has no \"mixer\" part, which the responses needs");
}

TEST(DesignFile, SavedElsewhereItsRelativeFilesNameTheSameFiles)
{
    DesignDocument d;
    d.levels = LevelsPart{std::string("tables/mixer.txt")};
    d.filters = FiltersPart{"bandpass:ideal:f1=1:f2=2:floor=60", "file:rf.s2p"};
    d.tuning = TuningPart{88, 108, 10.7, 0.2, 0, Side::High, 5, 5, "tracking:4"};
    PlanDocument chain;
    PlanStage stage;
    stage.levels = std::string("/abs/mixer.txt");
    stage.filter = "if.s2p";
    chain.stages = {stage};
    d.chain = chain;
    // The design moves from folder b to its sibling c, so a relative name gains "../b/" and still
    // reaches the same file. The absolute name and the filter descriptions must stay exactly as
    // they were.
    const DesignDocument moved = movedDesign(d, "/work/a/b", "/work/a/c");
    EXPECT_EQ(std::get<std::string>(moved.levels->table), "../b/tables/mixer.txt");
    EXPECT_EQ(moved.filters->preselector, d.filters->preselector); // a description, no file
    // The "file:" prefix is kept and the path after it is rewritten. The stage filter below has no
    // prefix and gains none.
    EXPECT_EQ(moved.filters->ifFilter, "file:../b/rf.s2p");
    EXPECT_EQ(moved.tuning->preselector, "tracking:4");
    EXPECT_EQ(std::get<std::string>(moved.chain->stages[0].levels), "/abs/mixer.txt");
    EXPECT_EQ(moved.chain->stages[0].filter, "../b/if.s2p");
    // A trailing slash does not make it another folder. Without that rule, saving in place would
    // rewrite each relative name.
    EXPECT_EQ(movedDesign(d, "/work/a/b", "/work/a/b/"), d);
}

// A chain without tables once headed its report "No counted spur in any part" while every path of it
// counted at unknown level; and a margin above a sensitivity was weighed against a suppression.
TEST(DesignReport, TheHeadlineCountsUnknownLevelsAndComparesLikeWithLike)
{
    // The stage has no level table, so the levels of its products are unknown, and "unknown":
    // "count" makes them count against the plan.
    const auto chain = parseDesign(R"({"kalvo_plan": 2,
        "chain": {"input": {"min": 2000, "max": 2050}, "output": {"min": 1, "max": 5000}, "unknown": "count",
                  "stages": [{"lo": 1800, "wanted": [1, -1], "mx": 2, "nx": 2}]}})");
    ASSERT_TRUE(chain) << chain.error().text;
    const auto page = designReport({DesignRequest{*chain, ""}, "chain", "today"});
    ASSERT_TRUE(page) << page.error().text;
    EXPECT_EQ(page->find("No counted spur"), std::string::npos);
    EXPECT_NE(page->find("paths of unknown level count"), std::string::npos) << *page;

    // Both parts have results to rank, but in different quantities: a margin above the sensitivity
    // for the responses and a suppression below the wanted signal for the chain.
    const auto both = parseDesign(R"({"kalvo_plan": 2,
        "mixer": {"lo": 1000, "in_min": 1100, "in_max": 1200, "mx": 3, "nx": 3},
        "levels": {"table": {"rows": [[99, 26, 35, 39], [24, 0, 35, 15], [73, 40, 74, 70], [67, 64, 69, 50]]}},
        "responses": {"sensitivity_dbm": -110},
        "chain": {"input": {"min": 1100, "max": 1200},
                  "stages": [{"lo": 1000, "wanted": [1, -1], "mx": 1, "nx": 1,
                              "levels": {"rows": [[99, 20], [20, 0]]}}]}})");
    ASSERT_TRUE(both) << both.error().text;
    const auto two = designReport({DesignRequest{*both, ""}, "two", "today"});
    ASSERT_TRUE(two) << two.error().text;
    EXPECT_NE(two->find("Worst of responses (margin above the sensitivity)"), std::string::npos) << *two;
    EXPECT_NE(two->find("Worst of chain (suppression below the wanted)"), std::string::npos) << *two;
    // A single "Least" line would have to choose between the two quantities, so it must be absent
    // when both are present.
    EXPECT_EQ(two->find("Least "), std::string::npos) << "two quantities weighed as one";
}

TEST(DesignFile, ARecoveryCopyNamesItsDocumentAndAnOlderCopyStillReads)
{
    const RecoveryCopy copy{everyPart(), "/home/me/b.json"};
    const auto read = parseRecoveryCopy(writeRecoveryCopy(copy));
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, copy);
    // A plain design text stands for the older copy. It carries no document name, so the name
    // comes back empty while the design is complete.
    const auto older = parseRecoveryCopy(writeDesign(copy.design));
    ASSERT_TRUE(older) << older.error().text;
    EXPECT_EQ(*older, (RecoveryCopy{copy.design, ""}));
    // The design inside is well formed, so the refusal is due to the recovery version of 2, which
    // is checked separately from the plan version.
    EXPECT_FALSE(parseRecoveryCopy(R"({"kalvo_recovery": 2, "document": "", "design": {"kalvo_plan": 2}})"));
}

TEST(DesignReport, Sha256IsTheStandardDigest)
{
    // The digests are the published test values for these messages. They are compared as
    // lower-case hex, so capitals would fail even with the right digest.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DesignFile, FilesItNamesAreReadFromItsFolderAndRefusedByTheirPlaceInIt)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) / "design_files";
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of this statement, so the table is fully
    // written before the design is asked to read it.
    std::ofstream(dir / "mixer.txt") << "Pin_ref = -10\n99 26\n24 0\n";
    DesignDocument d;
    d.mixer = MixerPart{1000, 1100, 1200, 3, 3};
    d.levels = LevelsPart{std::string("mixer.txt")};
    auto found = responseRequestOf(d, dir.string());
    ASSERT_TRUE(found) << found.error().text;
    // The value 0 in the second row, second column shows that the Pin_ref line was taken as a
    // setting and not counted as a row.
    EXPECT_EQ(found->levels.table->at(1, 1), 0.0);
    d.levels = LevelsPart{std::string("none.txt")};
    const auto missing = responseRequestOf(d, dir.string());
    ASSERT_FALSE(missing);
    // The first 14 characters are "levels.table: ", so the message opens with the place in the
    // design that named the file. The rest depends on the reader and is left open.
    EXPECT_EQ(missing.error().text.substr(0, 14), "levels.table: ");
    std::filesystem::remove_all(dir);
}

// A received design must not be able to read out a file beside it on the machine: every reader that names
// a file outside the design's folder refuses it by line and reason alone.
TEST(DesignFile, NoReaderQuotesAFileOutsideTheDesignsFolder)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) / "design_outside";
    std::filesystem::create_directories(dir / "plan");
    // The file lies one level above the design's folder, and its first line is a word that none of
    // the readers can parse. Each must fail on it, and the word is easy to look for in the
    // message.
    std::ofstream(dir / "secret.txt") << "password\n";
    // The Touchstone file covers 80 to 120 MHz, wide enough for the tuning band of 88 to 108, with
    // S21 at -1 dB throughout.
    std::ofstream(dir / "plan" / "rf.s2p") << "# MHz S DB R 50\n80 0 0 -1 0 0 0 0 0\n120 0 0 -1 0 0 0 0 0\n";
    // The text is left open after "preselector", so each case can add its own file name and the
    // two closing braces.
    const std::string tuning = R"("tuning": {"band": [88, 108], "if": 10.7, "bandwidth": 0.2, "side": "high",
                                   "order": 3, "preselector": )";
    const std::pair<std::string, DesignPart> cases[] = {
        {R"({"kalvo_plan": 2, "mixer": {"lo": 1000, "in_min": 1100, "in_max": 1200, "mx": 3, "nx": 3},
             "responses": {"sensitivity_dbm": -110, "span": [1, 5000], "mask": "../secret.txt"}})",
         DesignPart::Responses},
        {R"({"kalvo_plan": 2, "emissions": {"band": [28, 29.7], "if": 45, "side": "high", "order": 5,
             "power_dbm": 37, "limit": {"mask": "../secret.txt"}}})",
         DesignPart::Emissions},
        {R"({"kalvo_plan": 2, )" + tuning + R"("../secret.txt"}})", DesignPart::Tuning},
    };
    for (const auto& [text, part] : cases) {
        auto design = parseDesign(text);
        ASSERT_TRUE(design) << design.error().text;
        const auto answer = planDesign({*design, (dir / "plan").string(), part});
        ASSERT_FALSE(answer) << text;
        // The two checks belong together: the message must not repeat what the file holds, yet it
        // must still say which line was at fault.
        EXPECT_EQ(answer.error().text.find("password"), std::string::npos) << answer.error().text;
        EXPECT_NE(answer.error().text.find("line 1"), std::string::npos) << answer.error().text;
    }
    // A Touchstone preselector named with its prefix is read from the folder as one named without.
    for (const char* name : {"\"file:rf.s2p\"", "\"rf.s2p\""}) {
        auto design = parseDesign(R"({"kalvo_plan": 2, )" + tuning + name + "}}");
        ASSERT_TRUE(design) << design.error().text;
        const auto answer = planDesign({*design, (dir / "plan").string(), DesignPart::Tuning});
        EXPECT_TRUE(answer) << name << ": " << answer.error().text;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kalvo::plan
