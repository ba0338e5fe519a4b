#include "package/extraction_pass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/code_pages.h"
#include "base/name_index.h"
#include "base/windows_names.h"
#include "package/item_plan.h"
#include "platform/keyboard.h"
#include "platform/thread_pool.h"
#include "platform/ui.h"
#include "unzip/archive_range.h"
#include "unzip/zip_unpacker.h"

namespace {

// How long the calling thread waits for a worker before it looks at its messages and the
// Escape key again: short enough for a box that answers at once, long enough to cost nothing.
constexpr unsigned kPollMs = 15;

// One listed item on its way through the pass.
struct PassItem {
    TItemPlan plan;
    // Keys (WindowsPathKey) of the files it tests or may write, and of the folders above them.
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> folders;
    // A short name (with '~') may stand for any long name of its folder: such an item runs
    // alone.
    bool alone = false;
    TItemFailure failure;  // written by the worker before done is set
    // Seen done by the calling thread and out of its list of running items (or never in it):
    // only then may the item go.
    bool retired = false;
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> size{0};  // the uncompressed size, 0 until the first block
    std::uint64_t window = 0;  // what it holds in memory while in hand (WindowOf)

    // codePage is the one of the names as they go to the system; kUnknownCodePage (the
    // launcher's) keys coarser than a single-byte code page or UTF-8 folds, so names that
    // might be one file still meet.
    void AddName(const std::string& path, unsigned codePage) {
        const std::string folded = WindowsPathKey(path, codePage);
        if (folded.find('~') != std::string::npos) alone = true;
        names.insert(folded);
        for (std::size_t at = folded.find('\\'); at != std::string::npos; at = folded.find('\\', at + 1))
            folders.insert(folded.substr(0, at));
    }
};

// The names and folders of the items still running, counted, so that whether the next item
// meets any of them (the same name, or a name that is a folder of the other's, or either a
// short name that may stand for anything) takes a few lookups whatever their number.
class RunningNames {
public:
    void Add(const PassItem& item) { Count(item, +1); }
    void Remove(const PassItem& item) { Count(item, -1); }
    bool Meets(const PassItem& item) const {
        if (items_ == 0) return false;
        if (item.alone || alone_ > 0) return true;
        for (const std::string& name : item.names)
            if (names_.count(name) != 0 || folders_.count(name) != 0) return true;
        for (const std::string& folder : item.folders)
            if (names_.count(folder) != 0) return true;
        return false;
    }

private:
    static void Count(std::unordered_map<std::string, int>& counts, const std::string& key, int by) {
        const auto at = counts.try_emplace(key, 0).first;
        at->second += by;
        if (at->second == 0) counts.erase(at);
    }
    void Count(const PassItem& item, int by) {
        for (const std::string& name : item.names) Count(names_, name, by);
        for (const std::string& folder : item.folders) Count(folders_, folder, by);
        if (item.alone) alone_ += by;
        items_ += by;
    }

    std::unordered_map<std::string, int> names_;
    std::unordered_map<std::string, int> folders_;
    int alone_ = 0;
    int items_ = 0;
};

// Told by the unpacking on a worker of every block: counts the bytes for the bar, stops any
// item once the pass is cancelled, and stops an archive while the calling thread sees the
// Escape key down or the progress hook says stop, the two things that stop an unpacking on the
// thread that runs it. The hook is asked from the workers, so an installed one must take calls
// from several threads at once.
class PassWatcher : public TUnpackWatcher {
public:
    PassWatcher(PassItem& item, const std::atomic<bool>& escape, const TPassCancel* cancel)
        : item_(item), escape_(escape), cancel_(cancel) {}
    bool BlockWritten(const char* outputPath, std::uint32_t totalSize, std::uint32_t bytes) override {
        item_.size.store(totalSize, std::memory_order_relaxed);
        item_.written.fetch_add(bytes, std::memory_order_relaxed);
        if (cancel_ != nullptr && cancel_->Raised()) return false;
        // A raw copy asks nothing else: the key and the hook stop archives only.
        if (!item_.plan.zipped) return true;
        return !escape_.load(std::memory_order_relaxed) &&
               ExtractProgress(outputPath, static_cast<int>(totalSize), static_cast<int>(bytes));
    }

private:
    PassItem& item_;
    const std::atomic<bool>& escape_;
    const TPassCancel* cancel_;
};

// The most small items that the calling thread keeps claimed ahead of the workers.
constexpr std::size_t kItemsInHand = 64;

// What an item in hand holds in memory: its archive's window (archive_range.h), or the record
// of a raw item that was read whole.
std::uint64_t WindowOf(const PassItem& item) {
    if (item.plan.record) return item.plan.payloadLength;
    return item.plan.zipped ? std::min<std::uint64_t>(item.plan.payloadLength, kArchiveReadAheadSize) : 0;
}

TItemFailure CancelledFailure() {
    TItemFailure failure;
    failure.what = TItemFault::Cancelled;
    return failure;
}

}  // namespace

