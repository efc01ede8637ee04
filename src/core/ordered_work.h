// Work on a few threads whose results are used one by one, in order, on the calling thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The threads worth giving to work beside the calling thread: at most `most`, at least one.
inline std::size_t WorkerThreads(std::size_t most) {
    const std::size_t hardware = std::thread::hardware_concurrency();
    return std::max<std::size_t>(1, std::min(most, hardware));
}

// Calls make(item) for every item that next() gives (a std::optional: nothing once there are no more) on
// `workers` threads, and use(item, result) on the calling thread in the order next() gave them, so what
// `use` does (writing, printing) happens as if done in one loop. Items are taken one by one as workers
// are free, so a list too long to hold (read from a file as it goes) costs the memory of a window of
// items: at most `window` results wait to be used. next() is called by one thread at a time; what it or
// make(item) throws is thrown here when that item's turn comes, after the results before it were used;
// what either throws stops the work, and the threads are joined before it leaves. One worker runs
// everything on the calling thread. `make` must be safe to call on several threads at once.
template <class Next, class Make, class Use>
void UseInOrderFrom(Next&& next, std::size_t workers, std::size_t window, Make&& make, Use&& use) {
    using Item = typename std::invoke_result_t<Next&>::value_type;
    using Result = std::invoke_result_t<Make&, const Item&>;
    if (workers <= 1) {
        while (std::optional<Item> item = next()) {
            Result result = make(std::as_const(*item));
            use(std::move(*item), std::move(result));
        }
        return;
    }
    window = std::max(window, workers);
    struct Slot {
        std::optional<Item> Taken;
        std::optional<Result> Value;
        std::exception_ptr Error;
        bool Ready = false;
    };
    std::vector<Slot> slots(window);  // item i waits in slots[i % window]
    std::mutex guard;
    std::condition_variable made;   // a result is ready, or the items ended (the calling thread waits)
    std::condition_variable taken;  // a result was used, or the work stops (the workers wait)
    std::size_t claimed = 0;        // the items taken from next() so far
    std::size_t used = 0;           // the items used so far
    bool ended = false;             // next() gave nothing, or threw
    bool stop = false;

    const auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            Slot done;
            {
                std::unique_lock<std::mutex> lock(guard);
                // Item i may start only once its slot has been emptied: i < used + window.
                taken.wait(lock, [&] { return stop || ended || claimed < used + window; });
                if (stop || ended) return;
                i = claimed;
                try {
                    done.Taken = next();
                } catch (...) {
                    done.Error = std::current_exception();
                }
                if (!done.Taken) {
                    ended = true;
                    if (!done.Error) {
                        made.notify_one();
                        taken.notify_all();
                        return;
                    }
                }
                ++claimed;
            }
            if (!done.Error) {
                try {
                    done.Value.emplace(make(std::as_const(*done.Taken)));
                } catch (...) {
                    done.Error = std::current_exception();
                }
            }
            done.Ready = true;
            {
                const std::lock_guard<std::mutex> lock(guard);
                slots[i % window] = std::move(done);
            }
            made.notify_one();
        }
    };

    std::vector<std::thread> threads;
    // Stops and joins the workers however this function is left.
    struct Joiner {
        std::vector<std::thread>& Threads;
        std::mutex& Guard;
        std::condition_variable& Taken;
        bool& Stop;
        ~Joiner() {
            {
                const std::lock_guard<std::mutex> lock(Guard);
                Stop = true;
            }
            Taken.notify_all();
            for (std::thread& t : Threads) t.join();
        }
    } joiner{threads, guard, taken, stop};
    threads.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) threads.emplace_back(work);

    for (std::size_t i = 0;; ++i) {
        Slot slot;
        {
            std::unique_lock<std::mutex> lock(guard);
            Slot& waiting = slots[i % window];
            made.wait(lock, [&] { return waiting.Ready || (ended && i >= claimed); });
            if (!waiting.Ready) return;  // every item was used
            slot = std::move(waiting);
            waiting = Slot{};
            ++used;
        }
        taken.notify_one();
        if (slot.Error) std::rethrow_exception(slot.Error);
        use(std::move(*slot.Taken), std::move(*slot.Value));
    }
}
