/*
 * Feeds timed samples to SustainedPresentation and checks which value it shows after each update.
 * A table of cases runs each list of samples through one presentation, since an answer depends on
 * the samples before it. Two further tests repeat or reorder timestamps and check the state left
 * behind. Times are offsets in seconds from one base, and small helpers build the longer sample
 * lists.
 */
#include "core/flame/FlameTiming.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

constexpr double base = 800'000'000; // seconds since 2001

Date sampledAt(double seconds) {
    return Date{base + seconds};
}

struct Sample {
    std::string value;
    int severity;
    double seconds;
    std::string shown; // what update returns
};

struct Case {
    const char *name;
    std::vector<Sample> samples;
};

// Every case but the first starts from A shown with severity 1, sampled at -1 s.
std::vector<Sample> fromA(std::vector<Sample> samples) {
    samples.insert(samples.begin(), Sample{"A", 1, -1, "A"});
    return samples;
}

std::vector<Sample> every(const std::string &value, int severity, double from, double to, double step,
                          const std::string &shown) {
    std::vector<Sample> samples;
    // Both ends are included: 0 to 50 in steps of 10 gives six samples. The small margin keeps the
    // last one when repeated addition lands just above the end. The step must be positive or the
    // loop would not end.
    for (double seconds = from; seconds <= to + 1e-9; seconds += step)
        samples.push_back({value, severity, seconds, shown});
    return samples;
}

std::vector<Sample> joined(std::vector<std::vector<Sample>> parts) {
    std::vector<Sample> all;
    for (auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SustainedPresentation, ShowsAValueOnlyAfterItsDwell) {
    // Long waits are filled with samples at most 15 s apart, because a 16 s gap shows the new
    // value at once. The wait runs from the candidate's latest unbroken start: B at 0, C at 10 and
    // B again from 15 shows B at 35, not at 20.
    const Case cases[] = {
        {"the first update shows its value at once", {{"B", 5, 0, "B"}}},
        {"the first update shows a calm value at once too", {{"B", 0, 0, "B"}}},
        {"escalation needs 20 s", fromA({{"B", 2, 0, "A"}, {"B", 2, 10, "A"}, {"B", 2, 19, "A"}, {"B", 2, 20, "B"}})},
        {"urgent escalation needs 5 s", fromA({{"B", 5, 0, "A"}, {"B", 5, 4.9, "A"}, {"B", 5, 5, "B"}})},
        {"recovery needs 60 s", joined({{{"A", 2, -1, "A"}}, every("C", 0, 0, 50, 10, "A"), {{"C", 0, 60, "C"}}})},
        {"an equally severe value needs 30 s",
         joined({{{"A", 2, -1, "A"}}, every("D", 2, 0, 20, 10, "A"), {{"D", 2, 30, "D"}}})},
        {"a change of candidate restarts the wait",
         fromA(joined({{{"B", 2, 0, "A"}, {"C", 2, 10, "A"}, {"B", 2, 15, "A"}},
                       every("B", 2, 20, 30, 5, "A"),
                       {{"B", 2, 34.9, "A"}, {"B", 2, 35, "B"}}}))},
        {"a sample of the shown value cancels a pending change",
         fromA(joined({{{"B", 2, 0, "A"}, {"A", 1, 12, "A"}}, every("B", 2, 13, 28, 5, "A"), {{"B", 2, 33, "B"}}}))},
        {"samples 16 s apart show their own values", fromA({{"B", 2, 15, "B"}, {"C", 0, 31, "C"}})},
        {"15 s is no gap", fromA({{"B", 2, 14, "A"}})},
        {"an unknown value replaces any at once, and is replaced at once",
         fromA({{"U", -1, 0, "U"}, {"B", 0, 1, "B"}})},
        {"a clock set back an hour is a gap", fromA({{"B", 2, 0, "A"}, {"C", 2, -3600, "C"}, {"D", 2, -3599, "C"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SustainedPresentation<std::string> presentation;
        for (const Sample &sample : c.samples)
            EXPECT_EQ(presentation.update(sample.value, sample.severity, sampledAt(sample.seconds)), sample.shown)
                << sample.value << " at " << sample.seconds;
    }
}

// All five fields, to tell an update that changed nothing.
struct Fields {
    std::optional<std::string> value;
    int severity;
    std::optional<std::string> candidate;
    std::optional<Date> since;
    std::optional<Date> last;
    friend bool operator==(const Fields &, const Fields &) = default;
};

Fields fieldsOf(const SustainedPresentation<std::string> &presentation) {
    return {presentation.value(), presentation.severity(), presentation.candidate(), presentation.since(),
            presentation.last()};
}

TEST(SustainedPresentation, ARepeatedOrSlightlyOlderSampleChangesNothing) {
    // The last sample is at 0, so these offsets repeat it or step back by up to 15 s, which is
    // still no gap. Unlike an hour's step back, they are ignored.
    for (double seconds : {0.0, -10.0, -15.0}) {
        SCOPED_TRACE(seconds);
        SustainedPresentation<std::string> presentation;
        presentation.update("A", 1, sampledAt(-5));
        presentation.update("B", 2, sampledAt(0)); // pending
        Fields before = fieldsOf(presentation);
        // A is shown either way. The pending B and its start are what C could disturb, so the
        // fields are compared too.
        EXPECT_EQ(presentation.update("C", 2, sampledAt(seconds)), "A");
        EXPECT_EQ(fieldsOf(presentation), before);
    }
}

TEST(SustainedPresentation, ARepeatedSampleWhileUnknownIsShownAtOnce) {
    SustainedPresentation<std::string> presentation;
    presentation.update("U", -1, sampledAt(0));
    // The timestamp equals the last one, yet B is taken, because an unknown value gives way at
    // once.
    EXPECT_EQ(presentation.update("B", 2, sampledAt(0)), "B");
    EXPECT_EQ(presentation.severity(), 2);
}

} // namespace
} // namespace caldrix
