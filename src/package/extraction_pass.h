// The extraction pass: the listed items unpack on a small pool of workers while the calling
// thread, the user-interface thread in the launcher, keeps its window answering, watches the
// Escape key and reports progress to an observer.
//
// Everything a user or the runtime can see stays as with one item after the other: each item
// is found, its presence tested and its folders made on the calling thread, in list order, and
// an item whose files could meet those of an item still being unpacked (the same name, or a
// name that is a folder of the other's) waits until that one has ended. So the first of two
// equal names still wins, and every presence test sees what the items before it left.
//
// Cancelling: while the Escape key is down on the calling thread, or the unpacker's progress
// hook (zip_unpacker.h) says stop, every archive being unpacked stops after its block; a raw
// copy is never stopped half-way. The hook is asked from the workers, so an installed one must
// take calls from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/string_lists.h"
#include "package/item_extractor.h"
#include "package/item_failure.h"
#include "platform/progress.h"

// Told where the bar stands, on the thread that runs the pass, 0 to 100: (i + 1) * 100 / C
// once items 0 to i of C are all done, set for each item in list order, and between those
// steps positions within the step of the first item not yet done, moved by its bytes. Never
// backwards; nothing at all for an empty list.
class TPassObserver {
public:
    virtual ~TPassObserver() = default;
    virtual void Position(int position) = 0;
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

// What became of one item: its name as asked for, and why it did not come out whole.
struct TItemResult {
    std::string name;
    TItemFailure failure;  // None: the item's file is in place, written now or present already

    bool Whole() const { return !failure.Failed(); }
};

struct TPassResult {
    std::vector<TItemResult> items;  // in the order the items were taken

    int Failed() const;
};

// Unpacks the named items in list order through extractor, reporting to progress (null: no
// progress output). One result per name, in list order.
TPassResult RunExtractionPass(TItemExtractor& extractor, const TUSStrings& names, TPassObserver* progress);

// Extracts, one after the other and without progress output, every stored entry of entries
// whose path the unpack list does not hold (names compared as lookups take them: without the
// blanks around them, letters without regard to case), in key order; appends their results.
void ExtractUnlistedItems(TItemExtractor& extractor, MTREE<TFileContainerTreeEntry>& entries,
                          const TUSStrings& unpackList, TPassResult& result);
