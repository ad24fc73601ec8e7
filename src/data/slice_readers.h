// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

class AppDatabase;
class ChatStore;
struct sqlite3;

// A few more connections to one file, each on a thread of its own with a ChatStore of its own,
// for a read split into slices that run at once (the whole chat list, which one connection
// takes about a tenth of a second to read). All slices read one snapshot of the file, so the
// result is what one connection would have read in one transaction.
//
//   readers.onOneSnapshot(db, store, [&](const SliceReaders::Each &each) {
//       each([&](int slice, ChatStore &sliceStore) { ...read the slice-th part... });
//   });
//
// Use it from one thread at a time. The helpers' threads start, and open their connections,
// at the first read.
class SliceReaders
{
public:
    using Connect = std::function<std::unique_ptr<AppDatabase>()>;
    using SliceJob = std::function<void(int slice, ChatStore &store)>;
    // each(job) runs the job on every slice at once, slice 0 on the caller's store, and returns
    // once all have finished; then rethrows the first slice's exception, if any threw.
    class Each
    {
    public:
        // `atEnd` keeps a job for the read's end; without it an end job runs at once.
        explicit Each(std::function<void(const SliceJob &job)> run, std::function<void(SliceJob job)> atEnd = {})
            : _run(std::move(run)), _atEnd(std::move(atEnd))
        {
        }
        void operator()(const SliceJob &job) const { _run(job); }
        // Runs the job on every slice that read, where the slices' reads end, after the read has
        // returned: on the caller's slice before onOneSnapshot returns, on the helpers' on their
        // threads after it has (what it uses must outlive the read). For what each slice leaves to free
        // on its own thread, with no turn of its own. It must not throw.
        void atEnd(SliceJob job) const
        {
            if (_atEnd)
                _atEnd(std::move(job));
            else
                _run(job);
        }

    private:
        std::function<void(const SliceJob &)> _run;
        std::function<void(SliceJob)> _atEnd;
    };

    // On eight cores six helpers read the chat list in 0.8 of the time four take, and on
    // fifteen nine in 0.8 of the time six take and twelve in 0.85 of the time nine take, each
    // for little more resident memory after start-up (each helper keeps an allocator arena for
    // the rest of the run).
    static constexpr int kMostHelpers = 12;

    SliceReaders(Connect connect, int helpers);
    ~SliceReaders();
    SliceReaders(const SliceReaders &) = delete;
    SliceReaders &operator=(const SliceReaders &) = delete;

    // The helpers and the caller.
    int slices() const { return int(_helpers.size()) + 1; }

    // Runs read(each) with `here` (the caller's connection, `hereStore` its store) and every
    // helper inside read transactions on one snapshot, the caller's. Returns false when there is
    // none to share, and the caller then reads alone: at once, having run nothing, when `here` is
    // inside a transaction (its own writes would be missing from the others) or there is no
    // helper; after the first each() when a helper could not join the caller's read (it cannot
    // connect, or the file offered no snapshot and then changed). That each() then throws out of
    // read, and what read did so far must be dropped.
    bool onOneSnapshot(AppDatabase &here, ChatStore &hereStore, const std::function<void(const Each &each)> &read);

    // As many helpers as this machine has cores to spare beside the caller's and the UI
    // thread's, at most kMostHelpers.
    static int helpersForThisMachine();

private:
    struct Helper;
    // Runs job(helper index) on every helper at once and, meanwhile, alsoHere() on the caller;
    // returns once all have finished, with the first exception (the caller's first).
    void _onAll(const std::function<void(int helper, AppDatabase *db, ChatStore *store)> &job,
                const std::function<void()> &alsoHere);
    // Ends the reads begun on `handles` (the caller's first; null where none began), running
    // endJob, if any, on every slice first.
    void _endReads(const std::vector<sqlite3 *> &handles, const SliceJob &endJob, ChatStore &hereStore);

    std::vector<std::unique_ptr<Helper>> _helpers;
};
