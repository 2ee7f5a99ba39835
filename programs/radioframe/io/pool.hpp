// pool.hpp -- an ordered pool: work goes in, results come out in the order it went in.
//
// The owner fills the next free slot of a ring and hands it in; helper
// threads claim the slots handed in, oldest first, and run the work on them;
// the owner takes the slots back in the order it handed them in. A slot
// that no helper has claimed when the owner takes it is worked on the
// owner's thread, so a pool with no helpers is a plain loop. Helpers start
// one at a time, each when work is handed in while older work still waits
// for a thread, up to a limit: a pool that gets one slot at a time starts
// none. The pool knows nothing of what the work is.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace cli::pool {

// `Slot` holds one piece of work and its result; `Local` is what one thread
// keeps from piece to piece (its scratch space), so that it stays in that
// thread's cache.
template <typename Slot, typename Local>
class OrderedPool {
   public:
    using Work = std::function<void(Slot&, Local&)>;
    using Prepare = std::function<void(Local&)>;

    // A ring of `slots` slots (at least 1), worked on by `work` on up to
    // `helpers` threads besides the owner's. `prepare` readies every
    // thread's local state here, on the owner's thread, before any helper
    // runs: memory taken now is mapped without the threads waiting for each
    // other. When it throws, the helpers already prepared are all there are.
    OrderedPool(std::size_t slots, std::size_t helpers, Work work, const Prepare& prepare = {})
        : work_(std::move(work)),
          ring_(std::max<std::size_t>(slots, 1)),
          locals_(helpers + 1),
          most_helpers_(helpers)
    {
        for (std::size_t i = 0; prepare && i < locals_.size(); ++i) {
            try {
                prepare(locals_[i]);
            } catch (...) {
                if (i == 0) {
                    throw;
                }
                most_helpers_ = i - 1;
                break;
            }
        }
    }

    // Every slot, to ready before work is handed in.
    std::size_t slots() const { return ring_.size(); }
    Slot& slot(std::size_t index) { return ring_[index].slot; }

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    ~OrderedPool()
    {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        claimable_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // Whether every slot is handed in and not yet taken back.
    bool full() const { return handed_in_ - taken_ == ring_.size(); }
    // Whether no slot is handed in and not yet taken back.
    bool empty() const { return handed_in_ == taken_; }

    // The slot to fill next; not while full().
    Slot& next() { return ring_[handed_in_ % ring_.size()].slot; }
    // The owner's own thread's local state.
    Local& owner_local() { return locals_[0]; }

    // Hands in the slot from next().
    void hand_in()
    {
        bool waiting = false;
        {
            const std::lock_guard lock(mutex_);
            Entry& entry = ring_[handed_in_ % ring_.size()];
            entry.done = false;
            entry.failure = nullptr;
            waiting = claimed_ < handed_in_;
            ++handed_in_;
        }
        if (waiting) {
            start_helper();
        }
        claimable_.notify_one();
    }

    // Waits for the oldest slot handed in to be worked on (working on it
    // here if no thread has claimed it) and returns it; it is free again at
    // the next hand_in. Rethrows what its work threw. Not while empty().
    Slot& take()
    {
        Entry& entry = ring_[taken_ % ring_.size()];
        {
            std::unique_lock lock(mutex_);
            if (claimed_ == taken_) {
                ++claimed_;
                lock.unlock();
                run(entry, locals_[0]);
            } else {
                done_.wait(lock, [&] { return entry.done; });
            }
        }
        ++taken_;
        if (entry.failure) {
            std::rethrow_exception(std::exchange(entry.failure, nullptr));
        }
        return entry.slot;
    }

    // The helper threads started so far.
    std::size_t helpers() const { return threads_.size(); }

   private:
    struct Entry {
        Slot slot{};
        bool done = false;  // guarded by mutex_
        std::exception_ptr failure;
    };

    void run(Entry& entry, Local& local)
    {
        try {
            work_(entry.slot, local);
        } catch (...) {
            entry.failure = std::current_exception();
        }
    }

    // A helper thread: claims the oldest slot handed in, works on it, and so on until the end.
    void help(Local& local)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            claimable_.wait(lock, [&] { return finished_ || claimed_ < handed_in_; });
            if (finished_) {
                return;
            }
            Entry& entry = ring_[claimed_++ % ring_.size()];
            lock.unlock();
            run(entry, local);
            lock.lock();
            entry.done = true;
            done_.notify_one();
        }
    }

    void start_helper()
    {
        if (threads_.size() >= most_helpers_) {
            return;
        }
        Local& local = locals_[threads_.size() + 1];
        // Signals go to the owner's thread, which decides what they mean.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            threads_.emplace_back([this, &local] { help(local); });
        } catch (const std::system_error&) {
            // The system would start no more threads: the ones there are do the work.
            most_helpers_ = threads_.size();
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    Work work_;
    std::vector<Entry> ring_;
    std::vector<Local> locals_;
    std::vector<std::thread> threads_;  // the owner's alone, like most_helpers_
    std::size_t most_helpers_;
    std::mutex mutex_;
    std::condition_variable claimable_;  // a slot was handed in, or the pool ends
    std::condition_variable done_;       // a helper finished a slot
    std::size_t handed_in_ = 0;          // written by the owner under mutex_
    std::size_t claimed_ = 0;            // guarded by mutex_
    std::size_t taken_ = 0;              // the owner's alone
    bool finished_ = false;              // guarded by mutex_
};

}  // namespace cli::pool