int PositionWithinItem(int index, int count, std::uint64_t written, std::uint64_t size) {
    const int from = index * 100 / count;
    const int to = (index + 1) * 100 / count;
    if (size == 0 || written >= size) return from;
    // written < size, so the result stays below to.
    return from + static_cast<int>(static_cast<std::uint64_t>(to - from) * written / size);
}

const TItemResult* TPassResult::FailureAt(int index) const {
    const auto at = std::lower_bound(failures.begin(), failures.end(), index,
                                     [](const TItemResult& item, int wanted) { return item.index < wanted; });
    return at != failures.end() && at->index == index ? &*at : nullptr;
}

void TPassResult::Take(const std::string& name, const TItemFailure& failure) {
    if (failure.Failed()) failures.push_back({name, failure, count});
    ++count;
}

TPassResult RunExtractionPass(TItemExtractor& extractor, const TUSStrings& names, TPassObserver* progress,
                              const TPassCancel* cancel) {
    TPassResult result;
    const int count = names.Count();
    if (count <= 0) return result;

    std::vector<std::unique_ptr<PassItem>> items;
    items.reserve(static_cast<std::size_t>(count));
    std::vector<PassItem*> running;
    RunningNames runningNames;
    // Read before the first worker starts, so that a key held down from the start stops every
    // archive after its first block, as it does when the items unpack one after the other.
    std::atomic<bool> escape{platform::IsEscapeKeyDown()};
    // The workers that pay off for the package's bytes and the list's items
    // (platform::ExtractionWorkersFor), never more than there are items.
    const std::int64_t packageBytes = platform::FileSize(extractor.Package());
    platform::ThreadPool pool(std::min<unsigned>(
        platform::ExtractionWorkerCount(packageBytes > 0 ? static_cast<std::uint64_t>(packageBytes) : 0,
                                        static_cast<std::uint64_t>(count)),
        static_cast<unsigned>(count)));
    // Items claimed and handed to the pool but not ended yet: enough that the next items are
    // found and claimed on this thread while the workers write, that a worker that ends finds
    // its next item waiting instead of sleeping, and that this thread is woken once for many
    // small items rather than once for each. Each holds its open archive, whose window is as
    // long as the item up to kArchiveReadAheadSize, so large items count by their windows: a
    // few per worker.
    const std::size_t workers = std::max(1u, pool.Workers());
    const std::size_t inFlightItems = std::max<std::size_t>(4 * workers, kItemsInHand);
    const std::uint64_t inFlightBytes = std::uint64_t{2} * workers * kArchiveReadAheadSize;
    std::uint64_t bytesInFlight = 0;
    // One copy buffer per worker, made at its first item: what the pass holds stays the same
    // whatever the number of items.
    std::vector<std::unique_ptr<unsigned char[]>> buffers(std::max(1u, pool.Workers()));

    // The next item, found and named but not started yet, because it meets one still running.
    std::unique_ptr<PassItem> waiting;
    // Finds the item of the list at index, with every name its unpacking could touch; an item
    // that cannot be found is done at once.
    // The targets go to the system as UTF-8 where the stored names' code page is known (the
    // tools convert them), else as the stored bytes of the system's own code page.
    const unsigned targetCodePage = extractor.NameCodePage() != 0 ? kUtf8CodePage : kUnknownCodePage;
    auto FindNames = [&extractor, &names, targetCodePage](int index) {
        auto item = std::make_unique<PassItem>();
        item->failure = extractor.Find(names.At(index), item->plan);
        if (item->failure.Failed()) {
            item->done = true;
            return item;
        }
        item->AddName(item->plan.targetPath, targetCodePage);
        // Find listed the archive's members already, with the archive it keeps open.
        for (const std::string& output : item->plan.outputs) item->AddName(output, targetCodePage);
        return item;
    };

    const auto Cancelled = [cancel] { return cancel != nullptr && cancel->Raised(); };
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> cancelSeen;
    bool stoppingTold = false;

    int shown = 0;           // items whose step the bar has taken
    int position = -1;       // what the bar was last set to within an item
    while (shown < count) {
        if (Cancelled()) {
            if (!cancelSeen) cancelSeen = Clock::now();
            // Every item that began has ended: the rest never begins.
            if (running.empty()) break;
            if (!stoppingTold && progress != nullptr &&
                Clock::now() - *cancelSeen >= std::chrono::milliseconds(kStoppingNoticeMs)) {
                stoppingTold = true;
                progress->Stopping();
            }
        }
        // Start the next items in list order while a worker is free and the next one meets
        // none of those still running.
        bool full = false;
        bool blocked = false;
        // The items claimed in this round go to the pool together.
        std::vector<std::function<void(unsigned)>> round;
        while (!Cancelled() && static_cast<int>(items.size()) < count) {
            if (running.size() >= inFlightItems || (!running.empty() && bytesInFlight >= inFlightBytes)) {
                full = true;
                break;
            }
            if (!waiting) waiting = FindNames(static_cast<int>(items.size()));
            if (runningNames.Meets(*waiting)) {
                blocked = true;
                break;
            }
            PassItem* item = waiting.get();
            items.push_back(std::move(waiting));
            if (!item->done) {
                item->failure = extractor.Claim(item->plan);
                if (item->failure.Failed() || item->plan.present) item->done = true;
            }
            if (item->done) {
                item->retired = true;
                continue;
            }
            running.push_back(item);
            runningNames.Add(*item);
            item->window = WindowOf(*item);
            bytesInFlight += item->window;
            round.push_back([&extractor, item, &escape, cancel, &buffers](unsigned worker) {
                // Cancelled while it waited for a worker: it never begins, and what its claim
                // made goes again.
                if (cancel != nullptr && cancel->Raised()) {
                    TItemExtractor::Abandon(item->plan);
                    item->failure = CancelledFailure();
                    item->done.store(true, std::memory_order_release);
                    return;
                }
                std::unique_ptr<unsigned char[]>& buffer = buffers[worker];
                if (!buffer) buffer.reset(new (std::nothrow) unsigned char[kInPlaceCopyBufferSize]);
                PassWatcher watcher(*item, escape, cancel);
                item->failure = extractor.Write(item->plan, &watcher, buffer.get());
                // An archive stopped by the cancel says so in the cancel's own words.
                if (cancel != nullptr && cancel->Raised() && item->failure.what == TItemFault::Unpack &&
                    item->failure.unzipCode == EXTRACT_CANCELLED)
                    item->failure = CancelledFailure();
                item->done.store(true, std::memory_order_release);
            });
        }

        pool.SubmitAllWithWorker(round);

        // A cancelled pass waits for every worker still writing; otherwise for the first item
        // not yet done.
        const bool waitForWorkers =
            Cancelled() ? !running.empty()
                        : shown < static_cast<int>(items.size()) && !items[shown]->done.load(std::memory_order_acquire);
        // Woken for the one item it waits on when the next item meets it; otherwise, with all
        // the items it may hold in hand, once half of them have ended.
        if (waitForWorkers) pool.WaitForEnds(full && !blocked ? static_cast<unsigned>(std::max<std::size_t>(1, running.size() / 2)) : 1u, kPollMs);
        // The box answers while the items unpack, and a key pressed in it reaches this thread's
        // key state, which is the one that counts for the Escape key.
        platform::ProcessPendingMessages();
        escape.store(platform::IsEscapeKeyDown(), std::memory_order_relaxed);

        for (std::size_t i = 0; i < running.size();) {
            if (running[i]->done.load(std::memory_order_acquire)) {
                running[i]->retired = true;
                bytesInFlight -= running[i]->window;
                runningNames.Remove(*running[i]);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            } else
                ++i;
        }
        while (shown < static_cast<int>(items.size()) && items[shown]->retired) {
            result.Take(names.At(shown), items[shown]->failure);
            // Its result is taken: what it held goes now, not at the pass's end.
            items[shown].reset();
            ++shown;
            position = -1;
            // A cancelled pass leaves the bar where it stood: the items that end now end cut
            // short.
            if (progress != nullptr && !Cancelled()) progress->Position(shown * 100 / count);
        }
        // Within the first item not yet done, the bar moves by its bytes, short of the item's
        // own step, which only its end takes.
        if (progress != nullptr && !Cancelled() && shown < static_cast<int>(items.size())) {
            const PassItem& current = *items[shown];
            const int within = PositionWithinItem(shown, count, current.written.load(std::memory_order_relaxed),
                                                  current.size.load(std::memory_order_relaxed));
            if (within > shown * 100 / count && within > position) {
                position = within;
                progress->Position(within);
            }
        }
    }
    // After a cancel: the items that had ended keep their own results, the others never began.
    for (; shown < count; ++shown) {
        const bool ended = shown < static_cast<int>(items.size()) && items[shown] != nullptr &&
                           items[shown]->done.load(std::memory_order_acquire);
        result.Take(names.At(shown), ended ? items[shown]->failure : CancelledFailure());
    }
    return result;
}

void ExtractUnlistedItems(TItemExtractor& extractor, MTREE<TFileContainerTreeEntry>& entries,
                          const TUSStrings& unpackList, TPassResult& result) {
    std::vector<std::string> listedNames;
    for (int i = 0; i < unpackList.Count(); ++i) listedNames.push_back(LookupKey(unpackList.At(i)));
    const NoCaseNameIndex listed(std::move(listedNames));
    const int count = entries.Count();
    for (int rank = 0; rank < count; ++rank) {
        TFileContainerTreeEntry entry;
        if (!entries.GetAt(rank, &entry)) continue;
        if (listed.Contains(entry.path)) continue;
        std::string target;
        result.Take(entry.path, extractor.Extract(entry.path, target));
    }
}
