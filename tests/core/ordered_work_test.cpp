// UseInOrderFrom: results used in order on the calling thread, a bounded number ahead, errors in their
// turn.
#include "core/ordered_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The items 0 .. count - 1 as a source, so that the order, the window and the errors are checked
// against an item's number.
template <class Make, class Use>
void UseInOrder(std::size_t count, std::size_t workers, std::size_t window, Make&& make, Use&& use) {
    std::size_t next = 0;
    UseInOrderFrom(
        [&]() -> std::optional<std::size_t> {
            if (next >= count) return std::nullopt;
            return next++;
        },
        std::min(workers, count), window, [&make](std::size_t i) { return make(i); },
        [&use](std::size_t i, auto result) { use(i, std::move(result)); });
}

// Items whose work takes longer finish after later ones, so the order must be restored.
void Dawdle(std::size_t i) {
    if (i % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
}

struct Shape {
    std::size_t Count, Workers, Window;
};

class UseInOrderShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(UseInOrderShapes, UsesEveryResultOnceInOrderOnTheCallingThreadAndFewAhead) {
    const Shape shape = GetParam();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<std::size_t> furthestStarted{0};
    std::atomic<std::size_t> madeOnCaller{0};
    std::vector<std::size_t> used;
    std::size_t aheadTooFar = 0;
    UseInOrder(
        shape.Count, shape.Workers, shape.Window,
        [&](std::size_t i) {
            std::size_t seen = furthestStarted.load();
            while (i > seen && !furthestStarted.compare_exchange_weak(seen, i)) {
            }
            if (std::this_thread::get_id() == caller) ++madeOnCaller;
            Dawdle(i);
            return std::to_string(i * i);
        },
        [&](std::size_t i, std::string result) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(result, std::to_string(i * i));
            // Item i's slot is free once it is taken: no item beyond i + window can have started.
            if (furthestStarted.load() > i + std::max(shape.Window, shape.Workers)) ++aheadTooFar;
            used.push_back(i);
            if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow writer
        });
    ASSERT_EQ(used.size(), shape.Count);
    for (std::size_t i = 0; i < used.size(); ++i) ASSERT_EQ(used[i], i);
    EXPECT_EQ(aheadTooFar, 0u);
    // Several workers leave the calling thread to use the results; one does all the work itself.
    if (shape.Workers > 1 && shape.Count > 1)
        EXPECT_EQ(madeOnCaller.load(), 0u);
    else
        EXPECT_EQ(madeOnCaller.load(), shape.Count);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UseInOrderShapes,
                         ::testing::Values(Shape{0, 4, 16}, Shape{1, 4, 16}, Shape{5, 1, 4}, Shape{3, 8, 16},
                                           Shape{200, 4, 1}, Shape{500, 4, 16}, Shape{97, 3, 5}));

TEST(UseInOrder, AWorkersErrorComesInItsTurnAfterTheResultsBeforeIt) {
    for (const std::size_t workers : {1u, 4u}) {
        std::vector<std::size_t> used;
        try {
            UseInOrder(
                100, workers, 8,
                [](std::size_t i) {
                    Dawdle(i);
                    if (i == 37) throw std::runtime_error("item 37 failed");
                    return i;
                },
                [&](std::size_t i, std::size_t result) {
                    EXPECT_EQ(result, i);
                    used.push_back(i);
                });
            ADD_FAILURE() << "no error with " << workers << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 37 failed");
        }
        ASSERT_EQ(used.size(), 37u) << workers << " workers";
        for (std::size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i], i);
    }
}

TEST(UseInOrder, AnErrorInUseStopsTheWorkAndLeavesNoThreadBehind) {
    std::atomic<std::size_t> made{0};
    EXPECT_THROW(UseInOrder(
                     10000, 4, 8,
                     [&](std::size_t i) {
                         ++made;
                         return i;
                     },
                     [](std::size_t i, std::size_t) {
                         if (i == 10) throw std::logic_error("cannot write");
                     }),
                 std::logic_error);
    const std::size_t madeWhenLeft = made.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(made.load(), madeWhenLeft);  // the workers were joined before the error left
    EXPECT_LE(madeWhenLeft, 11u + 8u);     // and no more than a window was made past the failing item
}

// Items taken one by one from a source, as a list read from a file is: each used once with its own
// result in the source's order, the source called by one thread at a time and never after it ended,
// and what it throws comes in its turn after the items before it.
TEST(UseInOrderFrom, UsesTheSourcesItemsInItsOrderAndItsErrorInItsTurn) {
    for (const std::size_t workers : {1u, 4u}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) + " workers" + (fails ? ", a failing source" : ""));
            std::size_t given = 0, callsAfterEnd = 0;
            std::atomic<int> inSource{0};
            bool overlapped = false, ended = false;
            std::vector<std::string> used;
            const auto next = [&]() -> std::optional<std::string> {
                if (++inSource > 1) overlapped = true;
                struct Leave {
                    std::atomic<int>& In;
                    ~Leave() { --In; }
                } leave{inSource};
                if (ended) ++callsAfterEnd;
                if (fails && given == 150) throw std::runtime_error("the list cannot be read");
                if (given == 300) {
                    ended = true;
                    return std::nullopt;
                }
                Dawdle(given);
                return "item " + std::to_string(given++);
            };
            try {
                UseInOrderFrom(
                    next, workers, 8,
                    [](const std::string& item) {
                        Dawdle(std::stoul(item.substr(5)));
                        return item + " made";
                    },
                    [&](std::string item, std::string result) {
                        EXPECT_EQ(result, item + " made");
                        used.push_back(std::move(item));
                    });
                EXPECT_FALSE(fails) << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(fails);
                EXPECT_STREQ(e.what(), "the list cannot be read");
            }
            ASSERT_EQ(used.size(), fails ? 150u : 300u);
            for (std::size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i], "item " + std::to_string(i));
            EXPECT_FALSE(overlapped);
            EXPECT_EQ(callsAfterEnd, 0u);
        }
    }
}

TEST(WorkerThreads, IsAtLeastOneAndAtMostAsked) {
    EXPECT_EQ(WorkerThreads(1), 1u);
    EXPECT_GE(WorkerThreads(4), 1u);
    EXPECT_LE(WorkerThreads(4), 4u);
    EXPECT_EQ(WorkerThreads(0), 1u);
}

}  // namespace
