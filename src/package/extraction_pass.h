// The extraction pass: the listed items unpack on a small pool of workers while the calling
// thread, the user-interface thread in the launcher, keeps its window answering, watches the
// Escape key and reports progress to an observer.
//
// Everything a user or the runtime can see stays as with one item after the other: each item
// is found and its folders made on the calling thread, in list order, and an item whose files
// could meet those of an item still being unpacked (the same name, or a name that is a folder
// of the other's) waits until that one has ended. Its presence is tested as its file is made
// as a new one, on the worker; no item still running can have that name. So the first of two
// equal names still wins, and every presence test sees what the items before it left.
//
// Stopping: while the Escape key is down on the calling thread, or the unpacker's progress
// hook (zip_unpacker.h) says stop, every archive being unpacked stops after its block, as an
// unpacking on its own thread would; a raw copy goes on. The hook is asked from the workers,
// so an installed one must take calls from several threads at once.
//
// Cancelling the whole pass (TPassCancel, raised by the user's cancel) is more: no item begins
// after it, and every item being written, archive or raw copy, stops at its next block and
// leaves no file. A block is at most 256 KiB, so even a worker in the middle of a large item
// notices within milliseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/string_lists.h"
#include "package/item_extractor.h"
#include "package/item_failure.h"
#include "platform/interrupt.h"
#include "platform/progress.h"

// Told where the bar stands, on the thread that runs the pass, 0 to 100: (i + 1) * 100 / C
// once items 0 to i of C are all done, set for each item in list order, and between those
// steps positions within the step of the first item not yet done, moved by its bytes. Never
// backwards; nothing at all for an empty list.
class TPassObserver {
public:
    virtual ~TPassObserver() = default;
    virtual void Position(int position) = 0;
    // Told once, on the same thread, when the pass was cancelled and items are still being
    // written kStoppingNoticeMs later: the user should see that the start is stopping.
    virtual void Stopping() {}
};

// How long a cancelled pass may take to stop before its observer is told that it is stopping.
inline constexpr unsigned kStoppingNoticeMs = 200;

// The user's request to cancel the pass. Raised on any thread (a window's handler), read by the
// pass and by every worker at every block; once raised it stays raised, so a second request
// changes nothing. One that follows interrupts counts as raised too once an interruption
// (Ctrl-C, platform/interrupt.h) has arrived, since a signal handler can raise nothing itself.
class TPassCancel {
public:
    virtual ~TPassCancel() = default;
    // True for the request that raised it, false for every later one.
    bool Raise() { return !raised_.exchange(true, std::memory_order_relaxed) && !Interrupted(); }
    // Asked on the pass's thread and on every worker; a derived request may add a condition of
    // its own (a test's "once so many bytes are written"), which must take calls from several
    // threads at once.
    virtual bool Raised() const { return raised_.load(std::memory_order_relaxed) || Interrupted(); }
    void FollowInterrupts() { followsInterrupts_ = true; }

private:
    bool Interrupted() const { return followsInterrupts_ && platform::InterruptRequested(); }

    std::atomic<bool> raised_{false};
    bool followsInterrupts_ = false;
};

// The observer that moves a progress control: each position is set, then painted at once.
class TProgressBarObserver : public TPassObserver {
public:
    explicit TProgressBarObserver(platform::ProgressControl& bar) : bar_(bar) {}
    void Position(int position) override {
        bar_.SetPosition(position);
        bar_.Repaint();
    }
    platform::ProgressControl& Bar() const { return bar_; }

private:
    platform::ProgressControl& bar_;
};

// Where the bar stands while item index of count (counted from 0) is being unpacked, the items
// before it all done: index * 100 / count, moved on by the share written of the item's size
// within its own step, and never as far as (index + 1) * 100 / count, which only the item's end
// gives. An item whose size is not known yet, or whose bytes have all been written, gives the
// start of its step.
int PositionWithinItem(int index, int count, std::uint64_t written, std::uint64_t size);

// What became of one item: its name as asked for, its place among the items taken, and why
// it did not come out whole.
struct TItemResult {
    std::string name;
    TItemFailure failure;  // None: the item's file is in place, written now or present already
    int index = 0;

    bool Whole() const { return !failure.Failed(); }
};

// What a pass keeps of its items: how many it took, and those that did not come out whole. A
// whole item leaves nothing here, so the result does not grow with the number of items that
// came out (10^5 items' names and reasons were megabytes that nobody read).
struct TPassResult {
    std::vector<TItemResult> failures;  // in the order the items were taken
    int count = 0;                      // the items taken, whole or not

    int Failed() const { return static_cast<int>(failures.size()); }
    // The failure of the item taken at index, null when it came out whole or was not taken.
    const TItemResult* FailureAt(int index) const;
    // Counts the next item, keeping it when it did not come out whole.
    void Take(const std::string& name, const TItemFailure& failure);
};

// Unpacks the named items in list order through extractor, reporting to progress (null: no
// progress output). One result per name, in list order (the item at index i of the list is
// the result's item i). With cancel raised (before or during
// the pass) no further item begins, the items being written stop at their next block and leave
// no file, and every item that did not come out whole has its reason (TItemFault::Cancelled for
// those that never began); the pass returns once no worker writes any more. cancel null: the
// pass cannot be cancelled.
TPassResult RunExtractionPass(TItemExtractor& extractor, const TUSStrings& names, TPassObserver* progress,
                              const TPassCancel* cancel = nullptr);

// Extracts, one after the other and without progress output, every stored entry of entries
// whose path the unpack list does not hold (names compared as lookups take them: without the
// blanks around them, letters without regard to case), in key order; appends their results.
void ExtractUnlistedItems(TItemExtractor& extractor, MTREE<TFileContainerTreeEntry>& entries,
                          const TUSStrings& unpackList, TPassResult& result);
