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

// Calls make(i) for every i below count on `workers` threads and use(i, result) on the calling thread
// for i = 0, 1, 2 ... in turn, so what `use` does (writing, printing) happens as if done in one loop.
// At most `window` results wait to be used, so memory stays that of a few whatever the count. What
// make(i) throws is thrown here when i's turn comes, after the results before it were used; what
// either throws stops the work, and the threads are joined before it leaves. One worker (or one item)
// runs everything on the calling thread. `make` must be safe to call on several threads at once.
template <class Make, class Use>
void UseInOrder(std::size_t count, std::size_t workers, std::size_t window, Make&& make, Use&& use) {
    using Result = std::invoke_result_t<Make&, std::size_t>;
    workers = std::min(workers, count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) use(i, make(i));
        return;
    }
    window = std::max(window, workers);
    struct Slot {
        std::optional<Result> Value;
        std::exception_ptr Error;
        bool Ready = false;
    };
    std::vector<Slot> slots(window);  // item i waits in slots[i % window]
    std::mutex guard;
    std::condition_variable made;   // a result is ready (the calling thread waits)
    std::condition_variable taken;  // a result was used, or the work stops (the workers wait)
    std::size_t next = 0;           // the next item to claim
    std::size_t used = 0;           // the items used so far
    bool stop = false;

    const auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(guard);
                // Item i may start only once its slot has been emptied: i < used + window.
                taken.wait(lock, [&] { return stop || next >= count || next < used + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            Slot done;
            try {
                done.Value.emplace(make(i));
            } catch (...) {
                done.Error = std::current_exception();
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

    for (std::size_t i = 0; i < count; ++i) {
        Slot slot;
        {
            std::unique_lock<std::mutex> lock(guard);
            Slot& waiting = slots[i % window];
            made.wait(lock, [&] { return waiting.Ready; });
            slot = std::move(waiting);
            waiting = Slot{};
            ++used;
        }
        taken.notify_one();
        if (slot.Error) std::rethrow_exception(slot.Error);
        use(i, std::move(*slot.Value));
    }
}
